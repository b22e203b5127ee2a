// Frames on a real X server (Xvfb): those handed to the server through its shared memory show the very
// pixels Qt's painting shows, one to one, scaled into a window and between the black bars of full screen;
// frames presented while the server takes none of them end on the newest, also across a switch to full
// screen; an expose after them shows the newest frame; and where Qt draws over the client area,
// Qt paints the frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/host_window.h"

#include <xcb/xcb.h>

namespace {

namespace h = plat::host;

constexpr int kW = 800, kH = 600;

h::LResult Proc(h::Wnd wnd, h::Msg kind, h::WParam wp, h::LParam lp) {
    return h::DefaultHandling(wnd, kind, wp, lp);
}

// Runs the host's events until done() holds (a minute at most).
bool Pump(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        h::Message m;
        while (h::Peek(&m)) {
            h::Get(&m);
            h::Dispatch(m);
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// What the server shows of the client area.
std::vector<std::uint8_t> Shown(h::Wnd wnd, int* w, int* hgt) {
    h::AwaitPresented(wnd);
    std::vector<std::uint8_t> px;
    if (!h::GrabClientFromScreen(wnd, &px, w, hgt)) px.clear();
    return px;
}

// Whether Qt has had the window's expose (the server may show the window before).
bool Exposed(h::Wnd wnd) {
    const QWindow* native = h::detail::FindHostWindow(wnd)->windowHandle();
    return native && native->isExposed();
}

// Every pixel its own colour, so that a sample from a neighbouring row or column shows.
void Fill(h::ImageHandle image, int seed) {
    std::uint8_t* p = h::ImagePixels(image);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x, p += 3) {
            p[0] = std::uint8_t(x + seed);
            p[1] = std::uint8_t(y * 3 + seed);
            p[2] = std::uint8_t((x >> 8) * 64 + (y >> 8) * 16 + seed);
        }
}

class SharedPresent : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
        h::RegisterClass({"Shared Present", Proc, 0, 0, true});
    }
    void SetUp() override {
        image_ = h::CreateImage(kW, kH, 24);
        ASSERT_NE(image_, 0u);
    }
    void TearDown() override {
        h::EnableSharedPresent(true);
        if (wnd_) h::DestroyWindow(wnd_);
        h::DestroyImage(image_);
        Pump([] { return true; });
    }
    // A shown window of the given client size, in full screen when asked. The server maps the window before
    // Qt has had its expose: until then Qt's paints are not flushed and frames do not go past Qt, so a
    // frame presented then is not on the screen after AwaitPresented.
    void Open(int cw, int ch, bool full) {
        wnd_ = h::CreateWindow("Shared Present", "present", 0, 0, cw, ch);
        ASSERT_NE(wnd_, h::kNoWnd);
        h::ShowWindow(wnd_, true);
        if (full) {
            ASSERT_TRUE(h::SetFullScreen(wnd_, true, false));
        }
        int w = 0, hgt = 0;
        ASSERT_TRUE(Pump([&] { return Exposed(wnd_) && !Shown(wnd_, &w, &hgt).empty(); }));
    }
    // The client area after presenting the image, painted by Qt or handed to the server.
    std::vector<std::uint8_t> PresentAndGrab(bool shared, int* w, int* hgt) {
        h::EnableSharedPresent(shared);
        h::ClearPresented(wnd_);
        Pump([] { return true; });
        const std::uint64_t before = h::SharedPresentCount(wnd_);
        EXPECT_TRUE(h::PresentImage(wnd_, image_, kW, kH));
        EXPECT_EQ(h::SharedPresentCount(wnd_), before + (shared ? 1 : 0));
        return Shown(wnd_, w, hgt);
    }
    h::Wnd wnd_ = h::kNoWnd;
    h::ImageHandle image_ = 0;
};

TEST_F(SharedPresent, ShowsThePixelsQtPaints) {
    struct Case {
        const char* what;
        int cw, ch;
        bool full;
    } const cases[] = {
        {"one to one in a window", kW, kH, false},
        {"stretched into a larger window", 960, 640, false},
        {"shrunk into a smaller window", 700, 500, false},
        {"full screen between black bars", kW, kH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.cw, c.ch, c.full);
        Fill(image_, 11);
        int qw = 0, qh = 0, sw = 0, sh = 0;
        const std::vector<std::uint8_t> painted = PresentAndGrab(false, &qw, &qh);
        const std::vector<std::uint8_t> shared = PresentAndGrab(true, &sw, &sh);
        ASSERT_FALSE(painted.empty());
        EXPECT_EQ(sw, qw);
        EXPECT_EQ(sh, qh);
        // Not a black area that both would show alike: the centre pixel is the frame's centre pixel.
        const std::size_t centre = (std::size_t(qh / 2) * std::size_t(qw) + std::size_t(qw / 2)) * 3;
        EXPECT_NE(painted[centre] | painted[centre + 1] | painted[centre + 2], 0);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < painted.size() && i < shared.size(); ++i)
            differ += painted[i] != shared[i];
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(shared.size(), painted.size());
        h::DestroyWindow(wnd_);
        wnd_ = h::kNoWnd;
    }
}

// The X server kept busy with another connection: it takes none of Qt's requests until let go.
class ServerGrab {
  public:
    ServerGrab() : conn_(xcb_connect(nullptr, nullptr)) {
        xcb_grab_server(conn_);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    }
    ~ServerGrab() {
        xcb_ungrab_server(conn_);
        xcb_flush(conn_);
        xcb_disconnect(conn_);
    }
    bool Held() const { return !xcb_connection_has_error(conn_); }

  private:
    xcb_connection_t* conn_;
};

// Frames presented while the server answers nothing: the first goes to it, the rest wait for their turn,
// each newer one taking the waiting one's place. Once the server goes on it shows
// the last frame, not one of those before; likewise when the window goes to full screen between two runs.
TEST_F(SharedPresent, FramesTheServerHasNotTakenEndOnTheNewest) {
    struct Case {
        const char* what;
        bool fullAtStart, fullAtEnd;
    } const cases[] = {
        {"in a window", false, false},
        {"scaled in full screen", true, true},
        {"into full screen between the runs", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(kW, kH, c.fullAtStart);
        int w = 0, hgt = 0;
        std::uint64_t before = h::SharedPresentCount(wnd_);
        ASSERT_FALSE(PresentAndGrab(true, &w, &hgt).empty());
        // Frames past Qt, which do not wait for the server: a Qt paint would wait for the grabbed server.
        ASSERT_EQ(h::SharedPresentCount(wnd_), before + 1);
        before = h::SharedPresentCount(wnd_);
        int seed = 0;
        for (int run = 0; run < 2; ++run) {
            if (run == 1 && c.fullAtEnd != c.fullAtStart) {
                ASSERT_TRUE(h::SetFullScreen(wnd_, c.fullAtEnd, false));
                ASSERT_TRUE(Pump([&] {
                    int cw = 0, ch = 0;
                    h::GetClientSize(wnd_, &cw, &ch);
                    return cw > kW && ch > kH && Exposed(wnd_) && !Shown(wnd_, &w, &hgt).empty();
                }));
            }
            ServerGrab grab;
            ASSERT_TRUE(grab.Held());
            for (int i = 0; i < 6; ++i) {
                Fill(image_, seed += 17);
                ASSERT_TRUE(h::PresentImage(wnd_, image_, kW, kH));
            }
        }
        EXPECT_EQ(h::SharedPresentCount(wnd_), before + 12);
        int sw = 0, sh = 0, qw = 0, qh = 0;
        const std::vector<std::uint8_t> shown = Shown(wnd_, &sw, &sh);
        // The last frame again, painted by Qt: what the window should show.
        const std::vector<std::uint8_t> painted = PresentAndGrab(false, &qw, &qh);
        ASSERT_FALSE(painted.empty());
        EXPECT_EQ(sw, qw);
        EXPECT_EQ(sh, qh);
        EXPECT_TRUE(shown == painted);
        h::DestroyWindow(wnd_);
        wnd_ = h::kNoWnd;
    }
}

TEST_F(SharedPresent, AnExposeShowsTheNewestFrame) {
    Open(kW, kH, false);
    // Qt's own copy of the window holds the first frame, the window the second.
    Fill(image_, 0);
    int w = 0, hgt = 0;
    ASSERT_FALSE(PresentAndGrab(false, &w, &hgt).empty());
    Fill(image_, 90);
    h::EnableSharedPresent(true);
    const std::uint64_t before = h::SharedPresentCount(wnd_);
    ASSERT_TRUE(h::PresentImage(wnd_, image_, kW, kH));
    ASSERT_EQ(h::SharedPresentCount(wnd_), before + 1) << "the frame went through Qt's copy";
    const std::vector<std::uint8_t> newest = Shown(wnd_, &w, &hgt);
    // Another window over it, then away: the server asks the window for the area again.
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setGeometry(QRect(QPoint(0, 0), QSize(kW + 400, kH + 400)));
    cover.show();
    ASSERT_TRUE(Pump([&] { return cover.windowHandle() && cover.windowHandle()->isExposed(); }));
    cover.hide();
    ASSERT_TRUE(Pump([&] { return Shown(wnd_, &w, &hgt) == newest; }));
}

TEST_F(SharedPresent, QtPaintsUnderTheOverlaidMenuBar) {
    Open(kW, kH, true);
    ASSERT_TRUE(h::ShowMenuBarOverlay(wnd_, true));
    Pump([] { return true; });
    Fill(image_, 5);
    const std::uint64_t before = h::SharedPresentCount(wnd_);
    ASSERT_TRUE(h::PresentImage(wnd_, image_, kW, kH));
    EXPECT_EQ(h::SharedPresentCount(wnd_), before);
    ASSERT_TRUE(h::ShowMenuBarOverlay(wnd_, false));
    Pump([] { return true; });
    ASSERT_TRUE(h::PresentImage(wnd_, image_, kW, kH));
    EXPECT_EQ(h::SharedPresentCount(wnd_), before + 1);
}

} // namespace

// The main window on a real X server: what the server shows equals the composed screen image byte for
// byte; full screen on a 1280x720 screen shows the nearest-scaled 960x720 frame between black bars; and the
// top strip brings the menu bar over the frame and takes it away again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QMenuBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_records.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/menus/resources.h"
#include "engine/shell/window.h"
#include "engine/shell/menus/commands.h"
#include "platform/host/host.h"
#include "platform/host/host_window.h"
#include "platform/system/env.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace h = plat::host;

// Runs the host's events and the window procedure for a while, or until done() holds (two minutes at most
// unless said otherwise: long enough for a loaded machine).
bool Pump(const std::function<bool()>& done, int ms = 120000) {
    for (int t = 0; t < ms; t += 10) {
        h::Message m;
        while (h::Peek(&m) && m.kind != h::Msg::Quit) {
            h::Get(&m);
            APP_DispatchOne(m);
        }
        if (done && done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done ? done() : true;
}

// Notes when the pointer's move to a place on the screen has reached the program (whichever window or widget
// is under it: the client area, or the menu bar over the top of the screen).
class MoveWatch : public QObject {
  public:
    explicit MoveWatch(QPoint at) : at_(at) { qApp->installEventFilter(this); }
    ~MoveWatch() override { qApp->removeEventFilter(this); }
    bool arrived = false;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->globalPosition().toPoint() == at_)
            arrived = true;
        return QObject::eventFilter(o, e);
    }

  private:
    QPoint at_;
};

// Moves the pointer to (x, y) in the main window's client area and runs the events until the move has come
// in and the window procedure has had what it brought; false when it never came.
bool MovePointer(int x, int y) {
    const h::detail::HostWindow* w = h::detail::FindHostWindow(MainWindow);
    if (!w) return false;
    const QPoint at = w->client->mapToGlobal(QPoint(x, y));
    if (QCursor::pos() == at) return true; // already there: no move will come
    MoveWatch watch(at);
    if (!h::MovePointerToClient(MainWindow, x, y)) return false;
    return Pump([&] { return watch.arrived; });
}

std::vector<uint8_t> Grab(int* w, int* hgt) {
    std::vector<uint8_t> px;
    if (!h::GrabClientFromScreen(MainWindow, &px, w, hgt)) px.clear();
    return px;
}

// With ORR_SCREENSHOT_DIR set, a grab is kept there as a PNG for a person to look at.
void Keep(const char* name, const std::vector<uint8_t>& bgr, int w, int hgt) {
    const char* dir = std::getenv("ORR_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    h::SaveBgrAsPng(std::string(dir) + "/" + name + ".png", bgr, w, hgt);
}

class Screenshot : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plat::SetEnvironment("QT_QPA_PLATFORM", std::string("xcb"));
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return;
        std::string why;
        ok_ = h::Init(&why);
    }
    void SetUp() override {
        if (!ok_ || h::IsOffscreen()) GTEST_SKIP() << "no X server (run under xvfb-run)";
        // Boxes answer from the queue instead of waiting for a person.
        h::ClearBoxScript();
        h::QueueBoxAnswers(std::vector<h::BoxAnswer>(64, h::BoxAnswer::Ok));
        SysConfig = SysConfigT{};
        DebugConfig = DebugConfigT{};
        DebugConfig.debug = 1; // no topmost window
        APP_ResetWindowForTests();
        APP_ResetDisplayForTests();
        APP_SetWinNT5ForTests(1);
        APP_RegisterResources();
        APP_SetClassName(kProductTitle);
        ASSERT_NE(APP_RegisterClass(), 0);
        APP_CreateWindow(kProductTitle, 20, 10, kScreenWidth, kClientHeight);
        APP_SetMessageOwner(MainWindow);
        ASSERT_EQ(APP_SetupDisplay(0, 24), 1);
        ASSERT_NE(ScreenImageF.pixels, nullptr);
        h::ShowWindow(MainWindow, true);
        ComposeTestFrame();
        APP_SyncMenu();
        MNU_Grey(kCmdFullScreen, false);
    }
    void TearDown() override {
        if (!ok_ || h::IsOffscreen()) return;
        DSP_ResetModuleForTests();
        APP_ResetDisplayForTests();
        MNU_Bind(h::kNoWnd);
        h::Shutdown();
        for (const auto& box : h::TakeBoxRecords()) std::printf("box: %s\n", box.text.c_str());
        h::ClearBoxScript();
        APP_SetWinNT5ForTests(-1);
    }

    // A gradient background, a scaled graphic, a rectangle, a number and shake (5, -3), composed into the
    // screen image by the display registries.
    static void ComposeTestFrame() {
        DSP_ResetModuleForTests();
        DSP_Init(615, 105, 225, 56);
        DSP_CreateBmp(0, 2, 800, 600);
        auto* bg = static_cast<BmpF*>(DSP_GetBmpImage(0));
        ASSERT_NE(bg, nullptr);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                uint8_t* p = bg->pixels + (size_t(y) * 800 + size_t(x)) * 3;
                p[0] = uint8_t(x * 255 / 799);
                p[1] = uint8_t(y * 255 / 599);
                p[2] = uint8_t((x + y) & 0xFF);
            }
        DSP_SetBmpGraphic(0, 0, 0, 1, -1);
        DSP_CreateBmp(1, 2, 64, 48);
        auto* small = static_cast<BmpF*>(DSP_GetBmpImage(1));
        ASSERT_NE(small, nullptr);
        for (size_t i = 0; i < IMG_SizeF(small); ++i) small->pixels[i] = uint8_t((i * 37) & 0xFF);
        DSP_SetBmpGraphic(1, 1, 1, 1, -1);
        DSP_SetGraphicZoom(1, 300, 200, 192, 144);
        DSP_SetPrimGraphic(2, DSP_KIND_FLAT, DSP_PRIM_RECT, 2, 1);
        DSP_SetGraphicRect(2, 40, 420, 0, 0, 200, 60);
        DSP_SetGraphicBright(2, 250, 40, 40);
        DSP_SetNumberGraphic(3, 1, 3, 1, -1, 1234, 4);
        DSP_SetGraphicPos(3, 600, 500);
        DSP_SetShake(5, -3);
        UpdateState = 1;
        APP_PresentFrame();
    }

    static bool ok_;
};
bool Screenshot::ok_ = false;

TEST_F(Screenshot, TheWindowShowsTheScreenImageByteForByte) {
    const std::vector<uint8_t> want(ScreenImageF.pixels, ScreenImageF.pixels + IMG_SizeF(&ScreenImageF));
    size_t lit = 0;
    for (uint8_t b : want) lit += b != 0;
    ASSERT_GT(lit, want.size() / 2) << "the test frame drew almost nothing";
    int w = 0, hgt = 0;
    std::vector<uint8_t> got;
    Pump([&] {
        h::Send(MainWindow, h::Msg::Paint);
        got = Grab(&w, &hgt);
        return got == want;
    });
    ASSERT_EQ(w, 800);
    ASSERT_EQ(hgt, 600);
    EXPECT_TRUE(got == want) << "the server's pixels differ from the screen image";
    Keep("window", got, w, hgt);
}

TEST_F(Screenshot, FullScreenShowsTheNearestScaledFrameBetweenBlackBars) {
    ASSERT_EQ(h::SystemMetric(h::Metric::ScreenWidth), 1280);
    ASSERT_EQ(h::SystemMetric(h::Metric::ScreenHeight), 720);
    h::Send(MainWindow, h::Msg::Command, kCmdScreenItemFirst);
    ASSERT_TRUE(h::IsFullScreen(MainWindow));
    // The expected picture: columns x * 800 / 960 and rows y * 600 / 720, from x = 160.
    std::vector<uint8_t> want(size_t(1280) * 720 * 3, 0);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 960; ++x)
            std::memcpy(&want[(size_t(y) * 1280 + size_t(160 + x)) * 3],
                        ScreenImageF.pixels + (size_t(y * 600 / 720) * 800 + size_t(x * 800 / 960)) * 3, 3);
    int w = 0, hgt = 0;
    std::vector<uint8_t> got;
    Pump([&] {
        h::Send(MainWindow, h::Msg::Paint);
        got = Grab(&w, &hgt);
        return got == want;
    });
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(hgt, 720);
    EXPECT_TRUE(got == want) << "the full-screen picture differs from the scaled frame";
    Keep("fullscreen", got, w, hgt);

    // The top strip shows the bar over the frame; moving down takes it away.
    ASSERT_TRUE(MovePointer(640, 300));
    h::MovePointerToClient(MainWindow, 640, 2);
    EXPECT_TRUE(Pump([] { return MenuBarShown == 1 && h::IsMenuBarOverlayShown(MainWindow); }));
    EXPECT_TRUE(Pump([&] {
        h::Send(MainWindow, h::Msg::Paint);
        got = Grab(&w, &hgt);
        if (got.empty() || std::memcmp(got.data(), want.data(), size_t(1280) * 3 * 10) == 0) return false;
        size_t lit = 0; // the bar itself, not a hole where it will be drawn
        for (size_t i = 0; i < size_t(1280) * 3 * 10; ++i) lit += got[i] != 0;
        return lit > size_t(1280) * 3 * 5;
    })) << "no bar drawn over the top of the frame";
    Keep("fullscreen-bar", got, w, hgt);
    h::MovePointerToClient(MainWindow, 640, 400);
    EXPECT_TRUE(Pump([] { return MenuBarShown == 0 && !h::IsMenuBarOverlayShown(MainWindow); }));
    EXPECT_TRUE(Pump([&] {
        h::Send(MainWindow, h::Msg::Paint);
        got = Grab(&w, &hgt);
        return got == want;
    })) << "the bar stayed";

    h::Send(MainWindow, h::Msg::Command, kCmdWindowed);
    EXPECT_FALSE(h::IsFullScreen(MainWindow));
}

// Both programs' menu bars show every popup of the main menu from the start, the right-aligned "帮助" at the
// bar's right end.
TEST_F(Screenshot, TheMenuBarShowsEveryPopupAtStart) {
    h::detail::HostWindow* w = h::detail::FindHostWindow(MainWindow);
    ASSERT_NE(w, nullptr);
    // Laid out once the right-aligned part is shown at its place.
    Pump([&] {
        return w->right_bar && w->right_bar->isVisible() && w->right_bar->width() > 20 &&
               w->right_bar->x() > w->menuBar()->width() / 2;
    });
    const auto captions = h::MenuBarCaptions(MainWindow);
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions.back(), (std::pair<std::string, bool>{"帮助", true}));
    ASSERT_NE(w->right_bar, nullptr);
    EXPECT_TRUE(w->right_bar->isVisible());
    EXPECT_GT(w->right_bar->width(), 20);
    EXPECT_GT(w->right_bar->x(), w->menuBar()->width() / 2);
    for (QAction* a : w->menuBar()->actions()) EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
}

// Full screen and back after the pointer went through the top band: the bar shows there and stays while
// the pointer is over it, and the window comes back with its size, place, menu bar and picture.
TEST_F(Screenshot, AFullScreenRoundTripThroughTheMenuBandGivesTheWindowBack) {
    const std::vector<uint8_t> want(ScreenImageF.pixels, ScreenImageF.pixels + IMG_SizeF(&ScreenImageF));
    int w0 = 0, h0 = 0, x0 = 0, y0 = 0;
    int gw = 0, gh = 0;
    std::vector<uint8_t> got;
    // Settled once the server shows the window's picture: it is mapped, and placed by a manager if one runs.
    ASSERT_TRUE(Pump([&] {
        h::Send(MainWindow, h::Msg::Paint);
        got = Grab(&gw, &gh);
        return got == want;
    })) << "the window never showed its picture";
    h::GetWindowSize(MainWindow, &w0, &h0);
    ASSERT_TRUE(h::GetWindowPos(MainWindow, &x0, &y0));
    h::Send(MainWindow, h::Msg::Command, kCmdToggleScreen); // what Alt+Enter sends
    ASSERT_TRUE(h::IsFullScreen(MainWindow));
    const int sw = h::SystemMetric(h::Metric::ScreenWidth), sh = h::SystemMetric(h::Metric::ScreenHeight);
    // Settled once the client area covers the screen from its corner (a manager may size the window first
    // and move it after), as the server has said.
    ASSERT_TRUE(Pump([&] {
        const h::detail::HostWindow* hw = h::detail::FindHostWindow(MainWindow);
        int cw = 0, ch = 0;
        h::GetClientSize(MainWindow, &cw, &ch);
        return hw && cw == sw && ch == sh && hw->client->mapToGlobal(QPoint(0, 0)) == QPoint(0, 0);
    })) << "the client area never covered the screen";
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(h::GetPictureRect(MainWindow, &px, &py, &pw, &ph));
    const int bar = h::SystemMetric(h::Metric::MenuHeight) + h::SystemMetric(h::Metric::BorderY);
    const int band = std::max(py, bar);
    // A pointer path down the screen, up into the band, along it and back down, and up again.
    const int path[][2] = {{640, 400},       {640, 200}, {600, band + 30}, {600, band - 1},
                           {500, band / 2},  {300, 1},   {900, 2},         {1270, band / 2},
                           {640, band + 60}, {640, 400}, {100, 0},         {100, band / 2}};
    std::vector<int> shown;
    ASSERT_TRUE(MovePointer(640, 500)); // off the path, so that its first move is a move
    for (const auto& p : path) {
        ASSERT_TRUE(MovePointer(p[0], p[1])) << p[0] << "," << p[1];
        shown.push_back(MenuBarShown);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1}));
    EXPECT_TRUE(h::IsMenuBarOverlayShown(MainWindow));

    h::Send(MainWindow, h::Msg::Command, kCmdToggleScreen);
    EXPECT_FALSE(h::IsFullScreen(MainWindow));
    EXPECT_EQ(MenuBarShown, 0);
    int w1 = 0, h1 = 0, x1 = 0, y1 = 0;
    const auto back = [&] {
        h::GetWindowSize(MainWindow, &w1, &h1);
        h::GetWindowPos(MainWindow, &x1, &y1);
        return w1 == w0 && h1 == h0 && x1 == x0 && y1 == y0;
    };
    EXPECT_TRUE(Pump(back)) << "the window came back at " << x1 << "," << y1 << " " << w1 << "x" << h1;
    // Settled: it stays so over twenty rounds of painting and reading the picture back from the server (each
    // one a round trip that has the server's answers to what came before), no resizing back and forth.
    int changes = 0;
    for (int i = 0; i < 20; ++i) {
        h::Send(MainWindow, h::Msg::Paint);
        Grab(&gw, &gh);
        Pump(nullptr, 10);
        changes += !back();
    }
    EXPECT_EQ(changes, 0) << "the window keeps resizing";
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(h1, h0);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
    h::detail::HostWindow* hw = h::detail::FindHostWindow(MainWindow);
    EXPECT_TRUE(hw->menuBar()->isVisible());
    EXPECT_TRUE(hw->right_bar && hw->right_bar->isVisible());
    EXPECT_TRUE(Pump([&] {
        h::Send(MainWindow, h::Msg::Paint);
        got = Grab(&gw, &gh);
        return got == want;
    })) << "the window's picture differs after the round trip";
    EXPECT_EQ(gw, 800);
    EXPECT_EQ(gh, 600);
    Keep("round-trip", got, gw, gh);
}

// Warning boxes over the window, answered as a person would: once the last has closed the window shows
// the composed frame at once (no event handled, no frame drawn since), and then the frames that follow,
// not the one from before the boxes.
TEST_F(Screenshot, AfterWarningBoxesTheWindowShowsTheNextFrame) {
    h::ClearBoxScript(); // real boxes
    int answered = 0, narrow = 0;
    QTimer answer;
    answer.setInterval(250);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // A short text still leaves the whole caption room on the title bar.
                if (box->width() < h::detail::BoxMinimumWidth(box->fontMetrics(), box->windowTitle()))
                    ++narrow;
                box->button(QMessageBox::Ok)->click();
                ++answered;
            }
    });
    answer.start();
    for (int i = 0; i < 3; ++i)
        h::MessageBox(MainWindow, "警告", "sys000" + std::to_string(i) + ".tga",
                      h::kBoxOk | h::kBoxIconWarning);
    h::MessageBox(MainWindow, "警告", "名字含有半角", h::kBoxOk | h::kBoxIconWarning);
    answer.stop();
    const std::vector<uint8_t> before(ScreenImageF.pixels, ScreenImageF.pixels + IMG_SizeF(&ScreenImageF));
    int w = 0, hgt = 0;
    std::vector<uint8_t> got = Grab(&w, &hgt);
    EXPECT_TRUE(got == before) << "right after the last box the window shows something else than its frame";
    if (got != before) Keep("right-after-boxes", got, w, hgt);
    EXPECT_EQ(answered, 4);
    EXPECT_EQ(narrow, 0) << "a box narrower than its caption needs";
    // The next frame differs from the one before the boxes (no shake now).
    DSP_SetShake(0, 0);
    UpdateState = 1;
    APP_PresentFrame();
    const std::vector<uint8_t> want(ScreenImageF.pixels, ScreenImageF.pixels + IMG_SizeF(&ScreenImageF));
    ASSERT_NE(want, before);
    EXPECT_TRUE(Pump([&] {
        APP_PresentFrame();
        got = Grab(&w, &hgt);
        return got == want;
    })) << "the window still shows an earlier frame";
    Keep("after-boxes", got, w, hgt);
}

} // namespace

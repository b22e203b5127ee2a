// The whole engine (WinMain in this process) on a real X server under a window manager, driven from another
// thread with real key presses and clicks (xdotool through the server): Alt+Enter into full screen and back
// again and again at a waiting line, in the title and with a menu open gives the window back at its size,
// place and menu bar each time, without a storm of moves; input works after each round trip; the Return of
// Alt+Enter never reaches the game; and right after each of the start's warning boxes has closed the window
// shows the composed frame, in a window and in full screen.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/scn_title.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"
#include "engine/shell/menus/commands.h"
#include "platform/codepage/codepage.h"
#include "platform/host/host.h"
#include "platform/host/host_window.h"
#include "platform/system/env.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/title_pictures.h"

// Last: the X headers' macros would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

namespace h = plat::host;

constexpr int kRoundTrips = 10;
constexpr int kLines = kRoundTrips + 3;
constexpr const char* kScript = "EV_0301MORNING.sdt";
constexpr int32_t kMessageSlot = 4;

// What the window thread shows of itself, copied once a frame for the driving thread.
struct Seen {
    bool fullScreen = false;
    int active = 0;
    int messageState = 0;
    int line = -1;                    // the number of the line in the message slot
    int x = 0, y = 0, w = 0, hgt = 0; // the window's frame geometry
    int clientX = 0, clientY = 0;     // the client area's top-left corner on the screen
    bool menuBar = false;
    bool menuOpen = false;
    bool keyboard = false;  // one of the program's windows has the keyboard (the X server's focus)
    int barX = 0, barY = 0; // the first popup's caption on the screen
    int configures = 0;     // moves and resizes of the window so far
    int presses = 0;        // left presses the game's input has seen
    int frames = 0;
    int pictureChecks = 0;  // frames whose window picture, read back from the server, was compared
    int pictureMatches = 0; // of those, the frames where it was the composed frame
    // The first look after each box closed (before the frame after it was drawn) and, of those, the ones
    // where the window showed the composed frame.
    int afterBoxChecks = 0;
    int afterBoxMatches = 0;
};

std::atomic<bool> g_comparePicture{false};
// Set by the driving thread when it has answered a box: the window thread, held in the box until it
// closes, looks at its picture at the first frame after it.
std::atomic<bool> g_boxAnswered{false};

std::mutex g_mutex;
Seen g_seen;
std::atomic<bool> g_quit{false};

// Counts the window's moves and resizes as Qt reports them.
class ConfigureCounter : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize) ++count;
        return false;
    }
};

ConfigureCounter* g_counter = nullptr;

int LineShown() {
    const char* text = DSP_GetTextBuffer(kMessageSlot);
    if (!text) return -1;
    const char* at = std::strstr(text, "Line ");
    return at ? std::atoi(at + 5) : -1;
}

// The client area's picture of the frame composed last: the frame itself in a window; in full screen, the
// frame sampled (nearest) into the picture rectangle, black around it.
std::vector<uint8_t> ShownFrame(int cw, int ch) {
    const uint8_t* frame = ScreenImageF.pixels;
    if (!h::IsFullScreen(MainWindow)) return std::vector<uint8_t>(frame, frame + IMG_SizeF(&ScreenImageF));
    int px = 0, py = 0, pw = 0, ph = 0;
    std::vector<uint8_t> want(size_t(cw) * size_t(ch) * 3, 0);
    if (!h::GetPictureRect(MainWindow, &px, &py, &pw, &ph) || pw <= 0 || ph <= 0) return want;
    for (int y = py; y < py + ph && y < ch; ++y)
        for (int x = px; x < px + pw && x < cw; ++x)
            std::memcpy(&want[(size_t(y) * size_t(cw) + size_t(x)) * 3],
                        frame + (size_t((y - py) * kScreenHeight / ph) * kScreenWidth +
                                 size_t((x - px) * kScreenWidth / pw)) *
                                    3,
                        3);
    return want;
}

// Whether two pictures are the same at the screen's depth: at 16 bits a pixel keeps the top 5, 6 and 5 bits
// of its blue, green and red.
bool SameAtDepth(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int depth) {
    if (a.size() != b.size()) return false;
    if (depth != 16) return a == b;
    for (size_t i = 0; i < a.size(); ++i) {
        const int shift = i % 3 == 1 ? 2 : 3;
        if ((a[i] >> shift) != (b[i] >> shift)) return false;
    }
    return true;
}

// The test's own connection to the server, for its looks from the window thread.
Display* LookConnection() {
    static Display* const d = XOpenDisplay(nullptr);
    return d;
}

// Whether the server has the window as the program made it: viewable, and large enough for the client
// area the program laid out in it (a window going full screen has its client area laid out at the screen's
// size before the server has the window at that size).
bool OnTheServerAsMade(h::detail::HostWindow* w) {
    Display* const d = LookConnection();
    XWindowAttributes a;
    const QPoint at = w->client->mapTo(w, QPoint(0, 0));
    return d && XGetWindowAttributes(d, Window(w->winId()), &a) && a.map_state == IsViewable &&
           a.width >= at.x() + w->client->width() && a.height >= at.y() + w->client->height();
}

// A box before the window was up on the server (the depth warning, before the window first shows) is
// followed by frames that the server has not mapped or sized yet, and once it has, by the exposes of what it
// mapped or grew, which the program answers at its next pump; until then those parts show what was there
// before (the window's old frame). The look after such a box waits for the program to have had those
// exposes: once the server has the window as made, a mark (an empty change of a property of the window) is
// sent, whose notice reaches the program after every expose sent before it, and the look is at the first
// frame after the program has had the notice.
enum class Mark { Unsent, Sent, Arrived };
std::atomic<Mark> g_mark{Mark::Unsent};
Atom g_markAtom = 0;

class MarkWatch : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || g_mark != Mark::Sent) return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(e)->atom == g_markAtom)
            g_mark = Mark::Arrived;
        return false;
    }
};

void SendMark(h::detail::HostWindow* w) {
    static MarkWatch* watch = nullptr;
    static QCoreApplication* watched = nullptr;
    if (watched != QCoreApplication::instance()) {
        delete watch;
        watch = new MarkWatch;
        watched = QCoreApplication::instance();
        watched->installNativeEventFilter(watch);
    }
    Display* const d = LookConnection();
    if (!g_markAtom) g_markAtom = XInternAtom(d, "ORR_XTEST_MARK", False);
    g_mark = Mark::Sent;
    XChangeProperty(d, Window(w->winId()), g_markAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(d);
}

// Whether the server had the window as made at the frame before (a box then came while it was up).
bool g_upBefore = false;

// Runs on the window thread from the frame loop.
void Publish() {
    h::detail::HostWindow* w = h::detail::FindHostWindow(MainWindow);
    if (!w) return;
    if (!g_counter) {
        g_counter = new ConfigureCounter;
        w->installEventFilter(g_counter);
    }
    Seen s;
    s.fullScreen = h::IsFullScreen(MainWindow);
    s.active = WindowActive;
    s.messageState = Message.state;
    s.line = LineShown();
    const QRect f = w->frameGeometry();
    s.x = f.x();
    s.y = f.y();
    s.w = f.width();
    s.hgt = f.height();
    const QPoint c = w->client->mapToGlobal(QPoint(0, 0));
    s.clientX = c.x();
    s.clientY = c.y();
    s.menuBar = w->menuBar()->isVisible() && !w->menuBar()->isHidden();
    for (QMenu* m : w->top_menus) s.menuOpen = s.menuOpen || m->isVisible();
    s.keyboard = QGuiApplication::focusWindow() != nullptr;
    if (!w->top_menus.empty()) {
        const QRect r = w->menuBar()->actionGeometry(w->top_menus.front()->menuAction());
        const QPoint p = w->menuBar()->mapToGlobal(r.center());
        s.barX = p.x();
        s.barY = p.y();
    }
    s.configures = g_counter->count;
    bool compared = false, same = false;
    bool afterBox = false;
    if (!g_boxAnswered) {
        g_upBefore = OnTheServerAsMade(w);
    } else if (g_upBefore) {
        afterBox = g_boxAnswered.exchange(false);
    } else if (g_mark == Mark::Unsent) {
        if (OnTheServerAsMade(w)) SendMark(w);
    } else if (g_mark == Mark::Arrived) {
        g_mark = Mark::Unsent;
        g_upBefore = true;
        afterBox = g_boxAnswered.exchange(false);
    }
    if (g_comparePicture || afterBox) {
        // The picture the server shows against the frame composed last.
        std::vector<uint8_t> shown;
        int gw = 0, gh = 0;
        compared = h::GrabClientFromScreen(MainWindow, &shown, &gw, &gh);
        same = compared && SameAtDepth(shown, ShownFrame(gw, gh), h::SystemMetric(h::Metric::ScreenDepth));
        if (compared && !same) {
            if (const char* dir = std::getenv("ORR_SCREENSHOT_DIR"))
                h::SaveBgrAsPng(std::string(dir) + (afterBox ? "/after-a-box.png" : "/after-start-boxes.png"),
                                shown, gw, gh);
        }
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    s.presses = g_seen.presses + (SYS_MousePressed(MOUSE_LEFT) ? 1 : 0);
    s.frames = g_seen.frames + 1;
    s.pictureChecks = g_seen.pictureChecks + (compared ? 1 : 0);
    s.pictureMatches = g_seen.pictureMatches + (same ? 1 : 0);
    s.afterBoxChecks = g_seen.afterBoxChecks + (afterBox ? 1 : 0);
    s.afterBoxMatches = g_seen.afterBoxMatches + (afterBox && same ? 1 : 0);
    g_seen = s;
}

Seen Now() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_seen;
}

std::string Describe(const Seen& s) {
    char text[300];
    std::snprintf(
        text, sizeof text,
        "frame %d: line %d, message state %d, active %d, full screen %d, menu bar %d, at %d,%d %dx%d, client "
        "area at %d,%d",
        s.frames, s.line, s.messageState, s.active, s.fullScreen ? 1 : 0, s.menuBar ? 1 : 0, s.x, s.y, s.w,
        s.hgt, s.clientX, s.clientY);
    return text;
}

// Waits (real time) until the window thread shows what `done` asks for; false after `ms`, two minutes unless
// said otherwise (for a loaded machine; the wait ends as soon as the condition holds).
bool WaitFor(const std::function<bool(const Seen&)>& done, int ms = 120000) {
    for (int t = 0; t < ms; t += 10) {
        if (done(Now())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done(Now());
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The program's warning box on the screen (its window's number), or 0.
unsigned long WarningShown() {
    return std::strtoul(Output("xdotool search --onlyvisible --name '^警告$'").c_str(), nullptr, 10);
}

// Where a person clicks a box's button: near its lower right corner, where the OK button sits (the place
// the server gives the box, inside the window manager's frame); false when the box has gone.
bool BoxButton(unsigned long box, int* x, int* y) {
    const std::string g = Output("xwininfo -id " + std::to_string(box));
    auto value = [&](const char* name) {
        const size_t at = g.find(name);
        return at == std::string::npos ? -1 : std::atoi(g.c_str() + at + std::strlen(name));
    };
    const int bx = value("Absolute upper-left X:"), by = value("Absolute upper-left Y:"),
              bw = value("Width:"), bh = value("Height:");
    if (bx < 0 || by < 0 || bw <= 60 || bh <= 40) return false;
    *x = bx + bw - 50;
    *y = by + bh - 22;
    return true;
}

// Waits until `frames` more frames have run.
bool WaitFrames(int frames) {
    const int from = Now().frames;
    return WaitFor([&](const Seen& s) { return s.frames >= from + frames; });
}

// The server's keyboard and pointer, as a person uses them: the XTEST extension's fake input (the library
// xdotool uses), through a connection of the driving thread's own.
class FakeInput {
  public:
    FakeInput() {
        lib_ = dlopen("libXtst.so.6", RTLD_NOW);
        display_ = XOpenDisplay(nullptr);
        if (!lib_ || !display_) return;
        key_ = reinterpret_cast<KeyFn>(dlsym(lib_, "XTestFakeKeyEvent"));
        button_ = reinterpret_cast<ButtonFn>(dlsym(lib_, "XTestFakeButtonEvent"));
        motion_ = reinterpret_cast<MotionFn>(dlsym(lib_, "XTestFakeMotionEvent"));
    }
    ~FakeInput() {
        if (display_) XCloseDisplay(display_);
        if (lib_) dlclose(lib_);
    }
    bool Ready() const { return display_ && key_ && button_ && motion_; }
    bool AltEnter(const std::function<void()>& held) {
        if (!Ready()) return false;
        const unsigned alt = XKeysymToKeycode(display_, XK_Alt_L),
                       ret = XKeysymToKeycode(display_, XK_Return);
        // Held over a few frames, as a hand holds them.
        key_(display_, alt, True, 0);
        key_(display_, ret, True, 0);
        XSync(display_, False);
        held();
        key_(display_, ret, False, 0);
        key_(display_, alt, False, 0);
        XSync(display_, False);
        return true;
    }
    // Return, pressed and let go: the default button of a box that has the keyboard.
    bool Return() {
        if (!Ready()) return false;
        const unsigned ret = XKeysymToKeycode(display_, XK_Return);
        key_(display_, ret, True, 0);
        key_(display_, ret, False, 0);
        XSync(display_, False);
        return true;
    }
    bool ClickAt(int x, int y) {
        if (!Ready()) return false;
        motion_(display_, -1, x, y, 0);
        button_(display_, 1, True, 0);
        button_(display_, 1, False, 0);
        XSync(display_, False);
        return true;
    }

  private:
    using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
    using ButtonFn = int (*)(Display*, unsigned, int, unsigned long);
    using MotionFn = int (*)(Display*, int, int, int, unsigned long);
    void* lib_ = nullptr;
    Display* display_ = nullptr;
    KeyFn key_ = nullptr;
    ButtonFn button_ = nullptr;
    MotionFn motion_ = nullptr;
};

FakeInput* g_input = nullptr;
bool AltEnter() {
    return g_input->AltEnter([] { WaitFrames(4); });
}
bool ClickAt(int x, int y) {
    return g_input->ClickAt(x, y);
}

// The window is back as it was: its frame where it was and as large, its client area where the server shows
// it (the frame geometry is the one asked for, at once; the client area's place is the one the window manager
// has given), the menu bar shown; and there it stays once the moves and resizes have ended (eight frames
// without one; a storm never ends, or counts more than the round trip allows).
struct Placed {
    int x, y, w, hgt, clientX, clientY;
    explicit Placed(const Seen& s)
        : x(s.x), y(s.y), w(s.w), hgt(s.hgt), clientX(s.clientX), clientY(s.clientY) {}
    bool Same(const Seen& s) const {
        return s.x == x && s.y == y && s.w == w && s.hgt == hgt && s.clientX == clientX &&
               s.clientY == clientY;
    }
};
std::string Settle(const Placed& want) {
    if (!WaitFor([&](const Seen& s) { return !s.fullScreen && s.menuBar && want.Same(s); }))
        return "the window did not come back: " + Describe(Now());
    Seen mark = Now();
    if (!WaitFor([&](const Seen& s) {
            if (s.configures != mark.configures) mark = s;
            return s.frames >= mark.frames + 8;
        }))
        return "the window keeps moving: " + Describe(Now());
    const Seen s = Now();
    if (!want.Same(s)) return "the window moved away: " + Describe(s);
    return "";
}

// Into full screen and back by Alt+Enter; "" when the window came back as it was.
std::string RoundTrip(const Placed& want, int* configures) {
    const int before = Now().configures;
    // Keys go where the X server's focus is: each Alt+Enter waits until the program has the keyboard, as a
    // person's hand waits for the window (a busy window manager hands the focus back late).
    auto keyboard = [] { return WaitFor([](const Seen& s) { return s.keyboard; }); };
    if (!keyboard()) return "the window did not get the keyboard";
    if (!AltEnter()) return "xdotool failed";
    if (!WaitFor([](const Seen& s) { return s.fullScreen; })) return "no full screen: " + Describe(Now());
    if (!keyboard()) return "the full-screen window did not get the keyboard";
    if (!AltEnter()) return "xdotool failed";
    std::string why = Settle(want);
    *configures = Now().configures - before;
    return why;
}

class WindowManager : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { fonts_.reset(); }
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X server (run under xvfb-run and openbox)";
        plat::SetEnvironment("QT_QPA_PLATFORM", std::string("xcb"));
        dir_ = std::make_unique<tk::TempGameDir>("orr-wm");
        // The fonts take a while to make: made once for the suite, then copied into each test's folder.
        if (!fonts_) {
            fonts_ = std::make_unique<tk::TempDir>("orr-wm-fonts");
            ASSERT_TRUE(DEMO_WriteWindow(fonts_->Path()));
        }
        std::filesystem::copy(fonts_->Path(), dir_->GameDir(), std::filesystem::copy_options::recursive);
        tk::SdtBuilder b;
        b.StartBlock(0);
        for (int i = 1; i <= kLines; ++i) b.Cmd("SetMessage2", {"Line " + std::to_string(i), 2, i});
        b.Op("End");
        ASSERT_TRUE(dir_->MakeDir("game/sdt"));
        ASSERT_TRUE(b.WriteFile(dir_->GameDir() + "/sdt/" + kScript));
        for (const auto& [name, bytes] : tk::TitlePictures())
            ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
        APP_ResetFrameForTests();
        APP_ResetStartForTests();
        SysConfig = SysConfigT{};
        DebugConfig = DebugConfigT{};
        SCN_ResetTitleForTests();
        g_seen = Seen{};
        g_quit = false;
    }
    void TearDown() override {
        APP_SetTraceSink({});
        delete g_counter;
        g_counter = nullptr;
        h::Shutdown();
        MainWindow = h::kNoWnd;
        APP_ResetFrameForTests();
        APP_ResetStartForTests();
        SysConfig = SysConfigT{};
        DebugConfig = DebugConfigT{};
        SCN_ResetTitleForTests();
        dir_.reset();
    }

    // Runs the engine with the argument while `drive` runs on a thread of its own; the engine quits when
    // `drive` returns.
    void Run(const char* arg, const char* traced, const std::function<void()>& drive,
             bool realBoxes = false) {
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
        if (h::IsOffscreen()) GTEST_SKIP() << "no X server";
        // Warnings for the files this small game lacks answer themselves, or are real boxes a person closes.
        h::ClearBoxScript();
        if (!realBoxes) h::QueueBoxAnswers(std::vector<h::BoxAnswer>(256, h::BoxAnswer::Ok));
        APP_SetTraceSink([traced](const char* name) {
            if (std::strcmp(name, traced) != 0) return;
            Publish();
            if (g_quit.exchange(false)) h::Post(MainWindow, h::Msg::Command, kCmdQuitNow);
        });
        std::thread driver([&] {
            FakeInput input;
            g_input = &input;
            EXPECT_TRUE(input.Ready()) << "no XTEST fake input on this server";
            if (input.Ready()) drive();
            g_input = nullptr;
            g_quit = true;
        });
        char arg0[] = "Orrisen";
        std::string arg1 = arg;
        char* argv[] = {arg0, arg1.data(), nullptr};
        EXPECT_EQ(WinMain(2, argv), 0);
        driver.join();
        g_comparePicture = false;
        for (const auto& box : h::TakeBoxRecords()) std::printf("box: %s\n", box.text.c_str());
    }

    std::unique_ptr<tk::TempGameDir> dir_;
    static inline std::unique_ptr<tk::TempDir> fonts_;
};

// At a waiting line: ten round trips; each leaves the line waiting (Alt+Enter's Return is not the game's),
// brings the window back as it was, and a click afterwards reads on.
TEST_F(WindowManager, AltEnterAtAWaitingLineTenTimes) {
    Run(kScript, "SCN_RunMainGame", [] {
        ASSERT_TRUE(WaitFor([](const Seen& s) { return s.messageState == 4 && s.line == 1 && s.active; }))
            << "no first line waiting: " << Describe(Now());
        WaitFrames(10);
        const Seen start = Now();
        const Placed want(start);
        std::printf("before the round trips: %s\n", Describe(start).c_str());
        std::fflush(stdout);
        for (int trip = 1; trip <= kRoundTrips; ++trip) {
            SCOPED_TRACE("round trip " + std::to_string(trip));
            const int line = Now().line;
            int configures = 0;
            const std::string why = RoundTrip(want, &configures);
            ASSERT_EQ(why, "");
            EXPECT_LE(configures, 12) << "moves and resizes in one round trip";
            WaitFrames(3);
            EXPECT_EQ(Now().line, line) << "Alt+Enter read on";
            EXPECT_EQ(Now().messageState, 4);
            const Seen s = Now();
            ASSERT_TRUE(ClickAt(s.clientX + 300, s.clientY + 300));
            EXPECT_TRUE(WaitFor([&](const Seen& n) { return n.line == line + 1 && n.messageState == 4; }))
                << "the click after the round trip did not read on (active " << Now().active << ")";
        }
    });
}

// In the title: ten round trips, and the game sees a click after each.
TEST_F(WindowManager, AltEnterInTheTitleTenTimes) {
    Run("/t", "SCN_RunTitle", [] {
        ASSERT_TRUE(WaitFor([](const Seen& s) { return s.active && s.frames > 30; }));
        WaitFrames(10);
        const Seen start = Now();
        const Placed want(start);
        for (int trip = 1; trip <= kRoundTrips; ++trip) {
            SCOPED_TRACE("round trip " + std::to_string(trip));
            int configures = 0;
            ASSERT_EQ(RoundTrip(want, &configures), "");
            EXPECT_LE(configures, 12);
            const Seen s = Now();
            // A corner of the picture away from the title's items.
            ASSERT_TRUE(ClickAt(s.clientX + 20, s.clientY + 20));
            EXPECT_TRUE(WaitFor([&](const Seen& n) { return n.presses > s.presses; }))
                << "the click after the round trip did not reach the game";
        }
    });
}

// With a menu of the bar open, Alt+Enter closes it and switches; the window comes back each time and a click
// still reads on.
TEST_F(WindowManager, AltEnterWithAMenuOpenTenTimes) {
    Run(kScript, "SCN_RunMainGame", [] {
        ASSERT_TRUE(WaitFor([](const Seen& s) { return s.messageState == 4 && s.line == 1 && s.active; }));
        WaitFrames(10);
        const Seen start = Now();
        const Placed want(start);
        for (int trip = 1; trip <= kRoundTrips; ++trip) {
            SCOPED_TRACE("round trip " + std::to_string(trip));
            const Seen before = Now();
            ASSERT_TRUE(ClickAt(before.barX, before.barY));
            ASSERT_TRUE(WaitFor([](const Seen& s) { return s.menuOpen; })) << "the menu did not open";
            int configures = 0;
            ASSERT_EQ(RoundTrip(want, &configures), "");
            EXPECT_LE(configures, 12);
            EXPECT_FALSE(Now().menuOpen);
            WaitFrames(10);
            const int line = Now().line;
            const Seen s = Now();
            ASSERT_TRUE(ClickAt(s.clientX + 300, s.clientY + 300));
            EXPECT_TRUE(WaitFor([&](const Seen& n) { return n.line == line + 1; }))
                << "the click after the round trip did not read on";
        }
    });
}

// Warning boxes at the start (the depth warning on a 16-bit screen, before the window shows; the files this
// small game lacks), each closed as a person would, with Return or a click on its button: at the first frame
// after each box closed, before the next frame is drawn and with no input since, the window shows the
// composed frame, not the box nor a frame from before it; in a window, and in full screen set in the settings
// (taken at the first frame, before the boxes).
struct StartCase {
    const char* name;
    const char* settings; // the lines of CONFIG.ini's section
    bool click;           // boxes closed by a click on their button, else by Return
};

class WindowManagerStart : public WindowManager, public ::testing::WithParamInterface<StartCase> {};

TEST_P(WindowManagerStart, AfterEachOfTheStartsWarningBoxesTheWindowShowsTheComposedFrame) {
    ASSERT_TRUE(dir_->WriteFile("game/CONFIG.ini", std::string("[DEFAULT]\n") + GetParam().settings));
    const bool fullScreen = std::strstr(GetParam().settings, "screen=1") != nullptr;
    const bool click = GetParam().click;
    g_input = nullptr;
    g_boxAnswered = false;
    g_mark = Mark::Unsent;
    g_upBefore = false;
    std::vector<unsigned long> boxes;
    Run(
        kScript, "SCN_RunMainGame",
        [&] {
            // The box in front is answered; while a box is up the frames stand still. Only a box that is on
            // the screen is answered: a slow frame at the waiting line is no box. Done after 30 frames at
            // the waiting line with no box since.
            int quiet = 0, lastFrames = -1;
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (quiet < 30 && std::chrono::steady_clock::now() < end) {
                const Seen s = Now();
                if (s.messageState == 4 && s.line == 1 && s.frames != lastFrames) {
                    ++quiet;
                } else if (s.frames == lastFrames || s.frames == 0) {
                    int x = 0, y = 0;
                    if (const unsigned long box = WarningShown(); box && (!click || BoxButton(box, &x, &y))) {
                        quiet = 0;
                        if (std::find(boxes.begin(), boxes.end(), box) == boxes.end()) boxes.push_back(box);
                        g_boxAnswered = true;
                        if (click)
                            g_input->ClickAt(x, y);
                        else
                            g_input->Return();
                    }
                }
                lastFrames = s.frames;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            ASSERT_GE(quiet, 30) << "the boxes did not end: " << Describe(Now());
            EXPECT_EQ(Now().fullScreen, fullScreen);
            const Seen s = Now();
            EXPECT_GE(s.afterBoxChecks, 1) << "no frame looked at after a box";
            EXPECT_EQ(s.afterBoxMatches, s.afterBoxChecks)
                << "right after a box closed the window showed something else than the composed frame";
            // And the frames that follow are shown as they are drawn.
            g_comparePicture = true;
            EXPECT_TRUE(WaitFor([&](const Seen& n) { return n.pictureMatches > s.pictureMatches; }))
                << "the window still shows an earlier frame";
            g_comparePicture = false;
        },
        true);
    // On a 16-bit screen the depth warning came first.
    EXPECT_GE(boxes.size(), h::SystemMetric(h::Metric::ScreenDepth) == 16 ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WindowManagerStart,
                         ::testing::Values(StartCase{"InAWindow", "screen=0\n", false},
                                           StartCase{"InAWindowByMouse", "screen=0\n", true},
                                           StartCase{"InFullScreen", "screen=1\n", false},
                                           StartCase{"InFullScreenByMouse", "screen=1\n", true}),
                         [](const ::testing::TestParamInfo<StartCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace

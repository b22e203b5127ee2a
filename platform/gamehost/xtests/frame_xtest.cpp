// The window on a real X server through SDL's X11 driver: the picture read back from the server equals the
// presented frame pixel for pixel in a window; in full screen a flat frame fills the centred 4:3 area and the
// bars are black.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/gamehost/gamehost.h"

#include <X11/keysym.h>
#include <dlfcn.h>

#include <atomic>

namespace {

namespace gh = plat::gamehost;

// How long the test waits for the window thread and the server: long enough for a loaded machine or a slow
// build; the waits end as soon as their condition holds.
constexpr int kPatienceMs = 120000;

// An X server resets itself when its last client leaves (Xvfb does unless started with -noreset), and a
// connection made while it resets is refused: SDL's video start then fails. The program keeps a connection of
// its own open from start to end, so that the windows' connections (and the lost one of the death test's
// child) come and go without the server resetting between the tests.
class HeldConnection : public ::testing::Environment {
  public:
    void SetUp() override { display_ = XOpenDisplay(nullptr); }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }

  private:
    Display* display_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const kHeldConnection =
    ::testing::AddGlobalTestEnvironment(new HeldConnection);

gh::LResult Proc(gh::Hwnd h, uint32_t m, gh::WParam w, gh::LParam l) {
    if (m == gh::WM_USER + 1) {
        (*reinterpret_cast<std::function<void()>*>(l))();
        return 0;
    }
    return gh::DefWindowProc(h, m, w, l);
}

// The X server's picture of the SDL window titled "xtest" (read on the window thread).
std::vector<uint32_t> Grab(int w, int h, bool root) {
    SDL_Window* win = nullptr;
    for (uint32_t i = 1; i < 64 && !win; ++i)
        if (SDL_Window* s = SDL_GetWindowFromID(i); s && std::string(SDL_GetWindowTitle(s)) == "xtest")
            win = s;
    std::vector<uint32_t> out;
    if (!win) return out;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return out;
    Display* d = info.info.x11.display;
    XSync(d, False);
    const Window target = root ? DefaultRootWindow(d) : info.info.x11.window;
    XImage* img = XGetImage(d, target, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
}

void Check(bool fullScreen) {
    // SDL's X11 driver over the headless dummy one: the checks read the window back from the server.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    gh::ClassInfo info;
    info.proc = Proc;
    info.className = "XTEST";
    gh::RegisterClass(info);
    gh::Rect r{0, 0, 800, 600};
    gh::AdjustWindowRect(&r, gh::WS_CAPTION, false);
    std::promise<gh::Hwnd> made;
    std::string why;
    std::thread t([&] {
        gh::Hwnd h =
            gh::CreateWindowEx(0, "XTEST", "xtest", gh::WS_CAPTION | gh::WS_VISIBLE, 0, 0, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        if (!h) why = SDL_GetError(); // the window thread's own error
        made.set_value(h);
        if (!h) return;
        gh::Msg m;
        while (gh::GetMessage(&m, nullptr, 0, 0) > 0) gh::DispatchMessage(&m);
    });
    gh::Hwnd hwnd = made.get_future().get();
    if (!hwnd) t.join();
    ASSERT_NE(hwnd, nullptr) << why;
    auto onWindow = [&](std::function<void()> f) {
        gh::SendMessage(hwnd, gh::WM_USER + 1, 0, reinterpret_cast<gh::LParam>(&f));
    };
    // Submits the frame and waits until the window thread has shown it.
    auto show = [&](const std::vector<uint32_t>& frame) {
        uint64_t serial = 0;
        gh::ShownFrame(hwnd, nullptr, nullptr, nullptr, &serial);
        gh::SubmitFrame(hwnd, frame.data(), 800, 600, 800);
        return gh::WaitFrameShown(hwnd, serial, kPatienceMs);
    };
    // Shows the frame again until the server's picture passes the check (the server maps and settles the
    // window in its own time), or the patience runs out; the last picture is kept.
    std::vector<uint32_t> grabbed;
    auto showUntil = [&](const std::vector<uint32_t>& frame, int w, int h, bool root, auto check) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        do {
            if (!show(frame)) return false;
            onWindow([&] { grabbed = Grab(w, h, root); });
            if (grabbed.size() == size_t(w) * size_t(h) && check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    };
    std::vector<uint32_t> frame(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            frame[size_t(y) * 800 + x] = 0xFF000000u | uint32_t(x * 7 + y * 13) * 2654435761u >> 8;
    const auto differing = [&] {
        size_t diff = 0;
        for (size_t i = 0; i < frame.size() && i < grabbed.size(); ++i)
            diff += grabbed[i] != (frame[i] & 0xFFFFFF);
        return diff;
    };
    showUntil(frame, 800, 600, false, [&] { return differing() == 0; });
    ASSERT_EQ(grabbed.size(), frame.size());
    EXPECT_EQ(differing(), 0u);

    if (!fullScreen) {
        onWindow([] { gh::PostQuitMessage(0); });
        t.join();
        return;
    }
    // Full screen needs a window manager that offers it; a bare server keeps the window's size.
    bool managed = false;
    onWindow([&] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        managed = check != None &&
                  XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                     &format, &n, &after, &data) == Success &&
                  n > 0;
        if (data) XFree(data);
        XCloseDisplay(d);
    });
    if (!managed) {
        onWindow([] { gh::PostQuitMessage(0); });
        t.join();
        GTEST_SKIP() << "no window manager: the full-screen half needs one";
    }
    // Full screen on the 1280 x 720 server: the 4:3 area is 960 x 720 at x 160.
    onWindow([&] { gh::SetDesktopFullScreen(hwnd, true); });
    const gh::Rect area = gh::LetterboxRect(1280, 720);
    // Samples inside the area and in the bars, clear of the edges.
    const auto letterboxed = [&](auto report) {
        bool all = true;
        for (int y = 4; y < 720; y += 37)
            for (int x = 3; x < 1280; x += 41) {
                const bool in = x >= area.left + 2 && x < area.right - 2;
                const bool bar = x < area.left - 1 || x >= area.right + 1;
                const uint32_t p = grabbed[size_t(y) * 1280 + x];
                if ((in && p != 0x3080C0u) || (bar && p != 0u)) {
                    all = false;
                    report(x, y, p, in ? 0x3080C0u : 0u);
                }
            }
        return all;
    };
    const std::vector<uint32_t> flat(800 * 600, 0xFF3080C0u);
    showUntil(flat, 1280, 720, true, [&] { return letterboxed([](int, int, uint32_t, uint32_t) {}); });
    ASSERT_EQ(grabbed.size(), 1280u * 720u);
    if (const char* dump = std::getenv("XTEST_DUMP")) {
        FILE* f = std::fopen(dump, "wb");
        std::fprintf(f, "P6 1280 720 255\n");
        for (uint32_t p : grabbed) {
            const unsigned char c[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            std::fwrite(c, 1, 3, f);
        }
        std::fclose(f);
    }
    EXPECT_EQ(area.left, 160);
    letterboxed([](int x, int y, uint32_t p, uint32_t want) { EXPECT_EQ(p, want) << x << "," << y; });
    onWindow([] { gh::PostQuitMessage(0); });
    t.join();
}

TEST(GameHostX11, TheServerShowsThePresentedFrameInAWindow) {
    Check(false);
}

TEST(GameHostX11, FullScreenFillsTheCentred43AreaWithBlackBars) {
    Check(true);
}

// ---- the mini-game itself under a window manager ----

// True when a window manager runs on the display.
bool Managed(Display* d) {
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = check != None &&
                         XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType,
                                            &type, &format, &n, &after, &data) == Success &&
                         n > 0;
    if (data) XFree(data);
    return managed;
}

// The shown window below `w` whose name is `name` (a depth-first search of the tree).
Window FindNamed(Display* d, Window w, const std::string& name) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False), netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netName, 0, 256, False, utf8, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
        const bool same = std::string(reinterpret_cast<char*>(data), n) == name;
        XFree(data);
        XWindowAttributes a;
        if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindNamed(d, children[i], name);
    if (children) XFree(children);
    return found;
}

struct Place {
    int x = 0, y = 0, w = 0, h = 0; // the client area on the screen
    bool operator==(const Place& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
Place PlaceOf(Display* d, Window w) {
    Place p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return p;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child);
    p.w = a.width;
    p.h = a.height;
    return p;
}

// Alt+Enter through the XTEST extension (opened at run time), held for a moment as a hand holds it.
bool AltEnter(Display* d) {
    static void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
    static auto key = lib ? reinterpret_cast<KeyFn>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
    if (!key) return false;
    const unsigned alt = XKeysymToKeycode(d, XK_Alt_L), ret = XKeysymToKeycode(d, XK_Return);
    // One press each however long the test is held up between press and release: the server's key repeat
    // would otherwise press Return again (another switch) once the keys have been down for its delay.
    XAutoRepeatOff(d);
    key(d, alt, True, 0);
    key(d, ret, True, 0);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    key(d, ret, False, 0);
    key(d, alt, False, 0);
    XSync(d, False);
    return true;
}

// Waits (real time) until `done` holds; false once the patience has run out.
bool Until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The mini-game's window code switches as the game does: full screen takes the popup style; coming back, the
// device's reset leaves full screen, then the window is centred again and gets its captioned style back.
bool g_full = false;
void GameToggle(gh::Hwnd h) {
    g_full = !g_full;
    if (g_full) {
        gh::SetDesktopFullScreen(h, true);
        gh::SetWindowLong(h, gh::GWL_STYLE, gh::LParam(gh::WS_POPUP));
    } else {
        gh::SetDesktopFullScreen(h, false);
        gh::Rect r{0, 0, 800, 600};
        gh::AdjustWindowRect(&r, gh::WS_CAPTION | gh::WS_SYSMENU, false);
        gh::SetWindowPos(h, gh::HWND_NOTOPMOST, (gh::GetSystemMetrics(gh::SM_CXSCREEN) - 800) >> 1,
                         (gh::GetSystemMetrics(gh::SM_CYSCREEN) - 600) >> 1, r.right - r.left,
                         r.bottom - r.top, gh::SWP_SHOWWINDOW);
        gh::SetWindowLong(h, gh::GWL_STYLE, gh::LParam(gh::WS_CAPTION | gh::WS_SYSMENU | gh::WS_VISIBLE));
    }
}

std::atomic<int> g_toggles{0};
gh::LResult GameProc(gh::Hwnd h, uint32_t m, gh::WParam w, gh::LParam l) {
    if (m == gh::WM_SYSKEYDOWN && w == 0x0D) { // Alt+Enter, as the game's hook takes it
        GameToggle(h);
        ++g_toggles;
        return 0;
    }
    return Proc(h, m, w, l);
}

// Under a window manager: the window shows where the program centred it, then Alt+Enter ten times into full
// screen and back. Full screen is the whole screen with the frame in the centred 4:3 area between black bars;
// the window comes back where it was each time (not shifted by the manager's title bar), without a storm of
// moves, and with the keyboard.
TEST(GameHostUnderAWindowManager, AltEnterTenTimesComesBackWhereItWas) {
    // SDL's X11 driver over the headless dummy one: the checks read the window back from the server.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Display* d = XOpenDisplay(nullptr);
    if (!d) GTEST_SKIP() << "no X server";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // a window looked at just as it goes
    if (!Managed(d)) {
        XCloseDisplay(d);
        GTEST_SKIP() << "no window manager (run under openbox)";
    }
    gh::ClassInfo info;
    info.proc = GameProc;
    info.className = "XGAME";
    gh::RegisterClass(info);
    gh::Rect r{0, 0, 800, 600};
    gh::AdjustWindowRect(&r, gh::WS_CAPTION | gh::WS_SYSMENU, false);
    g_full = false;
    std::promise<gh::Hwnd> made;
    std::thread t([&] {
        // As the game makes its window: hidden, then centred, then shown.
        gh::Hwnd h = gh::CreateWindowEx(0, "XGAME", "xgame", gh::WS_CAPTION | gh::WS_SYSMENU,
                                        gh::CW_USEDEFAULT, gh::CW_USEDEFAULT, r.right - r.left,
                                        r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        if (h) {
            gh::SetWindowPos(h, nullptr, (gh::GetSystemMetrics(gh::SM_CXSCREEN) - 800) >> 1,
                             (gh::GetSystemMetrics(gh::SM_CYSCREEN) - 600) >> 1, 0, 0,
                             gh::SWP_NOSIZE | gh::SWP_NOZORDER);
            gh::ShowWindow(h, gh::SW_SHOW);
        }
        made.set_value(h);
        gh::Msg m;
        while (gh::GetMessage(&m, nullptr, 0, 0) > 0) gh::DispatchMessage(&m);
    });
    gh::Hwnd hwnd = made.get_future().get();
    ASSERT_NE(hwnd, nullptr);
    auto onWindow = [&](std::function<void()> f) {
        gh::SendMessage(hwnd, gh::WM_USER + 1, 0, reinterpret_cast<gh::LParam>(&f));
    };
    std::vector<uint32_t> frame(800 * 600, 0xFF3080C0u);
    auto show = [&] { gh::SubmitFrame(hwnd, frame.data(), 800, 600, 800); };
    Window w = 0;
    EXPECT_TRUE(Until([&] { return (w = FindNamed(d, DefaultRootWindow(d), "xgame")) != 0; }));
    const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    if (w) {
        XSelectInput(d, w, StructureNotifyMask);
        Place start;
        EXPECT_TRUE(Until([&] {
            show();
            start = PlaceOf(d, w);
            Window focus;
            int revert;
            XGetInputFocus(d, &focus, &revert);
            return start.w == 800 && start.h == 600 && focus == w;
        })) << "no 800 x 600 window with the keyboard";
        // Settled where the program put it: its client area where the nominal frame puts it, not shifted
        // by the manager's frame.
        const Place want{((sw - 800) >> 1) + gh::kFrameBorder,
                         ((sh - 600) >> 1) + gh::kFrameBorder + gh::kFrameCaption, 800, 600};
        EXPECT_TRUE(Until([&] { return (start = PlaceOf(d, w)) == want; }))
            << "the window stayed at " << start.x << "," << start.y << " " << start.w << "x" << start.h;
        for (int trip = 1; trip <= 10 && !HasFatalFailure(); ++trip) {
            SCOPED_TRACE("round trip " + std::to_string(trip));
            const int toggles = g_toggles;
            ASSERT_TRUE(AltEnter(d)) << "no XTEST";
            ASSERT_TRUE(Until([&] {
                const Place p = PlaceOf(d, w);
                return g_toggles > toggles && p.w == sw && p.h == sh;
            })) << "no full screen";
            const gh::Rect area = gh::LetterboxRect(sw, sh);
            bool bars = false;
            Until([&] {
                show();
                XImage* img =
                    XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(sw), unsigned(sh), AllPlanes, ZPixmap);
                if (!img) return false;
                bool black = true, lit = true;
                for (int y = 4; y < sh; y += 37)
                    for (int x = 3; x < sw; x += 41) {
                        const unsigned long px = XGetPixel(img, x, y) & 0xFFFFFF;
                        if (x >= area.left + 2 && x < area.right - 2 && y >= area.top + 2 &&
                            y < area.bottom - 2)
                            lit = lit && px == 0x3080C0u;
                        else if (x < area.left - 1 || x >= area.right + 1)
                            black = black && px == 0;
                    }
                XDestroyImage(img);
                bars = black && lit;
                return bars;
            });
            EXPECT_TRUE(bars) << "no frame between black bars";
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
            }
            ASSERT_TRUE(AltEnter(d));
            // Back once the window is at its place and the manager has said so (its own notice of a place,
            // which ends each of its moves, may come a little after the move itself).
            int configures = 0;
            bool told = false;
            EXPECT_TRUE(Until([&] {
                while (XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    if (e.type != ConfigureNotify) continue;
                    ++configures;
                    const XConfigureEvent& c = e.xconfigure;
                    told = c.send_event && Place{c.x, c.y, c.width, c.height} == start;
                }
                return told && PlaceOf(d, w) == start;
            })) << "the window came back at "
                << PlaceOf(d, w).x << "," << PlaceOf(d, w).y << " " << PlaceOf(d, w).w << "x"
                << PlaceOf(d, w).h << ", not at " << start.x << "," << start.y;
            // Settled: no more moves over ten frames shown, each followed by a round trip to the server
            // (which has every notice sent before it).
            int after = 0;
            for (int i = 0; i < 10; ++i) {
                uint64_t serial = 0;
                gh::ShownFrame(hwnd, nullptr, nullptr, nullptr, &serial);
                show();
                gh::WaitFrameShown(hwnd, serial, kPatienceMs);
                XSync(d, False);
                while (XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    after += e.type == ConfigureNotify;
                }
            }
            EXPECT_LE(configures, 8) << "moves and resizes coming back";
            EXPECT_EQ(after, 0) << "the window keeps moving";
            EXPECT_EQ(PlaceOf(d, w), start);
            EXPECT_TRUE(Until([&] {
                Window focus;
                int revert;
                XGetInputFocus(d, &focus, &revert);
                return focus == w;
            })) << "the keyboard did not come back to the window";
        }
    }
    onWindow([] { gh::PostQuitMessage(0); });
    t.join();
    XCloseDisplay(d);
}

// A lost connection to the server ends the process at once: the exit handlers (which tear down what other
// threads may still use) do not run, so the child's code is the host's 1 and not the handler's 7.
TEST(GameHostX11DeathTest, ALostConnectionEndsTheProcessWithoutItsExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // SDL's X11 driver over the headless dummy one: the checks read the window back from the server.
            setenv("SDL_VIDEODRIVER", "x11", 1);
            std::atexit([] { _exit(7); });
            gh::ClassInfo info;
            info.proc = Proc;
            info.className = "XLOST";
            gh::RegisterClass(info);
            gh::Hwnd hwnd = gh::CreateWindowEx(0, "XLOST", "xlost", gh::WS_CAPTION | gh::WS_VISIBLE, 0, 0,
                                               320, 240, nullptr, nullptr, nullptr, nullptr);
            if (!hwnd) _exit(3);
            SDL_Window* win = nullptr;
            for (uint32_t i = 1; i < 64 && !win; ++i)
                if (SDL_Window* s = SDL_GetWindowFromID(i);
                    s && std::string(SDL_GetWindowTitle(s)) == "xlost")
                    win = s;
            SDL_SysWMinfo wm;
            SDL_VERSION(&wm.version);
            if (!win || !SDL_GetWindowWMInfo(win, &wm) || wm.subsystem != SDL_SYSWM_X11) _exit(4);
            shutdown(ConnectionNumber(wm.info.x11.display), SHUT_RDWR);
            gh::Msg m;
            while (gh::GetMessage(&m, nullptr, 0, 0) > 0) gh::DispatchMessage(&m);
            std::exit(5);
        },
        ::testing::ExitedWithCode(1), "connection to the display was lost");
}

} // namespace

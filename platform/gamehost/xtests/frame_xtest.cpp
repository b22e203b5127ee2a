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

namespace {

namespace gh = plat::gamehost;

// How long the test waits for the window thread and the server: long enough for a loaded machine or a slow
// build; the waits end as soon as their condition holds.
constexpr int kPatienceMs = 120000;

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
    setenv("SDL_VIDEODRIVER", "x11", 1);
    gh::ClassInfo info;
    info.proc = Proc;
    info.className = "XTEST";
    gh::RegisterClass(info);
    gh::Rect r{0, 0, 800, 600};
    gh::AdjustWindowRect(&r, gh::WS_CAPTION, false);
    std::promise<gh::Hwnd> made;
    std::thread t([&] {
        made.set_value(gh::CreateWindowEx(0, "XTEST", "xtest", gh::WS_CAPTION | gh::WS_VISIBLE, 0, 0,
                                          r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr,
                                          nullptr));
        gh::Msg m;
        while (gh::GetMessage(&m, nullptr, 0, 0) > 0) gh::DispatchMessage(&m);
    });
    gh::Hwnd hwnd = made.get_future().get();
    ASSERT_NE(hwnd, nullptr);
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

// A lost connection to the server ends the process at once: the exit handlers (which tear down what other
// threads may still use) do not run, so the child's code is the host's 1 and not the handler's 7.
TEST(GameHostX11DeathTest, ALostConnectionEndsTheProcessWithoutItsExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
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

// The window on a real X server through SDL's X11 driver: the picture read back from the server equals the
// presented frame pixel for pixel in a window; in full screen a flat frame fills the centred 4:3 area and the
// bars are black.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    auto show = [&](const std::vector<uint32_t>& frame) {
        uint64_t serial = 0;
        gh::ShownFrame(hwnd, nullptr, nullptr, nullptr, &serial);
        gh::SubmitFrame(hwnd, frame.data(), 800, 600, 800);
        ASSERT_TRUE(gh::WaitFrameShown(hwnd, serial, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Shown again once the server has mapped and settled the window.
        gh::ShownFrame(hwnd, nullptr, nullptr, nullptr, &serial);
        gh::SubmitFrame(hwnd, frame.data(), 800, 600, 800);
        ASSERT_TRUE(gh::WaitFrameShown(hwnd, serial, 5000));
    };
    std::vector<uint32_t> frame(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            frame[size_t(y) * 800 + x] = 0xFF000000u | uint32_t(x * 7 + y * 13) * 2654435761u >> 8;
    show(frame);
    std::vector<uint32_t> grabbed;
    onWindow([&] { grabbed = Grab(800, 600, false); });
    ASSERT_EQ(grabbed.size(), frame.size());
    size_t diff = 0;
    for (size_t i = 0; i < frame.size(); ++i) diff += grabbed[i] != (frame[i] & 0xFFFFFF);
    EXPECT_EQ(diff, 0u);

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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    show(std::vector<uint32_t>(800 * 600, 0xFF3080C0u));
    onWindow([&] { grabbed = Grab(1280, 720, true); });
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
    const gh::Rect area = gh::LetterboxRect(1280, 720);
    EXPECT_EQ(area.left, 160);
    for (int y = 4; y < 720; y += 37)
        for (int x = 3; x < 1280; x += 41) {
            const bool in = x >= area.left + 2 && x < area.right - 2;
            const bool bar = x < area.left - 1 || x >= area.right + 1;
            if (in) {
                EXPECT_EQ(grabbed[size_t(y) * 1280 + x], 0x3080C0u) << x << "," << y;
            }
            if (bar) {
                EXPECT_EQ(grabbed[size_t(y) * 1280 + x], 0u) << x << "," << y;
            }
        }
    onWindow([] { gh::PostQuitMessage(0); });
    t.join();
}

TEST(GameHostX11, TheServerShowsThePresentedFrameInAWindow) {
    Check(false);
}

TEST(GameHostX11, FullScreenFillsTheCentred43AreaWithBlackBars) {
    Check(true);
}

} // namespace

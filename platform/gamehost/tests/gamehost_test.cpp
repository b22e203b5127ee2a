// The mini-game's window layer under SDL's dummy video driver: the message queue across threads, SDL events
// as messages, styles and sizes, and the frames the window thread shows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/gamehost/gamehost.h"
#include "platform/input/input.h"

namespace {

using namespace plat::gamehost;

// How long a wait for the window thread may take on a loaded machine or a slow build; every wait ends as soon
// as its condition holds.
constexpr int kPatienceMs = 120000;

// Checks again every 2 ms until the check holds (true) or the patience has run out (false).
template <class F> bool WaitUntil(F check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

LResult LoggingProc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_APP + 7) return LResult(w * 2);
    if (m == WM_CLOSE) return 0; // the window stays
    return DefWindowProc(h, m, w, l);
}

// A window thread: creates one window of a class with the logging procedure and runs tasks sent to it.
class WindowThread {
  public:
    explicit WindowThread(uint32_t style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE, int w = 806, int h = 628) {
        ClassInfo info;
        info.proc = LoggingProc;
        info.className = "GHTEST";
        RegisterClass(info);
        std::promise<Hwnd> made;
        thread_ = std::thread([this, style, w, h, &made] {
            made.set_value(CreateWindowEx(0, "GHTEST", "caption", style, 10, 20, w, h, nullptr, nullptr,
                                          nullptr, nullptr));
            Msg m;
            while (GetMessage(&m, nullptr, 0, 0) > 0) {
                if (m.message == WM_USER + 1) {
                    (*reinterpret_cast<std::function<void()>*>(m.lParam))();
                    continue;
                }
                if (m.message != WM_USER + 2) log.push_back(m);
                DispatchMessage(&m);
            }
        });
        hwnd = made.get_future().get();
    }
    ~WindowThread() {
        Run([] { PostQuitMessage(0); });
        thread_.join();
    }
    // Runs a task on the window thread and waits for it.
    void Run(std::function<void()> f) {
        std::promise<void> done;
        std::function<void()> task = [&] {
            f();
            done.set_value();
        };
        PostMessage(hwnd, WM_USER + 1, 0, reinterpret_cast<LParam>(&task));
        done.get_future().get();
    }
    // The messages that reached GetMessage so far (read on the window thread).
    std::vector<Msg> Log() {
        std::vector<Msg> out;
        Run([&] { out = log; });
        return out;
    }
    void ClearLog() {
        Run([&] { log.clear(); });
    }

    Hwnd hwnd = nullptr;
    std::vector<Msg> log;

  private:
    std::thread thread_;
};

TEST(GameHostQueue, PostSendAndQuitAcrossThreads) {
    WindowThread w;
    ASSERT_NE(w.hwnd, nullptr);
    // A post from another thread wakes the blocked GetMessage.
    ASSERT_TRUE(PostMessage(w.hwnd, 0x8001, 5, 6));
    // A send from another thread waits for the procedure's result on the owner.
    EXPECT_EQ(SendMessage(w.hwnd, WM_APP + 7, 21, 0), 42);
    bool found = false;
    for (const Msg& m : w.Log()) found = found || (m.message == 0x8001 && m.wParam == 5 && m.lParam == 6);
    EXPECT_TRUE(found);
    EXPECT_FALSE(PostMessage(nullptr, 0x8001, 0, 0));
    const int quits = QuitMessagesSeen();
    { WindowThread other; }
    EXPECT_EQ(QuitMessagesSeen(), quits + 1);
}

TEST(GameHostQueue, SdlEventsBecomeMessages) {
    WindowThread w;
    plat::input::Reset();
    ASSERT_TRUE(Inspect(w.hwnd).exists);
    // The SDL window id of our window.
    uint32_t sdlId = 0;
    w.Run([&] {
        for (uint32_t i = 1; i < 64; ++i)
            if (SDL_Window* s = SDL_GetWindowFromID(i)) {
                if (std::string(SDL_GetWindowTitle(s)) == "caption") sdlId = i;
            }
    });
    ASSERT_NE(sdlId, 0u);
    struct Case {
        SDL_Event event;
        uint32_t message;
        WParam wParam;
        bool checkLParam;
        LParam lParam;
    };
    auto win = [&](Uint8 e) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = sdlId;
        ev.window.event = e;
        return ev;
    };
    auto key = [&](Uint32 type, SDL_Keycode k, Uint16 mod) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.windowID = sdlId;
        ev.key.keysym.sym = k;
        ev.key.keysym.mod = mod;
        return ev;
    };
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = sdlId;
    motion.motion.x = 12;
    motion.motion.y = 34;
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = sdlId;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = 3;
    button.button.y = 4;
    const Case cases[] = {
        {win(SDL_WINDOWEVENT_CLOSE), WM_CLOSE, 0, false, 0},
        {win(SDL_WINDOWEVENT_FOCUS_GAINED), WM_ACTIVATEAPP, 1, false, 0},
        {win(SDL_WINDOWEVENT_FOCUS_LOST), WM_ACTIVATEAPP, 0, false, 0},
        {win(SDL_WINDOWEVENT_MINIMIZED), WM_SIZE, SIZE_MINIMIZED, false, 0},
        {win(SDL_WINDOWEVENT_RESTORED), WM_SIZE, SIZE_RESTORED, false, 0},
        {win(SDL_WINDOWEVENT_EXPOSED), WM_PAINT, 0, false, 0},
        {win(SDL_WINDOWEVENT_MAXIMIZED), WM_SYSCOMMAND, SC_MAXIMIZE, false, 0},
        {key(SDL_KEYDOWN, SDLK_z, 0), WM_KEYDOWN, WParam(plat::input::vk::A + 25), false, 0},
        {key(SDL_KEYUP, SDLK_z, 0), WM_KEYUP, WParam(plat::input::vk::A + 25), false, 0},
        {key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT), WM_SYSKEYDOWN, WParam(plat::input::vk::Return), false, 0},
        {key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), WM_KEYDOWN, WParam(plat::input::vk::Shift), false, 0},
        {key(SDL_KEYDOWN, SDLK_NUMLOCKCLEAR, KMOD_NUM | KMOD_SCROLL), WM_KEYDOWN,
         WParam(plat::input::vk::NumLock), false, 0},
        {motion, WM_MOUSEMOVE, 0, true, (34 << 16) | 12},
        {button, WM_LBUTTONDOWN, 0, true, (4 << 16) | 3},
    };
    for (const Case& c : cases) {
        w.ClearLog();
        PushSdlEvent(&c.event);
        std::vector<Msg> log;
        WaitUntil([&] {
            log = w.Log();
            bool got = false;
            for (const Msg& m : log) got = got || m.message == c.message;
            return got;
        });
        bool ok = false;
        for (const Msg& m : log)
            if (m.message == c.message && m.wParam == c.wParam && (!c.checkLParam || m.lParam == c.lParam) &&
                m.hwnd == w.hwnd)
                ok = true;
        EXPECT_TRUE(ok) << "message " << c.message;
    }
    // platform/input was fed before the translation.
    EXPECT_TRUE(plat::input::IsKeyDown(plat::input::vk::LShift));
    EXPECT_TRUE(plat::input::IsKeyDown(plat::input::vk::LButton));
    EXPECT_EQ(plat::input::CursorPos().x, 3);
    // The lock toggles come from the key events' modifier state; the focus from the window events.
    EXPECT_TRUE(plat::input::IsKeyToggled(plat::input::vk::NumLock));
    EXPECT_TRUE(plat::input::IsKeyToggled(plat::input::vk::ScrollLock));
    EXPECT_FALSE(plat::input::IsKeyToggled(plat::input::vk::CapsLock));
    EXPECT_FALSE(plat::input::HasFocus());
    const SDL_Event gained = win(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushSdlEvent(&gained);
    EXPECT_TRUE(WaitUntil([] { return plat::input::HasFocus(); }));
    plat::input::Reset();
}

TEST(GameHostWindows, StylesAndSizes) {
    // The outer size of a captioned window maps back to exactly its client size.
    Rect r{0, 0, 800, 600};
    AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, false);
    EXPECT_EQ(r.right - r.left, 800 + 2 * kFrameBorder);
    EXPECT_EQ(r.bottom - r.top, 600 + 2 * kFrameBorder + kFrameCaption);
    Rect m{0, 0, 800, 600};
    AdjustWindowRect(&m, WS_CAPTION | WS_SYSMENU, true);
    EXPECT_EQ(m.bottom - m.top, r.bottom - r.top + kFrameMenu);
    {
        WindowThread w(WS_CAPTION | WS_SYSMENU | WS_VISIBLE, r.right - r.left, r.bottom - r.top);
        WindowState s = Inspect(w.hwnd);
        EXPECT_TRUE(s.visible);
        EXPECT_FALSE(s.fullScreen);
        EXPECT_TRUE(s.decorated);
        EXPECT_FALSE(s.resizable);
        EXPECT_EQ(s.width, 800);
        EXPECT_EQ(s.height, 600);
        EXPECT_EQ(s.title, "caption");
        w.Run([&] { SetWindowPos(w.hwnd, nullptr, 0, 0, 646, 503, SWP_NOMOVE | SWP_NOZORDER); });
        s = Inspect(w.hwnd);
        EXPECT_EQ(s.width, 640);
        EXPECT_EQ(s.height, 478);
        w.Run([&] { ShowWindow(w.hwnd, SW_HIDE); });
        EXPECT_FALSE(Inspect(w.hwnd).visible);
        // A popup style is desktop full screen.
        w.Run([&] { SetWindowLong(w.hwnd, GWL_STYLE, LParam(WS_POPUP)); });
        EXPECT_TRUE(Inspect(w.hwnd).fullScreen);
    }
    WindowThread popup(WS_POPUP | WS_VISIBLE, 10, 10);
    const WindowState s = Inspect(popup.hwnd);
    EXPECT_TRUE(s.fullScreen);
    EXPECT_EQ(s.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(s.height, GetSystemMetrics(SM_CYSCREEN));
}

// Back from full screen the window is where it was before, whatever the program asks in the same turn (it
// centres the window again as it comes back); a move asked for later is carried out.
TEST(GameHostWindows, BackFromFullScreenTheWindowIsWhereItWas) {
    WindowThread w;
    w.Run([&] { SetWindowPos(w.hwnd, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    const WindowState before = Inspect(w.hwnd);
    EXPECT_EQ(before.x, 100 + kFrameBorder);
    EXPECT_EQ(before.y, 80 + kFrameBorder + kFrameCaption);
    EXPECT_EQ(before.height, 628 - 2 * kFrameBorder - kFrameCaption);
    w.Run([&] { SetDesktopFullScreen(w.hwnd, true); });
    ASSERT_TRUE(Inspect(w.hwnd).fullScreen);
    w.Run([&] {
        SetDesktopFullScreen(w.hwnd, false);
        SetWindowPos(w.hwnd, HWND_NOTOPMOST, 237, 46, 806, 628, SWP_SHOWWINDOW);
        SetWindowLong(w.hwnd, GWL_STYLE, LParam(WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
    });
    WindowState back = Inspect(w.hwnd);
    EXPECT_FALSE(back.fullScreen);
    EXPECT_EQ(back.x, before.x);
    EXPECT_EQ(back.y, before.y);
    // The size too: the outer 806 x 628 it is given again is a client area of 800 x 603 in the captioned
    // style.
    EXPECT_EQ(back.width, before.width);
    EXPECT_EQ(back.height, before.height);
    w.Run([&] { SetWindowPos(w.hwnd, nullptr, 237, 46, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    back = Inspect(w.hwnd);
    EXPECT_EQ(back.x, 237 + kFrameBorder);
    EXPECT_EQ(back.y, 46 + kFrameBorder + kFrameCaption);
}

TEST(GameHostWindows, ClassesAndResources) {
    for (const char* name : {"BUTTON", "COMBOBOX", "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC"}) {
        EXPECT_TRUE(IsSystemWindowClass(name));
        EXPECT_NE(SystemClassProc(name), nullptr);
    }
    EXPECT_FALSE(IsSystemWindowClass("edit"));
    EXPECT_NE(SystemClassProc("EDIT"), SystemClassProc("STATIC"));
    EXPECT_EQ(LoadIcon(nullptr, "MAIN"), nullptr);
    EXPECT_FALSE(HasMenuResource("IDR_MENU"));
    EXPECT_EQ(CreateDialogParam(nullptr, "NONE", nullptr, nullptr, 0), nullptr);
    ClassInfo info;
    info.proc = LoggingProc;
    info.className = "EDIT";
    EXPECT_FALSE(RegisterClass(info)); // system classes exist already
}

TEST(GameHostFrames, TheShownFrameIsTheSubmittedOne) {
    EnableFrameReadback(true);
    Rect r{0, 0, 64, 48};
    AdjustWindowRect(&r, WS_CAPTION, false);
    WindowThread w(WS_CAPTION | WS_VISIBLE, r.right - r.left, r.bottom - r.top);
    std::vector<uint32_t> frame(64 * 48);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    uint64_t serial = 0;
    ShownFrame(w.hwnd, nullptr, nullptr, nullptr, &serial);
    SubmitFrame(w.hwnd, frame.data(), 64, 48, 64);
    ASSERT_TRUE(WaitFrameShown(w.hwnd, serial, kPatienceMs));
    std::vector<uint32_t> shown;
    int sw = 0, sh = 0;
    ASSERT_TRUE(ShownFrame(w.hwnd, &shown, &sw, &sh, &serial));
    ASSERT_EQ(sw, 64);
    ASSERT_EQ(sh, 48);
    EXPECT_EQ(shown, frame);
    // In full screen a flat frame fills the 4:3 area of the desktop.
    w.Run([&] { SetDesktopFullScreen(w.hwnd, true); });
    std::vector<uint32_t> flat(64 * 48, 0xFF20C040u);
    SubmitFrame(w.hwnd, flat.data(), 64, 48, 64);
    ASSERT_TRUE(WaitFrameShown(w.hwnd, serial, kPatienceMs));
    ASSERT_TRUE(ShownFrame(w.hwnd, &shown, &sw, &sh, &serial));
    const Rect area = LetterboxRect(sw, sh);
    for (int y = 0; y < sh; y += 7)
        for (int x = 0; x < sw; x += 7) {
            const bool in = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            ASSERT_EQ(shown[size_t(y) * sw + x] & 0xFFFFFF, in ? 0x20C040u : 0u) << x << "," << y;
        }
    EnableFrameReadback(false);
}

// Waits until the window shows exactly want (frames may be replaced before they are shown); false on
// time-out.
bool ShowsSoon(Hwnd hwnd, const std::vector<uint32_t>& want) {
    uint64_t serial = 0;
    std::vector<uint32_t> shown;
    for (int tries = 0; tries < 200; ++tries) {
        if (ShownFrame(hwnd, &shown, nullptr, nullptr, &serial) && shown == want) return true;
        if (!WaitFrameShown(hwnd, serial, kPatienceMs)) return false;
    }
    return false;
}

// Frames are X8R8G8B8: their fourth byte is not shown. Each frame is shown as submitted, also when a newer
// one replaces it before it is shown, and an expose shows the last one again.
TEST(GameHostFrames, FramesShowTheirColoursWhateverTheirFourthByte) {
    EnableFrameReadback(true);
    Rect r{0, 0, 64, 48};
    AdjustWindowRect(&r, WS_CAPTION, false);
    WindowThread w(WS_CAPTION | WS_VISIBLE, r.right - r.left, r.bottom - r.top);
    auto frame = [](uint32_t seed, uint32_t fourth) {
        std::vector<uint32_t> f(64 * 48);
        for (size_t i = 0; i < f.size(); ++i) f[i] = fourth << 24 | (uint32_t(i + seed) * 2654435761u >> 8);
        return f;
    };
    auto opaque = [](std::vector<uint32_t> f) {
        for (uint32_t& p : f) p |= 0xFF000000u;
        return f;
    };
    const struct { uint32_t seed, fourth; } rows[] = {{1, 0x00}, {2, 0x80}, {3, 0xFF}, {4, 0x01}};
    for (const auto& row : rows) {
        const std::vector<uint32_t> f = frame(row.seed, row.fourth);
        SubmitFrame(w.hwnd, f.data(), 64, 48, 64);
        ASSERT_TRUE(ShowsSoon(w.hwnd, opaque(f))) << row.seed;
    }
    // Three at once: the last is shown in the end.
    for (uint32_t seed = 10; seed < 13; ++seed) {
        const std::vector<uint32_t> f = frame(seed, 0);
        SubmitFrame(w.hwnd, f.data(), 64, 48, 64);
    }
    const std::vector<uint32_t> last = opaque(frame(12, 0));
    ASSERT_TRUE(ShowsSoon(w.hwnd, last));
    // An expose draws it again.
    uint64_t serial = 0;
    ShownFrame(w.hwnd, nullptr, nullptr, nullptr, &serial);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    w.Run([&] {
        for (uint32_t i = 1; i < 64; ++i)
            if (SDL_Window* s = SDL_GetWindowFromID(i); s && std::string(SDL_GetWindowTitle(s)) == "caption")
                e.window.windowID = i;
    });
    ASSERT_NE(e.window.windowID, 0u);
    PushSdlEvent(&e);
    ASSERT_TRUE(WaitFrameShown(w.hwnd, serial, kPatienceMs));
    std::vector<uint32_t> shown;
    ASSERT_TRUE(ShownFrame(w.hwnd, &shown, nullptr, nullptr, nullptr));
    EXPECT_EQ(shown, last);
    EnableFrameReadback(false);
}

TEST(GameHostFrames, LetterboxIsTheLargestCentred43Area) {
    struct Case {
        int w, h;
        Rect r;
    };
    const Case cases[] = {{1024, 768, {0, 0, 1024, 768}},
                          {1920, 1080, {240, 0, 1680, 1080}},
                          {1280, 1024, {0, 32, 1280, 992}},
                          {800, 600, {0, 0, 800, 600}}};
    for (const Case& c : cases) {
        const Rect r = LetterboxRect(c.w, c.h);
        EXPECT_EQ(r.left, c.r.left);
        EXPECT_EQ(r.top, c.r.top);
        EXPECT_EQ(r.right, c.r.right);
        EXPECT_EQ(r.bottom, c.r.bottom);
    }
}

} // namespace

TEST(GameHostInput, JoystickZeroIsReadAfterEveryPump) {
    plat::input::Reset();
    WindowThread w;
    EXPECT_FALSE(plat::input::GetJoystick(nullptr));
    // SDL's virtual joystick stands in for a device: two axes, four buttons.
    SDL_Joystick* j = nullptr;
    w.Run([&] {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
        if (index >= 0) j = SDL_JoystickOpen(index);
        if (j) {
            SDL_JoystickSetVirtualAxis(j, 0, -32768);
            SDL_JoystickSetVirtualAxis(j, 1, 32767);
            SDL_JoystickSetVirtualButton(j, 0, 1);
            SDL_JoystickSetVirtualButton(j, 3, 1);
        }
    });
    if (!j) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    plat::input::JoystickState st;
    ASSERT_TRUE(WaitUntil([&] {
        w.Run([] {}); // one more pump
        return plat::input::GetJoystick(&st) && st.buttons == 0x9;
    }));
    EXPECT_EQ(st.x, 0u);
    EXPECT_EQ(st.y, 65535u);
    EXPECT_EQ(st.z, 32768u); // an axis it does not have stays centred
    w.Run([&] {
        SDL_JoystickClose(j);
        SDL_JoystickDetachVirtual(0);
    });
    EXPECT_TRUE(WaitUntil([&] {
        w.Run([] {});
        return !plat::input::GetJoystick(nullptr);
    }));
    plat::input::Reset();
}

namespace {

std::atomic<int> g_screenSaverAnswer{0};

LResult ScreenSaverProc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_SYSCOMMAND && w == SC_SCREENSAVE) return g_screenSaverAnswer.load();
    return DefWindowProc(h, m, w, l);
}

// Pumps the window thread until the check holds there, or the patience has run out.
template <class F> bool PumpUntil(WindowThread& t, F check) {
    return WaitUntil([&] {
        bool ok = false;
        t.Run([&] { ok = check(); });
        return ok;
    });
}

TEST(GameHostWindows, TheScreenSaverIsHeldOffWhileTheWindowRefusesIt) {
    WindowThread t;
    t.Run([&] { SetWindowLong(t.hwnd, GWL_WNDPROC, reinterpret_cast<LParam>(&ScreenSaverProc)); });
    g_screenSaverAnswer = 1;
    EXPECT_TRUE(PumpUntil(t, [] { return ScreenSaverInhibited() && !SDL_IsScreenSaverEnabled(); }));
    g_screenSaverAnswer = 0;
    EXPECT_TRUE(PumpUntil(t, [] { return !ScreenSaverInhibited() && SDL_IsScreenSaverEnabled(); }));
}

TEST(GameHostWindows, SetCursorNullHidesTheCursorUntilReset) {
    WindowThread t;
    t.Run([] { SetCursor(nullptr); });
    EXPECT_TRUE(PumpUntil(t, [] { return IsCursorCleared() && !SdlCursorShown(); }));
    ResetCursorForTest();
    EXPECT_TRUE(PumpUntil(t, [] { return SdlCursorShown(); }));
}

} // namespace

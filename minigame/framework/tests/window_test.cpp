// The window application on the window layer under SDL's dummy video driver: the order of Run, the edge
// cases of windows and hooks, the pump, and the frames a device presents to the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "minigame/framework/app.h"
#include "minigame/framework/device.h"
#include "minigame/framework/window.h"
#include "platform/gamehost/gamehost.h"
#include "platform/input/input.h"

namespace {

namespace gh = plat::gamehost;
constexpr uint32_t kTask = gh::WM_USER + 50;

// The window thread adds while the test thread reads, so each access takes the mutex. Get hands
// out a copy, which lets callers go through it without the lock.
class CallLog {
  public:
    void Add(const std::string& s) {
        std::lock_guard<std::mutex> hold(m_);
        calls_.push_back(s);
    }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> hold(m_);
        return calls_;
    }
    bool Has(const std::string& s) {
        for (const std::string& c : Get())
            if (c == s) return true;
        return false;
    }

  private:
    std::mutex m_;
    std::vector<std::string> calls_;
};

// A window application that logs its steps and runs tasks sent to its window (on the window thread).
class TestApp : public CWindowApp {
  public:
    explicit TestApp(CallLog* log) : log_(log) {}
    // The window thread calls the overrides of this class and writes to the log, so it has to end
    // before the object does. For the same reason a test declares its CallLog before the
    // application.
    ~TestApp() noexcept override { Join(); }

    int OnInitialize() override {
        log_->Add("OnInitialize");
        // A step that returns non-zero fails the start. failAt selects this step with 1,
        // GetSettings with 2 and OnCreate with 3.
        return failAt == 1;
    }
    int GetSettings(CWindowSettings& s) override {
        log_->Add("GetSettings");
        // The base fills in its defaults first; done afterwards, it could overwrite the class name
        // and style chosen here.
        CWindowApp::GetSettings(s);
        if (!className.empty()) s.className = className;
        s.style = style;
        return failAt == 2;
    }
    int OnCreate() override {
        log_->Add(GetHwnd() ? "Create" : "no window");
        log_->Add("OnCreate");
        return failAt == 3;
    }
    int OnStart() override {
        const std::vector<CMessageHook*> hooks = GetWindow()->GetMessageHooks().Hooks();
        // The window's own hook must come before the application's, since hooks are asked in the
        // order of the list.
        if (hooks.size() == 2 && hooks[0] == static_cast<CMessageHook*>(GetWindow()) &&
            hooks[1] == static_cast<CMessageHook*>(this))
            log_->Add("hooks: window, application");
        log_->Add("OnStart");
        if (!blocking) return CWindowApp::OnStart();
        // With a blocking pump a PumpStep without messages sleeps instead of returning at once, so
        // this loop does not spin. It ends when PumpStep reports false.
        SetBlockingPump(true);
        while (PumpStep()) {
        }
        return 0;
    }
    int OnEnd() override {
        log_->Add("OnEnd");
        return 0;
    }
    // Zero lets a close request go through, any other value keeps the window open.
    int OnCloseQuery() override { return closeQuery; }
    int32_t OnMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override {
        // lParam carries the address of the function object in Do. That object is still alive
        // because SendMessage does not return before the message is handled. The answer 1 marks
        // the message as handled and keeps it from the later steps.
        if (message == kTask) {
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            return 1;
        }
        // Records whether the window was already hidden when it was destroyed, which is part of
        // the order that Run keeps.
        if (message == gh::WM_DESTROY)
            log_->Add(gh::IsWindowVisible(hwnd) ? "WM_DESTROY, shown" : "WM_DESTROY, hidden");
        if (message == 0x8002) log_->Add("0x8002");
        return CWindowApp::OnMessage(hwnd, message, wParam, lParam);
    }

    // Runs a task on the window thread and waits for it.
    void Do(std::function<void()> f) { gh::SendMessage(GetHwnd(), kTask, 0, reinterpret_cast<LPARAM>(&f)); }
    // Starts the thread and waits until OnStart runs.
    void StartRunning() {
        // A failed ASSERT leaves only this helper and not the test that called it.
        ASSERT_EQ(StartAndWait(), 0);
        ASSERT_TRUE(IsInOnStart());
    }

    // The tests set these fields before the thread starts, which is why it can read them without a
    // lock.
    int failAt = 0;
    bool blocking = true;
    int closeQuery = 0;
    std::string className;
    uint32_t style = 0xCA0000u | gh::WS_VISIBLE;

  private:
    CallLog* log_;
};

// True once the condition holds; false when it has not within two minutes (long enough for a loaded machine).
bool Eventually(const std::function<bool()>& cond) {
    // The steady clock is used because a change of the system time would shorten or stretch the
    // limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WindowApp, RunGoesThroughItsStepsInOrder) {
    for (bool main : {false, true}) {
        CallLog log;
        class Worker : public CThread {
          public:
            ~Worker() noexcept override { Join(); }
            void Run() override {
                while (KeepRunning()) WaitForStop(5);
            }
        } worker;
        ASSERT_EQ(worker.Start(), 0);
        // The count of quit messages runs on through the whole program, so only the difference to
        // this value says something about the round.
        const int quits = gh::QuitMessagesSeen();
        {
            TestApp app(&log);
            app.SetMainWindow(main);
            app.StartRunning();
            HWND hwnd = app.GetHwnd();
            EXPECT_TRUE(gh::IsWindowVisible(hwnd));
            EXPECT_EQ(CThreadRegistry::Instance()->RunningCount(), 2u);
            EXPECT_EQ(CThreadRegistry::Instance()->AttachedCount(), 0u);
            app.RequestClose();
            // The window thread ends by itself (a join from here would take its id while it stops the
            // others): then only the worker runs, or nothing after the main window stopped it.
            EXPECT_TRUE(
                Eventually([&] { return CThreadRegistry::Instance()->RunningCount() == (main ? 0u : 1u); }));
            app.Join();
        }
        const std::vector<std::string> expected = {"OnInitialize",
                                                   "GetSettings",
                                                   "Create",
                                                   "OnCreate",
                                                   "hooks: window, application",
                                                   "OnStart",
                                                   "OnEnd",
                                                   "WM_DESTROY, hidden"};
        // The list is the same for both rounds: being the main window changes what happens to the
        // other threads, not the order of the steps.
        EXPECT_EQ(log.Get(), expected) << main;
        // Only the main window posts the quit message and stops every other framework thread.
        EXPECT_EQ(gh::QuitMessagesSeen(), quits + (main ? 1 : 0));
        EXPECT_EQ(worker.KeepRunning(), !main);
        worker.Join();
    }
    // The registry is dropped only after both rounds, when the worker and the window thread have
    // been joined.
    CThreadRegistry::Destroy();
}

TEST(WindowApp, StartAndWaitReturnsWhenAStepBeforeTheWorkFails) {
    for (int failAt : {1, 2, 3}) {
        CallLog log;
        TestApp app(&log);
        app.failAt = failAt;
        // StartAndWait reports only that the thread was started, hence 0. The failure of a step is
        // in GetStartResult.
        EXPECT_EQ(app.StartAndWait(), 0);
        EXPECT_EQ(app.GetStartResult(), 1);
        app.Join();
        EXPECT_FALSE(log.Has("OnStart"));
        // OnCreate is logged before it fails, so it appears for 3 but not for the two earlier
        // steps.
        EXPECT_EQ(log.Has("OnCreate"), failAt == 3);
        // A failed start must leave no entry behind, not even when the window had already been
        // created.
        EXPECT_EQ(CWindowRegistry::Instance()->Entries().size(), 0u);
    }
}

TEST(WindowApp, SystemClassIsSubclassedAndUnhandledMessagesReachIt) {
    CallLog log;
    TestApp app(&log);
    app.className = "EDIT";
    app.StartRunning();
    app.Do([&] {
        CWindow* w = app.GetWindow();
        // The window uses the system class and keeps its procedure as the previous one, with
        // WndProc put in front.
        EXPECT_EQ(w->PreviousProc(), gh::SystemClassProc("EDIT"));
        EXPECT_EQ(gh::GetWindowLong(w->GetHwnd(), gh::GWL_WNDPROC), reinterpret_cast<LPARAM>(&WndProc));
        EXPECT_FALSE(gh::GetClassInfo(nullptr, "EDIT", nullptr));
        // Nobody handles this message, so it passes through WndProc and the hooks to the class
        // procedure, which raises its count by one.
        const int before = gh::SystemClassMessages("EDIT");
        gh::SendMessage(w->GetHwnd(), gh::WM_USER + 77, 0, 0);
        EXPECT_EQ(gh::SystemClassMessages("EDIT"), before + 1);
    });
    // No Join is needed: the destructor of app waits for the window thread.
    app.RequestClose();
}

TEST(WindowApp, AHandlingHookHidesTheMessageFromLaterHooks) {
    struct Hook : CMessageHook {
        int32_t answer;
        std::atomic<int> seen{0};
        explicit Hook(int32_t a) : answer(a) {}
        int32_t OnMessage(HWND, uint32_t m, WPARAM, LPARAM) override {
            // Zero passes the message on to the next hook, anything else ends the round and
            // becomes the result of SendMessage.
            if (m != gh::WM_PAINT) return 0;
            ++seen;
            return answer;
        }
    } painter(7), later(0);
    CallLog log;
    TestApp app(&log);
    app.StartRunning();
    // The hook list is used by the window thread while it handles messages, so the test changes it
    // there and not from its own thread.
    app.Do([&] {
        app.GetWindow()->GetMessageHooks().Add(&painter);
        app.GetWindow()->GetMessageHooks().Add(&later);
    });
    EXPECT_EQ(gh::SendMessage(app.GetHwnd(), gh::WM_PAINT, 0, 0), 7);
    EXPECT_EQ(painter.seen, 1);
    EXPECT_EQ(later.seen, 0);
    // The list holds plain pointers to the two local hooks, so they are taken out before the
    // window closes.
    app.Do([&] {
        app.GetWindow()->GetMessageHooks().Remove(&painter);
        app.GetWindow()->GetMessageHooks().Remove(&later);
    });
    app.RequestClose();
}

TEST(WindowApp, CloseQueryKeepsRunningUntilCloseWindow) {
    CallLog log;
    TestApp app(&log);
    app.closeQuery = 1;
    app.StartRunning();
    ASSERT_TRUE(gh::PostMessage(app.GetHwnd(), gh::WM_CLOSE, 0, 0)); // from the user
    bool running = false;
    app.Do([&] { running = app.KeepRunning(); });
    EXPECT_TRUE(running);
    // CloseWindow does not put the question: it ends the run although closeQuery is still 1.
    app.CloseWindow();
    app.Join();
    EXPECT_TRUE(log.Has("OnEnd"));
}

TEST(WindowApp, APostFromAnotherThreadWakesABlockingPump) {
    CallLog log;
    TestApp app(&log);
    app.StartRunning();
    // OnStart may have begun without having switched the pump yet, so the test waits for the
    // switch. Otherwise the message could arrive while the pump is not blocking, and the wake-up
    // would go untested.
    ASSERT_TRUE(app.IsBlockingPump() || Eventually([&] { return app.IsBlockingPump(); }));
    std::thread poster([&] { gh::PostMessage(app.GetHwnd(), 0x8002, 0, 0); });
    poster.join();
    // PostMessage returns before the message is handled, so the log has to be polled.
    EXPECT_TRUE(Eventually([&] { return log.Has("0x8002"); }));
    app.RequestClose();
}

TEST(WindowApp, TheDefaultStartPumpsUntilStopped) {
    CallLog log;
    TestApp app(&log);
    // This leaves the work to CWindowApp::OnStart, which pumps without blocking and returns after
    // the stop.
    app.blocking = false;
    app.StartRunning();
    EXPECT_FALSE(app.IsBlockingPump());
    gh::PostMessage(app.GetHwnd(), 0x8002, 0, 0);
    EXPECT_TRUE(Eventually([&] { return log.Has("0x8002"); }));
    app.RequestClose();
    app.Join();
    EXPECT_TRUE(log.Has("OnEnd"));
}

TEST(WindowEdges, CursorStaysHiddenInFullScreen) {
    // The cursor state of the input layer is shared, so what an earlier test left is cleared
    // first.
    plat::input::Reset();
    CallLog log;
    TestApp app(&log);
    app.StartRunning();
    app.Do([&] {
        CWindow* w = app.GetWindow();
        w->SetFullScreen(true);
        w->SetCursorHidden(true);
        EXPECT_FALSE(plat::input::CursorVisible());
        EXPECT_FALSE(gh::SdlCursorShown());
        // In full screen a request to show the cursor has no effect.
        w->SetCursorHidden(false);
        EXPECT_FALSE(plat::input::CursorVisible());
        w->SetFullScreen(false);
        // Back in a window, the pair of hide and show works again and leaves the cursor visible.
        w->SetCursorHidden(true);
        w->SetCursorHidden(false);
        EXPECT_TRUE(plat::input::CursorVisible());
        EXPECT_TRUE(gh::SdlCursorShown());
        EXPECT_TRUE(w->IsCursorShown());
    });
    app.RequestClose();
}

TEST(WindowEdges, ApplyDisplayModeOnlyOnAChange) {
    CallLog log;
    TestApp app(&log);
    app.StartRunning();
    app.Do([&] {
        CWindow* w = app.GetWindow();
        HWND h = w->GetHwnd();
        gh::WindowState s = gh::Inspect(h);
        EXPECT_EQ(s.width, 800);
        EXPECT_EQ(s.height, 600);
        // Centred on the desktop: the outer position plus the nominal frame.
        const int sw = gh::GetSystemMetrics(gh::SM_CXSCREEN), shh = gh::GetSystemMetrics(gh::SM_CYSCREEN);
        // Inspect gives the position of the client area, while centring and Move work on the outer
        // one, so the frame is added. On a desktop 1920 wide the outer x is (1920 - 800) / 2 =
        // 560.
        EXPECT_EQ(s.x, ((sw - 800) >> 1) + gh::kFrameBorder);
        EXPECT_EQ(s.y, ((shh - 600) >> 1) + gh::kFrameBorder + gh::kFrameCaption);
        // The window is moved off the centre so that a mode applied without need would show: it
        // would centre the window again.
        EXPECT_EQ(w->Move(5, 6), 0);
        w->ApplyDisplayMode();
        w->ApplyDisplayMode();
        s = gh::Inspect(h);
        EXPECT_EQ(s.x, 5 + gh::kFrameBorder); // nothing was applied
        w->SetRequestedSize(640, 480);
        w->ApplyDisplayMode();
        s = gh::Inspect(h);
        EXPECT_EQ(s.width, 640);
        EXPECT_EQ(s.height, 480);
        EXPECT_EQ(s.x, ((sw - 640) >> 1) + gh::kFrameBorder);
        // The same size again is no change.
        w->SetRequestedSize(640, 480);
        EXPECT_EQ(w->Move(7, 8), 0);
        w->ApplyDisplayMode();
        EXPECT_EQ(gh::Inspect(h).x, 7 + gh::kFrameBorder);
    });
    app.RequestClose();
}

TEST(WindowEdges, FullScreenFlagBeforeCreationMakesADesktopPopup) {
    // The full-screen flag is shared by all CWindow objects, so this one, which never creates a
    // window, sets it for the application's window.
    CWindow flag;
    flag.SetFullScreen(true);
    CallLog log;
    TestApp app(&log);
    app.StartRunning();
    app.Do([&] {
        CWindow* w = app.GetWindow();
        const gh::WindowState s = gh::Inspect(w->GetHwnd());
        EXPECT_TRUE(s.visible);
        EXPECT_TRUE(s.fullScreen);
        EXPECT_EQ(s.width, gh::GetSystemMetrics(gh::SM_CXSCREEN));
        EXPECT_EQ(s.height, gh::GetSystemMetrics(gh::SM_CYSCREEN));
        // The style chosen in GetSettings is not used in full screen.
        EXPECT_EQ(uint32_t(gh::GetWindowLong(w->GetHwnd(), gh::GWL_STYLE)), 0x90000000u);
        // Move reports success in full screen but leaves the window where it is.
        EXPECT_EQ(w->Move(5, 5), 0);
        EXPECT_EQ(gh::Inspect(w->GetHwnd()).x, s.x);
    });
    app.RequestClose();
    app.Join();
    // As the flag is shared, it is put back for the later tests, and only after the window thread
    // has ended.
    flag.SetFullScreen(false);
}

TEST(WindowEdges, NoIconAndNoMenuWithoutTheirResources) {
    CallLog log;
    TestApp app(&log);
    // A class name of its own makes sure that the class examined below was registered by this
    // application.
    app.className = "NOICONAPP";
    app.StartRunning();
    gh::ClassInfo info;
    ASSERT_TRUE(gh::GetClassInfo(nullptr, "NOICONAPP", &info));
    EXPECT_EQ(info.icon, nullptr);
    EXPECT_EQ(info.smallIcon, nullptr);
    // The class still names its menu. The window has none because the resource is missing, so the
    // name alone does not prove a menu.
    EXPECT_EQ(info.menuName, "IDR_MENU");
    EXPECT_EQ(info.proc, &WndProc);
    EXPECT_FALSE(app.GetWindow()->HasMenu());
    EXPECT_EQ(gh::GetMenu(app.GetHwnd()), nullptr);
    app.RequestClose();
}

TEST(WindowRegistryTest, RecordsTheWindowThreadsApplicationAndDevice) {
    CallLog log;
    TestApp app(&log);
    app.StartRunning();
    // The registry answers for the calling thread, so the same question has a different answer
    // here and inside Do.
    EXPECT_EQ(CWindowRegistry::Instance()->GetCurrentApp(), nullptr); // the test thread runs none
    app.Do([&] {
        CWindowRegistry* r = CWindowRegistry::Instance();
        EXPECT_EQ(r->GetCurrentApp(), static_cast<CWindowAppInterface*>(&app));
        EXPECT_EQ(r->GetCurrentWindow(), app.GetWindow());
        EXPECT_EQ(r->GetMainWindowHandle(), app.GetHwnd());
        // The registry only keeps the address, so that of any object will do. It is cleared again
        // before this local ends.
        int device = 0;
        r->SetDevice(&device);
        EXPECT_EQ(r->Entries().at(0).device, &device);
        r->ClearDevice(&device);
        EXPECT_EQ(r->Entries().at(0).device, nullptr);
    });
    app.RequestClose();
    app.Join();
    EXPECT_TRUE(CWindowRegistry::Instance()->Entries().empty());
}

// The device on the window thread presents frames that the window thread shows; the mode switch sequence
// of the game's hook makes the window full screen and back.
TEST(WindowFrames, TheShownFrameIsThePresentedBackBuffer) {
    // Readback must be on before the first frame, or ShownFrame would have no pixels to hand out.
    gh::EnableFrameReadback(true);
    CallLog log;
    TestApp app(&log);
    app.StartRunning();
    CD3DDevice* dev = nullptr;
    CDeviceLock lock;
    // The device is created on the window thread, where it is later also switched and deleted.
    app.Do([&] { dev = new CD3DDevice; });
    ASSERT_EQ(dev->state, 3);
    ASSERT_TRUE(dev->presentParams.windowed);
    auto* soft = static_cast<plat::d3d::SoftDevice*>(dev->device);
    auto drawAndPresent = [&](uint32_t seed) {
        lock.BeginUse();
        // The seed alters the clear colour, so each frame differs from the one before and an old
        // picture cannot pass for the new one.
        soft->Clear(0, nullptr, plat::d3d::kClearTarget, 0x00102030 + seed, 1.0f, 0);
        soft->SetVertexShader(plat::d3d::kFvfColoured);
        const plat::d3d::ColouredVertex v[4] = {{99.5f, 49.5f, 1, 1, 0xFFFF0000},
                                                {399.5f, 49.5f, 1, 1, 0xFF00FF00},
                                                {99.5f, 449.5f, 1, 1, 0xFF0000FF},
                                                {399.5f, 449.5f, 1, 1, 0xFFFFFFFF}};
        soft->DrawPrimitiveUP(plat::d3d::kPrimTriangleStrip, 2, v, sizeof(v[0]));
        uint64_t serial = 0;
        // The serial is read before Present. Read afterwards, it could already belong to the new
        // frame, and the wait below would look for one that never comes.
        gh::ShownFrame(app.GetHwnd(), nullptr, nullptr, nullptr, &serial);
        EXPECT_EQ(soft->Present(nullptr, nullptr, nullptr, nullptr), plat::d3d::kOk);
        // The use of the device ends before the wait, so the lock is not held while the window
        // thread shows the frame.
        lock.EndUse();
        EXPECT_TRUE(gh::WaitFrameShown(app.GetHwnd(), serial, 5000));
    };
    drawAndPresent(0);
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(gh::ShownFrame(app.GetHwnd(), &shown, &w, &h, nullptr));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    EXPECT_EQ(shown, soft->BackBufferPixels());

    // The game's switch: exclusive lock, switch, restore; the window follows the device.
    auto toggle = [&] {
        app.Do([&] {
            // The exclusive lock keeps the switch out of the span between BeginUse and EndUse, so
            // it cannot fall into a half-drawn frame.
            lock.BeginExclusive();
            // The new mode is put into effect only when the switch has succeeded, which it reports
            // with 0.
            if (dev->SwitchDisplayMode(!dev->presentParams.windowed) == 0) dev->RestoreDisplayMode();
            lock.EndExclusive();
        });
    };
    toggle();
    EXPECT_FALSE(dev->presentParams.windowed);
    EXPECT_TRUE(CWindow::IsFullScreen());
    EXPECT_TRUE(gh::Inspect(app.GetHwnd()).fullScreen);
    drawAndPresent(1);
    ASSERT_TRUE(gh::ShownFrame(app.GetHwnd(), &shown, &w, &h, nullptr));
    EXPECT_EQ(w, gh::GetSystemMetrics(gh::SM_CXSCREEN));
    const gh::Rect area = gh::LetterboxRect(w, h);
    // In full screen the picture is fitted into the desktop, so it cannot be compared whole with
    // the back buffer. One pixel just inside its top left corner is enough: it lies outside the
    // quad and shows 0x102030 + 1. The mask drops the top byte, and size_t keeps the index from
    // being computed in int.
    EXPECT_EQ(shown[size_t(area.top + 2) * w + area.left + 2] & 0xFFFFFF, 0x102031u); // the clear colour
    toggle();
    EXPECT_TRUE(dev->presentParams.windowed);
    EXPECT_FALSE(CWindow::IsFullScreen());
    const gh::WindowState s = gh::Inspect(app.GetHwnd());
    EXPECT_FALSE(s.fullScreen);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    drawAndPresent(2);
    ASSERT_TRUE(gh::ShownFrame(app.GetHwnd(), &shown, &w, &h, nullptr));
    EXPECT_EQ(shown, soft->BackBufferPixels());
    // The device goes before the window it presents to, and on the thread that made it.
    app.Do([&] { delete dev; });
    app.RequestClose();
    app.Join();
    gh::EnableFrameReadback(false);
}

} // namespace

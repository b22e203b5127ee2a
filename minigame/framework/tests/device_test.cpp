// The Direct3D wrapper on the scripted adapter, the device lock between drawing and mode switches, and the
// frame timer on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "minigame/framework/device.h"
#include "minigame/framework/window.h"
#include "platform/d3d/d3d.h"
#include "testkit/platform/clock.h"
#include "testkit/minigame/window_app_stub.h"

namespace {

namespace d3d = plat::d3d;

TEST(D3DDeviceCreation, FollowsTheDesktopAndTheInjectedFailures) {
    struct Case {
        const char* name;
        uint32_t w, h;
        int format;
        int inject; // 0 none, 1 hardware vertex processing fails, 2 every attempt fails, 3 no Direct3D
        int state;
        bool windowed;
        int backFormat;
        size_t creates;
    };
    const Case cases[] = {
        {"windowed", 1024, 768, d3d::kFmtX8R8G8B8, 0, 3, true, d3d::kFmtX8R8G8B8, 1},
        {"desktop of the request's size", 800, 600, d3d::kFmtX8R8G8B8, 0, 3, false, d3d::kFmtX8R8G8B8, 1},
        {"desktop format 21", 1024, 768, d3d::kFmtA8R8G8B8, 0, 3, false, d3d::kFmtX8R8G8B8, 1},
        {"software vertex processing", 1024, 768, d3d::kFmtX8R8G8B8, 1, 4, true, d3d::kFmtX8R8G8B8, 2},
        {"every attempt fails", 1024, 768, d3d::kFmtX8R8G8B8, 2, 2, false, d3d::kFmtX1R5G5B5, 8},
        {"no Direct3D", 1024, 768, d3d::kFmtX8R8G8B8, 3, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        d3d::Script s;
        s.desktop = {c.w, c.h, 60, c.format};
        if (c.inject == 1)
            s.createFails = [](int, uint32_t flags, const d3d::PresentParams&) {
                return (flags & d3d::kCreateHardwareVertexProcessing) != 0;
            };
        if (c.inject == 2) s.createFails = [](int, uint32_t, const d3d::PresentParams&) { return true; };
        s.noDirect3D = c.inject == 3;
        d3d::ScopedScript use(&s);
        tk::WindowAppStub app(false);
        CD3DDevice dev;
        EXPECT_EQ(dev.state, c.state) << c.name;
        EXPECT_EQ(s.creates.size(), c.creates) << c.name;
        EXPECT_EQ(dev.requestedWidth, 800);
        if (c.state >= 3) {
            EXPECT_EQ(dev.presentParams.windowed, c.windowed) << c.name;
            EXPECT_EQ(dev.presentParams.backBufferFormat, c.backFormat) << c.name;
            EXPECT_NE(dev.device, nullptr);
            EXPECT_EQ(s.creates.back().flags & 0x64u, c.state == 3 ? 0x44u : 0x24u);
        } else {
            EXPECT_EQ(dev.device, nullptr);
        }
        if (c.state == 2) {
            EXPECT_EQ(s.creates.back().params.backBufferFormat, c.backFormat);
        }
    }
}

TEST(D3DDeviceCreation, WithoutAWindowApplicationTheRequestIs640x480) {
    d3d::Script s;
    s.desktop = {640, 480, 60, d3d::kFmtX8R8G8B8};
    d3d::ScopedScript use(&s);
    EXPECT_EQ(CWindowRegistry::Instance()->GetMainWindowHandle(), nullptr);
    CD3DDevice dev;
    EXPECT_EQ(dev.requestedWidth, 640);
    EXPECT_EQ(dev.requestedHeight, 480);
    EXPECT_EQ(dev.focusWindow, nullptr);
    // 640 x 480 is not strictly inside the desktop: full screen at the request.
    EXPECT_FALSE(dev.presentParams.windowed);
    EXPECT_EQ(dev.presentParams.backBufferWidth, 640u);
}

TEST(D3DDeviceSwitch, ResetsWithFallbackAndReportsFailures) {
    auto makeScript = [](d3d::Script& s) { s.desktop = {1024, 768, 60, d3d::kFmtX8R8G8B8}; };
    {
        // To windowed while windowed: -1 and no reset.
        d3d::Script s;
        makeScript(s);
        d3d::ScopedScript use(&s);
        tk::WindowAppStub app(false);
        CD3DDevice dev;
        ASSERT_TRUE(dev.presentParams.windowed);
        EXPECT_EQ(dev.SwitchDisplayMode(true), -1);
        EXPECT_TRUE(s.resets.empty());
        // To full screen where X8R8G8B8 fails takes R5G6B5.
        s.resetFails = [](int, const d3d::PresentParams& p) {
            return !p.windowed && p.backBufferFormat == d3d::kFmtX8R8G8B8;
        };
        EXPECT_EQ(dev.SwitchDisplayMode(false), 0);
        EXPECT_FALSE(dev.presentParams.windowed);
        EXPECT_EQ(dev.presentParams.backBufferFormat, d3d::kFmtR5G6B5);
        EXPECT_EQ(dev.presentParams.backBufferWidth, 800u);
        EXPECT_EQ(s.resets.size(), 2u);
        EXPECT_EQ(dev.SwitchDisplayMode(false), -1); // already full screen
        // A failed switch to windowed resets back and gives -1.
        s.resets.clear();
        s.resetFails = [](int, const d3d::PresentParams& p) { return p.windowed; };
        const d3d::PresentParams before = dev.presentParams;
        EXPECT_EQ(dev.SwitchDisplayMode(true), -1);
        ASSERT_EQ(s.resets.size(), 2u);
        EXPECT_TRUE(s.resets[0].windowed);
        EXPECT_EQ(s.resets[1], before);
        EXPECT_EQ(dev.presentParams, before);
    }
    {
        // Every format fails: attempt 3 resets with the previous parameters, and the switch gives -1.
        d3d::Script s;
        makeScript(s);
        d3d::ScopedScript use(&s);
        tk::WindowAppStub app(false);
        CD3DDevice dev;
        const d3d::PresentParams before = dev.presentParams;
        s.resetFails = [](int, const d3d::PresentParams& p) { return !p.windowed; };
        EXPECT_EQ(dev.SwitchDisplayMode(false), -1);
        ASSERT_EQ(s.resets.size(), 4u);
        EXPECT_EQ(s.resets[3], before);
        EXPECT_EQ(dev.presentParams, before);
    }
    {
        d3d::Script s;
        makeScript(s);
        s.noDirect3D = true;
        d3d::ScopedScript use(&s);
        CD3DDevice dev;
        EXPECT_EQ(dev.SwitchDisplayMode(false), -1);
        dev.RestoreDisplayMode(); // no device: nothing
    }
}

// ---- the device lock ----

// Runs a body on a thread and reports whether it has got past its blocking call.
struct Runner {
    std::atomic<bool> done{false};
    std::thread thread;
    template <class F>
    explicit Runner(F f)
        : thread([this, f] {
              f();
              done = true;
          }) {}
    ~Runner() { thread.join(); }
};

bool StaysBlocked(std::atomic<bool>& done) {
    for (int i = 0; i < 20; ++i) {
        if (done) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !done;
}

// The lock's counts, read under its monitor.
int Pending(CDeviceLock& l) {
    CScopedLock hold(l.monitor);
    return l.switchersWaiting;
}
int Users(CDeviceLock& l) {
    CScopedLock hold(l.monitor);
    return l.users;
}
int Active(CDeviceLock& l) {
    CScopedLock hold(l.monitor);
    return l.switchers;
}

// Waits until the condition holds, or two minutes have passed (the other thread may be held up on a loaded
// machine; the check after it says what is wrong).
void WaitFor(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!cond() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(DeviceLock, AUseWaitsForAPendingSwitchAfterAUseHasEnded) {
    CDeviceLock lock;
    EXPECT_TRUE(lock.usersYield);
    lock.BeginUse();
    Runner switcher([&] {
        lock.BeginExclusive();
        lock.EndExclusive();
    });
    WaitFor([&] { return Pending(lock) == 1; });
    ASSERT_EQ(Pending(lock), 1);
    EXPECT_TRUE(StaysBlocked(switcher.done)); // a user is inside
    // The after-use flag is set and a switch is pending: a new use waits until the switch has ended.
    Runner user([&] {
        lock.BeginUse();
        lock.EndUse();
    });
    EXPECT_TRUE(StaysBlocked(user.done));
    lock.EndUse();
    WaitFor([&] { return switcher.done && user.done; });
    EXPECT_TRUE(switcher.done);
    EXPECT_TRUE(user.done);
    EXPECT_EQ(Users(lock), 0);
    EXPECT_EQ(Active(lock), 0);
}

TEST(DeviceLock, AUserRightAfterASwitchGoesInAndTheNextSwitchWaitsForIt) {
    CDeviceLock lock;
    lock.BeginExclusive();
    lock.EndExclusive();
    EXPECT_FALSE(lock.usersYield);
    // A switch that has just become pending (its count taken, not yet waiting) does not keep out a user
    // who begins before any use has ended since the last switch.
    lock.switchersWaiting = 1;
    lock.BeginUse();
    EXPECT_EQ(lock.users, 1);
    lock.switchersWaiting = 0;
    // That switch then waits for the user's EndUse.
    Runner next([&] {
        lock.BeginExclusive();
        lock.EndExclusive();
    });
    EXPECT_TRUE(StaysBlocked(next.done));
    lock.EndUse();
    WaitFor([&] { return next.done.load(); });
    EXPECT_TRUE(next.done);
}

TEST(DeviceLock, AnInterruptedExclusiveWaitUndoesItsCount) {
    CDeviceLock lock;
    lock.BeginUse();
    std::atomic<bool> caught{false};
    class Switcher : public CThread {
      public:
        Switcher(CDeviceLock* l, std::atomic<bool>* c) : lock(l), caught(c) {}
        ~Switcher() noexcept override { Join(); }
        void Run() override {
            try {
                lock->BeginExclusive();
                lock->EndExclusive();
            } catch (const CInterruptedException&) {
                *caught = true;
            }
        }
        CDeviceLock* lock;
        std::atomic<bool>* caught;
    };
    Switcher t(&lock, &caught);
    ASSERT_EQ(t.Start(), 0);
    WaitFor([&] { return Pending(lock) == 1; });
    ASSERT_EQ(Pending(lock), 1);
    t.Interrupt();
    WaitFor([&] { return caught.load(); });
    EXPECT_TRUE(caught);
    EXPECT_EQ(Pending(lock), 0);
    EXPECT_EQ(Active(lock), 0);
    lock.EndUse();
    t.Join();
}

// ---- the frame timer ----

TEST(FrameTimer, OnTimePeriodsAverageTheFractionalPeriod) {
    tk::InstalledManualClock clock(5000);
    CFrameTimer t;
    t.SetFps(60);
    EXPECT_EQ(t.Period(), 1092266u);
    std::vector<uint32_t> periods;
    for (int i = 0; i < 60; ++i) {
        const uint32_t before = plat::NowMs();
        t.Wait();
        periods.push_back(plat::NowMs() - before);
        EXPECT_FALSE(t.IsSkipping());
    }
    EXPECT_EQ(std::vector<uint32_t>(periods.begin(), periods.begin() + 10),
              (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16, 17}));
    uint32_t total = 0;
    for (uint32_t p : periods) total += p;
    EXPECT_EQ(total, 999u);
    EXPECT_EQ(t.GetFrameCount(), 60u);
    EXPECT_EQ(t.GetBusyTotal(), 0u);
}

TEST(FrameTimer, LatenessSkipsOrIsForgiven) {
    struct Case {
        uint32_t late;
        bool skipping;
        uint32_t counted;
        bool restarts;
    };
    const Case cases[] = {{40, false, 0, false}, {50, true, 1, false}, {300, false, 0, true}};
    for (const Case& c : cases) {
        tk::InstalledManualClock clock(100);
        CFrameTimer t;
        t.SetFps(60);
        clock.Advance(16 + c.late); // the first period is 16 ms
        const uint32_t now = plat::NowMs();
        clock.ResetCounts();
        t.Wait();
        EXPECT_EQ(t.IsSkipping(), c.skipping) << c.late;
        EXPECT_EQ(clock.SleepCalls(), 0u);
        // The next frame is due at the fixed schedule (base + 16 + 17), or 17 ms after now when forgiven.
        t.Wait();
        const uint32_t due = c.restarts ? now + 17 : 100 + 16 + 17;
        if (c.late < 250 && c.late >= 17) {
            // still late: no sleep, the schedule is kept
            EXPECT_EQ(clock.SleepCalls(), 0u) << c.late;
        } else {
            EXPECT_EQ(plat::NowMs(), due) << c.late;
        }
        // Run on to the end of the second: the skipped frames of that second are reported.
        while (t.GetFrameCount() < 60) {
            t.Wait();
        }
        t.Wait();
        EXPECT_EQ(t.GetSkippedLastSecond(), c.counted) << c.late;
    }
}

TEST(FrameTimer, MeasuredFpsAndIdlePercentFollowTheirFormulas) {
    tk::InstalledManualClock clock(0);
    CFrameTimer t;
    t.SetFps(60);
    // Every frame is busy 4 ms, then waits.
    for (int i = 0; i < 15; ++i) {
        clock.Advance(4);
        t.Wait();
        EXPECT_EQ(t.GetMeasuredFps(), 0u);
        EXPECT_EQ(t.GetIdlePercent(), 0);
    }
    clock.Advance(4);
    t.Wait();
    // 16 frames: 15 intervals spanning d ms give (d / 2 + 15000) / d.
    {
        const uint32_t d = 16 + 17 + 16 + 17 + 17 + 16 + 17 + 17 + 16 + 17 + 17 + 16 + 17 + 17 + 16;
        EXPECT_EQ(t.GetMeasuredFps(), (d / 2 + 15000) / d);
        // Busy entries 1..15 hold 4 ms (entry 0 is written by the 32nd frame): 100 - 60 * 60 / 160.
        EXPECT_EQ(t.GetIdlePercent(), 100 - int32_t(15 * 4 * 60 / 160));
    }
    for (int i = 0; i < 40; ++i) {
        clock.Advance(4);
        t.Wait();
    }
    EXPECT_GE(t.RingIndex(), 32u);
    EXPECT_EQ(t.GetMeasuredFps(), 60u); // (d / 2 + 31000) / d with d about 516
    EXPECT_EQ(t.GetIdlePercent(), 100 - 16 * 4 * 60 / 160);
    // SetFps resets everything.
    t.SetFps(30);
    EXPECT_EQ(t.GetFrameCount(), 0u);
    EXPECT_EQ(t.RingIndex(), 0u);
    EXPECT_EQ(t.GetMeasuredFps(), 0u);
    EXPECT_EQ(t.GetBusyTotal(), 0u);
    EXPECT_EQ(t.Period(), 65536000u / 30);
    EXPECT_FALSE(t.IsSkipping());
    EXPECT_EQ(t.GetSkippedLastSecond(), 0u);
}

TEST(FrameTimer, RateZeroDoesNotPace) {
    tk::InstalledManualClock clock(0);
    CFrameTimer t;
    t.SetFps(0);
    clock.ResetCounts();
    for (int i = 0; i < 5; ++i) t.Wait();
    EXPECT_EQ(clock.SleepCalls(), 0u);
    EXPECT_EQ(t.GetFrameCount(), 5u);
}

} // namespace

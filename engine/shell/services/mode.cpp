// Frame scaling, the script's frame wait, the demo switch and the main game's mode
// requests.
#include "engine/shell/services/mode.h"

#include <cstdint>
#include <limits>

#include "engine/shell/services/config.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/state.h"

namespace {

// There is one wait at a time. The length stays nominal here and is converted again at each poll,
// so no frame count is stored that a change of speed could make stale.
struct FrameWait {
    int running = 0;
    int kind = 0;
    int length = 0;
    int count = 0;
};
FrameWait g_wait;

// The configured frame rate, clamped to 1..1000 (the setting itself is left alone).
int64_t Fps() {
    // The lower bound of 1 keeps the divisions by this value in StepFor from dividing by zero.
    const int32_t f = SysConfig.frame;
    return f < 1 ? 1 : f > 1000 ? 1000 : f;
}

int32_t NotSkipping() {
    return 0;
}

// Skipping calls through g_skipTest without a null check, so both pointers must hold a function at
// all times; the setters below swap nullptr for a fallback.
AvgSkipTest g_engineSkipTest = &NotSkipping;
AvgSkipTest g_skipTest = &NotSkipping;

bool Skipping() {
    return g_skipTest() != 0;
}
bool DemoMode() {
    return Play.demo_mode != 0;
}

// Nominal length in frames: -1 stands for 15, -2 for 30.
int64_t Nominal(int n) {
    return n == -1 ? 15 : n == -2 ? 30 : n;
}

// Steps per frame of a speed table: 120, 60 or 30 per second; anything else is instant.
int StepFor(int speed, int fastValue, int normalValue, int smoothValue) {
    // Skipping is tested before demo mode here, the reverse of AVG_ScaleFrames, so a skip still
    // gives instant steps in a demo.
    if (Skipping()) return 9999;
    const int64_t fps = Fps();
    int64_t r;
    if (DemoMode()) {
        r = 60 / fps;
    } else if (speed == fastValue) {
        r = 120 / fps;
    } else if (speed == normalValue) {
        r = 60 / fps;
    } else if (speed == smoothValue) {
        r = 30 / fps;
    } else {
        return 9999;
    }
    // Whole division drops to 0 at high rates: 30 steps a second at 60 fps is 30 / 60 = 0, and the
    // effect would stand still without the minimum of 1.
    return r == 0 ? 1 : static_cast<int>(r);
}

} // namespace

ModeEntry ModeTable[MODE_ENTRIES];

int AVG_ScaleFrames(int n) {
    const int64_t fps = Fps();
    if (DemoMode()) {
        if (n == -1) return SYS_Sat32(fps * 30 / 60);
        if (n == -2) return SYS_Sat32(fps * 60 / 60);
        // The factor 2 stands where the configured wait stands outside demo mode: n = 15 at 60 fps
        // gives 15 * 2 * 60 / 60 = 30 frames.
        return SYS_Sat32(int64_t(n) * 2 * fps / 60);
    }
    if (Skipping()) return 0;
    // A configured wait of 0 makes the result 0; a wait of 4 with n = -1 at 60 fps gives 4 * 15 *
    // 60 / 60 = 60.
    return SYS_Sat32(int64_t(SysConfig.wait) * Nominal(n) * fps / 60);
}

int AVG_ScaleFramesFast(int n) {
    int64_t r = Nominal(n) * Fps() / 30;
    // With n = -1 at 60 fps the 30 frames shrink to 10.
    if (Skipping()) r /= 3;
    return SYS_Sat32(r);
}

int AVG_Frames30(int n) {
    return SYS_Sat32(Nominal(n) * Fps() / 30);
}

int AVG_Frames30Skip(int n) {
    return Skipping() ? 0 : AVG_Frames30(n);
}

int AVG_EffectStep() {
    return StepFor(SysConfig.wait, 1, 2, 4);
}

int AVG_TextStep() {
    return StepFor(SysConfig.msg_wait, 1, 2, 3);
}

void AVG_StartWaitFrame(int kind, int length) {
    // Starting again while a wait runs replaces it and counts from zero.
    g_wait.running = 1;
    g_wait.kind = kind;
    g_wait.length = length;
    g_wait.count = 0;
}

int AVG_PollWaitFrame() {
    if (!g_wait.running) return 0;
    int max;
    switch (g_wait.kind) {
    case -1:
        max = AVG_Frames30Skip(g_wait.length);
        break;
    case 0:
        max = AVG_ScaleFrames(g_wait.length);
        break;
    case 1:
        max = AVG_ScaleFramesFast(g_wait.length);
        break;
    case 2:
        max = AVG_Frames30(g_wait.length);
        break;
    default:
        // No length is defined for other kinds: the wait ends at once.
        g_wait.running = 0;
        return 1;
    }
    // The test for 0 or more leaves a hold that is already counting as it is, instead of
    // stretching it back to ten frames.
    if (g_wait.kind == -1 && g_wait.length == 1 && Skipping() && FrameResync >= 0) FrameResync = -10;
    // The count stops at the int maximum, so it cannot overflow and still reaches a length
    // saturated to that same value.
    if (g_wait.count < std::numeric_limits<int>::max()) g_wait.count++;
    // Counting comes before the comparison, so a length of 0 ends on the first poll. Kind 2 with
    // length 2 at 60 fps gives max = 4 and ends on the fourth.
    if (g_wait.count >= max) {
        g_wait.running = 0;
        return 1;
    }
    return 0;
}

int AVG_IsWaitingFrame() {
    return g_wait.running;
}

AvgSkipTest AVG_SetSkipTest(AvgSkipTest test) {
    const AvgSkipTest previous = g_skipTest;
    g_skipTest = test ? test : g_engineSkipTest;
    return previous;
}

void AVG_ConnectSkipTest(AvgSkipTest test) {
    g_engineSkipTest = test ? test : &NotSkipping;
    // This also drops a replacement that AVG_SetSkipTest had put in force.
    g_skipTest = g_engineSkipTest;
}

void AVG_SetDemoFlag(int on, int wait) {
    Play.demo_mode = on;
    Play.demo_wait = wait;
    Play.demo_count = 0;
    Play.skip_held = 0;
}

void AVG_SetMode(int entry, int mode) {
    if (entry < 0 || entry >= MODE_ENTRIES) {
        DBG_Print("AVG_SetMode: entry %d out of range\n", entry);
        return;
    }
    // The current mode and its frame count stay as they are; a second request before the commit
    // overwrites the first.
    ModeTable[entry].next = mode;
}

void AVG_ResetModesForTests() {
    for (auto& e : ModeTable) e = ModeEntry{};
}

void AVG_ResetFrameWaitForTests() {
    g_wait = FrameWait{};
    g_skipTest = g_engineSkipTest;
}

// One frame of the demo's still scene: the engine's update (the polls, the script's frame and the main
// game's frame) and the composition of the 800 x 600 24-bit frame, with the first background, the standing
// character painted into it, the message window and the first message typed out and waiting for the
// reader. Beside it, memcpy of one such frame in the same run.
//
// Goal: BM_DemoStillFrame at most 0.5 ms.
//
// The game folder is the demo's own, written by its generator into a temporary folder; the sound plays
// into the memory sink, which mixes only when asked, so the frame carries the sound update but no mixing
// (the audio device mixes on its own thread).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "demo/demo.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/chr.h"
#include "engine/script/text/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/app.h"
#include "engine/shell/images/img.h"
#include "engine/shell/services/input.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/input/input.h"
#include "platform/sound/sound.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr int32_t kW = DSP_SCREEN_W, kH = DSP_SCREEN_H;
constexpr int32_t kMessageSlot = 4;
constexpr int kKeyWait = 4; // the message state while the reader is awaited

// One pass of the engine's update, as the frame loop runs it.
void Update() {
    SYS_PollKeyboard(1);
    SYS_PollMouse(nullptr, 1);
    APP_DispatchMode(APP_RunScriptTurn());
}

bool Still() {
    return Message.state == kKeyWait && CHR_IsCharsIdle() && !BAK_IsFading() &&
           DSP_GetTextBuffer(kMessageSlot) && DSP_GetTextBuffer(kMessageSlot)[0] != 0;
}

// The demo started on its first script as `./dev demo --debug` starts it (the main game, the script loaded
// before the first frame), run frame by frame on a clock of its own until its first message waits for the
// reader; the measured frames go on on the same clock, a frame's time each.
struct Scene {
    tk::TempGameDir dir{"orr-bench-demo"};
    tk::InstalledManualClock clock;
    BmpF screen;
    const char* error = nullptr;
    Scene() {
        plat::SetDebugSink([](std::string_view) {});
        IMG_CreateF(&screen, kW, kH);
        if (!DEMO_WriteGame(dir.GameDir())) {
            error = "the demo game could not be written";
            return;
        }
        tk::ResetScene();
        LNG_SetScriptArchive("sdt");
        FNT_SetFontArchive("fon");
        SYS_ResetSysSave();
        LNG_ClearOpFlags();
        plat::input::Reset();
        SYS_InitMouse(kW, kH);
        plat::input::FeedPointer(100, 580);
        plat::sound::SetMemorySinkForTests(true);
        AVG_InitSound();
        GameMode = 3;
        DSP_SetMovieFolder("mov");
        APP_SetStartScriptName(kDemoMorningScript);
        APP_StartFirstScript();
        APP_SetScriptActive(1);
        for (int i = 0; i < 2000 && !Still(); i++) Frame();
        if (!Still()) error = "the demo's first message did not come to its wait";
    }
    // One frame's time on the clock, then the engine's update.
    void Frame() {
        clock.Advance(uint32_t((frames + 1) * 1000 / 60 - frames * 1000 / 60));
        frames++;
        Update();
    }
    int64_t frames = 0;
    ~Scene() {
        APP_StopScript();
        APP_SetScriptActive(0);
        AVG_ReleaseSound();
        plat::sound::SetMemorySinkForTests(false);
        IMG_FreeF(&screen);
    }
};

Scene& TheScene() {
    static std::unique_ptr<Scene> s(new Scene);
    return *s;
}

void BM_DemoStillFrame(benchmark::State& state) {
    Scene& s = TheScene();
    if (s.error) {
        state.SkipWithError(s.error);
        return;
    }
    for (auto _ : state) {
        s.Frame();
        DSP_RenderFrame(&s.screen, 24, 0, 0, 1);
        benchmark::DoNotOptimize(s.screen.pixels);
    }
    if (!Still()) state.SkipWithError("the scene moved on while it was measured");
}
BENCHMARK(BM_DemoStillFrame)->Unit(benchmark::kMicrosecond);

void BM_Memcpy800x600x3(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(kW) * kH * 3, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_Memcpy800x600x3)->Unit(benchmark::kMicrosecond);

} // namespace

// The mini-game left on its title for a long time: the application runs its frames one after another on the
// software rasteriser (a held clock, the sound into memory), the title starting the demonstrations as it does
// when no one plays, one character's after the other, and the resident set is read as it goes. The soak
// lasts ORR_SOAK_SECONDS of wall clock (60 by default, 2 in the test suite's short pass; 1800 for the
// long run) and reads the resident set every ORR_SOAK_EVERY seconds (60 by default, at most a sixth of the
// soak), each reading a line on standard error. The counters: the first reading (rss_start_mb), the last
// (rss_end_mb), the highest (rss_peak_mb), the peak of the readings' second half over the peak of their
// first (rss_peak_growth_mb), the frames played and the demonstrations started.
//     ORR_SOAK_SECONDS=1800 taskset -c 3 bench_qr_soak
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/raster_level.h"
#include "bench/smoke.h"
#include "demo/quillrun/quillrun_demo.h"
#include "minigame/framework/file.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/texture.h"
#include "minigame/game/game_app.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/play/task_manager.h"
#include "platform/d3d/d3d.h"
#include "platform/input/input.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace d3d = plat::d3d;

double Seconds(const char* name, double full, double small) {
    if (const char* v = std::getenv(name)) {
        const double s = std::atof(v);
        if (s > 0) return s;
    }
    return bench::Sized(full, small);
}

double ResidentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The application with nothing to post its window messages to.
class SoakApp : public CGameApp {
  public:
    using CGameApp::CGameApp;
    void PostToMainWindow(uint32_t) override {}
};

struct SinkOn {
    SinkOn() { plat::sound::SetMemorySinkForTests(true); }
    ~SinkOn() { plat::sound::SetMemorySinkForTests(false); }
};

// The game folder with the demo's files, the held clock and the application on a rasterising device.
struct Game {
    Game() {
        tk::WriteQuillrunDemo(dir.GameDir());
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        plat::input::Reset();
        plat::input::FeedFocus(true);
        RefreshCurrentDirectory();
        clock.SetHeld(true);
        script.noDirect3D = true;
        use = std::make_unique<d3d::ScopedScript>(&script);
        auto* dev = new CD3DDevice;
        dev->device = bench::MakeFrameDevice();
        sound = new CDirectSound;
        context = CSharedHandle<CGameContext>(new CGameContext(
            new CDeviceLock, CSharedHandle<CD3DDevice>(dev), CSharedHandle<CSoundDevice>(sound), nullptr));
        app = std::make_unique<SoakApp>(context);
        app->Startup();
    }
    ~Game() {
        app.reset();
        context.Release();
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        ReleaseUnusedTextures();
        plat::input::Reset();
        clock.SetHeld(false);
        SetCurrentDirectoryPath("");
    }
    void Frame() {
        app->Frame();
        sound->GetPlatformDevice()->Render(735);
        plat::SettleWokenThreads();
    }
    bool Playing() { return CGameState::Instance()->playback; }

    tk::TempGameDir dir{"orr-bench-qr-soak"};
    SinkOn sink;
    tk::InstalledManualClock clock;
    d3d::Script script;
    std::unique_ptr<d3d::ScopedScript> use;
    CDirectSound* sound = nullptr; // owned by the context
    CSharedHandle<CGameContext> context;
    std::unique_ptr<SoakApp> app;
};

void BM_DemonstrationSoak(benchmark::State& state) {
    const double total = Seconds("ORR_SOAK_SECONDS", 60, 2);
    const double every = std::min(Seconds("ORR_SOAK_EVERY", 60, 60), total / 6);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        Game game;
        std::vector<double> rss;
        int64_t frames = 0, demos = 0;
        bool playing = false;
        const Clock::time_point start = Clock::now();
        double next = every;
        for (;;) {
            game.Frame();
            ++frames;
            if (game.Playing() && !playing) ++demos;
            playing = game.Playing();
            const double at = std::chrono::duration<double>(Clock::now() - start).count();
            if (at < next) continue;
            rss.push_back(ResidentMb());
            std::fprintf(stderr, "soak %6.0f s: resident %.1f MB, %lld frames, %lld demonstrations\n", at,
                         rss.back(), static_cast<long long>(frames), static_cast<long long>(demos));
            next += every;
            if (at >= total) break;
        }
        const size_t half = rss.size() / 2;
        const double firstPeak = *std::max_element(rss.begin(), rss.begin() + std::max<size_t>(half, 1));
        const double secondPeak = *std::max_element(rss.begin() + half, rss.end());
        state.counters["rss_start_mb"] = rss.front();
        state.counters["rss_end_mb"] = rss.back();
        state.counters["rss_peak_mb"] = *std::max_element(rss.begin(), rss.end());
        state.counters["rss_peak_growth_mb"] = secondPeak - firstPeak;
        state.counters["frames"] = double(frames);
        state.counters["demonstrations"] = double(demos);
    }
}
BENCHMARK(BM_DemonstrationSoak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

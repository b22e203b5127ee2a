// One game-scene frame of the mini-game on the rasteriser: the moves of the score display, a showing balloon
// and the stand-in tasks, then the draw of every layer; beside it the clear of an empty 800 x 600 frame in
// the same run. The frames are not handed to a window here.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "minigame/framework/file.h"
#include "minigame/framework/sound_device.h"
#include "minigame/game/accessors.h"
#include "minigame/game/game_app.h"
#include "minigame/game/message_window.h"
#include "minigame/game/task_manager.h"
#include "platform/d3d/d3d.h"
#include "testkit/quillrun_demo.h"
#include "testkit/tempdir.h"

namespace {

namespace d3d = plat::d3d;

d3d::SoftDevice* MakeDevice() {
    d3d::PresentParams p;
    p.backBufferWidth = 800;
    p.backBufferHeight = 600;
    p.backBufferFormat = d3d::kFmtX8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = d3d::kSwapDiscard;
    return new d3d::SoftDevice(nullptr, p, d3d::DisplayMode{800, 600, 60, d3d::kFmtX8R8G8B8}, 800, 600);
}

// The demo folder, the game scene set up by the application and the balloon showing its line.
struct Scene {
    Scene() : dir("orr-bench-qr-frame") {
        tk::WriteQuillrunDemo(dir.Path());
        SetCurrentDirectoryPath(dir.Path());
        script.noDirect3D = true;
        use = std::make_unique<d3d::ScopedScript>(&script);
        auto* dev = new CD3DDevice;
        soft = MakeDevice();
        dev->device = soft;
        context = CSharedHandle<CGameContext>(new CGameContext(
            new CDeviceLock, CSharedHandle<CD3DDevice>(dev), CSharedHandle<CSoundDevice>(), nullptr));
        app = std::make_unique<CGameApp>(context);
        CGameState::Instance()->font.Load("data/font.dat");
        app->ChangeScene(4);
        CTaskManager& tasks = *CTaskManager::Instance();
        tasks.MoveAll(context.Get()); // first moves load the textures
        auto* balloon = dynamic_cast<CMessageWindow*>(tasks.groups[2][0].Get());
        SetDialogueCue(5, 10);
        std::vector<uint8_t> text;
        balloon->faceCode = balloon->LookupLine(text);
        balloon->width = 20 * balloon->LayoutText(text) + 66;
        balloon->state = 2;
        balloon->showTimer = 1 << 30;
    }
    ~Scene() {
        app.reset();
        context.Release();
        CTaskManager::DestroyInstance();
        CGameState::DestroyInstance();
        SetCurrentDirectoryPath("");
    }
    testkit::TempDir dir;
    d3d::Script script;
    std::unique_ptr<d3d::ScopedScript> use;
    d3d::SoftDevice* soft = nullptr;
    CSharedHandle<CGameContext> context;
    std::unique_ptr<CGameApp> app;
};

void BM_GameSceneFrame(benchmark::State& state) {
    Scene scene;
    CTaskManager& tasks = *CTaskManager::Instance();
    for (auto _ : state) {
        tasks.ClearLayers();
        tasks.MoveAll(scene.context.Get());
        scene.soft->Clear(0, nullptr, d3d::kClearTarget, 0xFF5589D0u, 1.0f, 0);
        scene.soft->BeginScene();
        tasks.DrawAll(scene.context.Get()->GetDevice());
        scene.soft->EndScene();
        benchmark::DoNotOptimize(scene.soft->BackBuffer().pixels[0]);
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameSceneFrame)->Unit(benchmark::kMillisecond);

void BM_EmptyFrame(benchmark::State& state) {
    d3d::SoftDevice* dev = MakeDevice();
    for (auto _ : state) {
        dev->Clear(0, nullptr, d3d::kClearTarget, 0xFF5589D0u, 1.0f, 0);
        dev->BeginScene();
        dev->EndScene();
        benchmark::DoNotOptimize(dev->BackBuffer().pixels[0]);
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dev->Release();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

} // namespace

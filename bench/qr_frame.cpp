// One game-scene frame of the mini-game on the rasteriser: the moves of the score display, a showing balloon
// and the scene's own tasks, then the draw of every layer; beside it the clear of an empty 800 x 600 frame in
// the same run. The "waves" scene fills the field with the actors of a busy wave (40 enemies of types 0-4,
// 150 enemy bullets, 60 player shots, 20 explosions, 100 smoke puffs) and measures their moves, collision
// queries included, and their draw, each on its own. The "stage" scene puts the scrolling ground (21 rows of
// 25 chips), 20 clouds and the same waves together and measures the moves and the draw of whole frames, and
// the "title" scene the title with its menu open; the "boss" scene a boss fight and the "character" scenes
// each character's heaviest weapon. The frames are not handed to a window here.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/raster_level.h"
#include "minigame/actors/boss.h"
#include "minigame/actors/boss_parts.h"
#include "minigame/actors/bullet.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/enemy.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/player.h"
#include "minigame/actors/spawn.h"
#include "minigame/framework/file.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/game_app.h"
#include "minigame/game/message_window.h"
#include "minigame/game/stage.h"
#include "minigame/game/play/task_manager.h"
#include "minigame/game/title.h"
#include "platform/d3d/d3d.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace d3d = plat::d3d;

// The demo folder written into a temporary folder that becomes the current one, and a game context whose
// device is the software rasteriser.
// The mini-game's demo folder, written once a run (its pictures take long to encode): each benchmark plays
// in a copy of its own.
const std::string& DemoMaster() {
    static const tk::TempDir master("orr-bench-qr-demo");
    static const bool written = tk::WriteQuillrunDemo(master.Path());
    (void)written;
    return master.Path();
}

struct DemoFolder {
    explicit DemoFolder(const char* name) : dir(name) {
        std::filesystem::copy(DemoMaster(), dir.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        SetCurrentDirectoryPath(dir.Path());
        script.noDirect3D = true;
        use = std::make_unique<d3d::ScopedScript>(&script);
        auto* dev = new CD3DDevice;
        soft = bench::MakeFrameDevice();
        dev->device = soft;
        context = CSharedHandle<CGameContext>(new CGameContext(
            new CDeviceLock, CSharedHandle<CD3DDevice>(dev), CSharedHandle<CSoundDevice>(), nullptr));
    }
    // The draw of every layer into the rasteriser, after the frame's clear.
    void Draw() {
        soft->Clear(0, nullptr, d3d::kClearTarget, 0xFF5589D0u, 1.0f, 0);
        soft->BeginScene();
        CTaskManager::Instance()->DrawAll(context.Get()->GetDevice());
        soft->EndScene();
    }
    size_t TaskCount() const {
        size_t n = 0;
        for (const auto& g : CTaskManager::Instance()->groups) n += g.size();
        return n;
    }
    // The game's state and tasks gone, their textures released and the current folder given back.
    void EndGame() {
        CTaskManager::DestroyInstance();
        CGameState::DestroyInstance();
        ReleaseUnusedTextures();
        context.Release();
        SetCurrentDirectoryPath("");
    }

    tk::TempDir dir;
    d3d::Script script;
    std::unique_ptr<d3d::ScopedScript> use;
    d3d::SoftDevice* soft = nullptr;
    CSharedHandle<CGameContext> context;
};

// The demo folder, the game scene set up by the application and the balloon showing its line.
struct Scene : DemoFolder {
    Scene() : DemoFolder("orr-bench-qr-frame") {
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
    std::unique_ptr<CGameApp> app;
};

void BM_GameSceneFrame(benchmark::State& state) {
    Scene scene;
    CTaskManager& tasks = *CTaskManager::Instance();
    for (auto _ : state) {
        tasks.ClearLayers();
        tasks.MoveAll(scene.context.Get());
        scene.Draw();
        benchmark::DoNotOptimize(scene.soft->BackBuffer().pixels[0]);
    }
    state.counters["ms_per_frame"] = benchmark::Counter(
        double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameSceneFrame)->Unit(benchmark::kMillisecond);

void BM_EmptyFrame(benchmark::State& state) {
    d3d::SoftDevice* dev = bench::MakeFrameDevice();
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

// A fixed pseudo-random sequence for the places of a population: next(n) lies in [0, n).
struct Lcg {
    uint32_t seed;
    int operator()(int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    }
};

// Enemy i of a population: the five regular classes in turn at x, a spread enemy's turning height drawn from
// `next`.
CEnemy* WaveEnemy(int i, int x, Lcg& next) {
    switch (i % 5) {
    case 0:
        return new CAimerEnemy(x, 0, i % 3);
    case 1:
        return new CDiverEnemy(x, 0, i % 3);
    case 2:
        return new CHeavyEnemy(x, 0);
    case 3:
        return new CCirclerEnemy(x, 0, 1000 + i);
    default:
        return new CSpreadEnemy(x, 0, 150 + next(150));
    }
}

// The waves scene: the demo folder's textures, the player's place at (400, 540) in its history, collisions
// on, and sound players whose every slot exists (no device: queued sounds go nowhere).
struct Waves : DemoFolder {
    // Frames a population lives before it is built again, so that every kind stays near its count.
    static constexpr int kFramesPerPopulation = 10;

    Waves() : DemoFolder("orr-bench-qr-waves") {
        for (int i = 0; i < 16; ++i) se.Load("se/none" + std::to_string(i) + ".wav", nullptr);
        for (int i = 0; i < 32; ++i) voice.Load("voice/none" + std::to_string(i) + ".ogg");
        CGameState& s = *CGameState::Instance();
        s.sePlayer = &se;
        s.voicePlayer = &voice;
        s.random.Seed(5489);
        s.timeLeftMs = 180500;
        s.playerLives = 3;
        SetCollisionEnabled(true);
        ResetPlayerHistory(400, 540);
    }
    ~Waves() { EndGame(); }

    // The task at (x, y) in the group.
    static void Add(CTask* t, int group, float x, float y) {
        t->x = x;
        t->y = y;
        AddTask(CSharedHandle<CTask>(t), group);
    }

    // A fresh population at positions of a fixed pseudo-random sequence.
    void Populate() {
        CTaskManager& tasks = *CTaskManager::Instance();
        tasks.ClearLayers();
        tasks.ClearGroups();
        Lcg next{12345};
        for (int i = 0; i < 40; ++i) {
            const int x = 40 + next(720), y = 40 + next(300);
            CEnemy* e = WaveEnemy(i, x, next);
            Add(e, 1, float(x), float(y));
        }
        for (int i = 0; i < 150; ++i) {
            const int x = 10 + next(780), y = 20 + next(520);
            Add(new CEnemyBullet(x, y, float(2 + next(4)), (next(0x6000) - 0x3000) & 0xFFFF), 1, float(x),
                float(y));
        }
        for (int i = 0; i < 60; ++i) {
            const int x = 360 + next(80), y = 200 + next(340);
            Add(new CPlayerShot(x, y, 15.0f, (next(0x1000) - 0x800) & 0xFFFF, 0), 2, float(x), float(y));
        }
        for (int i = 0; i < 20; ++i) {
            const int x = 40 + next(720), y = 40 + next(400);
            Add(new CExplosionTask(x, y, i % 4 == 0, 0.0f, 1.0f, 3, false), 1, float(x), float(y));
        }
        for (int i = 0; i < 100; ++i) {
            const int x = 300 + next(200), y = 300 + next(300);
            Add(new CSmokePuff(x, y), 2, float(x), float(y));
        }
        frames = 0;
    }

    // One frame's moves as the game loop makes them: the collision index emptied, the layers refilled, the
    // events the player would take dropped, and the finished tasks removed.
    void Move() {
        CGameState& s = *CGameState::Instance();
        CTaskManager& tasks = *CTaskManager::Instance();
        s.hitIndex.Clear();
        tasks.ClearLayers();
        tasks.MoveAll(context.Get());
        PushPlayerHistory(400, 540);
        s.eventQueue.clear();
        tasks.RemoveFinished();
        ++frames;
    }

    CSePlayer se;
    CVoicePlayer voice;
    int frames = 0;
};

void PerFrame(benchmark::State& state, double tasks) {
    state.counters["ms_per_frame"] = benchmark::Counter(
        double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["tasks"] = tasks;
}

// Times the scene's frames, each made by `frame`, building the scene's population again outside the timing
// whenever it has lived its frames; the tasks per frame go to the counters.
template <class SceneT, class FrameF> void TimeFrames(benchmark::State& state, SceneT& scene, FrameF frame) {
    double tasks = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        if (scene.frames >= Waves::kFramesPerPopulation) {
            state.PauseTiming();
            scene.Populate();
            state.ResumeTiming();
        }
        frame();
        tasks += double(scene.TaskCount());
        ++frames;
    }
    PerFrame(state, frames ? tasks / double(frames) : 0);
}

// Whole frames of a scene, its moves and the draw into the rasteriser.
template <class SceneT> void TimeWholeFrames(benchmark::State& state, SceneT& scene) {
    TimeFrames(state, scene, [&] {
        scene.Move();
        scene.Draw();
        benchmark::DoNotOptimize(scene.soft->BackBuffer().pixels[0]);
    });
}

// The moves of a frame; every tenth frame the population is built again outside the timing.
void BM_WavesMove(benchmark::State& state) {
    Waves w;
    w.Populate();
    w.Move(); // the first moves load the textures
    TimeFrames(state, w, [&] { w.Move(); });
}
BENCHMARK(BM_WavesMove)->Unit(benchmark::kMillisecond);

// The draw of every layer (with the frame's clear) after the frame's moves, which run outside the timing.
void BM_WavesDraw(benchmark::State& state) {
    Waves w;
    w.Populate();
    w.Move();
    double tasks = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (w.frames >= Waves::kFramesPerPopulation) w.Populate();
        w.Move();
        tasks += double(w.TaskCount());
        ++frames;
        state.ResumeTiming();
        w.Draw();
        benchmark::DoNotOptimize(w.soft->BackBuffer().pixels[0]);
    }
    PerFrame(state, frames ? tasks / double(frames) : 0);
}
BENCHMARK(BM_WavesDraw)->Unit(benchmark::kMillisecond);

// The title scene: the title run past its intro into the open menu, with the picture, the logo, the seven
// items and the sprites of both tables flying; one frame's moves and its draw measured together.
struct TitleFrames : DemoFolder {
    TitleFrames() : DemoFolder("orr-bench-qr-title") {
        for (int i = 0; i < 16; ++i) se.Load("se/none" + std::to_string(i) + ".wav", nullptr);
        CGameState::Instance()->sePlayer = &se;
        AddTask(CSharedHandle<CTask>(new CTitleTask), 1);
        // Key 0 skips the intro and then opens the menu; the tables then fill the screen.
        for (int f = 0; f < 900; ++f) Move(f == 3 || f == 6);
    }
    ~TitleFrames() { EndGame(); }
    void Move(bool key0 = false) {
        CGameState& s = *CGameState::Instance();
        s.keyHalf = 1 - s.keyHalf;
        s.keys[0][s.keyHalf] = key0;
        CTaskManager& tasks = *CTaskManager::Instance();
        tasks.ClearLayers();
        tasks.MoveAll(context.Get());
        tasks.RemoveFinished();
        se.Update(nullptr);
    }
    CSePlayer se;
};

void BM_TitleFrame(benchmark::State& state) {
    TitleFrames t;
    double tasks = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        t.Move();
        t.Draw();
        benchmark::DoNotOptimize(t.soft->BackBuffer().pixels[0]);
        tasks += double(t.TaskCount());
        ++frames;
    }
    PerFrame(state, frames ? tasks / double(frames) : 0);
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);

// The stage scene: the waves over the background and the cloud layer, which move first in group 1 as in a
// game. The ground stays on the first stretch of the first map, where every cell holds a chip.
struct StageScene : Waves {
    StageScene() {
        ground = CSharedHandle<CTask>(bg = new CStageBgTask(600));
        cloudLayer = CSharedHandle<CTask>(clouds = new CCloudLayerTask);
    }
    ~StageScene() {
        ground.Release();
        cloudLayer.Release();
    }

    void Populate() {
        Waves::Populate();
        std::vector<CSharedHandle<CTask>>& group = CTaskManager::Instance()->groups[1];
        group.insert(group.begin(), {ground, cloudLayer});
        if (bg->state == 2 && bg->scroll > 3600) bg->scroll = 600;
        clouds->cloudList.clear();
        for (int i = 0; i < 20; ++i)
            clouds->AddCloud({0, i % 6, i % 16, 100 + 31 * i, -150 + 37 * i, 10 - i, 0, 80 + 4 * i});
    }

    CStageBgTask* bg = nullptr;
    CCloudLayerTask* clouds = nullptr;
    CSharedHandle<CTask> ground, cloudLayer;
};

// Whole frames, moves and draw; every tenth frame the waves and the clouds are built again outside the
// timing.
void BM_StageFrame(benchmark::State& state) {
    StageScene scene;
    scene.Populate();
    scene.Move(); // the first moves load the files and the textures
    scene.Move();
    if (scene.bg->state != 2 || !scene.bg->texture.Get()) {
        state.SkipWithError("the ground did not load");
        return;
    }
    TimeWholeFrames(state, scene);
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMillisecond);

// The boss scene: boss A standing over the field with 10 orbiters circling it and firing, 30 bombers on
// their way down, mid-boss B's chain and 100 enemy bullets; whole frames, moves and draw, as in the stage
// scene. The population is built again every tenth frame outside the timing.
struct BossScene : Waves {
    void Populate() {
        CTaskManager& tasks = *CTaskManager::Instance();
        tasks.ClearLayers();
        tasks.ClearGroups();
        Lcg next{424242};
        boss = new CBossA(400, 140, 0);
        AddTask(CSharedHandle<CTask>(boss), 1);
        boss->Move(context.Get()); // loads the sheet
        boss->state = 5;
        boss->hp = 16000;
        for (int i = 0; i < 10; ++i) {
            auto* o = new CBossOrbiter(uint32_t(1000 + i));
            o->angle = (i * 6400) & 0xFFFF;
            CSharedHandle<CTask> h(o);
            AddTask(h, 1);
            boss->children.push_back(h);
        }
        for (int i = 0; i < 30; ++i) {
            auto* b = new CBossBomber(400, 270, next(900) - 50, 700);
            b->x = float(40 + next(720));
            b->y = float(200 + next(380));
            AddTask(CSharedHandle<CTask>(b), 1);
        }
        // Mid-boss B through the spawn table's own creation, at the place the stage task gives it.
        static constexpr int32_t chainArgs[3] = {200, -200, 0};
        AddTask(CSharedHandle<CTask>(CreateMidBossB(chainArgs)), 1);
        for (int i = 0; i < 100; ++i) {
            const int x = 10 + next(780), y = 20 + next(520);
            AddTask(CSharedHandle<CTask>(
                        new CEnemyBullet(x, y, float(2 + next(4)), (next(0x6000) - 0x3000) & 0xFFFF)),
                    1);
        }
        frames = 0;
    }

    CBossA* boss = nullptr;
};

void BM_BossFrame(benchmark::State& state) {
    BossScene scene;
    scene.Populate();
    scene.Move(); // the first moves load the textures
    if (!scene.boss->texture.Get() || !scene.boss->IsAlive(0)) {
        state.SkipWithError("the boss did not load");
        return;
    }
    TimeWholeFrames(state, scene);
}
BENCHMARK(BM_BossFrame)->Unit(benchmark::kMillisecond);

// The characters' worst frames, one scene per character index: the character at power 3 holding the fire
// key (let go for one frame in every 100, so that a held weapon starts anew) at (400, 560), under 100
// enemies whose hit points are raised out of reach, half of them in the column above her, and 200 enemy
// bullets. Her moves, her weapon's objects and the waves are measured alone and with the draw into the
// rasteriser.
struct CharacterScene : Waves {
    explicit CharacterScene(int character) { CreatePlayerCharacter(player, character, false); }
    ~CharacterScene() {
        CTaskManager::Instance()->ClearGroups();
        player.Release();
    }

    // The enemies and bullets built again; the character and her objects stay.
    void Populate() {
        CTaskManager& tasks = *CTaskManager::Instance();
        tasks.ClearLayers();
        tasks.groups[1].clear();
        Lcg next{4321};
        for (int i = 0; i < 100; ++i) {
            const int x = i % 2 ? 376 + next(48) : 40 + next(720), y = 40 + next(460);
            CEnemy* e = WaveEnemy(i, x, next);
            e->hp = 1 << 28;
            Add(e, 1, float(x), float(y));
        }
        for (int i = 0; i < 200; ++i) {
            const int x = 10 + next(780), y = 20 + next(520);
            Add(new CEnemyBullet(x, y, float(2 + next(4)), (next(0x6000) - 0x3000) & 0xFFFF), 1, float(x),
                float(y));
        }
        frames = 0;
    }
    // The character loads and starts; then she is put in place at power 3.
    bool Start() {
        AddTask(player, 0);
        Populate();
        Frame();
        CPlayerCharacter* p = AsPlayerCharacter(player.Get());
        if (!p) return false;
        p->x = 400.0f;
        p->y = 560.0f;
        p->power = 3;
        tick = 99;                            // the key up for a frame, so that the next is a press
        for (int i = 0; i < 60; ++i) Frame(); // her weapon builds up
        return true;
    }
    // One frame's moves with the fire key's input; the hits the waves report are dropped, so she keeps her
    // power.
    void Frame() {
        CGameState& s = *CGameState::Instance();
        s.keyHalf = 1 - s.keyHalf;
        for (auto& key : s.keys) key[s.keyHalf] = false;
        s.keys[0][s.keyHalf] = tick++ % 100 != 99;
        s.inputX = s.inputY = 0;
        s.hitIndex.Clear();
        CTaskManager& tasks = *CTaskManager::Instance();
        tasks.ClearLayers();
        tasks.MoveAll(context.Get());
        s.eventQueue.clear();
        tasks.RemoveFinished();
        ++frames;
    }

    CSharedHandle<CTask> player;
    int tick = 0;
};

void CharacterFrames(benchmark::State& state, bool draw) {
    CharacterScene scene(int(state.range(0)));
    if (!scene.Start()) {
        state.SkipWithError("no character");
        return;
    }
    TimeFrames(state, scene, [&] {
        scene.Frame();
        if (draw) {
            scene.Draw();
            benchmark::DoNotOptimize(scene.soft->BackBuffer().pixels[0]);
        }
    });
}

void BM_CharacterMove(benchmark::State& state) {
    CharacterFrames(state, false);
}
BENCHMARK(BM_CharacterMove)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_CharacterMoveAndDraw(benchmark::State& state) {
    CharacterFrames(state, true);
}
BENCHMARK(BM_CharacterMoveAndDraw)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

} // namespace

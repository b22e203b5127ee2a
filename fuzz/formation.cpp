// The mini-game's formation file on any bytes: loaded by the stage task, whose waves then play for 600 frames
// with their enemies against a scripted player, the stage progress calling the mid-boss and the boss.
#include "fuzz/fuzz.h"

#include <climits>
#include <memory>

#include "minigame/actors/stage_task.h"
#include "minigame/framework/file.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/texture.h"
#include "minigame/game/accessors.h"
#include "platform/d3d/d3d.h"
#include "testkit/quillrun_formation.h"
#include "testkit/tempdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testkit::TempGameDir dir("orr-fuzz-formation");
    static const std::string relative = dir.GameDir().substr(dir.Path().size() + 1) + "/data/corps.bin";
    if (!dir.WriteFile(relative, std::vector<uint8_t>(data, data + size))) return 0;
    RefreshCurrentDirectory();

    CGameState::DestroyInstance();
    CTaskManager::DestroyInstance();
    plat::d3d::Script script;
    script.noDirect3D = true;
    plat::d3d::ScopedScript use(&script);
    auto* dev = new CD3DDevice;
    auto* recorder = new plat::d3d::RecordingDevice(false);
    dev->device = recorder;
    auto context = std::make_unique<CGameContext>(new CDeviceLock, CSharedHandle<CD3DDevice>(dev),
                                                  CSharedHandle<CSoundDevice>(), nullptr);
    CSePlayer se;
    CVoicePlayer voice;
    for (int i = 0; i < 16; ++i) se.Load("se/missing" + std::to_string(i) + ".wav", nullptr);
    for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
    {
        CGameState& s = *CGameState::Instance();
        s.sePlayer = &se;
        s.voicePlayer = &voice;
        s.collisionEnabled = true;
        s.random.Seed(5489);
        s.playerLives = 2;
        s.bossVariant = size % 2;
        SetTimeLimit(3);
        ResetPlayerHistory(400, 500);
    }

    CSharedHandle<CTask> handle(new CStageTask);
    auto* stage = static_cast<CStageTask*>(handle.Get());
    AddTask(handle, 1);
    CTaskManager& tasks = *CTaskManager::Instance();
    for (int frame = 0; frame < 600; ++frame) {
        CGameState& s = *CGameState::Instance();
        // The player weaves across the lower half, and cannot be hit for a while now and then.
        PushPlayerHistory(40 + (frame * 7) % 720, 560 - (frame * 3) % 240);
        s.playerFlags = (frame / 50) % 4 == 3 ? 8 : 0;
        if (frame == 200) SetStageProgress(1);
        if (frame == 400) SetStageProgress(4);
        s.hitIndex.Clear();
        tasks.ClearLayers();
        tasks.MoveAll(context.get());
        tasks.DrawAll(dev);
        tasks.RemoveFinished();
        recorder->ClearLog();
        GetGameEvent(-1);
        if (stage->state < 0 || stage->state > 3) __builtin_trap();
        if (!stage->formation.empty() && static_cast<size_t>(stage->groupIndex) >= stage->formation.size())
            __builtin_trap();
    }
    if (stage->formation.size() > size / 4) __builtin_trap();
    handle.Release();
    CTaskManager::DestroyInstance();
    CGameState::DestroyInstance();
    context.reset();
    ReleaseUnusedTextures();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using tk::QrFormationWriter;
    const int32_t big = INT_MAX, small = INT_MIN;
    return {
        tk::QrDemoFormation(),
        QrFormationWriter().Words({2, 0, 3, 100, 0, 1, 9, 2, 400, 30}).Build(),
        {},
        QrFormationWriter().Words({0, 0}).Bytes({7, 7, 7}).Build(),
        // Counts past the end, negative and huge counts, wrong arities, unknown types.
        QrFormationWriter().Group({{0, {300, 0, 1}}}).Words({3, 1, 3, 100}).Build(),
        QrFormationWriter().Words({big, 0, 0, 0, 0, 0, 0}).Build(),
        QrFormationWriter().Words({1, 0, big, 1, 2, 3}).Build(),
        QrFormationWriter().Words({small, -1, 1, 2, small, 2, 0, -5}).Build(),
        QrFormationWriter().Group({{0, {1, 2}}, {2, {1, 2, 3}}, {-1, {1, 2, 3}}, {11, {1, 2, 3}}}).Build(),
        // Extreme positions, delays, colours, seeds and turn heights.
        QrFormationWriter()
            .Group({{0, {big, small, big}}, {0, {small, big, small}}, {1, {big, 0, 3}}, {1, {small, -1, -1}}})
            .Group({{2, {big, small}}, {2, {small, big}}, {3, {big, 0, small}}, {3, {small, small, big}}})
            .Group({{4, {400, 0, big}}, {4, {400, 0, small}}, {4, {big, big, 0}}, {4, {-40, small, 600}}})
            .Build(),
        QrFormationWriter()
            .Group({{0, {400, 0, 1}}, {1, {400, 0, 2}}, {3, {400, 0, 0}}, {4, {400, 0, -96}}})
            .Group({{0, {0, 0, 0}}, {1, {800, 0, 0}}, {3, {-1000001, 0, 1}}, {4, {1000001, 0, 1000001}}})
            .Build(),
        // The types whose classes are still to come, and one of everything together.
        QrFormationWriter()
            .Group({{5, {1, 2, 3}},
                    {6, {1, 2, 3}},
                    {7, {1, 2, -3}},
                    {8, {1, 2, 3}},
                    {9, {1, 2}},
                    {10, {1, small, 9}}})
            .Group({{2, {400, 0}}, {0, {100, 5, 2}}, {1, {700, 5, 1}}, {3, {300, 5, 3}}, {4, {500, 5, 200}}})
            .Build(),
    };
}

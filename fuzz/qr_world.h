// A headless world for the mini-game's fuzz targets: a fresh game state and task manager, a game context over
// a recording device that does not rasterise, effect and voice players whose sounds are missing, collisions
// on, the generator at its first seed, a 3-minute clock and the player's history at (400, 500). Frame() runs
// one frame of the game thread's task passes.
#pragma once

#include <memory>
#include <string>

#include "minigame/framework/sound_players.h"
#include "minigame/framework/texture.h"
#include "minigame/game/accessors.h"
#include "minigame/game/game_state.h"
#include "minigame/game/task_manager.h"
#include "platform/d3d/d3d.h"

struct QrFuzzWorld {
    QrFuzzWorld() {
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        script.noDirect3D = true;
        use = std::make_unique<plat::d3d::ScopedScript>(&script);
        dev = new CD3DDevice;
        recorder = new plat::d3d::RecordingDevice(false);
        dev->device = recorder;
        context = std::make_unique<CGameContext>(new CDeviceLock, CSharedHandle<CD3DDevice>(dev),
                                                 CSharedHandle<CSoundDevice>(), nullptr);
        for (int i = 0; i < 16; ++i) se.Load("se/missing" + std::to_string(i) + ".wav", nullptr);
        for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
        CGameState& s = *CGameState::Instance();
        s.sePlayer = &se;
        s.voicePlayer = &voice;
        s.collisionEnabled = true;
        s.random.Seed(5489);
        SetTimeLimit(3);
        ResetPlayerHistory(400, 500);
    }
    ~QrFuzzWorld() {
        CTaskManager::DestroyInstance();
        CGameState::DestroyInstance();
        context.reset();
        ReleaseUnusedTextures();
    }
    QrFuzzWorld(const QrFuzzWorld&) = delete;
    QrFuzzWorld& operator=(const QrFuzzWorld&) = delete;

    void Frame() {
        CTaskManager& tasks = *CTaskManager::Instance();
        CGameState::Instance()->hitIndex.Clear();
        tasks.ClearLayers();
        tasks.MoveAll(context.get());
        tasks.DrawAll(dev);
        tasks.RemoveFinished();
        recorder->ClearLog();
        GetGameEvent(-1);
    }

    plat::d3d::Script script;
    std::unique_ptr<plat::d3d::ScopedScript> use;
    CD3DDevice* dev = nullptr;                      // owned by the context
    plat::d3d::RecordingDevice* recorder = nullptr; // owned by the device
    std::unique_ptr<CGameContext> context;
    CSePlayer se;
    CVoicePlayer voice;
};

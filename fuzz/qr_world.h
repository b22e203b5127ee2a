// A headless world for the mini-game's fuzz targets: a fresh game state and task manager, a game context over
// a device that neither rasterises nor keeps its calls (it reads every draw's vertices), effect and voice
// players whose sounds are missing (nameless), collisions on, the generator at its first seed, a 3-minute
// clock and the player's history at (400, 500). Frame() runs one frame of the game thread's task passes.
#pragma once

#include <memory>
#include <string>

#include "minigame/framework/sound_players.h"
#include "minigame/framework/texture.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/play/task_manager.h"
#include "platform/d3d/d3d.h"

// Takes the states and textures as the soft device does without keeping a record of the calls, and reads each
// draw's vertex array at both ends: a draw from outside its vertices still faults, and a frame costs no
// copies. Its frame is a token 8 x 8, since nothing is drawn into it.
class QrFuzzDevice : public plat::d3d::SoftDevice {
  public:
    QrFuzzDevice()
        : SoftDevice(nullptr, Params(), plat::d3d::DisplayMode{8, 8, 60, plat::d3d::kFmtX8R8G8B8}, 8, 8) {}
    int Clear(uint32_t, const plat::d3d::Rect*, uint32_t, uint32_t, float, uint32_t) override {
        return plat::d3d::kOk;
    }
    int Present(const plat::d3d::Rect*, const plat::d3d::Rect*, void*, const void*) override {
        return plat::d3d::kOk;
    }
    int DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override {
        // The first and the last byte: the address checker faults for a strip that reaches past its array.
        const size_t n = size_t(primitiveCount + 2) * stride;
        if (vertices && type == plat::d3d::kPrimTriangleStrip && n > 0) {
            const auto* p = static_cast<const volatile uint8_t*>(vertices);
            checksum += uint32_t(p[0]) + p[n - 1];
        }
        return plat::d3d::kOk;
    }
    uint32_t checksum = 0;

  private:
    static plat::d3d::PresentParams Params() {
        plat::d3d::PresentParams p;
        p.backBufferWidth = 8;
        p.backBufferHeight = 8;
        p.backBufferFormat = plat::d3d::kFmtX8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = plat::d3d::kSwapDiscard;
        p.windowed = false;
        return p;
    }
};

struct QrFuzzWorld {
    // `voices` voices are loaded: a target whose game code plays none saves loading them for every input.
    explicit QrFuzzWorld(int voices = 32) {
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        script.noDirect3D = true;
        use = std::make_unique<plat::d3d::ScopedScript>(&script);
        dev = new CD3DDevice;
        recorder = new QrFuzzDevice;
        dev->device = recorder;
        context = std::make_unique<CGameContext>(new CDeviceLock, CSharedHandle<CD3DDevice>(dev),
                                                 CSharedHandle<CSoundDevice>(), nullptr);
        // Nameless, so that each fails at once instead of looking for archives in every enclosing folder.
        for (int i = 0; i < 16; ++i) se.Load("", nullptr);
        for (int i = 0; i < voices; ++i) voice.Load("");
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

    // One frame; without `draw` the draw pass is left out, as in a frame the game skips.
    void Frame(bool draw = true) {
        CTaskManager& tasks = *CTaskManager::Instance();
        CGameState::Instance()->hitIndex.Clear();
        tasks.ClearLayers();
        tasks.MoveAll(context.get());
        if (draw) tasks.DrawAll(dev);
        tasks.RemoveFinished();
        GetGameEvent(-1);
    }

    plat::d3d::Script script;
    std::unique_ptr<plat::d3d::ScopedScript> use;
    CD3DDevice* dev = nullptr;        // owned by the context
    QrFuzzDevice* recorder = nullptr; // owned by the device
    std::unique_ptr<CGameContext> context;
    CSePlayer se;
    CVoicePlayer voice;
};

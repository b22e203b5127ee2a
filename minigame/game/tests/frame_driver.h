// Runs the game thread's frames on the test's thread: a game folder made current, the memory sink, the held
// manual clock (the frame timer's Sleep advances it), a recording device and the application's start-up,
// then one frame at a time with the sound threads settled after each.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "minigame/framework/file.h"
#include "minigame/game/accessors.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/texture.h"
#include "minigame/framework/window.h"
#include "minigame/game/game_app.h"
#include "minigame/game/game_state.h"
#include "minigame/game/task_manager.h"
#include "platform/d3d/d3d.h"
#include "platform/input/input.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "testkit/clock.h"
#include "testkit/tempdir.h"

namespace qrtest {

// The application with its posts to the main window recorded.
class TestGameApp : public CGameApp {
  public:
    using CGameApp::CGameApp;
    void PostToMainWindow(uint32_t message) override { posts.push_back(message); }
    std::vector<uint32_t> posts;
};

struct SinkOn {
    SinkOn() { plat::sound::SetMemorySinkForTests(true); }
    ~SinkOn() { plat::sound::SetMemorySinkForTests(false); }
};

class FrameDriver {
  public:
    explicit FrameDriver(bool rasterise = false) {
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        plat::input::Reset();
        plat::input::FeedFocus(true);
        RefreshCurrentDirectory();
        clock.SetHeld(true);
        script.noDirect3D = true;
        use = std::make_unique<plat::d3d::ScopedScript>(&script);
        auto* dev = new CD3DDevice;
        recorder = new plat::d3d::RecordingDevice(rasterise);
        dev->device = recorder;
        sound = new CDirectSound;
        context = CSharedHandle<CGameContext>(new CGameContext(
            new CDeviceLock, CSharedHandle<CD3DDevice>(dev), CSharedHandle<CSoundDevice>(sound), nullptr));
        app = std::make_unique<TestGameApp>(context);
    }
    ~FrameDriver() {
        app.reset();
        context.Release();
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        ReleaseUnusedTextures();
        plat::input::Reset();
        clock.SetHeld(false);
        SetCurrentDirectoryPath("");
    }
    // Writes a file into the game folder (made before Start when start-up is to read it).
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return dir.WriteFile(dir.GameDir().substr(dir.Path().size() + 1) + "/" + name, bytes);
    }
    void Start() { app->Startup(); }
    // One frame; a late one has its time used up before the frame timer waits, so the next is skipped.
    void Step(bool late = false) {
        if (late) clock.Advance(80);
        app->Frame();
        sound->GetPlatformDevice()->Render(735);
        plat::SettleWokenThreads();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    // One frame of the title, then the game asked for as character select asks for it; the menus on the way
    // have tests of their own.
    void AskForGame() {
        Step();
        RequestScene(kSceneGame);
    }
    // Holds a key for one frame and lets it go in the next.
    void Press(int code) {
        plat::input::FeedKey(code, true);
        Step();
        plat::input::FeedKey(code, false);
    }
    CGameState& State() { return *CGameState::Instance(); }
    CTaskManager& Tasks() { return *CTaskManager::Instance(); }
    int Count(plat::d3d::RecordingDevice::Kind kind) const {
        int n = 0;
        for (const auto& c : recorder->Calls()) n += c.kind == kind;
        return n;
    }

    testkit::TempGameDir dir;
    SinkOn sink;
    testkit::InstalledManualClock clock;
    plat::d3d::Script script;
    std::unique_ptr<plat::d3d::ScopedScript> use;
    plat::d3d::RecordingDevice* recorder = nullptr; // owned by the device
    CDirectSound* sound = nullptr;                  // owned by the context
    CSharedHandle<CGameContext> context;
    std::unique_ptr<TestGameApp> app;
};

} // namespace qrtest

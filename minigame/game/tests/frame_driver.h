// Runs the game thread's frames on the test's thread: a game folder made current, the memory sink, the held
// manual clock (the frame timer's Sleep advances it), a recording device and the application's start-up,
// then one frame at a time with the sound threads settled after each. Frames can be made late or drawn
// again as under an overlay, game events pushed before given moving frames, and a hash of what play reads
// taken after every frame in which the tasks moved.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "minigame/framework/file.h"
#include "minigame/game/play/accessors.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/texture.h"
#include "minigame/framework/window.h"
#include "minigame/game/game_app.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/message_window.h"
#include "minigame/game/play/task_manager.h"
#include "platform/d3d/d3d.h"
#include "platform/input/input.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"

namespace qrtest {

// The application with its posts to the main window recorded.
class TestGameApp : public CGameApp {
  public:
    using CGameApp::CGameApp;
    void PostToMainWindow(uint32_t message) override { posts.push_back(message); }
    std::vector<uint32_t> posts;
};

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T> void Add(const T& v) { Bytes(&v, sizeof v); }
};

// The game-state fields that play reads; the message window, the dialogue cue and what is only shown (the
// high score, the bonus value, the HUD flag) are left out.
inline uint64_t StateHash(const CGameState& s) {
    Hash h;
    h.Add(s.score);
    h.Add(s.timeLeftMs);
    h.Add(s.playerLives);
    h.Add(s.playerPower);
    h.Add(s.playerFlags);
    h.Add(s.playerSpeedStep);
    h.Add(s.stageProgress);
    h.Add(s.bossVariant);
    h.Add(s.collisionEnabled);
    h.Add(s.specialValue);
    h.Add(s.positionHistory.size());
    for (const CHistoryPoint& p : s.positionHistory) {
        h.Add(p.x);
        h.Add(p.y);
    }
    h.Add(s.eventQueue.size());
    for (int32_t e : s.eventQueue) h.Add(e);
    return h.h;
}

inline uint64_t GeneratorHash(const CMersenneTwister& g) {
    Hash h;
    h.Bytes(g.state, sizeof g.state);
    h.Add(g.index);
    return h.h;
}

// Kind, state, finished flag and the bit patterns of x and y of every task in group order, but for the
// message window (it follows the sound device's timing).
inline uint64_t TasksHash(CTaskManager& tasks) {
    Hash h;
    for (int g = 0; g < CTaskManager::kGroups; ++g)
        for (auto& handle : tasks.groups[g]) {
            CTask* t = handle.Get();
            if (!t || dynamic_cast<CMessageWindow*>(t)) continue;
            h.Add(g);
            h.Add(t->GetKind());
            h.Add(t->state);
            h.Add(t->finished);
            uint32_t bits[2];
            std::memcpy(&bits[0], &t->x, 4);
            std::memcpy(&bits[1], &t->y, 4);
            h.Add(bits);
        }
    return h.h;
}

struct FrameHash {
    uint64_t state, generator, tasks;
    bool operator==(const FrameHash&) const = default;
};

// Holds the keys of a replay byte: left, right, up, down, key 0 and key 1 from the low bit up.
inline void FeedReplayByte(uint8_t b) {
    namespace in = plat::input;
    in::FeedKey(in::vk::Left, b & 1);
    in::FeedKey(in::vk::Right, b & 2);
    in::FeedKey(in::vk::Up, b & 4);
    in::FeedKey(in::vk::Down, b & 8);
    in::FeedKey(in::vk::Space, b & 16);
    in::FeedKey(in::vk::Return, b & 32);
}

// Lets go of every key a replay byte holds.
inline void ReleaseReplayKeys() {
    namespace in = plat::input;
    for (int k : {in::vk::Left, in::vk::Right, in::vk::Up, in::vk::Down, in::vk::Space, in::vk::Return})
        in::FeedKey(k, false);
}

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
    // Before a frame in which the tasks will move, the events due at its number are pushed; after it, its
    // hash is taken when asked for and the number goes on.
    void Step(bool late = false) {
        const bool moves = !OverlayRunning() && State().sceneRequest == 0;
        const bool playing = State().playback;
        if (moves) {
            const auto due = events.equal_range(movedFrames);
            for (auto e = due.first; e != due.second; ++e) PushGameEvent(e->second);
        }
        if (late) clock.Advance(80);
        if (ownFrameStep)
            OwnFrame();
        else
            app->Frame();
        sound->GetPlatformDevice()->Render(735);
        plat::SettleWokenThreads();
        // A demonstration that ends returns to the title instead of moving.
        if (!moves || (playing && !State().playback)) return;
        if (hashFrames) hashes.push_back(TakeHash());
        ++movedFrames;
    }
    // Draws the layers again as they stand, as every frame under an overlay does.
    void Redraw() {
        CDeviceLock& lock = app->GetDeviceLock();
        lock.BeginUse();
        Tasks().DrawAll(context.Get()->GetDevice());
        lock.EndUse();
    }
    // Pushes the game event before the moving frame `frame` (counted from CountFromHere).
    void PushEventAt(int frame, int code) { events.emplace(frame, code); }
    // Moving frames are counted, and hashed, from the next frame on.
    void CountFromHere() {
        movedFrames = 0;
        hashes.clear();
    }
    bool OverlayRunning() const { return ownFrameStep ? ownOverlay_ : app->OverlayRunning(); }
    FrameHash TakeHash() { return {StateHash(State()), GeneratorHash(State().random), TasksHash(Tasks())}; }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    // One frame of the title, then the game asked for as character select asks for it; the menus on the way
    // have tests of their own.
    void AskForGame() {
        Step();
        RequestScene(kSceneGame);
    }
    // Starts the program, lets three title frames pass and plays the character's demonstration, as the title
    // does when it is left idle (the character unlocked first).
    void StartDemonstration(int character) {
        Start();
        Steps(3);
        State().unlocked[character] = true;
        app->nextDemoCharacter = character;
        RequestScene(kSceneDemo);
        Step();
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

    tk::TempGameDir dir;
    SinkOn sink;
    tk::InstalledManualClock clock;
    plat::d3d::Script script;
    std::unique_ptr<plat::d3d::ScopedScript> use;
    plat::d3d::RecordingDevice* recorder = nullptr; // owned by the device
    CDirectSound* sound = nullptr;                  // owned by the context
    CSharedHandle<CGameContext> context;
    std::unique_ptr<TestGameApp> app;

    std::multimap<int, int> events; // by moving frame, the game events pushed before it
    int movedFrames = 0;
    bool hashFrames = false;
    std::vector<FrameHash> hashes; // one for every moving frame since CountFromHere

    // The frame step taken by the driver itself instead of the application's, the same steps in the same
    // order, so that a test can leave out the keys' return after an overlay and show what it prevents.
    bool ownFrameStep = false;
    bool restoreKeysAfterOverlay = true;

  private:
    void OwnFrame() {
        CGameState& s = State();
        CTaskManager& tasks = Tasks();
        CGameContext* ctx = context.Get();
        if (!ownOverlay_) {
            if (ownAfterOverlay_) {
                if (restoreKeysAfterOverlay) {
                    std::copy(&savedKeys_[0][0], &savedKeys_[0][0] + 8, &s.keys[0][0]);
                    s.keyHalf = savedKeyHalf_;
                }
                ownAfterOverlay_ = false;
            }
            const int r = s.PollInput(ctx->mainWindow, false);
            if (r != 0) {
                ownOverlay_ = app->ChangeScene(r);
            } else {
                tasks.ClearLayers();
                tasks.MoveAll(ctx);
                std::copy(&s.keys[0][0], &s.keys[0][0] + 8, &savedKeys_[0][0]);
                savedKeyHalf_ = s.keyHalf;
            }
        } else {
            s.PollInput(ctx->mainWindow, true);
            ownOverlay_ = app->StepOverlay();
            ownAfterOverlay_ = true;
        }
        if (app->timer.IsSkipping()) {
            app->timer.Wait();
        } else {
            Redraw();
            app->SePlayer()->Update(ctx->GetSoundDevice());
            app->VoicePlayer()->Update(ctx->GetSoundDevice());
            app->timer.Wait();
        }
        tasks.RemoveFinished();
    }

    bool ownOverlay_ = false;
    bool ownAfterOverlay_ = false;
    bool savedKeys_[4][2] = {};
    int32_t savedKeyHalf_ = 0;
};

} // namespace qrtest

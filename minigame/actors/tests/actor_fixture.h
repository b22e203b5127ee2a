// What every actor test starts from: a fresh game state and task manager in a game folder of its own, a game
// context whose Direct3D device records (and can rasterise), sound-effect and voice players with every slot
// the game uses, and input set directly on the game state frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "minigame/framework/file.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/play/task_manager.h"
#include "minigame/game/result_task.h"
#include "platform/d3d/d3d.h"
#include "platform/input/input.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/tempdir.h"

namespace qract {

// A target for the collision index that records what the actors ask of it.
class FakeTarget : public CTask {
  public:
    explicit FakeTarget(int hp = 1000) : hp(hp) { alive = true; }
    void Move(CGameContext*) override {}
    void Draw(CD3DDevice*) override {}
    bool Damage(int hitId, int amount) override {
        damageCalls.push_back({hitId, amount});
        hp -= amount;
        if (hp > 0) return false;
        alive = false;
        return true;
    }
    int GetHp(int hitId) override {
        hpCalls.push_back(hitId);
        return hp;
    }
    bool IsAlive(int hitId) override {
        aliveCalls.push_back(hitId);
        return alive;
    }

    int hp;
    std::vector<std::pair<int, int>> damageCalls; // (hit id, amount)
    std::vector<int> hpCalls;
    std::vector<int> aliveCalls;
};

class ActorTest : public ::testing::Test {
  protected:
    // Rasterising devices draw into their back buffer; the others only record.
    explicit ActorTest(bool rasterise = false) : rasterise_(rasterise) {}

    void SetUp() override {
        CGameState::DestroyInstance();
        CTaskManager::DestroyInstance();
        plat::input::Reset();
        RefreshCurrentDirectory();
        script.noDirect3D = true;
        use = std::make_unique<plat::d3d::ScopedScript>(&script);
        auto* dev = new CD3DDevice;
        recorder = new plat::d3d::RecordingDevice(rasterise_);
        dev->device = recorder;
        context = std::make_unique<CGameContext>(new CDeviceLock, CSharedHandle<CD3DDevice>(dev),
                                                 CSharedHandle<CSoundDevice>(), nullptr);
        // Files that do not exist still take their slots, so every number the actors play is valid.
        for (int i = 0; i < 16; ++i) se.Load("se/missing" + std::to_string(i) + ".wav", nullptr);
        for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
        StartState();
    }
    void TearDown() override {
        CTaskManager::DestroyInstance();
        CGameState::DestroyInstance();
        context.reset();
        ReleaseUnusedTextures();
        plat::input::Reset();
        SetCurrentDirectoryPath("");
    }

    // The game state every test starts from: the sound players, collisions on, the generator's seed, the
    // time limit and the player's history at (400, 400).
    void StartState() {
        CGameState& s = State();
        s.sePlayer = &se;
        s.voicePlayer = &voice;
        s.makeResultScreen = &CResultTask::Make;
        s.collisionEnabled = true;
        s.random.Seed(5489);
        SetTimeLimit(3);
        ResetPlayerHistory(400, 400);
    }

    CGameState& State() { return *CGameState::Instance(); }
    CTaskManager& Tasks() { return *CTaskManager::Instance(); }
    CGameContext* Context() { return context.get(); }

    // Starts a frame's input: the directions and keys 0..3 held this frame; what was held in the frame before
    // stays in the other half, so a key held in both is held, not pressed.
    void Input(int dx, int dy, bool k0 = false, bool k1 = false, bool k2 = false, bool k3 = false) {
        CGameState& s = State();
        s.keyHalf = 1 - s.keyHalf;
        s.inputX = dx;
        s.inputY = dy;
        const bool held[4] = {k0, k1, k2, k3};
        for (int k = 0; k < 4; ++k) s.keys[k][s.keyHalf] = held[k];
    }
    // How many numbers the game's generator has given since `before` (a copy taken earlier); -1 past 100000.
    int DrawsSince(const CMersenneTwister& before) {
        CMersenneTwister probe = before;
        const CMersenneTwister& now = State().random;
        for (int n = 0; n <= 100000; ++n) {
            if (probe.index == now.index && std::equal(probe.state, probe.state + 624, now.state)) return n;
            probe.Next();
        }
        return -1;
    }
    // The tasks of a class in an update group, in the group's order.
    template <class T> std::vector<T*> Made(int group = 2) {
        std::vector<T*> out;
        for (auto& h : Tasks().groups[group])
            if (T* t = dynamic_cast<T*>(h.Get())) out.push_back(t);
        return out;
    }
    bool InLayer(const CTask* t, int layer) {
        const auto& l = Tasks().layers[layer];
        return std::find(l.begin(), l.end(), t) != l.end();
    }
    // The draws the device recorded, in order.
    std::vector<const plat::d3d::RecordingDevice::Call*> Draws() const {
        std::vector<const plat::d3d::RecordingDevice::Call*> out;
        for (const auto& c : recorder->Calls())
            if (c.kind == plat::d3d::RecordingDevice::kDraw) out.push_back(&c);
        return out;
    }
    // The last draw the device recorded, or null.
    const plat::d3d::RecordingDevice::Call* LastDraw() {
        const plat::d3d::RecordingDevice::Call* last = nullptr;
        for (const auto& c : recorder->Calls())
            if (c.kind == plat::d3d::RecordingDevice::kDraw) last = &c;
        return last;
    }
    // The vertices of a recorded draw.
    static std::vector<CQuadVertex> VerticesOf(const plat::d3d::RecordingDevice::Call& c) {
        std::vector<CQuadVertex> v(c.vertices.size() / sizeof(CQuadVertex));
        std::memcpy(v.data(), c.vertices.data(), v.size() * sizeof(CQuadVertex));
        return v;
    }
    // Writes a file into the game folder.
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return dir.WriteFile(dir.GameDir().substr(dir.Path().size() + 1) + "/" + name, bytes);
    }

    tk::TempGameDir dir;
    plat::d3d::Script script;
    std::unique_ptr<plat::d3d::ScopedScript> use;
    plat::d3d::RecordingDevice* recorder = nullptr; // owned by the device
    std::unique_ptr<CGameContext> context;
    CSePlayer se;
    CVoicePlayer voice;

  private:
    bool rasterise_;
};

// Tasks spawned into update group 1 and run frame by frame as the game runs them, over small white sheets.
class SpawnedTaskTest : public ActorTest {
  protected:
    void TearDown() override {
        held.clear();
        ActorTest::TearDown();
    }

    // Writes a 16 by 16 white sheet under each name.
    bool WriteSheets(std::initializer_list<const char*> names) {
        std::vector<uint8_t> px(16 * 16 * 4, 0xFF);
        const auto sheet = tk::Cz20Writer().Add(16, 16, 4, px).Build();
        for (const char* name : names)
            if (!Write(name, sheet)) return false;
        return true;
    }
    // Into update group 1; the test keeps a reference, so the task outlives its removal.
    template <class T> T* Spawn(T* task) {
        CSharedHandle<CTask> h(task);
        held.push_back(h);
        AddTask(h, 1);
        return task;
    }
    // One frame as the game runs it.
    void Frame() {
        State().hitIndex.Clear();
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        Tasks().DrawAll(Context()->GetDevice());
        Tasks().RemoveFinished();
    }
    template <class T> std::vector<T*> TasksOf() { return Made<T>(1); }

    std::vector<CSharedHandle<CTask>> held;
};

} // namespace qract

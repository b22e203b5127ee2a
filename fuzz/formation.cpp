// The mini-game's formation file on any bytes: loaded by the stage task, whose waves then play for 200
// frames with their enemies against a scripted player that shoots, the stage progress calling the mid-boss
// and the boss (which of each the input's last byte decides). The opening countdown is cut short and every
// fourth frame (and the last) is drawn, as the game does when it runs late: the draws read the same
// vertices each frame, and an input costs a few milliseconds.
#include "fuzz/fuzz.h"
#include "fuzz/qr_world.h"

#include <climits>
#include <vector>

#include "minigame/actors/stage_task.h"
#include "minigame/framework/file.h"
#include "minigame/game/play/accessors.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/minigame/quillrun_formation.h"
#include "testkit/platform/tempdir.h"

namespace {
// The player's guns, moving after the enemies: each frame a hit on every rectangle in a column above the
// player, so that the waves, the mid-bosses and the bosses take damage and break up. Every 16th frame the
// rectangles are found through the index's query; the other frames look at its entries directly, since the
// query sorts the whole index and costs more than the rest of the frame.
class CFuzzGunner : public CTask {
  public:
    void Move(CGameContext*) override {
        if (!IsCollisionEnabled()) return;
        int px = 0, py = 0;
        GetPlayerHistoryXY(&px, &py, 0);
        const RECT column{px - 16, py - 500, px + 16, py};
        CHitIndex& index = CGameState::Instance()->hitIndex;
        hits_.clear();
        if (++frame_ % 16 == 0) {
            index.FindAll(column, hits_);
        } else {
            for (const CHitIndex::Event& e : index.events)
                if (e.isStart && e.rect.left <= column.right && column.left <= e.rect.right &&
                    e.rect.top <= column.bottom && column.top <= e.rect.bottom && e.owner &&
                    e.owner->IsAlive(e.id))
                    hits_.emplace_back(e.owner, e.id);
        }
        for (const CHitIndex::Hit& h : hits_)
            if (h.first) h.first->Damage(h.second, 100);
    }
    void Draw(CD3DDevice*) override {}

  private:
    std::vector<CHitIndex::Hit> hits_; // kept from frame to frame
    int frame_ = 0;
};
} // namespace

// The frames an input plays.
constexpr int kFrames = 200;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempGameDir dir("orr-fuzz-formation");
    static const std::string game = dir.GameDir().substr(dir.Path().size() + 1) + "/";
    // Small sheets, so that the enemies, their bullets and the explosions draw as well.
    static const bool sheets = [] {
        const auto sheet = tk::Cz20Writer().Add(16, 16, 4, std::vector<uint8_t>(16 * 16 * 4, 0xFF)).Build();
        return dir.WriteFile(game + "tex/EnemyA.cz2", sheet) && dir.WriteFile(game + "tex/EnemyB.cz2", sheet);
    }();
    if (!sheets || !dir.WriteFile(game + "data/corps.bin", std::vector<uint8_t>(data, data + size))) return 0;
    RefreshCurrentDirectory();

    QrFuzzWorld world;
    {
        CGameState& s = *CGameState::Instance();
        s.playerLives = 2;
        // The input's last byte picks the mid-boss and the boss.
        s.bossVariant = size ? data[size - 1] & 1 : 0;
    }

    CSharedHandle<CTask> handle(new CStageTask);
    auto* stage = static_cast<CStageTask*>(handle.Get());
    AddTask(handle, 1);
    AddTask(CSharedHandle<CTask>(new CFuzzGunner), 2);
    bool bossCalled = false;
    for (int frame = 0; frame < kFrames; ++frame) {
        CGameState& s = *CGameState::Instance();
        // The player weaves across the lower half, and cannot be hit for a while now and then.
        PushPlayerHistory(40 + (frame * 7) % 720, 560 - (frame * 3) % 240);
        s.playerFlags = (frame / 30) % 4 == 3 ? 8 : 0;
        // The first wave right after the load instead of the opening's 90 frames.
        if (frame == 1 && stage->state == 1) stage->countdown = 1;
        if (frame == 40) SetStageProgress(1);
        // The boss once the mid-boss has gone (or never came), from frame 100 on.
        if (frame >= 100 && !bossCalled && GetStageProgress() != 2) {
            SetStageProgress(4);
            bossCalled = true;
        }
        world.Frame(frame % 4 == 0 || frame == kFrames - 1);
        if (stage->state < 0 || stage->state > 3) __builtin_trap();
        if (!stage->formation.empty() && static_cast<size_t>(stage->groupIndex) >= stage->formation.size())
            __builtin_trap();
    }
    if (stage->formation.size() > size / 4) __builtin_trap();
    handle.Release();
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
        // Every type once, and one of each of the first five together.
        QrFormationWriter()
            .Group({{5, {1, 2, 3}},
                    {6, {1, 2, 3}},
                    {7, {1, 2, -3}},
                    {8, {1, 2, 3}},
                    {9, {1, 2}},
                    {10, {1, small, 9}}})
            .Group({{2, {400, 0}}, {0, {100, 5, 2}}, {1, {700, 5, 1}}, {3, {300, 5, 3}}, {4, {500, 5, 200}}})
            .Build(),
        // Types 5 to 10 at the edges of their values: looks, colours and tints outside their range, crossers
        // standing still or faster than the screen, dashers close enough to hold each other up.
        QrFormationWriter()
            .Group({{5, {big, small, big}}, {5, {small, big, small}}, {5, {0, 0, 1}}, {5, {800, 0, 2}}})
            .Group({{6, {big, 0, 3}}, {6, {small, -1, -1}}, {6, {400, 0, big}}, {6, {1, 0, 2}}})
            .Group({{7, {300, 0, 0}}, {7, {big, 0, big}}, {7, {small, 0, small}}, {7, {560, 0, -1}}})
            .Build(),
        QrFormationWriter()
            .Group({{8, {400, 300, 0}}, {8, {430, 310, 1}}, {8, {big, small, big}}, {8, {small, big, -1}}})
            .Group({{9, {big, small}}, {9, {small, big}}, {9, {0, 0}}, {9, {800, 3}}})
            .Group({{10, {big, small, big}}, {10, {small, big, -1}}, {10, {400, 0, 2}}, {10, {5, -3, 1}}})
            .Build(),
        QrFormationWriter()
            .Group({{8, {380, 200, 2}}, {5, {400, 0, 1}}, {6, {400, 0, 0}}, {7, {100, 0, 3}}})
            .Group({{9, {400, 0}}, {10, {400, 7, 0}}, {8, {420, 200, 3}}, {8, {360, 200, 0}}})
            .Build(),
    };
}

// The stage bosses. The boss assembles from thirteen armour parts that fly in from off the screen, fades in
// over them, and then fights in a loop of standing, two jumps and an attack chosen by its hit points: a rain
// of bombers, a ring of orbiters or a beam. It can be hit only while it attacks. While it lives the stage
// background loops as its arena and the boss music plays; the first boss's defeat leads to the second
// stage, the second boss's reports the last boss beaten.
//
// Every fight is the same for the same input: the boss draws its random numbers from a generator of its own
// that starts from the default seed, and only the dying explosions draw from the game's generator.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/actors/enemy.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"

class CStageLoopTask;

class CBossA : public CEnemy {
  public:
    enum State : int32_t {
        kLoading = 0,
        kSettingUpStage,
        kPlacingArmour,
        kWaitingForArmour,
        kRevealing,
        kTurning,
        kWindingUp,
        kLeaping,
        kLanding,
        kAttackingWithBombers,
        kAttackingWithOrbiters,
        kAttackingWithBeam,
        kDying,
    };
    // A quad of the part list: corners relative to the position, texture rectangle, colours, and whether
    // the colour modulates the texture (else it is added).
    struct SpriteQuad {
        float corners[8]; // top-left, top-right, bottom-left, bottom-right, each (dx, dy)
        float uv[4];
        uint32_t colours[4];
        bool modulate;
    };

    // The hit box around the truncated position.
    static constexpr CEnemyBox kHitBox = {-80, -80, 80, 130};

    // At (x, y); the third value is not used. Hit points (level + 1) × 8000, kind 8.
    CBossA(int x, int y, int unused);
    ~CBossA() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The body sprite of the body cell, then the part quads of the look; registers the hit box while
    // vulnerable (looks 2-4), counts the flash down and, between the appearance and the dying, tests
    // contact with the player.
    void BuildBody(bool modulate, uint32_t partColour);
    // Appends the quad of part n (0..9; others add nothing), bobbing with the body cell.
    void AddPartQuad(int part, uint32_t colour, bool modulate);
    // Five frames a body cell; true when the cell wraps from 2 to 0.
    bool StepAnimation();
    // Drops every child that nobody else holds any more; true when no child is left.
    bool PruneChildren();
    // The three attacks: true when over.
    bool AttackBombers();
    bool AttackOrbiters();
    bool AttackBeam();

    // The task at the index of the update group; the end flag is set past the group's end.
    static CTask* GetTaskInGroup(unsigned index, bool* outEnd, int group);
    // The stage background: the first task of kind 4 in update group 1, when it is one.
    static CStageLoopTask* FindStageBackground();

    int32_t bodyCell = 0;
    int32_t animCounter = 0;
    float bodyCorners[8] = {};
    float bodyUv[4] = {};
    std::vector<SpriteQuad> parts;
    uint32_t bodyColour = 0;
    int32_t look = 0;
    bool vulnerable = false;
    int32_t counter = 0;
    CMersenneTwister random; // never seeded: every fight starts from the default seed
    std::vector<CSharedHandle<CTask>> children;

  protected:
    // The common enemy step is not used: the boss has its own Move and BuildBody.
    bool Advance() override { return false; }
    void SetPose() override {}

    // What the two bosses differ in.
    virtual const char* TextureName() const { return "tex/BossA.cz2"; }
    virtual const CSpriteCell* Cells() const { return BossACells; }
    // The voice and cue at the end of the appearance (the voice only while the player has lives).
    virtual void AnnounceFight();
    // Right after the defeat's points.
    virtual void AfterDefeatScore() {}
    // The music and the voice of the defeat.
    virtual void DefeatSounds(CGameContext* context);
    // When the dying counter reaches 0, after the boss has finished.
    virtual void OnDyingEnd();

  private:
    void Defeat(CGameContext* context);
    void Dying();
};

// The second stage's boss: its own sheet and cells, voice 19 with cue (14, 19) when it shows itself, and a
// defeat that stops the clock and the player's collisions and ends the game with event 3.
class CBossA2 : public CBossA {
  public:
    CBossA2(int x, int y, int unused);

  protected:
    const char* TextureName() const override { return "tex/BossA2.cz2"; }
    const CSpriteCell* Cells() const override { return BossA2Cells; }
    void AnnounceFight() override;
    void AfterDefeatScore() override;
    void DefeatSounds(CGameContext* context) override;
    void OnDyingEnd() override;
};

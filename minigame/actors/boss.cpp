/*
 * Drives a boss fight as a state machine, one step per Move call: armour is placed and shot away,
 * the body is revealed, then rounds of leaps and an attack chosen by the remaining hit points
 * repeat until it is defeated and fades out. Most states end in BuildBody, which stores the quads
 * relative to the position, registers the hit rectangle and tests contact with the player; Draw
 * only puts the stored quads on screen. One counter serves all states, so each change of state has
 * to leave it as the next one expects. The second boss replaces only the announcement and the
 * defeat steps.
 */
#include "minigame/actors/boss.h"

#include <algorithm>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/boss_parts.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/spawn.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/stage_loop.h"
#include "platform/d3d/d3d.h"

namespace d3d = plat::d3d;

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Keeps the low 8 bits of each channel, so 256 turns into 0 instead of full; callers have to stay
// within 0 to 255.
uint32_t Argb(int a, int r, int g, int b) {
    return uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}

// The parts bob with the body: by body cell 0, 1, 2.
int32_t PartBob(int32_t bodyCell) {
    static constexpr int32_t bob[3] = {0, 16, -24};
    return bodyCell >= 0 && bodyCell < 3 ? bob[bodyCell] : 0;
}

void PlayMusic(CGameContext* context, int entry) {
    if (CBgmPlayer* bgm = GetBgmPlayer()) bgm->Play(entry, context ? context->GetSoundDevice() : nullptr);
}

void QueueVoice(int entry, int priority) {
    if (CVoicePlayer* voice = GetVoicePlayer()) voice->Play(entry, priority);
}

} // namespace

// The clamp keeps the position small enough for a float to hold every whole pixel. Hit points grow
// by 8000 a level, 8000 at level 0 and 16000 at level 1, while the thresholds in Move are fixed
// numbers.
CBossA::CBossA(int x, int y, int) {
    this->x = static_cast<float>(ClampPosition(x));
    this->y = static_cast<float>(ClampPosition(y));
    kind = 8;
    hp = (GetGameLevel() + 1) * 8000;
}

CBossA::~CBossA() = default;

CTask* CBossA::GetTaskInGroup(unsigned index, bool* outEnd, int group) {
    return CTaskManager::Instance()->GetTaskAt(index, outEnd, group);
}

// Walks group 1 until the end is reported. An empty entry is passed over, and the result is null
// when there is no background, which callers have to test.
CStageLoopTask* CBossA::FindStageBackground() {
    for (unsigned n = 0;; ++n) {
        bool end = false;
        CTask* t = GetTaskInGroup(n, &end, 1);
        if (end) return nullptr;
        if (t && t->GetKind() == CStageLoopTask::kKind) return dynamic_cast<CStageLoopTask*>(t);
    }
}

void CBossA::Move(CGameContext* context) {
    // The state on entry decides about drawing at the bottom, so a frame that changes state, for
    // example to kDying, still shows the body.
    const int32_t entered = state;
    switch (state) {
    case kLoading:
        LoadActorTexture(context, texture, TextureName());
        if (GetTimeLeft() > 1 && GetPlayerLives() > 0 && !IsReplayPlaying()) PlayMusic(context, 1);
        state = kSettingUpStage;
        return;
    case kSettingUpStage:
        if (CStageLoopTask* bg = FindStageBackground()) {
            bg->Select(1, 600, 2528);
            bg->loopEnd = 1568;
            bg->loopRestart = 1440;
            bg->loop = true;
        }
        state = kPlacingArmour;
        return;
    case kPlacingArmour: {
        const int32_t xi = TruncToInt(x), yi = TruncToInt(y);
        // Places the 13 parts from the last row to the first, offset from the boss's own position.
        // The handles kept in children are what the next state waits on.
        for (int row = 12; row >= 0; --row) {
            const int32_t* p = BossPartPlacements[row];
            CSharedHandle<CTask> part(new CBossArmorPart(p[2], p[3], xi + p[0], yi + p[1]));
            AddTask(part, 1);
            children.push_back(part);
        }
        state = kWaitingForArmour;
        return;
    }
    case kWaitingForArmour:
        // Goes on only when no part has hit points left; an empty handle counts as gone.
        for (auto& child : children)
            if (child.Get() && child.Get()->GetHp(0) != 0) return;
        bodyCell = 0;
        vulnerable = false;
        bodyColour = 0;
        counter = 0;
        state = kRevealing;
        return;
    case kRevealing:
        // Steps of 4 make a timeline: below 256 a white shape fades in, below 512 the white drains
        // away, and from 512 on t counts single frames.
        counter += 4;
        if (counter < 256) {
            bodyColour = Argb(counter, 255, 255, 255);
        } else if (counter < 512) {
            // Clearing the list makes this happen once, in the first frame of this stretch. It
            // also leaves children empty for the attacks.
            if (!children.empty()) {
                for (auto& child : children)
                    if (child.Get()) child.Get()->Damage(-99999, -99999);
                children.clear();
            }
            // Falls from 255 at counter 256 to 3 at counter 508. Draw adds this colour to the
            // picture, so the texture emerges from plain white.
            const int c = (511 - counter) % 256;
            bodyColour = Argb(255, c, c, c);
        } else {
            const int32_t t = (counter - 512) / 4;
            if (t >= 30 && t < 120) {
                // The look flashes on three times, for t 31 to 44, 61 to 74 and 91 to 104, before
                // it stays at 2 from t = 120.
                look = (30 < t && t < 45) || (60 < t && t < 75) || (90 < t && t < 105) ? 1 : 0;
            } else if (t == 120) {
                AnnounceFight();
                look = 2;
                counter = 0;
                // The tens digit of the score picks the first direction: 120 gives 12, even, and
                // starts to the right; 130 starts to the left.
                vx = (GetScore() / 10) % 2 == 0 ? 2.0f : -2.0f;
                vy = -12.0f;
                state = kWindingUp;
            }
        }
        BuildBody(true, kOpaqueWhite);
        AddTaskToLayer(this, 4);
        return;
    case kTurning:
        // Runs straight on into the wind-up, so the turn costs no frame and the body is still
        // drawn.
        look = hp < 5333 ? 3 : 2;
        vulnerable = false;
        // Reverses only when moving outwards beyond 600 or 200, so a boss already on its way back
        // is not turned again.
        if (vx > 0.0f && x > 600.0f)
            vx = -2.0f;
        else if (vx < 0.0f && x < 200.0f)
            vx = 2.0f;
        vy = -12.0f;
        counter = 0;
        state = kWindingUp;
        [[fallthrough]];
    case kWindingUp:
        // The counter moves only when the animation completes a cycle, every 15 calls. The fourth
        // cycle ends the wind-up, and the counter then holds the number of leaps, 2.
        if (StepAnimation() && ++counter > 3) {
            counter = 2;
            state = kLeaping;
        }
        BuildBody(true, kOpaqueWhite);
        AddTaskToLayer(this, 3);
        return;
    case kLeaping:
        bodyCell = 0;
        x += vx;
        y += vy;
        // From -12 up past 12 in steps of 0.4 takes about 60 frames, which brings the body back to
        // nearly its starting height.
        vy = static_cast<float>(vy + 0.4);
        if (vy > 12.0f) {
            // Landing starts at cell 1, so its animation wraps after two cells, 10 calls.
            bodyCell = 1;
            state = kLanding;
        }
        break;
    case kLanding:
        if (StepAnimation()) {
            // The first landing leaves 1 and leaps again; the second leaves 0 and chooses an
            // attack.
            if (--counter > 0) {
                vy = -12.0f;
                state = kLeaping;
            } else if (hp > 10666) {
                counter = 420;
                state = kAttackingWithBombers;
            } else if (hp < 5333) {
                counter = 0;
                // Beam and orbiters start only when no child of an earlier attack is left;
                // otherwise the boss turns and leaps again. The bombers are not kept in children
                // and need no such test.
                state = PruneChildren() ? kAttackingWithBeam : kTurning;
            } else {
                counter = 160;
                state = PruneChildren() ? kAttackingWithOrbiters : kTurning;
            }
        }
        break;
    case kAttackingWithBombers:
    case kAttackingWithOrbiters:
    case kAttackingWithBeam:
        // Hit points are tested only in the attack states. The break, unlike a return, lets the
        // body be built for this frame too.
        if (hp <= 0) {
            Defeat(context);
            break;
        }
        if (state == kAttackingWithBombers    ? AttackBombers()
            : state == kAttackingWithOrbiters ? AttackOrbiters()
                                              : AttackBeam())
            state = kTurning;
        break;
    case kDying:
        Dying();
        return;
    default:
        return;
    }
    if (entered >= kLeaping && entered <= kAttackingWithBeam) {
        BuildBody(true, kOpaqueWhite);
        AddTaskToLayer(this, 3);
    }
}

// The state is set last, because the test for the beam still needs the attack that was running.
void CBossA::Defeat(CGameContext* context) {
    AddScore(30000);
    AfterDefeatScore();
    // The beam attack starts with an empty list, so the first child is the beam.
    if (state == kAttackingWithBeam && !children.empty() && children.front().Get())
        children.front().Get()->Damage(-999, 99999);
    PruneChildren();
    DefeatSounds(context);
    counter = 180;
    state = kDying;
}

void CBossA::DefeatSounds(CGameContext* context) {
    if (!IsReplayPlaying()) PlayMusic(context, 0);
    QueueVoice(2, 0);
}

void CBossA::AnnounceFight() {
    if (GetPlayerLives() > 0) {
        QueueVoice(18, 0);
        SetDialogueCue(13, 18);
    }
}

// From 180 the counter gives 179 frames of sinking and fading, with alpha falling from 179 to 1,
// and the next call finishes the task.
void CBossA::Dying() {
    y += 1.0f;
    if (--counter > 0) {
        // One draw decides; the offsets are drawn y first, each in its own statement.
        if (Random() % 8 == 0) {
            const int oy = Random() % 256 - 128;
            const int ox = Random() % 256 - 128;
            AddExplosion(TruncToInt(x) + ox, TruncToInt(y) + oy, 0);
        }
        look = 4;
        // With look 4 this keeps the hit rectangle registered while the body sinks.
        vulnerable = true;
        // Cancels a hit flash in every frame, as Draw would otherwise show the body in white
        // instead of the fading colour.
        flash = -1;
        const uint32_t c = Argb(std::min(counter, 255), 0, 0, 0);
        bodyColour = c;
        BuildBody(false, c);
        AddTaskToLayer(this, 2);
        return;
    }
    finished = true;
    state = kEnded;
    OnDyingEnd();
}

void CBossA::OnDyingEnd() {
    if (GetPlayerLives() > 0) {
        QueueVoice(20, 5);
        SetDialogueCue(15, 20);
    }
    // With the loop off, the background is no longer held in the stretch set up at the start of
    // the fight.
    if (CStageLoopTask* bg = FindStageBackground()) bg->loop = false;
    SetStageProgress(kStageBossBeaten);
}

// Holds each of the three cells for 5 calls and returns true on the call that wraps to cell 0, so
// a full cycle takes 15.
bool CBossA::StepAnimation() {
    if (++animCounter > 4) {
        animCounter = 0;
        if (++bodyCell >= 3) {
            bodyCell = 0;
            return true;
        }
    }
    return false;
}

// Rebuilds everything Draw needs. The body is scaled by 1.3 around the anchor, while the parts
// keep their size. Parts are drawn in the order they are added, so later ones cover earlier ones.
void CBossA::BuildBody(bool modulate, uint32_t partColour) {
    const CSpriteCell& b = Cells()[bodyCell >= 0 && bodyCell < 3 ? bodyCell : 0];
    const double x0 = (b.anchorX - b.width * 0.5) * 1.3, y0 = (b.anchorY - b.height * 0.5) * 1.3;
    const double x1 = x0 + (b.right - b.left) * 1.3, y1 = y0 + (b.bottom - b.top) * 1.3;
    const double cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        bodyCorners[2 * i] = static_cast<float>(cx[i]);
        bodyCorners[2 * i + 1] = static_cast<float>(cy[i]);
    }
    CellTexRect(b, false, bodyUv);

    parts.clear();
    switch (look) {
    case 1:
    case 2:
        AddPartQuad(9, partColour, modulate);
        AddPartQuad(8, partColour, modulate);
        break;
    case 3:
        AddPartQuad(5, partColour, modulate);
        AddPartQuad(4, partColour, modulate);
        break;
    case 4:
        AddPartQuad(7, partColour, modulate);
        AddPartQuad(6, partColour, modulate);
        break;
    default:
        break;
    }
    const int32_t xi = TruncToInt(x), yi = TruncToInt(y);
    const RECT box = BoxAt(xi, yi, kHitBox);
    // Looks 0 and 1 belong to the reveal and get no hit rectangle, whatever vulnerable says.
    if (look >= 2 && look <= 4) {
        AddPartQuad(3, partColour, modulate);
        AddPartQuad(2, partColour, modulate);
        if (!vulnerable) {
            AddPartQuad(0, partColour, modulate);
        } else {
            AddPartQuad(1, partColour, modulate);
            // Has to be added again in every frame in which the boss can be hit; part 1 in place
            // of part 0 shows that it can.
            CGameState::Instance()->hitIndex.AddRect(box, this, 0x7FFF);
        }
    }
    if (flash > 0) --flash;
    // Relies on the order of the state values. The state may have changed earlier in this call, so
    // a boss just defeated no longer touches the player.
    if (state >= kTurning && state <= kAttackingWithBeam && !(GetPlayerFlags() & 8)) {
        RECT player{};
        GetPlayerHitRect(&player, 0);
        if (RectsOverlap(player, box)) PushGameEvent(2);
    }
}

// Part n uses cell n + 3, as the first three cells are the body. The halves are whole numbers: a
// width of 65 moves the part by 32.
void CBossA::AddPartQuad(int part, uint32_t colour, bool modulate) {
    if (part < 0 || part > 9) return;
    const CSpriteCell& c = Cells()[part + 3];
    const int32_t x0 = BossPartOffsets[part][0] - c.width / 2 + c.anchorX;
    const int32_t y0 = BossPartOffsets[part][1] - c.height / 2 + c.anchorY + PartBob(bodyCell);
    const int32_t x1 = x0 + (c.right - c.left), y1 = y0 + (c.bottom - c.top);
    SpriteQuad q{};
    const int32_t cx[4] = {x0, x1, x0, x1}, cy[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        q.corners[2 * i] = static_cast<float>(cx[i]);
        q.corners[2 * i + 1] = static_cast<float>(cy[i]);
        q.colours[i] = colour;
    }
    CellTexRect(c, false, q.uv);
    q.modulate = modulate;
    parts.push_back(q);
}

// A use count of 1 means that only this list still holds the task, so it is dropped. Returns true
// when nothing is left.
bool CBossA::PruneChildren() {
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const CSharedHandle<CTask>& h) { return h.UseCount() <= 1; }),
                   children.end());
    return children.empty();
}

bool CBossA::AttackBombers() {
    vulnerable = true;
    // Counting down from 420, the multiples of 10 from 420 to 130 release 30 bombers; the
    // remaining frames are a pause in which the boss can still be hit.
    if (counter > 120 && counter % 10 == 0) {
        const uint32_t r = random.Next() >> 1;
        AddTask(CSharedHandle<CTask>(
                    new CBossBomber(TruncToInt(x), TruncToInt(y) + 130, int32_t(r % 900) - 50, 700)),
                1);
    }
    return --counter < 0;
}

bool CBossA::AttackOrbiters() {
    vulnerable = true;
    // From 160 down to 70 this makes 10 orbiters. They stay in children, so the next landing can
    // tell whether any are left.
    if (counter > 60 && counter % 10 == 0) {
        CSharedHandle<CTask> orbiter(new CBossOrbiter(random.Next() >> 1));
        AddTask(orbiter, 1);
        children.push_back(orbiter);
    }
    return --counter < 0;
}

bool CBossA::AttackBeam() {
    vulnerable = true;
    // The counter is only a flag here: 0 fires the beam, 1 waits for it to go.
    if (counter == 0) {
        if (CSePlayer* se = GetSePlayer()) se->Play(7, 0, 0);
        CSharedHandle<CTask> beam(new CBossBeam(TruncToInt(x), TruncToInt(y) + 140));
        AddTask(beam, 1);
        children.push_back(beam);
        counter = 1;
        return false;
    }
    // Tested before pruning, so the attack ends on the call after the beam has left the list.
    if (children.empty()) return true;
    PruneChildren();
    return false;
}

void CBossA::Draw(CD3DDevice* device) {
    if (!texture.Get()) return;
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) sx[i] = x + bodyCorners[2 * i], sy[i] = y + bodyCorners[2 * i + 1];
    // During a hit flash, white is added to the picture and its alpha is taken alone, which gives
    // a solid white shape. Otherwise bodyColour tints it, and its alpha fades it.
    if (flash > 0)
        DrawSpriteQuad(device, texture, sx, sy, bodyUv, kOpaqueWhite, d3d::kTopAdd, d3d::kTopSelectArg1);
    else
        DrawSpriteQuad(device, texture, sx, sy, bodyUv, bodyColour, d3d::kTopAdd, d3d::kTopModulate);
    for (const SpriteQuad& q : parts) {
        for (int i = 0; i < 4; ++i) sx[i] = x + q.corners[2 * i], sy[i] = y + q.corners[2 * i + 1];
        // In the fight a part is multiplied by white and keeps its own colours. While dying it
        // gets the black of falling alpha added, so it fades along with the body.
        if (q.modulate)
            DrawSpriteQuad(device, texture, sx, sy, q.uv, q.colours[0], d3d::kTopModulate,
                           d3d::kTopSelectArg1);
        else
            DrawSpriteQuad(device, texture, sx, sy, q.uv, q.colours[0], d3d::kTopAdd, d3d::kTopModulate);
    }
}

// The second boss.

CBossA2::CBossA2(int x, int y, int unused) : CBossA(x, y, unused) {}

void CBossA2::AnnounceFight() {
    if (GetPlayerLives() > 0) {
        QueueVoice(19, 0);
        SetDialogueCue(14, 19);
    }
}

// Defeat calls this right after the score is added and before the sounds, so the clock and the
// collisions are off from the defeat on.
void CBossA2::AfterDefeatScore() {
    SetClockStopped(true);
    SetCollisionEnabled(false);
}

// Leaves the music as it is, where the first boss changes it.
void CBossA2::DefeatSounds(CGameContext*) {
    QueueVoice(4, 0);
}

// Replaces the first boss's ending completely: no voice, no change to the background loop or the
// stage progress from here, only the event.
void CBossA2::OnDyingEnd() {
    PushGameEvent(3);
}

// Reads three values, so the array has to hold at least that many; the constructor makes no use of
// the third.
CTask* CreateBossA(const int32_t* values) {
    return new CBossA(values[0], values[1], values[2]);
}

CTask* CreateBossA2(const int32_t* values) {
    return new CBossA2(values[0], values[1], values[2]);
}

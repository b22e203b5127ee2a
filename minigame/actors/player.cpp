/*
 * Runs a playable character frame by frame through a state machine: loading, then either play with
 * its spin-outs and respawns, or a looping preview. MoveFrame first lets CheckPlayEnd end play and
 * publish power, lives and speed step to the game state, then performs the step of the current
 * state, and last records position and flags. Items and hits arrive as queued events, which are
 * applied in play and thrown away at the start and during the spin-out. Derived characters supply
 * the attack, the preview step and the sprite tables.
 */
#include "minigame/actors/player.h"

#include "minigame/actors/actor_math.h"
#include "minigame/actors/amvi.h"
#include "minigame/actors/cavrel.h"
#include "minigame/actors/dwessa.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/eklune.h"
#include "minigame/actors/hesmor.h"
#include "minigame/actors/irvu.h"
#include "minigame/actors/jorva.h"
#include "minigame/actors/lomva_nevu.h"
#include "minigame/actors/zelbo.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"

namespace d3d = plat::d3d;

namespace {

void PlayVoice(int index, int priority) {
    if (CVoicePlayer* v = GetVoicePlayer()) v->Play(index, priority);
}

// Reads every queued event, which empties the queue.
void DrainGameEvents() {
    for (int k = 0; GetGameEvent(k) != -1; ++k) {
    }
}

template <class T> void Spawn(T* task, int group) {
    AddTask(CSharedHandle<CTask>(task), group);
}

// The character in a handle of her own class (which gives the handle her size), seen as a task.
template <class T> CSharedHandle<CTask> MakeCharacter(bool preview) {
    return CSharedHandle<CTask>(CSharedHandle<T>(new T(preview)));
}

} // namespace

CPlayerCharacter::CPlayerCharacter(bool preview, const CCharacterTables& tables)
    : preview(preview), tables_(&tables) {
    kind = 1;
    x = 400.0f;
    y = 400.0f;
}

CPlayerCharacter::~CPlayerCharacter() = default;

void CPlayerCharacter::Move(CGameContext* context) {
    MoveFrame(context);
}

void CPlayerCharacter::Draw(CD3DDevice* device) {
    DrawCommon(device);
}

// CheckPlayEnd comes before the switch because it can change the state: while collisions are on, a
// character that has just lost its last life is set to kEnded there, before kRespawning can bring
// it back. The flags are published last, once the state has set them for this frame.
void CPlayerCharacter::MoveFrame(CGameContext* context) {
    CGameState& s = *CGameState::Instance();
    CheckPlayEnd();
    switch (state) {
    case kStarting: {
        LoadActorTexture(context, texture, Tables().texture);
        ResetPlayerHistory(0, 0);
        s.playerFlags = 0;
        s.collisionEnabled = true;
        invulnerableTimer = 0;
        previewCounter = 0;
        StartCharacter();
        state = preview ? kPreviewing : kPlaying;
        break;
    }
    case kPlaying:
        // Cleared every frame, so whatever still applies, such as the value 8 of an invulnerable
        // character, has to be set again by the calls below.
        flags = 0;
        scale = 1.0f;
        alpha = 255;
        if (HandleGameEvents()) state = kDown;
        MoveAndAttack();
        CycleSpeed();
        UpdateSpriteQuad();
        if (!(invulnerableTimer > 0 && invulnerableTimer % 4 == 0)) AddTaskToLayer(this, 3);
        break;
    case kDown:
        if (StepSpinOut()) state = kRespawning;
        UpdateSpriteQuad();
        AddTaskToLayer(this, 3);
        break;
    case kRespawning:
        Respawn();
        state = kPlaying;
        break;
    case kPreviewing: {
        // The preview counts the cooldown here because FireKeyReady counts it only while key 0 is
        // held.
        CountDown(fireCooldown);
        const int32_t cycle = Tables().previewFrames;
        ++previewCounter;
        if (previewCounter >= cycle || previewCounter < 0) previewCounter = 0;
        flags = 0;
        scale = 1.0f;
        alpha = 255;
        PreviewStep();
        UpdateSpriteQuad();
        AddTaskToLayer(this, 4);
        break;
    }
    default:
        break;
    }
    PushPlayerHistory(ix, iy);
    s.playerFlags = static_cast<int32_t>(flags);
}

void CPlayerCharacter::MoveAndAttack() {
    MoveByInput(4, 8);
    Attack(false);
}

void CPlayerCharacter::HoldAt(float px, float py) {
    x = px;
    y = py;
    ix = TruncToInt(px);
    iy = TruncToInt(py);
}

void CPlayerCharacter::CheckPlayEnd() {
    CGameState& s = *CGameState::Instance();
    if (state > kStarting && state != kPreviewing) {
        // Turning collisions off also blocks the first two branches below, which keeps them from
        // opening a second result screen on the next frame. A score ranked 1 replaces the given
        // voice with voice 21.
        auto endPlay = [&](int resultKind, int endVoice) {
            const bool newBest = GetRanking().GetRank(GetGameMode(), GetGameLevel(), GetScore()) == 1;
            s.collisionEnabled = false;
            s.hudVisible = false;
            OpenResultScreen(resultKind, 180, 360);
            PlayVoice(newBest ? 21 : endVoice, 9);
        };
        // Time is tested before lives, so if both run out together the result is kind 1. The state
        // is left alone here: a playing character can still be steered, though FireKeyReady now
        // refuses its shots.
        if (s.timeLeftMs <= 0 && s.collisionEnabled) {
            endPlay(1, 0);
        } else if (lives <= 0 && s.collisionEnabled) {
            endPlay(0, 1);
            state = kEnded;
        } else if (stageClear) {
            endPlay(2, 23);
            state = kEnded;
        } else if (IsKeyPressed(2)) {
            RequestScene(kScenePause);
        }
    } else if (state == kStarting) {
        DrainGameEvents();
    }
    s.playerPower = power;
    s.playerLives = lives;
    s.playerSpeedStep = speedLevel;
}

// Events are applied in queue order, and the order matters: at power 0, an item ahead of a hit
// raises power to 1, so the hit takes the power and not a life. A break inside the switch leaves
// only the current event.
bool CPlayerCharacter::HandleGameEvents() {
    bool down = false;
    bool hitTaken = false;
    for (int k = 0;; ++k) {
        const int event = GetGameEvent(k);
        if (event == -1) break;
        switch (event) {
        case 1:
            if (GetTimeLeft() <= 0) break;
            PlaySe(11, 2);
            if (++power > 3) {
                power = 3;
                AddScore(3000);
                SetBonusValue(3000);
            } else {
                PlayVoice(6, 0);
                SetDialogueCue(1, 6);
            }
            break;
        case 2:
            // One hit counts per call, so two hits queued in one frame cannot first strip the
            // power and then bring the character down.
            if (hitTaken || !IsCollisionEnabled()) break;
            hitTaken = true;
            PlaySe(12, 2);
            if (power > 0) {
                invulnerableTimer = 300;
                power = 0;
                PlayVoice(8, 0);
                SetDialogueCue(3, 8);
            } else {
                flags |= 8;
                Spawn(new CDownBurst(TruncToInt(x), TruncToInt(y), 0, 0, 3), 1);
                downTimer = 6;
                PlayVoice(22, 8);
                SetDialogueCue(17, 22);
                down = true;
            }
            break;
        case 3:
            stageClear = true;
            break;
        default:
            break;
        }
    }
    return down;
}

bool CPlayerCharacter::MoveByInput(int bankDelay, int levelLeaveDelay) {
    float dx = static_cast<float>(GetInputX());
    float dy = static_cast<float>(GetInputY());
    // Shortens diagonals to about the straight speed: at speed 6 each axis moves 4.2, a length of
    // about 5.9.
    if (dx != 0.0f && dy != 0.0f) {
        dx *= 0.7f;
        dy *= 0.7f;
    }

    // Banking: a new pose waits bankDelay frames before it steps again; at rest the level pose waits.
    if (pose != poseSeen) {
        poseSeen = pose;
        poseTimer = bankDelay;
    } else if (dx == 0.0f && pose == 0) {
        poseSeen = 0;
        poseTimer = bankDelay;
    } else {
        CountDown(poseTimer);
        if (poseTimer < 0) {
            // {next pose, or -1 to stay; whether the timer takes levelLeaveDelay} by pose.
            struct Step {
                int32_t next;
                bool leaveLevel;
            };
            // Entries are indexed by the present pose: 0 level, 1 and 2 left, 3 and 4 right.
            // Holding left from full right walks 4, 3, 0, 1, 2 and stays there, because the entry
            // for 2 is -1.
            static constexpr Step left[5] = {{1, true}, {2, false}, {-1, false}, {0, false}, {3, false}};
            static constexpr Step right[5] = {{3, true}, {0, false}, {3, false}, {4, false}, {-1, false}};
            static constexpr Step rest[5] = {{0, false}, {0, false}, {1, false}, {0, false}, {3, false}};
            const Step& step = (dx < 0.0f   ? left
                                : dx > 0.0f ? right
                                            : rest)[pose >= 0 && pose < 5 ? pose : 0];
            if (step.next >= 0) {
                pose = step.next;
                poseTimer = step.leaveLevel ? levelLeaveDelay : bankDelay;
                animIndex = 0;
            } else {
                poseTimer = -1;
            }
        }
    }

    const bool moved = dx != 0.0f || dy != 0.0f;
    x += dx * speed;
    x = x < 0.0f ? 0.0f : (x > 800.0f ? 800.0f : x);
    y += dy * speed;
    y = y < 0.0f ? 0.0f : (y > 600.0f ? 600.0f : y);
    ix = TruncToInt(x);
    iy = TruncToInt(y);

    if (invulnerableTimer > 0) {
        --invulnerableTimer;
        flags |= 8;
    }

    const int32_t before = puffCounter;
    CountDown(puffCounter);
    if (before < 0) Spawn(new CSmokePuff(ix, iy + 50), 2);
    return moved;
}

// The countdown comes before the collision test, so it goes on while shots are refused. A fresh
// press ignores the cooldown; a held key waits until it falls below 0.
bool CPlayerCharacter::FireKeyReady(bool inPreview) {
    if (IsKeyHeld(0)) CountDown(fireCooldown);
    if (!IsCollisionEnabled() && !inPreview) return false;
    return IsKeyPressed(0) || fireCooldown < 0;
}

bool CPlayerCharacter::FireNormalShot(int variant, bool inPreview) {
    if (!FireKeyReady(inPreview)) return false;
    if (!inPreview) PlaySe(4, 2);
    Spawn(new CPlayerShot(ix, iy - 36, 15.0f, 0, variant), 2);
    if (power == 0) {
        flashVariant = flashVariant >= 0 && flashVariant < 2 ? flashVariant + 1 : 0;
        Spawn(new CMuzzleFlash(1, -84, flashVariant), 2);
    }
    fireCooldown = 6;
    return true;
}

// The speed is rewritten from speedLevel on every call, and a third press wraps it to 0. MoveFrame
// calls this after the move, so a new speed acts from the next frame.
bool CPlayerCharacter::CycleSpeed() {
    const bool pressed = IsKeyPressed(1);
    if (pressed) ++speedLevel;
    if (speedLevel == 1) {
        speed = 8.0f;
    } else if (speedLevel == 2) {
        speed = 10.0f;
    } else {
        speedLevel = 0;
        speed = 6.0f;
    }
    return pressed;
}

// The sinking lasts about 66 frames: scale loses 0.015 a frame and drops below 0.01 while alpha,
// losing 3 a frame, is still near 57. The life is taken on the call that returns true, so the
// caller must then leave the state, or the next call would take another.
bool CPlayerCharacter::StepSpinOut() {
    flags = 8;
    DrainGameEvents();
    CountDown(downTimer);
    if (downTimer < 0) {
        downTimer = -1;
        y += 2.5f;
        ix = TruncToInt(x);
        iy = TruncToInt(y);
        scale -= 0.015f;
        angle = (angle + 0x1000) & 0xFFFF;
        alpha -= 3;
    }
    if (scale < 0.01f || alpha < 0) {
        alpha = 0;
        --lives;
        scale = 0.01f;
        return true;
    }
    return false;
}

void CPlayerCharacter::Respawn() {
    x = y = 400.0f;
    ix = iy = 400;
    flags = 8;
    angle = 0;
    scale = 1.0f;
    alpha = 255;
    invulnerableTimer = 300;
    PlayVoice(5, 0);
    SetDialogueCue(0, 5);
}

void CPlayerCharacter::UpdateSpriteQuad() {
    const CCharacterTables& t = Tables();
    const int32_t p = pose >= 0 && pose < 5 ? pose : 0;
    const int32_t* row = t.rows[p];
    int32_t length = 0;
    while (row[length] != -1) ++length;
    // Rows differ in length by pose, so an index kept from a longer row is brought back to 0
    // before it is used.
    if (animIndex < 0 || animIndex >= length) animIndex = 0;
    if (++animTick >= 2) {
        animTick = 0;
        if (++animIndex >= length) animIndex = 0;
    }
    const int32_t n = row[animIndex];
    const CSpriteCell& c = t.sprites[n >= 0 && n < t.spriteCount ? n : 0];

    AnchoredCellCorners(corners, c);
    // The rotation needs the upright corners just built: elements 0, 1, 2 and 5 are their left,
    // top, right and bottom. Scaling then works about the anchor, since the corners are offsets
    // from x and y.
    if (angle != 0) RotatedCorners(corners, corners[0], corners[1], corners[2], corners[5], angle);
    if (scale != 1.0f)
        for (float& v : corners) v *= scale;
    CellUv(uv, c);
}

void CPlayerCharacter::DrawCommon(CD3DDevice* device) {
    const uint32_t a = static_cast<uint32_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
    DrawEffectQuad(device, texture, x, y, corners, uv, a << 24 | 0xFFFFFFu);
}

CPlayerCharacter* AsPlayerCharacter(CTask* task) {
    if (!task || task->GetKind() != 1) return nullptr;
    return dynamic_cast<CPlayerCharacter*>(task);
}

void CreatePlayerCharacter(CSharedHandle<CTask>& handle, int index, bool preview) {
    handle.Release();
    if (index < 0 || index > 9) return;
    using Maker = CSharedHandle<CTask> (*)(bool);
    // The position in this table is the character's index, so reordering the entries changes which
    // character an index creates.
    static constexpr Maker makers[10] = {
        MakeCharacter<CDwessaPlayer>, MakeCharacter<CCavrelPlayer>, MakeCharacter<CHesmorPlayer>,
        MakeCharacter<CJorvaPlayer>,  MakeCharacter<CLomvaPlayer>,  MakeCharacter<CNevuPlayer>,
        MakeCharacter<CIrvuPlayer>,   MakeCharacter<CAmviPlayer>,   MakeCharacter<CZelboPlayer>,
        MakeCharacter<CEklunePlayer>,
    };
    handle = makers[index](preview);
}

/*
 * Flies a character whose options are tasks of their own, placed along a record of her path. Each
 * frame Attack fires her shot and then calls UpdateOptions, which records the path, creates or
 * ends options, writes their positions and leaves a fire request in them. An option acts on that
 * request in its own Move by adding a shot task, which flies until it leaves the field or hits
 * something. The character holds handles to her options but none to their shots.
 */
#include "minigame/actors/jorva.h"

#include <algorithm>
#include <iterator>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/angle.h"
#include "minigame/game/play/accessors.h"

namespace {

constexpr const char* kTextureName = "tex/msJorva.cz2";
constexpr float kTexels = 512.0f;
constexpr int kOptionSprite = 9;
constexpr int kShotSprite = 10;

} // namespace

// ---- the character ----

namespace {
const CCharacterTables kTables = {
    kTextureName, JorvaSprites, std::size(JorvaSprites), CPoseRows<1, 3>::rows, 150.0f, 400.0f, 240, 120};
} // namespace

CJorvaPlayer::CJorvaPlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

CJorvaPlayer::~CJorvaPlayer() {
    // Her options go with her: without her they would stay where they were last placed (in the character
    // select, over the next character's preview).
    for (CSharedHandle<CJorvaOption>& o : options) {
        if (CJorvaOption* option = o.Get()) option->End();
        o.Release();
    }
}

void CJorvaPlayer::StartCharacter() {
    // The history starts where she stands, so that nothing aims at the corner of the field; her own
    // position goes into it at the end of this frame as well.
    ResetPlayerHistory(TruncToInt(x), TruncToInt(y));
    if (preview) {
        x = Tables().previewX;
        speed = PreviewSpeed;
    }
    ix = TruncToInt(x);
    iy = TruncToInt(y);
    // Filling the whole trail gives options created before she has flown 45 recorded moves a real
    // place to stand, on her starting point, instead of (0, 0).
    trail.fill(Point{x, y});
}

void CJorvaPlayer::Attack(bool inPreview) {
    if (inPreview) {
        if (power == 0) {
            FireNormalShot(0, true);
            UpdateOptions(false, false);
        } else {
            // The preview swings without a pause, so it counts as moving in each frame and the
            // trail keeps advancing without any input.
            const bool fired = FireNormalShot(1, true);
            UpdateOptions(true, fired);
        }
        return;
    }
    // The base has just moved her by this frame's input; a direction given is what counts as moving.
    const bool moved = GetInputX() != 0 || GetInputY() != 0;
    bool fired = false;
    if (power > 0)
        fired = FireNormalShot(1, false);
    else
        FireNormalShot(0, false);
    UpdateOptions(moved, fired);
}

void CJorvaPlayer::PreviewStep() {
    // The speed field carries her signed horizontal speed here.
    x += speed;
    // Stopping on the limit before turning keeps her inside the range: from 212 a step of 4 gives
    // 216, which becomes 214 with speed -4, and the next frame gives 210.
    if (x > PreviewRight) {
        x = PreviewRight;
        speed = -speed;
    } else if (x < PreviewLeft) {
        x = PreviewLeft;
        speed = -speed;
    }
    y = Tables().previewY;
    ix = TruncToInt(x);
    iy = TruncToInt(y);
    // The division is whole: with 120 frames a level, counter 119 still gives power 0 and 120
    // gives power 2.
    power = 2 * (previewCounter / Tables().previewLevelFrames);
    Attack(true);
}

void CJorvaPlayer::UpdateOptions(bool moved, bool fired) {
    if (moved) {
        // The shift has to run from the back and before the new point is stored, or entries would
        // be overwritten before they are copied. The oldest point drops out.
        std::copy_backward(trail.begin(), trail.end() - 1, trail.end());
        trail[0] = Point{x, y};
    }

    if (power <= 0) {
        for (CSharedHandle<CJorvaOption>& o : options) {
            if (CJorvaOption* option = o.Get()) option->End();
            o.Release();
        }
    } else {
        // The highest level first: power 3 creates option 2, then 1, then 0.
        const int count = power >= 3 ? 3 : power;
        for (int k = count - 1; k >= 0; --k) {
            // An option that exists is kept, and nothing here removes one while power stays above
            // 0: falling from 3 to 1 leaves all three flying.
            if (options[k].Get()) continue;
            CSharedHandle<CJorvaOption> made(new CJorvaOption(ix, iy));
            AddTask(CSharedHandle<CTask>(made), 2);
            options[k] = made;
        }
    }

    int at = 0;
    for (CSharedHandle<CJorvaOption>& o : options) {
        CJorvaOption* option = o.Get();
        if (!option) break;
        // The places used are 15, 30 and 45, all within the 53 points of the trail; a wider
        // spacing needs a longer trail.
        at += kOptionSpacing;
        if (at >= kTrailLength) break;
        option->x = trail[static_cast<size_t>(at)].x;
        option->y = trail[static_cast<size_t>(at)].y;
        if (fired) option->fireRequest = true;
    }
}

// ---- the option ----

CJorvaOption::CJorvaOption(int x, int y) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
}

void CJorvaOption::Move(CGameContext* context) {
    if (GetPlayerLives() < 0) {
        End();
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, kTextureName);
        CellUv(uv, JorvaSprites[kOptionSprite], kTexels);
        state = kMoving;
    }
    if (state != kMoving) return;
    if (fireRequest) Fire();
    Pulse();
    AddTaskToLayer(this, 2);
}

void CJorvaOption::Fire() {
    AddTask(CSharedHandle<CTask>(new CJorvaOptionShot(TruncToInt(x), TruncToInt(y) - 16)), 2);
    fireRequest = false;
}

void CJorvaOption::Pulse() {
    // A step of 1024 in a turn of 65536 repeats after 64 frames. At phase 16384 the cosine is 0,
    // the scale 1.15 and the quad reaches 23 pixels to each side.
    phase = (phase + 1024) & 0xFFFF;
    scale = static_cast<float>((AngleCos(phase) + 1.0) * 0.15 + 1.0);
    const float left = -20.0f * scale, top = -20.0f * scale;
    const float right = left + 40.0f * scale, bottom = top + 40.0f * scale;
    const float plain[8] = {left, top, right, top, left, bottom, right, bottom};
    std::copy(plain, plain + 8, corners);
}

void CJorvaOption::End() {
    finished = true;
    state = kEnded;
}

// ---- the option's shot ----

CJorvaOptionShot::CJorvaOptionShot(int x, int y) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
}

void CJorvaOptionShot::Move(CGameContext* context) {
    if (GetPlayerLives() < 0) {
        finished = true;
        state = kEnded;
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, kTextureName);
        CellUv(uv, JorvaSprites[kShotSprite], kTexels);
        static constexpr float plain[8] = {-8.0f, -40.0f, 8.0f, -40.0f, -8.0f, 8.0f, 8.0f, 8.0f};
        std::copy(plain, plain + 8, corners);
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    if (OffField(x, y)) {
        finished = true;
        return;
    }
    // The hit square reaches 8 pixels around the position, though the picture extends 40 above it.
    // The test uses the position after this frame's step, and a hit spends the shot even when no
    // owner comes back with it.
    const int32_t hx = TruncToInt(x), hy = TruncToInt(y);
    CTask* owner = nullptr;
    int32_t id = 0;
    if (FindHitRect(RECT{hx - 8, hy - 8, hx + 8, hy + 8}, &owner, &id)) {
        if (owner) owner->Damage(id, 100);
        finished = true;
        return;
    }
    AddTaskToLayer(this, 4);
}

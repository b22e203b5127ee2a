/*
 * Runs the title scene as a small state machine: set up, intro, prompt, menu. The scene task
 * creates the picture, the logo and seven menu items as sub-tasks, then steers them by writing
 * their state, visible and selected fields directly. Each sub-task loads its textures on its first
 * Move, advances its animation on later ones, and queues itself on a layer for every frame in
 * which it should be drawn. Flying sprites are added from two timed tables and end themselves.
 * Setup must run first, because the later states use the handles it fills.
 */
#include "minigame/game/title.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "minigame/actors/effects.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/window.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/game_app.h"
#include "minigame/game/motion.h"

namespace d3d = plat::d3d;

const CSpriteCell TitleQuillrunAtlas[11] = {
    {299, 165, 434, 280, 0, 0, 161, 115}, {1, 281, 136, 361, 0, 0, 161, 115},
    {1, 363, 108, 478, 0, 0, 161, 115},   {164, 164, 297, 269, 0, 0, 161, 115},
    {164, 271, 278, 386, 0, 0, 161, 115}, {388, 282, 502, 372, 0, 0, 161, 115},
    {1, 164, 162, 279, 0, 0, 161, 115},   {110, 388, 217, 489, 0, 0, 161, 115},
    {280, 283, 371, 387, 0, 0, 161, 115}, {299, 1, 505, 163, 0, 0, 296, 162},
    {1, 1, 297, 162, 0, 0, 296, 162},
};

const CSpriteCell TitleCommonAtlas[18] = {
    {1, 226, 350, 260, 0, 0, 349, 34},    {352, 226, 473, 279, 57, 0, 226, 54},
    {201, 262, 322, 315, 57, 0, 226, 54}, {196, 420, 388, 473, 21, 1, 226, 54},
    {1, 429, 193, 482, 21, 1, 226, 54},   {1, 262, 199, 316, 18, 0, 226, 54},
    {1, 318, 199, 372, 18, 0, 226, 54},   {201, 365, 394, 418, 33, 1, 226, 54},
    {1, 374, 194, 427, 33, 1, 226, 54},   {446, 281, 492, 327, 0, 5, 226, 54},
    {201, 317, 247, 363, 0, 5, 226, 54},  {249, 317, 293, 363, 0, 5, 226, 54},
    {446, 329, 490, 375, 0, 5, 226, 54},  {1, 26, 486, 224, 31, 22, 550, 231},
    {324, 281, 383, 339, 1, 1, 60, 64},   {385, 281, 444, 339, 1, 1, 60, 64},
    {1, 1, 511, 24, 0, 0, 519, 23},       {488, 26, 497, 49, 510, 0, 519, 23},
};

// The plate is 550 wide but cut into two cells: the second starts 510 across and is 40 wide, and
// 510 + 40 = 550. Both must be drawn at the same position and scale to join up.
const CSpriteCell TitleLogoBaseAtlas[2] = {
    {1, 1, 511, 232, 0, 0, 550, 231},
    {1, 234, 41, 465, 510, 0, 550, 231},
};

// Rows must stay in ascending frame order, since only the next row is compared with the clock. The
// 9999 row is never spawned: the clock wraps after 280, so it just parks the index until then.
const CTitleLargeSpawn TitleLargeSpawns[10] = {
    {2, 300, 660, 6.4f, -2.0f, 10, 1.6f, false},    {4, 180, 182, 6.0f, -2.4f, 10, 1.1f, false},
    {6, 600, 260, 5.2f, -2.4f, 9, 1.6f, false},     {20, -100, 420, 6.4f, -2.4f, 9, 1.6f, false},
    {80, -200, 330, 5.2f, -2.0f, 10, 1.52f, false}, {126, 100, 718, 6.8f, -2.2f, 10, 1.82f, false},
    {162, -100, 494, 8.0f, -2.6f, 9, 1.3f, false},  {200, -240, 400, 5.6f, -2.0f, 10, 1.48f, true},
    {220, -200, 60, 5.6f, -1.6f, 9, 1.78f, false},  {9999, 700, -30, 0.4f, 4.0f, 9, 0.0f, false},
};

// Rows with zero velocity fly to the target and back; the others fly straight. The last row is an
// end marker, recognised by a frame above 9998, and must stay last.
const CTitleSmallSpawn TitleSmallSpawns[12] = {
    {370, 6, 900, 280, -8, 4, 0, 0, 0, 4, false},      {510, 1, 800, -150, 0, 0, 730, 180, 30, 2, false},
    {546, 0, 900, 220, 0, 0, 674, 480, 80, 2, false},  {552, 4, 600, -200, 0, 0, 400, 80, 240, 2, false},
    {724, 2, 920, -50, 0, 0, 700, 262, 200, 2, false}, {740, 6, 900, 480, -7, 3, 0, 0, 0, 4, false},
    {826, 5, 920, 520, 0, 0, 674, 490, 220, 2, false}, {870, 8, 400, -100, -3, 1.4f, 0, 0, 0, 2, false},
    {980, 7, 600, -200, 0, 0, 400, 80, 240, 2, false}, {1270, 3, 900, 220, 0, 0, 674, 470, 90, 2, false},
    {1480, 6, 900, 480, -7, 3, 0, 0, 0, 4, false},     {10359, 1, 0, 0, 0, 0, 0, 0, 0, 2, false},
};

// Each entry is x, y and the frames to hover there. The non-positive wait of the last entry is
// what marks it as the end of the path.
const CTitlePicture::Waypoint CTitlePicture::kWaypoints[3] = {{700, 180, 40}, {200, 40, 2}, {290, 400, -1}};

namespace {

constexpr float kTexels = 512.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Loads entry 0 of each named texture; handles stay empty without a device.
void LoadTextures(CGameContext* context,
                  std::initializer_list<std::pair<CSharedHandle<CTexture>*, const char*>> list) {
    for (const auto& [handle, name] : list) LoadActorTexture(context, *handle, name);
}

bool Loaded(const CSharedHandle<CTexture>& t) {
    return t.Get() && t.Get()->texture;
}

// Corners run top left, top right, bottom left, bottom right, as x, y pairs. Code that edits
// corners in place relies on that pairing.
void SetRect(CTitleQuad& q, float left, float top, float right, float bottom) {
    const float c[8] = {left, top, right, top, left, bottom, right, bottom};
    std::copy(c, c + 8, q.corners);
}

void DrawQuad(CD3DDevice* device, const CSharedHandle<CTexture>& texture, float x, float y,
              const CTitleQuad& q, uint32_t colour) {
    DrawEffectQuad(device, texture, x, y, q.corners, q.uv, colour);
}

void PlaySe(int index) {
    if (CSePlayer* se = GetSePlayer()) se->Play(index, 2, 0);
}

// Sets both the flag and the state, so a later Move no longer matches one of the running states.
void Finish(CTask* task) {
    task->state = CTask::kEnded;
    task->finished = true;
}

} // namespace

// The corners are relative to the position given at draw time, so a moving sprite needs no
// rebuild; only a change of scale or cell does.
CTitleQuad PlaceTitleSprite(const CSpriteCell& cell, float scale) {
    CTitleQuad q;
    AnchoredCellCorners(q.corners, cell, scale);
    CellUv(q.uv, cell);
    return q;
}

CTitleSpriteRecord LargeSpriteRecord(const CTitleLargeSpawn& s) {
    CTitleSpriteRecord r;
    r.mode = CTitleSpriteRecord::kStraight;
    r.startX = s.x;
    r.startY = s.y;
    r.startVx = s.vx;
    r.startVy = s.vy;
    r.sprite = s.sprite;
    r.layer = 1;
    r.scale = s.scale;
    r.flags = s.mirrored ? 1 : 0;
    return r;
}

CTitleSpriteRecord SmallSpriteRecord(const CTitleSmallSpawn& s) {
    CTitleSpriteRecord r;
    // Zero velocity on both axes selects the return trip. The row at frame 510 starts at (800,
    // -150) with no velocity, so it eases to (730, 180), hovers and returns; the row at 370 has
    // velocity (-8, 4) and goes straight.
    r.mode =
        (s.vx == 0.0f && s.vy == 0.0f) ? CTitleSpriteRecord::kThereAndBack : CTitleSpriteRecord::kStraight;
    r.startX = s.x;
    r.startY = s.y;
    r.startVx = s.vx;
    r.startVy = s.vy;
    r.targetX = s.targetX;
    r.targetY = s.targetY;
    r.wobbleFrames = s.wobbleFrames;
    r.sprite = s.sprite;
    r.layer = s.layer;
    r.scale = 1.0f;
    r.flags = s.mirrored ? 1 : 0;
    return r;
}

// Prefers the app that owns the context's window and falls back to the first main window in the
// registry. Returns false, with nothing closed, when neither exists.
bool RequestGameWindowClose(CGameContext* context) {
    const HWND window = context ? context->mainWindow : nullptr;
    CWindowAppInterface* found = nullptr;
    CWindowAppInterface* main = nullptr;
    for (const CWindowRegistry::Entry& e : CWindowRegistry::Instance()->Entries()) {
        if (!e.app) continue;
        // The test for a non-null window keeps a missing handle from matching an app whose own
        // handle is null.
        if (window && e.app->GetHwnd() == window) found = e.app;
        if (!main && e.app->IsMainWindow()) main = e.app;
    }
    if (!found) found = main;
    if (!found) return false;
    found->RequestClose();
    return true;
}

// ---- the flying sprites ----

CTitleSprite::CTitleSprite(const CTitleSpriteRecord& record) : record(record) {}
CTitleSprite::~CTitleSprite() = default;

// The loading call only prepares the sprite and returns without queueing it, so the first visible
// frame comes one Move later.
void CTitleSprite::Move(CGameContext* context) {
    switch (state) {
    case kLoading: {
        LoadTextures(context, {{&texture, "tex/tiQuillrun.cz2"}});
        x = record.startX;
        y = record.startY;
        vx = record.startVx;
        vy = record.startVy;
        const CSpriteCell& cell = TitleQuillrunAtlas[std::clamp(record.sprite, 0, 10)];
        quad = PlaceTitleSprite(cell, record.scale);
        // Swapping the left and right u coordinates mirrors the image while its corners stay put.
        if (record.flags & 1) std::swap(quad.uv[0], quad.uv[2]);
        // Margins are twice the unscaled cell size. Cell 10 is 296 wide, so its margin is 592 and
        // it survives from x = -592 to 1392. A straight flyer spawned outside its margins would
        // end on its first flying frame.
        marginX = 2.0f * static_cast<float>(cell.right - cell.left);
        marginY = 2.0f * static_cast<float>(cell.bottom - cell.top);
        if (record.mode == CTitleSpriteRecord::kThereAndBack) {
            goalX = record.targetX;
            goalY = record.targetY;
            state = kFlyingToTarget;
        } else {
            state = kFlyingStraight;
        }
        return;
    }
    case kFlyingStraight:
        x += vx;
        y += vy;
        if (x < -marginX || x > 800.0f + marginX || y < -marginY || y > 600.0f + marginY) {
            Finish(this);
            return;
        }
        drawn[0] = x;
        drawn[1] = y;
        break;
    case kFlyingToTarget:
    case kFlyingBack:
        // Both legs share this code; only the goal differs. The outward leg leads to the hover,
        // the return leg to a state that ends the sprite.
        if (EaseToward(x, y, goalX, goalY)) {
            if (state == kFlyingToTarget) {
                wait = record.wobbleFrames;
                phases[0] = phases[1] = 0;
                state = kHoveringAtTarget;
            } else {
                // This last position is still queued below; the next Move reaches the default case
                // and finishes the task.
                state = kFlownBack;
            }
        }
        drawn[0] = x;
        drawn[1] = y;
        break;
    case kHoveringAtTarget:
        // The hover offset goes into drawn, which is what Draw uses, while x and y keep serving as
        // the centre and as the start of the return flight.
        Wobble(phases, x, y, drawn);
        // The test comes after the decrement, so a count of 30 gives 31 hover frames.
        if (--wait < 0) {
            goalX = record.startX;
            goalY = record.startY;
            state = kFlyingBack;
        }
        break;
    default:
        Finish(this);
        return;
    }
    AddTaskToLayer(this, record.layer);
}

void CTitleSprite::Draw(CD3DDevice* device) {
    DrawQuad(device, texture, drawn[0], drawn[1], quad, kWhite);
}

// ---- the menu items ----

namespace {
// Entries 0 to 6 are the plain looks of the items and 7 to 11 the selected looks of items 2 to 6.
// Item 2 uses cells 11 and 7 when plain; selected, it reads entry 7 and gets cells 12 and 8. The
// second table matters only for items 0, 2 and 3, which have two parts.
constexpr int kFirstSprite[12] = {16, 0, 11, 9, 5, 3, 1, 12, 10, 6, 4, 2};
constexpr int kSecondSprite[12] = {17, 0, 7, 7, 5, 3, 1, 8, 8, 6, 4, 2};
} // namespace

CTitleMenuItem::CTitleMenuItem(int index, float x, float y) : index(index), homeX(x), homeY(y) {}
CTitleMenuItem::~CTitleMenuItem() = default;

void CTitleMenuItem::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadTextures(context, {{&texture, "tex/tiCommon.cz2"}});
        x = homeX;
        y = homeY;
        state = kShowing;
        return;
    }
    if (state != kShowing) return;
    // The selected choice pulses between 1.0 and 1.4 in steps of 0.02, about 20 frames each way.
    // Losing the selection resets it to normal size at once.
    if (index >= 2 && selected) {
        scale += scaleStep;
        if (scale > 1.4f) {
            scale = 1.4f;
            scaleStep = -0.02f;
        } else if (scale < 1.0f) {
            scale = 1.0f;
            scaleStep = 0.02f;
        }
    } else {
        scale = 1.0f;
    }
    // A new selection starts by growing. If the old step was still negative, the lower clamp above
    // has already held the scale at 1.0 for this frame.
    if (selected && !wasSelected) scaleStep = 0.02f;
    wasSelected = selected;

    alpha = 255;
    // Item 1 fades in over 0 to 255, stays opaque to 511 and fades out to 767. At blink 600 the
    // alpha is 767 - 600 = 167. With 12 added per frame, a cycle lasts 64 frames.
    if (index == 1) {
        blink += 12;
        if (blink > 767) blink = 0;
        alpha = blink <= 255 ? blink : blink <= 511 ? 255 : 767 - blink;
    }

    const int i = std::clamp(index, 0, 6);
    const int sequence = (i >= 2 && selected) ? i + 5 : i;
    quads[0] = PlaceTitleSprite(TitleCommonAtlas[kFirstSprite[sequence]], scale);
    quadCount = 1;
    if (i == 0 || i == 2 || i == 3)
        quads[quadCount++] = PlaceTitleSprite(TitleCommonAtlas[kSecondSprite[sequence]], scale);
    // Only the queueing depends on visibility, so the blink keeps advancing while the item is
    // hidden.
    if (visible) AddTaskToLayer(this, 5);
}

void CTitleMenuItem::Draw(CD3DDevice* device) {
    // Alpha fills the top byte over white, so only opacity changes: 167 gives 0xA7FFFFFF.
    const uint32_t colour = (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0x00FFFFFFu;
    for (int q = 0; q < quadCount && q < 2; ++q) DrawQuad(device, texture, x, y, quads[q], colour);
}

// ---- character 0's picture ----

CTitlePicture::CTitlePicture() = default;
CTitlePicture::~CTitlePicture() = default;

// Returns true when the waypoint just taken is the last. The index stops at 2, so further calls
// would yield that final entry again.
bool CTitlePicture::TakeWaypoint() {
    const Waypoint& w = kWaypoints[std::clamp(nextWaypoint, 0, 2)];
    goalX = w.x;
    goalY = w.y;
    wait = w.wait;
    if (nextWaypoint < 2) ++nextWaypoint;
    return w.wait <= 0;
}

void CTitlePicture::Move(CGameContext* context) {
    switch (state) {
    case kLoading: {
        LoadTextures(context, {{&textures[0], "tex/tiDwessa_0.cz2"}, {&textures[1], "tex/tiDwessa_1.cz2"}});
        struct Piece {
            float left, top, width, height, u0, v0, u1, v1;
        };
        // Each piece is a rectangle around the anchor followed by its texel rectangle. The edges
        // must meet: the first spans -357 to 153 across, where the third begins, and -328 to 182
        // down, where the second begins.
        static constexpr Piece kPieces[3] = {{-357, -328, 510, 510, 1, 1, 511, 511},
                                             {-357, 182, 510, 148, 1, 1, 511, 149},
                                             {153, -154, 204, 342, 1, 151, 205, 493}};
        for (int i = 0; i < 3; ++i) {
            const Piece& p = kPieces[i];
            SetRect(pieces[i], p.left * scale, p.top * scale, (p.left + p.width) * scale,
                    (p.top + p.height) * scale);
            const float uv[4] = {p.u0 / kTexels, p.v0 / kTexels, p.u1 / kTexels, p.v1 / kTexels};
            std::copy(uv, uv + 4, pieces[i].uv);
        }
        wait = 90;
        state = kWaitingToEnter;
        return;
    }
    case kWaitingToEnter:
        // The wait of 90 runs out on the 91st call, which also makes the first waypoint the goal.
        // The picture is not queued before that.
        if (--wait < 0) {
            x = 600.0f;
            y = -400.0f;
            arrivedAtLast = TakeWaypoint() ? 1 : 0;
            state = kFollowingPath;
        }
        drawn[0] = x;
        drawn[1] = y;
        break;
    case kFollowingPath: {
        const bool there = EaseToward(x, y, goalX, goalY);
        drawn[0] = x;
        drawn[1] = y;
        if (!there) break;
        // The flag was set when the current goal was taken, so it describes the point just
        // reached. Arriving at an earlier point hovers for its wait, then takes the next goal.
        if (arrivedAtLast) {
            state = kResting;
        } else if (--wait < 0) {
            phases[0] = phases[1] = 0;
            arrivedAtLast = TakeWaypoint() ? 1 : 0;
        } else {
            Wobble(phases, x, y, drawn);
        }
        break;
    }
    case kResting:
        // Pinning the position here gives the same resting place whether the path was flown or the
        // scene cut it short by setting this state.
        x = kFinalX;
        y = kFinalY;
        Wobble(phases, x, y, drawn);
        break;
    default:
        return;
    }
    if (state == kFollowingPath || state == kResting) AddTaskToLayer(this, 3);
}

void CTitlePicture::Draw(CD3DDevice* device) {
    if (!Loaded(textures[0]) || !Loaded(textures[1]) || !device || !device->device) return;
    // Clamping keeps texture sampling from wrapping round to the opposite edge of a piece, which
    // could show along the joins.
    device->device->SetTextureStageState(0, d3d::kTssAddressU, d3d::kAddressClamp);
    device->device->SetTextureStageState(0, d3d::kTssAddressV, d3d::kAddressClamp);
    for (int i = 0; i < 3; ++i)
        DrawQuad(device, textures[i == 0 ? 0 : 1], drawn[0], drawn[1], pieces[i], kWhite);
}

// ---- the logo ----

CTitleLogo::CTitleLogo() {
    x = 400.0f;
    y = 132.0f;
}
CTitleLogo::~CTitleLogo() = default;

void CTitleLogo::BuildQuads() {
    const float s = scale;
    plate[0] = PlaceTitleSprite(TitleLogoBaseAtlas[0], s);
    plate[1] = PlaceTitleSprite(TitleLogoBaseAtlas[1], s);
    // This places cell 13 inside the 550 by 231 logo, centred on the anchor: its offset of 31
    // minus half of 550 gives -244.
    SetRect(text, -244.0f * s, -93.0f * s, (-244.0f + 485.0f) * s, (-93.0f + 198.0f) * s);
    CellUv(text.uv, TitleCommonAtlas[13]);
    const float centres[2][2] = {{-240.0f * s, 32.0f * s}, {245.0f * s, 32.0f * s}};
    const int sprites[2] = {15, 14};
    for (int k = 0; k < 2; ++k) {
        // The corners are rotated around the spinner's own origin first and moved to its centre
        // afterwards. The other order would make the spinners orbit the middle of the logo.
        RotatedCorners(spinners[k].corners, -29.0f * s, -31.0f * s, 30.0f * s, 27.0f * s, spinAngle[k]);
        for (int v = 0; v < 4; ++v) {
            spinners[k].corners[2 * v] += centres[k][0];
            spinners[k].corners[2 * v + 1] += centres[k][1];
        }
        CellUv(spinners[k].uv, TitleCommonAtlas[sprites[k]]);
    }
}

void CTitleLogo::Move(CGameContext* context) {
    switch (state) {
    case kLoading:
        LoadTextures(context, {{&common, "tex/tiCommon.cz2"}, {&base, "tex/tiLogoBase.cz2"}});
        spinAngle[0] = static_cast<int32_t>((random.Next() >> 1) & 0xFFFF);
        spinAngle[1] = static_cast<int32_t>((random.Next() >> 1) & 0xFFFF);
        spinSpeed[0] = static_cast<int32_t>((random.Next() >> 1) % 704 + kSlowestSpin);
        spinSpeed[1] = static_cast<int32_t>((random.Next() >> 1) % 704 + kSlowestSpin);
        state = kHidden;
        return;
    // The logo waits here, undrawn, until the scene changes its state.
    case kHidden:
        return;
    case kDroppingIn:
        // Speed drives both motion and size: a speed of 0 gives scale 0.5 and 5 gives 1.0. A
        // negative speed moves the logo up. Whatever distance the drop covers, the resting state
        // then sets y to 132.
        speed += 0.16f;
        if (speed > 5.0f) {
            speed = 5.0f;
            state = kResting;
        }
        y += speed;
        scale = (speed + 5.0f) * 0.1f;
        x = 400.0f;
        break;
    case kResting:
        x = 400.0f;
        y = 132.0f;
        scale = 1.0f;
        break;
    default:
        return;
    }
    for (int k = 0; k < 2; ++k) {
        spinAngle[k] = (spinAngle[k] + spinSpeed[k]) & 0xFFFF;
        // The draw is 0 to 99, so each spinner has a 4 in 100 chance per frame of slowing by one
        // and the same of speeding up, held within the two limits.
        const uint32_t r = (random.Next() >> 1) % 100;
        if (r < 4) spinSpeed[k] = std::max(kSlowestSpin, spinSpeed[k] - 1);
        if (r >= 96) spinSpeed[k] = std::min(kFastestSpin, spinSpeed[k] + 1);
    }
    BuildQuads();
    AddTaskToLayer(this, 5);
}

void CTitleLogo::Draw(CD3DDevice* device) {
    if (!Loaded(common) || !Loaded(base)) return;
    // Order sets the overlap: plate first, then the spinners, with the text on top.
    DrawQuad(device, base, x, y, plate[0], kWhite);
    DrawQuad(device, base, x, y, plate[1], kWhite);
    DrawQuad(device, common, x, y, spinners[0], kWhite);
    DrawQuad(device, common, x, y, spinners[1], kWhite);
    DrawQuad(device, common, x, y, text, kWhite);
}

// ---- the scene ----

CTitleTask::CTitleTask() = default;
CTitleTask::~CTitleTask() = default;

void CTitleTask::ShowItem(int i, bool shown) {
    if (CTitleMenuItem* item = Item(i)) item->visible = shown;
}

void CTitleTask::SetUp(CGameContext* context) {
    {
        // Held while the sub-tasks load the same files, so the cache keeps them between the loads.
        CSharedHandle<CTexture> held[3];
        LoadTextures(context, {{&held[0], "tex/tiQuillrun.cz2"},
                               {&held[1], "tex/tiLogoBase.cz2"},
                               {&held[2], "tex/tiCommon.cz2"}});
    }
    picture = CSharedHandle<CTitlePicture>(new CTitlePicture);
    logo = CSharedHandle<CTitleLogo>(new CTitleLogo);
    AddTask(picture, 1);
    AddTask(logo, 1);
    static constexpr float kHome[kItems][2] = {{536, 588}, {400, 500}, {600, 300}, {600, 358},
                                               {600, 416}, {600, 474}, {600, 532}};
    // The index fixes an item's role: 0 and 1 appear with the prompt, and 2 to 6 are the choices,
    // 58 apart, for cursor values 0 to 4.
    for (int i = 0; i < kItems; ++i) {
        items[i] = CSharedHandle<CTitleMenuItem>(new CTitleMenuItem(i, kHome[i][0], kHome[i][1]));
        AddTask(items[i], 1);
    }
    logoDelay = 15;
    state = kIntro;
}

void CTitleTask::Intro() {
    CTitlePicture* pic = picture.Get();
    CTitleLogo* lg = logo.Get();
    // A key press jumps straight to the finished layout, leaving the picture and logo in the same
    // resting states the full intro reaches.
    if (IsKeyPressed(0)) {
        if (pic) pic->state = CTitlePicture::kResting;
        if (lg) lg->state = CTitleLogo::kResting;
        ShowItem(0, true);
        ShowItem(1, true);
        // The negative clock makes the small spawner, later in this same Move, reset to frame 360
        // and row 1. Row 0 is thereby skipped.
        if (smallNext == 0) smallClock = -999;
        PlaySe(0);
        state = kPrompt;
        GameMark("title prompt");
        return;
    }
    if (!pic || pic->state != CTitlePicture::kResting) return;
    if (logoDelay >= 0) --logoDelay;
    // This runs every frame once the delay is over, so the state test is needed to keep a logo
    // that is dropping or resting from starting again.
    if (logoDelay < 0 && lg && (lg->state == CTitleLogo::kLoading || lg->state == CTitleLogo::kHidden))
        lg->state = CTitleLogo::kDroppingIn;
    if (lg && lg->state == CTitleLogo::kResting) {
        ShowItem(0, true);
        ShowItem(1, true);
        PlaySe(0);
        state = kPrompt;
        GameMark("title prompt");
    }
}

// A key press takes priority over the idle timeout. The countdown also runs during the intro but
// is acted on only here, so the open menu does not time out to the demo.
void CTitleTask::Prompt() {
    if (IsKeyPressed(0)) {
        ShowItem(1, false);
        for (int i = 2; i < kItems; ++i) ShowItem(i, true);
        cursor = GetGameMode() == 1 ? 1 : 0;
        PlaySe(3);
        state = kMenu;
        GameMark("title cursor", cursor);
    } else if (idleCountdown <= 0) {
        Finish(this);
        RequestScene(kSceneDemo);
    }
}

void CTitleTask::Menu(CGameContext* context) {
    const int was = cursor;
    cursor += RepeatInputX(GetInputY());
    // The cursor wraps at both ends: stepping up from 0 lands on 4, and stepping down from 4 lands
    // on 0.
    if (cursor < 0) cursor = 4;
    if (cursor > 4) cursor = 0;
    if (cursor != was) GameMark("title cursor", cursor);
    // Selection is refreshed before the key test, so the highlighted item matches the choice acted
    // on in this frame.
    for (int i = 2; i < kItems; ++i)
        if (CTitleMenuItem* item = Item(i)) item->selected = i == cursor + 2;
    if (!IsKeyPressed(0)) return;
    PlaySe(3);
    CGameState& s = *CGameState::Instance();
    switch (cursor) {
    case 0:
    case 1:
        s.gameMode = cursor;
        RequestScene(kSceneSelect);
        Finish(this);
        break;
    // Unlike the game modes and quitting, the ranking and option choices do not finish this task,
    // and its state stays on the menu.
    case 2:
        RequestScene(kSceneRankingView);
        break;
    case 3:
        RequestScene(kSceneOption);
        break;
    default:
        GameMark("quit");
        RequestGameWindowClose(context);
        Finish(this);
        break;
    }
}

void CTitleTask::Move(CGameContext* context) {
    if (idleCountdown > -1) --idleCountdown;
    // Remembered before the switch because setup changes the state. It keeps both spawn clocks
    // from advancing on the setup frame.
    const bool settingUp = state == kSettingUp;
    switch (state) {
    case kSettingUp:
        SetUp(context);
        break;
    case kIntro:
        Intro();
        break;
    case kPrompt:
        Prompt();
        break;
    case kMenu:
        Menu(context);
        break;
    default:
        return;
    }
    if (settingUp) return;
    SpawnLargeSprites();
    SpawnSmallSprites();
}

void CTitleTask::Draw(CD3DDevice*) {}

// Spawns at most one row per call; because the test is "at or after", a row that is already due
// goes out on a following call. The clock wraps after 280 and restarts at row 3, so the first
// three rows appear only once, in the opening pass.
void CTitleTask::SpawnLargeSprites() {
    if (largeNext >= 0 && largeNext < 10 && largeClock >= TitleLargeSpawns[largeNext].frame) {
        AddTask(CSharedHandle<CTask>(new CTitleSprite(LargeSpriteRecord(TitleLargeSpawns[largeNext]))), 1);
        ++largeNext;
    }
    if (++largeClock > 280) {
        largeClock = 0;
        largeNext = 3;
    }
}

void CTitleTask::SpawnSmallSprites() {
    if (smallNext >= 0 && smallNext < 11 && smallClock >= TitleSmallSpawns[smallNext].frame) {
        AddTask(CSharedHandle<CTask>(new CTitleSprite(SmallSpriteRecord(TitleSmallSpawns[smallNext]))), 1);
        ++smallNext;
        // Looking at the row after the one just spawned detects the end marker, which is why the
        // bound above is 11 in a table of 12. Rewinding from 1480 to 360 repeats rows 1 to 10
        // every 1120 frames.
        if (TitleSmallSpawns[smallNext].frame > 9998) {
            smallClock = 360;
            smallNext = 1;
        }
    }
    ++smallClock;
    // A negative clock also lands here, which is how a skipped intro restarts the sequence: the
    // next row is due at 510, 150 frames after 360.
    if (smallClock > 9999 || smallClock < 0) {
        smallClock = 360;
        smallNext = 1;
    }
}

/*
 * These tasks share one life cycle: Move loads the texture in the loading state, then advances the
 * object, builds its quad and queues it on a draw layer, and Draw hands that quad to one common
 * routine. A task that sets `finished` mostly returns before queueing. The shot, the flash and the
 * item also read the player's position or hit rectangle, while shots search the hit rectangles and
 * pass damage to the owner they find. The helpers at the top supply the quad geometry, hits, sound
 * and texture loading.
 */
#include "minigame/actors/effects.h"

#include <vector>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/tables.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"

namespace d3d = plat::d3d;

namespace {

constexpr float kCommonTexels = 256.0f; // "tex/msCommon.cz2" is 256 × 256
constexpr float kEnemyATexels = 512.0f; // "tex/EnemyA.cz2" is 512 × 512

// The sprites of the three shot variants and of the three flash variants.
constexpr int kShotSprites[3] = {6, 10, 11};
// Both tables are indexed by variant, which has to be brought into 0..2 first.
constexpr int kFlashSprites[3] = {12, 13, 14};
constexpr int kBurstFirstSprite = 15;
constexpr int kBurstFrames = 7;
constexpr int kItemFirstCell = 28;
constexpr int kItemFrames = 6;

// The cell's corners at its anchor with exact halves, the size of its source rectangle, scaled.
void CellCorners(float out[8], const CSpriteCell& cell, double scale = 1.0) {
    // A cell 33 wide starts 16.5 left of its anchor here, where AnchoredCellCorners halves it to
    // 16.
    const double left = (cell.anchorX - cell.width / 2.0) * scale;
    const double top = (cell.anchorY - cell.height / 2.0) * scale;
    const double right = left + (cell.right - cell.left) * scale;
    const double bottom = top + (cell.bottom - cell.top) * scale;
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = static_cast<float>(xs[i]);
        out[2 * i + 1] = static_cast<float>(ys[i]);
    }
}

int ValidVariant(int variant) {
    return variant >= 0 && variant <= 2 ? variant : 0;
}

} // namespace

void RotatedCorners(float out[8], double left, double top, double right, double bottom, int32_t angle) {
    // With y growing downwards a positive angle turns clockwise: at 0x4000 the point (0, -16)
    // above the centre lands at (16, 0) on the right. This agrees with the (sin, -cos) velocity of
    // the shots, so a sprite points where it flies.
    const double c = AngleCos(angle), s = AngleSin(angle);
    const double px[4] = {left, right, left, right};
    const double py[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = static_cast<float>(px[i] * c - py[i] * s);
        out[2 * i + 1] = static_cast<float>(px[i] * s + py[i] * c);
    }
}

void CellUv(float out[4], const CSpriteCell& cell, float texels) {
    out[0] = static_cast<float>(cell.left) / texels;
    out[1] = static_cast<float>(cell.top) / texels;
    out[2] = static_cast<float>(cell.right) / texels;
    out[3] = static_cast<float>(cell.bottom) / texels;
}

void AnchoredCellCorners(float out[8], const CSpriteCell& cell, float scale, float lift) {
    const float left = static_cast<float>(cell.anchorX - cell.width / 2) * scale;
    // The lift comes off after scaling, so it stays in screen pixels: anchor 0, height 64, scale
    // 0.5 and lift 10 put the top at -26.
    const float top = static_cast<float>(cell.anchorY - cell.height / 2) * scale - lift;
    const float right = left + static_cast<float>(cell.right - cell.left) * scale;
    const float bottom = top + static_cast<float>(cell.bottom - cell.top) * scale;
    const float quad[8] = {left, top, right, top, left, bottom, right, bottom};
    for (int i = 0; i < 8; ++i) out[i] = quad[i];
}

bool PierceFirstTarget(const RECT& hit, int32_t& budget) {
    CTask* owner = nullptr;
    int32_t id = 0;
    // A miss costs nothing, and the shot may go on with its whole budget.
    if (!FindHitRect(hit, &owner, &id) || !owner) return true;
    // The hit points have to be read before the damage is dealt, as the budget pays for what the
    // target had. A budget of 400 against 150 leaves 250 and goes on; against 600 it is spent.
    const int32_t hp = owner->GetHp(id);
    owner->Damage(id, budget);
    budget = SaturatedSub(budget, hp);
    return budget > 0;
}

void DamageEveryTarget(const RECT& hit, int32_t damage) {
    if (!IsCollisionEnabled()) return;
    // One list for every strike: the game thread alone moves the shots, and a strike starts none.
    static std::vector<CHitIndex::Hit> found;
    // The list outlives the call, so without this the targets of an earlier strike would be hit
    // again.
    found.clear();
    CGameState::Instance()->hitIndex.FindAll(hit, found);
    // Damage starts only after the search has filled the list, so no target is struck while the
    // index is still being walked.
    for (const CHitIndex::Hit& h : found)
        if (h.first) h.first->Damage(h.second, damage);
}

void PlaySe(int index, int mode) {
    if (CSePlayer* se = GetSePlayer()) se->Play(index, mode, 0);
}

void LoadActorTexture(CGameContext* context, CSharedHandle<CTexture>& texture, const char* name) {
    CD3DDevice* dev = context ? context->GetDevice() : nullptr;
    CDeviceLock* lock = context ? context->deviceLock.LockedElementAt(0) : nullptr;
    // Leaves before BeginUse, so the lock is not left in use. The callers change state regardless
    // and do not try again, which is why drawing has to cope with an empty handle.
    if (!dev || !dev->device || !lock) return;
    lock->BeginUse();
    LoadTexture(dev->device, texture, name, 0);
    lock->EndUse();
}

void DrawEffectQuad(CD3DDevice* device, const CSharedHandle<CTexture>& texture, float x, float y,
                    const float corners[8], const float uv[4], uint32_t colour) {
    CTexture* tex = texture.Get();
    if (!tex || !tex->texture || !device || !device->device) return;
    d3d::Device* dev = device->device;
    SetModulatedSpriteStates(dev, tex->texture, d3d::kFilterLinear);
    // Spreads the two u and two v values over the corners in the order of `corners`; a different
    // order would mirror or twist the picture.
    const float us[4] = {uv[0], uv[2], uv[0], uv[2]};
    const float vs[4] = {uv[1], uv[1], uv[3], uv[3]};
    // The half pixel taken off lines texels up with pixels, as this generation of Direct3D puts
    // pixel centres on whole coordinates.
    CQuadVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[2 * i] + x - 0.5f, corners[2 * i + 1] + y - 0.5f, 1.0f, 1.0f, colour, us[i], vs[i]};
    // Four vertices in strip order make the two triangles 0-1-2 and 1-2-3, which share the
    // diagonal.
    dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
}

// The common shot.

CPlayerShot::CPlayerShot(int x, int y, float speed, int angle, int variant) : angle(angle), variant(variant) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
    vx = static_cast<float>(speed * AngleSin(angle));
    vy = static_cast<float>(-speed * AngleCos(angle));
}

void CPlayerShot::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msCommon.cz2");
        // Settled before the first table lookup, because the constructor stores the variant
        // unchecked.
        variant = ValidVariant(variant);
        CellUv(uv, MsCommonSprites[kShotSprites[variant]], kCommonTexels);
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    // For its first three moving frames the shot takes its x from the player and ignores both vx
    // and the x it was built with, so it stays in line with her while it climbs. After that it
    // flies freely.
    if (followFrames > 0) {
        int newest[2];
        GetPlayerHistory(newest, 0);
        x = static_cast<float>(newest[0]);
        --followFrames;
    } else {
        x += vx;
    }
    y += vy;
    if (OffField(x, y)) {
        finished = true;
        return;
    }
    const CSpriteCell& cell = MsCommonSprites[kShotSprites[variant]];
    const double left = cell.anchorX - cell.width / 2.0;
    const double top = cell.anchorY - cell.height / 2.0 - 16.0;
    RotatedCorners(corners, left, top, left + (cell.right - cell.left), top + (cell.bottom - cell.top),
                   angle);
    const int32_t ix = TruncToInt(x), iy = TruncToInt(y);
    const RECT hit{ix - 8, iy - 8, ix + 8, iy + 8};
    CTask* owner = nullptr;
    int32_t id = 0;
    // A found rectangle ends the shot even when it has no owner to take the damage.
    if (FindHitRect(hit, &owner, &id)) {
        if (owner) owner->Damage(id, 100);
        finished = true;
        return;
    }
    AddTaskToLayer(this, 4);
}

// The muzzle flash.

CMuzzleFlash::CMuzzleFlash(int ox, int oy, int variant)
    : ox(static_cast<float>(ox)), oy(static_cast<float>(oy)), variant(variant) {}

// One Move loads, four count the delay down from 4, the sixth and seventh show the flash, and the
// eighth ends it.
void CMuzzleFlash::Move(CGameContext* context) {
    switch (state) {
    case kLoading:
        LoadActorTexture(context, texture, "tex/msCommon.cz2");
        variant = ValidVariant(variant);
        state = kDelaying;
        break;
    case kDelaying:
        if (--delay <= 0) state = kShowing;
        break;
    case kShowing: {
        int newest[2];
        // Read afresh on each showing frame, so the flash stays with a moving player; ox and oy
        // are offsets from her, not screen positions.
        GetPlayerHistory(newest, 0);
        x = static_cast<float>(newest[0]) + ox;
        y = static_cast<float>(newest[1]) + oy;
        if (++shown > 2) {
            finished = true;
            break;
        }
        const CSpriteCell& cell = MsCommonSprites[kFlashSprites[variant]];
        CellCorners(corners, cell);
        CellUv(uv, cell, kCommonTexels);
        AddTaskToLayer(this, 3);
        break;
    }
    default:
        break;
    }
}

// The burst where the player goes down.

CDownBurst::CDownBurst(int x, int y, int vx, int vy, int layer) : vx(vx), vy(vy), drawLayer(layer) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
}

CDownBurst::~CDownBurst() {
    texture.Release();
}

// Unlike the other tasks here, the burst goes straight on from loading to its first step within
// the same Move.
void CDownBurst::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msCommon.cz2");
        state = kMoving;
    }
    if (state != kMoving) return;
    x += static_cast<float>(vx);
    y += static_cast<float>(vy);
    // A frame changes on every fourth Move. The seven frames therefore end on Move 28, and
    // returning there keeps `frame` from indexing past the burst's last cell.
    if (++tick > 3) {
        tick = 0;
        if (++frame >= kBurstFrames) {
            finished = true;
            return;
        }
    }
    const CSpriteCell& cell = MsCommonSprites[kBurstFirstSprite + frame];
    CellCorners(corners, cell, 3.0);
    // Kept in unscaled texels although the quad is three times as large; Draw turns them into
    // texture coordinates.
    rect[0] = cell.left;
    rect[1] = cell.top;
    rect[2] = cell.right;
    rect[3] = cell.bottom;
    AddTaskToLayer(this, drawLayer);
}

void CDownBurst::Draw(CD3DDevice* device) {
    const float uv[4] = {
        static_cast<float>(rect[0]) / kCommonTexels, static_cast<float>(rect[1]) / kCommonTexels,
        static_cast<float>(rect[2]) / kCommonTexels, static_cast<float>(rect[3]) / kCommonTexels};
    DrawEffectQuad(device, texture, x, y, corners, uv, 0xFFFFFFFFu);
}

// The smoke puff.

CSmokePuff::CSmokePuff(int x, int y) {
    // One draw to a local each: the order of the eight is part of every replay.
    const int r1 = Random();
    const int r2 = Random();
    const int r3 = Random();
    const int r4 = Random();
    const int r5 = Random();
    const int r6 = Random();
    const int r7 = Random();
    const int r8 = Random();
    this->x = static_cast<float>(static_cast<double>(x) + (r1 % 40) - 20);
    this->y = static_cast<float>(static_cast<double>(y) + (r2 % 14) - 7);
    fallSpeed = static_cast<float>(2.0 + (r3 % 2));
    size = static_cast<float>(0.6 - (r4 % 40) * 0.01);
    fadeStep = 6 + (r5 & 3);
    angle = r6 & 0xFFFF;
    // The mask leaves multiples of 16 up to 2032, about 11 degrees a frame; the last draw picks
    // the direction.
    spin = r7 & 0x7F0;
    if (r8 % 2 == 0) spin = -spin;
}

void CSmokePuff::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msCommon.cz2");
        CellUv(uv, MsCommonSprites[0], kCommonTexels);
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    angle = (angle + spin) & 0xFFFF;
    x += sidewaysSpeed;
    y += fallSpeed;
    size = static_cast<float>(size * 0.98);
    if (size < 0.2f) size = 0.2f;
    // A fade of 6 takes 43 steps from 255 to 0 and a fade of 9 takes 29. The clamp below matters
    // because Draw shifts alpha into the top byte, where a negative value would turn up as a high
    // opacity.
    alpha -= fadeStep;
    if (alpha < 0) alpha = 0;
    const double half = 16.0 * size;
    RotatedCorners(corners, -half, -half, half, half, angle);
    if (alpha < 1 || OffField(x, y)) {
        finished = true;
        return;
    }
    AddTaskToLayer(this, 3);
}

void CSmokePuff::Draw(CD3DDevice* device) {
    const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu;
    DrawEffectQuad(device, texture, x, y, corners, uv, colour);
}

// The power-up item.

CItemTask::CItemTask(int x, int y) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 3;
    // Both headings start where the cosine is 0 and lead the item towards the middle first: from
    // 0xC000 the cosine grows positive, to the right, and from 0x4000 negative, to the left.
    heading = x <= 400 ? 0xC000 : 0x4000;
}

void CItemTask::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/EnemyA.cz2");
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x = static_cast<float>(x + 3.0 * AngleCos(heading));
    // A full swing takes 65536 / 256 = 256 frames, so the item drifts about 244 pixels one way in
    // 128 frames and then returns.
    heading = (heading + 256) & 0xFFFF;
    y += fallSpeed;
    if (OffField(x, y, 32.0f)) {
        finished = true;
        return;
    }
    // The cell changes on every fifth Move and the six cells repeat after 30.
    if (++animTick > 4) {
        animTick = 0;
        animFrame = (animFrame + 1) % kItemFrames;
    }
    const CSpriteCell& cell = EnemyACells[kItemFirstCell + animFrame];
    CellCorners(corners, cell);
    CellUv(uv, cell, kEnemyATexels);
    // Queued before the pickup test, so the item is still on the layer in the frame it is
    // collected.
    AddTaskToLayer(this, 3);
    RECT player{};
    GetPlayerHitRect(&player, 0);
    const int32_t ix = TruncToInt(x), iy = TruncToInt(y);
    // An overlap of the player's rectangle with a box 64 wide and 112 high around the item. The
    // comparisons are strict, so edges that only touch do not collect it: at y = 300 her rectangle
    // must reach between 244 and 356.
    if (player.left < ix + 32 && ix - 32 < player.right && player.top < iy + 56 && iy - 56 < player.bottom) {
        finished = true;
        PushGameEvent(1);
    }
}

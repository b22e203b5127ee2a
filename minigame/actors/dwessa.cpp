/*
 * A firing at a power other than 0 becomes a volley picked from a table of seven launch entries by
 * the bit of the current power. The preview derives its power from a counter and goes through the
 * same attack, without the sound. Each shot is then a task of its own: it loads on its first Move,
 * flies straight, and ends outside the screen or on the first target it strikes.
 */
#include "minigame/actors/dwessa.h"

#include <iterator>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/angle.h"
#include "minigame/game/play/accessors.h"

const CSpriteCell (&CDwessaPlayer::SpriteTable)[15] = DwessaSprites;

namespace {
const CCharacterTables kTables = {"tex/msDwessa.cz2",
                                  DwessaSprites,
                                  std::size(DwessaSprites),
                                  CPoseRows<1, 3>::rows,
                                  150.0f,
                                  300.0f,
                                  480,
                                  120};
} // namespace

CDwessaPlayer::CDwessaPlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

void CDwessaPlayer::Attack(bool inPreview) {
    if (power == 0)
        FireNormalShot(0, inPreview);
    else
        FireSpread();
}

void CDwessaPlayer::PreviewStep() {
    HoldAtPreview();
    power = previewCounter / Tables().previewLevelFrames;
    // The first 8 counts of a level, and the one that starts it, pass without an attack.
    if (previewCounter > power * Tables().previewLevelFrames + 8) Attack(true);
}

bool CDwessaPlayer::FireSpread() {
    if (!FireKeyReady(preview)) return false;
    if (!preview) PlaySe(4, 2);
    // {powers that fire it as bits, dx, dy, angle, variant}, in firing order.
    struct Spread {
        uint32_t powers;
        int32_t dx, dy, angle, variant;
    };
    static constexpr Spread shots[7] = {
        {1u << 1, -8, -60, 0, 0},
        {1u << 1, 8, -60, 0, 0},
        {1u << 3, -16, 70, 0x9000, 2},
        {1u << 3, 16, 70, 0x7000, 2},
        {1u << 2 | 1u << 3, -32, -60, 0xE000, 1},
        {1u << 2 | 1u << 3, 32, -60, 0x2000, 1},
        {1u << 2 | 1u << 3, 0, -60, 0, 0},
    };
    // Power 3 has bit 3 set in five rows and so fires five shots; power 1 matches only the first
    // two. The range test must come first, since shifting a 32-bit value by a negative count or by
    // 32 or more is undefined.
    for (const Spread& s : shots)
        if (power >= 0 && power < 32 && (s.powers >> power & 1u))
            AddTask(CSharedHandle<CTask>(new CDwessaShot(ix + s.dx, iy + s.dy, s.angle, s.variant)), 2);
    fireCooldown = 6;
    return true;
}

CDwessaShot::CDwessaShot(int x, int y, int angle, int variant) : angle(angle), variant(variant) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
    // Angle 0x2000, an eighth of a turn, gives about 9.9 to the right and 9.9 up; y grows
    // downwards, hence the minus.
    vx = static_cast<float>(14.0 * AngleSin(angle));
    vy = static_cast<float>(-14.0 * AngleCos(angle));
}

void CDwessaShot::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/msDwessa.cz2");
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    // Tested before the hit search, so a shot that has left the screen strikes nothing.
    if (x < 0.0f || x > 800.0f || y < 0.0f || y > 600.0f) {
        finished = true;
        return;
    }
    const CSpriteCell& c = DwessaSprites[10 + (variant >= 0 && variant <= 2 ? variant : 0)];
    const float left = static_cast<float>(c.anchorX) - static_cast<float>(c.width) / 2.0f;
    // The 16 pixels are taken off before the turn, so they push the sprite forward along its
    // flight, whatever the angle.
    const float top = static_cast<float>(c.anchorY) - static_cast<float>(c.height) / 2.0f - 16.0f;
    const float right = left + static_cast<float>(c.right - c.left);
    const float bottom = top + static_cast<float>(c.bottom - c.top);
    RotatedCorners(corners, left, top, right, bottom, angle);
    CellUv(uv, c);

    const int32_t hx = TruncToInt(x), hy = TruncToInt(y);
    const RECT hit{hx - 8, hy - 8, hx + 8, hy + 8};
    CTask* owner = nullptr;
    int32_t id = 0;
    if (FindHitRect(hit, &owner, &id) && owner) {
        owner->Damage(id, 120);
        finished = true;
        return;
    }
    AddTaskToLayer(this, 4);
}

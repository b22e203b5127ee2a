/*
 * Runs a player character whose powered weapon is a beam limited by heat, and the beam itself.
 * UpdateLaser creates a beam task and sets kFlagBeamHeld in the player's flags; the beam reads
 * that bit in its own Move and stays attached while it is set. Once the bit is missing the beam
 * lets go, rises and ends above the screen. Cover applies its damage and queues it, and Draw shows
 * it in three strips.
 */
#include "minigame/actors/irvu.h"

#include <iterator>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

namespace {

constexpr int kLaserSprite = 11;
constexpr uint32_t kFlagBeamHeld = 4;
constexpr float kTexels = 512.0f;

} // namespace

namespace {
const CCharacterTables kTables = {
    "tex/msIrvu.cz2", IrvuSprites, std::size(IrvuSprites), CPoseRows<3, 4>::rows, 150.0f, 400.0f, 240, 120};
} // namespace

CIrvuPlayer::CIrvuPlayer(bool preview) : CPlayerCharacter(preview, kTables) {}

void CIrvuPlayer::Attack(bool inPreview) {
    if (power == 0)
        FireNormalShot(0, inPreview);
    else
        UpdateLaser(false);
}

void CIrvuPlayer::PreviewStep() {
    HoldAtPreview();
    // The table's frame count is a divisor and must not be 0. Because of the factor the preview
    // goes from power 0 straight to power 2.
    power = 2 * (previewCounter / Tables().previewLevelFrames);
    if (power == 0) {
        FireNormalShot(0, true);
        heat = 0;
        overheated = false;
    } else {
        UpdateLaser(fireCooldown != 0);
    }
}

void CIrvuPlayer::UpdateLaser(bool previewPress) {
    const bool reallyHeld = IsKeyHeld(0);
    const bool held = preview ? true : reallyHeld;
    // In the preview a press happens when previewPress is false, and PreviewStep passes false when
    // fireCooldown is 0.
    const bool pressed = preview ? !previewPress : IsKeyPressed(0);
    const int32_t drain = 2 * power;
    const auto startLaser = [&] {
        AddTask(CSharedHandle<CTask>(new CIrvuLaser(ix - 1, iy - 36, 8.0f)), 2);
        flags |= kFlagBeamHeld;
    };
    const auto playHum = [&] {
        if (!preview) PlaySe(7, 0);
    };
    if (overheated) {
        heat -= drain;
        if (reallyHeld) {
            // Still too hot: returning without setting the flag makes the attached beam let go
            // even though the key is down.
            if (heat >= 0) return;
            startLaser();
        }
    } else if (pressed) {
        playHum();
        startLaser();
    } else if (held) {
        // This also gives the hum to a beam restarted after cooling, since that path launches it
        // silently and leaves the heat at 0.
        if (heat == 0) playHum();
        ++heat;
        flags |= kFlagBeamHeld;
        // At power 1 the lock comes at heat 41 and drains by 2 a frame, at power 2 at 81 by 4, at
        // power 3 at 121 by 6. Each takes 21 frames to fall below 0.
        if (heat > power * 40) overheated = true;
    } else {
        heat -= drain;
    }
    // The lock is lifted only here, once the heat has gone below 0; reaching exactly 0 is not
    // enough.
    if (heat < 0) {
        heat = 0;
        overheated = false;
    }
}

CIrvuLaser::CIrvuLaser(int x, int y, float speed) {
    this->x = static_cast<float>(x);
    top = static_cast<float>(y);
    // The beam starts with no length; only the top moves while it is attached, so it grows
    // upwards.
    bottom = top;
    vy = -speed;
}

CIrvuLaser::~CIrvuLaser() = default;

void CIrvuLaser::Move(CGameContext* context) {
    if (GetPlayerLives() < 0) {
        finished = true;
        state = kEnded;
        return;
    }
    switch (state) {
    case kLoading:
        LoadActorTexture(context, texture, "tex/msIrvu.cz2");
        damage = 40;
        state = kAttached;
        break;
    case kAttached: {
        int anchor[2];
        GetPlayerHistory(anchor, 0);
        x = static_cast<float>(anchor[0]);
        // The beam starts 36 above the player but its lower end sits 60 above. With the player at
        // rest the length is therefore -16 on the first attached frame, then -8, then 0, and grows
        // by 8 a frame until the top stops at -8.
        bottom = static_cast<float>(anchor[1]) - 60.0f;
        top += vy;
        if (top < -8.0f) top = -8.0f;
        if (!(static_cast<uint32_t>(GetPlayerFlags()) & kFlagBeamHeld)) {
            // A beam let go before it is 16 pixels long does 4 damage instead of 40, so quick taps
            // are weak.
            if (bottom - top < 16.0f) damage = 4;
            state = kReleased;
        }
        break;
    }
    case kReleased:
        top += vy;
        bottom += vy;
        if (top < -8.0f) top = -8.0f;
        // The top is held at -8 while the lower end keeps rising, so the beam shortens until it
        // has left the screen.
        if (bottom < 0.0f) {
            finished = true;
            state = kRisenOff;
            return;
        }
        break;
    default:
        return;
    }
    Cover();
}

// The column's corners, its hits and its place on the layer, in every frame it is attached or released.
void CIrvuLaser::Cover() {
    const float length = bottom - top;
    const float xs[4] = {-23.0f, 23.0f, -23.0f, 23.0f};
    const float ys[4] = {0.0f, 0.0f, length, length};
    for (int i = 0; i < 4; ++i) {
        cornerX[i] = xs[i];
        cornerY[i] = ys[i];
    }
    // While the top is still below the bottom the column covers nothing (the rectangle would be upside down
    // and would meet anything that spans it).
    if (length >= 0.0f) {
        const int32_t ix = TruncToInt(x);
        // The damage is dealt again in each frame, over a band 16 pixels wide, while the sprite is
        // 46 wide.
        DamageEveryTarget(RECT{ix - 8, TruncToInt(top), ix + 8, TruncToInt(bottom)}, damage);
    }
    AddTaskToLayer(this, 4);
}

void CIrvuLaser::Draw(CD3DDevice* device) {
    CTexture* tex = texture.Get();
    if (!tex || !tex->texture || !device || !device->device) return;
    d3d::Device* dev = device->device;
    SetModulatedSpriteStates(dev, tex->texture, d3d::kFilterLinear);
    const CSpriteCell& c = IrvuSprites[kLaserSprite];
    float uv[4];
    CellUv(uv, c, kTexels);
    const float u0 = uv[0], v0 = uv[1], u1 = uv[2], v1 = uv[3];
    const float left = x + cornerX[0], right = x + cornerX[1];
    const float end = top + cornerY[2];
    const uint32_t clear = 0x00FFFFFFu, body = 0xC0FFFFFFu;
    // {upper edge, lower edge, upper colour, lower colour}: head, body, tail.
    const struct {
        float y0, y1;
        uint32_t c0, c1;
    } strips[3] = {
        {top, top + 8.0f, clear, body},
        {top + 8.0f, end - 8.0f, body, body},
        {end - 8.0f, end, body, clear},
    };
    // The strips share the edge colours where they meet, so the beam fades in over its first 8
    // pixels and out over its last 8 without a seam. Each strip stretches the whole sprite over
    // its own height.
    for (const auto& s : strips) {
        // The half pixel lines texels up with pixels for screen-space vertices in Direct3D 9.
        CQuadVertex v[4] = {
            {left - 0.5f, s.y0 - 0.5f, 1.0f, 1.0f, s.c0, u0, v0},
            {right - 0.5f, s.y0 - 0.5f, 1.0f, 1.0f, s.c0, u1, v0},
            {left - 0.5f, s.y1 - 0.5f, 1.0f, 1.0f, s.c1, u0, v1},
            {right - 0.5f, s.y1 - 0.5f, 1.0f, 1.0f, s.c1, u1, v1},
        };
        dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
    }
}

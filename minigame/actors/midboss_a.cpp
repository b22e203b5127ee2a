/*
 * Runs a boss made of four tasks that share one state machine. The task for piece 0 adds the other
 * three, all four fade in, hold and glide to their targets, and then pieces 1 to 3 end while piece
 * 0 carries on as the joined body with its contact test, hit rectangles and death. Move picks a
 * pose through SetPose and queues the task in drawing layers; Draw later follows the draw mode
 * left there. The joined body is queued in two layers, and Draw switches halves between the two
 * calls.
 */
#include "minigame/actors/midboss_a.h"

#include <algorithm>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/spawn.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

namespace {

// The quad from (x0, y0) to (x1, y1) on the screen with the texture rectangle t.
void DrawBox(CD3DDevice* device, const CSharedHandle<CTexture>& texture, float x0, float y0, float x1,
             float y1, const CTexRect& t, uint32_t colour, uint32_t colourOp, uint32_t alphaOp) {
    const float sx[4] = {x0, x1, x0, x1}, sy[4] = {y0, y0, y1, y1};
    const float uv[4] = {t.u0, t.v0, t.u1, t.v1};
    DrawSpriteQuad(device, texture, sx, sy, uv, colour, colourOp, alphaOp);
}

// Clamping comes before the conversion because the result is shifted into the alpha byte: -1 gives
// 0 and 300 gives 255, not bits from a wrapped number.
uint32_t Byte(int32_t v) {
    return static_cast<uint32_t>(std::clamp<int32_t>(v, 0, 255));
}

} // namespace

const CEnemyBox MidBossABody[8] = {
    {-56, -96, 56, -32},  {-56, 60, 56, 124}, {-106, -29, -56, 75}, {56, -29, 106, 75},
    {-90, -69, -56, -39}, {56, -69, 90, -39}, {-90, 65, -56, 95},   {56, 65, 90, 95},
};

namespace {

// The joined body's corners: the upper half spans y - 110 .. y + 37, the lower half y .. y + 140.
constexpr float kJoinedCorners[8] = {-118, -147, 116, -147, -118, 140, 116, 140};

} // namespace

CMidBossA::CMidBossA(int x, int y, int pieceType)
    : pieceType(pieceType >= 0 && pieceType <= 3 ? pieceType : 0) {
    // Positions come from the spawn table; kept where the float arithmetic stays exact.
    this->x = static_cast<float>(ClampPosition(x));
    this->y = static_cast<float>(ClampPosition(y)) - 200.0f;
    hp = (GetGameLevel() + 1) * 4000;
}

bool CMidBossA::GetPosition(float out[2]) {
    // This relies on the order of the states: all those before kBouncing count as not yet joined,
    // while kBreakingUp still gives a position.
    if (state < kBouncing) return false;
    out[0] = x;
    out[1] = y - 32.0f;
    return true;
}

void CMidBossA::SetPose(int mode) {
    drawMode = mode;
    textureCell = pieceType;
    // Mode kDrawJoinedB has no corners of its own: it uses the ones set for kDrawJoinedA, since
    // both halves are cut from the same eight offsets.
    if (mode == kDrawPiece) {
        AnchoredCellCorners(offsets, EnemyBCells[5 + pieceType], scale);
    } else if (mode == kDrawJoinedA || mode == kDrawBreakup) {
        std::copy(kJoinedCorners, kJoinedCorners + 8, offsets);
    }
    if (mode == kDrawJoinedA) {
        // Only the joined body touches the player and takes shots.
        int px = 0, py = 0;
        GetPlayerHistoryXY(&px, &py, 0);
        const RECT player{px - 8, py - 8, px + 8, py + 8};
        const int32_t ix = TruncToInt(x), iy = TruncToInt(y);
        // Player flag 8 turns off the contact test alone; the rectangles for shots are still added
        // below.
        if (!(GetPlayerFlags() & 8))
            for (const CEnemyBox& b : MidBossABody)
                if (RectsOverlap(player, BoxAt(ix, iy, b))) PushGameEvent(2);
        for (const CEnemyBox& b : MidBossABody)
            CGameState::Instance()->hitIndex.AddRect(BoxAt(ix, iy, b), this, 0x7FFF);
    }
    if (flash > 0) --flash;
}

void CMidBossA::ShowPiece() {
    SetPose(kDrawPiece);
    AddTaskToLayer(this, pieceType < 2 ? 2 : 3);
}

void CMidBossA::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/EnemyB.cz2");
        state = kSplitting;
    }
    if (state == kSplitting) {
        static constexpr float targets[4][2] = {{340, 244}, {460, 244}, {340, 375}, {460, 375}};
        // The three new pieces pass through this state too, so the test for piece 0 keeps them
        // from spawning pieces in turn. The constructor takes 200 off y, so the piece given (700,
        // 100) starts at (700, -100).
        if (pieceType == 0) {
            AddTask(CSharedHandle<CTask>(new CMidBossA(700, 100, 1)), 1);
            AddTask(CSharedHandle<CTask>(new CMidBossA(100, 500, 2)), 1);
            AddTask(CSharedHandle<CTask>(new CMidBossA(700, 500, 3)), 1);
        }
        targetX = targets[pieceType][0];
        targetY = targets[pieceType][1];
        state = kFadingIn;
    }
    switch (state) {
    case kFadingIn:
        alpha = std::min(alpha + 4, 255);
        // From 3.0 down to 1.0 in steps of 0.02 takes about 100 frames, and 2 pixels a frame over
        // that time make up the 200 the constructor took off y. Alpha is full sooner, after 64
        // frames.
        scale -= 0.02f;
        if (scale <= 1.0f) {
            scale = 1.0f;
            alpha = 255;
            timer = 60;
            // 0.025 is a fortieth of the way, matching the timer of 40 set when the hold ends.
            // Changing one without the other would make the piece jump at the end of the glide.
            // The speed can be worked out here because the piece stands still while holding.
            vx = static_cast<float>((targetX - x) * 0.025);
            vy = static_cast<float>((targetY - y) * 0.025);
            state = kHolding;
        } else {
            y += 2.0f;
        }
        SetPose(kDrawPiece);
        AddTaskToLayer(this, 3);
        break;
    case kHolding:
        if (--timer < 0) {
            timer = 40;
            if (GetPlayerLives() > 0) {
                GetVoicePlayer()->Play(17, 0);
                SetDialogueCue(12, 17);
            }
            state = kGliding;
        }
        ShowPiece();
        break;
    case kGliding:
        x += vx;
        y += vy;
        if (--timer > 0) {
            ShowPiece();
            break;
        }
        // The steps of a fortieth of the way add up with rounding; the glide ends exactly on the target.
        x = targetX;
        y = targetY;
        if (pieceType != 0) {
            finished = true;
            state = kEnded;
            break;
        }
        // From here x and y mean the middle of the whole body instead of the upper-left quarter,
        // so the leader moves from its target (340, 244) to (400, 300).
        x = 400.0f;
        y = 300.0f;
        // The tens digit of the score picks the side: 120 gives 12, even, and the body sets off to
        // the right; 130 gives 13 and it goes left.
        vx = (GetScore() / 10) % 2 == 0 ? 1.0f : -1.0f;
        vy = 1.0f;
        SetPose(kDrawJoinedA);
        AddTaskToLayer(this, 2);
        AddTaskToLayer(this, 3);
        state = kBouncing;
        break;
    case kBouncing:
        if (hp > 0) {
            x += vx;
            // The position is set back to the limit as the speed turns, so one bounce cannot
            // reverse twice: 681 becomes 680, which no longer passes the test. The middle
            // therefore stays within 120 to 680 across and 113 to 487 down.
            if (x + 120.0f > 800.0f) {
                x = 680.0f;
                vx = -vx;
            } else if (x - 120.0f < 0.0f) {
                x = 120.0f;
                vx = -vx;
            }
            y += vy;
            if (y + 113.0f > 600.0f) {
                y = 487.0f;
                vy = -vy;
            } else if (y - 113.0f < 0.0f) {
                y = 113.0f;
                vy = -vy;
            }
        } else {
            AddScore(3000);
            const int32_t ix = TruncToInt(x), iy = TruncToInt(y);
            RECT player{};
            GetPlayerHitRect(&player, 0);
            // The closeness bonus asks the player's hit rectangle to overlap a box of 112 by 93
            // pixels about the middle. It comes on top of the 3000, making 11000 in all.
            if (RectsOverlap(player, RECT{ix - 56, iy - 33, ix + 56, iy + 60})) {
                AddScore(8000);
                SetBonusValue(8000);
            }
            if (GetPlayerLives() > 0) {
                GetVoicePlayer()->Play(20, 5);
                SetDialogueCue(15, 20);
            }
            deathTimer = 180;
            state = kBreakingUp;
        }
        // The frame in which the hit points run out still comes through here, so contact and hit
        // rectangles apply once more before the breakup pose drops them. Setting the mode anew
        // also makes each frame's drawing begin with the upper half.
        SetPose(kDrawJoinedA);
        AddTaskToLayer(this, 2);
        AddTaskToLayer(this, 3);
        break;
    case kBreakingUp:
        y += 1.0f;
        if (--deathTimer > 0) {
            const int32_t ix = TruncToInt(x), iy = TruncToInt(y);
            if (Random() % 8 == 0) {
                const int ey = iy + Random() % 256 - 128;
                const int ex = ix + Random() % 256 - 128;
                AddExplosion(ex, ey, 0);
            }
            SetPose(kDrawBreakup);
            // One layer is enough here, because DrawBreakup draws all four quarters in a single
            // call.
            AddTaskToLayer(this, 2);
            break;
        }
        finished = true;
        state = kEnded;
        SetStageProgress(kStageSecondWaves);
        break;
    default:
        break;
    }
}

// The values are x, y and the piece type, in that order; the array must hold at least three. The
// new task is handed to the caller.
CTask* CreateMidBossA(const int32_t* values) {
    return new CMidBossA(values[0], values[1], values[2]);
}

void CMidBossA::Draw(CD3DDevice* device) {
    switch (drawMode) {
    case kDrawPiece:
        DrawQuad(device);
        break;
    case kDrawJoinedA:
        DrawFlashA(device);
        drawMode = kDrawJoinedB;
        break;
    case kDrawJoinedB:
        DrawFlashB(device);
        drawMode = kDrawJoinedA;
        break;
    case kDrawBreakup:
        DrawBreakup(device);
        break;
    default:
        break;
    }
}

void CMidBossA::DrawQuad(CD3DDevice* device) {
    if (textureCell < 0 || textureCell > 3) return;
    const CTexRect& t = MidBossFrameRects[textureCell];
    const float sx[4] = {x + offsets[0], x + offsets[2], x + offsets[4], x + offsets[6]};
    const float sy[4] = {y + offsets[1], y + offsets[3], y + offsets[5], y + offsets[7]};
    const float uv[4] = {t.u0, t.v0, t.u1, t.v1};
    // The fade lives in the top byte of the colour: alpha 128 gives 0x80FFFFFF, white at about
    // half strength.
    DrawSpriteQuad(device, texture, sx, sy, uv, Byte(alpha) << 24 | 0xFFFFFFu, d3d::kTopModulate,
                   d3d::kTopModulate);
}

void CMidBossA::DrawFlashA(CD3DDevice* device) {
    const float* o = offsets;
    // While the hit flash runs, the white colour is added to the texture instead of multiplied
    // with it, which brightens the body.
    const uint32_t op = flash > 0 ? d3d::kTopAdd : d3d::kTopModulate;
    // With the joined corners the upper quarters span y - 110 to y + 37, so they overlap the lower
    // ones, which start at y, by 37 rows.
    DrawBox(device, texture, x + o[0], y + 37 + o[1], x, y + 37, MidBossFrameRects[0], 0xFFFFFFFFu, op,
            d3d::kTopSelectArg1);
    DrawBox(device, texture, x, y + 37 + o[3], x + o[2], y + 37, MidBossFrameRects[1], 0xFFFFFFFFu, op,
            d3d::kTopSelectArg1);
}

void CMidBossA::DrawFlashB(CD3DDevice* device) {
    const float* o = offsets;
    const uint32_t op = flash > 0 ? d3d::kTopAdd : d3d::kTopModulate;
    DrawBox(device, texture, x + o[4], y, x, y + o[5], MidBossFrameRects[2], 0xFFFFFFFFu, op,
            d3d::kTopSelectArg1);
    DrawBox(device, texture, x, y, x + o[6], y + o[7], MidBossFrameRects[3], 0xFFFFFFFFu, op,
            d3d::kTopSelectArg1);
}

void CMidBossA::DrawBreakup(CD3DDevice* device) {
    const float* o = offsets;
    // The remaining time serves as alpha, so the body starts at 179 of 255 and fades to almost
    // nothing by the last frame drawn. Being see-through, the quarters must not overlap as the
    // joined halves do, or the shared rows would be blended twice.
    const uint32_t colour = Byte(deathTimer) << 24 | 0xC8C8C8u;
    // The upper pieces end at y, their texture cut at v = 111 / 512.
    CTexRect upperLeft = MidBossFrameRects[0], upperRight = MidBossFrameRects[1];
    upperLeft.v1 = upperRight.v1 = 0.216796875f;
    const auto piece = [&](float x0, float y0, float x1, float y1, const CTexRect& t) {
        DrawBox(device, texture, x0, y0, x1, y1, t, colour, d3d::kTopModulate, d3d::kTopModulate);
    };
    piece(x + o[0], y + 37 + o[1], x, y, upperLeft);
    piece(x, y + 37 + o[3], x + o[2], y, upperRight);
    piece(x + o[4], y, x, y + o[5], MidBossFrameRects[2]);
    piece(x, y, x + o[6], y + o[7], MidBossFrameRects[3]);
}

/*
 * A spark fixes its random offset, drift, life and size when it is built. Its first Move loads the
 * texture and builds the quad; later ones shrink the offset and add it to the newest player
 * position, so the spark closes in even on a moving character.
 */
#include "minigame/actors/charge_spark.h"

#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/game/play/accessors.h"

CChargeSpark::CChargeSpark(bool full, bool style, int colourIndex)
    : full(full), style(style), colourIndex(colourIndex) {
    const int r1 = Random();
    const int r2 = Random();
    const int r3 = Random();
    const int r4 = Random();
    ox = static_cast<float>(r1 % 100 - 50);
    oy = static_cast<float>(r2 % 100 - 50);
    life = 30 + r3 % 10;
    size = static_cast<float>(0.8 - (r4 % 20) * 0.01);
    // Covering the offset in exactly `life` steps: ox = 45 with life 30 gives -1.5 a frame, which
    // reaches 0 as the life runs out.
    vx = -ox / static_cast<float>(life);
    vy = -oy / static_cast<float>(life);
}

void CChargeSpark::Move(CGameContext* context) {
    if (state == kLoading) {
        const CSpriteCell* cell;
        if (style) {
            LoadActorTexture(context, texture, "tex/msHesmor.cz2");
            cell = &HesmorSprites[full ? 12 : 10];
        } else {
            LoadActorTexture(context, texture, "tex/msEklune.cz2");
            // Colour counts only at full charge: index 2 gives cell 15, but cell 13 without it.
            cell = &EkluneSprites[full && colourIndex >= 0 && colourIndex <= 3 ? 13 + colourIndex : 13];
        }
        AnchoredCellCorners(corners, *cell, size);
        CellUv(uv, *cell);
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    ox += vx;
    oy += vy;
    int newest[2];
    GetPlayerHistory(newest, 0);
    x = static_cast<float>(newest[0]) + ox;
    y = static_cast<float>(newest[1]) + oy - 70.0f;
    // Opaque after 26 steps, before the shortest life of 30 ends.
    alpha = alpha + 10 > 255 ? 255 : alpha + 10;
    if (--life < 0) {
        finished = true;
        state = kEnded;
        return;
    }
    AddTaskToLayer(this, 2);
}

void CChargeSpark::Draw(CD3DDevice* device) {
    const uint32_t a = static_cast<uint32_t>(alpha < 0 ? 0 : alpha);
    DrawEffectQuad(device, texture, x, y, corners, uv, a << 24 | 0xFFFFFFu);
}

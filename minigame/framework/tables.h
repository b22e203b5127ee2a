// The game's constant tables: the sound-effect files, the default high scores, and the rectangles and
// offsets that screens and actors place and texture their quads with. Texture coordinates are stored as
// u = x / 512 and v = y / 512 of a 512 × 512 texture, which floats hold exactly.
#pragma once

#include <cstdint>
#include <string>

#include "minigame/framework/task.h"

// A texture rectangle: left u, top v, right u, bottom v.
struct CTexRect {
    float u0, v0, u1, v1;
};
// A rectangle given in texels of the 512 × 512 texture.
constexpr CTexRect TexelRect(int x0, int y0, int x1, int y1) {
    return {x0 / 512.0f, y0 / 512.0f, x1 / 512.0f, y1 / 512.0f};
}

// A quad around a pivot: corner (-pivot × scale), size (width × scale, height × scale).
struct CPivotQuad {
    float pivotX, pivotY, width, height;
    CTexRect tex;
};
// A quad by position and size in pixels, with its texture rectangle.
struct CPlacedQuad {
    int32_t x, y, width, height;
    CTexRect tex;
};
struct CFloatRect {
    float x, y, width, height;
};
// A sprite cell: the texture rectangle in texels and the cell it stands in. The image stands at (anchor x,
// anchor y) inside a cell of width × height centred on the object, so its quad's top-left corner is
// (anchorX - width / 2, anchorY - height / 2) and its size right - left by bottom - top.
struct CSpriteCell {
    int32_t left, top, right, bottom;
    int32_t anchorX, anchorY, width, height;
};

// Sound effect n is the file of row n.
extern const std::string SoundPathTable[16];

// Score, name, character.
using RankingDefault = CNamedValue;
// Table t = mode × 10 + character, ten records best first.
extern const RankingDefault DefaultRankingTable[200];

extern const CFloatRect BulletQuadRect;
// Mid-boss A's four quarters (EnemyB cells 5 to 8).
extern const CTexRect MidBossFrameRects[4];
// {anchor dx, anchor dy, entry x, entry y}.
extern const int32_t BossPartPlacements[13][4];
extern const int32_t BossPartOffsets[10][2];
extern const CPivotQuad SelectCursorQuads[2];
extern const CPivotQuad SelectMarkQuad;
// {x, y, width, height} by character.
extern const CPlacedQuad PortraitQuads[10];
// {a, b, width, height} by character: the strip's screen corners are (b, a)-(b + height, a + width).
extern const CPlacedQuad PortraitStripQuads[10];
extern const CFloatRect EnemyQuadRects[6];
// Rectangle 2c + f: character c, frame f; each 67 × 55.
extern const CTexRect MessageFaceRects[20];
// The cells of "tex/EnemyA.cz2" and "tex/EnemyB.cz2" (512 × 512). A cell no actor uses is all zero.
extern const CSpriteCell EnemyACells[97];
extern const CSpriteCell EnemyBCells[62];
extern const CFloatRect TitleQuadRects[3];
// The cells of "tex/BossA.cz2" and "tex/BossA2.cz2" (512 × 512): the body (0-2), the parts (3-12), the
// beam (13).
extern const CSpriteCell BossACells[14];
extern const CSpriteCell BossA2Cells[14];

// The lens pulse of the plain 24-bit blitter: the 800 x 600 screen cut by a 6 x 6 grid of lines crowding
// towards a focus, each of the 25 cells drawn displaced and resized by a sine of the level's high byte, as
// a scaled blit or a four-corner warp, blended at the progress field.
#include <algorithm>
#include <cmath>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/display/tables.h"

namespace {

// The grid is laid out on this fixed size whatever the size of the target; the clip handed to each
// cell does the rest.
constexpr int32_t kScreenW = 800, kScreenH = 600;

// Every value is a 32-bit float rounded at each step, in the order written.
struct Pulse {
    // A is the horizontal swing and B the vertical one, three quarters of it like 600 to 800. A /
    // C comes to s / 4096, so the outer shifts SX and SY depend on the sine and the scroll but not
    // on the level's low byte.
    float A, B, C, SX, SY;
    int32_t sx, sy;
    // ((a * s) * A / C) / b for a scroll s.
    float Part(int32_t a, int32_t s, int32_t b) const {
        // Multiplied as 64-bit integers before the conversion, so a large scroll cannot overflow.
        const float t = float(int64_t(a) * s) * A;
        return (t / C) / float(b);
    }
};

inline int32_t Trunc(float v) {
    // Clamped first because converting a float outside the int32_t range is undefined behaviour.
    return int32_t(std::trunc(std::clamp(v, -2.0e9f, 2.0e9f)));
}

} // namespace

int32_t DRW_DrawBMP_FF_Perspective(const DrawParam* p, int32_t interlace) {
    // A larger low byte means a stronger pulse: the divisor K + 64 falls from 319 at 0 to 64 at
    // 255 and never reaches zero.
    const int32_t K = 255 - (p->level & 0xFF);
    const int32_t s = SineTable[(p->level >> 8) & 255];
    const int32_t fx = p->dstPt[1].x, fy = p->dstPt[1].y;
    Pulse q;
    q.sx = p->srcPt[0].x;
    q.sy = p->srcPt[0].y;
    q.A = float(s) / float(K + 64);
    q.B = float(3 * s) / float((K + 64) * 4);
    q.C = 4096.0f / float(K + 64);
    q.SX = float(q.sx) * q.A / q.C;
    q.SY = float(q.sy) * q.A / q.C;
    const float A = q.A, B = q.B, SX = q.SX, SY = q.SY;

    const int64_t lfx = fx, lfy = fy;
    // With a focus of 400 and no scroll the lines are 0, 80, 320, 480, 720 and 800. The outer
    // lines widen by the scroll, so adding q.sx to a line gives its source column, starting at 0.
    const int32_t xx[6] = {-q.sx,
                           int32_t(lfx / 5),
                           int32_t(4 * lfx / 5),
                           int32_t(lfx + (kScreenW - lfx) / 5),
                           int32_t(lfx + 4 * (kScreenW - lfx) / 5),
                           q.sx + kScreenW};
    const int32_t yy[6] = {-q.sy,
                           int32_t(lfy / 5),
                           int32_t(4 * lfy / 5),
                           int32_t(lfy + (kScreenH - lfy) / 5),
                           int32_t(lfy + 4 * (kScreenH - lfy) / 5),
                           q.sy + kScreenH};
    const int32_t level = std::min<int32_t>(p->progress, 256);
    const ColourTriple& c = p->colour[0];

    if (p->mode2 != 1) {
        const float rowShift[5] = {SY, B, -B, B, -B};
        const float rowGrow[5] = {B - SY, -(B + B), B + B, -(B + B), B - SY};
        const float colShift[5] = {SX, A, -A, A, -A};
        const float colGrow[5] = {A - SX, -(A + A), A + A, -(A + A), A - SX};
        for (int r = 0; r < 5; r++)
            for (int k = 0; k < 5; k++) {
                const int32_t cw = xx[k + 1] - xx[k], ch = yy[r + 1] - yy[r];
                DrawParam cell = DRW_MakeParam(
                    DRW_FMT_F, p->dst, Trunc(float(xx[k]) + colShift[k]), Trunc(float(yy[r]) + rowShift[r]),
                    Trunc(float(cw) + colGrow[k]), Trunc(float(ch) + rowGrow[r]), DRW_FMT_F, p->src,
                    xx[k] + q.sx, yy[r] + q.sy, cw, ch, 0, ImageRef(), 0, 0, 0, 0, c.r, c.g, c.b,
                    p->colourKey, p->clip, uint32_t(DRAW_BLEND) | uint32_t(level) << 16, 0, 0, p->flags);
                DRW_DrawZOOM_FF(cell, interlace);
            }
        return 1;
    }

    const float A2 = A / 2, AA = A + A;
    // Points along the border move by one or two thirds of the corner's shift: a scroll of 30 with
    // s 2048 gives SX 15, SX23 10 and SX13 5.
    const float SX23 = q.Part(2, q.sx, 3), SX13 = q.Part(1, q.sx, 3);
    const float SY23 = q.Part(2, q.sy, 3), SY13 = q.Part(1, q.sy, 3);
    // Offsets of the 36 grid points, indexed by row line and then column line. Each quad takes its
    // corners from these shared points, so adjoining cells meet exactly; changing one entry moves
    // every cell that touches it.
    const float xxx[6][6] = {
        {SX, AA, A, -A, -AA, -SX},     {SX23, A, A2, -A2, -A, -SX23}, {SX13, A2, -A, A, -A2, -SX13},
        {SX13, A2, -A, A, -A2, -SX13}, {SX23, A, A2, -A2, -A, -SX23}, {SX, AA, A, -A, -AA, -SX},
    };
    const float yyy[6][6] = {
        {SY, SY23, SY13, SY13, SY23, SY}, {AA, A, A2, A2, A, AA},
        {A, A2, -A, -A, A2, A},           {-A, -A2, A, A, -A2, -A},
        {-AA, -A, -A2, -A2, -A, -AA},     {-SY, -SY23, -SY13, -SY13, -SY23, -SY},
    };
    for (int r = 0; r < 5; r++)
        for (int k = 0; k < 5; k++) {
            // Starts from the whole record, so key, clip, brightness and flags carry over; only
            // mode, level and corners are replaced.
            DrawParam cell = *p;
            cell.mode = DRAW_BLEND;
            cell.level = uint16_t(level);
            DRW_SetParamQuad(&cell, Trunc(xxx[r][k]) + xx[k], Trunc(yyy[r][k]) + yy[r],
                             Trunc(xxx[r][k + 1]) + xx[k + 1], Trunc(yyy[r][k + 1]) + yy[r],
                             Trunc(xxx[r + 1][k]) + xx[k], Trunc(yyy[r + 1][k]) + yy[r + 1],
                             Trunc(xxx[r + 1][k + 1]) + xx[k + 1], Trunc(yyy[r + 1][k + 1]) + yy[r + 1],
                             xx[k] + q.sx, yy[r] + q.sy, xx[k + 1] + q.sx, yy[r] + q.sy, xx[k] + q.sx,
                             yy[r + 1] + q.sy, xx[k + 1] + q.sx, yy[r + 1] + q.sy);
            DRW_DrawQUAD_FF(cell, 0);
        }
    return 1;
}

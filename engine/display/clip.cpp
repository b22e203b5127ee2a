// Rectangle and line clippers, the screen clip box and the edge walkers.
#include "engine/display/clip.h"

#include <algorithm>
#include <cstdlib>

#include "engine/shell/services/dbg.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/trace.h"

// Cuts rectangles, scaled rectangles and lines to a clip box, and records where polygon edges
// cross the screen rows. A null box means the shared screen box, and the box is first narrowed to
// the target. The clippers widen their values to 64 bits, cut them and return 1 only if something
// is left; after a 0 the caller's values may be partly clipped. The edge walkers only ever widen a
// row's left and right entries, so the caller must preset those tables before the first edge of a
// shape.
ClipBox ScreenClipBox = {0, 0, 640, 480};
// Setting the screen clip leaves this width and the height below unchanged.
int32_t ScreenSpanWidth = 640;
int32_t ScreenSpanHeight = 448;

// The values must repeat the initial ones above, so that a test which moved the box does not
// affect the next.
void DRW_ResetClipForTests() {
    ScreenClipBox = {0, 0, 640, 480};
    ScreenSpanWidth = 640;
    ScreenSpanHeight = 448;
}

namespace {

// Right and bottom are exclusive. The 64-bit fields keep sums such as position plus size from
// overflowing for large 32-bit input.
struct Box {
    int64_t l, t, r, b;
};

Box Narrow(const ClipBox* box, int32_t targetW, int32_t targetH) {
    const ClipBox& c = box ? *box : ScreenClipBox;
    // The result can be inside out: a box starting at column 30 on a target 22 wide gives l = 30
    // and r = 22. The cuts then end in a size of 0 or less, which callers reject.
    return {std::max<int64_t>(c.left, 0), std::max<int64_t>(c.top, 0), std::min<int64_t>(c.right, targetW),
            std::min<int64_t>(c.bottom, targetH)};
}

int Sign(int64_t v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// One axis of ClipRect: d destination, s source, n size, [lo, hi) the box, image the source extent.
bool ClipAxis(int64_t& d, int64_t& s, int64_t& n, int64_t lo, int64_t hi, int64_t image) {
    // The target and source starts move together, so the visible pixels keep their source. With lo
    // = 0, d = -3 and n = 10 become d = 0 and n = 7, and s grows by 3.
    if (d < lo) {
        n -= lo - d;
        s += lo - d;
        d = lo;
    }
    if (d + n > hi) n = hi - d;
    // A source that only touches the image edge passes here and ends with size 0, which ClipRect
    // rejects.
    if (s > image || s + n < 0) return false;
    // A start before the image moves the target along by the same amount. d + n stays the same, so
    // the cut at hi above still holds.
    if (s < 0) {
        n += s;
        d -= s;
        s = 0;
    }
    if (s + n > image) n = image - s;
    return true;
}

} // namespace

namespace {
int32_t SetScreenClipBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // An empty box is refused and the old one stays. The box is not checked against a target here,
    // as Narrow does that at each use.
    if (left >= right || top >= bottom) return 0;
    ScreenClipBox = {left, top, right, bottom};
    return 1;
}
} // namespace

int32_t DRW_SetScreenClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    APP_Trace("DRW_SetScreenClip");
    return SetScreenClipBox(left, top, right, bottom);
}

int32_t ClipRect(int32_t* dx, int32_t* dy, int32_t targetW, int32_t targetH, int32_t* sx, int32_t* sy,
                 int32_t imageW, int32_t imageH, int32_t* w, int32_t* h, const ClipBox* box) {
    const Box c = Narrow(box, targetW, targetH);
    int64_t x = *dx, y = *dy, u = *sx, v = *sy, cw = *w, ch = *h;
    const bool okX = ClipAxis(x, u, cw, c.l, c.r, imageW);
    *dx = int32_t(x), *sx = int32_t(u), *w = SYS_Sat32(cw);
    // The horizontal values are already written back at this point, while the vertical ones are
    // still the caller's.
    if (!okX) return 0;
    const bool okY = ClipAxis(y, v, ch, c.t, c.b, imageH);
    *dy = int32_t(y), *sy = int32_t(v), *h = SYS_Sat32(ch);
    if (!okY) return 0;
    if (cw <= 0) {
        *w = 0;
        return 0;
    }
    if (ch <= 0) {
        *h = 0;
        return 0;
    }
    // Counts broken promises and prints a line for each without changing the result. The cuts
    // above keep the count at 0, so output here means an edit has broken one of them.
    const int bad = (x < c.l) + (y < c.t) + (x + cw > c.r) + (y + ch > c.b) + (u < 0) + (v < 0) +
                    (u + cw > imageW) + (v + ch > imageH);
    for (int i = 0; i < bad; i++) DBG_Print("まぢデスか？(ClipRect)\n");
    return 1;
}

namespace {

// One axis of ClipRectS2; false means nothing to draw.
bool ClipAxisS2(int64_t& d, int64_t& s1, int64_t& n1, int64_t image1, int64_t& s2, int64_t& n2,
                int64_t image2, int64_t lo, int64_t hi) {
    // Both sources share one target corner, so if either rectangle lies wholly before the box,
    // neither is drawn.
    if (d > hi || d + n1 < lo || d + n2 < lo) return false;
    if (d < lo) {
        n1 -= lo - d;
        n2 -= lo - d;
        s1 += lo - d;
        s2 += lo - d;
        d = lo;
    }
    // The two sizes are cut separately, since the rectangles may differ in size.
    if (d + n1 > hi) n1 = hi - d;
    if (d + n2 > hi) n2 = hi - d;
    if (s1 > image1 || s1 + n1 < 0 || s2 > image2 || s2 + n2 < 0) {
        DBG_Print("画像領域指定エラー\n");
        return false;
    }
    // Unlike ClipAxis, this leaves the target start alone, because moving it for one image would
    // shift the other as well. A start of -2 with size 10 becomes 0 with size 8.
    auto fit = [](int64_t& s, int64_t& n, int64_t image) {
        if (s < 0) {
            n += s;
            s = 0;
            DBG_Print("画像領域指定エラー\n");
        }
        if (s + n > image) {
            n = image - s;
            DBG_Print("画像領域指定エラー\n");
        }
    };
    fit(s1, n1, image1);
    fit(s2, n2, image2);
    return true;
}

} // namespace

int32_t ClipRectS2(int32_t* dx, int32_t* dy, int32_t targetW, int32_t targetH, int32_t* sx1, int32_t* sy1,
                   int32_t imageW1, int32_t imageH1, int32_t* w1, int32_t* h1, int32_t* sx2, int32_t* sy2,
                   int32_t imageW2, int32_t imageH2, int32_t* w2, int32_t* h2, const ClipBox* box) {
    const Box c = Narrow(box, targetW, targetH);
    int64_t x = *dx, y = *dy, u1 = *sx1, v1 = *sy1, a1 = *w1, b1 = *h1, u2 = *sx2, v2 = *sy2, a2 = *w2,
            b2 = *h2;
    // The vertical axis is clipped only if the horizontal one succeeded, but all values are
    // written back either way.
    const bool ok = ClipAxisS2(x, u1, a1, imageW1, u2, a2, imageW2, c.l, c.r) &&
                    ClipAxisS2(y, v1, b1, imageH1, v2, b2, imageH2, c.t, c.b);
    *dx = SYS_Sat32(x), *dy = SYS_Sat32(y);
    *sx1 = SYS_Sat32(u1), *sy1 = SYS_Sat32(v1), *w1 = SYS_Sat32(a1), *h1 = SYS_Sat32(b1);
    *sx2 = SYS_Sat32(u2), *sy2 = SYS_Sat32(v2), *w2 = SYS_Sat32(a2), *h2 = SYS_Sat32(b2);
    if (!ok) return 0;
    // Negative sizes are nothing to draw as well (the zero test alone would hand them to a span routine).
    if (a1 <= 0 || b1 <= 0 || a2 <= 0 || b2 <= 0) return 0;
    const int bad = (x < c.l) + (y < c.t) + (x + a1 > c.r) + (y + b1 > c.b) + (x + a2 > c.r) +
                    (y + b2 > c.b) + (u1 < 0 || u1 + a1 > imageW1) + (u2 < 0 || u2 + a2 > imageW2);
    for (int i = 0; i < bad; i++) DBG_Print("まぢデスか？(ClipRectS2)\n");
    return 1;
}

int32_t ClipRectZ(int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh, int32_t* dx, int32_t* dy, int32_t* dw,
                  int32_t* dh, int32_t* remX, int32_t* remY, int32_t targetW, int32_t targetH, int32_t imageW,
                  int32_t imageH, const ClipBox* box) {
    *remX = 0;
    *remY = 0;
    // The sizes serve as divisors below, so 0 must be refused first. Until the final write-back, a
    // return of 0 leaves the caller's rectangles as they were and only clears the remainders.
    if (*sw <= 0 || *sh <= 0 || *dw <= 0 || *dh <= 0) return 0;
    const Box c = Narrow(box, targetW, targetH);
    int64_t x = *dx, y = *dy, w = *dw, h = *dh, u = *sx, v = *sy, uw = *sw, vh = *sh;
    if (x > c.r || y > c.b || x + w < c.l || y + h < c.t) return 0;

    // Box cuts on one axis; the far end uses the sizes as they were before the near cut.
    auto cutBox = [](int64_t& d, int64_t& n, int64_t& s, int64_t& sn, int64_t& rem, int64_t lo, int64_t hi) {
        // Both cuts work from the original numbers. Using the shortened sizes for the far cut
        // would add the rounding of the near one.
        const int64_t d0 = d, n0 = n, sn0 = sn;
        if (d < lo) {
            // Ten source pixels on 25 target pixels with 6 cut off: 60 / 25 skips 2 source pixels
            // and leaves remainder 10. The first visible pixel samples where pixel 6 did, and the
            // later ones stay in step.
            const int64_t k = (lo - d) * sn0 / n0;
            rem = (lo - d) * sn0 % n0;
            s += k;
            sn -= k;
            n -= lo - d;
            d = lo;
        }
        if (d0 + n0 > hi) {
            // If 5 of those 25 target pixels lie past hi, 5 * 10 / 25 takes 2 source pixels off
            // the end.
            const int64_t e = d0 + n0 - hi;
            sn -= e * sn0 / n0;
            n -= e;
        }
    };
    int64_t rx = 0, ry = 0;
    cutBox(x, w, u, uw, rx, c.l, c.r);
    cutBox(y, h, v, vh, ry, c.t, c.b);
    // The image cuts below divide by the source size, so empty results have to leave here.
    if (w <= 0 || h <= 0 || uw <= 0 || vh <= 0) return 0;

    // Cuts at the source image's edges on one axis.
    auto cutImage = [](int64_t& d, int64_t& n, int64_t& s, int64_t& sn, int64_t image) {
        if (s < 0) {
            // s is negative, so d grows. With s = -2, sn = 10 and n = 20, the target moves by 4
            // and shrinks to 16. Both lines need the old sn, so it is changed after them.
            d -= n * s / sn;
            n = (sn + s) * n / sn;
            sn += s;
            s = 0;
            // Leaves before the next cut could divide by a size of 0.
            if (sn <= 0) return false;
        }
        if (s + sn > image) {
            const int64_t e = s + sn - image;
            // The target size is cut first because the ratio needs the source size from before the
            // cut.
            n -= e * n / sn;
            sn -= e;
        }
        return sn > 0 && n > 0;
    };
    if (!cutImage(x, w, u, uw, imageW) || !cutImage(y, h, v, vh, imageH)) return 0;

    *sx = SYS_Sat32(u), *sy = SYS_Sat32(v), *sw = SYS_Sat32(uw), *sh = SYS_Sat32(vh);
    *dx = SYS_Sat32(x), *dy = SYS_Sat32(y), *dw = SYS_Sat32(w), *dh = SYS_Sat32(h);
    *remX = SYS_Sat32(rx), *remY = SYS_Sat32(ry);
    const int bad = (x < c.l) + (y < c.t) + (x + w > c.r) + (y + h > c.b);
    for (int i = 0; i < bad; i++) DBG_Print("まぢデスか？(ClipRectZ)\n");
    return 1;
}

int32_t ClipRect2(int32_t* x, int32_t* y, int32_t* w, int32_t* h, int32_t targetW, int32_t targetH,
                  const ClipBox* box) {
    const Box c = Narrow(box, targetW, targetH);
    auto axis = [](int64_t& p, int64_t& n, int64_t lo, int64_t hi) {
        // A rectangle that only touches the box passes and comes out with size 0, which the size
        // test after the write-back rejects.
        if (p > hi || p + n < lo) return false;
        if (p < lo) {
            n -= lo - p;
            p = lo;
        }
        if (p + n > hi) n = hi - p;
        return true;
    };
    int64_t px = *x, py = *y, pw = *w, ph = *h;
    const bool ok = axis(px, pw, c.l, c.r) && axis(py, ph, c.t, c.b);
    *x = SYS_Sat32(px), *y = SYS_Sat32(py), *w = SYS_Sat32(pw), *h = SYS_Sat32(ph);
    if (!ok || pw <= 0 || ph <= 0) return 0;
    const int bad = (px < c.l) + (py < c.t) + (px + pw > c.r) + (py + ph > c.b);
    for (int i = 0; i < bad; i++) DBG_Print("まぢデスか？(ClipRect2)\n");
    return 1;
}

namespace {

// A line end with its colour channels; lines without colour carry zeros.
struct End {
    // Coordinates are indexed by axis, 0 for x and 1 for y, so the same code can cut against
    // columns and rows.
    int64_t p[2];
    int64_t c[3];
};

// Moves end `e` on axis `a` to `to`, moving its other coordinate and colours along the line.
bool MoveEnd(End* ends, int e, int a, int64_t to, bool colour) {
    End& m = ends[e];
    const int64_t delta = ends[1].p[a] - ends[0].p[a];
    // A line with no extent along this axis can never reach the bound, and the division below
    // would be by 0.
    if (delta == 0) return false;
    const int64_t dist = to - m.p[a];
    const int64_t other = ends[1].p[1 - a] - ends[0].p[1 - a];
    // Moving the start of (0,0)-(10,5) to x = 4 adds 5 * 4 / 10 = 2 to y. The moved coordinate is
    // stored last, because the distances are measured from its old value.
    m.p[1 - a] += other * dist / delta;
    if (colour)
        for (int k = 0; k < 3; k++) m.c[k] += (ends[1].c[k] - ends[0].c[k]) * dist / delta;
    m.p[a] = to;
    return true;
}

bool ClipEnds(End* ends, const Box& c, bool colour) {
    // The bounds are the last pixels inside the box, so an exclusive right edge of 640 becomes
    // 639.
    const int64_t lo[2] = {c.l, c.t}, hi[2] = {c.r - 1, c.b - 1};
    // Lines wholly on one side of the box leave before any end is moved.
    for (int a = 0; a < 2; a++) {
        if (ends[0].p[a] < lo[a] && ends[1].p[a] < lo[a]) return false;
        if (ends[0].p[a] > hi[a] && ends[1].p[a] > hi[a]) return false;
    }
    for (int a = 0; a < 2; a++)
        for (int e = 0; e < 2; e++) {
            if (ends[e].p[a] < lo[a] && !MoveEnd(ends, e, a, lo[a], colour)) return false;
            if (ends[e].p[a] > hi[a] && !MoveEnd(ends, e, a, hi[a], colour)) return false;
        }
    // A line can pass a corner without entering the box. For rows and columns 0 to 9,
    // (-10,5)-(5,20) is first cut to (0,15), and the row cut then pushes it to x = -6, which is
    // caught here.
    for (int e = 0; e < 2; e++)
        for (int a = 0; a < 2; a++)
            if (ends[e].p[a] < lo[a] || ends[e].p[a] > hi[a]) return false;
    return true;
}

} // namespace

int32_t DRW_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t targetW, int32_t targetH,
                     const ClipBox* box) {
    End ends[2] = {{{*x1, *y1}, {0, 0, 0}}, {{*x2, *y2}, {0, 0, 0}}};
    const bool ok = ClipEnds(ends, Narrow(box, targetW, targetH), false);
    *x1 = SYS_Sat32(ends[0].p[0]), *y1 = SYS_Sat32(ends[0].p[1]);
    *x2 = SYS_Sat32(ends[1].p[0]), *y2 = SYS_Sat32(ends[1].p[1]);
    return ok ? 1 : 0;
}

int32_t DRW_ClipLineRGB(int32_t* x1, int32_t* y1, int32_t* r1, int32_t* g1, int32_t* b1, int32_t* x2,
                        int32_t* y2, int32_t* r2, int32_t* g2, int32_t* b2, int32_t targetW, int32_t targetH,
                        const ClipBox* box) {
    End ends[2] = {{{*x1, *y1}, {*r1, *g1, *b1}}, {{*x2, *y2}, {*r2, *g2, *b2}}};
    // The colours are moved along with the ends, so the shortened line keeps the shades it had at
    // those points.
    const bool ok = ClipEnds(ends, Narrow(box, targetW, targetH), true);
    *x1 = SYS_Sat32(ends[0].p[0]), *y1 = SYS_Sat32(ends[0].p[1]);
    *x2 = SYS_Sat32(ends[1].p[0]), *y2 = SYS_Sat32(ends[1].p[1]);
    *r1 = SYS_Sat32(ends[0].c[0]), *g1 = SYS_Sat32(ends[0].c[1]), *b1 = SYS_Sat32(ends[0].c[2]);
    *r2 = SYS_Sat32(ends[1].c[0]), *g2 = SYS_Sat32(ends[1].c[1]), *b2 = SYS_Sat32(ends[1].c[2]);
    return ok ? 1 : 0;
}

namespace {

// Integer line walk from (sx, sy) toward (ex, ey): calls visit(step, x, row) before each of the n steps.
template <class Visit> int64_t Walk(int64_t ex, int64_t ey, int64_t sx, int64_t sy, Visit visit) {
    // The longer axis sets the number of steps. The end point itself is not visited, so edges
    // joined end to start visit a shared corner once, and an edge without length visits nothing.
    const int64_t dx = ex - sx, dy = ey - sy, adx = std::llabs(dx), ady = std::llabs(dy);
    const int stepX = Sign(dx), stepY = Sign(dy);
    int64_t x = sx, row = sy, acc = 0;
    // Steep edges visit each row once. From (0,0) toward (2,5) the visited columns are 0, 0, 0, 1,
    // 1.
    if (adx < ady) {
        for (int64_t i = 0; i < ady; i++) {
            visit(i, x, row);
            row += stepY;
            acc += adx;
            if (acc >= ady) {
                x += stepX;
                acc -= ady;
            }
        }
        return ady;
    }
    // Flat edges visit a row several times; the callers keep the outermost column.
    for (int64_t i = 0; i < adx; i++) {
        visit(i, x, row);
        x += stepX;
        acc += ady;
        if (acc >= adx) {
            row += stepY;
            acc -= adx;
        }
    }
    return adx;
}

// A value advanced in n equal integer steps from start toward start + delta.
struct Stepper {
    // The step count must not be 0, as it divides. A delta of -7 in 3 steps gives -2 a step with 1
    // left over, so the values are -2, -4 and -7.
    int64_t value, q, r, n, acc = 0;
    int sign;
    Stepper(int64_t start, int64_t delta, int64_t steps)
        : value(start), q(delta / steps), r(std::llabs(delta) % steps), n(steps), sign(Sign(delta)) {}
    void Step() {
        value += q;
        acc += r;
        if (acc >= n) {
            value += sign;
            acc -= n;
        }
    }
};

struct Rows {
    int64_t top, bottom;
    // The row is also the index into the edge tables, so this test keeps writes inside them.
    bool Has(int64_t row) const { return row >= top && row < bottom; }
};

Rows RowsOf(const ClipBox* box, int32_t rows) {
    const ClipBox& c = box ? *box : ScreenClipBox;
    // Only rows are limited; the columns recorded may lie outside the box.
    return {std::max<int64_t>(c.top, 0), std::min<int64_t>(c.bottom, rows)};
}

} // namespace

void DRW_WalkEdge(int32_t ex, int32_t ey, int32_t sx, int32_t sy, const ClipBox* box, EdgeSpan* left,
                  EdgeSpan* right, int32_t rows) {
    const Rows r = RowsOf(box, rows);
    Walk(ex, ey, sx, sy, [&](int64_t, int64_t x, int64_t row) {
        // Rows outside are skipped but the walk goes on, so the column is right once the edge
        // enters the box.
        if (!r.Has(row)) return;
        if (x < left[row].x) left[row].x = int32_t(x);
        if (x > right[row].x) right[row].x = int32_t(x);
    });
}

void DRW_WalkEdgeRGB(int32_t ex, int32_t ey, int32_t er, int32_t eg, int32_t eb, int32_t sx, int32_t sy,
                     int32_t sr, int32_t sg, int32_t sb, const ClipBox* box, EdgeSpan* left, EdgeSpan* right,
                     int32_t rows) {
    // An edge without length would give the steppers 0 steps to divide by.
    if (ex == sx && ey == sy) return;
    const Rows r = RowsOf(box, rows);
    // This is the same count that Walk uses, so colour and position reach the end together.
    const int64_t n = std::max(std::llabs(int64_t(ex) - sx), std::llabs(int64_t(ey) - sy));
    Stepper cr(sr, int64_t(er) - sr, n), cg(sg, int64_t(eg) - sg, n), cb(sb, int64_t(eb) - sb, n);
    Walk(ex, ey, sx, sy, [&](int64_t, int64_t x, int64_t row) {
        if (r.Has(row)) {
            auto put = [&](EdgeSpan& e) {
                e.x = int32_t(x);
                e.col.b = uint8_t(cb.value);
                e.col.g = uint8_t(cg.value);
                e.col.r = uint8_t(cr.value);
            };
            if (x < left[row].x) put(left[row]);
            if (x > right[row].x) put(right[row]);
        }
        // The colours advance on skipped rows too; otherwise an edge starting above the box would
        // enter it with its first colour.
        cr.Step(), cg.Step(), cb.Step();
    });
}

void DRW_WalkEdgeUV(int32_t ex, int32_t ey, int32_t eu, int32_t ev, int32_t sx, int32_t sy, int32_t su,
                    int32_t sv, const ClipBox* box, EdgeSpan* left, EdgeSpan* right, int32_t rows) {
    if (ex == sx && ey == sy) return;
    const Rows r = RowsOf(box, rows);
    const int64_t n = std::max(std::llabs(int64_t(ex) - sx), std::llabs(int64_t(ey) - sy));
    Stepper cu(su, int64_t(eu) - su, n), cv(sv, int64_t(ev) - sv, n);
    Walk(ex, ey, sx, sy, [&](int64_t, int64_t x, int64_t row) {
        if (r.Has(row)) {
            if (x < left[row].x) {
                left[row].x = int32_t(x);
                left[row].tex.u = int32_t(cu.value);
                left[row].tex.v = int32_t(cv.value);
            }
            // The right entry is one past the pixel, and its u is raised by one to match: a pixel
            // at column 10 with u = 3 is stored as 11 and 4.
            if (right[row].x < x + 1) {
                right[row].x = int32_t(x + 1);
                right[row].tex.u = int32_t(cu.value + 1);
                right[row].tex.v = int32_t(cv.value);
            }
        }
        cu.Step(), cv.Step();
    });
}

void DRW_WalkEdgeSorted(int32_t ex, int32_t ey, int32_t sx, int32_t sy, const ClipBox* box,
                        int16_t (*table)[4], int32_t rows) {
    const ClipBox& c = box ? *box : ScreenClipBox;
    // Here the bottom row is inclusive, since the ends are clamped onto it.
    const int64_t top = std::max<int64_t>(c.top, 0), bottom = std::min<int64_t>(c.bottom, rows) - 1;
    if (bottom < top || c.right <= c.left) return;
    auto cx = [&](int64_t v) { return std::clamp<int64_t>(v, c.left, c.right - 1); };
    auto cy = [&](int64_t v) { return std::clamp<int64_t>(v, top, bottom); };
    // The ends are clamped into the box and not cut, so the row always indexes the table and the
    // column stays inside the box.
    const int64_t x1 = cx(ex), y1 = cy(ey);
    int64_t x = cx(sx), row = cy(sy);
    const int stepY = row <= y1 ? 1 : -1;
    for (;; row += stepY) {
        int16_t* cell = table[row];
        // Inserts the column into the row's four ascending entries: 5 put into 3, 7, 9, 32767
        // gives 3, 5, 7, 9. The largest value drops out, so unused cells must be preset to a large
        // number.
        int16_t value = int16_t(x);
        for (int k = 0; k < 4; k++)
            if (value < cell[k]) std::swap(value, cell[k]);
        // Leaving after the insertion means the end row is recorded too, unlike in Walk.
        if (row == y1) break;
        x += Sign(x1 - x);
    }
}

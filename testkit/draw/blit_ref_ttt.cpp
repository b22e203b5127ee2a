// Reference model of the two-image cross-fade onto 32-bit targets.
#include "testkit/draw/blit_ref_ttt.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/display/drawparam.h"
#include "engine/display/split.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_ref_tt.h"

namespace tk {

namespace {

// Models the cross-fade of two 32-bit images one pixel at a time. A draw is packed into one
// DrawParam, clipped against both sources and split; the one-image bands go through RefDrawTT, and
// the overlap left in the record is computed here. The overlap takes either whole pixels from one
// image (mesh and blinds) or a weighted sum of both images and the target. Clipping comes before
// the split and the split before the overlap, since each step rewrites the record that the next
// one reads.
struct P4 {
    int b, g, r, a;
};

size_t Offset(const BmpT& img, int x, int y) {
    if (!img.pixels || x < 0 || y < 0 || x >= img.width || y >= img.height)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside a " +
                                std::to_string(img.width) + " x " + std::to_string(img.height) + " image");
    // Widened before multiplying, so a large image can't overflow int.
    return (size_t(y) * size_t(img.width) + size_t(x)) * 4;
}
P4 Get(const BmpT& img, int x, int y) {
    const uint8_t* p = img.pixels + Offset(img, x, y);
    return {p[0], p[1], p[2], p[3]};
}
// Each channel is cut to its low eight bits, so a sum must be held to 255 before it comes here.
void Put(BmpT& img, int x, int y, P4 v) {
    uint8_t* p = img.pixels + Offset(img, x, y);
    p[0] = uint8_t(v.b), p[1] = uint8_t(v.g), p[2] = uint8_t(v.r), p[3] = uint8_t(v.a);
}
// The fourth byte is left out, so a colour key matches whatever the pixel's alpha is.
int Value24(P4 p) {
    return p.b | p.g << 8 | p.r << 16;
}

// The first image's size doubles as the destination size. Mode and transition sit in the low 16
// bits of their words, level and progress in the high 16. The casts drop const only because the
// record holds plain pointers.
DrawParam Record(BmpT& dst, const BmpT& a, const BmpT& b, const RefTTT& p) {
    const DrawClip clip = p.clipKind == 0   ? DrawClip::OfScreen()
                          : p.clipKind == 1 ? DrawClip::Off()
                                            : DrawClip::Of(p.box);
    return DRW_MakeParam(DRW_FMT_T, &dst, p.dx, p.dy, p.w1, p.h1, DRW_FMT_T, const_cast<BmpT*>(&a), p.sx1,
                         p.sy1, p.w1, p.h1, DRW_FMT_T, const_cast<BmpT*>(&b), p.sx2, p.sy2, p.w2, p.h2,
                         p.tone.r, p.tone.g, p.tone.b, p.key, clip,
                         uint32_t(p.mode) | uint32_t(p.level & 0xFFFF) << 16,
                         uint32_t(p.transition) | uint32_t(p.progress & 0xFFFF) << 16, 0, p.flags);
}

// The overlap of the split record q, bounded by box and both images: pixel (i, j) reads the first image
// mirrored inside its rectangle and the second mirrored about the whole image.
void Overlap(BmpT& dst, const BmpT& a, const BmpT& b, const RefTTT& p, const DrawParam& q,
             const ClipBox& box) {
    const bool fx = p.flags & 0x10, fy = p.flags & 0x20;
    const int P = std::min(p.progress, 256), I = std::min(p.level, 256);
    // Under Blend the level scales both shares: level 128 and progress 64 give 32 and 96, where a
    // plain cross-fade gives 64 and 192.
    const int W1 = p.mode == 11 ? (I * P) >> 8 : P, W2 = p.mode == 11 ? (I * (256 - P)) >> 8 : 256 - P;
    const int w = q.width, h = q.height;
    // Full progress, 256, reads entry 16, so the table is indexed from 0 to 16.
    const uint16_t pattern = uint16_t(MeshPattern[P >> 4]);
    // The kept rectangle's first row and column anchor the patterns.
    auto inside = [&](int i, int j) {
        const int x = q.dstPt[0].x + j, y = q.dstPt[0].y + i;
        const int u1 = fx ? q.srcPt[0].x + w - 1 - j : q.srcPt[0].x + j;
        const int v1 = fy ? q.srcPt[0].y + h - 1 - i : q.srcPt[0].y + i;
        // Mirroring about the whole image differs from the first image's rule: with b 100 wide and
        // the rectangle at 10, column 0 reads 89.
        const int u2 = fx ? b.width - q.src2Pt[0].x - 1 - j : q.src2Pt[0].x + j;
        const int v2 = fy ? b.height - q.src2Pt[0].y - 1 - i : q.src2Pt[0].y + i;
        return x >= box.left && x < box.right && y >= box.top && y < box.bottom && u1 >= 0 && u1 < a.width &&
               v1 >= 0 && v1 < a.height && u2 >= 0 && u2 < b.width && v2 >= 0 && v2 < b.height;
    };
    // The tests on i and j are independent, so the kept cells form a rectangle. Its corner (i0,
    // j0) is therefore kept itself, and one walk along its column and one along its row find the
    // far edges.
    int i0 = -1, j0 = -1;
    for (int i = 0; i < h && i0 < 0; i++)
        for (int j = 0; j < w; j++)
            if (inside(i, j)) {
                i0 = i;
                break;
            }
    for (int j = 0; j < w && j0 < 0; j++)
        for (int i = 0; i < h; i++)
            if (inside(i, j)) {
                j0 = j;
                break;
            }
    if (i0 < 0) return;
    int i1 = i0, j1 = j0;
    while (i1 < h && inside(i1, j0)) i1++;
    while (j1 < w && inside(i0, j1)) j1++;
    const int hh = i1 - i0;
    // Rows before lo show the second image, rows from hi on the first, and those between are
    // striped. With 64 rows and progress 128, lb is 10, lo 0 and hi 64; at progress 0, lb is 20
    // and lo reaches 64, so the second image fills everything.
    const int lo = std::clamp(16 * ((hh / 16 + 16) * (256 - P) / 256) - 240, 0, hh);
    const int lb = (hh / 16 + 16) * (256 - P) / 256, hi = std::clamp(16 * lb, 0, hh);
    for (int i = i0; i < i1; i++)
        for (int j = j0; j < j1; j++) {
            const int x = q.dstPt[0].x + j, y = q.dstPt[0].y + i;
            const P4 s1 = Get(a, fx ? q.srcPt[0].x + w - 1 - j : q.srcPt[0].x + j,
                              fy ? q.srcPt[0].y + h - 1 - i : q.srcPt[0].y + i);
            const P4 s2 = Get(b, fx ? b.width - q.src2Pt[0].x - 1 - j : q.src2Pt[0].x + j,
                              fy ? b.height - q.src2Pt[0].y - 1 - i : q.src2Pt[0].y + i);
            P4 d = Get(dst, x, y);
            const int ii = i - i0, jj = j - j0;
            const bool mesh = p.transition == 13, blinds = p.transition >= 35 && p.transition <= 40;
            if (mesh || blinds) {
                bool first;
                if (mesh) {
                    // The pattern is a 4 x 4 tile with its top left cell in bit 15: row 1, column
                    // 2 reads bit 9.
                    first = (pattern >> (15 - 4 * (ii & 3) - (jj & 3))) & 1;
                } else {
                    // Each further band of 16 rows gives the second image one row less: with lb 10
                    // it has rows 0 to 9, then 16 to 24.
                    const bool second = ii < lo || (ii < hi && (ii & 15) < lb - (ii >> 4));
                    first = !second;
                }
                const P4 s = first ? s1 : s2;
                // Without alpha keying the fourth byte is copied too. Value24 is never negative,
                // so it can't be mistaken for the special keys.
                if (p.key == -1 || (p.key != -2 && Value24(s) != p.key)) {
                    Put(dst, x, y, s);
                } else if (p.key == -2 && s.a != 0) {
                    if (s.a == 255) {
                        Put(dst, x, y, s);
                    } else {
                        // The source is added unscaled because its colour already carries its
                        // alpha; the target keeps its own fourth byte.
                        auto c = [&](int dd, int ss) { return std::min(RefMul(256 - s.a, dd) + ss, 255); };
                        Put(dst, x, y, {c(d.b, s.b), c(d.g, s.g), c(d.r, s.r), d.a});
                    }
                }
                continue;
            }
            // Cross-fade: shares by key, then one weighted term per image that has one.
            int A1 = W1, A2 = W2;
            bool t1 = true, t2 = true;
            if (p.key == -2) {
                t1 = s1.a != 0, t2 = s2.a != 0;
                // Alpha cuts only the share taken from the target. The colour terms below still
                // use W1 and W2, as the stored colours are already multiplied by alpha.
                A1 = s1.a == 255 ? W1 : s1.a == 0 ? 0 : RefMul(W1, s1.a);
                A2 = s2.a == 255 ? W2 : s2.a == 0 ? 0 : RefMul(W2, s2.a);
            } else if (p.key != -1) {
                t1 = Value24(s1) != p.key, t2 = Value24(s2) != p.key;
                // A keyed-out pixel gives its share back to the target: at progress 64 without
                // Blend, losing the first image leaves the target a weight of 64.
                A1 = t1 ? W1 : 0, A2 = t2 ? W2 : 0;
            }
            if (!t1 && !t2) continue;
            // Taken from the rounded shares, so the rounding loss goes to the target: level 100
            // and progress 50 give 19 and 80, leaving 157.
            const int keep = std::max(0, 256 - A1 - A2);
            auto c = [&](int dd, int v1, int v2) {
                return std::min(RefMul(keep, dd) + (t1 ? RefMul(W1, v1) : 0) + (t2 ? RefMul(W2, v2) : 0),
                                255);
            };
            d = {c(d.b, s1.b, s2.b), c(d.g, s1.g, s2.g), c(d.r, s1.r, s2.r), d.a};
            Put(dst, x, y, d);
        }
}

} // namespace

int RefDrawTTT(BmpT& dst, const BmpT& a, const BmpT& b, const RefTTT& p) {
    DrawParam q = Record(dst, a, b, p);
    // Even an unclipped draw is held to the target; a clip box can only shrink this.
    ClipBox box = {0, 0, dst.width, dst.height};
    if (p.clipKind != 1) {
        if (!ClipRectS2(&q.dstPt[0].x, &q.dstPt[0].y, dst.width, dst.height, &q.srcPt[0].x, &q.srcPt[0].y,
                        a.width, a.height, &q.srcWidth, &q.srcHeight, &q.src2Pt[0].x, &q.src2Pt[0].y, b.width,
                        b.height, &q.src2Width, &q.src2Height, q.clip.Ptr()))
            return 0;
        const ClipBox& c = p.clipKind == 2 ? p.box : ScreenClipBox;
        box = {std::max(box.left, c.left), std::max(box.top, c.top), std::min(box.right, c.right),
               std::min(box.bottom, c.bottom)};
    }
    DrawParam parts[4];
    DRW_SplitTwoSourceRect(&q, &parts[0], &parts[1], &parts[2], &parts[3]);
    for (const DrawParam& part : parts) {
        if (part.width <= 0 || part.height <= 0) continue;
        RefBlitT t;
        t.dx = part.dstPt[0].x, t.dy = part.dstPt[0].y, t.w = part.width, t.h = part.height;
        t.sx = part.srcPt[0].x, t.sy = part.srcPt[0].y;
        t.tone = p.tone;
        t.key = p.key;
        // An unclipped draw becomes a box clip of the whole target, the same bound the overlap
        // gets.
        t.clipKind = p.clipKind == 1 ? 2 : p.clipKind;
        t.box = p.clipKind == 1 ? ClipBox{0, 0, dst.width, dst.height} : p.box;
        // The bands are drawn by the 32-bit Mesh, Blinds (in the transition's direction) or Blend span.
        const int tr = p.transition;
        t.mode = tr == 13 ? 13 : (tr >= 35 && tr <= 40) ? tr : 11;
        // The band's level comes from the split and not from p.level.
        t.level = part.level;
        t.flags = p.flags;
        RefDrawTT(dst, *part.src.T(), t);
    }
    Overlap(dst, a, b, p, q, box);
    return 1;
}

// Neither clips nor draws the bands, so a test can check the overlap formulas alone.
void RefDrawTTTOverlap(BmpT& dst, const BmpT& a, const BmpT& b, const RefTTT& p) {
    DrawParam q = Record(dst, a, b, p);
    DrawParam parts[4];
    DRW_SplitTwoSourceRect(&q, &parts[0], &parts[1], &parts[2], &parts[3]);
    Overlap(dst, a, b, p, q, {0, 0, dst.width, dst.height});
}

} // namespace tk

// The two-image cross-fade onto 32-bit targets.
#include "engine/blit/onto32/two_image.h"

#include <algorithm>
#include <cstddef>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto32/from32.h"
#include "engine/display/clip.h"
#include "engine/display/split.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

// The defaults that g_parts starts with and goes back to. DRW_DrawBMP_TTT copies g_parts once per
// call, so a set installed by DRW_SetTttPartSpans holds from the next draw on.
constexpr TttPartSpans kTTSpans = {DRW_DrawBMP_TT_Blend, DRW_DrawBMP_TT_Mesh, DRW_DrawBMP_TT_Blinds};
TttPartSpans g_parts = kTTSpans;

inline uint32_t Value24(const uint8_t* s) {
    return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
}

// The walk of the target and both images over the overlap.
struct Walk2 {
    uint8_t* dst;
    ptrdiff_t dstRow;
    const uint8_t *s1, *s2;
    ptrdiff_t step, row1, row2;
};

// Checks no bounds: the record must already be cut by CutOverlap so that every pixel the walk
// reaches exists in the target and in both images.
Walk2 WalkOf(const DrawParam* p) {
    BmpT* d = p->dst.T();
    const BmpT *a = p->src.T(), *b = p->src2.T();
    const bool fx = p->flags & DRW_FLIP_X, fy = p->flags & DRW_FLIP_Y;
    Walk2 g;
    // The row is widened to ptrdiff_t before the multiplication, so the offset into a large image
    // does not overflow 32 bits.
    g.dst = d->pixels + (ptrdiff_t(p->dstPt[0].y) * d->width + p->dstPt[0].x) * 4;
    g.dstRow = ptrdiff_t(d->width) * 4;
    g.s1 = a->pixels + ptrdiff_t(DRW_SrcStartIndex(p)) * 4;
    g.s2 = b->pixels + ptrdiff_t(DRW_Src2StartIndex(p)) * 4;
    // One step serves both images because the flip flags mirror them together; the target is
    // walked forward whatever the flags.
    g.step = fx ? -4 : 4;
    g.row1 = ptrdiff_t(fy ? -a->width : a->width) * 4;
    g.row2 = ptrdiff_t(fy ? -b->width : b->width) * 4;
    return g;
}

// Calls f with i and j counted from the corner of the cut overlap, so the Mesh and Blinds patterns
// start at that corner and not at the target's origin.
template <class F> void ForCells(const DrawParam* p, F&& f) {
    const Walk2 g = WalkOf(p);
    for (int32_t i = 0; i < p->height; i++) {
        uint8_t* d = g.dst + i * g.dstRow;
        const uint8_t* a = g.s1 + i * g.row1;
        const uint8_t* b = g.s2 + i * g.row2;
        for (int32_t j = 0; j < p->width; j++, d += 4, a += g.step, b += g.step) f(i, j, d, a, b);
    }
}

// Mesh and Blinds: the chosen pixel s copied, keyed or composed by its fourth byte.
void Choose(const DrawParam* p, uint8_t* d, const uint8_t* s) {
    const auto& W = DrwTables->WeightTable;
    const uint8_t* sat = DrwTables->AddClampTable;
    if (p->colourKey == -1) {
        std::copy(s, s + 4, d);
    } else if (p->colourKey == -2) {
        const int a = s[3];
        if (a == 0) return;
        if (a == 255) {
            std::copy(s, s + 4, d);
            return;
        }
        // The source colour is added unweighted, being already multiplied by its alpha. Alpha
        // 1..254 picks weight rows 255..2 for the target, the clamp table bounds the sum, and the
        // target's fourth byte stays.
        for (int ch = 0; ch < 3; ch++) d[ch] = sat[W[256 - a][d[ch]] + s[ch]];
    } else if (Value24(s) != uint32_t(p->colourKey)) {
        // A negative key other than -1 and -2 turns into a value above 24 bits (-3 becomes
        // 0xFFFFFFFD), which matches no pixel, so everything is copied.
        std::copy(s, s + 4, d);
    }
}

// Cuts the overlap to the target and both images without moving it: the rows and columns left are those
// whose target pixel and both source pixels exist.
bool CutOverlap(DrawParam* p, const BmpT* a, const BmpT* b, const ClipBox& box) {
    if (p->width <= 0 || p->height <= 0) return false;
    const bool fx = p->flags & DRW_FLIP_X, fy = p->flags & DRW_FLIP_Y;
    // Along one axis: destination d0 + j shows image 1 at s1 + j (s1 + n - 1 - j mirrored) and image 2 at
    // s2 + j (mirrored about the image: I2 - s2 - 1 - j).
    auto axis = [](int64_t d0, int64_t s1, int64_t s2, int64_t n, bool m, int64_t lo, int64_t hi, int64_t I1,
                   int64_t I2, int64_t* ja, int64_t* jb) {
        // The kept offsets are the half-open range a0..b0. With d0 = -5, n = 20 and a box of 0..10
        // this gives 5..15, ten columns.
        int64_t a0 = std::max<int64_t>(0, lo - d0), b0 = std::min<int64_t>(n, hi - d0);
        if (!m) {
            a0 = std::max({a0, -s1, -s2});
            b0 = std::min({b0, I1 - s1, I2 - s2});
        } else {
            // Image 1 column s1 + n - 1 - j in 0..I1-1; image 2 column I2 - s2 - 1 - j in 0..I2-1.
            a0 = std::max({a0, s1 + n - I1, -s2});
            // Image 2 has the same bounds as in the plain case, since its position is counted from
            // its mirrored edge: j = I2 - s2 - 1 reads column 0.
            b0 = std::min({b0, s1 + n, I2 - s2});
        }
        *ja = a0;
        *jb = b0;
        return b0 > a0;
    };
    int64_t xa, xb, ya, yb;
    if (!axis(p->dstPt[0].x, p->srcPt[0].x, p->src2Pt[0].x, p->width, fx, box.left, box.right, a->width,
              b->width, &xa, &xb) ||
        !axis(p->dstPt[0].y, p->srcPt[0].y, p->src2Pt[0].y, p->height, fy, box.top, box.bottom, a->height,
              b->height, &ya, &yb))
        return false;
    // The uncut size is kept here because the mirrored start of image 1 is measured from the old
    // far edge, and the record's size is overwritten below.
    const int64_t w = p->width, h = p->height;
    // Image 1 starts where DRW_SrcStartIndex's walk reads the kept pixels; image 2 moves with the cut.
    p->srcPt[0].x = int32_t(fx ? p->srcPt[0].x + (w - xb) : p->srcPt[0].x + xa);
    // Mirrored example: position 0, height 10, kept rows 2..7 (end excluded) read image rows 7
    // down to 3. The new position is 0 + (10 - 7) = 3 with height 5, which again runs from 7 down
    // to 3.
    p->srcPt[0].y = int32_t(fy ? p->srcPt[0].y + (h - yb) : p->srcPt[0].y + ya);
    p->src2Pt[0].x = int32_t(p->src2Pt[0].x + xa);
    p->src2Pt[0].y = int32_t(p->src2Pt[0].y + ya);
    p->dstPt[0].x = int32_t(p->dstPt[0].x + xa);
    p->dstPt[0].y = int32_t(p->dstPt[0].y + ya);
    // The source sizes must follow the cut size, as a mirrored walk starts from the far end of the
    // source rectangle.
    p->width = p->srcWidth = p->src2Width = int32_t(xb - xa);
    p->height = p->srcHeight = p->src2Height = int32_t(yb - ya);
    return true;
}

// A one-image part, clipped as a plain 32-bit draw against box (the record's clip, or the target).
bool PreparePart(DrawParam* q, const DrawClip& clip) {
    if (q->width <= 0 || q->height <= 0) return false;
    q->dstFormat = DRW_FMT_T;
    q->srcFormat = DRW_FMT_T;
    q->clip = clip;
    return DRW_ClipParam(q) != 0;
}

} // namespace

TttPartSpans DRW_TttPartSpans() {
    return g_parts;
}
void DRW_SetTttPartSpans(const TttPartSpans& spans) {
    g_parts = spans;
}
void DRW_ResetTttPartSpansForTests() {
    g_parts = kTTSpans;
}
void DRW_RestoreTttPartSpans() {
    g_parts = kTTSpans;
}

int32_t DRW_DrawBMP_TTT_Blend(const DrawParam* p) {
    const auto& W = DrwTables->WeightTable;
    const int P = DRW_TwoProgress(p), I = DRW_LevelIndex(p->level);
    const int W1 = p->mode == DRAW_BLEND ? (I * P) >> 8 : P;
    // Under DRAW_BLEND the level scales both weights and the target keeps the rest: I = 128 and P
    // = 64 give 32 and 96, leaving 128. In other modes the two weights add up to 256 and cover the
    // target where both images are opaque.
    const int W2 = p->mode == DRAW_BLEND ? (I * (256 - P)) >> 8 : 256 - P;
    const int32_t key = p->colourKey;
    ForCells(p, [&](int32_t, int32_t, uint8_t* d, const uint8_t* a, const uint8_t* b) {
        int A1 = W1, A2 = W2;
        bool t1 = true, t2 = true;
        if (key == -2) {
            auto share = [&](int w, int alpha) {
                // Alpha 255 and 0 go round the table, so an opaque pixel hides the target by
                // exactly its weight and a clear one by nothing.
                return alpha == 255 ? w : alpha == 0 ? 0 : int(W[w][alpha]);
            };
            t1 = a[3] != 0;
            t2 = b[3] != 0;
            A1 = share(W1, a[3]);
            A2 = share(W2, b[3]);
        } else if (key != -1) {
            t1 = Value24(a) != uint32_t(key);
            t2 = Value24(b) != uint32_t(key);
            // The weight of a left-out pixel goes to the target, not to the other image: with P =
            // 64 outside DRAW_BLEND, a keyed pixel of image 1 leaves 192 for image 2 and 64 for
            // the target.
            A1 = t1 ? W1 : 0;
            A2 = t2 ? W2 : 0;
        }
        if (!t1 && !t2) return;
        const int keep = std::max(0, 256 - A1 - A2);
        for (int ch = 0; ch < 3; ch++) {
            // The colours take the full weights W1 and W2 and not A1 and A2, because alpha is
            // already multiplied into them. Only the target's share depends on the alpha.
            const int v = W[keep][d[ch]] + (t1 ? W[W1][a[ch]] : 0) + (t2 ? W[W2][b[ch]] : 0);
            d[ch] = uint8_t(std::min(v, 255));
        }
    });
    return 1;
}

int32_t DRW_DrawBMP_TTT_Mesh(const DrawParam* p) {
    const uint16_t pattern = MeshPattern[DRW_TwoProgress(p) >> 4];
    ForCells(p, [&](int32_t i, int32_t j, uint8_t* d, const uint8_t* a, const uint8_t* b) {
        // Bit 15 is the cell in row 0, column 0, and each row takes the next four bits down: row
        // 1, column 2 is bit 9.
        const bool first = (pattern >> (15 - 4 * (i & 3) - (j & 3))) & 1;
        Choose(p, d, first ? a : b);
    });
    return 1;
}

int32_t DRW_DrawBMP_TTT_Blinds(const DrawParam* p) {
    const int32_t h = p->height;
    // l is the number of second-image rows in the top band, and each band below has one fewer. A
    // height of 160 at progress 128 gives l = 26 * 128 / 256 = 13: 13 rows in the first band, 4 in
    // the tenth.
    const int32_t l = int32_t(int64_t(h / 16 + 16) * (256 - DRW_TwoProgress(p)) / 256);
    // Rows before lo lie in bands that have all 16 rows from the second image, rows from hi on in
    // bands that have none. At progress 256 l is 0, so hi is 0 and only the first image shows.
    const int32_t lo = std::clamp(16 * l - 240, 0, h), hi = std::clamp(16 * l, 0, h);
    ForCells(p, [&](int32_t i, int32_t, uint8_t* d, const uint8_t* a, const uint8_t* b) {
        const bool second = i < lo || (i < hi && (i & 15) < l - (i >> 4));
        Choose(p, d, second ? b : a);
    });
    return 1;
}

int32_t DRW_DrawBMP_TTT(DrawParam p) {
    BmpT* dst = p.dst.T();
    if (!dst || !dst->pixels || dst->width <= 0 || dst->height <= 0) {
        DBG_Print("描画領域がありません[DRW_DrawBMP_TTT]\n");
        return 0;
    }
    const BmpT *a = p.src.T(), *b = p.src2.T();
    if (!a || !a->pixels || a->width <= 0 || a->height <= 0) {
        DBG_Print("画像領域1がありません[DRW_DrawBMP_TTT]\n");
        return 0;
    }
    if (!b || !b->pixels || b->width <= 0 || b->height <= 0) {
        DBG_Print("画像領域2がありません[DRW_DrawBMP_TTT]\n");
        return 0;
    }
    p.dstFormat = DRW_FMT_T;
    p.srcFormat = p.src2Format = DRW_FMT_T;
    DrawClip partClip = p.clip;
    ClipBox box = {0, 0, dst->width, dst->height};
    if (p.clip.kind != DrawClip::None) {
        // Must come before the split, which works from the positions and sizes of both image
        // rectangles that are adjusted here.
        if (!ClipRectS2(&p.dstPt[0].x, &p.dstPt[0].y, dst->width, dst->height, &p.srcPt[0].x, &p.srcPt[0].y,
                        a->width, a->height, &p.srcWidth, &p.srcHeight, &p.src2Pt[0].x, &p.src2Pt[0].y,
                        b->width, b->height, &p.src2Width, &p.src2Height, p.clip.Ptr()))
            return 0;
        // The clip is intersected with the target, so a clip box larger than the image still
        // cannot let the overlap out of it.
        const ClipBox& c = p.clip.kind == DrawClip::Box ? p.clip.box : ScreenClipBox;
        box = {std::max(box.left, c.left), std::max(box.top, c.top), std::min(box.right, c.right),
               std::min(box.bottom, c.bottom)};
    } else {
        // Without a clip the parts are still bounded, by the target's rectangle passed as an
        // explicit clip.
        partClip = DrawClip::Of(box);
    }
    DrawParam parts[4];
    DRW_SplitTwoSourceRect(&p, &parts[0], &parts[1], &parts[2], &parts[3]);
    const int32_t mode2 = p.mode2;
    const bool mesh = mode2 == DRAW_MESH, blinds = mode2 >= DRAW_BLINDS_UP && mode2 <= DRAW_BLINDS_IN;
    const TttPartSpans spans = g_parts;
    auto part = mesh ? spans.mesh : blinds ? spans.blinds : spans.blend;
    for (DrawParam& q : parts)
        if (PreparePart(&q, partClip)) part(&q);
    // An empty overlap still counts as handled, since the bands that only one image covers have
    // been dealt with above.
    if (!CutOverlap(&p, a, b, box)) return 1;
    if (mesh)
        DRW_DrawBMP_TTT_Mesh(&p);
    else if (blinds)
        DRW_DrawBMP_TTT_Blinds(&p);
    else
        DRW_DrawBMP_TTT_Blend(&p);
    return 1;
}

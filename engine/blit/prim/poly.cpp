// One-colour and vertical-gradient triangles and quadrilaterals at three target depths.
//
// With the packed paths (engine/blit/packed.h) a Blend row mixes target and colour in one rounding,
// (L * c + (256 - L) * d) >> 8: at 24 bits over the row's bytes in groups of 8 (the colour repeating every
// three bytes), the leftover bytes by the byte-wise rule; at 32 bits over all four bytes of the pixels in
// pairs from the left (the colour's fourth byte 0), an odd last pixel by the byte-wise rule.
#include "engine/blit/prim/prim.h"

#include <cstring>

#include "engine/blit/packed.h"
#include "engine/blit/prim/poly_frame.h"
#include "engine/blit/prim/pixel_rules.h"
#include "engine/blit/prim/rect.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/lanes.h"
#include "engine/display/simd.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/sysutil.h"

namespace {

// Corners in outline order.
struct Shape {
    int32_t x[4], y[4];
    int n;
};

Shape Tri(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {{x0, x1, x2, 0}, {y0, y1, y2, 0}, 3};
}
// Given top-left, top-right, bottom-left, bottom-right; kept as p0, p1, p3, p2.
Shape Quad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    return {{x0, x1, x3, x2}, {y0, y1, y3, y2}, 4};
}

// The colour of each row: one colour, or A on row yA and above moving to B on row yB and below.
struct Gradient {
    bool flat;
    int32_t yA, yB;
    int32_t a[3], b[3]; // R, G, B, each 0..255

    static Gradient Flat(int32_t r, int32_t g, int32_t b) {
        return {true, 0, 0, {PRM_Channel(r), PRM_Channel(g), PRM_Channel(b)}, {0, 0, 0}};
    }
    // The row colour, R, G, B.
    void At(int32_t y, int32_t out[3]) const {
        for (int ch = 0; ch < 3; ch++) {
            if (flat) {
                out[ch] = a[ch];
                continue;
            }
            const int64_t v = a[ch] + (int64_t(b[ch]) - a[ch]) * (int64_t(y) - yA) / (int64_t(yB) - yA);
            out[ch] = SYS_Clamp(int(std::clamp<int64_t>(v, -1, 256)), a[ch], b[ch]);
        }
    }
};

bool NoPixels(const void* pixels, int32_t w, int32_t h) {
    if (pixels && w > 0 && h > 0) return false;
    DBG_Print("描画領域がありません\n");
    return true;
}

// Walks the outline into the frame's tables and calls paint(op, level, row, xs, xe) for every visible row
// with pixels.
template <class Paint>
void DrawShape(int32_t w, int32_t h, const ClipBox* clip, const Shape& s, uint32_t modeLevel, Paint paint) {
    const PrmMode m = PRM_SplitMode(modeLevel);
    const PrmOp op = PRM_ShapeOp(m);
    if (op == PRM_OP_NONE) return;
    PrmPolyFrame f;
    if (!f.Begin(w, h, clip, s.y, s.n)) return;
    const ClipBox box = f.WalkBox();
    // Each edge records its second corner and every step toward its first.
    for (int i = 0; i < s.n; i++) {
        const int a = i, b = (i + 1) % s.n;
        DRW_WalkEdge(s.x[a], f.Rel(s.y[a]), s.x[b], f.Rel(s.y[b]), &box, f.left.data(), f.right.data(),
                     f.rows);
    }
    for (int32_t k = 0; k < f.rows; k++) {
        int32_t xs, xe;
        if (f.Span(k, &xs, &xe)) paint(op, m.level, f.first + k, xs, xe);
    }
}

template <int kBytes>
void PaintBytes(PrmOp op, int32_t L, uint8_t* p, int32_t n, const uint8_t c[3], const DrawTables& t) {
    PRM_WithOp(op, [&]<PrmOp O>() {
        for (int32_t k = 0; k < n; k++, p += kBytes) PRM_PixelBytes<O, kBytes>(p, c, L, t);
    });
}

#if defined(ORR_TT_LANES)
// The packed 24-bit Blend over the first n bytes of a row, 48 bytes a step (the colour parts L * c laid out
// for the step's three 16-byte phases); returns the bytes done, a multiple of 48.
int64_t PackedBlendStepsF(uint8_t* p, int64_t n, const uint8_t c[3], int32_t L) {
    __m128i part[3][2];
    for (int k = 0; k < 3; k++) {
        alignas(16) uint16_t lanes[16];
        for (int b = 0; b < 16; b++) lanes[b] = uint16_t(L * c[(16 * k + b) % 3]);
        part[k][0] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        part[k][1] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8));
    }
    const __m128i keep = _mm_set1_epi16(int16_t(256 - L)), z = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 48 <= n; i += 48)
        for (int k = 0; k < 3; k++) {
            __m128i* at = reinterpret_cast<__m128i*>(p + i + 16 * k);
            const __m128i v = _mm_loadu_si128(at);
            const __m128i lo =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, z), keep), part[k][0]), 8);
            const __m128i hi =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, z), keep), part[k][1]), 8);
            _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
        }
    return i;
}
#endif

// The packed 24-bit Blend row of n pixels: the first 3n rounded down to 8 bytes mixed in one rounding, the
// rest byte by byte.
void PackedBlendRowF(int32_t simd, uint8_t* p, int32_t n, const uint8_t c[3], int32_t L,
                     const DrawTables& t) {
    const int64_t bytes = int64_t(n) * 3, groups = bytes / 8 * 8;
    const int keep = 256 - L;
    const int part[3] = {L * c[0], L * c[1], L * c[2]};
    int64_t i = 0;
#if defined(ORR_TT_LANES)
    if (simd > DRW_SIMD_PLAIN) i = PackedBlendStepsF(p, groups, c, L);
#endif
    int ch = 0; // i is a multiple of 3
    for (; i < groups; i++, ch = ch == 2 ? 0 : ch + 1) p[i] = uint8_t((part[ch] + keep * p[i]) >> 8);
    for (; i < bytes; i++, ch = ch == 2 ? 0 : ch + 1)
        p[i] = uint8_t(t.WeightTable[keep][p[i]] + t.WeightTable[L][c[ch]]);
    (void)simd;
}

int32_t ShapeF(BmpF* dst, const Shape& s, const ClipBox* clip, const Gradient& g, uint32_t modeLevel) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0)) return 0;
    const DrawTables& t = *DrwTables;
    const bool packedRows = DRW_PackedPaths();
    const int32_t simd = DRW_FastPathsTT() ? DRW_SimdLevel() : DRW_SIMD_PLAIN;
    uint8_t pattern[24];
    int32_t last[3] = {-1, -1, -1};
    DrawShape(dst->width, dst->height, clip, s, modeLevel,
              [&](PrmOp op, int32_t L, int32_t y, int32_t xs, int32_t xe) {
                  int32_t rgb[3];
                  g.At(y, rgb);
                  const uint8_t c[3] = {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])};
                  uint8_t* p = dst->pixels + (int64_t(y) * dst->width + xs) * 3;
                  if (op == PRM_OP_BLEND && packedRows) return PackedBlendRowF(simd, p, xe - xs, c, L, t);
                  if (op != PRM_OP_FILL) return PaintBytes<3>(op, L, p, xe - xs, c, t);
                  if (rgb[0] != last[0] || rgb[1] != last[1] || rgb[2] != last[2]) {
                      for (int i = 0; i < 8; i++) std::memcpy(pattern + 3 * i, c, 3);
                      std::copy(rgb, rgb + 3, last);
                  }
                  PRM_FillRun_F(p, xe - xs, pattern);
              });
    return 1;
}

// The start of a 32-bit row filled or blended (level L, 1..255) with px through the vector rows; returns the
// pixels done.
int32_t SolidRowT(int32_t simd, PrmOp op, uint8_t* p, int32_t n, uint32_t px, int32_t L) {
#if defined(ORR_TT_LANES)
    if (simd > DRW_SIMD_PLAIN) {
        if (op == PRM_OP_FILL) return tt_lanes::SolidRow<tt_lanes::RULE_COPY>(simd, p, px, n, L);
        if (op == PRM_OP_BLEND) return tt_lanes::SolidRow<tt_lanes::RULE_BLEND>(simd, p, px, n, L);
        if (op == PRM_OP_ADD) return tt_lanes::SolidRow<tt_lanes::RULE_ADD>(simd, p, px, n, L);
        if (op == PRM_OP_SUB) return tt_lanes::SolidRow<tt_lanes::RULE_SUB>(simd, p, px, n, L);
    }
#endif
    (void)simd, (void)op, (void)p, (void)n, (void)px, (void)L;
    return 0;
}

// The packed 32-bit Blend row of n pixels with px (B, G, R, 0): the pairs mixed on all four bytes in one
// rounding, an odd last pixel by the byte-wise rule.
void PackedBlendRowT(int32_t simd, uint8_t* p, int32_t n, uint32_t px, const uint8_t c[3], int32_t L,
                     const DrawTables& t) {
    const int32_t pairs = packed::PairedColumns(n);
    int32_t k = 0;
#if defined(ORR_TT_LANES)
    if (simd > DRW_SIMD_PLAIN) k = tt_lanes::SolidRow<tt_lanes::RULE_MIX4>(simd, p, px, pairs, L);
#endif
    uint8_t s[4];
    std::memcpy(s, &px, 4);
    for (; k < pairs; k++) packed::Mix4(p + 4 * k, s, L);
    if (pairs < n) PRM_PixelBytes<PRM_OP_BLEND, 4>(p + 4 * pairs, c, L, t);
    (void)simd;
}

int32_t ShapeT(BmpT* dst, const Shape& s, const ClipBox* clip, const Gradient& g, uint32_t modeLevel) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0)) return 0;
    const DrawTables& t = *DrwTables;
    const int32_t simd = DRW_FastPathsTT() ? DRW_SimdLevel() : DRW_SIMD_PLAIN;
    const bool packedRows = DRW_PackedPaths();
    DrawShape(dst->width, dst->height, clip, s, modeLevel,
              [&](PrmOp op, int32_t L, int32_t y, int32_t xs, int32_t xe) {
                  int32_t rgb[3];
                  g.At(y, rgb);
                  const uint8_t c[3] = {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])};
                  uint8_t* p = dst->pixels + (int64_t(y) * dst->width + xs) * 4;
                  // B, G, R and 0 in the fourth byte, a grey included.
                  const uint32_t px = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
                  if (op == PRM_OP_BLEND && packedRows) return PackedBlendRowT(simd, p, xe - xs, px, c, L, t);
                  const int32_t done = SolidRowT(simd, op, p, xe - xs, px, L);
                  p += 4 * done;
                  if (op != PRM_OP_FILL) return PaintBytes<4>(op, L, p, xe - xs - done, c, t);
                  for (int32_t k = 0; k < xe - xs - done; k++) std::memcpy(p + 4 * k, &px, 4);
              });
    return 1;
}

int32_t ShapeH(BmpH* dst, const Shape& s, const ClipBox* clip, const Gradient& g, uint32_t modeLevel) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0)) return 0;
    const DrawTables& t = *DrwTables;
    DrawShape(dst->width, dst->height, clip, s, modeLevel,
              [&](PrmOp op, int32_t L, int32_t y, int32_t xs, int32_t xe) {
                  int32_t rgb[3];
                  g.At(y, rgb);
                  // Blend's colour part pack(c * L >> 8), once per row.
                  const PrmColourH c = {PRM_PackH(rgb[0], rgb[1], rgb[2], t),
                                        rgb[0],
                                        rgb[1],
                                        rgb[2],
                                        PRM_PackH((rgb[0] * L) >> 8, (rgb[1] * L) >> 8, (rgb[2] * L) >> 8, t),
                                        uint32_t(32 - L / 8)};
                  uint16_t* p = dst->pixels + int64_t(y) * dst->width + xs;
                  const int32_t n = xe - xs;
                  PRM_WithOp(op, [&]<PrmOp O>() {
                      for (int32_t k = 0; k < n; k++) p[k] = PRM_PixelH<O>(p[k], c, t);
                  });
              });
    return 1;
}

// A gradient whose rows or colours are equal is the one-colour shape in colour A.
Gradient Vertical(int32_t yA, int32_t rA, int32_t gA, int32_t bA, int32_t yB, int32_t rB, int32_t gB,
                  int32_t bB) {
    Gradient g = {false,
                  yA,
                  yB,
                  {PRM_Channel(rA), PRM_Channel(gA), PRM_Channel(bA)},
                  {PRM_Channel(rB), PRM_Channel(gB), PRM_Channel(bB)}};
    if (yA == yB || (g.a[0] == g.b[0] && g.a[1] == g.b[1] && g.a[2] == g.b[2])) g.flat = true;
    return g;
}

} // namespace

int32_t PRM_DrawFTri_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t r, int32_t g, int32_t b, uint32_t modeLevel) {
    return ShapeH(dst, Tri(x0, y0, x1, y1, x2, y2), clip, Gradient::Flat(r, g, b), modeLevel);
}
int32_t PRM_DrawFTri_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t r, int32_t g, int32_t b, uint32_t modeLevel) {
    return ShapeF(dst, Tri(x0, y0, x1, y1, x2, y2), clip, Gradient::Flat(r, g, b), modeLevel);
}
int32_t PRM_DrawFTri_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t r, int32_t g, int32_t b, uint32_t modeLevel) {
    return ShapeT(dst, Tri(x0, y0, x1, y1, x2, y2), clip, Gradient::Flat(r, g, b), modeLevel);
}

int32_t PRM_DrawFQuad_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                        uint32_t modeLevel) {
    return ShapeH(dst, Quad(x0, y0, x1, y1, x2, y2, x3, y3), clip, Gradient::Flat(r, g, b), modeLevel);
}
int32_t PRM_DrawFQuad_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                        uint32_t modeLevel) {
    return ShapeF(dst, Quad(x0, y0, x1, y1, x2, y2, x3, y3), clip, Gradient::Flat(r, g, b), modeLevel);
}
int32_t PRM_DrawFQuad_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t r, int32_t g, int32_t b,
                        uint32_t modeLevel) {
    return ShapeT(dst, Quad(x0, y0, x1, y1, x2, y2, x3, y3), clip, Gradient::Flat(r, g, b), modeLevel);
}

int32_t PRM_DrawVTri_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA, int32_t bA, int32_t yB,
                       int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel) {
    return ShapeH(dst, Tri(x0, y0, x1, y1, x2, y2), clip, Vertical(yA, rA, gA, bA, yB, rB, gB, bB),
                  modeLevel);
}
int32_t PRM_DrawVTri_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA, int32_t bA, int32_t yB,
                       int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel) {
    return ShapeF(dst, Tri(x0, y0, x1, y1, x2, y2), clip, Vertical(yA, rA, gA, bA, yB, rB, gB, bB),
                  modeLevel);
}
int32_t PRM_DrawVTri_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA, int32_t bA, int32_t yB,
                       int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel) {
    return ShapeT(dst, Tri(x0, y0, x1, y1, x2, y2), clip, Vertical(yA, rA, gA, bA, yB, rB, gB, bB),
                  modeLevel);
}

int32_t PRM_DrawVQuad_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA,
                        int32_t bA, int32_t yB, int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel) {
    return ShapeH(dst, Quad(x0, y0, x1, y1, x2, y2, x3, y3), clip, Vertical(yA, rA, gA, bA, yB, rB, gB, bB),
                  modeLevel);
}
int32_t PRM_DrawVQuad_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA,
                        int32_t bA, int32_t yB, int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel) {
    return ShapeF(dst, Quad(x0, y0, x1, y1, x2, y2, x3, y3), clip, Vertical(yA, rA, gA, bA, yB, rB, gB, bB),
                  modeLevel);
}
int32_t PRM_DrawVQuad_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, const ClipBox* clip, int32_t yA, int32_t rA, int32_t gA,
                        int32_t bA, int32_t yB, int32_t rB, int32_t gB, int32_t bB, uint32_t modeLevel) {
    return ShapeT(dst, Quad(x0, y0, x1, y1, x2, y2, x3, y3), clip, Vertical(yA, rA, gA, bA, yB, rB, gB, bB),
                  modeLevel);
}

int32_t PRM_DrawNop_H(BmpH*, int32_t, int32_t, const ClipBox*, int32_t, int32_t, int32_t, uint32_t) {
    return 1;
}
int32_t PRM_DrawNop_T(BmpT*, int32_t, int32_t, const ClipBox*, int32_t, int32_t, int32_t, uint32_t) {
    return 1;
}

// Reference models of the two-image draws.
#include "testkit/draw/blit_ref_two.h"

#include <algorithm>
#include <stdexcept>

#include "engine/display/split.h"
#include "engine/display/tables.h"

namespace tk {

namespace {

// Computes the expected pixels of draws that combine two images on three-channel and 16-bit
// targets. Each draw packs its RefTwo into a DrawParam, clips it, maps every overlap cell to a
// pixel in both images and mixes the channels one cell at a time. The cross-fades also split off
// bands where one image stands alone and hand them to a one-image model; the three-channel one
// splits before clipping, the 16-bit one after. The rule and mask wipes have no bands and take
// their weights from a ramp table, which the rule wipe fills itself and the mask wipe only reads.
int Sat(int x) {
    return std::min(x, 255);
}

bool Neutral(RefTone t) {
    return t.r == 128 && t.g == 128 && t.b == 128;
}

// Channel 0 is blue, 1 green and 2 red, the order of the bytes in a palette entry.
int Level(RefTone t, int ch) {
    return std::clamp(ch == 0 ? t.b : ch == 1 ? t.g : t.r, 0, 255);
}

int Chan(const RefPixelT& p, int ch) {
    return ch == 0 ? p.b : ch == 1 ? p.g : p.r;
}

// Gives a reference to a byte, so a value must be held to 255 before it is assigned.
uint8_t& Chan(RefPixel& p, int ch) {
    return ch == 0 ? p.b : ch == 1 ? p.g : p.r;
}

int Chan(const RefPixel& p, int ch) {
    return ch == 0 ? p.b : ch == 1 ? p.g : p.r;
}

// The cap keeps the second image's share, 256 less this, from going negative.
int Prog(const RefTwo& r) {
    return std::min(r.progress, 256);
}

// Counts target rows and not rows of the draw, so moving a draw changes which of its rows show.
// Step 2 with phase 1 draws rows 1, 4 and 7; step 0 draws them all.
bool Skipped(const RefTwo& r, int y) {
    return r.step > 0 && y % (r.step + 1) != r.phase;
}

// Column and row of overlap cell (i, j) in each image: the first mirrored within its rectangle, the second
// about its whole image.
struct Map {
    int sx, sy, sw, sh, x2, y2, W2, H2;
    bool fx, fy;
    // With the rectangle at 10 and 20 wide, mirrored column 0 reads 29. The second image, 100 wide
    // with its rectangle at 10, reads 89 instead.
    int c1(int j) const { return fx ? sx + sw - 1 - j : sx + j; }
    int r1(int i) const { return fy ? sy + sh - 1 - i : sy + i; }
    int c2(int j) const { return fx ? W2 - x2 - 1 - j : x2 + j; }
    int r2(int i) const { return fy ? H2 - y2 - 1 - i : y2 + i; }
};

// Call this after clipping and splitting: the mirrored columns and rows are counted from the far
// edge of the final source rectangle.
Map MapOf(const DrawParam& p, int W2, int H2) {
    return {p.srcPt[0].x,  p.srcPt[0].y, p.srcWidth, p.srcHeight,           p.src2Pt[0].x,
            p.src2Pt[0].y, W2,           H2,         (p.flags & 0x10) != 0, (p.flags & 0x20) != 0};
}

// Clips the two-image record as the dispatchers do; false when nothing is left.
bool Clip2(DrawParam* p, int tw, int th, int W1, int H1, int W2, int H2, bool minSize) {
    if (p->clip.kind != DrawClip::None) {
        if (!ClipRectS2(&p->dstPt[0].x, &p->dstPt[0].y, tw, th, &p->srcPt[0].x, &p->srcPt[0].y, W1, H1,
                        &p->srcWidth, &p->srcHeight, &p->src2Pt[0].x, &p->src2Pt[0].y, W2, H2, &p->src2Width,
                        &p->src2Height, p->clip.Ptr()))
            return false;
        // The clipper narrows only the two source sizes, so the drawn size has to be taken from
        // them again, as the smaller of the two.
        p->width = std::min(p->srcWidth, p->src2Width);
        p->height = std::min(p->srcHeight, p->src2Height);
    } else if (minSize) {
        p->width = std::min({p->width, p->srcWidth, p->src2Width});
        p->height = std::min({p->height, p->srcHeight, p->src2Height});
    }
    return p->width > 0 && p->height > 0;
}

// Level, tone and position come from the band, while the row skipping comes from the whole draw,
// so bands and overlap leave out the same target rows.
RefBlitFT PartAsFT(const DrawParam& q, int spanMode, const RefTwo& r) {
    RefBlitFT b;
    b.step = r.step;
    b.phase = r.phase;
    b.dx = q.dstPt[0].x, b.dy = q.dstPt[0].y, b.w = q.width, b.h = q.height;
    b.sx = q.srcPt[0].x, b.sy = q.srcPt[0].y;
    b.tone = {q.colour[0].r, q.colour[0].g, q.colour[0].b};
    b.key = q.colourKey;
    b.mode = spanMode;
    b.level = q.level;
    b.flags = q.flags;
    return b;
}

// The alpha a pixel of the overlap counts with (the blend's rules; halfKey false makes -4 a colour key).
int KeyAlpha(int32_t key, const RefPixelT& p, bool halfKey) {
    // The result is 0 for a pixel not drawn and 255 for an opaque one; only key -2 gives values
    // between. Under -4 an alpha of 128 still counts as not drawn. With halfKey false, -4 matches
    // no 24-bit colour, so every pixel is opaque.
    if (key == -1) return 255;
    if (key == -2) return p.a;
    if (key == -4 && halfKey) return p.a > 128 ? 255 : 0;
    return p.b + 256 * p.g + 65536 * p.r == key ? 0 : 255;
}

} // namespace

DrawParam RefTwoParam(const RefTwo& r, ImageRef dst, ImageRef first, ImageRef second, ImageRef mask) {
    const DrawClip clip = r.clipKind == 0   ? DrawClip::OfScreen()
                          : r.clipKind == 1 ? DrawClip::Off()
                                            : DrawClip::Of(r.box);
    DrawParam p =
        DRW_MakeParam(dst.type, dst, r.dx, r.dy, r.w, r.h, first.type, first, r.sx, r.sy, r.sw, r.sh,
                      second.type, second, r.x2, r.y2, r.w2, r.h2, r.tone0.r, r.tone0.g, r.tone0.b, r.key,
                      clip, uint32_t(r.mode) | (uint32_t(r.level) << 16),
                      uint32_t(r.mode2) | (uint32_t(r.progress) << 16), uint32_t(r.softness), r.flags);
    // The builder takes only one tone and no mask, so the second tone and the mask are set
    // afterwards.
    p.colour[1] = {r.tone1.r, r.tone1.g, r.tone1.b};
    p.mask = mask;
    return p;
}

// Fills 768 entries: 0 up to entry 256, then two per step, so entry 320 holds 128 and 255 is
// reached at entry 384.
void RefStartRamp(uint8_t* ramp) {
    for (int i = 0; i < 768; i++) ramp[i] = uint8_t(std::clamp(2 * i - 512, 0, 255));
}

// ---- FTT ----------------------------------------------------------------------------------------------

void RefDrawFTT(BmpF& dst, const BmpT& first, const BmpT& second, const RefTwo& r) {
    BmpF* d = &dst;
    BmpT *a = const_cast<BmpT*>(&first), *b = const_cast<BmpT*>(&second);
    DrawParam p = RefTwoParam(r, d, a, b);
    // Capped before the split, which works from the record and not from r.
    p.progress = uint16_t(Prog(r));
    DrawParam parts[4];
    // The split comes first, so each band is clipped on its own below and p keeps the overlap. If
    // clipping then leaves no overlap, the function returns before any band is drawn.
    DRW_SplitTwoSourceRect(&p, &parts[0], &parts[1], &parts[2], &parts[3]);
    if (!Clip2(&p, dst.width, dst.height, first.width, first.height, second.width, second.height, false))
        return;
    const int m2 = r.mode2;
    // Bands use the transition's own span for mesh and blinds, and Blend for everything else.
    const int spanMode = m2 == 13 ? 13 : (m2 >= 35 && m2 <= 40) ? m2 : 11;
    for (DrawParam& q : parts) {
        if (q.width <= 0 || q.height <= 0) continue;
        if (q.clip.kind != DrawClip::None && !DRW_ClipParam(&q)) continue;
        RefDrawFT(dst, *q.src.T(), PartAsFT(q, spanMode, r), true);
    }
    const Map m = MapOf(p, second.width, second.height);
    const int P = Prog(r), Q = 256 - P;
    const int h = p.height;
    // Taken from the clipped height, so the stripes start at the first visible row. With 64 rows
    // and progress 128, K is 10.
    const int K = ((h / 16) + 16) * Q / 256;
    for (int i = 0; i < p.height; i++) {
        const int y = p.dstPt[0].y + i;
        if (Skipped(r, y)) continue;
        for (int j = 0; j < p.width; j++) {
            const int x = p.dstPt[0].x + j;
            const RefPixelT s1 = RefGetT(first, m.c1(j), m.r1(i));
            const RefPixelT s2 = RefGetT(second, m.c2(j), m.r2(i));
            RefPixel dp = RefGet(dst, x, y);
            if (m2 == 13 || (m2 >= 35 && m2 <= 40)) {
                // For blinds, the band number plus the row within the band decides. With K at 10,
                // row 20 gives 1 + 4 = 5 and shows the second image; row 26 gives 11 and shows the
                // first.
                const bool one = m2 == 13 ? RefMeshDrawn(P, i, j) != 0 : (i / 16 + i % 16) >= K;
                const RefPixelT& s = one ? s1 : s2;
                const int A = KeyAlpha(r.key, s, false);
                if (A == 0) continue;
                for (int ch = 0; ch < 3; ch++)
                    Chan(dp, ch) =
                        uint8_t(A == 255 ? Chan(s, ch) : Sat(RefMul(256 - A, Chan(dp, ch)) + Chan(s, ch)));
                RefPut(dst, x, y, dp);
                continue;
            }
            const int A1 = KeyAlpha(r.key, s1, true), A2 = KeyAlpha(r.key, s2, true);
            // Skipped outright, as the weighted forms below would change the target even with
            // nothing to add.
            if (A1 == 0 && A2 == 0) continue;
            const bool shared = r.mode == 11;
            const int M = std::min(r.level, 256);
            // Level 128 and progress 64 give 32 and 96 under Blend, 64 and 192 otherwise.
            const int w1 = shared ? M * P / 256 : P, w2 = shared ? M * Q / 256 : Q;
            // The first tone alone decides whether light applies: when it is neutral the second
            // tone is ignored, and Blend uses neither.
            const bool lit = !shared && !Neutral(r.tone0);
            for (int ch = 0; ch < 3; ch++) {
                const int dv = Chan(dp, ch);
                const int c1 = lit ? RefLight(Level(r.tone0, ch), Chan(s1, ch)) : Chan(s1, ch);
                const int c2 = lit ? RefLight(Level(r.tone1, ch), Chan(s2, ch)) : Chan(s2, ch);
                const int t1 = RefMul(w1, c1), t2 = RefMul(w2, c2);
                const bool p1 = A1 > 0 && A1<255, p2 = A2> 0 && A2 < 255;
                int v;
                // The cases differ only in the target's weight and in which terms are added. A
                // partial image takes its weight times its alpha from the target, an opaque one
                // its full weight. The base is 255 when one partial image stands alone and 256
                // when both count, so merging these cases would change results by rounding.
                if (A1 == 0)
                    v = p2 ? RefMul(255 - RefMul(w2, A2), dv) + t2 : RefMul(256 - w2, dv) + t2;
                else if (A2 == 0)
                    v = p1 ? RefMul(255 - RefMul(w1, A1), dv) + t1 : RefMul(256 - w1, dv) + t1;
                else if (p1 && p2)
                    v = RefMul(256 - RefMul(w1, A1) - RefMul(w2, A2), dv) + t1 + t2;
                else if (p1)
                    v = RefMul(256 - w2 - RefMul(w1, A1), dv) + t1 + t2;
                else if (p2)
                    v = RefMul(256 - w1 - RefMul(w2, A2), dv) + t1 + t2;
                else
                    v = RefMul(256 - w1 - w2, dv) + t1 + t2;
                // The rounded terms can pass 255, so the sum is held before it is cut to a byte.
                Chan(dp, ch) = uint8_t(Sat(v));
            }
            RefPut(dst, x, y, dp);
        }
    }
}

// ---- FFB and FFBM -------------------------------------------------------------------------------------

namespace {

uint8_t RuleAt(const BmpB& b, int x, int y) {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) throw std::out_of_range("8-bit image read");
    return b.pixels[size_t(y) * b.width + x];
}

} // namespace

// The caller's ramp is written as well as used, and must hold up to 768 entries. It is filled even
// when the mode or key then stops the draw, but is left alone when clipping leaves nothing.
void RefDrawFFB(BmpF& dst, const BmpF& first, const BmpB& rule, const RefTwo& r, uint8_t* ramp) {
    DrawParam p = RefTwoParam(r, &dst, const_cast<BmpF*>(&first), const_cast<BmpB*>(&rule));
    if (!Clip2(&p, dst.width, dst.height, first.width, first.height, rule.width, rule.height, true)) return;
    const int len = std::clamp(r.softness, 1, 256);
    for (int e = 0; e <= len + 511; e++) {
        // Entries up to 256 are 0 and the rise to 255 takes len steps. With softness 64, entry 288
        // holds 32 * 256 / 64 = 128.
        const int v = (e - 256) * 256 / len;
        ramp[e] = uint8_t(std::clamp(v, 0, 255));
    }
    if (r.mode == 11 || r.key != -1) return;
    // Progress slides the window along the ramp. At 0 the highest index is 255, so nothing is
    // drawn; at 256 the lowest is len + 256, so every pixel is fully replaced. The highest index,
    // len + 511, is the last entry written. With softness 64 and progress 128 the offset is 160,
    // and a rule value of 128 reads entry 288.
    const int offset = Prog(r) * (len + 256) / 256;
    const Map m = MapOf(p, rule.width, rule.height);
    const bool neutral = Neutral(r.tone0);
    for (int i = 0; i < p.height; i++) {
        const int y = p.dstPt[0].y + i;
        if (Skipped(r, y)) continue;
        for (int j = 0; j < p.width; j++) {
            const int x = p.dstPt[0].x + j;
            const int idx = RuleAt(rule, m.c2(j), m.r2(i));
            // A neutral tone takes the first byte of the rule's palette entry; a toned draw takes
            // the raw index and ignores the palette.
            const int rv = neutral ? rule.palette[idx * 4] : idx;
            const int D = ramp[offset + rv];
            if (D == 0) continue; // untouched, not mul(255, d)
            const RefPixel s = RefGet(first, m.c1(j), m.r1(i));
            RefPixel dp = RefGet(dst, x, y);
            for (int ch = 0; ch < 3; ch++) {
                const int sv = neutral ? Chan(s, ch) : RefLight(Level(r.tone0, ch), Chan(s, ch));
                // The weights add up to 255, and 255 replaces the target completely.
                Chan(dp, ch) = uint8_t(Sat(RefMul(255 - D, Chan(dp, ch)) + RefMul(D, sv)));
            }
            RefPut(dst, x, y, dp);
        }
    }
}

void RefDrawFFBM(BmpF& dst, const BmpF& first, const BmpB& second, const BmpB& mask, const RefTwo& r,
                 const uint8_t* ramp) {
    DrawParam p = RefTwoParam(r, &dst, const_cast<BmpF*>(&first), const_cast<BmpB*>(&second));
    if (!Clip2(&p, dst.width, dst.height, first.width, first.height, second.width, second.height, true))
        return;
    if (r.key != -1) return;
    // Compared with the clipped width, so clipping can decide whether the mask counts as half
    // size.
    const bool half = mask.width * 2 == p.width;
    // A full-size mask is drawn only with a neutral tone. In the half-size case the tone is let
    // through but not applied.
    if (!half && !Neutral(r.tone0)) return;
    const int64_t need = half ? int64_t(p.width / 2) * (p.height / 2) : int64_t(p.width) * p.height;
    if (int64_t(mask.width) * mask.height < need) return;
    // The offset reaches 384 and a mask byte 255, so the ramp must hold at least 640 entries.
    const int offset = Prog(r) * 384 / 256;
    const Map m = MapOf(p, second.width, second.height);
    // The mask is read as one run of bytes with the drawn width as its row length, not mask.width.
    // With 80 columns drawn, row 1 starts at byte 80 even if the mask is 100 wide. It starts at
    // the first visible pixel and isn't mirrored.
    auto maskByte = [&](int64_t k) {
        if (k < 0 || k >= int64_t(mask.width) * mask.height) throw std::out_of_range("mask read");
        return int(mask.pixels[k]);
    };
    // One half-size mask byte covers a 2 x 2 block, so an odd last row is left undrawn. The width
    // is even here by the test above.
    const int rows = half ? (p.height / 2) * 2 : p.height, cols = half ? (p.width / 2) * 2 : p.width;
    for (int i = 0; i < rows; i++) {
        const int y = p.dstPt[0].y + i;
        // Both target rows of a block are kept or skipped together. At destination row 10 with
        // step 1 and phase 0, rows 10 and 11 are drawn and 12 and 13 skipped.
        if (Skipped(r, half ? p.dstPt[0].y + i / 2 : y)) continue;
        for (int j = 0; j < cols; j++) {
            const int x = p.dstPt[0].x + j;
            const int mv =
                half ? maskByte(int64_t(i / 2) * (p.width / 2) + j / 2) : maskByte(int64_t(i) * p.width + j);
            const int v = ramp[mv + offset];
            if (v == 0) continue;
            const RefPixel s1 = RefGet(first, m.c1(j), m.r1(i));
            const int idx = RuleAt(second, m.c2(j), m.r2(i));
            RefPixel dp = RefGet(dst, x, y);
            for (int ch = 0; ch < 3; ch++) {
                const int c2 = second.palette[idx * 4 + ch], dv = Chan(dp, ch), a = Chan(s1, ch);
                int out;
                // The wipe runs in two stages: target to second image below 128, second to first
                // above it. At 64 the target weighs 127 and the second image 128; at 192 the
                // second weighs 127 and the first 128.
                if (v < 128)
                    out = RefMul(255 - 2 * v, dv) + RefMul(2 * v, c2);
                else if (v == 128)
                    out = c2;
                else if (v < 255)
                    out = RefMul(255 - (2 * v - 256), c2) + RefMul(2 * v - 256, a);
                else
                    out = a;
                Chan(dp, ch) = uint8_t(Sat(out));
            }
            RefPut(dst, x, y, dp);
        }
    }
}

// ---- 16-bit -------------------------------------------------------------------------------------------

uint16_t RefMixH(uint16_t d, uint32_t a, uint16_t s, uint32_t b) {
    // Red and blue are mixed together in one number and green in another, which gives each channel
    // room for the factor of 32. The mask then drops the fraction bits. Weights are in 32nds, so a
    // sum above 32 can run into the neighbouring channel.
    const uint32_t rb = FmtH.maskRB, g = FmtH.maskG;
    const uint32_t hi = (((d & rb) * a + (s & rb) * b) / 32) & rb;
    const uint32_t lo = (((d & g) * a + (s & g) * b) / 32) & g;
    return uint16_t(hi | lo);
}

uint16_t RefUnpremulH(uint16_t s, uint32_t a5) {
    const uint32_t rb = FmtH.maskRB, g = FmtH.maskG;
    // Adding one avoids dividing by zero and makes a5 = 31 return s unchanged, while 15 doubles
    // it. Red and blue are divided as one number, so dividing them separately would round
    // differently.
    return uint16_t(((((s & rb) * 32) / (a5 + 1)) & rb) | ((((s & g) * 32) / (a5 + 1)) & g));
}

uint16_t RefToneH(uint16_t s, RefTone t) {
    return DRW_ToneColH(s, t.r, t.g, t.b);
}

namespace {

uint16_t& PixH(BmpH& b, int x, int y) {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) throw std::out_of_range("16-bit image access");
    return b.pixels[size_t(y) * b.width + x];
}

// The const is dropped only to share the bounds check; nothing is written.
uint16_t GetH(const BmpH& b, int x, int y) {
    return PixH(const_cast<BmpH&>(b), x, y);
}

// 255 without a plane.
int AlphaH(const BmpH& b, int x, int y) {
    // Read only for its bounds check, so a bad position throws even when there is no alpha plane.
    GetH(b, x, y);
    return b.alpha ? b.alpha[size_t(y) * b.width + x] : 255;
}

RefTone ToneOf(const DrawParam& q) {
    return {std::clamp(q.colour[0].r, 0, 255), std::clamp(q.colour[0].g, 0, 255),
            std::clamp(q.colour[0].b, 0, 255)};
}

// The one-image 16-bit span walk: column and row of cell (i, j), mirrored within the rectangle.
struct MapH {
    // Held by reference, so the record must outlive the map and later changes to it show through.
    const DrawParam& q;
    int c(int j) const { return (q.flags & 0x10) ? q.srcPt[0].x + q.srcWidth - 1 - j : q.srcPt[0].x + j; }
    int r(int i) const { return (q.flags & 0x20) ? q.srcPt[0].y + q.srcHeight - 1 - i : q.srcPt[0].y + i; }
};

void RefCopyH(BmpH& dst, const BmpH& src, const DrawParam& q) {
    const MapH m{q};
    const RefTone t = ToneOf(q);
    // Tested on the raw colours, while the tone itself is clamped.
    const bool neutral = q.colour[0].r == 128 && q.colour[0].g == 128 && q.colour[0].b == 128;
    // Key -2 without an alpha plane falls back to the colour test, which no 16-bit value can
    // match, so everything is drawn.
    const bool alphaKey = q.colourKey == -2 && src.alpha;
    const int w = q.width;
    const auto& c0 = q.colour[0];
    // A full white or black tone without a key fills the area with one colour and never reads the
    // source.
    if (!neutral && q.colourKey == -1 &&
        ((c0.r == 255 && c0.g == 255 && c0.b == 255) || (c0.r == 0 && c0.g == 0 && c0.b == 0))) {
        const ClipBox& s = ScreenClipBox;
        const uint16_t colour = c0.r ? uint16_t(FmtH.maskR | FmtH.maskG | FmtH.maskB) : 0;
        for (int i = 0; i < q.height; i++)
            for (int j = 0; j < w; j++) {
                const int x = q.dstPt[0].x + j, y = q.dstPt[0].y + i;
                // The fill is bounded by the screen clip box whatever clip the record carries.
                if (x >= s.left && x < s.right && y >= s.top && y < s.bottom) PixH(dst, x, y) = colour;
            }
        return;
    }
    for (int i = 0; i < q.height; i++) {
        const int y = q.dstPt[0].y + i;
        // Group size of the alpha rules: four neutral, two toned.
        const int group = neutral ? 4 : 2;
        for (int j0 = 0; j0 < w; j0 += group) {
            const int n = std::min(group, w - j0);
            // Alpha is judged for the whole group, so a pixel's result depends on its neighbours.
            // Groups are counted from the row's first drawn pixel, and a short last group is
            // judged pixel by pixel.
            bool all0 = true, all255 = true;
            for (int k = 0; k < n; k++) {
                const int a = AlphaH(src, m.c(j0 + k), m.r(i));
                all0 = all0 && a == 0;
                all255 = all255 && a == 255;
            }
            for (int k = 0; k < n; k++) {
                const int j = j0 + k, x = q.dstPt[0].x + j;
                const uint16_t s = GetH(src, m.c(j), m.r(i));
                uint16_t& d = PixH(dst, x, y);
                if (!alphaKey) {
                    if (q.colourKey != -1 && int32_t(s) == q.colourKey) continue;
                    d = neutral ? s : RefToneH(s, t);
                    continue;
                }
                const int a = AlphaH(src, m.c(j), m.r(i));
                const uint32_t a5 = uint32_t(a) / 8;
                const bool single = n < group;
                if (neutral) {
                    // A transparent pixel in a mixed group isn't skipped: it mixes with weight 31
                    // of 32 and darkens the target slightly. An opaque one there gets weight 0
                    // plus s, the same as a copy.
                    if ((single && a == 0) || (!single && all0)) continue;
                    if ((single && a == 255) || (!single && all255))
                        d = s;
                    else
                        d = uint16_t(RefMixH(d, 31 - a5, 0, 0) + s);
                } else {
                    // Unlike the neutral branch, a lone last pixel with alpha 0 is still mixed,
                    // with weights 31 and 0.
                    if (!single && all0) continue;
                    if ((single && a == 255) || (!single && all255))
                        d = RefToneH(s, t);
                    else
                        d = RefMixH(d, 31 - a5, RefToneH(RefUnpremulH(s, a5), t), a5);
                }
            }
        }
    }
}

} // namespace

void RefDrawHHBlend(BmpH& dst, const BmpH& src, const DrawParam& q) {
    const int level = std::clamp<int>(q.level, 0, 256);
    // Below 8 the weight in 32nds would be 0, so nothing is drawn. Only level 256 gives 32 and
    // becomes a plain copy, with the copy's own grouping rules.
    if (level < 8) return;
    const uint32_t g = uint32_t(level) / 8;
    if (g == 32) {
        RefCopyH(dst, src, q);
        return;
    }
    const MapH m{q};
    const RefTone t = ToneOf(q);
    const bool neutral = q.colour[0].r == 128 && q.colour[0].g == 128 && q.colour[0].b == 128;
    const bool alphaKey = q.colourKey == -2 && src.alpha;
    const int w = q.width;
    for (int i = 0; i < q.height; i++) {
        const int y = q.dstPt[0].y + i;
        for (int j = 0; j < w; j++) {
            const int x = q.dstPt[0].x + j;
            const uint16_t s = GetH(src, m.c(j), m.r(i));
            uint16_t& d = PixH(dst, x, y);
            if (!alphaKey) {
                if (q.colourKey != -1 && int32_t(s) == q.colourKey) continue;
                d = RefMixH(d, 32 - g, neutral ? s : RefToneH(s, t), g);
                continue;
            }
            const int a = AlphaH(src, m.c(j), m.r(i));
            // Toned pixels are judged one by one, without pairs.
            if (!neutral) {
                if (a == 0) continue;
                if (a == 255) {
                    d = RefMixH(d, 32 - g, RefToneH(s, t), g);
                } else {
                    // Alpha and level combine into one weight: alpha 128 at level 128 gives 16 *
                    // 128 / 256 = 8, leaving the target 24.
                    const uint32_t a5 = uint32_t(a) / 8, wt = a5 * uint32_t(level) / 256;
                    d = RefMixH(d, 32 - wt, RefToneH(RefUnpremulH(s, a5), t), wt);
                }
                continue;
            }
            // Neutral: pairs from the row start, the last odd pixel alone.
            const int j0 = j - j % 2;
            const bool single = j0 + 1 >= w;
            const int pa = AlphaH(src, m.c(j0), m.r(i));
            const int pb = single ? pa : AlphaH(src, m.c(j0 + 1), m.r(i));
            if (single) {
                if (a == 0) continue;
                // The source keeps weight g since its colour already carries its alpha; only the
                // target's share depends on a. Alpha 128 with g 16 leaves the target 31 - 8 = 23.
                d = a == 255 ? RefMixH(d, 32 - g, s, g) : RefMixH(d, 31 - uint32_t(a) * g / 256, s, g);
                continue;
            }
            // A transparent pixel beside a visible one is mixed with target weight 31 instead of
            // being skipped. An opaque pixel in a mixed pair comes out the same by either formula:
            // with g 16, 31 - 15 is 16.
            if (pa == 0 && pb == 0) continue;
            if (pa == 255 && pb == 255)
                d = RefMixH(d, 32 - g, s, g);
            else
                d = RefMixH(d, 31 - uint32_t(a) * g / 256, s, g);
        }
    }
}

void RefDrawHHH(BmpH& dst, const BmpH& first, const BmpH& second, const RefTwo& r) {
    DrawParam p = RefTwoParam(r, &dst, const_cast<BmpH*>(&first), const_cast<BmpH*>(&second));
    p.progress = uint16_t(Prog(r));
    // Clipping comes before the split here, so the bands are cut from visible rectangles and need
    // no clip of their own.
    if (p.clip.kind != DrawClip::None &&
        !ClipRectS2(&p.dstPt[0].x, &p.dstPt[0].y, dst.width, dst.height, &p.srcPt[0].x, &p.srcPt[0].y,
                    first.width, first.height, &p.srcWidth, &p.srcHeight, &p.src2Pt[0].x, &p.src2Pt[0].y,
                    second.width, second.height, &p.src2Width, &p.src2Height, p.clip.Ptr()))
        return;
    DrawParam parts[4];
    DRW_SplitTwoSourceRect(&p, &parts[0], &parts[1], &parts[2], &parts[3]);
    const int m2 = r.mode2, P = Prog(r);
    const bool mesh = m2 == 13, blinds = m2 >= 35 && m2 <= 40;
    // Mesh and blinds draw no bands, and a fade draws only the first two parts.
    if (!mesh && !blinds)
        for (int k = 0; k < 2; k++) {
            DrawParam q = parts[k];
            if (q.width <= 0 || q.height <= 0) continue;
            RefDrawHHBlend(dst, *q.src.H(), q);
        }
    if (p.width <= 0 || p.height <= 0) return;
    const bool planes = first.alpha && second.alpha;
    // Only mesh draws an overlap without alpha keying. Blinds and fades need key -2 and a plane in
    // both images, otherwise the overlap stays as it was.
    if (!mesh && (r.key != -2 || !planes)) return;
    const Map m = MapOf(p, second.width, second.height);
    const int h = p.height;
    // With 64 rows and progress 128, sB is 10, r0 is 0 and r1 is 64, so the whole height is
    // striped. At progress 0, r0 reaches 64 and only the second image shows.
    const int sB = (h / 16 + 16) * (256 - P) / 256;
    const int r0 = std::clamp(16 * sB - 240, 0, h), r1 = std::clamp(16 * sB, 0, h);
    const uint32_t t = uint32_t(P) / 8;
    const bool blend = r.mode == 11;
    const uint32_t L0 = uint32_t(std::min(r.level, 256));
    // Under Blend the second weight is what the first leaves of the level, so rounding can't lose
    // any of it: level 128 and progress 64 give 4 and 12. Otherwise the weights are 8 and 24 and
    // add up to 32.
    const uint32_t a1 = blend ? t * L0 / 256 : t, a2 = blend ? L0 / 8 - a1 : 32 - t, c = blend ? 31 : 32;
    for (int i = 0; i < p.height; i++)
        for (int j = 0; j < p.width; j++) {
            const int x = p.dstPt[0].x + j, y = p.dstPt[0].y + i;
            const uint16_t s1 = GetH(first, m.c1(j), m.r1(i)), s2 = GetH(second, m.c2(j), m.r2(i));
            const int al1 = AlphaH(first, m.c1(j), m.r1(i)), al2 = AlphaH(second, m.c2(j), m.r2(i));
            uint16_t& d = PixH(dst, x, y);
            if (mesh || blinds) {
                bool one;
                if (mesh)
                    one = RefMeshDrawn(P, i, j) != 0;
                else
                    one = i < r0 ? false : i < r1 ? !((i % 16) < sB - i / 16) : true;
                const uint16_t s = one ? s1 : s2;
                const int a = one ? al1 : al2;
                if (a == 0) continue;
                // The source is added unscaled, and an image without a plane has alpha 255 and is
                // copied.
                d = a == 255 ? s : uint16_t(RefMixH(d, 31 - uint32_t(a) / 8, 0, 0) + s);
                continue;
            }
            if (al1 == 0 && al2 == 0) continue;
            // What each image takes from the target once its alpha counts: alpha 128 with weight 8
            // takes 4.
            const uint32_t e1 = uint32_t(al1) * a1 / 256, e2 = uint32_t(al2) * a2 / 256;
            uint32_t wd, w1 = a1, w2 = a2;
            // Only a transparent image beside an opaque one has its own weight cleared. Beside a
            // partly transparent one it keeps its weight, so its stored colour is still added.
            if (al1 == 0 && al2 == 255)
                wd = 32 - a2, w1 = 0;
            else if (al1 == 0)
                wd = 31 - e2;
            else if (al1 == 255 && al2 == 0)
                wd = 32 - a1, w2 = 0;
            else if (al2 == 0)
                wd = 31 - e1;
            else if (al1 == 255 && al2 == 255)
                wd = 32 - a1 - a2;
            else if (al1 == 255)
                wd = c - a1 - e2;
            else if (al2 == 255)
                wd = c - a2 - e1;
            else
                wd = 31 - e2 - e1;
            const uint32_t rb = FmtH.maskRB, gm = FmtH.maskG;
            // All three terms are summed before the one division; mixing in two steps would round
            // twice and give other values.
            d = uint16_t(((((d & rb) * wd + (s2 & rb) * w2 + (s1 & rb) * w1) / 32) & rb) |
                         ((((d & gm) * wd + (s2 & gm) * w2 + (s1 & gm) * w1) / 32) & gm));
        }
}

} // namespace tk

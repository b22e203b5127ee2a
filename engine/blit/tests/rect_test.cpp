// Filled rectangles: a sweep against per-pixel reference formulas at every depth and 16-bit layout (32-bit
// targets also with the MMX flag set and at every vector level), and a table of fixed cases with their
// expected bytes.
#include "engine/blit/prim/rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/blit/onto32/from32.h"
#include "engine/display/drw.h"
#include "engine/display/simd.h"
#include "platform/system/crand.h"
#include "platform/system/debug.h"
#include "testkit/draw/mmx_flag.h"

namespace {

// An odd width leaves a single pixel after the pairs in a full row: 17 pixels are 8 pairs and one
// more. That matters for the 32-bit rows, where paired and single pixels can treat the fourth byte
// differently.
constexpr int kW = 17, kH = 11;

// Mode in the low 16 bits, level in the high 16. Word(11, 128) is 0x0080000B.
uint32_t Word(int mode, int level) {
    return uint32_t(mode) | (uint32_t(level) << 16);
}

// Installs a table set built for one 16-bit layout for the test's lifetime.
class TablesScope {
  public:
    // The old pointer and layout are saved before anything changes. The layout has to be set
    // before the tables are built, as the build depends on it.
    explicit TablesScope(int layout) : saved_(DrwTables), savedKind_(FmtH.kind) {
        IMG_SetFormatH(uint8_t(layout));
        tables_ = std::make_unique<DrawTables>();
        // The random state is put back after the build, so installing tables doesn't shift the
        // number sequence that the dissolve checks follow.
        const uint32_t rng = plat::CRandState();
        DRW_BuildTables(tables_.get());
        plat::SetCRandState(rng);
        DrwTables = tables_.get();
    }
    // Puts the old pointer back first; tables_ is freed after this body ends, so DrwTables doesn't
    // point at freed memory in between. The saved set isn't owned here and is not deleted.
    ~TablesScope() {
        DrwTables = saved_;
        IMG_SetFormatH(savedKind_);
    }
    // A borrowed pointer, valid as long as the scope object lives. It lets a test read the build
    // counter.
    DrawTables* tables() { return tables_.get(); }

  private:
    DrawTables* saved_;
    uint8_t savedKind_;
    std::unique_ptr<DrawTables> tables_;
};

// ---- reference formulas, one pixel at a time --------------------------------------------------------

int Light(int d, int c, int max) {
    // Below 128 the colour scales the channel down, at 128 it leaves it alone, and above it moves
    // the channel towards max. The top stays just short of max: d = 30 with c = 255 gives 30 +
    // ((225 * 127) >> 7) = 253. For 16-bit pixels max is the field's own maximum while c remains
    // an 8-bit value.
    return c < 128 ? (d * c) >> 7 : d + (((max - d) * (c - 128)) >> 7);
}

// Tells whether the mesh sets a pixel, with row and column counted from the clipped corner of the
// rectangle and repeating every 4.
bool MeshBit(int level, int row, int col) {
    const uint16_t patterns[17] = {0x0000, 0x1000, 0x1040, 0x5040, 0x5050, 0x5250, 0x5258, 0x5A58, 0x5A5A,
                                   0x7A5A, 0x7ADA, 0xFADA, 0xFAFA, 0xFBFA, 0xFBFE, 0xFFFE, 0xFFFF};
    // Sixteen levels share a pattern, so 15 still picks index 0 and sets nothing, while 16 picks
    // index 1. Levels above 256 are held at the last index. The top nibble belongs to row 0 and
    // its highest bit to column 0, so level 16 sets column 3 of row 0.
    const int nibble = (patterns[std::min(level, 256) / 16] >> (12 - 4 * (row % 4))) & 15;
    return (nibble >> (3 - col % 4)) & 1;
}

// What happens to the pixels of one call: the clipped rectangle and the effective mode.
struct Plan {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // clipped, right and bottom exclusive
    int mode = 0, level = 0;
    // False when the clipped rectangle is empty or when the mode and level draw nothing. The
    // reference painters then return before touching a pixel or taking a random number.
    bool draws = false;
};

// Intersects the rectangle with the clip box, or with ScreenClipBox when clip is null, and with
// the target itself. A zero or negative size ends with the right or bottom edge not beyond the
// left or top, so nothing is drawn.
Plan MakePlan(int x, int y, int w, int h, int tw, int th, const ClipBox* clip, uint32_t word) {
    const ClipBox box = clip ? *clip : ScreenClipBox;
    Plan p;
    p.x0 = std::max({x, box.left, 0});
    p.y0 = std::max({y, box.top, 0});
    // The sum is made in 64 bits, so a large x and w can't overflow before the smaller limits are
    // applied.
    p.x1 = int(std::min<int64_t>({int64_t(x) + w, box.right, tw}));
    p.y1 = int(std::min<int64_t>({int64_t(y) + h, box.bottom, th}));
    p.mode = int(word & 0xFFFF);
    p.level = int(word >> 16);
    p.draws = p.x0 < p.x1 && p.y0 < p.y1 && p.mode != 9 && p.mode != 12;
    // For Blend and Mesh, level 0 draws nothing and 256 or more becomes a plain fill. Changing the
    // mode here matters at 32 bits: a fill writes the fourth byte by its own rule, so a grey Mesh
    // at 256 sets it to the grey value and not to 0.
    if (p.mode == 11 || p.mode == 13) {
        if (p.level == 0) p.draws = false;
        if (p.level >= 256) p.mode = 0;
    }
    return p;
}

// Bytes B, G, R (and a fourth) at 24 or 32 bits. With the MMX flag set, a 32-bit Blend scales the fourth
// byte of the pixels it takes in pairs from the left of each row to ((256 - L) a) >> 8.
void RefRectBytes(uint8_t* px, int bpp, int tw, int th, int x, int y, int w, int h, const ClipBox* clip,
                  int r, int g, int b, uint32_t word, plat::CRandGenerator* gen) {
    // Everything below works on the clipped plan. gen may be null as long as the call is not mode
    // 14 at 24 bits, the one case that reads it.
    const Plan p = MakePlan(x, y, w, h, tw, th, clip, word);
    if (!p.draws) return;
    const int col[3] = {b, g, r};
    const bool grey = r == g && g == b;
    // The number of pixels in a row that are taken in pairs, counted from the clipped left edge: 9
    // columns give 8, and the last one keeps its fourth byte.
    const int pairs = (p.x1 - p.x0) / 2 * 2;
    for (int yy = p.y0; yy < p.y1; yy++)
        for (int xx = p.x0; xx < p.x1; xx++) {
            uint8_t* d = px + (size_t(yy) * tw + xx) * bpp;
            const int L = p.level;
            switch (p.mode) {
            case 1:
                for (int k = 0; k < 3; k++) d[k] = uint8_t(std::min(d[k] + col[k], 255));
                break;
            case 3:
                for (int k = 0; k < 3; k++) d[k] = uint8_t(std::max(d[k] - col[k], 0));
                break;
            case 5:
                for (int k = 0; k < 3; k++) d[k] = uint8_t(Light(d[k], col[k], 255));
                break;
            case 11:
                // Each product is shifted down on its own before the sum, so both lose their
                // fractions. White at level 128 over white gives 127 + 127 = 254, not 255; adding
                // first and shifting once would give another result.
                for (int k = 0; k < 3; k++) d[k] = uint8_t((((256 - L) * d[k]) >> 8) + ((L * col[k]) >> 8));
                if (bpp == 4 && g_CpuInfo.mmx && xx - p.x0 < pairs) d[3] = uint8_t(((256 - L) * d[3]) >> 8);
                break;
            case 13:
                // The pattern is counted from the clipped corner, not from the corner the caller
                // asked for. A 32-bit pixel that is set gets 0 in its fourth byte, even for a grey
                // colour, unlike a plain fill.
                if (MeshBit(L, yy - p.y0, xx - p.x0)) {
                    for (int k = 0; k < 3; k++) d[k] = uint8_t(col[k]);
                    if (bpp == 4) d[3] = 0;
                }
                break;
            case 14:
                if (bpp == 3) {
                    // One number is taken for each pixel in the clipped area, row by row from the
                    // left, whether or not the pixel is hit. A hit writes black and ignores the
                    // colour. The order and count must match the real draw, since the generator
                    // states are compared afterwards.
                    if ((gen->Next() & 255) <= L) d[0] = d[1] = d[2] = 0;
                    break;
                }
                [[fallthrough]];
            default:
                for (int k = 0; k < 3; k++) d[k] = uint8_t(col[k]);
                // In a plain fill the fourth byte repeats the value when all three channels are
                // equal and is 0 otherwise. Modes without a case of their own arrive here too, as
                // does mode 14 at 32 bits.
                if (bpp == 4) d[3] = grey ? uint8_t(r) : 0;
                break;
            }
        }
}

// Field values of a 16-bit pixel, lowest field first (B, G, R), with their widths.
struct Fields {
    // Held as int so that sums and differences can leave the field's range before they are
    // limited.
    int v[3];
};
// Counts the mask bits, which for a field without gaps is its width: 5 or 6.
int Width(uint16_t mask) {
    return __builtin_popcount(mask);
}
// Reads the masks and shifts of the current layout from FmtH, so a TablesScope for the wanted
// layout must be in place.
Fields Split(uint16_t px) {
    return {{(px & FmtH.maskB) >> FmtH.posB, (px & FmtH.maskG) >> FmtH.posG, (px & FmtH.maskR) >> FmtH.posR}};
}
// The values are not masked here. Each must already fit its field, or its upper bits would spill
// into the next one.
uint32_t Join(const int* v) {
    return (uint32_t(v[0]) << FmtH.posB) | (uint32_t(v[1]) << FmtH.posG) | (uint32_t(v[2]) << FmtH.posR);
}

// Packed saturating add as fields: B adds whole; G and R lose their lowest bit, which becomes the overflow
// of the field below; an overflowing field saturates; the red overflow lands one bit above red (kept in
// 5-5-5's spare bit 15, lost in 5-6-5).
uint16_t RefAddH(uint16_t a, uint16_t c) {
    // Works from blue up to red, because each field passes its overflow on to the one above. The
    // order of the masks below must therefore follow Fields.
    const Fields fa = Split(a), fc = Split(c);
    const uint16_t masks[3] = {FmtH.maskB, FmtH.maskG, FmtH.maskR};
    int out[3];
    int carry = 0;
    for (int i = 0; i < 3; i++) {
        const int max = (1 << Width(masks[i])) - 1;
        if (i == 0) {
            const int s = fa.v[0] + fc.v[0];
            out[0] = s > max ? max : s;
            carry = s > max;
        } else {
            // Dropping the lowest bit of both operands loses small sums: red 1 + 1 in 5-5-5 gives
            // 0 + 0 = 0, as one of the fixed cases shows. The freed bit then takes the overflow of
            // the field below, so blue 31 + 1 stays at 31 and sets the lowest green bit.
            const int s = (fa.v[i] >> 1) + (fc.v[i] >> 1);
            const bool over = s > (max >> 1);
            // An overflow saturates the field's top bits, as many as red has; a wider field (green in
            // 5-6-5) keeps the carry from below in its lowest bit.
            const int spare = Width(masks[i]) - Width(FmtH.maskR);
            // For green in 5-6-5 max is 63 and spare is 1, so an overflow gives 62 plus the carry
            // from blue. Where the field is as wide as red, spare is 0 and the overflow gives the
            // full maximum.
            out[i] = over ? ((max >> spare) << spare) | (spare ? carry : 0) : ((s << 1) | carry);
            carry = over;
        }
    }
    uint32_t v = Join(out);
    // One bit above red is bit 15 in 5-5-5 and survives. In 5-6-5 it is bit 16, which the cast to
    // 16 bits drops.
    if (carry) v |= 1u << (FmtH.posR + Width(FmtH.maskR));
    return uint16_t(v);
}

// The result for a single 16-bit pixel. Mesh and the clipping belong to RefRectH; a mode without a
// case here is a plain fill, which includes mode 14.
uint16_t RefPixelH(uint16_t d, int r, int g, int b, int mode, int level) {
    const int col8[3] = {b, g, r};
    const int loss[3] = {FmtH.lossB, FmtH.lossG, FmtH.lossR};
    const uint16_t masks[3] = {FmtH.maskB, FmtH.maskG, FmtH.maskR};
    int colF[3];
    // Brings the 8-bit colour down to the field width by dropping low bits. Add, Sub and fill use
    // these values, while hard light and Blend start from the 8-bit ones.
    for (int i = 0; i < 3; i++) colF[i] = col8[i] >> loss[i];
    const Fields f = Split(d);
    int out[3];
    switch (mode) {
    case 1:
        return RefAddH(d, uint16_t(Join(colF)));
    case 3:
        for (int i = 0; i < 3; i++) out[i] = std::max(f.v[i] - colF[i], 0);
        return uint16_t(Join(out));
    case 5:
        for (int i = 0; i < 3; i++) out[i] = Light(f.v[i], col8[i], (1 << Width(masks[i])) - 1);
        return uint16_t(Join(out));
    case 11: {
        int part[3];
        for (int i = 0; i < 3; i++) {
            // The target's weight has just 32 steps, level / 8, while the colour's part uses the
            // full level and is cut to the field width afterwards. The two weights therefore
            // needn't add up to one.
            out[i] = (f.v[i] * (32 - level / 8)) >> 5;
            part[i] = ((col8[i] * level) >> 8) >> loss[i];
        }
        // The limit is needed because of those unequal roundings. At level 15 a full 5-6-5 green
        // gives (63 * 31) >> 5 = 61 and white adds ((255 * 15) >> 8) >> 2 = 3. The sum of 64 would
        // carry into red without it.
        for (int i = 0; i < 3; i++) out[i] = std::min(out[i] + part[i], (1 << Width(masks[i])) - 1);
        return uint16_t(Join(out));
    }
    default:
        return uint16_t(Join(colF));
    }
}

void RefRectH(uint16_t* px, int tw, int th, int x, int y, int w, int h, const ClipBox* clip, int r, int g,
              int b, uint32_t word) {
    const Plan p = MakePlan(x, y, w, h, tw, th, clip, word);
    if (!p.draws) return;
    for (int yy = p.y0; yy < p.y1; yy++)
        for (int xx = p.x0; xx < p.x1; xx++) {
            uint16_t& d = px[size_t(yy) * tw + xx];
            if (p.mode == 13) {
                // A pixel set by the mesh is the same as a plain fill, so mode 0 is asked for; the
                // others are left alone.
                if (MeshBit(p.level, yy - p.y0, xx - p.x0)) d = RefPixelH(d, r, g, b, 0, 0);
            } else {
                d = RefPixelH(d, r, g, b, p.mode, p.level);
            }
        }
}

// ---- the sweep ----------------------------------------------------------------------------------------

struct Placement {
    const char* name;
    int x, y, w, h;
    // When false the draw gets a null clip and falls back to ScreenClipBox, and box is not read.
    bool useBox;
    ClipBox box;
};

// Rectangles against the 17 x 11 target: inside, over each edge, over everything, limited by a
// given box, and four that leave nothing to draw. Those without a box are also cut by the small
// screen box set in the sweep, so "full width" is really drawn from column 1 to 14.
const Placement kPlacements[] = {
    {"inside", 2, 3, 9, 5, false, {}},
    {"left edge", -4, 2, 9, 6, false, {}},
    {"top edge", 3, -3, 7, 6, false, {}},
    {"right edge", 12, 1, 9, 4, false, {}},
    {"bottom edge", 1, 8, 6, 9, false, {}},
    {"full width", 0, 2, kW, 5, false, {}},
    {"covers all", -5, -5, 40, 40, false, {}},
    {"box left/top", 1, 1, 12, 8, true, {4, 3, 15, 10}},
    {"box right/bottom", 6, 5, 20, 20, true, {2, 2, 13, 9}},
    {"box beyond target", -3, -3, 30, 30, true, {-10, -10, 100, 100}},
    {"outside box", 0, 0, 3, 3, true, {5, 5, 10, 10}},
    {"outside target", 20, 2, 5, 5, false, {}},
    {"zero width", 3, 3, 0, 4, false, {}},
    {"negative height", 3, 3, 4, -2, false, {}},
};

const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 47};
// The levels sit on both sides of the points where results change: 7 and 8 for the 16-bit blend
// weight, 15 and 16 for the first mesh pattern, 255 and 256 for the switch to a fill. The last two
// are beyond the range and must count as 256.
const int kLevels[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
// Greys and mixed colours are both present because the 32-bit fill chooses its fourth byte by that
// difference. Values around 128 cover the two branches of Light.
const int kColours[][3] = {{255, 255, 255}, {200, 90, 30},   {0, 0, 0},
                           {200, 200, 200}, {128, 128, 128}, {7, 250, 129}};

// The other modes ignore the level, so the sweep runs them at 128 alone. That leaves 3 * 11 + 13 =
// 46 pairs of mode and level for each placement and colour.
bool ReadsLevel(int mode) {
    return mode == 11 || mode == 13 || mode == 14;
}

struct Target {
    const char* name;
    int bpp;    // bytes per pixel
    int layout; // 16-bit layout (bpp 2 only)
};

// Carries no state of its own; the test sets up tables, clip box and images from the Target it is
// given.
class RectSweep : public ::testing::TestWithParam<Target> {};

TEST_P(RectSweep, MatchesReferenceByteForByte) {
    const Target t = GetParam();
    // Comes first, as both the 16-bit draw and its reference read the layout it installs. At 24
    // and 32 bits the tables are still put in place, with layout 0.
    TablesScope tables(t.layout);
    const ClipBox savedScreen = ScreenClipBox;
    ScreenClipBox = {1, 1, 15, 10}; // clip NULL uses this small box
    // Takes up the debug output of the many draws; its text isn't examined here.
    plat::ScopedDebugCapture quiet;

    plat::CRandGenerator seed(12345);
    // Sized for 4 bytes a pixel, so one buffer serves all depths and the narrower ones use its
    // first part. Both the draw and the reference start from these bytes.
    std::vector<uint8_t> start(size_t(kW) * kH * 4);
    for (auto& v : start) v = uint8_t(seed.Next() >> 3);

    int cases = 0;
    for (const Placement& pl : kPlacements)
        for (int mode : kModes)
            for (const auto& c : kColours)
                for (int level : kLevels) {
                    if (!ReadsLevel(mode) && level != 128) continue;
                    const uint32_t word = Word(mode, level);
                    const ClipBox* clip = pl.useBox ? &pl.box : nullptr;
                    const std::string what = std::string(pl.name) + " mode " + std::to_string(mode) +
                                             " level " + std::to_string(level) + " colour " +
                                             std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                                             std::to_string(c[2]);
                    // Starts at a value that can't pass the check below, so a result of 1 must
                    // come from the draw. Placements and modes that draw nothing are expected to
                    // return 1 as well.
                    int rc = -1;
                    std::vector<uint8_t> got, want;
                    if (t.bpp == 2) {
                        BmpH img;
                        ASSERT_EQ(IMG_CreateH(&img, kW, kH, 0), 1);
                        std::memcpy(img.pixels, start.data(), IMG_PixelsH(&img) * 2);
                        // Copied before the draw, so the reference starts from the same pixels.
                        std::vector<uint16_t> ref(img.pixels, img.pixels + IMG_PixelsH(&img));
                        rc = PRM_DrawRect_H(&img, pl.x, pl.y, pl.w, pl.h, clip, c[0], c[1], c[2], word);
                        RefRectH(ref.data(), kW, kH, pl.x, pl.y, pl.w, pl.h, clip, c[0], c[1], c[2], word);
                        got.assign(reinterpret_cast<uint8_t*>(img.pixels),
                                   reinterpret_cast<uint8_t*>(img.pixels + IMG_PixelsH(&img)));
                        want.assign(reinterpret_cast<uint8_t*>(ref.data()),
                                    reinterpret_cast<uint8_t*>(ref.data() + ref.size()));
                    } else {
                        const size_t bytes = size_t(kW) * kH * t.bpp;
                        std::vector<uint8_t> ref(start.begin(), start.begin() + bytes);
                        // A separate generator that starts at the current shared state. It has to
                        // be made before the draw, which may advance that state; afterwards both
                        // must have arrived at the same value.
                        plat::CRandGenerator gen(plat::CRandState());
                        RefRectBytes(ref.data(), t.bpp, kW, kH, pl.x, pl.y, pl.w, pl.h, clip, c[0], c[1],
                                     c[2], word, &gen);
                        if (t.bpp == 3) {
                            BmpF img;
                            ASSERT_EQ(IMG_CreateF(&img, kW, kH), 1);
                            std::memcpy(img.pixels, start.data(), bytes);
                            rc = PRM_DrawRect_F(&img, pl.x, pl.y, pl.w, pl.h, clip, c[0], c[1], c[2], word);
                            got.assign(img.pixels, img.pixels + bytes);
                        } else {
                            BmpT img;
                            ASSERT_EQ(IMG_CreateT(&img, kW, kH), 1);
                            std::memcpy(img.pixels, start.data(), bytes);
                            rc = PRM_DrawRect_T(&img, pl.x, pl.y, pl.w, pl.h, clip, c[0], c[1], c[2], word);
                            got.assign(img.pixels, img.pixels + bytes);
                            // The packed rows with the MMX flag set, and both ways at every vector level.
                            for (int mmx = 0; mmx < 2; mmx++) {
                                // Set before the reference is computed, since RefRectBytes reads
                                // the flag to decide on the fourth byte in Blend. It goes back to
                                // its former value at the end of each round.
                                const tk::ScopedMmx flag(mmx != 0);
                                std::vector<uint8_t> ref2(start.begin(), start.begin() + bytes);
                                RefRectBytes(ref2.data(), 4, kW, kH, pl.x, pl.y, pl.w, pl.h, clip, c[0], c[1],
                                             c[2], word, nullptr);
                                // Level -1 is the run with the fast paths off and the vector limit
                                // at the top; from 0 upwards the fast paths are on and the limit
                                // is lv. Each run starts again from the same bytes.
                                for (int32_t lv = -1; lv <= DRW_SimdDetected(); lv++) {
                                    std::memcpy(img.pixels, start.data(), bytes);
                                    DRW_SetFastPathsTT(lv >= 0);
                                    DRW_SetSimdLimit(lv < 0 ? DRW_SIMD_AVX512 : lv);
                                    PRM_DrawRect_T(&img, pl.x, pl.y, pl.w, pl.h, clip, c[0], c[1], c[2],
                                                   word);
                                    // The switches go back before the assertion, because a failing
                                    // ASSERT leaves the function and would pass them on to later
                                    // tests.
                                    DRW_SetFastPathsTT(true);
                                    DRW_SetSimdLimit(DRW_SIMD_AVX512);
                                    ASSERT_EQ(std::vector<uint8_t>(img.pixels, img.pixels + bytes), ref2)
                                        << what << (mmx ? ", MMX flag set" : ", MMX flag clear")
                                        << " vector level " << lv;
                                }
                            }
                        }
                        // The draw and the reference consumed the same numbers.
                        ASSERT_EQ(plat::CRandState(), gen.State()) << what;
                        want = ref;
                    }
                    ASSERT_EQ(rc, 1) << what;
                    ASSERT_EQ(got, want) << what;
                    cases++;
                }
    // Guards against a sweep that passes because it skipped nearly everything. The tables above
    // give 14 * 6 * 46 = 3864 cases for each target.
    EXPECT_GT(cases, 1000);
    ScreenClipBox = savedScreen;
}

// Layout 0 is 5-5-5 and 1 is 5-6-5; at 24 and 32 bits it has no bearing on the expected bytes.
INSTANTIATE_TEST_SUITE_P(Depths, RectSweep,
                         ::testing::Values(Target{"Bits24", 3, 0}, Target{"Bits32", 4, 0},
                                           Target{"Bits16x555", 2, 0}, Target{"Bits16x565", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- fixed cases --------------------------------------------------------------------------------------

constexpr int kFw = 8, kFh = 4;

// One hand-worked case. The picture says which pixels change and the two byte lists say what an
// untouched and a changed pixel hold.
struct FixedCase {
    const char* name;
    // These decide which image type and draw function the test uses, and which 16-bit layout is
    // installed.
    int bpp, layout;
    std::vector<uint8_t> before; // one pixel, repeated over the 8 x 4 target
    int x, y, w, h;
    int r, g, b;
    uint32_t word;
    // May be empty when the picture has no '#', as it is then not read. Otherwise it needs exactly
    // bpp bytes, because it is compared as a whole vector.
    std::vector<uint8_t> after; // the pixel wherever the picture has '#'
    const char* picture[kFh];   // '#': after, '.': before
};

const char* const kAll[kFh] = {"########", "########", "########", "########"};
const char* const kNone[kFh] = {"........", "........", "........", "........"};

// The expected bytes are written out, not computed, so they also check the reference formulas.
// Bytes are in memory order, B, G, R, and the 16-bit pairs have the low byte first: {0x00, 0x7C}
// is 0x7C00, full red in 5-5-5. In the anchored mesh case x = -1 is cut to 0 and the pattern
// starts afresh there, so the first row reads ".#.#".
const FixedCase kFixed[] = {
    {"blend 128 of white over black",
     3,
     0,
     {0, 0, 0},
     0,
     0,
     8,
     4,
     255,
     255,
     255,
     Word(11, 128),
     {127, 127, 127},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"blend at level 0 draws nothing",
     3,
     0,
     {10, 20, 30},
     0,
     0,
     8,
     4,
     255,
     255,
     255,
     Word(11, 0),
     {},
     {kNone[0], kNone[1], kNone[2], kNone[3]}},
    {"blend at level 256 fills",
     3,
     0,
     {10, 20, 30},
     0,
     0,
     8,
     4,
     1,
     2,
     3,
     Word(11, 256),
     {3, 2, 1},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"blend above 256 counts as 256",
     4,
     0,
     {10, 20, 30, 40},
     0,
     0,
     8,
     4,
     9,
     9,
     9,
     Word(11, 300),
     {9, 9, 9, 9},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"mesh stays anchored at the clipped left edge",
     3,
     0,
     {0, 0, 0},
     -1,
     0,
     9,
     4,
     255,
     0,
     0,
     Word(13, 128),
     {0, 0, 255},
     {".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."}},
    {"mesh 16 sets one pixel a cell",
     4,
     0,
     {5, 5, 5, 5},
     0,
     0,
     8,
     4,
     7,
     7,
     7,
     Word(13, 16),
     {7, 7, 7, 0},
     {"...#...#", "........", "........", "........"}},
    {"mesh 15 sets nothing",
     2,
     1,
     {0x34, 0x12},
     0,
     0,
     8,
     4,
     255,
     255,
     255,
     Word(13, 15),
     {},
     {kNone[0], kNone[1], kNone[2], kNone[3]}},
    {"nega draws nothing",
     3,
     0,
     {10, 20, 30},
     0,
     0,
     8,
     4,
     1,
     2,
     3,
     Word(9, 0),
     {},
     {kNone[0], kNone[1], kNone[2], kNone[3]}},
    {"mono draws nothing",
     2,
     0,
     {0x34, 0x12},
     0,
     0,
     8,
     4,
     1,
     2,
     3,
     Word(12, 0),
     {},
     {kNone[0], kNone[1], kNone[2], kNone[3]}},
    {"dissolve at 32 bits is a plain fill",
     4,
     0,
     {1, 2, 3, 4},
     2,
     1,
     3,
     2,
     200,
     90,
     30,
     Word(14, 0),
     {30, 90, 200, 0},
     {"........", "..###...", "..###...", "........"}},
    {"dissolve at 16 bits is a plain fill",
     2,
     0,
     {0, 0},
     0,
     0,
     8,
     4,
     255,
     0,
     0,
     Word(14, 255),
     {0x00, 0x7C},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"32-bit grey fill sets all four bytes",
     4,
     0,
     {1, 2, 3, 4},
     0,
     0,
     8,
     4,
     200,
     200,
     200,
     Word(0, 0),
     {200, 200, 200, 200},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"32-bit colour fill clears the fourth byte",
     4,
     0,
     {1, 2, 3, 4},
     0,
     0,
     8,
     4,
     200,
     90,
     30,
     Word(47, 0),
     {30, 90, 200, 0},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"32-bit add keeps the fourth byte",
     4,
     0,
     {10, 20, 30, 40},
     0,
     0,
     8,
     4,
     250,
     1,
     1,
     Word(1, 0),
     {11, 21, 255, 40},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"hardlight lifts above 128 and darkens below",
     3,
     0,
     {10, 20, 30},
     0,
     0,
     8,
     4,
     255,
     0,
     128,
     Word(5, 0),
     {10, 0, 253},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"5-6-5 blend keeps a full green field from carrying into red",
     2,
     1,
     {0xE0, 0x07},
     0,
     0,
     8,
     4,
     255,
     255,
     255,
     Word(11, 15),
     {0xE1, 0x0F},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"5-5-5 red overflow sets bit 15",
     2,
     0,
     {0x00, 0x7C},
     0,
     0,
     8,
     4,
     255,
     0,
     0,
     Word(1, 0),
     {0x00, 0xFC},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"5-5-5 add loses the lowest red bit",
     2,
     0,
     {0x00, 0x04},
     0,
     0,
     8,
     4,
     8,
     0,
     0,
     Word(1, 0),
     {0x00, 0x00},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"5-6-5 red overflow is dropped",
     2,
     1,
     {0x00, 0xF8},
     0,
     0,
     8,
     4,
     255,
     0,
     0,
     Word(1, 0),
     {0x00, 0xF8},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
    {"5-6-5 blue overflow becomes the lowest green bit",
     2,
     1,
     {0x1F, 0x00},
     0,
     0,
     8,
     4,
     0,
     0,
     8,
     Word(1, 0),
     {0x3F, 0x00},
     {kAll[0], kAll[1], kAll[2], kAll[3]}},
};

class RectFixed : public ::testing::TestWithParam<FixedCase> {};

TEST_P(RectFixed, GivesExpectedBytes) {
    const FixedCase& c = GetParam();
    // The 16-bit cases depend on the layout of their entry, so the tables are installed anew for
    // each one.
    TablesScope tables(c.layout);
    const size_t n = size_t(kFw) * kFh;
    std::vector<uint8_t> bytes(n * c.bpp);
    // Fills the target with one repeated pixel, so a single pair of before and after bytes
    // describes the whole picture.
    for (size_t i = 0; i < n; i++) std::memcpy(&bytes[i * c.bpp], c.before.data(), c.bpp);
    int rc = -1;
    std::vector<uint8_t> got;
    if (c.bpp == 2) {
        BmpH img;
        ASSERT_EQ(IMG_CreateH(&img, kFw, kFh, 0), 1);
        std::memcpy(img.pixels, bytes.data(), bytes.size());
        // The null clip falls back to ScreenClipBox, so the pictures hold only while that box
        // covers the 8 x 4 target.
        rc = PRM_DrawRect_H(&img, c.x, c.y, c.w, c.h, nullptr, c.r, c.g, c.b, c.word);
        got.assign(reinterpret_cast<uint8_t*>(img.pixels), reinterpret_cast<uint8_t*>(img.pixels + n));
    } else if (c.bpp == 3) {
        BmpF img;
        ASSERT_EQ(IMG_CreateF(&img, kFw, kFh), 1);
        std::memcpy(img.pixels, bytes.data(), bytes.size());
        rc = PRM_DrawRect_F(&img, c.x, c.y, c.w, c.h, nullptr, c.r, c.g, c.b, c.word);
        got.assign(img.pixels, img.pixels + bytes.size());
    } else {
        BmpT img;
        ASSERT_EQ(IMG_CreateT(&img, kFw, kFh), 1);
        std::memcpy(img.pixels, bytes.data(), bytes.size());
        rc = PRM_DrawRect_T(&img, c.x, c.y, c.w, c.h, nullptr, c.r, c.g, c.b, c.word);
        got.assign(img.pixels, img.pixels + bytes.size());
    }
    EXPECT_EQ(rc, 1);
    for (int y = 0; y < kFh; y++)
        for (int x = 0; x < kFw; x++) {
            // Unmarked pixels must still hold the old bytes, so writes outside the expected area
            // fail as well.
            const auto& want = c.picture[y][x] == '#' ? c.after : c.before;
            const std::vector<uint8_t> px(got.begin() + (y * kFw + x) * c.bpp,
                                          got.begin() + (y * kFw + x + 1) * c.bpp);
            EXPECT_EQ(px, want) << "pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, RectFixed, ::testing::ValuesIn(kFixed), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so everything else becomes '_'.
    // Two case names must not become equal by this. The cast is needed because isalnum must not be
    // given a negative char.
    for (const char* p = info.param.name; *p; p++) name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
});

// Wide 24-bit Add, Sub and Blend rectangles, whose rows take the vector steps, at every vector level.
TEST(RectVectorRows, WideRowsGiveTheReferenceBytesAtEveryLevel) {
    TablesScope tables(0);
    // Wide enough for the largest start and width together, 2 + 128 = 130, with one column left
    // over to show a write past the end.
    constexpr int W = 131, H = 3;
    plat::CRandGenerator seed(99);
    std::vector<uint8_t> start(size_t(W) * H * 3);
    for (auto& v : start) v = uint8_t(seed.Next() >> 5);
    const int colours[][3] = {{0, 0, 0}, {255, 255, 255}, {200, 17, 90}, {1, 128, 254}};
    // The widths lie at and next to 16, 32 and 64 pixels, where a vector loop hands over to its
    // remainder. Starting at x 0, 1 or 2 moves the first byte by 3 each time and so varies the
    // alignment.
    for (int mode : {1, 3, 11})
        for (int level : {1, 77, 128, 255})
            for (const auto& c : colours)
                for (int x : {0, 1, 2})
                    for (int w : {1, 15, 16, 17, 32, 33, 63, 64, 65, 128}) {
                        const uint32_t word = Word(mode, level);
                        // An explicit box over the whole image keeps the result independent of
                        // ScreenClipBox.
                        const ClipBox all{0, 0, W, H};
                        std::vector<uint8_t> want(start);
                        // Computed once for each rectangle, as the expected bytes are the same at
                        // all vector levels. No generator is needed because mode 14 is not among
                        // the modes.
                        RefRectBytes(want.data(), 3, W, H, x, 0, w, H, &all, c[0], c[1], c[2], word, nullptr);
                        for (int lv = DRW_SIMD_PLAIN; lv <= DRW_SimdDetected(); lv++) {
                            BmpF img;
                            ASSERT_EQ(IMG_CreateF(&img, W, H), 1);
                            std::memcpy(img.pixels, start.data(), start.size());
                            DRW_SetSimdLimit(lv);
                            PRM_DrawRect_F(&img, x, 0, w, H, &all, c[0], c[1], c[2], word);
                            // Back to the top level before the assertion, so a failure doesn't
                            // leave the limit lowered for other tests.
                            DRW_SetSimdLimit(DRW_SIMD_AVX512);
                            ASSERT_EQ(std::vector<uint8_t>(img.pixels, img.pixels + start.size()), want)
                                << "mode " << mode << " level " << level << " x " << x << " w " << w
                                << " vector level " << lv;
                        }
                    }
}

// The colour passed is white, but a hit must give black: at 24 bits mode 14 ignores the colour.
// Pixels that are not hit keep 0x55.
TEST(RectDissolve, BlackensExactlyWhereTheGeneratorValueIsAtMostTheLevel) {
    TablesScope tables(0);
    for (int level : {0, 128, 255}) {
        BmpF img;
        ASSERT_EQ(IMG_CreateF(&img, kW, kH), 1);
        std::memset(img.pixels, 0x55, IMG_SizeF(&img));
        // A fixed start makes the picture repeatable, and a different one for each level avoids
        // testing the same sequence three times. The reference generator copies it before the draw
        // uses any number.
        plat::SetCRandState(0x1234567u + uint32_t(level));
        plat::CRandGenerator gen(plat::CRandState());
        ASSERT_EQ(PRM_DrawRect_F(&img, 0, 0, kW, kH, nullptr, 255, 255, 255, Word(14, level)), 1);
        int black = 0;
        for (int i = 0; i < kW * kH; i++) {
            // The comparison includes the level itself, so at 255 all values hit, and at 0 the
            // value 0 still does.
            const bool hit = (gen.Next() & 255) <= level;
            black += hit;
            const uint8_t v = hit ? 0 : 0x55;
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(img.pixels[i * 3 + k], v) << "level " << level << " pixel " << i;
        }
        // Equal states prove that the draw took one number for each of the 17 * 11 pixels, hit or
        // not.
        EXPECT_EQ(plat::CRandState(), gen.State());
        if (level == 255) {
            EXPECT_EQ(black, kW * kH);
        }
        if (level == 0) {
            // Level 0 isn't empty here, unlike Blend and Mesh. About one pixel in 256 is expected,
            // and a quarter of the 187 is a loose upper bound.
            EXPECT_LT(black, kW * kH / 4);
        }
    }
}

TEST(RectHardLight16, ToneTablePathAbove40000PixelsMatchesTheChannelPath) {
    for (int layout : {0, 1}) {
        TablesScope tables(layout);
        // 256 x 257 pixels hold every 16-bit value.
        BmpH table, channel;
        ASSERT_EQ(IMG_CreateH(&table, 256, 257, 0), 1);
        // The multiplier is odd, so the products run through all 65536 values once before they
        // repeat. The 65792 pixels hold them all, in scattered order.
        for (size_t i = 0; i < IMG_PixelsH(&table); i++) table.pixels[i] = uint16_t(i * 40503u);
        ASSERT_EQ(IMG_CopyH(&channel, &table), 1);
        // The counter shows which path a draw took, since both paths must give the same pixels. It
        // is read after the tables are built, so only later builds count.
        const uint32_t builds = tables.tables()->toneBuilds;
        // 256 * 257 = 65792 pixels is above the limit of 40000, so one tone table must be built.
        ASSERT_EQ(PRM_DrawRect_H(&table, 0, 0, 256, 257, nullptr, 200, 90, 30, Word(5, 0)), 1);
        EXPECT_EQ(tables.tables()->toneBuilds, builds + 1);
        // The same picture in pieces of at most 40000 pixels takes the per-channel tables.
        for (int y = 0; y < 257; y += 150)
            ASSERT_EQ(
                PRM_DrawRect_H(&channel, 0, y, 256, std::min(150, 257 - y), nullptr, 200, 90, 30, Word(5, 0)),
                1);
        // The pieces have 256 * 150 = 38400 and 256 * 107 = 27392 pixels. An unchanged counter
        // proves that they took the other path, without which the comparison below would test one
        // path against itself.
        EXPECT_EQ(tables.tables()->toneBuilds, builds + 1);
        EXPECT_EQ(0, std::memcmp(table.pixels, channel.pixels, IMG_PixelsH(&table) * 2))
            << "layout " << layout;

        // 200 x 200 stays on the channel path; 181 x 221 (40,001) takes the table, which is rebuilt for new
        // levels.
        BmpH a, b;
        ASSERT_EQ(IMG_CreateH(&a, 200, 221, 0), 1);
        for (size_t i = 0; i < IMG_PixelsH(&a); i++) a.pixels[i] = uint16_t(i * 7919u);
        ASSERT_EQ(IMG_CopyH(&b, &a), 1);
        // Exactly 40000 pixels must not build a table, so the limit is "more than" and not "at
        // least".
        PRM_DrawRect_H(&a, 0, 0, 200, 200, nullptr, 10, 250, 128, Word(5, 0));
        EXPECT_EQ(tables.tables()->toneBuilds, builds + 1);
        PRM_DrawRect_H(&b, 0, 0, 181, 221, nullptr, 10, 250, 128, Word(5, 0));
        EXPECT_EQ(tables.tables()->toneBuilds, builds + 2);
        // Only the 181 x 200 area that both rectangles cover is compared. Outside it one of the
        // images still has its old pixels.
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 181; x++)
                ASSERT_EQ(a.pixels[y * 200 + x], b.pixels[y * 200 + x]) << x << "," << y;
    }
}

TEST(RectTargets, WithoutPixelsReturnZeroWithTheirDebugLine) {
    plat::ScopedDebugCapture capture;
    // Created without a size, these have no pixels, which is the state under test.
    BmpH h;
    BmpF f;
    BmpT t;
    // The texts differ by depth: the 16- and 32-bit functions write the bare line, while the
    // 24-bit one adds its name in brackets. The capture is cleared after each check because it
    // collects all output.
    EXPECT_EQ(PRM_DrawRect_H(&h, 0, 0, 4, 4, nullptr, 1, 2, 3, 0), 0);
    EXPECT_EQ(capture.Text(), "描画領域がありません\n");
    capture.Clear();
    EXPECT_EQ(PRM_DrawRect_T(&t, 0, 0, 4, 4, nullptr, 1, 2, 3, 0), 0);
    EXPECT_EQ(capture.Text(), "描画領域がありません\n");
    capture.Clear();
    EXPECT_EQ(PRM_DrawRect_F(&f, 0, 0, 4, 4, nullptr, 1, 2, 3, 0), 0);
    EXPECT_EQ(capture.Text(), "描画領域がありません[PRM_DrawRect_F]\n");
    capture.Clear();
    // PRM_DrawNop_F reports under the name PRM_DrawRect_F, and that exact text is expected.
    EXPECT_EQ(PRM_DrawNop_F(&f, 0, 0, nullptr, 1, 2, 3, 0), 0);
    EXPECT_EQ(capture.Text(), "描画領域がありません[PRM_DrawRect_F]\n");
    capture.Clear();
    // A null image is refused in the same way as one without pixels, with the same line and
    // result.
    EXPECT_EQ(PRM_DrawRect_F(nullptr, 0, 0, 4, 4, nullptr, 1, 2, 3, 0), 0);
    EXPECT_EQ(capture.Text(), "描画領域がありません[PRM_DrawRect_F]\n");
}

// With a valid target the call reports success, changes no byte and writes no debug line.
TEST(RectNop, ChangesNothing) {
    plat::ScopedDebugCapture capture;
    BmpF img;
    ASSERT_EQ(IMG_CreateF(&img, 5, 3), 1);
    // 37 is odd, so the 45 bytes all differ, and a write of one value or a shift of the data would
    // be seen.
    for (size_t i = 0; i < IMG_SizeF(&img); i++) img.pixels[i] = uint8_t(i * 37);
    const std::vector<uint8_t> before(img.pixels, img.pixels + IMG_SizeF(&img));
    EXPECT_EQ(PRM_DrawNop_F(&img, 0, 0, nullptr, 255, 255, 255, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(img.pixels, img.pixels + IMG_SizeF(&img)), before);
    EXPECT_EQ(capture.Text(), "");
}

} // namespace

// The blitters onto 32-bit targets against their reference models, byte for byte over the whole target: for
// each family and mode a seeded sweep over keys, brightness, flags, levels, level words, placements that
// cross every edge of the target, the clip box and the image, and (scaled families) scales. Every case is
// drawn with the MMX flag clear and set, each with the fast paths off and on at each vector level the
// processor runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "engine/blit/onto32/quad.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/clip.h"
#include "engine/display/drawparam.h"
#include "engine/display/simd.h"
#include "testkit/draw/blit_ref_fb.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/draw/blit_ref_tt.h"
#include "testkit/engine/image_builder.h"
#include "testkit/draw/mmx_flag.h"
#include "testkit/engine/scene_reset.h"

namespace {

// All switches are process-wide, so a draw keeps the last values set until the next call. The
// tests call this before each production draw and go back to fast paths on at the AVX512 limit
// right after it.
void SetFast(bool on, int32_t level) {
    DRW_SetFastPathsZOOM(on);
    DRW_SetFastPathsTT(on);
    DRW_SetSimdLimit(level);
}

// The switch settings each case is drawn under: the MMX flag clear and set, each with the fast paths off,
// then on at every vector level.
struct Setting {
    int mmx;
    bool fast;
    int32_t simd;
};
// The fast-off entry is pushed once per MMX value because the vector levels are varied only with
// the fast paths on. The loop ends at the level the processor reports, so the length of the list
// depends on the machine, and a level it lacks is not asked for.
std::vector<Setting> Settings() {
    std::vector<Setting> v;
    for (int mmx = 0; mmx < 2; mmx++) {
        v.push_back({mmx, false, DRW_SIMD_AVX512});
        for (int32_t lv = DRW_SIMD_PLAIN; lv <= DRW_SimdDetected(); lv++) v.push_back({mmx, true, lv});
    }
    return v;
}

// The target is 17 x 11 and the usual source 13 x 7, so plain rectangles, up to 16 x 11, can be
// larger than the source and overhang either image. The odd widths also leave vector loops with a
// remainder to finish.
constexpr int kTW = 17, kTH = 11, kSW = 13, kSH = 7;

// The numeric value goes into the seed of the sweep, so reordering these changes the cases that
// each mode draws.
enum Family { TT, TB, ZOOM_TT, ZOOM_TB };

// 128 in each channel is neutral. The last entry is one step off in a single channel, which
// catches a shortcut that tests fewer than three channels before it treats the tone as neutral.
const tk::RefTone kTones[] = {{128, 128, 128}, {0, 0, 0},     {200, 200, 200},
                              {255, 255, 255}, {200, 90, 30}, {128, 128, 129}};
const uint32_t kFlags[] = {0, 0x10, 0x20, 0x30};
// Neighbours such as 7 and 8, 15 and 16 or 255 and 256 sit on either side of a power of two, and
// 65535 is the most that the upper half of the mode word can carry. The list has 13 entries, and
// the tests index it with n % 13, so a change of length must be made there too.
const int kLevels[] = {0, 1, 3, 4, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
const int kWords[] = {0x0000, 0x0040, 0x8020, 0x00FF, 0xFFFF};

// Sources: random with alpha 0, 255 and partial; one breaking premultiplication; one flat (a key every
// pixel matches). Palette images with and without an alpha plane, palettes with fourth bytes not 0.
struct Images {
    BmpT t, loud, flatT, tallT;
    BmpB b, bNoAlpha, flatB, tallB;
    // The seeds are fixed, so the images are the same in every run. The random fill comes first
    // and the hand-placed pixels after it, otherwise the fill would wipe them out.
    Images() {
        // Sources tall enough for the wobble's 8 x 8 tiles.
        tk::MixedAlphaT(&tallT, 20, 16, 21);
        tk::RandomB(&tallB, 20, 16, true, 22);
        tk::MixedAlphaT(&t, kSW, kSH, 12);
        tk::MixedAlphaT(&loud, kSW, kSH, 13, false);
        tk::RandomT(&flatT, kSW, kSH, 2);
        // Copies the first pixel over the rest, so a key taken from pixel 0 matches the whole
        // image.
        for (int k = 0; k < kSW * kSH; k++) std::memcpy(flatT.pixels + k * 4, flatT.pixels, 4);
        // The key colour of (3, 2) at a few more places, once with another fourth byte.
        for (int k : {0, 9, 40, 77}) std::memcpy(t.pixels + k * 4, t.pixels + (2 * kSW + 3) * 4, 4);
        // Pixel 9 now shares its low three bytes with (3, 2) but not the fourth. A key compared on
        // 24 bits matches both pixels, while one compared on 32 bits tells them apart.
        t.pixels[9 * 4 + 3] ^= 0x5A;
        tk::RandomB(&b, kSW, kSH, true, 13);
        tk::RandomB(&bNoAlpha, kSW, kSH, false, 14);
        tk::RandomB(&flatB, kSW, kSH, true, 3);
        for (int k = 0; k < kSW * kSH; k++) flatB.pixels[k] = 5;
        // Every third pixel alternates between opaque and clear: k = 0 gives 255, k = 3 gives 0, k
        // = 6 gives 255 again.
        for (int k = 0; k < kSW * kSH; k += 3) b.alpha[k] = k % 2 ? 0 : 255;
        const uint8_t fixed[] = {0, 255, 128, 129};
        // Writes 0, 255, 128 and 129 at positions 1, 6, 11 and 16, so both ends and the two values
        // at the middle are present whatever the seed produced.
        for (int k = 0; k < 4; k++) b.alpha[1 + 5 * k] = fixed[k];
        // Makes sure that palette index 0 occurs, so that key 0 has at least one pixel to match.
        b.pixels[0] = 0;
    }
};

// Joins the four bytes with the lowest address in the lowest bits: bytes 1, 2, 3, 4 give
// 0x04030201. The fourth byte is widened to uint32_t before the shift, since a byte of 128 or more
// moved up by 24 would not fit a signed int.
uint32_t ValueT(const BmpT& b, int k) {
    return b.pixels[k * 4] | b.pixels[k * 4 + 1] << 8 | b.pixels[k * 4 + 2] << 16 |
           uint32_t(b.pixels[k * 4 + 3]) << 24;
}

struct Sweep {
    Family family;
    int mode;
};

// Gives each mode the same starting globals, whatever ran before it. The clip box lies inside the
// 17 x 11 target on all four sides, so a draw clipped to the screen has a border it must leave
// alone.
class T32Sweep : public ::testing::TestWithParam<Sweep> {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::InstallPaletteBlitData();
        // A small screen, so that the soft wipes' edges fall inside the images.
        ScreenSpanWidth = 15, ScreenSpanHeight = 9;
        ScreenClipBox = {1, 1, 15, 10};
    }
};

// For each case both reference images are made first, one per MMX state, then the same DrawParam
// is drawn under each setting from the same background and compared with the reference for its MMX
// state. Comparing the whole target also catches bytes written outside the rectangle.
TEST_P(T32Sweep, MatchesTheReferenceModelByteForByte) {
    const Sweep sw = GetParam();
    const bool palette = sw.family == TB || sw.family == ZOOM_TB;
    const bool zoom = sw.family == ZOOM_TT || sw.family == ZOOM_TB;
    // Built once and shared by all modes of this test. The draws must not alter it, or later cases
    // would depend on earlier ones.
    static const Images im;
    // Modes stay below 1000, so each family and mode pair gets its own seed: family 0 with mode 11
    // gives 11 * 7919 + 5 = 87114.
    std::mt19937 g(uint32_t(sw.family * 1000 + sw.mode) * 7919u + 5);
    // Takes the remainder of the raw generator output. The standard fixes the sequence of mt19937
    // but not the results of its distributions, so this keeps the cases alike across libraries.
    // Adding, removing or moving a call shifts every later draw of the sweep.
    auto pick = [&](int n) { return int(g() % uint32_t(n)); };
    // Scales: 1:1, exactly 2:1, 201:100, 100:300, 300:100 and 1:7 (source : destination in the ratios
    // the small images allow).
    const struct {
        int sw, sh, w, h;
    } scales[] = {{6, 4, 6, 4}, {6, 4, 12, 8}, {10, 5, 5, 3}, {3, 2, 9, 6}, {12, 6, 4, 2}, {2, 1, 14, 7}};
    int failures = 0, changed = 0, packedCases = 0;
    const int count = zoom ? 500 : 700;
    // After them a run of cases at neutral brightness with a flags word of 0 (now and then a bit that no
    // rule reads), where the packed rules apply.
    const int total = count + 150;
    // Stops after five failing cases, so a broken mode does not flood the log.
    for (int n = 0; n < total && failures < 5; n++) {
        const int srcKind = pick(4); // 0 random, 1 loud / no plane, 2 flat, 3 random
        int32_t key;
        // The four negative keys come first, then keys taken from the images. For 32-bit sources
        // these come with the fourth byte masked off and with it kept. For palette sources they
        // are indices, where 5 matches the whole flat image and 300 is more than a byte can hold.
        switch (n % 9) {
        case 0:
            key = -1;
            break;
        case 1:
            key = -2;
            break;
        case 2:
            key = -3;
            break;
        case 3:
            key = -4;
            break;
        case 4:
            key = palette ? 0 : int32_t(ValueT(im.t, 2 * kSW + 3) & 0xFFFFFF);
            break;
        case 5:
            key = palette ? int32_t(im.b.pixels[17]) : int32_t(ValueT(im.t, 2 * kSW + 3));
            break;
        case 6:
            key = palette ? 5 : int32_t(ValueT(im.flatT, 0) & 0xFFFFFF);
            break;
        case 7:
            key = palette ? 300 : int32_t(ValueT(im.t, 9));
            break;
        default:
            key = palette ? 5 : int32_t(ValueT(im.flatT, 0));
            break;
        }
        const bool plainRun = n < count;
        // The tone moves on after a full round of nine keys, so 54 cases pair each key with each
        // tone.
        const tk::RefTone tone = plainRun ? kTones[(n / 9) % 6] : tk::RefTone{128, 128, 128};
        const uint32_t flags = plainRun ? kFlags[(n / 5) % 4] : n % 5 == 4 ? 0x100u : 0u;
        int level = kLevels[n % 13];
        // These modes get whole 16-bit words instead of plain levels. Two cases in three take a
        // listed word and the third a random one: n = 7 gives kWords[2], which is 0x8020, and n =
        // 6 draws from 0 to 65535.
        if (sw.mode >= 22 && sw.mode <= 27) level = n % 3 ? kWords[(n / 3) % 5] : pick(65536);
        const int clipKind = pick(3);
        // Left is 2 to 4, top 1 to 3, right 11 to 16 and bottom 7 to 10, so the box is never empty
        // and stays within the target. Braces evaluate their items from left to right, which keeps
        // the order of the random draws fixed.
        const ClipBox box = {2 + pick(3), 1 + pick(3), 11 + pick(6), 7 + pick(4)};

        // The wobble modes draw from the tall sources every other case, with rectangles of 8 rows or more.
        const bool tall = !zoom && (sw.mode == 22 || sw.mode == 23) && n % 2 == 0;
        const BmpT* st = tall ? &im.tallT : srcKind == 1 ? &im.loud : srcKind == 2 ? &im.flatT : &im.t;
        const BmpB* sb = tall ? &im.tallB : srcKind == 1 ? &im.bNoAlpha : srcKind == 2 ? &im.flatB : &im.b;
        const int iw = palette ? sb->width : st->width, ih = palette ? sb->height : st->height;
        int w, h, ssw, ssh;
        // The scaled families take a fixed pair of sizes. In the other two branches the source
        // rectangle has the size of the destination.
        if (zoom) {
            const auto& sc = scales[pick(6)];
            w = sc.w, h = sc.h, ssw = sc.sw, ssh = sc.sh;
        } else if (tall) {
            w = 8 + pick(10), h = 8 + pick(4);
            ssw = w, ssh = h;
        } else {
            w = 1 + pick(16), h = 1 + pick(11);
            ssw = w, ssh = h;
        }
        // Outside the tall cases dx runs from -5 to 15 and dy from -4 to 9, so rectangles hang
        // over each edge and some miss the target altogether. The tall cases stay within a few
        // pixels of the origin, which keeps most of the rectangle visible.
        const int dx = tall ? -2 + pick(6) : -5 + pick(kTW + 4),
                  dy = tall ? -1 + pick(3) : -4 + pick(kTH + 3);
        // Starts up to three pixels before the source and ends its range three short of the far
        // edge: for a width of 13, sx is -3 to 10.
        const int sx = -3 + pick(iw + 1), sy = -3 + pick(ih + 1);
        // Clip none only with a rectangle inside both images (the callers' guarantee) in every other case.
        int cdx = dx, cdy = dy, csx = sx, csy = sy;
        if (clipKind == 1 && n % 2 == 0) {
            // std::clamp needs its lower bound to be no greater than its upper one. The max with 0
            // ensures that when the rectangle is larger than the image, as with a width of 16 on a
            // 13-pixel source, where the bound would otherwise be -3.
            cdx = std::clamp(dx, 0, std::max(0, kTW - w)), cdy = std::clamp(dy, 0, std::max(0, kTH - h));
            csx = std::clamp(sx, 0, std::max(0, iw - ssw)), csy = std::clamp(sy, 0, std::max(0, ih - ssh));
        }

        BmpT prod, refs[2];
        // The background depends only on n. The target, both references and the later copy are
        // filled with the same seed, and the comparison relies on that giving them equal pixels.
        tk::MixedAlphaT(&prod, kTW, kTH, 99 + uint32_t(n));
        const DrawClip clip = clipKind == 0   ? DrawClip::OfScreen()
                              : clipKind == 1 ? DrawClip::Off()
                                              : DrawClip::Of(box);
        // The mode sits in the low 16 bits and the level in the high 16: mode 11 with level 256
        // gives 0x0100000B. Source images are const here, and the casts only satisfy the type that
        // ImageRef takes.
        DrawParam p = DRW_MakeParamSimple(
            DRW_FMT_T, &prod, cdx, cdy, w, h, palette ? DRW_FMT_B : DRW_FMT_T,
            palette ? ImageRef(const_cast<BmpB*>(sb)) : ImageRef(const_cast<BmpT*>(st)), csx, csy, ssw, ssh,
            tone.r, tone.g, tone.b, key, clip, uint32_t(sw.mode) | uint32_t(level) << 16, flags);
        std::string what;
        // The reference without and with the MMX flag.
        for (int mmx = 0; mmx < 2; mmx++) try {
                BmpT& ref = refs[mmx];
                tk::MixedAlphaT(&ref, kTW, kTH, 99 + uint32_t(n));
                const tk::ScopedMmx flag(mmx != 0);
                // The plain reference gets the unclipped rectangle together with the clip kind and
                // box, and so has to work out the visible part itself.
                if (!zoom) {
                    tk::RefBlitT r;
                    r.dx = cdx, r.dy = cdy, r.w = w, r.h = h, r.sx = csx, r.sy = csy;
                    r.tone = tone, r.key = key, r.clipKind = clipKind, r.box = box;
                    r.mode = sw.mode, r.level = level, r.flags = flags;
                    if (palette)
                        tk::RefDrawTB(ref, *sb, r);
                    else
                        tk::RefDrawTT(ref, *st, r);
                } else {
                    DrawParam q = p;
                    q.dst = ImageRef(&ref);
                    // With no clip set, the whole target becomes the box, so that the clipping
                    // below still has bounds to work with.
                    if (q.clip.kind == DrawClip::None) q.clip = DrawClip::Of({0, 0, kTW, kTH});
                    int32_t fx = 0, fy = 0;
                    // When nothing is left to draw, the reference keeps its background, and the
                    // production draw is then expected to change nothing either.
                    if (DRW_ClipParamZ(&q, &fx, &fy)) {
                        tk::RefZoom z;
                        z.dx = q.dstPt[0].x, z.dy = q.dstPt[0].y, z.w = q.width, z.h = q.height;
                        z.sx = q.srcPt[0].x, z.sy = q.srcPt[0].y, z.sw = q.srcWidth, z.sh = q.srcHeight;
                        // The sizes before clipping travel along with the clipped rectangle and
                        // the two values from the clipping, because the scale follows from the
                        // full sizes and not from the visible part.
                        z.W0 = w, z.H0 = h, z.S0 = ssw, z.T0 = ssh, z.fx = fx, z.fy = fy;
                        z.tone = tone, z.key = key, z.mode = sw.mode, z.level = level, z.flags = flags;
                        if (palette)
                            tk::RefDrawZoomTB(ref, *sb, z);
                        else
                            tk::RefDrawZoomTT(ref, *st, z);
                    }
                }
            } catch (const std::exception& e) {
                what = e.what();
            }
        const size_t bytes = size_t(kTW) * kTH * 4;
        BmpT before;
        tk::MixedAlphaT(&before, kTW, kTH, 99 + uint32_t(n));
        if (std::memcmp(before.pixels, refs[0].pixels, bytes) != 0) changed++;
        // Counts the cases where the two MMX states lead to different reference pixels. The checks
        // at the end use it to show that the sweep reached the packed rules.
        if (std::memcmp(refs[0].pixels, refs[1].pixels, bytes) != 0) packedCases++;
        for (const auto& [mmx, fast, simd] : Settings()) {
            const BmpT& ref = refs[mmx];
            // The DrawParam was made with prod as its target, so the pixels are refilled in place
            // instead of building a new image. Without the refill each setting would draw over the
            // result of the one before.
            std::memcpy(prod.pixels, before.pixels, bytes);
            const tk::ScopedMmx flag(mmx != 0);
            SetFast(fast, simd);
            switch (sw.family) {
            case TT:
                DRW_DrawBMP_TT(p);
                break;
            case TB:
                DRW_DrawBMP_TB(p);
                break;
            case ZOOM_TT:
                DRW_DrawZOOM_TT(p);
                break;
            case ZOOM_TB:
                DRW_DrawZOOM_TB(p);
                break;
            }
            // Put back before the comparison, because the loop can leave through continue or break
            // and the next case should not inherit a lowered limit.
            SetFast(true, DRW_SIMD_AVX512);
            if (what.empty() && std::memcmp(prod.pixels, ref.pixels, bytes) == 0) continue;
            ++failures;
            std::ostringstream o;
            o << (mmx ? "MMX flag set, " : "MMX flag clear, ")
              << (fast ? "fast paths on at vector level " + std::to_string(simd)
                       : std::string("fast paths off"))
              << " case " << n << " mode " << sw.mode << " level " << level << " key " << key << " tone "
              << tone.r << "," << tone.g << "," << tone.b << " flags 0x" << std::hex << flags << std::dec
              << " clip " << clipKind << " box " << box.left << "," << box.top << "," << box.right << ","
              << box.bottom << " dst " << cdx << "," << cdy << " " << w << "x" << h << " src " << csx << ","
              << csy << " " << ssw << "x" << ssh << " source " << srcKind;
            if (!what.empty()) o << " reference left an image: " << what;
            // Turns a byte offset into a position: offset 150 is pixel 37, which is (3,2) in a row
            // of 17, byte 2. If the case failed through an exception alone, no difference is
            // printed.
            for (size_t i = 0; i < bytes; i++)
                if (prod.pixels[i] != ref.pixels[i]) {
                    o << " first difference at pixel (" << (i / 4) % kTW << "," << (i / 4) / kTW << ") byte "
                      << i % 4 << ": " << int(prod.pixels[i]) << " vs " << int(ref.pixels[i]);
                    break;
                }
            ADD_FAILURE() << o.str();
            // One report per case is enough. Going on would count the same case once for each
            // setting and use up the limit of five.
            break;
        }
    }
    EXPECT_EQ(failures, 0);
    // Needs more than 70 changed cases for the plain families and more than 50 for the scaled
    // ones. Without it, a mode for which model and blitter both draw nothing would pass unnoticed.
    EXPECT_GT(changed, count / 10); // the sweep draws, not only skips
    // The MMX flag changes the results of the packed rules only: Add, Sub and Blend of the plain families,
    // the scaled 32-bit Blend and the WobbleBlend tiles drawn by it.
    const bool packed =
        ((sw.family == TT || sw.family == TB) && (sw.mode == 1 || sw.mode == 3 || sw.mode == 11)) ||
        (sw.family == ZOOM_TT && sw.mode == 11) || (sw.family == TT && sw.mode == 23);
    // The lower bound shows that the packed arithmetic was really exercised, and the zero in the
    // other branch that the MMX flag has no effect on the reference elsewhere.
    if (packed)
        EXPECT_GT(packedCases, sw.mode == 23 ? 1 : 5); // WobbleBlend's tiles need key -1 and 8 pixels
    else
        EXPECT_EQ(packedCases, 0);
}

// Runs each mode from 0 to 47, both ends included, which makes 48 tests per family.
std::vector<Sweep> Plain(Family f) {
    std::vector<Sweep> v;
    for (int m = 0; m <= 47; m++) v.push_back({f, m});
    return v;
}
std::vector<Sweep> Scaled(Family f) {
    std::vector<Sweep> v;
    const int tt[] = {0, 1, 3, 5, 9, 11, 12, 13, 4, 47};
    const int tb[] = {0, 1, 3, 5, 11, 13, 9, 12, 23, 47};
    // Both lists must keep the same length. With equal array types the conditional yields the
    // array itself, while different lengths would turn both into pointers, which a range-based for
    // cannot walk.
    for (int m : f == ZOOM_TT ? tt : tb) v.push_back({f, m});
    return v;
}
// The mode alone is enough, as each family has its own suite prefix. Test names must be unique
// within a suite, so a mode may appear only once in a list.
std::string Name(const ::testing::TestParamInfo<Sweep>& i) {
    return "Mode" + std::to_string(i.param.mode);
}

INSTANTIATE_TEST_SUITE_P(TT, T32Sweep, ::testing::ValuesIn(Plain(TT)), Name);
INSTANTIATE_TEST_SUITE_P(TB, T32Sweep, ::testing::ValuesIn(Plain(TB)), Name);
INSTANTIATE_TEST_SUITE_P(ZoomTT, T32Sweep, ::testing::ValuesIn(Scaled(ZOOM_TT)), Name);
INSTANTIATE_TEST_SUITE_P(ZoomTB, T32Sweep, ::testing::ValuesIn(Scaled(ZOOM_TB)), Name);

// ---- four-corner warps --------------------------------------------------------------------------------

struct QuadSweepCase {
    bool palette;
    int mode;
};

// The clip box covers the whole 20 x 14 screen, which is also the size of the larger target in the
// warp test.
class QuadSweep : public ::testing::TestWithParam<QuadSweepCase> {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::InstallPaletteBlitData();
        ScreenSpanWidth = 20, ScreenSpanHeight = 14;
        ScreenClipBox = {0, 0, 20, 14};
    }
};

// Follows the same scheme as the rectangle sweep, with four corners in place of the rectangles.
// Corners run top left, top right, bottom left, bottom right, each with a target position x, y and
// a source position u, v.
TEST_P(QuadSweep, MatchesTheReferenceModelByteForByte) {
    const QuadSweepCase qc = GetParam();
    static const Images im;
    std::mt19937 g(uint32_t(qc.mode) * 131u + (qc.palette ? 7u : 3u));
    auto pick = [&](int n) { return int(g() % uint32_t(n)); };
    int failures = 0, changed = 0, packedCases = 0;
    for (int n = 0; n < 400 && failures < 5; n++) {
        tk::RefQuad q;
        // Outlines: axis-aligned, doubled, reversed, turned, self-crossing, a line, partly off screen.
        const int x = -4 + pick(22), y = -3 + pick(15), w = 1 + pick(9), h = 1 + pick(7);
        // The source rectangle always stays inside the image: sx is at most 11, and then sw is at
        // most 2, which ends on column 12, the last one. The corners hold the last pixel itself,
        // hence the - 1 in the next lines.
        int sx = pick(kSW - 1), sy = pick(kSH - 1);
        int sw = std::min(kSW - sx, 1 + pick(kSW)), sh = std::min(kSH - sy, 1 + pick(kSH));
        const int u[4] = {sx, sx + sw - 1, sx, sx + sw - 1}, v[4] = {sy, sy, sy + sh - 1, sy + sh - 1};
        int X[4] = {x, x + w - 1, x, x + w - 1}, Y[4] = {y, y, y + h - 1, y + h - 1};
        // Case 0 keeps the upright rectangle. Case 2 mirrors it, case 4 swaps the bottom corners
        // so that the sides cross, and case 5 puts all corners in one column, which shrinks to a
        // single point when h is 1. Case 6 scatters the corners from -10 to 29 across and -8 to 21
        // down.
        switch (n % 7) {
        case 1:
            X[1] = X[3] = x + 2 * w - 1, Y[2] = Y[3] = y + 2 * h - 1;
            break;
        case 2:
            std::swap(X[0], X[1]), std::swap(X[2], X[3]);
            break;
        case 3:
            X[0] = x + 3, Y[0] = y, X[1] = x + 9, Y[1] = y + 4, X[2] = x - 2, Y[2] = y + 5, X[3] = x + 4,
            Y[3] = y + 9;
            break;
        case 4:
            std::swap(X[2], X[3]);
            break;
        case 5:
            X[1] = X[2] = X[3] = X[0], Y[1] = Y[0];
            break;
        case 6:
            for (int k = 0; k < 4; k++) X[k] = -10 + pick(40), Y[k] = -8 + pick(30);
            break;
        default:
            break;
        }
        for (int k = 0; k < 4; k++) q.x[k] = X[k], q.y[k] = Y[k], q.u[k] = u[k], q.v[k] = v[k];
        // Source corners one past the image now and then (a trimmed slot).
        if (n % 11 == 0) q.u[1] = q.u[3] = kSW, q.v[2] = q.v[3] = kSH;
        // Changes after each round of seven outlines, so 42 cases pair every outline with every
        // tone.
        q.tone = kTones[(n / 7) % 6];
        q.mode = qc.mode;
        q.level = kLevels[n % 13];
        const int srcKind = pick(3);
        const BmpT* st = srcKind == 1 ? &im.loud : srcKind == 2 ? &im.flatT : &im.t;
        const BmpB* sb = srcKind == 1 ? &im.bNoAlpha : srcKind == 2 ? &im.flatB : &im.b;
        switch (n % 5) {
        case 0:
            q.key = -1;
            break;
        case 1:
            q.key = -2;
            break;
        case 2:
            q.key = qc.palette ? 5 : int32_t(ValueT(im.t, 2 * kSW + 3));
            break;
        case 3:
            q.key = qc.palette ? int32_t(im.b.pixels[17]) : int32_t(ValueT(im.flatT, 0));
            break;
        default:
            q.key = qc.palette ? 300 : -3;
            break;
        }
        // A target smaller than the screen now and then.
        const int tw = n % 4 == 0 ? 9 : 20, th = n % 4 == 0 ? 6 : 14;
        BmpT prod, refs[2];
        tk::MixedAlphaT(&prod, tw, th, 7 + uint32_t(n));
        std::string what;
        for (int mmx = 0; mmx < 2; mmx++) try {
                tk::MixedAlphaT(&refs[mmx], tw, th, 7 + uint32_t(n));
                const tk::ScopedMmx flag(mmx != 0);
                if (qc.palette)
                    tk::RefDrawQuadTB(refs[mmx], *sb, q);
                else
                    tk::RefDrawQuadTT(refs[mmx], *st, q);
            } catch (const std::exception& e) {
                what = e.what();
            }
        // The small clip box and the flags 0x30 go to the blitter but not to the reference, so the
        // images agree only if warps ignore both. The rectangles are zero because the corners are
        // supplied by the next call.
        DrawParam p = DRW_MakeParamSimple(
            DRW_FMT_T, &prod, 0, 0, 0, 0, qc.palette ? DRW_FMT_B : DRW_FMT_T,
            qc.palette ? ImageRef(const_cast<BmpB*>(sb)) : ImageRef(const_cast<BmpT*>(st)), 0, 0, 0, 0,
            q.tone.r, q.tone.g, q.tone.b, q.key, DrawClip::Of({2, 2, 3, 3}),
            uint32_t(q.mode) | uint32_t(q.level) << 16, 0x30);
        DRW_SetParamQuad(&p, q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.u[0], q.v[0],
                         q.u[1], q.v[1], q.u[2], q.v[2], q.u[3], q.v[3]);
        const size_t bytes = size_t(tw) * th * 4;
        BmpT before;
        tk::MixedAlphaT(&before, tw, th, 7 + uint32_t(n));
        if (std::memcmp(before.pixels, refs[0].pixels, bytes) != 0) changed++;
        if (std::memcmp(refs[0].pixels, refs[1].pixels, bytes) != 0) packedCases++;
        for (const auto& [mmx, fast, simd] : Settings()) {
            const BmpT& ref = refs[mmx];
            std::memcpy(prod.pixels, before.pixels, bytes);
            const tk::ScopedMmx flag(mmx != 0);
            SetFast(fast, simd);
            const int r = qc.palette ? DRW_DrawQUAD_TB(p) : DRW_DrawQUAD_TT(p);
            SetFast(true, DRW_SIMD_AVX512);
            // A result of 1 is required in every case, including outlines that leave no visible
            // pixel and modes that draw nothing.
            if (r == 1 && what.empty() && std::memcmp(prod.pixels, ref.pixels, bytes) == 0) continue;
            ++failures;
            std::ostringstream o;
            o << (mmx ? "MMX flag set, " : "MMX flag clear, ")
              << (fast ? "fast paths on at vector level " + std::to_string(simd)
                       : std::string("fast paths off"))
              << " case " << n << " mode " << q.mode << " level " << q.level << " key " << q.key
              << " corners";
            for (int k = 0; k < 4; k++)
                o << " (" << q.x[k] << "," << q.y[k] << ":" << q.u[k] << "," << q.v[k] << ")";
            o << " target " << tw << "x" << th << " result " << r;
            if (!what.empty()) o << " reference left an image: " << what;
            for (size_t i = 0; i < bytes; i++)
                if (prod.pixels[i] != ref.pixels[i]) {
                    o << " first difference at pixel (" << (i / 4) % tw << "," << (i / 4) / tw << ") byte "
                      << i % 4 << ": " << int(prod.pixels[i]) << " vs " << int(ref.pixels[i]);
                    break;
                }
            ADD_FAILURE() << o.str();
            break;
        }
    }
    EXPECT_EQ(failures, 0);
    // Modes 9 and 12 must leave the target as it was in all cases. The others have to change it in
    // more than 40 of the 400.
    if (qc.mode == 9 || qc.mode == 12)
        EXPECT_EQ(changed, 0);
    else
        EXPECT_GT(changed, 40);
    // Only Add and Sub have packed rules.
    if (qc.mode == 1 || qc.mode == 3)
        EXPECT_GT(packedCases, 5);
    else
        EXPECT_EQ(packedCases, 0);
}

// Ten modes for each of the two source formats, 20 tests in all.
std::vector<QuadSweepCase> QuadCases() {
    std::vector<QuadSweepCase> v;
    for (bool pal : {false, true})
        for (int m : {0, 1, 3, 5, 9, 11, 12, 13, 23, 47}) v.push_back({pal, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Quad, QuadSweep, ::testing::ValuesIn(QuadCases()),
                         [](const ::testing::TestParamInfo<QuadSweepCase>& i) {
                             // Both source formats share one suite here, so the name needs the
                             // prefix: mode 11 appears as TTMode11 and TBMode11, which would
                             // otherwise clash.
                             return std::string(i.param.palette ? "TB" : "TT") + "Mode" +
                                    std::to_string(i.param.mode);
                         });

} // namespace

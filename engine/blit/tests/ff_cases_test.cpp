// Fixed cases of the plain 24-bit blitter, each with the bytes it must leave in the whole target.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/blit/onto24/plain.h"
#include "engine/display/interlace.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/engine/scene_reset.h"

using tk::RefBlitFF;
using tk::RefPixel;

namespace {

// Each case pairs a source image and a blit record with a rule for the expected colour at each
// target coordinate. The one test builds fresh images per case, fills the whole target with this
// base colour, draws, and compares each target pixel, so a stray write shows up as clearly as a
// missing one. It runs the list twice, with the fast paths off and then on, and both rounds must
// satisfy the same rules. Interlacing reaches the blitter by two routes: the phase is set globally
// before the draw and the step is an argument of it.
constexpr RefPixel kBase = {50, 60, 70};
constexpr int32_t kKeyColour = 0x0A0B0C; // B 0x0C, G 0x0B, R 0x0A

// Pixels are given as B, G, R. Within the image sizes used here nothing wraps, and B is one of 5,
// 25, 45, 65 and so on, so a gradient pixel can equal neither kBase (B 50) nor the key colour (B
// 12). A drawn pixel is therefore always told from an untouched one.
RefPixel Gradient(int x, int y) {
    return {uint8_t(x * 20 + 5), uint8_t(y * 20 + 7), uint8_t(100 + x + y)};
}

// expect works in target coordinates and must itself undo the blit's offset, mirroring and
// clipping before it calls src, which takes source coordinates.
struct Case {
    const char* name;
    int tw, th; // target, filled with kBase
    int sw, sh; // source
    std::function<RefPixel(int x, int y)> source;
    RefBlitFF blit;
    // The expected target pixel (x, y); src(x, y) reads the source.
    std::function<RefPixel(int x, int y, const std::function<RefPixel(int, int)>& src)> expect;
};

// The box reaches far beyond the small targets, so by default only the image edges clip. Source
// offset, key and flags keep the record's own defaults until a helper below or the case changes
// them.
RefBlitFF Blit(int dx, int dy, int w, int h, int mode, int level = 0) {
    RefBlitFF b;
    b.dx = dx, b.dy = dy, b.w = w, b.h = h;
    b.clipKind = 2;
    b.box = {0, 0, 1000, 1000};
    b.mode = mode;
    b.level = level;
    return b;
}
// Arguments come in R, G, B order, the reverse of RefPixel: a tone of 200, 90, 30 lights blue by
// 30.
RefBlitFF Toned(RefBlitFF b, int r, int g, int bl) {
    b.tone = {r, g, bl};
    return b;
}
RefBlitFF Keyed(RefBlitFF b, int32_t key) {
    b.key = key;
    return b;
}
RefBlitFF Flags(RefBlitFF b, uint32_t flags) {
    b.flags = flags;
    return b;
}
RefBlitFF Interlaced(RefBlitFF b, int step, int phase) {
    b.step = step;
    b.phase = phase;
    return b;
}

// Tests the unclipped target rectangle, right and bottom edges excluded. Parts of it outside the
// target need no handling, since the test only asks about pixels the target has.
bool In(const RefBlitFF& b, int x, int y) {
    return x >= b.dx && x < b.dx + b.w && y >= b.dy && y < b.dy + b.h;
}

// Checkerboard of the key colour and the gradient.
RefPixel KeyBoard(int x, int y) {
    // Odd x + y gives the key colour, so (0, 0) is gradient and both its neighbours are key.
    return (x + y) % 2 ? RefPixel{0x0C, 0x0B, 0x0A} : Gradient(x, y);
}

// The rules run after this function has returned, so their lambdas capture the blit by value; a
// reference would point at a block that has ended.
std::vector<Case> Cases() {
    std::vector<Case> c;
    auto unchanged = [](int, int, auto&) { return kBase; };
    {
        // With each level at 0 or 255 and the three not all equal, the result no longer depends on
        // the source. Step 1 would leave out every other row of an ordinary draw, but the fill is
        // expected on rows 1 to 5 alike.
        const RefBlitFF b = Interlaced(Toned(Blit(1, 1, 5, 5, 0), 255, 0, 255), 1, 0);
        c.push_back({"brightness 255, 0, 255 fills magenta on every row", 8, 8, 8, 8, Gradient, b,
                     [b](int x, int y, auto&) {
                         return In(b, x, y) ? RefPixel{255, 0, 255} : kBase;
                     }});
    }
    {
        // Three levels of 255 are not a fill: the source is still lit, and black comes out as 253
        // rather than 255.
        const RefBlitFF b = Toned(Blit(1, 1, 5, 5, 0), 255, 255, 255);
        c.push_back({"brightness 255, 255, 255 turns black into 253", 8, 8, 8, 8,
                     [](int, int) {
                         return RefPixel{0, 0, 0};
                     },
                     b,
                     [b](int x, int y, auto&) {
                         return In(b, x, y) ? RefPixel{253, 253, 253} : kBase;
                     }});
    }
    {
        const RefBlitFF b = Toned(Blit(1, 1, 5, 5, 0), 0, 0, 0);
        c.push_back({"brightness 0 gives black", 8, 8, 8, 8, Gradient, b, [b](int x, int y, auto&) {
                         return In(b, x, y) ? RefPixel{0, 0, 0} : kBase;
                     }});
        const RefBlitFF k = Keyed(b, kKeyColour);
        c.push_back({"brightness 0 with a key blackens only off the key colour", 8, 8, 8, 8, KeyBoard, k,
                     [k](int x, int y, auto& src) {
                         // The rectangle starts at (1, 1), so target (1, 1) reads gradient (0, 0)
                         // and turns black, while (2, 1) reads key pixel (1, 0) and stays. In
                         // comes first so that src is not asked for column or row -1.
                         return In(k, x, y) && !(src(x - 1, y - 1) == RefPixel{0x0C, 0x0B, 0x0A})
                                    ? RefPixel{0, 0, 0}
                                    : kBase;
                     }});
    }
    for (int mode : {1, 2, 3})
        c.push_back({"Add, Dodge and Sub at brightness 0 leave the target", 8, 8, 8, 8, Gradient,
                     Toned(Blit(0, 0, 8, 8, mode), 0, 0, 0), unchanged});
    c.push_back({"Blend at 0 leaves the target", 8, 8, 8, 8, Gradient, Blit(0, 0, 8, 8, 11, 0), unchanged});
    for (int level : {256, 300, 65535}) {
        const RefBlitFF b = Blit(1, 2, 6, 5, 11, level);
        c.push_back({"Blend at 256 and above copies", 8, 8, 8, 8, Gradient, b,
                     [b](int x, int y, auto& src) { return In(b, x, y) ? src(x - 1, y - 2) : kBase; }});
    }
    // Source and level alone would give a plain copy; the levels 0, 255, 0 make it a fill, so
    // Blend above 255 must take Copy's fill route as well.
    c.push_back({"Blend 300 is Copy, fill included", 8, 8, 8, 8, Gradient,
                 Toned(Blit(0, 0, 8, 8, 11, 300), 0, 255, 0), [](int, int, auto&) {
                     return RefPixel{0, 255, 0};
                 }});
    // For B 10, G 20, R 30 the sum is 10 + 40 + 30 = 80, and a quarter of it is 20 in every
    // channel.
    c.push_back({"Mono at 0 greys (B + 2G + R) / 4", 4, 4, 4, 4,
                 [](int, int) {
                     return RefPixel{10, 20, 30};
                 },
                 Blit(0, 0, 4, 4, 12, 0),
                 [](int, int, auto&) {
                     return RefPixel{20, 20, 20};
                 }});
    c.push_back({"Mono greys before brightness", 4, 4, 4, 4,
                 [](int, int) {
                     return RefPixel{10, 20, 30};
                 },
                 Toned(Blit(0, 0, 4, 4, 12, 0), 64, 64, 64),
                 [](int, int, auto&) {
                     return RefPixel{10, 10, 10};
                 }});
    // The three Mesh levels agree with level / 16 drawn pixels in each 4x4 cell: 16 gives 1, 255
    // gives 15 and 15 gives 0.
    c.push_back({"Mesh 16 draws row 0, column 3 of each cell", 8, 8, 8, 8, Gradient, Blit(0, 0, 8, 8, 13, 16),
                 [](int x, int y, auto& src) { return y % 4 == 0 && x % 4 == 3 ? src(x, y) : kBase; }});
    c.push_back({"Mesh 255 draws all but row 3, column 3", 8, 8, 8, 8, Gradient, Blit(0, 0, 8, 8, 13, 255),
                 [](int x, int y, auto& src) { return y % 4 == 3 && x % 4 == 3 ? kBase : src(x, y); }});
    c.push_back({"Mesh 15 draws nothing", 8, 8, 8, 8, Gradient, Blit(0, 0, 8, 8, 13, 15), unchanged});
    {
        // Clipped on the left by 2 and at the top by 1: the pattern starts again at the clipped corner.
        RefBlitFF b = Blit(-2, -1, 8, 8, 13, 16);
        // Source (2, 1) plus the clipped 2 columns and 1 row puts source (4, 2) at target (0, 0).
        // What remains is 6 by 7 pixels.
        b.sx = 2, b.sy = 1;
        c.push_back({"Mesh is anchored at the clipped rectangle", 8, 8, 10, 10, Gradient, b,
                     [](int x, int y, auto& src) {
                         // Target (3, 0) is drawn, from source (7, 2). Counted from the unclipped
                         // corner (-2, -1), column 3 of the cell would fall on x = 1 and its row 0
                         // on y = 3.
                         return y % 4 == 0 && x % 4 == 3 && y < 7 && x < 6 ? src(x + 4, y + 2) : kBase;
                     }});
    }
    for (int mode : {10, 17, 21, 47}) {
        const RefBlitFF b = Blit(2, 1, 5, 6, mode);
        c.push_back({"10, 17, 21 and 47 draw as Copy", 8, 8, 8, 8, Gradient, b,
                     [b](int x, int y, auto& src) { return In(b, x, y) ? src(x - 2, y - 1) : kBase; }});
    }
    {
        RefBlitFF b = Flags(Blit(0, 0, 5, 3, 0), 0x10);
        b.sx = 2;
        // The span is source columns 2 to 6: target x = 0 reads column 6 and x = 4 reads column 2.
        c.push_back({"under 0x10 the last source pixel comes first", 8, 4, 8, 4, Gradient, b,
                     [b](int x, int y, auto& src) { return In(b, x, y) ? src(2 + 4 - x, y) : kBase; }});
        // The case above already holds its own copies of b, in the record and in the lambda, so
        // changing b here only affects the next one.
        b.flags = 0x20;
        c.push_back({"under 0x20 the last source row comes first", 8, 4, 8, 4, Gradient, b,
                     [b](int x, int y, auto& src) { return In(b, x, y) ? src(2 + x, 2 - y) : kBase; }});
    }
    {
        // Rows are chosen by their target number, not by their distance from the rectangle's top,
        // and skipped rows still use up source rows: row 4 shows source row 1 and row 10 shows row
        // 7.
        const RefBlitFF b = Interlaced(Blit(1, 3, 5, 8, 0), 1, 0);
        c.push_back(
            {"step 1 at phase 0 from row 3 draws rows 4, 6, 8 and 10", 8, 12, 8, 8, Gradient, b,
             [b](int x, int y, auto& src) { return In(b, x, y) && y % 2 == 0 ? src(x - 1, y - 3) : kBase; }});
    }
    {
        // The amplitude is the low byte of the level; this case and the next differ only there,
        // 0x00 against 0xFF.
        const RefBlitFF b = Blit(0, 0, 8, 4, 27, 0x8000);
        c.push_back({"WaveHBlend at amplitude 0 equals Copy", 8, 4, 8, 4, Gradient, b,
                     [](int x, int y, auto& src) { return src(x, y); }});
        c.push_back({"WaveHBlend at amplitude 255 draws nothing", 8, 4, 8, 4, Gradient,
                     Blit(0, 0, 8, 4, 27, 0x80FF), unchanged});
    }
    c.push_back({"WaveH at amplitude 0 and the image's width leaves the last row", 8, 4, 8, 4, Gradient,
                 Blit(0, 0, 8, 4, 26, 0x4000),
                 [](int x, int y, auto& src) { return y < 3 ? src(x, y) : kBase; }});
    // Same blit as the case before, but 8 of 10 source columns are used, so two pixels still
    // follow the last row's span inside the image.
    c.push_back({"WaveH at amplitude 0 narrower than the image draws every row", 8, 4, 10, 4, Gradient,
                 Blit(0, 0, 8, 4, 26, 0x4000), [](int x, int y, auto& src) { return src(x, y); }});
    {
        // Upside down with a wave: rows 1 and 2 read on across a row end, rows 0 and 3 would read past the
        // image's last or before its first pixel and stay.
        const RefBlitFF b = Flags(Blit(0, 0, 8, 4, 26, 0x18FF), 0x20);
        c.push_back({"a wave read that would leave the source image leaves its row", 8, 4, 8, 4, Gradient, b,
                     [](int x, int y, auto& src) {
                         // Upside down, target row 1 starts at source row 2, pixel 16, and the
                         // wave moves it back 2 to 14; row 2 starts at pixel 8 and moves on 2 to
                         // 10.
                         const int first = y == 1 ? 14 : 10;
                         // k counts pixels through the image row after row. Row 1 reads 14 to 21,
                         // which is source row 1 from column 6 and then row 2 up to column 5.
                         const int k = first + x;
                         return y == 1 || y == 2 ? src(k % 8, k / 8) : kBase;
                     }});
    }
    {
        // A key of -2 or -4 is no 24-bit value: every pixel is drawn.
        for (int32_t key : {-2, -4}) {
            const RefBlitFF b = Keyed(Blit(0, 0, 4, 4, 0), key);
            c.push_back({"the alpha keys leave no pixel out", 4, 4, 4, 4, Gradient, b,
                         [](int x, int y, auto& src) { return src(x, y); }});
        }
    }
    {
        // A key is compared before brightness.
        const RefBlitFF b = Keyed(Toned(Blit(0, 0, 4, 4, 0), 200, 90, 30), kKeyColour);
        c.push_back(
            {"the key is compared on the raw pixel", 4, 4, 4, 4, KeyBoard, b, [](int x, int y, auto& src) {
                 const RefPixel s = src(x, y);
                 if (s == RefPixel{0x0C, 0x0B, 0x0A}) return kBase;
                 // Only pixels off the key get here, each channel lit by its own level through the
                 // reference's brightness function.
                 return RefPixel{uint8_t(tk::RefLight(30, s.b)), uint8_t(tk::RefLight(90, s.g)),
                                 uint8_t(tk::RefLight(200, s.r))};
             }});
    }
    {
        // Levels out of the byte range count as the nearest end.
        const RefBlitFF b = Toned(Blit(0, 0, 4, 4, 0), 300, -5, 300);
        c.push_back(
            {"brightness beyond 0..255 counts as 0 or 255", 4, 4, 4, 4, Gradient, b, [](int, int, auto&) {
                 // 300, -5, 300 must be clamped before the fill is recognised: it then acts as
                 // 255, 0, 255 and the gradient has no influence.
                 return RefPixel{255, 0, 255};
             }});
    }
    return c;
}

class FFCases : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); }
    // As a member it is constructed before SetUp runs and lives until the test object is
    // destroyed, so the tables cover the reset and every draw.
    tk::ScopedBlitTables tables_;
};

TEST_F(FFCases, EachCaseLeavesItsExpectedBytes) {
    for (bool fast : {false, true}) {
        DRW_SetFastPathsFF(fast);
        for (const Case& k : Cases()) {
            BmpF dst, src;
            IMG_CreateF(&dst, k.tw, k.th);
            IMG_CreateF(&src, k.sw, k.sh);
            for (int y = 0; y < k.th; y++)
                for (int x = 0; x < k.tw; x++) tk::RefPut(dst, x, y, kBase);
            for (int y = 0; y < k.sh; y++)
                for (int x = 0; x < k.sw; x++) tk::RefPut(src, x, y, k.source(x, y));
            // The phase is global state and would carry over from the previous case, so it is set
            // for each one, interlaced or not.
            DRW_SetInterlacePhase(k.blit.phase);
            // The result is 1 even for cases that change no pixel, such as Mesh 15 or Blend at 0.
            EXPECT_EQ(DRW_DrawBMP_FF(tk::RefParamFF(dst, src, k.blit), k.blit.step), 1) << k.name;
            const std::function<RefPixel(int, int)> read = [&](int x, int y) {
                return tk::RefGet(src, x, y);
            };
            for (int y = 0; y < k.th; y++)
                for (int x = 0; x < k.tw; x++) {
                    const RefPixel got = tk::RefGet(dst, x, y), want = k.expect(x, y, read);
                    ASSERT_EQ(got, want)
                        << k.name << " (mode " << k.blit.mode << ", level " << k.blit.level << ") at (" << x
                        << ", " << y << "): got " << int(got.b) << "," << int(got.g) << "," << int(got.r)
                        << " want " << int(want.b) << "," << int(want.g) << "," << int(want.r);
                }
        }
    }
    DRW_SetFastPathsFF(true);
}

} // namespace

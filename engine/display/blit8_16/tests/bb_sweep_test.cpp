// The 8-bit blitter against its reference model, byte for byte over the whole target and its palette, with
// the game-palette tables and without them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/display/blit8_16/bb.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_bb.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/image_builder.h"

namespace {

// A palette of colour steps with a few repeated entries, so nearest-colour ties occur.
std::vector<uint8_t> TestPalette() {
    // Each of the 256 entries takes four bytes. The fixed seed gives every call the same palette,
    // so a failure comes back on the next run.
    std::vector<uint8_t> p(1024);
    std::mt19937 g(77);
    for (int i = 0; i < 256; i++) {
        // Entries 0 to 7 form a grey ramp in steps of 36, ending at 7 * 36 = 252. The generator is
        // only advanced from entry 8 on.
        for (int k = 0; k < 3; k++) p[4 * i + k] = uint8_t(i < 8 ? i * 36 : g() % 256);
        p[4 * i + 3] = 0;
    }
    // Entry 200 becomes an exact duplicate of entry 10, so a nearest-colour search for that colour
    // meets two entries at equal distance.
    std::memcpy(&p[4 * 200], &p[4 * 10], 4);
    return p;
}

// Swaps the global palette tables for the length of a scope. The test uses one instance, either
// with tables built from TestPalette or with an empty record.
class Tables {
  public:
    // The default initialiser of saved_ runs before this body, so the old tables are already kept
    // when the global is overwritten.
    explicit Tables(bool present) {
        if (present) {
            store_ = tk::BuildPaletteTablesB(TestPalette().data());
            DrwPaletteTablesB = store_.View();
        } else {
            DrwPaletteTablesB = PaletteTablesB{};
        }
    }
    // The body runs before store_ is destroyed, so the global has left the built tables by the
    // time their store goes.
    ~Tables() { DrwPaletteTablesB = saved_; }

  private:
    PaletteTablesB saved_ = DrwPaletteTablesB;
    tk::PaletteTablesBStore store_;
};

// Prints enough of the record to rebuild a failing draw by hand. The mode word is split as it was
// packed: the mode in the low 16 bits, the level in the high 16.
std::string Describe(const DrawParamB& p, int image) {
    char buf[300];
    std::snprintf(
        buf, sizeof buf,
        "image %d mode %u level %u key %d tone %d,%d,%d flags 0x%x clip %d dst %d,%d %dx%d src %d,%d", image,
        p.modeWord & 0xFFFF, p.modeWord >> 16, p.colourKey, p.r, p.g, p.b, p.flags, int(p.clip.kind), p.dx,
        p.dy, p.width, p.height, p.sx, p.sy);
    return buf;
}

class BBMatchesReference : public ::testing::TestWithParam<bool> {};

// Each parameter value runs 49 modes times 159 draws, 7791 in all. Each draw goes through the
// blitter and the reference model from the same starting bytes.
TEST_P(BBMatchesReference, OverModesKeysBrightnessFlagsLevelsAndPlacement) {
    tk::BlitTablesScope scope; // the clip box and tables come back afterwards
    Tables tables(GetParam());
    plat::ScopedDebugCapture debug; // the modes without their tables say so at every draw
    // The box leaves a margin inside the 26 x 22 target on all four sides, so a draw that ignores
    // it changes bytes the reference leaves alone.
    ScreenClipBox = ClipBox{1, 2, 24, 20};
    const int TW = 26, TH = 22;
    BmpB base;
    tk::RandomB(&base, TW, TH, false, 5);
    // Images with and without an alpha plane (never read), and one without a palette.
    BmpB images[3];
    tk::RandomB(&images[0], 19, 13, true, 14);
    tk::RandomB(&images[1], 19, 13, false, 15);
    std::vector<uint8_t> bare(19 * 13);
    // Since 7 is odd and there are only 247 pixels, no index occurs twice in this image.
    for (size_t i = 0; i < bare.size(); i++) bare[i] = uint8_t(i * 7);
    // The image borrows the vector's memory, so bare must stay alive and unresized while draws
    // read images[2].
    IMG_BorrowB(&images[2], bare.data(), nullptr, nullptr, 19, 13);

    // Two negative keys, index 0, an index certain to occur in image 0, and 300, which no
    // byte-sized pixel can equal.
    const int32_t keys[] = {-1, -2, 0, images[0].pixels[7], 300};
    // The values sit on both sides of steps such as 7/8, 15/16 and 255/256, and 65535 fills the
    // level's half of the mode word.
    const int kLevels[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
    const ColourTriple kTones[] = {{128, 128, 128}, {200, 200, 200}, {200, 90, 30}};
    const uint32_t kFlags[] = {0, 0x10, 0x20, 0x30};
    struct Place {
        int dx, dy, sx, sy, h, clip; // clip 0 screen box, 1 none, 2 a box of its own
    };
    // The places cover negative targets, negative source points and rectangles that overrun. For
    // example, source row 8 plus 10 rows passes the 13-row image, and target row 16 plus 12 rows
    // passes the 22-row target.
    const Place places[] = {
        {3, 4, 2, 1, 7, 1},    {4, 5, 2, 1, 7, 0},    {-3, 5, 0, 0, 8, 0},
        {20, 15, 3, 2, 10, 0}, {0, 1, 2, 3, 9, 2},    {5, 3, 12, 8, 10, 0},
        {5, 3, -2, -3, 10, 1}, {18, 16, 0, 0, 12, 1}, {0, 0, 0, 0, 13, 1},
    };
    std::vector<int> modes;
    for (int m = 0; m <= 47; m++) modes.push_back(m);
    // 256 has a zero low byte, so code that read only that byte would take it for mode 0.
    modes.push_back(256);

    BmpB got, want;
    IMG_CreateB(&got, TW, TH, 0);
    IMG_CreateB(&want, TW, TH, 0);
    std::mt19937 rng(99);
    int n = 0;
    for (const int mode : modes)
        for (int k = 0; k < 5 * 3 * 4 + 11 * 9; k++) {
            int key, tone, flag, level, width;
            // The first 60 draws walk every key, tone and flag combination once, with level and
            // width random. For k = 37 the key is 2, the tone 7 % 3 = 1 and the flag 2.
            if (k < 60) {
                key = k % 5;
                tone = (k / 5) % 3;
                flag = k / 15;
                level = int(rng() % 11);
                width = 1 + int(rng() % 9);
            } else {
                // The other 99 draws pair each of the 11 levels with each width from 1 to 9. The
                // last, r = 98, gives level index 10 and width 9.
                const int r = k - 60;
                level = r % 11;
                width = 1 + r / 11;
                key = int(rng() % 5);
                tone = int(rng() % 3);
                flag = int(rng() % 4);
            }
            const int image = int(rng() % 3);
            const Place& pl = places[rng() % std::size(places)];
            DrawParamB p;
            p.dst = &got;
            p.src = &images[image];
            p.dx = pl.dx;
            p.dy = pl.dy;
            p.sx = pl.sx;
            p.sy = pl.sy;
            // At the origin, about half the draws take the image's full width of 19. The random
            // number is drawn only at that place, so changing the places also shifts the later
            // choices.
            p.width = pl.dx == 0 && pl.dy == 0 && rng() % 2 ? 19 : width;
            p.height = pl.h;
            p.colourKey = keys[key];
            p.r = kTones[tone].r;
            p.g = kTones[tone].g;
            p.b = kTones[tone].b;
            // The cast to 16 bits keeps the level out of the mode's half: mode 11 at level 128
            // packs to 0x0080000B.
            p.modeWord = uint32_t(mode) | uint32_t(uint16_t(kLevels[level])) << 16;
            p.flags = kFlags[flag];
            p.clip = pl.clip == 0   ? DrawClip::OfScreen()
                     : pl.clip == 1 ? DrawClip::Off()
                                    : DrawClip::Of({2, 3, 14, 12});
            // Both targets and their palettes restart from base, so an earlier draw cannot hide or
            // cause a difference.
            std::memcpy(got.pixels, base.pixels, IMG_PixelsB(&base));
            std::memcpy(want.pixels, base.pixels, IMG_PixelsB(&base));
            std::memcpy(got.palette, base.palette, 1024);
            std::memcpy(want.palette, base.palette, 1024);
            DRW_DrawBMP_BB(p);
            // The reference gets the same record with only the target changed, and the same tables
            // the blitter read from the global.
            DrawParamB q = p;
            q.dst = &want;
            tk::RefDrawBB(want, images[image], q, DrwPaletteTablesB);
            // Comparing the whole buffer also catches pixels written outside the clipped
            // rectangle. The first mismatch ends the test for this parameter.
            ASSERT_EQ(std::memcmp(got.pixels, want.pixels, IMG_PixelsB(&got)), 0) << Describe(p, image);
            ASSERT_EQ(std::memcmp(got.palette, want.palette, 1024), 0) << Describe(p, image);
            n++;
        }
    // Guards against loops that ran no draw at all and would otherwise pass.
    EXPECT_GT(n, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, BBMatchesReference, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "With" : "Without";
                         });

} // namespace

// Palette pictures drawn again take their colours from the colours kept since the last draw: whatever
// changed in between (indexes, the palette, another picture in the same place, another part of it drawn),
// every draw gives the reference blitter's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/blit/onto24/kept_colours.h"
#include "engine/blit/onto24/palette.h"
#include "engine/display/drawparam.h"
#include "engine/display/simd.h"
#include "testkit/draw/blit_ref_fb.h"
#include "testkit/engine/image_builder.h"

namespace {

constexpr int kW = 75, kH = 9; // rows of four 16-pixel steps and a tail of 11

struct Mode {
    const char* name;
    int mode, level;
    int32_t key;
};

constexpr Mode kModes[] = {
    {"copy", 0, 0, -1},     {"copy under an index key", 0, 0, 7},    {"copy with the alpha plane", 0, 0, -2},
    {"blend", 11, 128, -1}, {"blend under an index key", 11, 96, 7},
};

// A rectangle of the picture drawn at (dx, dy) of the target.
struct Rect {
    int dx, dy, sx, sy, w, h;
};
constexpr Rect kWhole = {0, 0, 0, 0, kW, kH};

std::vector<uint8_t> DrawOnto(const BmpF& start, BmpB* src, const Mode& m, const Rect& r) {
    BmpF t;
    IMG_CreateF(&t, start.width, start.height);
    std::memcpy(t.pixels, start.pixels, IMG_SizeF(&t));
    DRW_DrawBMP_FB(DRW_MakeParamSimple(DRW_FMT_F, &t, r.dx, r.dy, r.w, r.h, DRW_FMT_B, src, r.sx, r.sy, r.w,
                                       r.h, 128, 128, 128, m.key, DrawClip::Of({0, 0, t.width, t.height}),
                                       uint32_t(m.mode) | uint32_t(m.level) << 16, 0),
                   0);
    std::vector<uint8_t> out(t.pixels, t.pixels + IMG_SizeF(&t));
    IMG_FreeF(&t);
    return out;
}

// The reference blitter's bytes for the same draw.
std::vector<uint8_t> Reference(const BmpF& start, const BmpB& src, const Mode& m, const Rect& r) {
    BmpF t;
    IMG_CreateF(&t, start.width, start.height);
    std::memcpy(t.pixels, start.pixels, IMG_SizeF(&t));
    tk::RefBlitFB p;
    p.dx = r.dx, p.dy = r.dy, p.w = r.w, p.h = r.h, p.sx = r.sx, p.sy = r.sy;
    p.key = m.key, p.mode = m.mode, p.level = m.level;
    p.clipKind = 2, p.box = {0, 0, t.width, t.height};
    uint32_t cursor = 0;
    tk::RefDrawFB(t, src, p, {nullptr, &cursor, nullptr});
    std::vector<uint8_t> out(t.pixels, t.pixels + IMG_SizeF(&t));
    IMG_FreeF(&t);
    return out;
}

// A picture with the key on a few pixels of every row, some 16-pixel steps all transparent, all opaque or
// mixed.
void MakePicture(BmpB* b, uint32_t seed) {
    tk::RandomB(b, kW, kH, true, seed);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint8_t& a = b->alpha[y * kW + x];
            a = x < 16 ? 0 : x < 32 ? 255 : a;
            if ((x + y) % 13 == 0) b->pixels[y * kW + x] = 7;
        }
}

struct Change {
    const char* name;
    std::function<void(BmpB*)> apply;
};

const Change kChanges[] = {
    {"nothing", [](BmpB*) {}},
    {"one index in a step", [](BmpB* b) { b->pixels[2 * kW + 20] ^= 0x5A; }},
    {"one index in a row's tail", [](BmpB* b) { b->pixels[5 * kW + 70] ^= 0x33; }},
    {"an index to the key", [](BmpB* b) { b->pixels[3 * kW + 40] = 7; }},
    {"one palette entry", [](BmpB* b) { b->palette[4 * b->pixels[kW + 50] + 1] ^= 0xFF; }},
    {"every index",
     [](BmpB* b) {
         for (int i = 0; i < kW * kH; i++) b->pixels[i] = uint8_t(b->pixels[i] * 5 + 1);
     }},
};

class FbKept : public ::testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override {
        if (GetParam() > DRW_SimdDetected()) GTEST_SKIP() << "level not on this processor";
        tk::InstallPaletteBlitData();
        DRW_SetSimdLimit(GetParam());
    }
    void TearDown() override { DRW_SetSimdLimit(DRW_SIMD_AVX512); }
};

TEST_P(FbKept, EveryDrawGivesTheBytesOfADrawFromNothingKept) {
    BmpF start;
    tk::RandomF(&start, kW + 4, kH + 3, 11);
    for (const Mode& m : kModes)
        for (const Change& c : kChanges) {
            SCOPED_TRACE(std::string(m.name) + ", changed: " + c.name);
            BmpB src;
            MakePicture(&src, 5);
            DRW_ResetKeptPictures();
            for (int draw = 0; draw < 3; draw++) DrawOnto(start, &src, m, kWhole); // kept from the second
            c.apply(&src);
            const std::vector<uint8_t> want = Reference(start, src, m, kWhole);
            EXPECT_EQ(DrawOnto(start, &src, m, kWhole), want);
            EXPECT_EQ(DrawOnto(start, &src, m, kWhole), want);
            IMG_FreeB(&src);
        }
    IMG_FreeF(&start);
}

TEST_P(FbKept, PartsOfAPictureShareItsKeptColours) {
    BmpF start;
    tk::RandomF(&start, kW + 4, kH + 3, 12);
    const Rect parts[] = {{2, 1, 5, 2, 40, 5}, {0, 0, 30, 0, 45, 9}, {4, 3, 0, 4, 75, 5}};
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        BmpB src;
        MakePicture(&src, 6);
        DRW_ResetKeptPictures();
        for (int round = 0; round < 3; round++)
            for (const Rect& r : parts) {
                EXPECT_EQ(DrawOnto(start, &src, m, r), Reference(start, src, m, r))
                    << "round " << round << ", part at (" << r.sx << "," << r.sy << ")";
                src.pixels[(r.sy + 1) * kW + r.sx + 3 + round] ^= 0x21; // for the next part's draw to find
            }
        IMG_FreeB(&src);
    }
    IMG_FreeF(&start);
}

TEST_P(FbKept, AnotherPictureInTheSamePlaceIsLookedUpAgain) {
    BmpF start;
    tk::RandomF(&start, kW + 4, kH + 3, 13);
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        BmpB src;
        MakePicture(&src, 7);
        DRW_ResetKeptPictures();
        DrawOnto(start, &src, m, kWhole);
        DrawOnto(start, &src, m, kWhole);
        // New indexes and palette in the same memory, as an image freed and loaded again could give.
        BmpB other;
        MakePicture(&other, 8);
        std::memcpy(src.pixels, other.pixels, size_t(kW) * kH);
        std::memcpy(src.palette, other.palette, 1024);
        std::memcpy(src.alpha, other.alpha, size_t(kW) * kH);
        DrawOnto(start, &src, m, kWhole);
        const std::vector<uint8_t> kept = DrawOnto(start, &src, m, kWhole);
        EXPECT_EQ(kept, Reference(start, src, m, kWhole));
        IMG_FreeB(&other);
        IMG_FreeB(&src);
    }
    IMG_FreeF(&start);
}

// Which draws keep their picture: the second in a row with one palette, none through changing palettes, at
// most kFbKeptPictures pictures (the one drawn longest ago given up), none too large to keep.
TEST(FbKeptPictures, KeepsAPictureDrawnAgainThroughTheSamePalette) {
    DRW_ResetKeptPictures();
    std::vector<uint8_t> pixels(64 * 64, 3), big(size_t(kFbKeptBytes) / 16 + 1, 3);
    uint8_t a[1024] = {}, b[1024] = {};
    b[5] = 1;
    auto source = [&](const uint8_t* px, int w, int h, const uint8_t* pal) {
        PaletteSource s;
        s.pixels = px, s.palette = pal, s.width = w, s.height = h;
        return s;
    };
    const PaletteSource withA = source(pixels.data(), 64, 64, a), withB = source(pixels.data(), 64, 64, b);
    EXPECT_EQ(DRW_KeptPicture(withA), nullptr);
    FbKeptPicture* kept = DRW_KeptPicture(withA);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->colour.size(), size_t(3 * 64 * 64));
    EXPECT_EQ(DRW_KeptPicture(withA), kept);
    for (int draw = 0; draw < 6; draw++)
        EXPECT_EQ(DRW_KeptPicture(draw % 2 ? withA : withB), nullptr) << draw;

    // Nine pictures drawn twice each: the first is given up for the ninth.
    DRW_ResetKeptPictures();
    std::vector<std::vector<uint8_t>> many(kFbKeptPictures + 1, std::vector<uint8_t>(16 * 16, 1));
    for (auto& m : many) {
        DRW_KeptPicture(source(m.data(), 16, 16, a));
        EXPECT_NE(DRW_KeptPicture(source(m.data(), 16, 16, a)), nullptr);
    }
    int kept9 = 0;
    for (auto& m : many) kept9 += DRW_KeptPicture(source(m.data(), 16, 16, a)) != nullptr;
    EXPECT_EQ(kept9, kFbKeptPictures);

    const PaletteSource large = source(big.data(), int(big.size()), 4, a);
    EXPECT_EQ(DRW_KeptPicture(large), nullptr);
    EXPECT_EQ(DRW_KeptPicture(large), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, FbKept, ::testing::Values(DRW_SIMD_SSSE3, DRW_SIMD_AVX2),
                         [](const ::testing::TestParamInfo<int32_t>& i) {
                             return std::string(i.param == DRW_SIMD_SSSE3 ? "Ssse3" : "Avx2");
                         });

} // namespace

// Grey levels and tone curves over the four record formats, palette files and the graphics folder.
#include "engine/shell/images/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"
#include "engine/shell/images/tests/grp_fixture.h"

namespace {

using tk::ImageBytes;

// Tabulates f over the byte values as one 256-byte curve. The cast keeps only the low 8 bits, so f
// must stay within 0 to 255.
ImageBytes Map(int (*f)(int)) {
    ImageBytes m(256);
    for (int v = 0; v < 256; ++v) m[size_t(v)] = uint8_t(f(v));
    return m;
}
int Inv(int v) {
    return 255 - v;
}
int Half(int v) {
    return v / 2;
}
int Lift(int v) {
    return std::min(255, v + 40);
}

class Tone : public GrpFolderTest {
  protected:
    // The 16-bit pixel format is set through a free function and outlives the fixture object, so
    // TearDown puts it back to 0 for later tests.
    void SetUp() override {
        GrpFolderTest::SetUp();
        IMG_SetFormatH(1);
    }
    void TearDown() override { IMG_SetFormatH(0); }
};

TEST_F(Tone, GreyLevelZeroUsesTheWeightsAndNeedsNoCurveForTrueColour) {
    // B, G, R in -> grey at level 0.
    const struct {
        uint8_t b, g, r, grey;
    } cases[] = {{255, 0, 0, 150}, {0, 255, 0, 27}, {0, 0, 255, 76}, {255, 255, 255, 255}};
    // The weights are 151 for blue, 28 for green and 77 for red, out of 256, and only the sum is
    // shifted: separately truncated terms would make white 150 + 27 + 76 = 253.
    for (const auto& c : cases) {
        BmpF f;
        IMG_CreateF(&f, 1, 1);
        f.pixels[0] = c.b, f.pixels[1] = c.g, f.pixels[2] = c.r;
        // Returns 0 although the pixels changed: the result tells whether a curve was applied.
        EXPECT_EQ(IMG_ApplyToneF(&f, nullptr, 0), 0);
        EXPECT_EQ(ImageBytes(f.pixels, f.pixels + 3), ImageBytes(3, c.grey));
        BmpT t;
        IMG_CreateT(&t, 1, 1);
        t.pixels[0] = c.b, t.pixels[1] = c.g, t.pixels[2] = c.r, t.pixels[3] = 77;
        EXPECT_EQ(IMG_ApplyToneT(&t, nullptr, 0), 0);
        EXPECT_EQ(ImageBytes(t.pixels, t.pixels + 4), (ImageBytes{c.grey, c.grey, c.grey, 77}));
    }
    // Between the ends each term is truncated on its own: (256-64)*g>>8 + 64*c>>8.
    BmpF f;
    IMG_CreateF(&f, 1, 1);
    f.pixels[0] = 255, f.pixels[1] = 0, f.pixels[2] = 0; // g = 150
    IMG_ApplyToneF(&f, nullptr, 64);
    // 192 * 150 >> 8 = 112 and 64 * 255 >> 8 = 63 make 175; one shift over the sum would give 176.
    EXPECT_EQ(f.pixels[0], (192 * 150 >> 8) + (64 * 255 >> 8));
    EXPECT_EQ(f.pixels[1], 192 * 150 >> 8);

    // 16-bit and 8-bit images change nothing without a curve.
    BmpH h;
    tk::RandomH(&h, 4, 4, false, 3);
    const std::vector<uint16_t> before(h.pixels, h.pixels + 16);
    EXPECT_EQ(IMG_ApplyToneH(&h, nullptr, 0), 0);
    EXPECT_EQ(std::vector<uint16_t>(h.pixels, h.pixels + 16), before);
    BmpB b;
    tk::RandomB(&b, 2, 2, false, 4);
    const ImageBytes pal(b.palette, b.palette + 1024);
    // A named curve that does not exist counts as no curve, so even level 0 leaves the palette in
    // colour.
    EXPECT_EQ(IMG_ApplyToneB(&b, "missing.amp", 0), 0);
    EXPECT_EQ(ImageBytes(b.palette, b.palette + 1024), pal);
}

TEST_F(Tone, CurveLengthsMapChannelsAndMasterComposes) {
    const ImageBytes r = Map(Inv), g = Map(Half), b = Map(Lift);
    Put("three.amp", tk::ToneCurveFile({r, g, b}));
    // The five maps are master, red, green, blue and one more. That last one is Half here, so
    // applying it would break the match with three.amp.
    Put("five.amp", tk::ToneCurveFile({tk::IdentityMap(), r, g, b, Map(Half)}));
    Put("one.amp", tk::ToneCurveFile({r}));
    Put("master.amp", tk::ToneCurveFile({Map(Half), r, g, b, tk::IdentityMap()}));

    BmpF src;
    tk::RandomF(&src, 8, 8, 11);
    // Works on a fresh copy because the tone call changes pixels in place. Level 256 adds no grey,
    // so the curve alone explains the result.
    auto applied = [&](const char* curve) {
        BmpF f;
        IMG_CopyF(&f, &src);
        EXPECT_EQ(IMG_ApplyToneF(&f, curve, 256), 1);
        return ImageBytes(f.pixels, f.pixels + IMG_SizeF(&f));
    };
    const ImageBytes three = applied("three.amp");
    EXPECT_EQ(applied("five.amp"), three);
    // Maps lie in the file as red, green, blue, while pixels are stored blue first.
    for (size_t i = 0; i < three.size(); i += 3) {
        ASSERT_EQ(three[i + 2], r[src.pixels[i + 2]]);
        ASSERT_EQ(three[i + 1], g[src.pixels[i + 1]]);
        ASSERT_EQ(three[i + 0], b[src.pixels[i + 0]]);
    }
    const ImageBytes one = applied("one.amp");
    const ImageBytes master = applied("master.amp");
    for (size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(one[i], r[src.pixels[i]]);
    }
    // The master map runs after the channel map: 100 becomes 155 and then 77. The other order
    // would give 255 - 50 = 205.
    EXPECT_EQ(master[2], r[src.pixels[2]] / 2);

    // The same for 16-bit pixels and palettes: a 1280-byte curve with identity master equals 768 bytes.
    BmpH h1, h2;
    tk::RandomH(&h1, 8, 8, false, 5);
    IMG_CopyH(&h2, &h1);
    EXPECT_EQ(IMG_ApplyToneH(&h1, "three.amp", 100), 1);
    EXPECT_EQ(IMG_ApplyToneH(&h2, "five.amp", 100), 1);
    EXPECT_EQ(std::vector<uint16_t>(h1.pixels, h1.pixels + 64),
              std::vector<uint16_t>(h2.pixels, h2.pixels + 64));
    EXPECT_EQ(IMG_ToneCurve(nullptr), nullptr); // no curve survives an apply
}

TEST_F(Tone, PalettesAndSixteenBitGreyAndMapInOneExpression) {
    Put("inv.amp", tk::ToneCurveFile({Map(Inv)}));
    BmpB b;
    tk::RandomB(&b, 3, 3, true, 9);
    const ImageBytes pal(b.palette, b.palette + 1024), pix(b.pixels, b.pixels + 9),
        alpha(b.alpha, b.alpha + 9);
    ASSERT_EQ(IMG_ApplyToneB(&b, "inv.amp", 100), 1);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = pal.data() + i * 4;
        // Unlike the 24-bit path, both blend terms are added before the shift. Grey 150 and colour
        // 255 at level 100 give 48900 >> 8 = 191, where shifting each term would give 190.
        const int g = (77 * e[2] + 28 * e[1] + 151 * e[0]) >> 8;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(b.palette[i * 4 + c], 255 - ((g * 156 + 100 * e[c]) >> 8));
        ASSERT_EQ(b.palette[i * 4 + 3], e[3]);
    }
    EXPECT_EQ(ImageBytes(b.pixels, b.pixels + 9), pix);
    EXPECT_EQ(ImageBytes(b.alpha, b.alpha + 9), alpha);

    BmpH h; // 5-6-5
    IMG_CreateH(&h, 1, 1, 0);
    // Five bits keep 255 as 31, which widens to 31 << 3 = 248, so inverting it gives 7; the zero
    // channels become 255.
    h.pixels[0] = IMG_PackH(255, 0, 0);
    ASSERT_EQ(IMG_ApplyToneH(&h, "inv.amp", 256), 1);
    EXPECT_EQ(h.pixels[0], IMG_PackH(255 - 248, 255, 255));
}

TEST_F(Tone, PremultipliedPixelsAreToneMappedStraight) {
    Put("half.amp", tk::ToneCurveFile({Map(Half)}));
    BmpT t;
    IMG_CreateT(&t, 3, 1);
    const uint8_t px[12] = {10, 20, 30, 0, 100, 50, 25, 128, 200, 100, 50, 255};
    std::copy(px, px + 12, t.pixels);
    ASSERT_EQ(IMG_ApplyToneT(&t, "half.amp", 256), 1);
    EXPECT_EQ(ImageBytes(t.pixels, t.pixels + 4), ImageBytes(px, px + 4)); // alpha 0 untouched
    for (int c = 0; c < 3; ++c) {
        // Colour is divided back by alpha, mapped and multiplied again: 100 at alpha 128 becomes
        // 100 * 256 / 129 = 198, halved to 99, then 99 * 128 >> 8 = 49. The opaque pixel is mapped
        // directly.
        const int straight = std::min(255, px[4 + c] * 256 / 129);
        EXPECT_EQ(t.pixels[4 + c], (straight / 2) * 128 >> 8);
        EXPECT_EQ(t.pixels[8 + c], px[8 + c] / 2);
    }
    EXPECT_EQ(t.pixels[7], 128);
}

TEST_F(Tone, BadCurvesWarnAndLeaveOnlyTheGreyStep) {
    // 512 bytes match none of the curve lengths used above: 256, 768 or 1280.
    Put("bad.amp", ImageBytes(512, 9));
    BmpF f;
    tk::RandomF(&f, 2, 2, 1);
    const ImageBytes before(f.pixels, f.pixels + 12);
    EXPECT_EQ(IMG_ApplyToneF(&f, "bad.amp", 256), 0);
    EXPECT_EQ(ImageBytes(f.pixels, f.pixels + 12), before);
    auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "サイズが違います。本当にトーンカーブファイルかチェックしてください[bad.amp]");
    EXPECT_EQ(IMG_LoadToneCurve("none.amp"), 0);
    EXPECT_NE(debug_.Text().find("トーンカーブファイル[none.amp]がありません"), std::string::npos);
    EXPECT_EQ(IMG_LoadToneCurve(nullptr), 0);
    Put("ok.amp", ImageBytes(1280, 1));
    // Loading returns the byte count and keeps the curve until it is freed, whereas the apply
    // calls leave none behind.
    EXPECT_EQ(IMG_LoadToneCurve("ok.amp"), 1280);
    IMG_FreeToneCurve();
    EXPECT_EQ(IMG_ToneCurve(nullptr), nullptr);
}

TEST_F(Tone, PaletteFilesLoadUpTo768BytesAndSaveWhole) {
    uint8_t pal[1024];
    std::fill(pal, pal + 1024, 0xEE);
    std::vector<uint32_t> rgb(255);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint32_t(0x010203 * i) & 0xFFFFFF;
    ImageBytes file = tk::PaletteFile(rgb);
    file.push_back(0x77); // 766 + ... 767 bytes: 255 whole entries
    file.push_back(0x78);
    ASSERT_EQ(file.size(), 767u);
    Put("p.pal", file);
    ASSERT_EQ(IMG_LoadPalette(pal, "p.pal"), 1);
    // Files hold red, green, blue triples; the palette in memory is blue first with a fourth byte,
    // so the first file byte lands at offset 2.
    EXPECT_EQ(pal[254 * 4 + 2], file[254 * 3]);
    EXPECT_EQ(pal[254 * 4 + 0], file[254 * 3 + 2]);
    EXPECT_EQ(pal[254 * 4 + 3], 0xEE); // fourth byte kept
    EXPECT_EQ(pal[255 * 4], 0xEE);     // entry 255 not filled

    Put("long.pal", ImageBytes(769, 1));
    // One byte over the limit is refused, and entry 0 keeps its value from the earlier load.
    EXPECT_EQ(IMG_LoadPalette(pal, "long.pal"), 0);
    EXPECT_EQ(pal[0], file[2]);

    ASSERT_EQ(IMG_SavePalette(pal, "grp/out.pal"), 1);
    const std::string out = game_.ReadFile("game/grp/out.pal");
    ASSERT_EQ(out.size(), 768u);
    // Stops at 765 because entry 255 was saved from the 0xEE fill and not from the loaded file.
    EXPECT_EQ(ImageBytes(out.begin(), out.begin() + 765), ImageBytes(file.begin(), file.begin() + 765));
    BmpB b;
    IMG_CreateB(&b, 1, 1, 0);
    ASSERT_EQ(IMG_LoadPaletteB(&b, "grp/../grp/out.pal"), 0); // names leaving the folder are missing
    ASSERT_EQ(IMG_LoadPaletteB(&b, "out.pal"), 1);
    EXPECT_EQ(ImageBytes(b.palette, b.palette + 3), ImageBytes(pal, pal + 3));
    EXPECT_EQ(IMG_SavePaletteB(&b, "grp/out2.pal"), 1);
}

TEST_F(Tone, GraphicsFolderIsCopiedAndUsedForLookups) {
    char name[] = "grp";
    IMG_SetGrpDir(name);
    // Changing the caller's buffer after the call shows whether the name was copied or only its
    // pointer kept.
    name[0] = 'x';
    EXPECT_STREQ(IMG_GetGrpDir(), "grp");
    Put("here.bmp", ImageBytes(10, 0));
    EXPECT_NE(IMG_Exists("here.bmp"), 0);
    EXPECT_EQ(IMG_Exists("gone.bmp"), 0);
}

} // namespace

// Loading font files from a game folder and drawing characters and strings through them: which glyph lands
// where, the half-size fallback, clipping, outlines, reloading and refused files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/img.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/font_writer.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

namespace {

// The messages are looked for as substrings of the captured debug output, so they must match the
// engine's texts character for character, punctuation included.
constexpr const char* kNotLoaded = "そのサイズのフォントは読みこまれていません";
constexpr const char* kNoGlyph = "描画できない文字が含まれています。";
constexpr const char* kFdFailed = "フォントファイルの読み込みに失敗しました";
constexpr const char* kFkFailed = "太字フォントファイルの読み込みに失敗しました";

// The lead byte goes into the low half: Code(0x81, 0x40) is 0x4081, the order in which
// FNT_DrawChar takes a double-byte code. FNT_FullGlyphNo, in contrast, takes 0x8140.
int32_t Code(uint8_t lead, uint8_t trail) {
    return lead | trail << 8;
}

// Pixel (x, y) of a 24-bit image as one value per channel (B first).
const uint8_t* At(const BmpF& f, int x, int y) {
    return f.pixels + (size_t(y) * f.width + x) * 3;
}

// True when the w x h block at (x, y) of a black target shows glyph g drawn white and opaque.
::testing::AssertionResult ShowsGlyph(const BmpF& f, int x, int y, int w, int h, int cellW, int g,
                                      int variant, int scale = 1) {
    for (int py = 0; py < h * scale; ++py)
        for (int px = 0; px < w * scale; ++px) {
            // Coverage is 4 bits per pixel, and 17 stretches it over a byte: 1 gives 17, 15 gives
            // 255. Dividing by scale lets a square of target pixels share one source pixel. cellW
            // is the glyph's full width even when w asks for fewer columns.
            const int want = 17 * tk::SyntheticCoverage(g, px / scale, py / scale, cellW, variant);
            const uint8_t* p = At(f, x + px, y + py);
            if (p[0] != want || p[1] != want || p[2] != want)
                return ::testing::AssertionFailure()
                       << "pixel " << px << "," << py << " is " << int(p[0]) << ", want " << want;
        }
    return ::testing::AssertionSuccess();
}

int CountLit(const BmpF& f) {
    int n = 0;
    for (int i = 0; i < f.width * f.height; ++i) n += f.pixels[3 * i] != 0;
    return n;
}

class Fonts : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        DRW_InitBlendTables();
        IMG_SetFormatH(0);
        DRW_InitChannelTablesH();
    }
    void Write(const tk::FontFileSpec& s) { ASSERT_TRUE(tk::WriteFontFiles(game_.GameDir() + "/fon", s)); }
    void WriteFk(const tk::FontFileSpec& s) {
        ASSERT_TRUE(
            game_.WriteFile("game/fon/" + tk::FontFileName(s.size, s.variant, true), tk::BuildFontFile(s)));
    }
    tk::TempGameDir game_;
};

TEST_F(Fonts, EachCodeDrawsItsOwnGlyph) {
    Write({.size = 4});
    FNT_LoadFont(4, 0);
    struct Row {
        int32_t code;
        int half;
        int glyph;
    };
    // The rows include both ends of the numbering: 0x8140 is glyph 0, 0xFEA0 is the last
    // full-width glyph, and 0x7E is half-width glyph 0x7E - 0x21 = 93. 0xA1A1 follows the 32 x 191
    // = 6112 glyphs of lead bytes 0x81 to 0xA0.
    const Row rows[] = {
        {Code(0x81, 0x40), 0, 0},
        {Code(0xA1, 0xA1), 0, 6112},
        {Code(0xA3, 0xD0), 0, 6345},
        {Code(0xFE, 0xA0), 0, 27494},
        {0x21, 1, 0},
        {0x7E, 1, 93},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.glyph);
        BmpF f;
        ASSERT_EQ(IMG_CreateF(&f, 8, 8), 1);
        // After the clip box come three colour channels, the alpha with 256 as opaque, the pass (0
        // is the plain glyph) and the half-width flag.
        EXPECT_EQ(FNT_DrawChar(&f, 24, 2, 3, r.code, 4, nullptr, 255, 255, 255, 256, 0, r.half), 1);
        const int w = r.half ? 2 : 4;
        EXPECT_TRUE(ShowsGlyph(f, 2, 3, w, 4, w, r.glyph, 0));
        EXPECT_EQ(CountLit(f), w * 4);
    }
}

TEST_F(Fonts, CodesWithoutGlyphAndTheSpace) {
    Write({.size = 4});
    FNT_LoadFont(4, 0);
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 8, 8), 1);
    for (int32_t code :
         {Code(0xA6, 0xA1), Code(0xA9, 0xA1), Code(0xA1, 0xA0), Code(0xF8, 0xA1), Code(0x81, 0)}) {
        plat::ScopedDebugCapture capture;
        EXPECT_EQ(FNT_DrawChar(&f, 24, 0, 0, code, 4, nullptr, 255, 255, 255, 256, 0, 0), 0) << code;
        EXPECT_NE(capture.Text().find(kNoGlyph), std::string::npos);
    }
    EXPECT_EQ(FNT_DrawChar(&f, 24, 0, 0, 0x20, 4, nullptr, 255, 255, 255, 256, 0, 1), 1);
    EXPECT_EQ(CountLit(f), 0);
}

TEST_F(Fonts, MissingSizeFallsBackToHalfItsSize) {
    Write({.size = 4});
    FNT_LoadFont(4, 0);
    const int g = 6112;
    {
        BmpF f;
        ASSERT_EQ(IMG_CreateF(&f, 12, 12), 1);
        // Only size 4 is loaded. A request for 8 finds no slot, takes the glyph at 8 / 2 and draws
        // each pixel as a 2 x 2 square, which lights 8 x 8 = 64 pixels.
        EXPECT_EQ(FNT_DrawChar(&f, 24, 1, 1, Code(0xA1, 0xA1), 8, nullptr, 255, 255, 255, 256, 0, 0), 1);
        EXPECT_TRUE(ShowsGlyph(f, 1, 1, 4, 4, 4, g, 0, 2));
        EXPECT_EQ(CountLit(f), 64);
    }
    {
        BmpT t;
        ASSERT_EQ(IMG_CreateT(&t, 12, 12), 1);
        BmpH h;
        ASSERT_EQ(IMG_CreateH(&h, 12, 12, 0), 1);
        // The enlargement belongs to the 24-bit target. With 32 and 16 bits the same call lights
        // 16 pixels, as many as the 4 x 4 glyph has, and still returns 1.
        EXPECT_EQ(FNT_DrawChar(&t, 32, 1, 1, Code(0xA1, 0xA1), 8, nullptr, 255, 255, 255, 256, 0, 0), 1);
        EXPECT_EQ(FNT_DrawChar(&h, 16, 1, 1, Code(0xA1, 0xA1), 8, nullptr, 255, 255, 255, 256, 0, 0), 1);
        int lit32 = 0, lit16 = 0;
        for (int i = 0; i < 144; ++i) {
            lit32 += t.pixels[4 * i] != 0;
            lit16 += h.pixels[i] != 0;
        }
        EXPECT_EQ(lit32, 16);
        EXPECT_EQ(lit16, 16);
    }
    plat::ScopedDebugCapture capture;
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 4, 4), 1);
    EXPECT_EQ(FNT_DrawChar(&f, 24, 0, 0, Code(0xA1, 0xA1), 33, nullptr, 255, 255, 255, 256, 0, 0), 0);
    EXPECT_NE(capture.Text().find(std::string(kNotLoaded) + "[33]"), std::string::npos);
}

TEST_F(Fonts, DepthEightAndAlphaZeroDrawNothing) {
    Write({.size = 4});
    FNT_LoadFont(4, 0);
    BmpB b;
    ASSERT_EQ(IMG_CreateB(&b, 8, 8, 0), 1);
    // A result of 1 does not prove that pixels changed: the 8-bit target and alpha 0 both give 1
    // and leave the image as it was. The null target below gives 0.
    EXPECT_EQ(FNT_DrawChar(&b, 8, 0, 0, Code(0xA1, 0xA1), 4, nullptr, 255, 255, 255, 256, 0, 0), 1);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b.pixels[i], 0);
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 8, 8), 1);
    EXPECT_EQ(FNT_DrawChar(&f, 24, 0, 0, Code(0xA1, 0xA1), 4, nullptr, 255, 255, 255, 0, 0, 0), 1);
    EXPECT_EQ(CountLit(f), 0);
    EXPECT_EQ(FNT_DrawChar(nullptr, 24, 0, 0, Code(0xA1, 0xA1), 4, nullptr, 255, 255, 255, 256, 0, 0), 0);
}

TEST_F(Fonts, ClippingAtAnOddColumnLosesThatColumn) {
    Write({.size = 4});
    FNT_LoadFont(4, 0);
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 8, 8), 1);
    const ClipBox clip{3, 0, 8, 8}; // the glyph at x 2: its column 1 is the first inside
    // Glyph rows hold two pixels per byte, and the left clip at x 3 falls between columns 0 and 1
    // of one byte. The pair is skipped whole, so column 1 stays dark although it lies inside the
    // clip, and columns 2 and 3 light 2 x 4 = 8 pixels.
    EXPECT_EQ(FNT_DrawChar(&f, 24, 2, 0, Code(0xA1, 0xA1), 4, &clip, 255, 255, 255, 256, 0, 0), 1);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(At(f, 3, y)[0], 0) << y;
        EXPECT_EQ(At(f, 4, y)[0], 17 * tk::SyntheticCoverage(6112, 2, y, 4, 0));
        EXPECT_EQ(At(f, 5, y)[0], 17 * tk::SyntheticCoverage(6112, 3, y, 4, 0));
    }
    EXPECT_EQ(CountLit(f), 8);
    // Half outside the target on the left and bottom: only the inside is drawn.
    BmpF g;
    ASSERT_EQ(IMG_CreateF(&g, 4, 4), 1);
    EXPECT_EQ(FNT_DrawChar(&g, 24, -2, 2, Code(0xA1, 0xA1), 4, nullptr, 255, 255, 255, 256, 0, 0), 1);
    EXPECT_EQ(CountLit(g), 4);
}

TEST_F(Fonts, OddWidthHalfGlyphRowsStayAligned) {
    // Size 6: half-width glyphs are 3 pixels in 2-byte rows; the padding nibble is set and never drawn.
    Write({.size = 6, .padNibbles = true});
    FNT_LoadFont(6, 0);
    const int h = 'A' - 0x21;
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 8, 8), 1);
    BmpT t;
    ASSERT_EQ(IMG_CreateT(&t, 8, 8), 1);
    BmpH s;
    ASSERT_EQ(IMG_CreateH(&s, 8, 8, 0), 1);
    for (int depth : {24, 32, 16}) {
        void* target = depth == 24 ? static_cast<void*>(&f) : depth == 32 ? static_cast<void*>(&t) : &s;
        EXPECT_EQ(FNT_DrawChar(target, depth, 1, 1, 'A', 6, nullptr, 255, 255, 255, 256, 0, 1), 1);
    }
    EXPECT_TRUE(ShowsGlyph(f, 1, 1, 2, 6, 3, h, 0)); // the odd last column is left out
    EXPECT_EQ(CountLit(f), 12);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 2; ++x) {
            // Each depth scales coverage in its own way. For c = 15 the 24-bit target holds 17 *
            // 15 = 255, the 32-bit one 255 * 15 / 16 = 239, and the 16-bit one packs 255 * 16 / 16
            // = 255, so an expected value cannot be reused across depths.
            const int c = tk::SyntheticCoverage(h, x, y, 3, 0);
            EXPECT_EQ(t.pixels[((y + 1) * 8 + x + 1) * 4], 255 * c / 16) << x << "," << y;
            EXPECT_EQ(s.pixels[(y + 1) * 8 + x + 1],
                      IMG_PackH(255 * (c + 1) / 16, 255 * (c + 1) / 16, 255 * (c + 1) / 16));
        }
}

TEST_F(Fonts, OutlinePassAndItsClip) {
    // Size 6 with outline 1: half-width outlined cells are 5 pixels in 3-byte rows; the last nibble of a
    // row is drawn with the pair it belongs to.
    Write({.size = 6, .outline = 1, .padNibbles = true});
    FNT_LoadFont(6, 0);
    ASSERT_EQ(FNT_Slot(0).outline, 1);
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 12, 12), 1);
    std::fill(f.pixels, f.pixels + 12 * 12 * 3, 255);
    EXPECT_EQ(FNT_DrawChar(&f, 24, 3, 3, 'A', 6, nullptr, 0, 0, 0, 256, 1, 1), 1);
    // The cell (5 + padding) x 8 at (3 - 1 + 1 - 1, ...) = (2, 2).
    int dark = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (At(f, x, y)[0] != 255) {
                ++dark;
                EXPECT_TRUE(x >= 2 && x < 8 && y >= 2 && y < 10) << x << "," << y;
            }
    // Outline 1 adds a pixel on each side: 3 + 2 = 5 columns and 6 + 2 = 8 rows. The padding
    // nibble makes the sixth column, and it shows because padNibbles set it.
    EXPECT_EQ(dark, 6 * 8);
    // Clipped on the right through the cell, and against the target's own right edge.
    const ClipBox clip{0, 0, 5, 12};
    BmpF c;
    ASSERT_EQ(IMG_CreateF(&c, 12, 12), 1);
    std::fill(c.pixels, c.pixels + 12 * 12 * 3, 255);
    // Pixel pairs of the cell start at x 2, 4 and 6, so the right edge at 5 splits the middle
    // pair. Its inner half at x 4 must still be drawn and x 5 must not, unlike a cut on the left,
    // which drops the pair.
    FNT_DrawChar(&c, 24, 3, 3, 'A', 6, &clip, 0, 0, 0, 256, 1, 1);
    for (int y = 0; y < 12; ++y)
        for (int x = 5; x < 12; ++x) ASSERT_EQ(At(c, x, y)[0], 255) << x << "," << y;
    EXPECT_NE(At(c, 4, 4)[0], 255);
    BmpF edge;
    ASSERT_EQ(IMG_CreateF(&edge, 7, 10), 1); // the padding column would be x 7
    std::fill(edge.pixels, edge.pixels + 7 * 10 * 3, 255);
    FNT_DrawChar(&edge, 24, 3, 3, 'A', 6, nullptr, 0, 0, 0, 256, 1, 1);
    // The five real columns take x 2 to 6. Losing the padding column to the target's edge must not
    // take column 6, its partner in the last byte, with it.
    EXPECT_NE(At(edge, 6, 4)[0], 255);
}

TEST_F(Fonts, WithoutOutlinesTheShadowPassDrawsTheColour) {
    Write({.size = 4});
    FNT_LoadFont(4, 0);
    BmpF once, twice;
    ASSERT_EQ(IMG_CreateF(&once, 8, 8), 1);
    ASSERT_EQ(IMG_CreateF(&twice, 8, 8), 1);
    FNT_DrawChar(&once, 24, 1, 1, Code(0xA1, 0xA1), 4, nullptr, 255, 255, 255, 128, 0, 0);
    // The font has no ".fk" file, so pass 2 has no outlined glyph to use and draws the plain one
    // in the same colour. Both images must match over all 8 x 8 x 3 = 192 bytes.
    FNT_DrawChar(&twice, 24, 1, 1, Code(0xA1, 0xA1), 4, nullptr, 255, 255, 255, 128, 2, 0);
    EXPECT_EQ(std::vector<uint8_t>(once.pixels, once.pixels + 192),
              std::vector<uint8_t>(twice.pixels, twice.pixels + 192));
    FNT_DrawChar(&twice, 24, 1, 1, Code(0xA1, 0xA1), 4, nullptr, 255, 255, 255, 128, 0, 0);
    EXPECT_GT(At(twice, 1, 1)[0], At(once, 1, 1)[0]); // drawn a second time at the same place
}

TEST_F(Fonts, ShortAndHostileFilesAreRefused) {
    // The exact length for size 4: 27495 full-width glyphs of 4 rows x 2 bytes and 95 half-width
    // ones of 4 rows x 1 byte, 220340 bytes. The cuts below are measured from it.
    const int64_t fd = FNT_GlyphBlockBytes(4, 0);
    struct Row {
        const char* name;
        tk::FontFileSpec fk; // size 0: no ".fk"
        // Bytes taken off the end of the ".fd" file. A negative value adds zero bytes instead, so
        // -3 makes the file 3 longer, and 0 leaves it whole.
        int64_t fdCut;
        bool loaded;
        int32_t outline;
        const char* debug;
    };
    // A short ".fd" leaves the slot empty, while extra bytes at its end are accepted. A refused
    // ".fk" costs only the outlines: the plain font stays loaded with outline 0.
    // FNT_GlyphBlockBytes answers widths such as -1 and 0x40000000 with INT64_MAX, a length no
    // file reaches.
    const Row rows[] = {
        {"fd one byte short", {.size = 0}, 1, false, 0, kFdFailed},
        {"fd longer", {.size = 0}, -3, true, 0, nullptr},
        {"fk one byte short", {.size = 4, .outline = 1, .cut = 1}, 0, true, 0, kFkFailed},
        {"fk width -1", {.size = 4, .outline = 1, .header = -1}, 0, true, 0, kFkFailed},
        {"fk width 0x40000000", {.size = 4, .outline = 1, .header = 0x40000000}, 0, true, 0, kFkFailed},
        {"fk whole", {.size = 4, .outline = 1}, 0, true, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row must start with free slots, because the checks look at slot 0, and without the
        // ".fk" file a previous row may have left in the shared folder.
        FNT_ReleaseAll();
        tk::TempGameDir& game = game_;
        std::filesystem::remove(game.GameDir() + "/fon/font04.fk0");
        std::vector<uint8_t> bytes = tk::BuildFontFile({.size = 4});
        if (r.fdCut > 0) bytes.resize(size_t(fd - r.fdCut));
        if (r.fdCut < 0) bytes.resize(size_t(fd - r.fdCut), 0);
        ASSERT_TRUE(game.WriteFile("game/fon/font04.fd0", bytes));
        if (r.fk.size) {
            ASSERT_TRUE(game.WriteFile("game/fon/font04.fk0", tk::BuildFontFile(r.fk)));
        }
        plat::ScopedDebugCapture capture;
        FNT_LoadFont(4, 0);
        EXPECT_EQ(FNT_Slot(0).size, r.loaded ? 4 : 0);
        EXPECT_EQ(FNT_Slot(0).outline, r.outline);
        EXPECT_EQ(FNT_Slot(0).outlined.empty(), r.outline == 0);
        if (r.debug) {
            EXPECT_NE(capture.Text().find(r.debug), std::string::npos) << capture.Text();
        } else {
            EXPECT_EQ(capture.Text(), "");
        }
        BmpF f;
        ASSERT_EQ(IMG_CreateF(&f, 8, 8), 1);
        // The results are not checked; these draws must only cope with whatever was loaded. The
        // codes are the last full-width glyph and half-width number 93, near the ends of their
        // blocks, where a wrong length would show first.
        FNT_DrawChar(&f, 24, 1, 1, Code(0xFE, 0xA0), 4, nullptr, 255, 255, 255, 256, 1, 0);
        FNT_DrawChar(&f, 24, 1, 1, '~', 4, nullptr, 255, 255, 255, 256, 1, 1);
    }
    FNT_ReleaseAll();
    FNT_LoadFont(0, 0);
    FNT_LoadFont(-4, 0);
    EXPECT_EQ(FNT_Slot(0).size, 0);
}

// In-memory ".fd" files for the slot-table tests (no ".fk").
std::map<std::string, std::vector<uint8_t>>& MemoryFonts() {
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}
int FromMemory(const char*, const char* name, FilBuffer& out) {
    auto it = MemoryFonts().find(name);
    if (it == MemoryFonts().end()) return 0;
    out.Assign(it->second.data(), it->second.size());
    return int(out.size());
}

TEST_F(Fonts, NinthSizeIsIgnored) {
    for (int d = 1; d <= 9; ++d)
        MemoryFonts()[tk::FontFileName(d, 0, false)] = tk::BuildFontFile({.size = d});
    FIL_InsertLookupStep(FromMemory);
    // Slots fill in load order, so size d lands in slot d - 1, and the last size finds no free
    // slot.
    for (int d = 1; d <= 9; ++d) FNT_LoadFont(d, 0);
    FIL_ResetLookupSteps();
    MemoryFonts().clear();
    for (int i = 0; i < FNT_SLOT_COUNT; ++i) EXPECT_EQ(FNT_Slot(i).size, i + 1);
    // Freeing size 3 empties slot 2 where it is; the later sizes do not move down.
    FNT_FreeSize(3);
    EXPECT_EQ(FNT_Slot(2).size, 0);
    EXPECT_TRUE(FNT_Slot(2).glyphs.empty());
}

TEST_F(Fonts, ReloadingAVariantSkipsSlotsAlreadyAtIt) {
    Write({.size = 4, .variant = 0});
    Write({.size = 4, .variant = 2});
    Write({.size = 6, .variant = 2});
    FNT_LoadFont(4, 0);
    FNT_LoadFont(6, 2);
    // An unchanged buffer address after the reload shows that slot 1, already at variant 2, was
    // left alone.
    const uint8_t* six = FNT_Slot(1).glyphs.data();
    FNT_ReloadVariant(2);
    EXPECT_EQ(FNT_Slot(0).size, 4);
    EXPECT_EQ(FNT_Slot(0).variant, 2);
    EXPECT_EQ(FNT_Slot(1).variant, 2);
    EXPECT_EQ(FNT_Slot(1).glyphs.data(), six);
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 4, 4), 1);
    FNT_DrawChar(&f, 24, 0, 0, Code(0x81, 0x40), 4, nullptr, 255, 255, 255, 256, 0, 0);
    EXPECT_TRUE(ShowsGlyph(f, 0, 0, 4, 4, 4, 0, 2));
}

TEST_F(Fonts, PlainStringsMoveThePenPerCharacter) {
    Write({.size = 4});
    FNT_LoadFont(4, 0);
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 16, 16), 1);
    // "A B", newline, a full-width character, then a lead byte before the end.
    const char text[] = "A B\n\xA1\xA1\x81";
    // The gaps are 1 between characters and 2 between lines: A is 2 wide, so the pen goes from x 1
    // to 4, and the newline returns to x 1 at y 1 + 4 + 2 = 7. The final lead byte has no trail
    // byte and ends the string without drawing.
    FNT_DrawString(&f, 24, 1, 1, 1, 2, text, 4, nullptr, 255, 255, 255, 256, 0);
    EXPECT_TRUE(ShowsGlyph(f, 1, 1, 2, 4, 2, 'A' - 0x21, 0));
    EXPECT_TRUE(ShowsGlyph(f, 4, 1, 2, 4, 2, 'B' - 0x21, 0)); // the space moves nothing
    EXPECT_TRUE(ShowsGlyph(f, 1, 7, 4, 4, 4, 6112, 0));
    EXPECT_EQ(CountLit(f), 8 + 8 + 16);
}

} // namespace

namespace {

TEST_F(Fonts, ReadableFontsDrawLettersFromThePixelAlphabet) {
    MemoryFonts()[tk::FontFileName(8, 0, false)] = tk::BuildFontFile({.size = 8, .readable = true});
    FIL_InsertLookupStep(FromMemory);
    FNT_LoadFont(8, 0);
    FIL_ResetLookupSteps();
    MemoryFonts().clear();
    // "A" is 3 x 5 pixels with 10 set; its full-width form shows the same letter, the ideographic space is
    // blank, marks have their own pixels, other glyphs stay solid.
    struct Row {
        int32_t code;
        int half;
        int lit;
    };
    // Lower case takes the capital's shape, hence 10 for both, and the solid full-width glyph
    // lights its whole cell, 8 x 8 = 64 pixels.
    const Row rows[] = {{'A', 1, 10},
                        {'a', 1, 10},
                        {Code(0xA3, 0xC1), 0, 10},
                        {'1', 1, 8},
                        {Code(0xB0, 0x40), 0, 64},
                        {Code(0xA1, 0xA1), 0, 0},
                        {'.', 1, 1},
                        {Code(0xA1, 0xA3), 0, 1},
                        {'?', 1, 6}};
    for (const Row& r : rows) {
        BmpF f;
        ASSERT_EQ(IMG_CreateF(&f, 8, 8), 1);
        FNT_DrawChar(&f, 24, 0, 0, r.code, 8, nullptr, 255, 255, 255, 256, 0, r.half);
        EXPECT_EQ(CountLit(f), r.lit) << std::hex << r.code;
    }
}

} // namespace

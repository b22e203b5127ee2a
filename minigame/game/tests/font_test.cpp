// The double-byte font: loading, the code index, glyphs into each texture format, and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "minigame/game/play/font.h"
#include "testkit/minigame/cz20_writer.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace d3d = plat::d3d;

// The destructor releases the texture, so it is let go even when a failed ASSERT leaves the test
// early.
struct Tex {
    explicit Tex(int format, int size = 32) : t(new d3d::Texture(uint32_t(size), uint32_t(size), format)) {}
    ~Tex() { t->Release(); }
    // Every texel's bytes set to the fill.
    void Fill(uint8_t v) {
        d3d::LockedRect lr;
        t->LockRect(0, &lr, nullptr, 0);
        // Pitch times height covers whole rows, any padding included, and Bytes copies out the
        // same span.
        std::memset(lr.bits, v, size_t(lr.pitch) * t->Height());
        t->UnlockRect(0);
    }
    std::vector<uint8_t> Bytes() {
        d3d::LockedRect lr;
        t->LockRect(0, &lr, nullptr, 0);
        std::vector<uint8_t> b(static_cast<uint8_t*>(lr.bits),
                               static_cast<uint8_t*>(lr.bits) + size_t(lr.pitch) * t->Height());
        t->UnlockRect(0);
        return b;
    }
    d3d::Texture* t;
};

class FontTest : public ::testing::Test {
  protected:
    // Returns what Load gives, 0 for success and -1 for a refusal. Calls within one test overwrite
    // the same file and reload the same font, so each load must replace what the last one left.
    int LoadBytes(const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(dir.WriteFile("font.dat", bytes));
        return font.Load(dir.Join("font.dat"));
    }
    tk::TempDir dir;
    CFont font;
};

TEST_F(FontTest, LoadsAndIndexesBothCodeRanges) {
    // The dialogue codes take glyphs 0 to 35, so the two codes pushed below become 36 and 37.
    std::vector<uint16_t> codes = tk::QrDialogueCodes();
    codes.push_back(0xE123);
    codes.push_back(0xA000); // in neither range: not indexed
    ASSERT_EQ(LoadBytes(tk::QrFontFile(codes)), 0);
    EXPECT_EQ(font.glyphCount, int(codes.size()));
    EXPECT_EQ(font.glyphWidth, 32);
    EXPECT_EQ(font.glyphHeight, 32);
    EXPECT_EQ(font.pixels.size(), codes.size() * 32 * 32);
    EXPECT_EQ(font.GlyphOf(tk::FullWidthCode('A')), 10);
    EXPECT_EQ(font.GlyphOf(0xE123), 36);
    // Glyph 0 doubles as the answer for a code that is not indexed: 0xA000 has glyph 37 in the
    // file and still gives 0.
    EXPECT_EQ(font.GlyphOf(0xA000), 0);
    EXPECT_EQ(font.GlyphOf(0xDFFF), 0);
    EXPECT_EQ(font.GetEntryCount(), 0) << "the file's data is let go";
}

TEST_F(FontTest, DrawGlyphWritesOnlyAlphaInEachFormat) {
    ASSERT_EQ(LoadBytes(tk::QrFontFile(tk::QrDialogueCodes())), 0);
    const int code = tk::FullWidthCode('H');
    // One byte per pixel, so glyph n starts at n * 1024. The pointer holds only until the font is
    // loaded again.
    const uint8_t* glyph = &font.pixels[size_t(font.GlyphOf(code)) * 32 * 32];
    struct Case {
        int format;
        int bytes;
    };
    for (Case c : {Case{d3d::kFmtA8R8G8B8, 4}, Case{d3d::kFmtA1R5G5B5, 2}, Case{d3d::kFmtA4R4G4B4, 2}}) {
        SCOPED_TRACE(c.format);
        Tex t(c.format);
        // A non-zero pattern shows up colour bits that are cleared as well as ones that are set.
        t.Fill(0x5A);
        ASSERT_EQ(font.DrawGlyph(code, t.t), 0);
        const std::vector<uint8_t> b = t.Bytes();
        for (int i = 0; i < 32 * 32; ++i) {
            const uint8_t v = glyph[i];
            if (c.bytes == 4) {
                // The texel is stored low byte first as blue, green, red, alpha, so alpha is byte
                // 3.
                ASSERT_EQ(b[size_t(i) * 4 + 3], v);
                ASSERT_EQ(b[size_t(i) * 4], 0x5A);
                ASSERT_EQ(b[size_t(i) * 4 + 2], 0x5A);
            } else {
                const uint16_t p = uint16_t(b[size_t(i) * 2] | b[size_t(i) * 2 + 1] << 8);
                if (c.format == d3d::kFmtA1R5G5B5) {
                    // One bit of alpha is the coverage's top bit: 0x80 gives 1, 0x7F gives 0.
                    ASSERT_EQ(p >> 15, v >> 7);
                    ASSERT_EQ(p & 0x7FFF, 0x5A5A & 0x7FFF);
                } else {
                    // Four bits of alpha keep the high half of the coverage: 0xC8 gives 0xC.
                    ASSERT_EQ(p >> 12, v >> 4);
                    ASSERT_EQ(p & 0x0FFF, 0x5A5A & 0x0FFF);
                }
            }
        }
    }
    Tex other(d3d::kFmtR5G6B5);
    EXPECT_EQ(font.DrawGlyph(code, other.t), -1);
    // A code between the ranges draws glyph 0.
    Tex a(d3d::kFmtA8R8G8B8), b(d3d::kFmtA8R8G8B8);
    // Whole textures are compared, colour included, so both must start with the same contents.
    font.DrawGlyph(0xB000, a.t);
    font.DrawGlyph(font.codes[0], b.t);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    CFont empty;
    EXPECT_EQ(empty.DrawGlyph(code, a.t), -1);
}

TEST_F(FontTest, DamagedFilesAreRefusedOrClippedWithoutFault) {
    const std::vector<uint8_t> good = tk::QrFontFile({0x8260, 0x8261});
    // Every truncation of the header, the codes and the entry records.
    for (size_t n = 0; n < 4 + 4 + 8 + 16; ++n) {
        SCOPED_TRACE(n);
        // Even the empty file, n = 0, counts as a bad header; only a file that cannot be opened
        // gives kErrorUnreadable.
        EXPECT_EQ(LoadBytes({good.begin(), good.begin() + ptrdiff_t(n)}), -1);
        EXPECT_EQ(font.errorState, CFont::kErrorBadHeader);
    }
    EXPECT_EQ(font.Load(dir.Join("missing.dat")), -1);
    EXPECT_EQ(font.errorState, CFont::kErrorUnreadable);

    // N = 65535 with 3 bytes of codes; no magic; a huge entry; compressed sizes past the end.
    EXPECT_EQ(LoadBytes({0xFF, 0xFF, 32, 32, 1, 2, 3}), -1);
    std::vector<uint8_t> noMagic = good;
    // Two glyphs put the magic at byte 8: four bytes of header, then two codes of two bytes.
    noMagic[8] = 'x';
    EXPECT_EQ(LoadBytes(noMagic), -1);
    // Builds a file with one glyph and one entry, valid up to the record, so that a refusal comes
    // from the entry given.
    auto withEntry = [&](Cz20Entry e, size_t streamBytes) {
        std::vector<uint8_t> f = {1, 0, 32, 32, 0x60, 0x82, 'c', 'z', '2', '0', 1, 0, 0, 0};
        uint8_t rec[16];
        WriteCz20Entry(e, rec);
        f.insert(f.end(), rec, rec + 16);
        f.insert(f.end(), streamBytes, 0);
        return f;
    };
    // 32767 * 32767 * 4 is 4294705156 bytes, too big for a signed 32-bit size, while the
    // compressed size matches the 20 bytes present.
    Cz20Entry huge;
    huge.width = 32767;
    huge.height = 32767;
    huge.bytesPerPixel = 4;
    huge.compressedSize = 20;
    EXPECT_EQ(LoadBytes(withEntry(huge, 20)), -1);
    Cz20Entry past;
    past.width = 32;
    past.height = 32;
    past.bytesPerPixel = 1;
    past.compressedSize = 500;
    EXPECT_EQ(LoadBytes(withEntry(past, 100)), -1);
    // The same font object still loads a good file after all these refusals.
    EXPECT_EQ(LoadBytes(good), 0);

    // W = 40 and W = H = 255: the glyph is clipped to the texture; glyph bytes past the image read as 0.
    for (int size : {40, 255}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(LoadBytes(tk::QrFontFile({0x8260, 0x8261}, size, size)), 0);
        // At size 40 the image shrinks from 3200 bytes to 1607, and the second glyph starts at
        // 1600, leaving it 7 bytes.
        font.pixels.resize(font.pixels.size() / 2 + 7); // the second glyph runs past the image
        Tex t(d3d::kFmtA8R8G8B8);
        EXPECT_EQ(font.DrawGlyph(0x8261, t.t), 0);
        EXPECT_EQ(font.DrawGlyph(0x8260, t.t), 0);
    }
}

} // namespace

// Picture files into image slots and records: BMP depths and row orders, the alpha and trim fields, TGA,
// BJR, the fixed-format loaders and plain readers, and hostile files.
#include "engine/shell/images/imgfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/imgsave.h"
#include "engine/shell/images/tone.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"
#include "engine/shell/images/tests/grp_fixture.h"
#include "platform/system/gcc_restrict.h"

namespace {

using tk::ImageBytes;

// Steps of 7 wrapped to a byte don't repeat within 256 values, so swapped rows, shifted bytes or
// padding taken for pixels show up as a difference.
ImageBytes Seq(size_t n, int start = 1) {
    ImageBytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(start + int(i) * 7);
    return v;
}
// A null buffer becomes an empty vector, so a picture that was not loaded fails a comparison
// instead of crashing the test.
ImageBytes Pix(const uint8_t* p, size_t n) {
    return p ? ImageBytes(p, p + n) : ImageBytes();
}
// Picks the record by the slot's format and returns its bytes top-down without padding. A cleared
// slot has format 0 and no pixels, so it gives an empty result.
ImageBytes SlotPixels(const BmpSlot& s) {
    switch (s.format) {
    case IMG_FORMAT_B:
        return Pix(s.b.pixels, IMG_PixelsB(&s.b));
    case IMG_FORMAT_F:
        return Pix(s.f.pixels, IMG_SizeF(&s.f));
    case IMG_FORMAT_T:
        return Pix(s.t.pixels, IMG_SizeT(&s.t));
    default:
        return {};
    }
}
// Taking the records also empties them, so each call returns only the boxes shown since the one
// before. Tests call it as well just to discard old boxes.
std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
    return out;
}

class ImageFiles : public GrpFolderTest {};

// Pixels are given top-down and unpadded whatever the file's row order; the builder arranges them.
// For 4 bits the integer division bits / 8 is 0, so such a spec carries no pixel bytes.
tk::BmpSpec Bmp(int w, int h, int bits, bool topDown = false) {
    tk::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.topDown = topDown;
    s.pixels = Seq(size_t(w) * h * (bits / 8));
    return s;
}

// One row of the table: a file, the slot fields expected after loading it and the box it should
// raise.
struct LoadCase {
    const char* label;
    const char* name;
    ImageBytes file;
    int rc, used, format, alpha, trimX, trimY, logicalW, logicalH;
    ImageBytes pixels; // of the record of the slot's format, top-down
    const char* box;   // text expected in the one box, or nullptr for none
};

// Every case goes through the same loader, which picks BMP or TGA by the name's extension. BMP
// files carry the trim data in the two resolution fields, read only when reserved1 is set.
TEST_F(ImageFiles, LoadImageKeepsDepthRowOrderAndTrimFields) {
    tk::BmpSpec b24 = Bmp(3, 2, 24); // one padding byte a row, bottom-up
    tk::BmpSpec b32 = Bmp(2, 2, 32, true);
    tk::BmpSpec b8 = Bmp(5, 2, 8);
    b8.palette = Seq(8);
    b8.reserved1 = 1;
    // The low half is the trim position and the high half the logical size, so the slot gets trimX
    // 3 and logicalW 10, and from the next field trimY 4 and logicalH 20.
    b8.xPels = (10u << 16) | 3;
    b8.yPels = (20u << 16) | 4;
    b8.alpha = Seq(10, 100);
    tk::BmpSpec odd = Bmp(2, 1, 24);
    odd.reserved1 = 1;
    // 2834 pixels per metre is the common 72 dpi. With reserved1 set this loader still reads it as
    // trim data: position 2834 and, as the high half is 0, logical size 0.
    odd.xPels = odd.yPels = 2834;
    tk::BmpSpec b16 = Bmp(2, 2, 16);
    tk::BmpSpec b4 = Bmp(8, 2, 4);
    tk::TgaSpec t24{3, 2, 24, false, 2, 24, {}, -1, Seq(18)};
    tk::TgaSpec t32{2, 2, 32, true, 2, 24, {}, -1, Seq(16)};

    // The last two rows return 0 yet leave the slot marked as used, with no pixels in it. The .BBM
    // row returns 0 too, but frees the slot and shows no box.
    const LoadCase cases[] = {
        {"24-bit bottom-up", "a.bmp", tk::BuildBmp(b24), 1, 1, 2, 0, 0, 0, 3, 2, b24.pixels, nullptr},
        {"32-bit top-down", "b.bmp", tk::BuildBmp(b32), 1, 1, 3, 1, 0, 0, 2, 2, b32.pixels, nullptr},
        {"8-bit with alpha plane", "c.bmp", tk::BuildBmp(b8), 1, 1, 0, 1, 3, 4, 10, 20, b8.pixels, nullptr},
        {"2834 taken as trim", "d.bmp", tk::BuildBmp(odd), 1, 1, 2, 1, 2834, 2834, 0, 0, odd.pixels, nullptr},
        {"no extension is BMP", "noext", tk::BuildBmp(b24), 1, 1, 2, 0, 0, 0, 3, 2, b24.pixels, nullptr},
        {".BBM refused silently", "e.BBM", tk::BuildBmp(b24), 0, 0, 0, 0, 0, 0, 0, 0, {}, nullptr},
        {".TGA bottom-up", "f.TGA", tk::BuildTga(t24), 1, 1, 2, 0, 0, 0, 3, 2, t24.pixels, nullptr},
        {"TGA 32-bit top-down", "g.tga", tk::BuildTga(t32), 1, 1, 3, 1, 0, 0, 2, 2, t32.pixels, nullptr},
        {"16-bit warned", "h.bmp", tk::BuildBmp(b16), 0, 1, 0, 0, 0, 0, 0, 0, {}, "16BITハイカラー"},
        {"odd depth warned",
         "i.bmp",
         tk::BuildBmp(b4),
         0,
         1,
         0,
         0,
         0,
         0,
         0,
         0,
         {},
         "BIT数が異常です[i.bmp](4BIT?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Put(c.name, c.file);
        BmpSlot slot;
        // The slot starts out with a 24-bit picture, so a loader that fills another record and
        // forgets this one would leave it behind.
        IMG_CreateF(&slot.f, 4, 4); // a reload frees what the slot held
        slot.used = 1;
        EXPECT_EQ(IMG_LoadImage(c.name, &slot, nullptr), c.rc);
        EXPECT_EQ(slot.used, c.used);
        EXPECT_EQ(slot.format, c.format);
        EXPECT_EQ(slot.alpha, c.alpha);
        EXPECT_EQ(slot.trimX, c.trimX);
        EXPECT_EQ(slot.trimY, c.trimY);
        EXPECT_EQ(slot.logicalW, c.logicalW);
        EXPECT_EQ(slot.logicalH, c.logicalH);
        EXPECT_EQ(SlotPixels(slot), c.pixels);
        const auto boxes = Boxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        if (c.rc == 0) {
            EXPECT_EQ(slot.f.pixels, nullptr);
            EXPECT_EQ(slot.t.pixels, nullptr);
            EXPECT_EQ(slot.b.pixels, nullptr);
        }
    }
}

// The alpha plane is compared as 10 packed bytes although the colour rows of 5 pixels take 8 bytes
// each in the file, so row padding must not get into it.
TEST_F(ImageFiles, EightBitAlphaPlaneAndPaletteFollowTheFileLayout) {
    tk::BmpSpec s = Bmp(5, 2, 8); // 8-byte rows in the file
    s.palette = Seq(1028);        // longer than a palette: the first 1024 bytes count
    s.reserved1 = 1;
    s.alpha = Seq(10, 100);
    Put("c.bmp", tk::BuildBmp(s));
    BmpSlot slot;
    ASSERT_EQ(IMG_LoadImage("c.bmp", &slot, nullptr), 1);
    EXPECT_EQ(Pix(slot.b.alpha, 10), s.alpha);
    EXPECT_EQ(Pix(slot.b.palette, 1024), ImageBytes(s.palette.begin(), s.palette.begin() + 1024));

    // A short palette leaves the rest zero.
    s.palette = Seq(8);
    Put("c.bmp", tk::BuildBmp(s));
    // The slot still holds the full palette of the first load; the zeros checked below prove that
    // the new one doesn't let old entries through.
    ASSERT_EQ(IMG_LoadImage("c.bmp", &slot, nullptr), 1);
    EXPECT_EQ(Pix(slot.b.palette, 8), s.palette);
    EXPECT_EQ(slot.b.palette[8], 0);
    EXPECT_EQ(slot.b.palette[1023], 0);
}

// Editors write the 108- and 124-byte info headers, whose channel masks and colour space sit where a
// 40-byte file has its palette.
TEST_F(ImageFiles, ThePaletteFollowsTheInfoHeaderTheFileDeclares) {
    tk::BmpSpec s = Bmp(3, 2, 8);
    s.palette = Seq(16, 40); // four entries
    s.pixels = {0, 1, 2, 3, 2, 1};
    for (uint32_t info : {40u, 108u, 124u}) {
        SCOPED_TRACE(info);
        s.infoSize = info;
        const ImageBytes file = tk::BuildBmp(s);
        // 14 bytes of file header, the info header, four palette entries of 4 bytes and two rows
        // of 3 pixels padded to 4. This pins the builder, so the palette really moves with the
        // header size.
        ASSERT_EQ(file.size(), 14 + info + 16 + 2 * 4);
        Put("p.bmp", file);
        BmpSlot slot;
        ASSERT_EQ(IMG_LoadImage("p.bmp", &slot, nullptr), 1);
        EXPECT_EQ(Pix(slot.b.palette, 16), s.palette);
        EXPECT_EQ(slot.b.palette[16], 0);
        EXPECT_EQ(Pix(slot.b.pixels, 6), s.pixels);
        BmpF f;
        ASSERT_EQ(IMG_LoadBmpAsF("p.bmp", &f, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        // The 24-bit loader resolves every index through the palette and keeps the first three
        // bytes of the entry, so a palette read from the wrong place gives wrong colours here.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Pix(f.pixels + i * 3, 3), Pix(s.palette.data() + s.pixels[i] * 4, 3));
        // Starts at -1 so that the 0 expected for this four-entry palette must have been written
        // by the reader.
        int is256 = -1;
        BmpB b;
        // This reader takes a path from the game folder, while the two loaders above look up a
        // bare name in the picture folder.
        ASSERT_EQ(IMG_LoadBmpB("grp/p.bmp", &b, &is256), 1);
        EXPECT_EQ(Pix(b.palette, 16), s.palette);
        EXPECT_EQ(is256, 0);
        IMG_FreeF(&f);
        IMG_FreeB(&b);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Rows that are not stored plainly (run-length, JPEG, PNG, bit fields where the depth has none or in
// another layout) would decode as garbage: such a picture is refused as one that cannot be read.
TEST_F(ImageFiles, CompressedBmpRowsAreRefused) {
    // 4 x 2, 8 bits, run-length: a run of four 1s, end of line, four 2s, end of line, end of picture.
    tk::BmpSpec rle8 = Bmp(4, 2, 8);
    rle8.palette = Seq(12);
    // Compression codes of the BMP format: 1 is run-length for 8 bits, 3 bit fields, 4 JPEG and 5
    // PNG.
    rle8.compression = 1;
    rle8.stored = {4, 1, 0, 0, 4, 2, 0, 0, 0, 1};
    tk::BmpSpec fields24 = Bmp(2, 2, 24);
    fields24.compression = 3;
    // The palette field is used to place the three 4-byte channel masks that follow a 40-byte
    // header.
    fields24.palette = ImageBytes(12, 0);
    tk::BmpSpec jpeg = Bmp(2, 2, 24);
    jpeg.compression = 4;
    jpeg.stored = {0xFF, 0xD8, 0xFF, 0xD9};
    tk::BmpSpec png = Bmp(2, 2, 32);
    png.compression = 5;
    png.stored = {0x89, 'P', 'N', 'G'};
    tk::BmpSpec rgba32 = Bmp(2, 2, 32); // masks in the order R, G, B, A
    rgba32.compression = 3;
    rgba32.palette = ImageBytes(12, 0);
    // A red mask of 0x000000FF puts red in the first byte, while the records keep blue first.
    // Loading these rows as they are would swap red and blue.
    tk::Poke32(rgba32.palette, 0, 0x000000FF);
    tk::Poke32(rgba32.palette, 4, 0x0000FF00);
    tk::Poke32(rgba32.palette, 8, 0x00FF0000);
    const struct {
        const char* name;
        tk::BmpSpec spec;
    } cases[] = {{"rle8.bmp", rle8},
                 {"fields24.bmp", fields24},
                 {"jpeg.bmp", jpeg},
                 {"png.bmp", png},
                 {"rgba32.bmp", rgba32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, tk::BuildBmp(c.spec));
        BmpSlot slot;
        EXPECT_EQ(IMG_LoadImage(c.name, &slot, nullptr), 0);
        EXPECT_EQ(slot.used, 0);
        EXPECT_EQ(SlotPixels(slot), ImageBytes());
        BmpT t;
        EXPECT_EQ(IMG_LoadBmpAsT(c.name, &t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(t.pixels, nullptr);
        const std::string refused = std::string(c.name) + "の読み込みに失敗しました";
        // Two identical boxes, one from the slot loader and one from the 32-bit loader: both
        // refuse the file and each reports it once.
        EXPECT_EQ(Boxes(), (std::vector<std::string>{refused, refused}));
    }

    // Bit fields in the standard layout, in the masks after a 40-byte header or inside a 124-byte one,
    // describe the plain rows.
    tk::BmpSpec bgra = Bmp(2, 2, 32, true);
    bgra.compression = 3;
    bgra.palette = ImageBytes(12, 0);
    // Red in the third byte, green in the second and blue in the first is the byte order of a
    // plain 32-bit row, so the rows can be taken as stored.
    tk::Poke32(bgra.palette, 0, 0x00FF0000);
    tk::Poke32(bgra.palette, 4, 0x0000FF00);
    tk::Poke32(bgra.palette, 8, 0x000000FF);
    tk::BmpSpec v5 = Bmp(2, 2, 32);
    v5.compression = 3;
    // The 124-byte header has room for the masks itself, so nothing is placed after it.
    v5.infoSize = 124;
    for (const tk::BmpSpec& s : {bgra, v5}) {
        Put("fields.bmp", tk::BuildBmp(s));
        BmpSlot slot;
        ASSERT_EQ(IMG_LoadImage("fields.bmp", &slot, nullptr), 1);
        EXPECT_EQ(SlotPixels(slot), s.pixels);
    }
    EXPECT_TRUE(Boxes().empty());
}

// A TGA file as other tools write it: an image ID after the header and, for a true-colour picture, a
// colour map of 24-bit entries it does not use.
ImageBytes WithIdAndMap(ImageBytes tga, const ImageBytes& id, const ImageBytes& unusedMap) {
    // Header bytes of a TGA: 0 is the ID length, 1 tells whether a colour map follows, 5 and 6
    // count its entries and 7 gives the bits per entry.
    tga[0] = uint8_t(id.size());
    ImageBytes extra = id;
    // With an empty map the file's own map fields stay untouched. The 8-bit case needs this, as
    // its real map then simply follows the ID.
    if (!unusedMap.empty()) {
        tga[1] = 1;
        tk::Poke16(tga, 5, uint32_t(unusedMap.size() / 3));
        tga[7] = 24;
        extra.insert(extra.end(), unusedMap.begin(), unusedMap.end());
    }
    // The header is 18 bytes long; the ID comes right after it and the colour map after the ID, so
    // a reader must skip both to reach the pixels.
    tga.insert(tga.begin() + 18, extra.begin(), extra.end());
    return tga;
}

TEST_F(ImageFiles, TgaImageIdAndColourMapOfOtherToolsAreSkipped) {
    const ImageBytes id = {'m', 'a', 'd', 'e', ' ', 'e', 'l', 's', 'e', 'w', 'h', 'e', 'r', 'e'};
    const tk::TgaSpec t24{3, 2, 24, false, 2, 24, {}, -1, Seq(18)};
    const tk::TgaSpec t32{2, 2, 32, true, 2, 24, {}, -1, Seq(16)};
    const tk::TgaSpec t8{3, 2, 8, false, 1, 24, Seq(6), -1, {0, 1, 1, 0, 1, 0}};
    struct Case {
        const char* label;
        const tk::TgaSpec& spec;
        ImageBytes id, map;
        int format;
    };
    const Case cases[] = {
        {"24-bit with an ID", t24, id, {}, 2},
        {"32-bit with an ID", t32, id, {}, 3},
        {"24-bit with a colour map", t24, {}, Seq(12, 200), 2},
        {"32-bit with both", t32, id, Seq(6, 90), 3},
        {"8-bit with an ID", t8, id, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put("id.tga", WithIdAndMap(tk::BuildTga(c.spec), c.id, c.map));
        BmpSlot slot;
        ASSERT_EQ(IMG_LoadImage("id.tga", &slot, nullptr), 1);
        EXPECT_EQ(slot.format, c.format);
        EXPECT_EQ(SlotPixels(slot), c.spec.pixels);
        // An 8-bit picture does use its map, so the first entry is checked as well: a loader that
        // doesn't step over the ID would read it from the ID text.
        if (c.format == 0) {
            EXPECT_EQ(Pix(slot.b.palette, 3), ImageBytes(c.spec.map.begin(), c.spec.map.begin() + 3));
        }
    }
    // An ID longer than what follows it is a cut file.
    ImageBytes cut = WithIdAndMap(tk::BuildTga(t24), id, {});
    // Leaves the header, the 14-byte ID and 10 of the 18 pixel bytes. The size check must count
    // the ID, or the missing pixels would go unnoticed.
    cut.resize(18 + id.size() + 10);
    Put("cut.tga", cut);
    BmpSlot slot;
    EXPECT_EQ(IMG_LoadImage("cut.tga", &slot, nullptr), 0);
}

// A map of 32-bit entries makes the picture count as one with alpha; 24-bit entries get an opaque
// fourth byte of 255 and no alpha flag.
TEST_F(ImageFiles, TgaColourMapsGivePaletteAndAlpha) {
    struct {
        int entryBits;
        int entries;
        bool topDown;
        int alpha;
    } cases[] = {{24, 2, false, 0}, {32, 2, true, 1}, {32, 300, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        tk::TgaSpec t{3,
                      2,
                      8,
                      c.topDown,
                      1,
                      c.entryBits,
                      Seq(size_t(c.entries) * (c.entryBits / 8)),
                      -1,
                      {0, 1, 1, 0, 1, 0}};
        Put("p.tga", tk::BuildTga(t));
        BmpSlot slot;
        ASSERT_EQ(IMG_LoadImage("p.tga", &slot, nullptr), 1);
        EXPECT_EQ(slot.format, 0);
        EXPECT_EQ(slot.alpha, c.alpha);
        EXPECT_EQ(SlotPixels(slot), t.pixels);
        // The slot's palette has 256 entries, so of a map with 300 only the first 256 are kept.
        // The pixels still have to be found behind all 300.
        const int n = std::min(c.entries, 256);
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = t.map.data() + i * (c.entryBits / 8);
            const uint8_t* p = slot.b.palette + i * 4;
            ASSERT_EQ(p[0], e[0]);
            ASSERT_EQ(p[1], e[1]);
            ASSERT_EQ(p[2], e[2]);
            ASSERT_EQ(p[3], c.entryBits == 24 ? 255 : e[3]);
        }
        if (n < 256) {
            // The 255 fill applies to entries the file has; the rest of the palette stays zero,
            // its fourth byte included.
            EXPECT_EQ(slot.b.palette[n * 4 + 3], 0);
        }
    }
}

// Each hostile file: refused with one box, result 0 and a free slot.
TEST_F(ImageFiles, HostileFilesAreRefusedWithoutLoadingAnything) {
    std::vector<std::pair<std::string, ImageBytes>> files;
    const ImageBytes good24 = tk::BuildBmp(Bmp(3, 4, 24));
    // 54 bytes are the file header and a 40-byte info header together, so each of these files ends
    // before its headers do.
    for (size_t n = 1; n < 54; ++n)
        files.push_back(
            {"short" + std::to_string(n) + ".bmp", ImageBytes(good24.begin(), good24.begin() + n)});
    // Changes one 32-bit field of a good 3 x 4 picture, so each file has a single fault: offset 10
    // is where the pixels start, 18 the width and 22 the height.
    auto patched = [&](const char* label, size_t at, uint32_t v) {
        ImageBytes b = good24;
        tk::Poke32(b, at, v);
        files.push_back({label, b});
    };
    patched("off0.bmp", 10, 0);
    patched("off53.bmp", 10, 53);
    // The good file has 54 + 4 * 12 = 102 bytes, so this offset of 103 lies beyond its end.
    patched("offpast.bmp", 10, uint32_t(good24.size() + 1));
    patched("w0.bmp", 18, 0);
    patched("wneg.bmp", 18, 0xFFFFFFFFu);
    // Three bytes a pixel at this width overflow 32 bits, so the range must be checked before a
    // row size is computed.
    patched("whuge.bmp", 18, 0x7FFFFFFFu);
    patched("wover.bmp", 18, 16385);
    patched("h0.bmp", 22, 0);
    // A negative height means top-down rows. This value has no positive counterpart in 32 bits, so
    // it can't simply be negated; the next one is negated to 16385 and is too large.
    patched("hmin.bmp", 22, 0x80000000u);
    patched("hover.bmp", 22, uint32_t(-16385));
    // 1000 rows of 12 bytes would need 12000 bytes, while the file holds 48 bytes of pixels.
    patched("hrows.bmp", 22, 1000); // rows past the end
    files.push_back({"lastrow.bmp", ImageBytes(good24.begin(), good24.end() - 1)});
    tk::BmpSpec a8 = Bmp(5, 2, 8);
    // Announces an alpha plane, so the file is no longer complete when its last byte is cut off,
    // although all colour rows are there.
    a8.reserved1 = 1;
    a8.alpha = Seq(10);
    const ImageBytes withAlpha = tk::BuildBmp(a8);
    files.push_back({"alphashort.bmp", ImageBytes(withAlpha.begin(), withAlpha.end() - 1)});
    const ImageBytes tga = tk::BuildTga({2, 2, 24, false, 2, 24, {}, -1, Seq(12)});
    for (size_t n = 1; n < 18; ++n)
        files.push_back({"short" + std::to_string(n) + ".tga", ImageBytes(tga.begin(), tga.begin() + n)});
    files.push_back({"pixshort.tga", ImageBytes(tga.begin(), tga.end() - 1)});
    // The map holds 8 bytes, but 200 entries of 4 bytes are announced, 800 in all.
    files.push_back({"mappast.tga", tk::BuildTga({2, 2, 8, false, 1, 32, Seq(8), 200, Seq(4)})});
    for (int depth : {16, 0, 15}) {
        ImageBytes b = tga;
        b[16] = uint8_t(depth);
        files.push_back({"depth" + std::to_string(depth) + ".tga", b});
    }
    for (int w : {0, 16385}) {
        ImageBytes b = tga;
        tk::Poke16(b, 12, uint32_t(w));
        // GCC 12 reads this inlined join as an overlapping copy (see gcc_restrict.h).
        ORR_GCC_RESTRICT_OFF
        files.push_back({"w" + std::to_string(w) + ".tga", b});
        ORR_GCC_RESTRICT_ON
    }

    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Put(name, bytes);
        BmpSlot slot;
        EXPECT_EQ(IMG_LoadImage(name.c_str(), &slot, nullptr), 0);
        EXPECT_EQ(slot.used, 0);
        EXPECT_EQ(SlotPixels(slot), ImageBytes());
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // The whole text is compared, so the box must name exactly this file and nothing may
        // follow the message.
        EXPECT_EQ(boxes[0], name + "の読み込みに失敗しました");
    }
}

// Types 9 and 10 are the run-length forms of colour-mapped and true-colour pictures. The loader
// explains the reason in one box and the general failure follows in a second, in that order.
TEST_F(ImageFiles, CompressedTgaIsNamedThenRefused) {
    for (uint8_t type : {9, 10}) {
        ImageBytes b = tk::BuildTga({2, 2, 24, false, type, 24, {}, -1, Seq(12)});
        Put("rle.tga", b);
        BmpSlot slot;
        EXPECT_EQ(IMG_LoadImage("rle.tga", &slot, nullptr), 0);
        EXPECT_EQ(slot.used, 0);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], "このライブラリは、圧縮TGAをサポートしていません");
        EXPECT_EQ(boxes[1], "rle.tgaの読み込みに失敗しました");
    }
}

// The file name is the key of the scrambling, so a picture comes back only when it is loaded under
// the name it was written with.
TEST_F(ImageFiles, BjrRoundTripsThroughTheWriterUnderItsOwnNameOnly) {
    for (int h : {1, 2, 3, 600, 601, 7919}) {
        SCOPED_TRACE(h);
        const int w = h > 600 ? 2 : 3;
        tk::BmpSpec s = Bmp(w, h, 24);
        // Random bytes don't repeat the way the Seq pattern does after 256 bytes, so misplaced
        // data can't match by chance. The height as seed keeps each run the same.
        s.pixels = tk::RandomBytes(size_t(w) * h * 3, uint32_t(h));
        Put("src.bmp", tk::BuildBmp(s));
        ASSERT_EQ(IMG_WriteBjr("Pic.bjr", "src.bmp", "grp"), 0);
        // The testkit builder scrambles the same way as the writer.
        const ImageBytes built = tk::BuildBjr("Pic.bjr", w, h, s.pixels);
        const std::string written = Read("Pic.bjr");
        // Only the data after the 54 header bytes is compared; header fields may differ between
        // the builder and the writer.
        EXPECT_EQ(std::string(built.begin() + 54, built.end()), written.substr(54));
        BmpSlot slot;
        ASSERT_EQ(IMG_LoadImage("Pic.bjr", &slot, nullptr), 1);
        EXPECT_EQ(slot.format, 2);
        EXPECT_EQ(SlotPixels(slot), s.pixels);
        // The same bytes under a name that differs only in case still load, because the header is
        // readable, but the pixels come out wrong: the key uses the name as spelled.
        if (h == 600) {
            Put("pic.BJR", ImageBytes(written.begin(), written.end()));
            ASSERT_EQ(IMG_LoadImage("pic.BJR", &slot, nullptr), 1);
            EXPECT_NE(SlotPixels(slot), s.pixels);
        }
    }
}

// The loaders for one fixed format share the file rules but not the treatment of alpha and trim:
// 32-bit multiplies the colours by alpha, 8-bit and 16-bit keep the alpha in a plane of its own.
TEST_F(ImageFiles, FixedFormatLoadersConvertAndReportTrim) {
    tk::BmpSpec s8 = Bmp(3, 2, 8);
    s8.palette = Seq(1024);
    s8.pixels = {0, 1, 2, 3, 4, 5};
    s8.reserved1 = 1;
    s8.xPels = s8.yPels = 2834;
    s8.alpha = {0, 128, 255, 64, 1, 200};
    Put("a8.bmp", tk::BuildBmp(s8));
    BmpT t;
    // The -1 values show whether a loader really wrote its results.
    int tx = -1, ty = -1, lw = -1, lh = -1, alpha = -1;
    ASSERT_EQ(IMG_LoadBmpAsT("a8.bmp", &t, &tx, &ty, &lw, &lh, &alpha, nullptr), 1);
    EXPECT_EQ(tx, 0); // 2834 is a plain resolution for this loader
    EXPECT_EQ(lw, 3);
    EXPECT_EQ(lh, 2);
    EXPECT_EQ(alpha, 1);
    for (int i = 0; i < 6; ++i) {
        const uint8_t* e = s8.palette.data() + s8.pixels[size_t(i)] * 4;
        const int a = s8.alpha[size_t(i)];
        // Pixel 1 has blue 29 and alpha 128: 29 * 128 >> 8 = 14. Even at alpha 255 a colour loses
        // one, as pixel 2 shows with 57 * 255 >> 8 = 56.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.pixels[i * 4 + c], std::min(255, e[c] * a >> 8));
        EXPECT_EQ(t.pixels[i * 4 + 3], a);
    }
    BmpB b;
    ASSERT_EQ(IMG_LoadBmpAsB("a8.bmp", &b, &tx, &ty, &lw, &lh, &alpha, nullptr), 1);
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(Pix(b.alpha, 6), s8.alpha);
    BmpH h;
    ASSERT_EQ(IMG_LoadBmpAsH("a8.bmp", &h, &tx, &ty, &lw, &lh, &alpha, nullptr), 1);
    EXPECT_EQ(tx, 2834); // this one takes the fields as stored
    EXPECT_EQ(Pix(h.alpha, 6), s8.alpha);
    // Pixel 1 uses palette entry 1, bytes 4 to 6 in the order blue, green, red, so they are passed
    // in reverse. The colour isn't scaled by the alpha here.
    EXPECT_EQ(h.pixels[1], IMG_PackH(s8.palette[6], s8.palette[5], s8.palette[4]));

    tk::BmpSpec s24 = Bmp(3, 2, 24);
    Put("f.bmp", tk::BuildBmp(s24));
    ASSERT_EQ(IMG_LoadBmpAsT("f.bmp", &t, nullptr, nullptr, nullptr, nullptr, &alpha, nullptr), 1);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(t.pixels[3], 255); // opaque fourth byte
    EXPECT_EQ(t.pixels[4], s24.pixels[3]);
    // Empties the box record, so the count below belongs to the refused 8-bit load alone.
    Boxes();
    EXPECT_EQ(IMG_LoadBmpAsB("f.bmp", &b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "BMPデータのBIT数が異常です[f.bmp](24BIT?)");
}

// These readers take a path instead of a bare name, with either slash, and accept just the depth
// in their name. They don't convert a file of another depth but refuse it.
TEST_F(ImageFiles, PlainReadersTakeOneDepth) {
    Put("p24.bmp", tk::BuildBmp(Bmp(3, 2, 24)));
    Put("p16.bmp", tk::BuildBmp(Bmp(3, 2, 16)));
    BmpT t;
    BmpF f;
    BmpH h;
    EXPECT_EQ(IMG_ReadBmp24F("grp/p24.bmp", &f), 1);
    EXPECT_EQ(IMG_ReadBmp24T("grp\\p24.bmp", &t), 1);
    EXPECT_EQ(IMG_ReadBmp24H("grp/p24.bmp", &h), 1);
    ASSERT_EQ(IMG_ReadBmp16H("grp/p16.bmp", &h), 1);
    // Bytes 1 and 8 form the word 0x0801, low byte first; it isn't repacked for the current 16-bit
    // layout.
    EXPECT_EQ(h.pixels[0], 1 | (8 << 8)); // words as stored
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(IMG_ReadBmp32T("grp/p24.bmp", &t), 0);
    EXPECT_EQ(IMG_ReadBmp8F("grp/p24.bmp", &f), 0);
    EXPECT_EQ(IMG_ReadBmp24F("grp/none.bmp", &f), 0);
    EXPECT_EQ(IMG_ReadBmp8B("grp/none.bmp", nullptr), 0);
    // Four calls above fail but only three boxes are expected: of the two reads of a file that
    // doesn't exist, just one raises a box.
    const std::vector<std::string> want = {"BMPデータが３２ビットではありません[grp/p24.bmp]",
                                           "BMPデータが８ビットではありません[grp/p24.bmp]",
                                           "ファイルが無いでぇ"};
    EXPECT_EQ(Boxes(), want);
    tk::BmpSpec s32 = Bmp(2, 2, 32);
    Put("p32.bmp", tk::BuildBmp(s32));
    ASSERT_EQ(IMG_ReadBmp32H("grp/p32.bmp", &h), 1);
    ASSERT_NE(h.alpha, nullptr);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = s32.pixels.data() + i * 4;
        // The record stores blue first, so the bytes are passed in reverse to the packer; the
        // fourth byte goes to the separate alpha plane.
        EXPECT_EQ(h.pixels[i], IMG_PackH(p[2], p[1], p[0]));
        EXPECT_EQ(h.alpha[i], p[3]);
    }
    // The 24-bit fixed loader unscrambles a ".bjr" name.
    const ImageBytes px = tk::RandomBytes(3 * 5 * 3, 9);
    Put("k.bjr", tk::BuildBjr("k.bjr", 3, 5, px));
    ASSERT_EQ(IMG_LoadBmpAsF("k.bjr", &f, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Pix(f.pixels, IMG_SizeF(&f)), px);
    // The first call looks up a bare name in the picture folder, the next two take a path from the
    // game folder. A file that can't be found has depth 0.
    EXPECT_EQ(IMG_GetBmpDepth("p16.bmp"), 16);
    EXPECT_EQ(IMG_GetBmpFileDepth("grp/p24.bmp"), 24);
    EXPECT_EQ(IMG_GetBmpFileDepth("grp/none.bmp"), 0);
}

} // namespace

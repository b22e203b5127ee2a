// BMP writers, the alpha composing tools and their result codes.
#include "engine/shell/images/imgsave.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/imgfile.h"
#include "engine/shell/images/tone.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"
#include "engine/shell/images/tests/grp_fixture.h"

namespace {

using tk::ImageBytes;

// Each byte goes through uint8_t because plain char may be signed, and a byte such as 0xF9 would
// otherwise fill the higher bits. Bytes 36 F9 15 00 give 0x15F936 = 1440054. There is no bounds
// check.
uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
uint32_t Le16(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8;
}

class Writers : public GrpFolderTest {};

TEST_F(Writers, TwentyFourBitFramesAreWrittenBottomUpAndPadded) {
    BmpF f;
    tk::RandomF(&f, 800, 600, 1);
    ASSERT_EQ(IMG_SaveBmpF("grp/frame.bmp", &f), 1);
    const std::string s = Read("frame.bmp");
    // 54 header bytes plus 600 rows of 800 * 3 = 2400 bytes, already a multiple of 4, so no
    // padding.
    ASSERT_EQ(s.size(), 1440054u);
    EXPECT_EQ(s.substr(0, 2), "BM");
    EXPECT_EQ(Le32(s, 2), 1440054u);
    EXPECT_EQ(Le32(s, 10), 54u);
    EXPECT_EQ(Le32(s, 14), 40u);
    EXPECT_EQ(Le32(s, 22), 600u);
    EXPECT_EQ(Le16(s, 26), 1u);
    EXPECT_EQ(Le16(s, 28), 24u);
    EXPECT_EQ(Le32(s, 34), 1440000u);
    EXPECT_EQ(Le32(s, 38), 2880u);
    EXPECT_EQ(Le32(s, 42), 2880u);
    EXPECT_EQ(s.substr(54, 2400), std::string(f.pixels + 599 * 2400, f.pixels + 600 * 2400));
    BmpF back;
    ASSERT_EQ(IMG_ReadBmp24F("grp/frame.bmp", &back), 1);
    EXPECT_EQ(ImageBytes(back.pixels, back.pixels + IMG_SizeF(&back)),
              ImageBytes(f.pixels, f.pixels + IMG_SizeF(&f)));

    // Three pixels take 9 bytes, so each row is padded to 12 and the second stored row starts at
    // 54 + 12 = 66.
    BmpF narrow;
    tk::RandomF(&narrow, 3, 2, 2);
    ASSERT_EQ(IMG_SaveBmpF("grp/narrow.bmp", &narrow), 1);
    const std::string n = Read("narrow.bmp");
    ASSERT_EQ(n.size(), 54u + 2 * 12);
    EXPECT_EQ(n.substr(54 + 9, 3), std::string(3, '\0'));
    EXPECT_EQ(n.substr(66 + 9, 3), std::string(3, '\0'));
    EXPECT_EQ(n.substr(66, 9), std::string(narrow.pixels, narrow.pixels + 9)); // top row stored last
}

TEST_F(Writers, ThirtyTwoAndEightBitFilesAreTopDownAndReload) {
    BmpT t;
    tk::RandomT(&t, 5, 3, 7);
    ASSERT_EQ(IMG_SaveBmpT("grp/t.bmp", &t), 1);
    const std::string st = Read("t.bmp");
    EXPECT_EQ(st.size(), 54u + 60);
    EXPECT_EQ(int32_t(Le32(st, 22)), -3);
    EXPECT_EQ(Le32(st, 34), 60u);
    BmpT tb;
    ASSERT_EQ(IMG_ReadBmp32T("grp/t.bmp", &tb), 1);
    EXPECT_EQ(ImageBytes(tb.pixels, tb.pixels + 60), ImageBytes(t.pixels, t.pixels + 60));

    BmpB b;
    tk::RandomB(&b, 5, 3, false, 8);
    ASSERT_EQ(IMG_SaveBmpB("grp/b.bmp", &b), 1);
    const std::string sb = Read("b.bmp");
    // The 54-byte header and 256 palette entries of 4 bytes make 1078. Rows of 5 are padded to 8,
    // and loading has to drop that padding again.
    ASSERT_EQ(sb.size(), 1078u + 3 * 8);
    EXPECT_EQ(Le32(sb, 2), 1078u + 24);
    EXPECT_EQ(Le32(sb, 10), 1078u);
    EXPECT_EQ(Le32(sb, 46), 256u);
    EXPECT_EQ(Le16(sb, 28), 8u);
    BmpB bb;
    int is256 = -1;
    ASSERT_EQ(IMG_LoadBmpB("grp/b.bmp", &bb, &is256), 1);
    EXPECT_EQ(is256, 0);
    EXPECT_EQ(ImageBytes(bb.pixels, bb.pixels + 15), ImageBytes(b.pixels, b.pixels + 15));
    EXPECT_EQ(ImageBytes(bb.palette, bb.palette + 1024), ImageBytes(b.palette, b.palette + 1024));

    // An image that was never created is refused. The target already holds a good file, so a saver
    // that truncated it before checking its input would fail here.
    BmpF empty;
    EXPECT_EQ(IMG_SaveBmpF("grp/t.bmp", &empty), 0);
    EXPECT_EQ(Read("t.bmp"), st);
}

TEST_F(Writers, AFailedWriteLeavesTheOldFile) {
    Put("old.bmp", ImageBytes(100, 0x5A));
    BmpF f;
    tk::RandomF(&f, 100, 100, 3);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring it
    // turns the overrun into a write error that the saver can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 1000; // the file cannot grow past 1000 bytes: the write fails part-way
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept so that the limit and the signal handler are restored before any
    // expectation runs.
    const int rc = IMG_SaveBmpF("grp/old.bmp", &f);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Read("old.bmp"), std::string(100, 0x5A));
}

tk::BmpSpec Mask4x4() {
    tk::BmpSpec m;
    m.width = m.height = 4;
    m.bits = 24;
    const uint8_t a[16] = {7, 7, 7, 7, 7, 100, 249, 7, 7, 7, 50, 7, 0, 0, 0, 0};
    // The alpha value sits in the first byte, blue; the expected results depend on the tools
    // reading that byte.
    for (uint8_t v : a) m.pixels.insert(m.pixels.end(), {v, 0, 0});
    return m;
}

TEST_F(Writers, ComposeCutsToTheAlphaWithThresholdAndTrim) {
    tk::BmpSpec colour;
    colour.width = colour.height = 4;
    colour.bits = 24;
    colour.pixels = tk::RandomBytes(48, 5);
    Put("c.bmp", tk::BuildBmp(colour));
    Put("m.bmp", tk::BuildBmp(Mask4x4()));
    // The compose tools return 0 for success, the reverse of the savers and loaders, which return
    // 1.
    ASSERT_EQ(IMG_ComposeAlphaBmp("grp/c.bmp", "grp/m.bmp", "grp/out.bmp", 1, 0, 1, 1), 0);
    const std::string s = Read("out.bmp");
    EXPECT_EQ(Le16(s, 6), 1u);
    // Alpha is left at (1,1), (2,1) and (2,2), so the picture is cut to the 2x2 box from (1,1).
    // Pixel (1,2) falls to 0 but stays, because the box spans it.
    EXPECT_EQ(Le32(s, 18), 2u);
    EXPECT_EQ(Le32(s, 22), 2u); // still bottom-up
    // The resolution fields carry the trim: full size in the high 16 bits, box offset in the low
    // 16. The loader turns (4 << 16) | 1 into logicalW 4 and trimX 1.
    EXPECT_EQ(Le32(s, 38), (4u << 16) | 1);
    EXPECT_EQ(Le32(s, 42), (4u << 16) | 1);
    EXPECT_EQ(Le32(s, 2), 54u + 16);
    BmpSlot slot;
    ASSERT_EQ(IMG_LoadImage("out.bmp", &slot, nullptr), 1);
    EXPECT_EQ(slot.format, 3);
    EXPECT_EQ(slot.trimX, 1);
    EXPECT_EQ(slot.trimY, 1);
    EXPECT_EQ(slot.logicalW, 4);
    // Picture pixels (1,1) a=100, (2,1) a=255 (from 249), (1,2) a=0 (from 7), (2,2) a=50.
    const int alphas[4] = {100, 255, 0, 50};
    const int at[4] = {5, 6, 9, 10};
    for (int i = 0; i < 4; ++i) {
        const int a = alphas[i];
        for (int c = 0; c < 3; ++c) {
            const int v = colour.pixels[size_t(at[i]) * 3 + c];
            // Colour is stored premultiplied: v = 200 with a = 100 gives 20000 >> 8 = 78. Alpha
            // 255 is separate because 200 * 255 >> 8 would darken an opaque 200 to 199.
            EXPECT_EQ(slot.t.pixels[i * 4 + c], a == 255 ? v : v * a >> 8);
        }
        EXPECT_EQ(slot.t.pixels[i * 4 + 3], a);
    }

    // An 8-bit picture gets an alpha plane; threshold clears the colour of transparent pixels.
    tk::BmpSpec c8;
    c8.width = c8.height = 4;
    c8.bits = 8;
    c8.palette = tk::RandomBytes(64, 2);
    c8.pixels = ImageBytes(16, 9);
    Put("c8.bmp", tk::BuildBmp(c8));
    ASSERT_EQ(IMG_ComposeAlphaBmp8("grp/c8.bmp", "grp/m.bmp", "grp/out8.bmp", 1, 0), 0);
    BmpSlot s8;
    ASSERT_EQ(IMG_LoadImage("out8.bmp", &s8, nullptr), 1);
    EXPECT_EQ(s8.alpha, 1);
    EXPECT_EQ(s8.trimX, 0);
    EXPECT_EQ(s8.logicalW, 4);
    EXPECT_EQ(s8.logicalH, 4);
    // The first two rows keep their full width, as this call does not trim. Alpha 7 falls to 0,
    // 249 rises to 255, and index 9 survives only where alpha is left.
    EXPECT_EQ(ImageBytes(s8.b.alpha, s8.b.alpha + 8), (ImageBytes{0, 0, 0, 0, 0, 100, 255, 0}));
    EXPECT_EQ(ImageBytes(s8.b.pixels, s8.b.pixels + 8), (ImageBytes{0, 0, 0, 0, 0, 9, 9, 0}));
    EXPECT_EQ(ImageBytes(s8.b.palette, s8.b.palette + 64), c8.palette);
}

TEST_F(Writers, ToolsReportTheirInputsByCode) {
    tk::BmpSpec c24;
    c24.width = c24.height = 4;
    c24.bits = 24;
    // Each variant differs from the valid picture in one property, and each case pairs it with a
    // usable partner, so a code has one cause.
    tk::BmpSpec wide = c24, top = c24, c8 = c24;
    wide.width = 5;
    top.topDown = true;
    c8.bits = 8;
    Put("c.bmp", tk::BuildBmp(c24));
    Put("wide.bmp", tk::BuildBmp(wide));
    Put("top.bmp", tk::BuildBmp(top));
    Put("c8.bmp", tk::BuildBmp(c8));
    Put("m.bmp", tk::BuildBmp(Mask4x4()));
    Put("bad.bmp", ImageBytes(20, 1));
    Put("empty.bmp", tk::BuildBmp(c24)); // all zero: no alpha anywhere
    const struct {
        const char* colour;
        const char* mask;
        int code;
    } cases[] = {{"c.bmp", "none.bmp", 1}, {"c.bmp", "bad.bmp", 2}, {"c.bmp", "c8.bmp", 3},
                 {"none.bmp", "m.bmp", 5}, {"bad.bmp", "m.bmp", 6}, {"c8.bmp", "m.bmp", 7},
                 {"wide.bmp", "m.bmp", 7}, {"top.bmp", "m.bmp", 7}, {"c.bmp", "empty.bmp", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.colour) + "+" + c.mask);
        const std::string cp = std::string("grp/") + c.colour, mp = std::string("grp/") + c.mask;
        EXPECT_EQ(IMG_ComposeAlphaBmp(cp.c_str(), mp.c_str(), "grp/o.bmp", 0, 0, 0, 1), c.code);
        EXPECT_EQ(Read("o.bmp"), "");
    }
    // For a mask it cannot read, the 8-bit tool returns 1 where the 24-bit tool returns 2.
    EXPECT_EQ(IMG_ComposeAlphaBmp8("grp/c8.bmp", "grp/bad.bmp", "grp/o.bmp", 0, 1), 1);
    EXPECT_EQ(IMG_ComposeAlphaBmp8("grp/c.bmp", "grp/m.bmp", "grp/o.bmp", 0, 1), 7);
    EXPECT_EQ(IMG_ComposeAlphaBmp8("grp/c8.bmp", "grp/empty.bmp", "grp/o.bmp", 0, 1), 4);
    EXPECT_EQ(IMG_ComposeAlphaBmp("grp/c.bmp", "grp/m.bmp", "nofolder/o.bmp", 0, 0, 0, 0), 10);
    EXPECT_EQ(IMG_WriteBjr("k.bjr", "none.bmp", "grp"), 1);
    EXPECT_EQ(IMG_WriteBjr("k.bjr", "bad.bmp", "grp"), 2);
    EXPECT_EQ(IMG_WriteBjr("k.bjr", "c8.bmp", "grp"), 3);
    // A missing source folder gives the same code as a missing picture.
    EXPECT_EQ(IMG_WriteBjr("k.bjr", "c.bmp", "nofolder"), 1);
    EXPECT_EQ(IMG_WriteBjr("sub/k.bjr", "c.bmp", "grp"), 11);
    // These failures show only in the return codes; a message box from any call above would fail
    // here.
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

} // namespace

/*
 * Checks the four picture records and the 16-bit pixel layouts. A record owns its buffers unless
 * it borrows them: create and copy first drop what the record held, and free or the destructor
 * releases owned memory but only detaches a borrowed frame. Failed creates must leave an empty
 * record, not the old picture. The layout tests work on the global FmtH, which IMG_SetFormatH
 * fills and the pack and unpack calls read, so they put layout 0 back afterwards.
 */
#include "engine/shell/images/img.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/debug.h"

namespace {

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i]) return false;
    return true;
}

static_assert(!std::is_copy_constructible_v<BmpT> && !std::is_copy_assignable_v<BmpH> &&
                  !std::is_copy_constructible_v<BmpB> && !std::is_copy_assignable_v<BmpF>,
              "a shallow copy of a record would free its buffers twice");

// The byte counts follow from 3 x 2 pixels without row padding: 24 for four bytes a pixel, 18 for
// three, 12 for two and 6 for an alpha plane.
TEST(ImageRecords, CreateGivesZeroFilledFlatBuffers) {
    BmpT t;
    BmpF f;
    BmpH h;
    BmpB b;
    ASSERT_EQ(IMG_CreateT(&t, 3, 2), 1);
    ASSERT_EQ(IMG_CreateF(&f, 3, 2), 1);
    ASSERT_EQ(IMG_CreateH(&h, 3, 2, 1), 1);
    ASSERT_EQ(IMG_CreateB(&b, 3, 2, 0), 1);
    EXPECT_TRUE(AllZero(t.pixels, 24));
    EXPECT_TRUE(AllZero(f.pixels, 18));
    EXPECT_TRUE(AllZero(reinterpret_cast<uint8_t*>(h.pixels), 12));
    ASSERT_NE(h.alpha, nullptr);
    EXPECT_TRUE(AllZero(h.alpha, 6));
    EXPECT_EQ(b.alpha, nullptr);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_TRUE(AllZero(b.palette, 1024)); // an 8-bit image drawn before its palette is loaded is black
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);

    // Creating again discards the old pixels.
    std::memset(f.pixels, 0xAB, 18);
    ASSERT_EQ(IMG_CreateF(&f, 2, 2), 1);
    EXPECT_TRUE(AllZero(f.pixels, 12));
}

// Each record first holds a valid 4 x 4 picture, so the test also shows that a refused size frees
// it. 70000 * 70000 is 4.9 billion and doesn't fit 32 bits; 16385 x 1 is small but too wide.
TEST(ImageRecords, RefusedSizesLeaveRecordEmpty) {
    plat::ScopedDebugCapture capture;
    const int sizes[][2] = {{0, 5}, {-1, 5}, {5, 0}, {70000, 70000}, {16385, 1}};
    for (const auto& s : sizes) {
        BmpT t;
        ASSERT_EQ(IMG_CreateT(&t, 4, 4), 1);
        EXPECT_EQ(IMG_CreateT(&t, s[0], s[1]), 0);
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.height, 0);
        BmpB b;
        EXPECT_EQ(IMG_CreateB(&b, s[0], s[1], 1), 0);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(b.alpha, nullptr);
    }
    EXPECT_NE(capture.Text().find("IMG_CreateT"), std::string::npos);
    BmpF edge;
    EXPECT_EQ(IMG_CreateF(&edge, IMG_MAX_SIDE, 1), 1);
}

// The target's alpha plane follows the source, not what the target had: it disappears when the
// source has none and is created anew when the source has one.
TEST(ImageRecords, CopyHFollowsSourceAlphaPlane) {
    BmpH src, dst;
    ASSERT_EQ(IMG_CreateH(&src, 2, 2, 0), 1);
    src.pixels[3] = 0x1234;
    ASSERT_EQ(IMG_CreateH(&dst, 5, 5, 1), 1);
    ASSERT_EQ(IMG_CopyH(&dst, &src), 1);
    EXPECT_EQ(dst.alpha, nullptr);
    EXPECT_EQ(dst.width, 2);
    EXPECT_EQ(dst.pixels[3], 0x1234);
    EXPECT_NE(dst.pixels, src.pixels);

    ASSERT_EQ(IMG_CreateH(&src, 2, 1, 1), 1);
    src.alpha[1] = 200;
    ASSERT_EQ(IMG_CopyH(&dst, &src), 1);
    ASSERT_NE(dst.alpha, nullptr);
    EXPECT_NE(dst.alpha, src.alpha);
    EXPECT_EQ(dst.alpha[1], 200);
}

TEST(ImageRecords, CopyBIsDeepAndCopiesPalette) {
    BmpB src, dst;
    ASSERT_EQ(IMG_CreateB(&src, 4, 1, 1), 1);
    src.pixels[2] = 7;
    src.alpha[3] = 9;
    // Byte 1023 is the last of the 256 four-byte entries, so a copy that falls short is noticed.
    src.palette[1023] = 255;
    ASSERT_EQ(IMG_CopyB(&dst, &src), 1);
    EXPECT_EQ(dst.pixels[2], 7);
    EXPECT_EQ(dst.alpha[3], 9);
    EXPECT_EQ(dst.palette[1023], 255);
    EXPECT_NE(dst.palette, src.palette);
    // Copying an empty record empties the target.
    BmpB empty;
    EXPECT_EQ(IMG_CopyB(&dst, &empty), 0);
    EXPECT_EQ(dst.pixels, nullptr);
    EXPECT_EQ(dst.width, 0);
}

TEST(ImageRecords, RepeatedFreeLeavesRecordEmpty) {
    BmpH h;
    ASSERT_EQ(IMG_CreateH(&h, 2, 2, 1), 1);
    EXPECT_EQ(IMG_FreeH(&h), &h);
    EXPECT_EQ(IMG_FreeH(&h), &h);
    EXPECT_EQ(h.pixels, nullptr);
    EXPECT_EQ(h.alpha, nullptr);
    EXPECT_EQ(h.width, 0);
    EXPECT_EQ(h.height, 0);
}

// The frame memory belongs to the vector. Freeing, creating into, copying into or destroying a
// record that borrows it must leave both the memory and its contents alone.
TEST(ImageRecords, BorrowedPixelsAreDetachedNotFreed) {
    std::vector<uint8_t> frame(4 * 3 * 3, 0x5A);
    {
        BmpF f;
        ASSERT_EQ(IMG_BorrowF(&f, frame.data(), 4, 3), 1);
        EXPECT_TRUE(f.borrowed);
        IMG_FreeF(&f);
        EXPECT_EQ(f.pixels, nullptr);
        EXPECT_FALSE(f.borrowed);

        ASSERT_EQ(IMG_BorrowF(&f, frame.data(), 4, 3), 1);
        // Create into a borrowed record detaches and allocates its own buffer.
        ASSERT_EQ(IMG_CreateF(&f, 2, 2), 1);
        EXPECT_FALSE(f.borrowed);
        EXPECT_NE(f.pixels, frame.data());

        BmpF g;
        ASSERT_EQ(IMG_BorrowF(&g, frame.data(), 4, 3), 1);
        // The order is target first, source second: g lets go of the frame and receives a copy of
        // f's own 2 x 2 pixels.
        ASSERT_EQ(IMG_CopyF(&g, &f), 1); // copy into it detaches too
        EXPECT_NE(g.pixels, frame.data());

        BmpF h;
        ASSERT_EQ(IMG_BorrowF(&h, frame.data(), 4, 3), 1);
    } // h goes out of scope still borrowing: the frame stays
    for (uint8_t v : frame) ASSERT_EQ(v, 0x5A);
}

TEST(ImageRecords, MoveTransfersOwnership) {
    BmpT a;
    ASSERT_EQ(IMG_CreateT(&a, 2, 2), 1);
    uint8_t* p = a.pixels;
    BmpT b(std::move(a));
    EXPECT_EQ(b.pixels, p);
    // The moved-from record must be empty, or both destructors would free the same buffer.
    EXPECT_EQ(a.pixels, nullptr);
    EXPECT_EQ(a.width, 0);
    BmpT c;
    c = std::move(b);
    EXPECT_EQ(c.pixels, p);
    EXPECT_EQ(b.pixels, nullptr);
}

// The layout outlives a test, so it is set back to 5-5-5 even when an assertion ended the test
// early.
class FormatHTest : public ::testing::Test {
  protected:
    void TearDown() override { IMG_SetFormatH(0); }
};

TEST_F(FormatHTest, LayoutsPackAndUnpack) {
    uint8_t r, g, b;
    ASSERT_EQ(IMG_SetFormatH(1), 1);
    // In 5-6-5 all six green bits are set: 63 << 2 = 252. Unpacking leaves the low bits zero, so
    // full channels come back as 248 or 252, not 255.
    IMG_UnpackH(0x07E0, &r, &g, &b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 252);
    EXPECT_EQ(b, 0);
    IMG_UnpackH(0xFFFF, &r, &g, &b);
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 252);
    EXPECT_EQ(b, 248);
    EXPECT_EQ(IMG_PackH(255, 255, 255), 0xFFFF);

    ASSERT_EQ(IMG_SetFormatH(0), 1);
    // The same word read as 5-5-5 has only bits 5 to 9 in green, 31 << 3 = 248; bit 10 now belongs
    // to red and gives 1 << 3 = 8.
    IMG_UnpackH(0x07E0, &r, &g, &b);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(g, 248);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(IMG_PackH(255, 255, 255), 0x7FFF); // bit 15 stays 0

    ASSERT_EQ(IMG_SetFormatH(2), 1);
    EXPECT_EQ(IMG_PackH(255, 0, 255), 0x0F0F);
    EXPECT_EQ(IMG_UnpackG(0x00F0), 240);
}

// For layout 1 the joined masks are 0xF81F for red and blue, 0xF81F07E0 with green in the low half
// and 0x07E0F81F with green in the high half. They must be set anew with every layout change.
TEST_F(FormatHTest, DerivedMasksFollowChannelMasks) {
    struct {
        uint8_t kind;
        uint16_t r, g, b;
    } cases[] = {{0, 0x7C00, 0x03E0, 0x001F}, {1, 0xF800, 0x07E0, 0x001F}, {2, 0x0F00, 0x00F0, 0x000F}};
    for (const auto& c : cases) {
        IMG_SetFormatH(c.kind);
        EXPECT_EQ(FmtH.kind, c.kind);
        EXPECT_EQ(FmtH.maskR, c.r);
        EXPECT_EQ(FmtH.maskG, c.g);
        EXPECT_EQ(FmtH.maskB, c.b);
        EXPECT_EQ(FmtH.maskRB, uint32_t(c.r | c.b));
        EXPECT_EQ(FmtH.maskRB_G, (uint32_t(c.r | c.b) << 16) | c.g);
        EXPECT_EQ(FmtH.maskG_RB, (uint32_t(c.g) << 16) | c.r | c.b);
    }
}

// An unknown kind is stored and reported as accepted, but the masks, maxima and shifts stay those
// of the layout before it: here 5-6-5 with six green bits, so a maximum of 63 and a loss of 8 - 6
// = 2.
TEST_F(FormatHTest, UnknownKindKeepsChannelLayout) {
    IMG_SetFormatH(1);
    EXPECT_EQ(IMG_SetFormatH(3), 1);
    EXPECT_EQ(FmtH.kind, 3);
    EXPECT_EQ(FmtH.maskG, 0x07E0);
    EXPECT_EQ(FmtH.maxG, 63);
    EXPECT_EQ(FmtH.lossG, 2);
}

} // namespace

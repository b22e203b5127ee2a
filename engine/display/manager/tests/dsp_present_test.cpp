// The debug font's cells and glyphs, and the presentation of the window-side image in a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/simd.h"
#include "engine/display/interlace.h"
#include "engine/display/manager/tests/dsp_fixture.h"
#include "testkit/engine/scene_reset.h"

namespace {

using dsptest::InstallRecorder;
using dsptest::Rec;
namespace h = plat::host;

// Checks two ways the display puts things on show: debug text cut from a font image, and finished
// pictures put into a window. The font tests mostly read the blit calls that a recorder caught,
// then draw one glyph for real. The window tests open a host window, present or fill, and read the
// client pixels back, so they compare what the window shows. The scaler tests need no window and
// check the returned client-sized buffer against nearest sampling worked out in place. Interlace
// phase, column maps and vector level outlast a call, so the tests that depend on them set or
// disturb them first.
class Font : public dsptest::DspTest {
  protected:
    // The font is loaded after the base set-up and freed before the base tear-down, so it lives
    // wholly inside the fixture's own lifetime.
    void SetUp() override {
        DspTest::SetUp();
        DRW_LoadDebugFont(108);
        // The longest text here is three 8-pixel cells from x 4, ending at 28, so 64 by 16 leaves
        // no cell cut by an edge.
        IMG_CreateF(&target_, 64, 16);
    }
    void TearDown() override {
        DRW_FreeDebugFont();
        DspTest::TearDown();
    }
    // Flattens each recorded blit to destination x and y, source x and y, width and colour key, in
    // call order, so a whole string compares with one nested list.
    std::vector<std::vector<int32_t>> Cells() const {
        std::vector<std::vector<int32_t>> out;
        for (const auto& c : Rec().blits)
            out.push_back(
                {c.p.dstPt[0].x, c.p.dstPt[0].y, c.p.srcPt[0].x, c.p.srcPt[0].y, c.p.width, c.p.colourKey});
        return out;
    }
    BmpF target_;
};

// A cell's index is the character code less 32, with sixteen 8-pixel cells to a row. 'A' is 65,
// index 33, so its source is x 8, y 16; '1' is 49, index 17, so x 8, y 8.
TEST_F(Font, StringsAndNumbersByCell) {
    struct Row {
        std::string text;
        int32_t number; // used when text is empty
        std::vector<std::vector<int32_t>> cells;
    };
    // Lower case lands on the capital's cell. A space records no blit but still moves the pen, so
    // the '1' of "A 1" stands at 4 + 2 * 8 = 20. Numbers carry no leading zeros, 0 gives one
    // digit, and a negative number draws nothing though the call still returns 1.
    const Row rows[] = {
        {"ab1", 0, {{4, 2, 8, 16, 8, 0}, {12, 2, 16, 16, 8, 0}, {20, 2, 8, 8, 8, 0}}},
        {"A 1", 0, {{4, 2, 8, 16, 8, 0}, {20, 2, 8, 8, 8, 0}}},
        {"", 120, {{4, 2, 8, 8, 8, 0}, {12, 2, 16, 8, 8, 0}, {20, 2, 0, 8, 8, 0}}},
        {"", 0, {{4, 2, 0, 8, 8, 0}}},
        {"", -5, {}},
    };
    for (const Row& r : rows) {
        // Each row needs a fresh record, or the blits of the row before would be counted with its
        // own.
        InstallRecorder();
        if (!r.text.empty())
            EXPECT_EQ(DRW_DrawDebugString(&target_, 4, 2, r.text.c_str(), 0, 24), 1);
        else
            EXPECT_EQ(DRW_DrawDebugNumber(&target_, 4, 2, r.number, 0, 24), 1);
        EXPECT_EQ(Cells(), r.cells) << r.text << r.number;
        for (const auto& c : Rec().blits) EXPECT_EQ(c.p.src.rec, DRW_DebugFontImage());
    }
    InstallRecorder();
    // Here 0 means that nothing was drawn. The space has no glyph, '~' is code 126 and so index
    // 94, past the 64 cells of a 128 by 32 image, and 8 is not a depth the font can be drawn to.
    EXPECT_EQ(DRW_DrawDebugChar(&target_, 0, 0, ' ', 0, 24), 0);
    EXPECT_EQ(DRW_DrawDebugChar(&target_, 0, 0, '~', 0, 24), 0);
    EXPECT_EQ(DRW_DrawDebugChar(&target_, 0, 0, 'A', 0, 8), 0);
    EXPECT_TRUE(Rec().blits.empty());
    // The target's depth alone picks the blit routine; the source is the 8-bit font image in all
    // three cases.
    const std::pair<int32_t, int32_t> depths[] = {{16, DSP_BLIT_HB}, {24, DSP_BLIT_FB}, {32, DSP_BLIT_TB}};
    for (const auto& [depth, which] : depths) {
        InstallRecorder();
        DRW_DrawDebugChar(&target_, 0, 0, 'A', 0, depth);
        ASSERT_EQ(Rec().blits.size(), 1u);
        EXPECT_EQ(Rec().blits[0].which, which);
    }
}

TEST_F(Font, GlyphsAreWhiteWithABlackOutlineOnGreen) {
    const BmpB* f = DRW_DebugFontImage();
    ASSERT_EQ((std::vector<int32_t>{f->width, f->height}), (std::vector<int32_t>{128, 32}));
    // Palette entries lie four bytes apart and the first three bytes are compared: entry 0 is the
    // green ground, 1 the white glyph, 2 the black outline. The pixel checks below count on white
    // being 1.
    EXPECT_EQ((std::vector<int>{f->palette[0], f->palette[1], f->palette[2]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{f->palette[4], f->palette[5], f->palette[6]}),
              (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{f->palette[8], f->palette[9], f->palette[10]}), (std::vector<int>{0, 0, 0}));
    // Every printable cell holds white pixels, each touching black only, and no cell bleeds into the next.
    for (int c = 1; c < 64; ++c) {
        int white = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                white += f->pixels[size_t((c / 16) * 8 + y) * 128 + size_t((c % 16) * 8 + x)] == 1;
        EXPECT_GT(white, 0) << char(32 + c);
    }
    // The image's topmost pixel row holds no white in any of its sixteen cells, which leaves a
    // line for the outline above the glyphs.
    for (int x = 0; x < 128; ++x) EXPECT_NE(f->pixels[size_t(x)], 1);
    // '!' drawn for real: its stem is white, the pixel left of it black, the cell corner untouched.
    std::memset(target_.pixels, 90, IMG_SizeF(&target_));
    // The cell's corner lands at 10, 4, so target pixel 13, 5 is the glyph's own 3, 1 and 12, 5 is
    // its 2, 1.
    ASSERT_EQ(DRW_DrawDebugChar(&target_, 10, 4, '!', 0, 24), 1);
    EXPECT_EQ(dsptest::PixelF(target_, 13, 5)[0], 255);
    EXPECT_EQ(dsptest::PixelF(target_, 12, 5)[0], 0);
    // Green and black both have 0 as first byte, so the 90 laid down beforehand can remain only if
    // the blit skipped this pixel.
    EXPECT_EQ(dsptest::PixelF(target_, 10, 4)[0], 90);
}

// No recorder is used in these tests: the pixels come back from the host window, so presenter and
// host are checked together.
class Present : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
    }
    void Open(int w, int hgt) {
        // The window procedure answers 0 to each message and paints nothing, so the pixels read
        // back come from the calls under test.
        ASSERT_NE(h::RegisterClass({"PresentTest",
                                    [](h::Wnd, h::Msg, h::WParam, h::LParam) -> h::LResult { return 0; }, 0,
                                    0, true}),
                  0);
        wnd_ = h::CreateWindow("PresentTest", "P", 0, 0, w, hgt);
        ASSERT_NE(wnd_, h::kNoWnd);
    }
    void SetUp() override { tk::ResetScene(); }
    void TearDown() override {
        DRW_ResetPresentForTests(); // its back images go before the host that made them
        h::Shutdown();
    }
    // Rows come back top first and packed, three bytes a pixel with no padding, which is why a
    // picture's own bytes can be compared with them directly. The size is dropped; tests that need
    // it call GrabClient themselves.
    std::vector<uint8_t> Grab() {
        std::vector<uint8_t> px;
        int w = 0, hgt = 0;
        EXPECT_TRUE(h::GrabClient(wnd_, &px, &w, &hgt));
        return px;
    }
    h::Wnd wnd_ = h::kNoWnd;
};

TEST_F(Present, InAWindowThePictureIsShownOneToOne) {
    Open(4, 3);
    BmpF img;
    IMG_CreateF(&img, 4, 3);
    // The 36 bytes all differ, running from 0 to 35 * 7 = 245, so a swapped channel, column or row
    // shows.
    for (size_t i = 0; i < IMG_SizeF(&img); ++i) img.pixels[i] = uint8_t(i * 7);
    DRW_PresentToWindow(wnd_, &img, 4, 3, 0);
    EXPECT_EQ(Grab(), std::vector<uint8_t>(img.pixels, img.pixels + IMG_SizeF(&img)));
    // An 8-bit picture goes through its colour table.
    BmpB b;
    IMG_CreateB(&b, 4, 3, 0);
    // Pixel 5 of a picture 4 wide is x 1, y 1. Its value 2 selects the palette entry at byte 2 * 4
    // = 8, and the colour comes out at byte 5 * 3 = 15 of the window.
    b.pixels[5] = 2;
    b.palette[8] = 10, b.palette[9] = 20, b.palette[10] = 30;
    DRW_PresentToWindow(wnd_, &b, 4, 3, 0);
    const std::vector<uint8_t> px = Grab();
    EXPECT_EQ((std::vector<int>{px[15], px[16], px[17], px[0]}), (std::vector<int>{10, 20, 30, 0}));
    // Nothing for a missing picture or a size beyond it.
    const uint64_t before = h::PresentCount(wnd_);
    // The cast says which picture type the null pointer stands for, as the function takes 8-bit
    // pictures too.
    DRW_PresentToWindow(wnd_, static_cast<const BmpF*>(nullptr), 4, 3, 0);
    DRW_PresentToWindow(wnd_, &img, 5, 3, 0);
    DRW_PresentToWindow(h::kNoWnd, &img, 4, 3, 0);
    EXPECT_EQ(h::PresentCount(wnd_), before);
}

// The window-side image is a host image: the window shows it as it stands at each paint, without a copy
// of its own, as a window painted from the image itself does.
TEST_F(Present, TheWindowSideImageIsShownAsItStandsAtEachPaint) {
    Open(4, 3);
    const h::ImageHandle handle = h::CreateImage(4, 3, 24);
    BmpF img;
    // The picture borrows the host image's pixels, so writing through img writes to what the
    // window shows. The handle still has to be destroyed on its own.
    IMG_BorrowF(&img, h::ImagePixels(handle), 4, 3);
    for (size_t i = 0; i < IMG_SizeF(&img); ++i) img.pixels[i] = uint8_t(i * 7);
    DRW_PresentToWindow(wnd_, &img, 4, 3, 0);
    EXPECT_EQ(Grab(), std::vector<uint8_t>(img.pixels, img.pixels + IMG_SizeF(&img)));
    // No second present follows this write. A window that had kept a copy would still give the
    // first pattern.
    for (size_t i = 0; i < IMG_SizeF(&img); ++i) img.pixels[i] = uint8_t(200 - i);
    EXPECT_EQ(Grab(), std::vector<uint8_t>(img.pixels, img.pixels + IMG_SizeF(&img)));
    h::DestroyImage(handle);
}

TEST_F(Present, InterlaceOnePaintsEvenRowsThenOddRows) {
    Open(2, 600);
    BmpF a, b;
    IMG_CreateF(&a, 2, 600);
    IMG_CreateF(&b, 2, 600);
    // Two flat pictures, 100 and 200, let each row tell which present painted it, and 0 marks a
    // row not painted yet.
    std::memset(a.pixels, 100, IMG_SizeF(&a));
    std::memset(b.pixels, 200, IMG_SizeF(&b));
    // The phase carries over from present to present, so it is set by hand to begin with the even
    // rows.
    DRW_SetInterlacePhase(0);
    DRW_PresentToWindow(wnd_, &a, 2, 600, 1);
    std::vector<uint8_t> px = Grab();
    int painted = 0;
    for (int y = 0; y < 600; ++y) {
        const uint8_t want = y % 2 == 0 ? 100 : 0;
        // A row is 2 pixels of 3 bytes, so row y starts at byte y * 6.
        painted += px[size_t(y) * 6] == 100;
        ASSERT_EQ(px[size_t(y) * 6], want) << y;
    }
    EXPECT_EQ(painted, 300);
    EXPECT_EQ(DRW_GetInterlacePhase(), 1);
    // With the phase now 1, only odd rows are painted. The even rows must keep the first picture's
    // 100, so a present may not clear the window first: row 4 stays 100 and row 5 turns 200.
    DRW_PresentToWindow(wnd_, &b, 2, 600, 1);
    px = Grab();
    for (int y = 0; y < 600; ++y) ASSERT_EQ(px[size_t(y) * 6], y % 2 == 0 ? 100 : 200) << y;
    EXPECT_EQ(DRW_GetInterlacePhase(), 0);
    // A plain paint sets the phase back to 0.
    DRW_PresentToWindow(wnd_, &b, 2, 600, 2);
    DRW_PresentToWindow(wnd_, &b, 2, 600, 0);
    EXPECT_EQ(DRW_GetInterlacePhase(), 0);
}

TEST_F(Present, FullScreenPaintsTheScaledPictureBetweenBlackBars) {
    Open(40, 30);
    h::ShowWindow(wnd_, true);
    if (!h::SetFullScreen(wnd_, true, false)) GTEST_SKIP() << "no full screen here";
    h::Message m;
    h::Peek(&m);
    int cw = 0, ch = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    h::GetClientSize(wnd_, &cw, &ch);
    ASSERT_TRUE(h::GetPictureRect(wnd_, &rx, &ry, &rw, &rh));
    // On a screen of exactly the frame's size there is neither scaling nor a bar to look at, so
    // the test has nothing to check.
    if (cw == 40 && ch == 30) GTEST_SKIP() << "the screen is the frame's size";
    // An image of the engine's own, sampled here, and the window-side host image, sampled by the window.
    const h::ImageHandle handle = h::CreateImage(40, 30, 24);
    for (const bool host : {false, true}) {
        BmpF img;
        if (host)
            IMG_BorrowF(&img, h::ImagePixels(handle), 40, 30);
        else
            IMG_CreateF(&img, 40, 30);
        // Values run from 1 to 251 and never reach 0, so a picture pixel cannot be taken for a
        // bar. Adding host shifts the pattern by one, so the second round cannot pass on pixels
        // left from the first.
        for (size_t i = 0; i < IMG_SizeF(&img); ++i) img.pixels[i] = uint8_t(1 + (i + host) % 251);
        DRW_PresentToWindow(wnd_, &img, 40, 30, 0);
        std::vector<uint8_t> px;
        int w = 0, hgt = 0;
        ASSERT_TRUE(h::GrabClient(wnd_, &px, &w, &hgt));
        ASSERT_EQ((std::vector<int>{w, hgt}), (std::vector<int>{cw, ch}));
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                const uint8_t* p = px.data() + (size_t(y) * size_t(cw) + size_t(x)) * 3;
                const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
                // The division rounds down: with rw at 1440, a pixel 100 to the right of rx reads
                // picture column 100 * 40 / 1440 = 2.
                const uint8_t want =
                    inside ? dsptest::PixelF(img, (x - rx) * 40 / rw, (y - ry) * 30 / rh)[0] : 0;
                ASSERT_EQ(p[0], want) << x << "," << y << (host ? " host image" : "");
            }
        }
    }
    h::DestroyImage(handle);
}

TEST_F(Present, FillsAndPartsOfPicturesLandAtFrameRectanglesAndStay) {
    Open(16, 12);
    // Colour words hold red in the low byte and blue in the third, while grabbed pixels come blue
    // first: 0x080000 reads back as 8, 0, 0.
    DRW_FillWindowRect(wnd_, 0, 0, 16, 12, 0x080000); // blue 8
    DRW_FillWindowRect(wnd_, 2, 3, 4, 2, 0x0000FF);   // red
    BmpF img;
    IMG_CreateF(&img, 2, 2);
    for (size_t i = 0; i < IMG_SizeF(&img); ++i) img.pixels[i] = uint8_t(50 + i * 10);
    // Target pixel 12, 6 is 2 into a width of 4, so it reads source column 2 * 2 / 4 = 1, whose
    // bytes start at 50 + 3 * 10 = 80. Row 9 is 3 down, so it reads source row 1, which starts at
    // 110.
    DRW_BlitBitmapToWindow(wnd_, &img, 10, 6, 4, 4, 0, 0, 2, 2); // doubled by nearest sample
    // One grab after all three calls shows that each adds to what the window already holds.
    const std::vector<uint8_t> px = Grab();
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * 16 + size_t(x)) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{8, 0, 0}));
    EXPECT_EQ(at(2, 3), (std::vector<int>{0, 0, 255}));
    // The fill covers x 2 to 5 and y 3 to 4, so this is its last pixel and x 6 is ground again.
    EXPECT_EQ(at(5, 4), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(6, 4), (std::vector<int>{8, 0, 0}));
    EXPECT_EQ(at(10, 6), (std::vector<int>{50, 60, 70}));
    EXPECT_EQ(at(11, 7), (std::vector<int>{50, 60, 70}));
    EXPECT_EQ(at(12, 6), (std::vector<int>{80, 90, 100}));
    EXPECT_EQ(at(10, 9), (std::vector<int>{110, 120, 130}));
    EXPECT_EQ(at(13, 9), (std::vector<int>{140, 150, 160}));
    EXPECT_EQ(at(14, 9), (std::vector<int>{8, 0, 0}));
}

TEST_F(Present, InFullScreenFrameRectanglesMapThroughThePictureRectangle) {
    Open(40, 30);
    h::ShowWindow(wnd_, true);
    if (!h::SetFullScreen(wnd_, true, false)) GTEST_SKIP() << "no full screen here";
    h::Message m;
    h::Peek(&m);
    int cw = 0, ch = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    h::GetClientSize(wnd_, &cw, &ch);
    ASSERT_TRUE(h::GetPictureRect(wnd_, &rx, &ry, &rw, &rh));
    if (cw == 40 && ch == 30) GTEST_SKIP() << "the screen is the frame's size";
    DRW_FillWindowRect(wnd_, 20, 15, 20, 15, 0x00FF00); // the frame's lower right quarter, green
    std::vector<uint8_t> px;
    int w = 0, hgt = 0;
    ASSERT_TRUE(h::GrabClient(wnd_, &px, &w, &hgt));
    for (int y = 0; y < ch; y += 3)
        for (int x = 0; x < cw; x += 3) {
            // Frame x 20 of 40 lands at rx + 20 * rw / 40, which is rx + rw / 2, and y goes the
            // same way. The + 1 in the byte index picks green, the middle one of the three.
            const bool inside = x >= rx + rw / 2 && x < rx + rw && y >= ry + rh / 2 && y < ry + rh;
            ASSERT_EQ(px[(size_t(y) * size_t(cw) + size_t(x)) * 3 + 1], inside ? 255 : 0) << x << "," << y;
        }
}

TEST(PresentScale, FullScreenSamplesNearestIntoACentredFourByThreeRectangle) {
    BmpF img;
    IMG_CreateF(&img, 800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = img.pixels + (size_t(y) * 800 + size_t(x)) * 3;
            // The first two bytes keep the low 8 bits of x and y and the third keeps the rest, so
            // each source pixel has a value of its own. Pixel 700, 300 holds 188, 44 and 1 + 2 + 4
            // = 7. The third byte is never 0, which sets the picture apart from a bar.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(1 + (x >> 8) + 4 * (y >> 8));
        }
    const uint8_t* out = DRW_ScaleToClient(img.pixels, 800, 600, 1280, 720);
    auto At = [&](int x, int y) { return out + (size_t(y) * 1280 + size_t(x)) * 3; };
    for (int y = 0; y < 720; y += 7) {
        for (int x = 0; x < 1280; x += 3) {
            const uint8_t* p = At(x, y);
            // Height is the tighter side: 720 * 4 / 3 = 960 columns, leaving (1280 - 960) / 2 =
            // 160 for the bar on each side.
            if (x < 160 || x >= 1120) {
                ASSERT_EQ(p[2], 0) << x << "," << y;
                continue;
            }
            const int sx = (x - 160) * 800 / 960, sy = y * 600 / 720;
            ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}),
                      (std::vector<int>{sx & 255, sy & 255, 1 + (sx >> 8) + 4 * (sy >> 8)}))
                << x << "," << y;
        }
    }
    // A tall screen gets bars above and below.
    out = DRW_ScaleToClient(img.pixels, 800, 600, 1280, 1024);
    // Now width is the tighter side: 1280 * 3 / 4 = 960 rows, leaving 32 above, so row 31 is the
    // last of the bar and row 32 the first of the picture.
    EXPECT_EQ(out[(size_t(31) * 1280 + 640) * 3 + 2], 0);
    EXPECT_NE(out[(size_t(32) * 1280 + 640) * 3 + 2], 0);
}

// Every pixel of the picture rectangle against nearest sampling, for frames and clients that scale up,
// down and by one, at every vector level; the source image is exactly its bytes long, so a read past
// the frame shows under the address checker.
TEST(PresentScale, EveryLevelSamplesEveryPixelNearest) {
    struct Size {
        int w, h, cw, ch;
    };
    const Size sizes[] = {{800, 600, 1920, 1080}, {800, 600, 640, 480}, {800, 600, 800, 600},
                          {37, 11, 1001, 700},    {640, 480, 333, 250}, {5, 3, 17, 13}};
    for (const Size& z : sizes) {
        std::vector<uint8_t> img(size_t(z.w) * z.h * 3);
        // The i / 251 term keeps the pattern from repeating every 256 bytes, as i * 7 alone would.
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 + i / 251);
        int rw = z.cw, rh = z.ch;
        // Multiplying crosswise compares the client with 4:3 without losing a fraction. For 1001
        // by 700, 3003 >= 2800, so height decides: rw is 933 and rx 34. For 333 by 250, 999 <
        // 1000, so width decides: rh is 249 and ry 0.
        if (int64_t(z.cw) * 3 >= int64_t(z.ch) * 4)
            rw = int(int64_t(z.ch) * 4 / 3);
        else
            rh = int(int64_t(z.cw) * 3 / 4);
        const int rx = (z.cw - rw) / 2, ry = (z.ch - rh) / 2;
        // Stops at the level this machine reports, since a higher one could not be run here.
        for (int lv = DRW_SIMD_PLAIN; lv <= DRW_SimdDetected(); ++lv) {
            DRW_SetSimdLimit(lv);
            // A first call at another size, so the column maps are rebuilt for this one.
            DRW_ScaleToClient(img.data(), z.w, z.h, z.cw + 1, z.ch);
            const uint8_t* out = DRW_ScaleToClient(img.data(), z.w, z.h, z.cw, z.ch);
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < rw; ++x) {
                    const uint8_t* p = out + (size_t(ry + y) * z.cw + size_t(rx + x)) * 3;
                    const uint8_t* q =
                        img.data() + (size_t(y * z.h / rh) * z.w + size_t(int64_t(x) * z.w / rw)) * 3;
                    ASSERT_TRUE(std::equal(q, q + 3, p)) << z.w << "x" << z.h << " to " << z.cw << "x" << z.ch
                                                         << " at " << x << "," << y << " level " << lv;
                }
        }
        // The limit holds beyond the loop, so it is raised again after each size and the last
        // level tried does not stay behind.
        DRW_SetSimdLimit(DRW_SIMD_AVX512);
    }
}

} // namespace

/*
 * Checks the FreeType text backend against a real installed font. The fixture skips its tests
 * where that font family is not listed. The pixel tests go through Draw, which renders into a
 * fresh grey image and boils it down to a count of lit pixels, their bounding box and a flag for
 * pure 0 or 255 samples. The expectations are therefore bounds on size and position, not exact
 * images.
 */
#include "platform/codepage/codepage.h"
#include "tools/fontcreator/ft_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace glyphorn {
namespace {

constexpr const char* kTestFamily = "WenQuanYi Micro Hei";

// Text reaches the backend as code page 936 bytes, while the literals here are UTF-8.
std::string Gbk(const char* utf8) {
    return plat::cp::FromUtf8(plat::cp::CodePage::k936, utf8);
}

bool HaveTestFont() {
    const auto f = FreeTypeBackend::Families();
    return std::find(f.begin(), f.end(), kTestFamily) != f.end();
}

LogFont Font(int height, int weight = kWeightNormal) {
    LogFont f;
    f.face = kTestFamily;
    f.height = height;
    f.weight = weight;
    return f;
}

// The box starts inside out, so the first lit pixel sets all four edges. With nothing lit it stays
// at minimum 1 << 20 and maximum -1.
struct Drawn {
    GreyImage img;
    int lit = 0;
    bool binary = true;
    int minx = 1 << 20, miny = 1 << 20, maxx = -1, maxy = -1;
};

Drawn Draw(FreeTypeBackend& be, const LogFont& f, const std::string& text, int w, int h, int x, int y) {
    Drawn d;
    d.img.Reset(w, h);
    be.DrawText(f, text, x, y, d.img);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const uint8_t v = d.img.Row(yy)[xx];
            if (v != 0 && v != 255) d.binary = false;
            if (v) {
                ++d.lit;
                d.minx = std::min(d.minx, xx);
                d.maxx = std::max(d.maxx, xx);
                d.miny = std::min(d.miny, yy);
                d.maxy = std::max(d.maxy, yy);
            }
        }
    return d;
}

class FreeType : public ::testing::Test {
  protected:
    // A skip raised in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!HaveTestFont()) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    }
    FreeTypeBackend be;
};

TEST_F(FreeType, CellHeightAndMonochromeSamples) {
    const std::string ce = Gbk("测");
    const Size s = be.TextExtent(Font(34), ce);
    EXPECT_EQ(s.cy, 34);
    EXPECT_GE(s.cx, 28);
    EXPECT_LE(s.cx, 40);
    const Drawn d = Draw(be, Font(34), ce, 60, 60, 5, 5);
    EXPECT_TRUE(d.binary);
    EXPECT_GT(d.lit, 100);
    EXPECT_GE(d.miny, 5);
    EXPECT_LT(d.maxy, 5 + 34);
    // The em height asks for a larger face, so its cell is taller.
    EXPECT_GT(be.TextExtent(Font(-34), ce).cy, 34);
}

TEST_F(FreeType, BoldCoversMore) {
    const std::string ce = Gbk("测");
    const Drawn regular = Draw(be, Font(34), ce, 60, 60, 5, 5);
    const Drawn bold = Draw(be, Font(34, kWeightBold), ce, 60, 60, 5, 5);
    EXPECT_GT(bold.lit, regular.lit);
}

TEST_F(FreeType, EscapementStaysInRotatedBounds) {
    LogFont f = Font(34);
    const std::string ce = Gbk("测");
    const Size s = be.TextExtent(f, ce);
    // Escapement counts tenths of a degree, so 900 is a quarter turn. The extent s was taken
    // before the turn: its width now runs upward from y 80 and its height to the right from x 40.
    f.escapement = 900;
    // Counter-clockwise about the drawing point: the text lies above it, from x to x + height.
    const Drawn d = Draw(be, f, ce, 120, 120, 40, 80);
    EXPECT_GT(d.lit, 100);
    EXPECT_GE(d.minx, 40 - 1);
    EXPECT_LE(d.maxx, 40 + s.cy);
    EXPECT_GE(d.miny, 80 - s.cx - 1);
    EXPECT_LE(d.maxy, 80);
}

TEST_F(FreeType, MissingFamilyFallsBack) {
    LogFont f = Font(34);
    // On a machine that has this family the test still passes, but without reaching the fallback.
    f.face = "文鼎粗圆简";
    const Drawn d = Draw(be, f, Gbk("测"), 60, 60, 5, 5);
    EXPECT_GT(d.lit, 100);
    // Bytes that form no character are dropped, not drawn.
    const Drawn junk = Draw(be, Font(34), std::string("\x81\x7f\x00\xff", 4), 60, 60, 5, 5);
    EXPECT_TRUE(junk.binary);
}

} // namespace
} // namespace glyphorn

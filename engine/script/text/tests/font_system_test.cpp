// System-font text: white on black into a 24-bit image.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/text/fnt.h"
#include "engine/shell/images/img.h"
#include "platform/host/host.h"

TEST(SystemFont, DrawsWhiteTextOnBlack) {
    std::string why;
    if (!plat::host::Init(&why)) GTEST_SKIP() << why;
    FntGdiFont* font = FNT_CreateGdiFont("", 16, 400);
    ASSERT_NE(font, nullptr);
    BmpF f;
    ASSERT_EQ(IMG_CreateF(&f, 64, 24), 1);
    // Grey 90 is neither colour that is counted, so white pixels can only come from the strokes
    // and black ones from the background the text calls paint behind them.
    for (int i = 0; i < 64 * 24 * 3; ++i) f.pixels[i] = 90;
    EXPECT_EQ(FNT_GdiDrawString(0, font, &f, 2, 2, "AB"), 1);
    EXPECT_EQ(FNT_GdiDrawChar(0, font, &f, 30, 2, 0x824F), 1); // a full-width digit
    int white = 0, black = 0;
    for (int i = 0; i < 64 * 24; ++i) {
        white += f.pixels[3 * i] == 255;
        black += f.pixels[3 * i] == 0;
    }
    EXPECT_GT(white, 10);
    EXPECT_GT(black, 10);
    FNT_DeleteGdiFont(font);
    // A size of 0 gives no font; the result is null, with nothing to delete.
    EXPECT_EQ(FNT_CreateGdiFont("", 0, 400), nullptr);
}

// What the display manager draws into 32-bit images through the real blitters: every 32-bit cell of the
// composition table, loads with a baked brightness, mode and mirror, captures and restores, the debug font,
// sprite parts and toned sprite-image copies.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/manager/tests/sprite_fixture.h"

namespace {

using Px = std::array<uint8_t, 4>;

Px PixelT(const BmpT& t, int32_t x, int32_t y) {
    const uint8_t* p = t.pixels + (size_t(y) * size_t(t.width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Fill(BmpT* t, uint8_t v) {
    std::memset(t->pixels, v, IMG_SizeT(t));
}

class Draw32 : public spritetest::SpriteTest {
  protected:
    // A 4 x 4 32-bit picture, opaque, pixel (x, y) = (10 + x, 20 + y, 30 + x + y).
    void Image32(const std::string& name) {
        tk::BmpSpec s;
        s.width = 4;
        s.height = 4;
        s.bits = 32;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                s.pixels.insert(s.pixels.end(), {uint8_t(10 + x), uint8_t(20 + y), uint8_t(30 + x + y), 255});
        Put(name, tk::BuildBmp(s));
    }
};

// One image graphic of each 32-bit cell, seen first through the recorder (which cell) and then drawn by the
// real table onto a 32-bit screen.
TEST_F(Draw32, EveryThirtyTwoBitCellOfTheCompositionTableDrawsThroughARealBlitter) {
    struct Row {
        int32_t format, drawKind;
        int32_t cell;
    };
    const Row rows[] = {
        {IMG_FORMAT_T, 0, DSP_BLIT_TT},      {IMG_FORMAT_B, 0, DSP_BLIT_TB},
        {IMG_FORMAT_T, 1, DSP_BLIT_ZOOM_TT}, {IMG_FORMAT_B, 1, DSP_BLIT_ZOOM_TB},
        {IMG_FORMAT_T, 2, DSP_BLIT_QUAD_TT}, {IMG_FORMAT_B, 2, DSP_BLIT_QUAD_TB},
    };
    BmpT screen;
    IMG_CreateT(&screen, DSP_SCREEN_W, DSP_SCREEN_H);
    for (const Row& r : rows) {
        SCOPED_TRACE(DSP_BlitName(r.cell));
        EXPECT_NE(DSP_DefaultBlit(r.cell), nullptr);
        DSP_ResetModuleForTests();
        dsptest::SolidSlot(1, r.format, 8, 6, 40, 50, 60);
        DSP_SetBmpGraphic(0, 1, 0, 1, -1);
        if (r.drawKind == 0) DSP_SetGraphicPos(0, 2, 3);
        if (r.drawKind == 1) DSP_SetGraphicZoom(0, 2, 3, 16, 12);
        if (r.drawKind == 2) DSP_SetGraphicQuad(0, 2, 3, 17, 3, 2, 14, 17, 14, 0, 0, 7, 0, 0, 5, 7, 5);
        dsptest::InstallRecorder();
        DSP_RenderFrame(&screen, 32, 0, 0, 1);
        ASSERT_EQ(dsptest::Rec().blits.size(), 1u);
        EXPECT_EQ(dsptest::Rec().blits[0].which, r.cell);
        DSP_RestoreBlitTable();
        Fill(&screen, 0);
        ClearDebug();
        DSP_RenderFrame(&screen, 32, 0, 0, 1);
        EXPECT_EQ(Debug().find("未実装"), std::string::npos) << Debug();
        const uint8_t a = r.format == IMG_FORMAT_T ? 255 : 0; // the palette entry's fourth byte is 0
        EXPECT_EQ(PixelT(screen, 2, 3), (Px{40, 50, 60, a}));
        EXPECT_EQ(PixelT(screen, r.drawKind == 0 ? 9 : 17, r.drawKind == 0 ? 8 : 14), (Px{40, 50, 60, a}));
        EXPECT_EQ(PixelT(screen, 1, 3), (Px{0, 0, 0, 0}));
        EXPECT_EQ(PixelT(screen, 18, 14), (Px{0, 0, 0, 0}));
    }
}

TEST_F(Draw32, ALoadWithBrightnessModeAndMirrorStoresTheDrawnImage) {
    Image32("t.bmp");
    ASSERT_EQ(DSP_LoadBmpEx(1, 3, "t.bmp", nullptr, 256, 200, 90, 30, 9, 0x10, nullptr), 1);
    const BmpSlot* s = DSP_SlotRecord(1);
    ASSERT_EQ(s->format, IMG_FORMAT_T);
    ASSERT_EQ((std::vector<int32_t>{s->t.width, s->t.height}), (std::vector<int32_t>{4, 4}));
    const auto& light = DrwTables->LightTable;
    const uint8_t* premultiply = DrwTables->WeightTable[255];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int sx = 3 - x; // mirrored left-right
            // The file's bytes toned through the brightness table per channel (B by 30, G by 90, R by 200),
            // then negated (a toned Nega writes 255 into the fourth byte); the load premultiplies last.
            const Px want = {premultiply[255 - light[30][10 + sx]], premultiply[255 - light[90][20 + y]],
                             premultiply[255 - light[200][30 + sx + y]], 255};
            EXPECT_EQ(PixelT(s->t, x, y), want) << x << ", " << y;
        }
}

TEST_F(Draw32, ACaptureHoldsThePreviousFrameAndARestoreEqualsTheSavedSlot) {
    BmpT screen;
    tk::RandomT(&screen, DSP_SCREEN_W, DSP_SCREEN_H, 31);
    const std::vector<uint8_t> before(screen.pixels, screen.pixels + IMG_SizeT(&screen));
    dsptest::SolidSlot(1, IMG_FORMAT_T, 8, 8, 1, 2, 3);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1); // the frame draws over the top-left corner
    DSP_CaptureScreen(5, 32);
    DSP_RenderFrame(&screen, 32, 0, 0, 1);
    const BmpSlot* c = DSP_SlotRecord(5);
    ASSERT_EQ(c->format, IMG_FORMAT_T);
    EXPECT_EQ(std::vector<uint8_t>(c->t.pixels, c->t.pixels + IMG_SizeT(&c->t)), before);
    EXPECT_EQ(PixelT(screen, 0, 0), (Px{1, 2, 3, 255}));

    // A slot of partial alphas, one pixel breaking premultiplication, with trim and logical size.
    BmpSlot saved;
    saved.used = 1;
    saved.format = IMG_FORMAT_T;
    tk::RandomT(&saved.t, 13, 7, 32);
    saved.t.pixels[4 * 12 + 2] = 250, saved.t.pixels[4 * 12 + 3] = 10;
    saved.trimX = 2, saved.trimY = 1, saved.logicalW = 17, saved.logicalH = 9;
    DSP_RestoreBmp(6, saved);
    const BmpSlot* d = DSP_SlotRecord(6);
    ASSERT_EQ(d->format, IMG_FORMAT_T);
    EXPECT_EQ((std::vector<int32_t>{d->t.width, d->t.height, d->trimX, d->trimY, d->logicalW, d->logicalH}),
              (std::vector<int32_t>{13, 7, 2, 1, 17, 9}));
    EXPECT_NE(d->t.pixels, saved.t.pixels);
    EXPECT_EQ(std::vector<uint8_t>(d->t.pixels, d->t.pixels + IMG_SizeT(&d->t)),
              std::vector<uint8_t>(saved.t.pixels, saved.t.pixels + IMG_SizeT(&saved.t)));
    IMG_FreeT(&saved.t);
}

TEST_F(Draw32, TheDebugFontDrawsIntoThirtyTwoBitTargetsKeyingOutItsBackground) {
    DRW_LoadDebugFont(0);
    BmpT t;
    IMG_CreateT(&t, 16, 8);
    Fill(&t, 7);
    DRW_DrawDebugString(&t, 0, 0, "A", 0, 32);
    int glyph = 0, outline = 0, untouched = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const Px p = PixelT(t, x, y);
            glyph += p == Px{255, 255, 255, 0};
            outline += p == Px{0, 0, 0, 0};
            untouched += p == Px{7, 7, 7, 7};
        }
    EXPECT_GT(glyph, 5);
    EXPECT_GT(outline, 5);
    EXPECT_EQ(glyph + outline + untouched, 16 * 8);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(PixelT(t, 8 + y % 8, y), (Px{7, 7, 7, 7}));
    DRW_FreeDebugFont();
}

TEST_F(Draw32, SpritePartsAndTonedImageCopiesDrawAtThirtyTwoBits) {
    Image8("a.bmp", 200, 100, 50);
    Image32("t.bmp");
    BmpT target;
    IMG_CreateT(&target, 16, 16);
    struct Case {
        int32_t pattern, zoom;
        Px at11;           // pixel (1, 1)
        int32_t lastDrawn; // last column the part covers
    };
    const Case cases[] = {
        {0, 100, {200, 100, 50, 0}, 3}, // palette part (the entry's fourth byte is 0)
        {1, 100, {}, 3},                // 32-bit part: the loaded pixel (1, 1)
        {0, 200, {200, 100, 50, 0}, 7}, // doubled through the scaled cells
        {1, 200, {}, 7},                // the loaded pixel (0, 0)
    };
    int32_t area = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " zoom " << c.zoom);
        tk::AniSpec s = TwoPatterns({tk::Show(c.pattern, 5), tk::End()}, {"a.bmp", "t.bmp"});
        for (tk::AniPattern& p : s.patterns) p.parts[0].zoomOn = 1, p.parts[0].zoom = int16_t(c.zoom);
        Put("s.ani", tk::BuildAni(s));
        ASSERT_EQ(DSP_LoadSprite(area, "s.ani", -1, nullptr, 256), 1);
        Fill(&target, 0);
        const int32_t k = DSP_CreateAnimeControl(area, 0, 1, 1, 1, 0);
        DSP_DrawAnime(&target, 32, k, 0, 0, 128, 128, 128, nullptr, 0, 0, 0);
        const BmpSlot* image = DSP_SpriteImageRecord(DSP_AnimeStructRecord(area)->images[1]);
        ASSERT_EQ(image->format, IMG_FORMAT_T);
        const int32_t at = c.zoom == 200 ? 0 : 1;
        EXPECT_EQ(PixelT(target, 1, 1), c.pattern == 0 ? c.at11 : PixelT(image->t, at, at));
        EXPECT_NE(PixelT(target, c.lastDrawn, 0), (Px{0, 0, 0, 0}));
        EXPECT_EQ(PixelT(target, c.lastDrawn + 1, 0), (Px{0, 0, 0, 0}));
        DSP_FreeAnimeControl(k);
        ++area;
    }
    // A toned copy of the 32-bit sprite image draws through the 32-bit blitter, darker by the brightness.
    const int16_t image = DSP_AnimeStructRecord(10)->images[1];
    const int32_t copy = DSP_CopySpriteImage(image, nullptr, 256, 64, 64, 64);
    ASSERT_GE(copy, 0);
    const BmpSlot* d = DSP_SpriteImageRecord(copy);
    ASSERT_EQ(d->format, IMG_FORMAT_T);
    const auto& light = DrwTables->LightTable;
    const Px p = PixelT(DSP_SpriteImageRecord(image)->t, 1, 1);
    EXPECT_EQ(PixelT(d->t, 1, 1), (Px{light[64][p[0]], light[64][p[1]], light[64][p[2]], 255}));
    EXPECT_NE(PixelT(d->t, 1, 1), p);
}

} // namespace

// The graphics registry: start-up warnings, the reset order, creators, setters and their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/manager/tests/dsp_fixture.h"
#include "engine/shell/services/trace.h"

namespace {

// Checks the display manager's tables from outside: values go in through creators and setters,
// then the stored record, the debug text, the trace or the host's message boxes are read back.
// DSP_GraphicRecord gives a pointer to the live record, so one fetched early in a test shows the
// effect of each later setter. A creator has to fill a slot before its setters are tried. Values
// out of range are clamped, truncated or refused depending on the setter, and the expected numbers
// here fix which.
class Registry : public dsptest::DspTest {};

// Keeps the boxes in the order they came up, as the order of the warnings is part of what is
// checked.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& b : plat::host::TakeBoxRecords()) out.push_back(b.text);
    return out;
}

TEST_F(Registry, InitWarnsForEachNumberAtItsLimitInOrder) {
    struct Row {
        int32_t graphics, texts, bmps, layers;
        std::vector<std::string> boxes;
    };
    // A warning comes when a count reaches its limit: 768 graphics give one and 767 do not. The
    // arguments run graphics, texts, pictures, layers, but the boxes report layers before texts
    // and pictures.
    const Row rows[] = {
        {615, 105, 225, 56, {}},
        {768, 0, 0, 0, {"登録グラフィックの数が多すぎます"}},
        {767,
         128,
         256,
         64,
         {"レイヤーの数が多すぎます", "登録テキストの数が多すぎます", "登録BMPの数が多すぎます"}},
    };
    for (const Row& r : rows) {
        plat::host::ClearBoxScript();
        DSP_Init(r.graphics, r.texts, r.bmps, r.layers);
        EXPECT_EQ(BoxTexts(), r.boxes) << r.graphics;
    }
    // The sizes stay fixed: graphic 767 still works after any of them.
    DSP_SetPrimGraphic(767, DSP_KIND_FLAT, DSP_PRIM_RECT, 0, 1);
    EXPECT_EQ(DSP_IsGraphic(767), 1);
}

TEST_F(Registry, ResetAllClearsEveryRegistryInOrder) {
    dsptest::SolidSlot(3, IMG_FORMAT_F, 2, 2, 1, 1, 1);
    DSP_SetBmpGraphic(4, 3, 0, 1, -1);
    DSP_SetText(5, 0, 0, 1, "t");
    DSP_SetGlobalBright(1, 2, 3);
    DSP_SetShake(4, 5);
    std::vector<std::string> trace;
    // The sink notes each traced function as it starts, so the outer reset comes first in the
    // list. It holds trace by reference and is therefore replaced by an empty one before the list
    // is read.
    APP_SetTraceSink([&](const char* n) { trace.emplace_back(n); });
    DSP_ResetAll();
    APP_SetTraceSink({});
    EXPECT_EQ(trace, (std::vector<std::string>{"DSP_ResetAll", "DSP_ResetAviAll", "DSP_ResetGraphicAll",
                                               "DSP_ResetTextAll", "DSP_ResetBmpAll", "DSP_ResetBmpAnimeAll",
                                               "DSP_ResetSpriteAll", "IMG_CloseAllBmpAnime"}));
    EXPECT_EQ(DSP_IsGraphic(4), 0);
    EXPECT_EQ(DSP_GetTextBuffer(5), nullptr);
    EXPECT_EQ(DSP_IsBmp(3), 0);
    int32_t r, g, b, x, y;
    DSP_GetGlobalBright(&r, &g, &b);
    EXPECT_EQ((std::vector<int32_t>{r, g, b}), (std::vector<int32_t>{128, 128, 128}));
    // Shake outlives the full reset, while brightness goes back to 128.
    DSP_GetShake(&x, &y);
    EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{4, 5}));
}

TEST_F(Registry, SetterLimits) {
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    DspGraphic* g = DSP_GraphicRecord(0);

    DSP_SetGraphicVertexColor(0, 0, 300, -5, 128);
    EXPECT_EQ((std::vector<int>{g->colour[0].r, g->colour[0].g, g->colour[0].b}),
              (std::vector<int>{255, 0, 128}));
    // A corner number past the four falls back to corner 0, so this overwrites the colour set just
    // before.
    DSP_SetGraphicVertexColor(0, 7, 1, 2, 3);
    EXPECT_EQ((std::vector<int>{g->colour[0].r, g->colour[0].g, g->colour[0].b}),
              (std::vector<int>{1, 2, 3}));
    DSP_SetGraphicVertexColor(0, 2, 4, 5, 6);
    EXPECT_EQ(g->colour[2].b, 6);

    struct MaskRow {
        int32_t level, progress;
    };
    // The level is held within 0 to 256 and packed above mode 11: 300 becomes 256, -1 becomes 0,
    // and 100 gives 11 | (100 << 16) = 6553611.
    for (const MaskRow r : {MaskRow{300, 256}, MaskRow{-1, 0}, MaskRow{100, 100}}) {
        DSP_SetGraphicMask(0, 2, r.level, 9);
        EXPECT_EQ(g->paramA, 11 | (r.progress << 16)) << r.level;
        EXPECT_EQ(g->maskMode, 1);
        EXPECT_EQ(g->paramB, 9);
    }
    DSP_ResetGraphicMask(0);
    EXPECT_EQ((std::vector<int32_t>{g->maskMode, g->slot2, g->slot3, g->paramA}),
              (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(g->mode, 0);

    ClearDebug();
    // Zoom counts in 256ths away from full size, so 0 is full size and -256 is nothing left. The
    // -300 is reported, then held at -256, and the centre is still stored.
    DSP_SetGraphicZoomCenter(0, 7, 8, -300);
    EXPECT_NE(Debug().find("０％以下にズームできません"), std::string::npos);
    EXPECT_EQ((std::vector<int32_t>{g->zoom, g->drawKind, g->zoomCx, g->zoomCy}),
              (std::vector<int32_t>{-256, 1, 7, 8}));
    // Zoom 0 returns the graphic to plain drawing and leaves the centre alone: zoomCx stays 7.
    DSP_SetGraphicZoomCenter(0, 1, 1, 0);
    EXPECT_EQ((std::vector<int32_t>{g->zoom, g->drawKind, g->zoomCx}), (std::vector<int32_t>{0, 0, 7}));

    // Percent turns into the same 256ths: (50 - 100) * 256 / 100 = -128.
    DSP_SetGraphicZoomPercent(0, 3, 4, 50);
    EXPECT_EQ((std::vector<int32_t>{g->zoom, g->drawKind}), (std::vector<int32_t>{-128, 1}));
    DSP_SetGraphicZoomPercent(0, 3, 4, 100);
    EXPECT_EQ((std::vector<int32_t>{g->zoom, g->drawKind}), (std::vector<int32_t>{0, 0}));
    ClearDebug();
    // A negative percentage is reported and goes no further, so drawKind stays 0, unlike the zoom
    // setter above, which clamps and carries on.
    DSP_SetGraphicZoomPercent(0, 3, 4, -1);
    EXPECT_NE(Debug().find("０％以下にズームできません"), std::string::npos);
    EXPECT_EQ(g->drawKind, 0);
}

TEST_F(Registry, RotationQuadClampAndClipBox) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 640, 480, 0, 0, 0);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    const DspGraphic* g = DSP_GraphicRecord(0);

    DSP_SetGraphicRotate(0, 400, 300, 0, 0, 0, 0, 200, 100);
    std::vector<int32_t> corners;
    for (const auto& c : g->corner) corners.insert(corners.end(), {c.x, c.y});
    // A 200 by 100 picture centred on 400, 300 starts at 300, 250. The far corners are the last
    // pixels inside, 300 + 199 and 250 + 99. The order is top left, top right, bottom left, bottom
    // right.
    EXPECT_EQ(corners, (std::vector<int32_t>{300, 250, 499, 250, 300, 349, 499, 349}));
    EXPECT_EQ(g->drawKind, 2);
    EXPECT_EQ((std::vector<int32_t>{g->src[3].x, g->src[3].y}), (std::vector<int32_t>{199, 99}));
    // A quarter turn: angle 64 and its negative counterpart -192 give the same corners.
    DSP_SetGraphicRotate(0, 400, 300, 0, 64, 0, 0, 200, 100);
    // Taken as a copy, because the next call overwrites the corner. A full turn is 256, so -192 +
    // 256 = 64 is the same angle.
    const DspPoint16 quarter = g->corner[0];
    DSP_SetGraphicRotate(0, 400, 300, 0, -192, 0, 0, 200, 100);
    EXPECT_EQ((std::vector<int32_t>{g->corner[0].x, g->corner[0].y}),
              (std::vector<int32_t>{quarter.x, quarter.y}));

    // Source points are clamped to the picture's full size, not to its last pixel: -10, 900
    // becomes 0, 480 and 700, -1 becomes 640, 0.
    DSP_SetGraphicQuad(0, 0, 0, 0, 0, 0, 0, 0, 0, -10, 900, 700, -1, 5, 6, 640, 480);
    EXPECT_EQ((std::vector<int32_t>{g->src[0].x, g->src[0].y, g->src[1].x, g->src[1].y}),
              (std::vector<int32_t>{0, 480, 640, 0}));

    // Given as position and size but stored as edges: 10 + 100 = 110 and 20 + 50 = 70. A negative
    // position, as in the second call, removes the clip altogether.
    DSP_SetGraphicClip(0, 10, 20, 100, 50);
    ASSERT_NE(g->clip, nullptr);
    EXPECT_EQ(*g->clip, (ClipBox{10, 20, 110, 70}));
    DSP_SetGraphicClip(0, -1, 20, 100, 50);
    EXPECT_EQ(g->clip, nullptr);
}

TEST_F(Registry, SizesAndZoomSetters) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 100, 50, 0, 0, 0);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    const DspGraphic* g = DSP_GraphicRecord(0);
    EXPECT_EQ((std::vector<int32_t>{g->width, g->height, g->srcWidth, g->srcHeight}),
              (std::vector<int32_t>{100, 50, 100, 50}));

    // Drawing at the picture's own 100 by 50 is no zoom, so the plain kind is kept; one differing
    // side is enough to change it.
    DSP_SetGraphicZoom(0, 1, 2, 100, 50);
    EXPECT_EQ(g->drawKind, 0);
    DSP_SetGraphicZoom(0, 1, 2, 200, 50);
    EXPECT_EQ(g->drawKind, 1);
    DSP_SetGraphicZoomRect(0, 0, 0, 10, 10, 0, 0, 10, 10);
    EXPECT_EQ(g->drawKind, 0);

    // The ratio is 3 over 2, so 100 by 50 becomes 150 by 75.
    DSP_SetGraphicZoomRatio(0, 5, 6, 7, 3, 2);
    EXPECT_EQ((std::vector<int32_t>{g->drawKind, g->key, g->width, g->height}),
              (std::vector<int32_t>{1, 7, 150, 75}));
    ClearDebug();
    // A zero divisor is refused before anything is stored, so position, key and width keep the
    // values of the call before.
    DSP_SetGraphicZoomRatio(0, 9, 9, 9, 1, 0);
    EXPECT_FALSE(Debug().empty());
    EXPECT_EQ((std::vector<int32_t>{g->corner[0].x, g->key, g->width}), (std::vector<int32_t>{5, 7, 150}));

    // Positions and sizes are stored truncated to 16 bits.
    DSP_SetGraphicPos(0, 70000, -70000);
    // Going past 16 bits wraps by 65536: 70000 - 65536 = 4464, and -70000 comes out as -4464.
    EXPECT_EQ((std::vector<int32_t>{g->corner[0].x, g->corner[0].y}), (std::vector<int32_t>{4464, -4464}));

    // With -1 as last argument only the source changes and the drawn width stays 150; with 0 the
    // drawn size follows the source, and plain drawing returns.
    DSP_SetGraphicSrcRect(0, 1, 2, 30, 40, -1);
    EXPECT_EQ((std::vector<int32_t>{g->drawKind, g->srcWidth, g->width}), (std::vector<int32_t>{1, 30, 150}));
    DSP_SetGraphicSrcRect(0, 1, 2, 30, 40, 0);
    EXPECT_EQ((std::vector<int32_t>{g->drawKind, g->width, g->height}), (std::vector<int32_t>{0, 30, 40}));
}

TEST_F(Registry, PrimitiveCreatorKeepsStaleFields) {
    DSP_SetStringGraphic(2, 1, 0, 1, -1, "AB");
    DSP_SetGraphicQuadPoint(2, 3, 9, 8);
    DSP_SetGraphicVertexColor(2, 1, 10, 11, 12);
    DSP_SetGraphicRev(2, 0x10);
    DSP_SetGraphicMode(2, 5);
    // The creator sets kind, key, mode and width but leaves corners, colours, flags and the string
    // as the slot's last user left them. Only DSP_ResetGraphic lets the string go.
    DSP_SetPrimGraphic(2, DSP_KIND_FLAT, DSP_PRIM_FRAME, 4, 1);
    const DspGraphic* g = DSP_GraphicRecord(2);
    EXPECT_EQ(g->kind, DSP_KIND_FLAT);
    EXPECT_EQ(g->key, 1);
    EXPECT_EQ(g->mode, 0);
    EXPECT_EQ(g->width, 0);
    EXPECT_EQ((std::vector<int32_t>{g->corner[3].x, g->corner[3].y, g->colour[1].r, g->flags}),
              (std::vector<int32_t>{9, 8, 10, 0x10}));
    ASSERT_NE(g->string, nullptr);
    EXPECT_STREQ(g->string, "AB");
    DSP_ResetGraphic(2);
    EXPECT_EQ(g->string, nullptr);
}

TEST_F(Registry, NumbersOutsideTheRegistriesAreRefused) {
    // 768 is the first number past the last graphic, and 40000 does not fit a signed 16-bit
    // number.
    for (const int32_t n : {-1, 768, 40000}) {
        DSP_SetBmpGraphic(n, 1, 0, 1, -1);
        DSP_SetStringGraphic(n, 1, 0, 1, -1, "x");
        DSP_SetGraphicPos(n, 1, 1);
        DSP_SetGraphicClip(n, 0, 0, 1, 1);
        DSP_SetGraphicRotate(n, 0, 0, 0, 0, 0, 0, 1, 1);
        DSP_ResetGraphic(n);
        DSP_DrawGraphicToBmp(n, 0, 24);
        EXPECT_EQ(DSP_IsGraphic(n), 0);
        EXPECT_EQ(DSP_GetGraphicImage(n), nullptr);
        EXPECT_EQ(DSP_GraphicRecord(n), nullptr);
    }
    for (const int32_t n : {-1, 128}) {
        DSP_SetText(n, 0, 0, 1, "x");
        EXPECT_EQ(DSP_AddText(n, "y"), nullptr);
        EXPECT_EQ(DSP_GetTextDisp(n), 0);
    }
    // Picture numbers are tried from -2, since -1 has a meaning of its own: DSP_GetRenderBmp gives
    // it when no picture is the target.
    for (const int32_t n : {-2, 256}) {
        DSP_CreateBmp(n, IMG_FORMAT_F, 4, 4);
        EXPECT_EQ(DSP_LoadBmp(n, 2, "x.bmp", nullptr, 256, nullptr), 0);
        EXPECT_EQ(DSP_IsBmp(n), 0);
        EXPECT_EQ(DSP_GetBmpImage(n), nullptr);
        DSP_SetRenderBmp(n);
        EXPECT_EQ(DSP_GetRenderBmp(), -1);
    }
    for (const int32_t n : {-1, 32}) {
        DSP_SetDebugItem(n, 1, 1, 0, "x");
        EXPECT_EQ(DSP_DebugItemRecord(n), nullptr);
    }
}

} // namespace

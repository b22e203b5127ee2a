// The message box's window frame: opening and closing at once or animated, the parts and hit areas, the
// scroll knob, the fade steps, and hiding and restoring what the window owns.
#include <gtest/gtest.h>

#include "engine/script/message/tests/mes_box_fixture.h"

namespace {

using boxtest::BoxTest;

// One row describes one graphic of the frame: its corner on the screen in x and y, the corner of
// the image area it is cut from in sx and sy, and a size that both share.
struct PartRow {
    int32_t graphic, layer, x, y, sx, sy, w, h;
};
// The order matters, because ExpectOpenWindow reads rows 3 to 6 a second time as hit areas 0 to 3.
// The last row is the scroll knob at y 451, its lowest position, so the table fits a window whose
// log is not scrolled.
constexpr PartRow kParts[8] = {
    {84, 26, 50, 360, 50, 0, 540, 120},  {85, 26, 5, 360, 5, 0, 45, 120},
    {86, 26, 588, 360, 588, 0, 48, 120}, {87, 27, 14, 370, 1, 122, 31, 76},
    {88, 27, 14, 446, 1, 198, 31, 24},   {89, 27, 604, 370, 33, 122, 22, 50},
    {90, 27, 604, 420, 33, 172, 22, 50}, {91, 27, 592, 451, 192, 120, 10, 20},
};

// Packs a draw mode into the low 16 bits and its level above them, so Mode(11, 192) is 192 * 65536
// + 11 = 12582923. The shift runs on unsigned values so that a large level cannot overflow a
// signed one.
int32_t Mode(int32_t mode, int32_t level) {
    return int32_t(uint32_t(mode) | uint32_t(level) << 16);
}

// Checks the finished window against kParts. The caller passes the colour key for graphics 84 to
// 86, since that key depends on the settings, while 87 to 91 must have -1.
void ExpectOpenWindow(int32_t endsKey) {
    for (const PartRow& p : kParts) {
        SCOPED_TRACE(p.graphic);
        const DspGraphic* g = DSP_GraphicRecord(p.graphic);
        // ASSERT leaves just this helper, so an unused graphic skips the remaining checks here
        // while the calling test goes on.
        ASSERT_TRUE(g->used);
        EXPECT_EQ(g->visible, 1);
        EXPECT_EQ(g->layer, p.layer);
        EXPECT_EQ(g->slot, kBoxFrameImage);
        EXPECT_EQ(g->key, p.graphic <= 86 ? endsKey : -1);
        EXPECT_EQ(g->corner[0].x, p.x);
        EXPECT_EQ(g->corner[0].y, p.y);
        EXPECT_EQ(g->src[0].x, p.sx);
        EXPECT_EQ(g->src[0].y, p.sy);
        EXPECT_EQ(g->width, p.w);
        EXPECT_EQ(g->height, p.h);
    }
    for (int32_t i = 0; i < 4; i++) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        EXPECT_EQ(SYS_GetHitAreaRect(0, i, &x, &y, &w, &h), 1) << i;
        EXPECT_EQ(x, kParts[3 + i].x);
        EXPECT_EQ(y, kParts[3 + i].y);
        EXPECT_EQ(w, kParts[3 + i].w);
        EXPECT_EQ(h, kParts[3 + i].h);
    }
    // Area 4 must follow the knob, while area 5 is the fixed track. The knob is 20 high and moves
    // from 369 down to 451, so the track needs 451 + 20 - 369 = 102 pixels.
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(SYS_GetHitAreaRect(0, 4, &x, &y, &w, &h), 1);
    EXPECT_EQ(y, MsgBox.knobY);
    EXPECT_EQ(SYS_GetHitAreaRect(0, 5, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 592);
    EXPECT_EQ(y, 369);
    EXPECT_EQ(h, 102);
}

TEST_F(BoxTest, ImmediateOpenBuildsPartsAndAreasEachTime) {
    struct Case {
        int32_t level, winBld, endsKey, bodyMode;
    };
    // Key -2 is expected just where level and win_bld are both 1. Level 0 keeps the blend mode but
    // changes the key to 0, and win_bld 2 and 0 change the body's mode as well.
    const Case cases[] = {
        {1, 1, -2, Mode(11, 192)},
        {0, 1, 0, Mode(11, 192)},
        {1, 2, 0, Mode(13, 128)},
        {1, 0, 0, Mode(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winBld * 10 + c.level);
        SysConfig.level = c.level;
        SysConfig.win_bld = c.winBld;
        // The second round opens a window that is already open, which must still rebuild the parts
        // and areas spoiled at the end of the first.
        for (int round = 0; round < 2; round++) {
            // Cleared in each round, so that the 1 checked below must come from this very open.
            FrameResync = 0;
            MES_OpenWindow(1);
            EXPECT_EQ(MES_IsWindowSettled(), 1) << "the command goes on at once";
            EXPECT_EQ(MsgBox.windowState, kWindowOpen);
            EXPECT_EQ(MsgBox.windowUsed, 1);
            EXPECT_EQ(FrameResync, 1);
            ExpectOpenWindow(c.endsKey);
            EXPECT_EQ(DSP_GetGraphicMode(84), c.bodyMode);
            // Spoil the frame; the second open builds it again.
            DSP_SetGraphicPos(87, 0, 0);
            SYS_ClearHitArea(0, 5);
        }
    }
}

// The window is never opened here. The texts, graphics and hit area are set by hand to show that a
// close does its clearing even when the state is already closed.
TEST_F(BoxTest, ImmediateCloseWhileClosedClearsTheBoxAndFreesTheFrame) {
    DSP_SetText(4, 27, 34, 1, "%s", "old");
    DSP_SetBmpGraphic(109, 186, 29, 1, -2);
    for (int32_t g = 84; g <= 93; g++) DSP_SetBmpGraphic(g, 178, 26, 1, 0);
    SYS_SetHitArea(0, 2, 1, 1, 5, 5, 1);
    MES_CloseWindow(1);
    EXPECT_EQ(MES_IsWindowSettled(), 1);
    EXPECT_EQ(MsgBox.windowState, kWindowClosed);
    EXPECT_EQ(MsgBox.windowUsed, 0);
    EXPECT_EQ(Slot(4), "(none)");
    EXPECT_EQ(DSP_IsGraphic(109), 0);
    for (int32_t g = 84; g <= 92; g++) EXPECT_EQ(DSP_IsGraphic(g), 0) << g;
    EXPECT_EQ(DSP_IsGraphic(93), 1) << "the second cursor is not one of the frees";
    EXPECT_EQ(SYS_IsHitAreaOn(0, 2), 0);
}

// Opening and closing animate over AVG_ScaleFrames(wait x 10) frames of the box update, or end on a free
// click; the hit areas come only with the open window.
TEST_F(BoxTest, AnimatedOpenAndCloseSettleAfterTheirFramesOrAClick) {
    struct Case {
        const char* what;
        int32_t wait, winEff, clickAt; // clickAt: frame of a free click, 0 none
        bool scaled;                   // settles after the scaled frames (else at the click / first frame)
    };
    const Case cases[] = {
        {"normal speed", 2, 1, 0, true},
        {"smooth speed", 4, 1, 0, true},
        {"click on frame 3", 2, 1, 3, false},
        {"no window effect", 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysConfig.wait = c.wait;
        SysConfig.win_eff = c.winEff;
        // The wait setting gives the length before scaling: 2 asks for AVG_ScaleFrames(20) and 4
        // for AVG_ScaleFrames(40).
        const int32_t frames = AVG_ScaleFrames(c.wait * 10);
        // The click comes on frame 3, so the animation has to be longer than that, or an early end
        // could not be told from the normal one.
        ASSERT_GT(frames, 3);
        const int32_t expected = c.scaled ? frames : c.clickAt ? c.clickAt : 1;
        // The close needs the window that the first pass opened, and it leaves the window closed
        // again for the next row.
        for (int32_t closing = 0; closing < 2; closing++) {
            if (closing)
                MES_CloseWindow(0);
            else
                MES_OpenWindow(0);
            // Even without the window effect the change waits for the first box update, so right
            // after the call the state is still -1.
            EXPECT_EQ(MES_IsWindowSettled(), 0);
            EXPECT_EQ(MES_GetWindowState(), -1);
            EXPECT_EQ(MES_IsWindowReady(), 0);
            EXPECT_EQ(SYS_IsHitAreaOn(0, 0), 0) << "no areas while the window moves";
            int32_t settled = 0;
            // Two spare frames let a late finish show up as its own frame number. If the window
            // never settles, the result stays 0.
            for (int32_t f = 1; f <= frames + 2 && !settled; f++) {
                if (f == c.clickAt) {
                    GameInput.decide = 1;
                    PointAt(400, 100, -1);
                }
                MES_UpdateMessageBox();
                NoInput();
                if (MES_IsWindowSettled()) settled = f;
            }
            EXPECT_EQ(settled, expected) << (closing ? "closing" : "opening");
            EXPECT_EQ(MES_GetWindowState(), closing ? 0 : 1);
            EXPECT_EQ(MES_IsWindowReady(), 1);
            EXPECT_EQ(SYS_IsHitAreaOn(0, 5), closing ? 0 : 1);
            EXPECT_EQ(DSP_IsGraphic(84), closing ? 0 : 1);
        }
    }
}

TEST_F(BoxTest, FadeStepsBlendMeshAndZoomTheFrame) {
    struct Case {
        int32_t level, winBld, p;
        int32_t body, part, zoom; // zoom 0: drawn plain
    };
    // The body's level is its full level scaled by p / 256: with win_bld 1 that is 192 * 128 / 256
    // = 96, with win_bld 0 it is 128. The expected zoom of 256 at p 0 and 192 at p 128 fits 256 -
    // p / 2, but at p 256 and at level 0 the frame is drawn plain.
    const Case cases[] = {
        {1, 1, 128, Mode(11, 96), Mode(11, 128), 192}, {1, 0, 128, Mode(11, 128), Mode(11, 128), 192},
        {1, 1, 0, Mode(11, 0), Mode(11, 0), 256},      {1, 1, 256, Mode(11, 192), Mode(11, 256), 0},
        {0, 1, 128, Mode(13, 96), Mode(13, 128), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 1000 + c.winBld * 100 + c.p);
        SysConfig.level = c.level;
        SysConfig.win_bld = c.winBld;
        // The fade step changes graphics that must exist, so the window is first opened at once.
        MES_OpenWindow(1);
        MES_SetWindowFade(c.p);
        EXPECT_EQ(DSP_GetGraphicMode(84), c.body);
        for (int32_t g = 85; g <= 91; g++) EXPECT_EQ(DSP_GetGraphicMode(g), c.part) << g;
        // During a fade the key is 0 even with the settings that give the open window -2.
        for (int32_t g = 84; g <= 86; g++) EXPECT_EQ(DSP_GetGraphicColorKey(g), 0) << g;
        const DspGraphic* body = DSP_GraphicRecord(84);
        EXPECT_EQ(body->zoom, c.zoom);
        if (c.zoom) {
            // The zoom centre lies below the frame, whose bottom edge is at 360 + 120 = 480.
            EXPECT_EQ(body->zoomCx, 400);
            EXPECT_EQ(body->zoomCy, 540);
        }
    }
}

// No reopening takes place between the changes. A single box update must apply the new setting,
// and it also puts back the mode of graphic 88, which the test spoils by hand.
TEST_F(BoxTest, OpenWindowFollowsChangedSettingsEveryFrame) {
    SysConfig.level = 1;
    SysConfig.win_bld = 1;
    MES_OpenWindow(1);
    SysConfig.win_bld = 2;
    MES_UpdateMessageBox();
    EXPECT_EQ(DSP_GetGraphicMode(84), Mode(13, 128));
    EXPECT_EQ(DSP_GetGraphicColorKey(84), 0);
    SysConfig.win_bld = 1;
    DSP_SetGraphicMode(88, Mode(11, 5));
    MES_UpdateMessageBox();
    EXPECT_EQ(DSP_GetGraphicMode(84), Mode(11, 192));
    EXPECT_EQ(DSP_GetGraphicMode(88), 0);
    EXPECT_EQ(DSP_GetGraphicColorKey(85), -2);
}

TEST_F(BoxTest, KnobTravelsWithTheScrollPosition) {
    struct Case {
        int32_t count, scroll, y;
    };
    // The knob rises from 451 by 82 * -scroll / (count - 1). With 5 entries and scroll -2 that is
    // 82 * 2 / 4 = 41, giving 410. Counts of 1 and 0 would divide by zero or a negative number,
    // and must simply leave the knob at 451.
    const Case cases[] = {{1, 0, 451},  {5, -4, 369},     {5, -2, 410},
                          {3, -1, 410}, {256, -255, 369}, {0, 0, 451}};
    MES_OpenWindow(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count * 1000 - c.scroll);
        MsgBox.logCount = c.count;
        MsgBox.scroll = c.scroll;
        MES_SetScrollKnob();
        EXPECT_EQ(MsgBox.knobY, c.y);
        int32_t x = 0, y = 0, w = 0, h = 0;
        DSP_GetGraphicPos(91, &x, &y);
        EXPECT_EQ(x, 592);
        EXPECT_EQ(y, c.y);
        SYS_GetHitAreaRect(0, 4, &x, &y, &w, &h);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(h, 20);
    }
}

TEST_F(BoxTest, HideAndRestoreSwitchWhatTheWindowOwns) {
    MES_OpenWindow(1);
    // Cursors and texts are created by hand, so that the hide has something to switch off beyond
    // the frame parts.
    for (int32_t g = 92; g <= 93; g++) DSP_SetBmpGraphic(g, 186, 28, 1, -2);
    for (int32_t t = 4; t <= 8; t++) DSP_SetText(t, 27, 34, 1, "%s", "x");
    // Slot 3 goes with graphic 526 and slot 4 with 527. The slot's visible mark decides whether
    // the hide touches its graphic.
    SetBmpSlots[3].visible = 1;
    DSP_SetBmpGraphic(526, 110, 20, 1, -1);
    DSP_SetBmpGraphic(527, 111, 20, 1, -1); // slot 4 is not visible: left alone
    // Hiding parks this state in resumeState and sets the state to 0, and restoring brings the 4
    // back.
    Message.state = 4;
    MES_HideWindow(1);
    EXPECT_EQ(Message.state, 0);
    EXPECT_EQ(Message.resumeState, 4);
    for (int32_t g = 84; g <= 93; g++) EXPECT_EQ(DSP_GetGraphicDisp(g), 0) << g;
    for (int32_t t = 4; t <= 8; t++) EXPECT_EQ(DSP_GetTextDisp(t), 0) << t;
    EXPECT_EQ(DSP_GetGraphicDisp(526), 0);
    EXPECT_EQ(DSP_GetGraphicDisp(527), 1);
    EXPECT_EQ(MsgBox.windowState, kWindowOpen) << "only visibility changes";

    MES_RestoreWindow(0, 0);
    EXPECT_EQ(Message.state, 4);
    for (int32_t g = 84; g <= 93; g++) EXPECT_EQ(DSP_GetGraphicDisp(g), 1) << g;
    for (int32_t t = 5; t <= 8; t++) EXPECT_EQ(DSP_GetTextDisp(t), 0) << "restored without texts";
    EXPECT_EQ(DSP_GetGraphicDisp(526), 1);
    // A second round from the restored window, now with the first argument of the restore at 1,
    // which brings the texts back too.
    MES_HideWindow(0);
    MES_RestoreWindow(1, 0);
    for (int32_t t = 5; t <= 8; t++) EXPECT_EQ(DSP_GetTextDisp(t), 1) << t;
}

} // namespace

// The message-box, window and overlay commands run through the script machine: what each leaves in the box,
// the window and the overlays, and when it lets the script go on, with and without the per-frame updates.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng_cmd.h"
#include "engine/script/message/tests/mes_box_fixture.h"
#include "engine/script/tests/script_fixture.h"
#include "testkit/engine/sdt_builder.h"

namespace {

using tk::SdtArg;
using tk::SdtBuilder;

// Runs single script commands through the script machine and checks both what they leave behind
// and when the script position passes them. Install builds a block of the command and a Wait and
// returns the command's length; a test steps frames until ctx.pc reaches that length. The first
// test runs the script alone, so a command that depends on the per-frame updates is seen to hold.
// The second adds the overlay and box updates, supplies clicks and checks how many a command
// takes. The helper here pads an argument list with -1, the value standing for an omitted
// argument.
std::vector<SdtArg> Omitted(std::vector<SdtArg> given, size_t total) {
    while (given.size() < total) given.push_back(SdtArg::Const(-1));
    return given;
}

class BoxCommands : public boxtest::BoxTest {
  protected:
    void TearDown() override {
        LNG_ResetContext(&ctx);
        // ctx is a member and dies with the fixture, so the binding to it must not outlive the
        // test.
        LNG_BindContext(nullptr);
        BoxTest::TearDown();
    }
    // Installs the command followed by a Wait 0 as block 0; returns the command's length.
    int32_t Install(uint16_t opcode, const std::vector<SdtArg>& args) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(opcode, args);
        // The command starts at offset 0, so the offset after it is both its length and the
        // position of the Wait.
        const int32_t length = b.Here();
        b.Wait(0);
        scripttest::Install(ctx, b);
        return length;
    }
    // One main-game frame: the script, then the overlays and the box.
    void GameFrame() {
        // The script runs first: a command sees what the updates of the previous frame left, and a
        // message it sets is handed to the updates in the same frame.
        LNG_RunFrame(&ctx);
        MES_UpdateTexts();
        MES_UpdateMessageBox();
    }
    LangContext ctx;
};

// Each row: the command, a set-up, what its first frame leaves behind, and the frame (1-3) in which the
// command moves on with the script alone running (0: it holds for three frames).
TEST_F(BoxCommands, EachCommandSetsItsStateAndWaitsAsItsPatternSays) {
    struct Row {
        const char* what;
        uint16_t op;
        std::vector<SdtArg> args;
        std::function<void()> setup;
        std::function<void()> check;
        int movesOnIn;
    };
    const auto none = [] {};
    const Row rows[] = {
        {"SetMessage",
         197,
         {SdtArg::Const(3), SdtArg::Text8("ghi"), SdtArg::Cnt(8)},
         none,
         [] {
             // Slot 4 holds the box text. The last argument, 8, ends up in SysSaveData.message.
             EXPECT_STREQ(DSP_GetTextBuffer(4), "ghi");
             EXPECT_EQ(MsgBox.number, 3);
             EXPECT_EQ(DSP_TextRecord(4)->font, 34);
             EXPECT_EQ(SysSaveData.message, 8);
         },
         0},
        {"SetMessageEx",
         199,
         {SdtArg::Const(100), SdtArg::Const(24), SdtArg::Text8("x"), SdtArg::Const(2), SdtArg::Cnt(9)},
         none,
         [] {
             // The first argument is the y of the text and the second its size, which selects font
             // 24.
             EXPECT_EQ(DSP_TextRecord(4)->y, 100);
             EXPECT_EQ(DSP_TextRecord(4)->font, 24);
             EXPECT_EQ(MsgBox.flags, 2);
             EXPECT_EQ(SysSaveData.message, 9);
         },
         0},
        {"SetChipMessage outside a chip scene",
         200,
         {SdtArg::Text8("c"), SdtArg::Cnt(5)},
         none,
         [] {
             EXPECT_STREQ(DSP_GetTextBuffer(4), "c");
             // Length 0 means that nothing is typed yet; typing is the work of the update, which
             // this test does not run.
             EXPECT_EQ(DSP_GetTextLength(4), 0);
         },
         1},
        {"SetMessage in a chip scene",
         197,
         {SdtArg::Const(3), SdtArg::Text8("chip"), SdtArg::Cnt(8)},
         [] { ChipBackActive = 1; },
         [] { EXPECT_EQ(DSP_TextRecord(4)->y, 404); },
         1},
        {"AddMessage",
         201,
         {SdtArg::Const(2), SdtArg::Text8("a")},
         none,
         [] {
             EXPECT_STREQ(DSP_GetTextBuffer(4), "a");
             // Adding to an empty slot starts a new message with flag bit 1 set, which holds the
             // finished page for the reader.
             EXPECT_EQ(MsgBox.flags, 2);
         },
         0},
        {"SetMessageWait", 203, {SdtArg::Const(30)}, none, [] { EXPECT_EQ(MsgBox.waitFrames, 30); }, 1},
        {"KW",
         97,
         {SdtArg::Const(-1)},
         [] { MES_SetMessageWait(12, 1); },
         [] {
             // The -1 replaces the earlier wait of 12 and drops its keep mark as well.
             EXPECT_EQ(MsgBox.waitFrames, -1);
             EXPECT_EQ(MsgBox.keepWait, 0);
         },
         1},
        {"WaitKey", 205, {}, none, none, 0},
        {"K while skipping", 98, {}, [] { Play.skip_held = 1; }, none, 1},
        {"SetWindow animated",
         195,
         {SdtArg::Const(-1)},
         none,
         [] { EXPECT_EQ(MsgBox.windowState, kWindowOpening); },
         0},
        {"SetWindow at once", 195, {SdtArg::Const(1)}, none, [] { EXPECT_EQ(MES_GetWindowState(), 1); }, 1},
        {"ResetWindow at once while closed",
         196,
         {SdtArg::Const(1)},
         none,
         [] { EXPECT_EQ(MES_GetWindowState(), 0); },
         1},
        {"ResetWindow animated",
         196,
         {SdtArg::Const(0)},
         [] { MES_OpenWindow(1); },
         [] { EXPECT_EQ(MsgBox.windowState, kWindowClosing); },
         0},
        {"SetTextFormat n only", 264, Omitted({SdtArg::Const(0)}, 11),
         [] {
             // Overlay 0 gets other values first, because the fixture has already formatted it
             // with the very defaults that the check looks for.
             TextStackNext = 4;
             MES_SetTextFormat(0, 33, 1, 2, 3, 4, 5, 6, 7, 8, 2);
         },
         [] {
             const TextOverlay& o = TextOverlays[0];
             EXPECT_EQ(o.size, 20);
             EXPECT_EQ(o.x + o.y + o.charGap + o.lineGap + o.effect + o.waitMode, 0);
             EXPECT_EQ(o.width, 800);
             EXPECT_EQ(o.height, 600);
             EXPECT_EQ(o.alpha, -1);
             EXPECT_EQ(TextStackNext, 0);
         },
         1},
        {"SetTextFormat given",
         264,
         {SdtArg::Const(2), SdtArg::Const(24), SdtArg::Const(10), SdtArg::Const(20), SdtArg::Const(300),
          SdtArg::Const(200), SdtArg::Const(1), SdtArg::Const(2), SdtArg::Const(3), SdtArg::Const(128),
          SdtArg::Const(1)},
         [] { TextStackNext = 4; },
         [] {
             const TextOverlay& o = TextOverlays[2];
             const int32_t got[] = {o.size,    o.x,      o.y,     o.width,    o.height, o.charGap,
                                    o.lineGap, o.effect, o.alpha, o.waitMode, o.bottom};
             // bottom, the last value, is 0 although the command's last argument is 1: that 1 is
             // the wait mode.
             const int32_t want[] = {24, 10, 20, 300, 200, 1, 2, 3, 128, 1, 0};
             for (int i = 0; i < 11; i++) EXPECT_EQ(got[i], want[i]) << i;
             EXPECT_EQ(TextStackNext, 4) << "only overlay 0 restarts the stack";
         },
         1},
        {"SetTextSync",
         265,
         {SdtArg::Const(2), SdtArg::Const(1)},
         [] {
             // The source has y 9 but bottom 77, so the check can tell that the synced overlay
             // starts where the other one ends and not at the same height.
             MES_SetTextFormat(1, 28, 7, 9, 400, 300, 0, 0, 0, -1, 1);
             TextOverlays[1].bottom = 77;
         },
         [] {
             EXPECT_EQ(TextOverlays[2].size, 28);
             EXPECT_EQ(TextOverlays[2].x, 7);
             EXPECT_EQ(TextOverlays[2].y, 77);
             EXPECT_EQ(TextOverlays[2].bottom, 0);
         },
         1},
        {"SetText",
         266,
         {SdtArg::Const(3), SdtArg::Text8("t")},
         none,
         [] { EXPECT_STREQ(DSP_GetTextBuffer(77), "t"); },
         0},
        {"ResetText",
         268,
         {SdtArg::Const(4)},
         [] { MES_SetText(4, "gone"); },
         [] { EXPECT_EQ(DSP_GetTextBuffer(78), nullptr); },
         1},
        {"WaitText while typing", 269, {SdtArg::Const(5)}, [] { MES_SetText(5, "abc"); }, none, 0},
        {"WaitText on a free overlay", 269, {SdtArg::Const(6)}, none, none, 0},
        {"WaitText on overlay 32", 269, {SdtArg::Const(32)}, none, none, 1},
        {"ResetTextAll",
         270,
         {},
         [] {
             // Overlay n uses text slot 74 + n, so overlays 1 and 31 are slots 75 and 105.
             MES_SetText(1, "a");
             MES_SetText(31, "b");
             TextStackNext = 3;
         },
         [] {
             EXPECT_EQ(DSP_GetTextBuffer(75), nullptr);
             EXPECT_EQ(DSP_GetTextBuffer(105), nullptr);
             EXPECT_EQ(TextStackNext, 0);
         },
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs a fresh scene and context. The first TearDown undoes the fixture's own
        // SetUp, and the last row is torn down by the test framework.
        TearDown();
        SetUp();
        r.setup();
        const int32_t length = Install(r.op, r.args);
        int movedIn = 0;
        // A command that holds for all three frames leaves movedIn at 0, the value its row
        // expects.
        for (int frame = 1; frame <= 3 && !movedIn; frame++) {
            LNG_RunFrame(&ctx);
            // The state is checked after the first frame whether or not the command has moved on.
            if (frame == 1) r.check();
            // The test is >= because the script may already have gone past the start of the Wait
            // in the same frame.
            if (ctx.pc >= length) movedIn = frame;
        }
        EXPECT_EQ(movedIn, r.movesOnIn);
    }
}

// With the main game's updates running, the box and window commands finish as the reader and the
// animation let them.
TEST_F(BoxCommands, BoxCommandsFinishUnderTheFrameUpdates) {
    struct Case {
        const char* what;
        uint16_t op;
        std::vector<SdtArg> args;
        int clicks; // free clicks it takes
    };
    const Case cases[] = {
        {"SetMessage with a key wait", 197, {SdtArg::Const(1), SdtArg::Text8("ab\\kcd"), SdtArg::Cnt(2)}, 2},
        {"SetMessage without one", 197, {SdtArg::Const(1), SdtArg::Text8("abcd"), SdtArg::Cnt(2)}, 0},
        {"AddMessage on an empty slot", 201, {SdtArg::Const(1), SdtArg::Text8("abcd")}, 1},
        {"SetWindow animated", 195, {SdtArg::Const(0)}, 0},
        {"WaitKey", 205, {}, 1},
        {"SetText typed, then a key", 266, {SdtArg::Const(2), SdtArg::Text8("abc")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const int32_t length = Install(c.op, c.args);
        int clicks = 0, frames = 0;
        // The limit of 400 frames turns a command that does not finish into a failure instead of
        // an endless loop.
        while (ctx.pc < length && frames < 400) {
            frames++;
            // A click only once the reader is waited for: at a key wait, a finished page, a typed-out
            // overlay or a key wait of the script.
            const bool waited = MsgBox.state == kBoxKeyWait || MsgBox.state == kBoxFinished || c.op == 205 ||
                                (TextOverlays[2].active && TextOverlays[2].typed >= TextOverlays[2].total);
            // Clicks come at most once in ten frames and stop at the number the case allows. A
            // command that needs more runs into the frame limit, and one that needs fewer leaves
            // the count too low, so both errors show. In the first case one click passes the key
            // wait and the other the finished page.
            if (frames % 10 == 0 && waited && clicks < c.clicks) {
                clicks++;
                GameInput.decide = 1;
                // The point lies above the window and over no hit area, so the decide input counts
                // as a free click.
                PointAt(400, 100, -1);
            }
            GameFrame();
            // Input lasts one frame; left set, the same click would also answer the next wait.
            NoInput();
        }
        EXPECT_LT(frames, 400) << "the command never went on";
        EXPECT_EQ(clicks, c.clicks) << "went on after " << frames << " frames";
    }
}

} // namespace

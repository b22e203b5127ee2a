// The message, text-overlay, choice and flow commands through the real dispatcher, read back from the
// message records, the scene trace and an injected clock and local time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/lng_cmd.h"
#include "engine/script/message/mes_box.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/trace.h"
#include "platform/system/debug.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using tk::SdtArg;
using tk::SdtBuilder;

// Pads an argument list with the constant -1 up to total, so one text with a total of 4 becomes
// the text and three times -1. A list that is already long enough comes back unchanged.
std::vector<SdtArg> Omitted(std::vector<SdtArg> given, size_t total) {
    while (given.size() < total) given.push_back(SdtArg::Const(-1));
    return given;
}

// Runs commands through LNG_RunFrame on a context of its own. Install puts the command in block 0,
// Frame runs it, and the tests then read the program counter, OpFlags, the trace and the engine's
// records.
class ScriptCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        // The sink holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        APP_SetTraceSink([this](const char* name) { trace.push_back(name); });
    }
    void TearDown() override {
        APP_SetTraceSink({});
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
    }
    // Installs the command followed by a Wait 0 as block 0; returns the command's length.
    int32_t Install(uint16_t opcode, const std::vector<SdtArg>& args) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(opcode, args);
        // Taken before the Wait is added, so it is also the Wait's offset. A pc at or past this
        // length means that the command has moved on.
        int32_t length = b.Here();
        b.Wait(0);
        scripttest::Install(ctx, b);
        return length;
    }
    // One frame; returns what the stand-ins printed during it.
    std::string Frame() {
        plat::ScopedDebugCapture capture;
        LNG_RunFrame(&ctx);
        return capture.Text();
    }
    int Traced(const std::string& name) const {
        int n = 0;
        for (const auto& t : trace)
            if (t == name) n++;
        return n;
    }
    LangContext ctx;
    std::vector<std::string> trace;
    tk::TempGameDir game;
};

// Each row: the command, what its first frame calls, and the frame (1-3) in which the command moves on
// (0: it stays within three frames).
TEST_F(ScriptCommands, EveryRowCallsItsOperationAndWaitsAsItsPatternSays) {
    struct Row {
        const char* what;
        uint16_t op;
        std::vector<SdtArg> args;
        std::string firstFrame;
        int movesOnIn;
    };
    // The last two rows hold the script at the same command, so their expected frame is 0.
    const Row rows[] = {
        {"W", 95, {SdtArg::Const(3)}, "", 1},
        {"WR", 96, {SdtArg::Const(3)}, "", 1},
        {"SetSelectMes", 206, Omitted({SdtArg::Text8("yes")}, 4), "", 1},
        {"SetSelectMesEx",
         207,
         {SdtArg::Text8("go"), SdtArg::Text8("next"), SdtArg::Const(5), SdtArg::Const(-1)},
         "",
         1},
        {"GameEnd", 133, {SdtArg::Const(-1)}, "", 0},
        {"SetTitle", 238, {}, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The flag bytes outlive a row, and one left at 1 would make the next command look already
        // started.
        LNG_ClearOpFlags();
        const int32_t length = Install(r.op, r.args);
        int movedIn = 0;
        for (int frame = 1; frame <= 3 && !movedIn; frame++) {
            std::string printed = Frame();
            if (frame == 1) {
                EXPECT_EQ(printed, r.firstFrame);
            } else {
                // A command that is still waiting is dispatched again in the next frame, but must
                // not repeat its output.
                EXPECT_EQ(printed, "") << "started again in frame " << frame;
            }
            if (ctx.pc >= length) movedIn = frame;
        }
        EXPECT_EQ(movedIn, r.movesOnIn);
        EXPECT_EQ(OpFlags[r.op], r.op == 133 ? 1 : 0); // only "GameEnd" keeps its byte
    }
}

// The CNT argument is the number recorded as read: 7 from the first command and 9 from the second.
TEST_F(ScriptCommands, MessageCommandsRecordTheReadMessage) {
    Install(198, {SdtArg::Text16("abc"), SdtArg::Add(0), SdtArg::Cnt(7)});
    Frame();
    EXPECT_EQ(SysSaveData.message, 7);
    Install(200, {SdtArg::Text8("c"), SdtArg::Cnt(9)});
    Frame();
    EXPECT_EQ(SysSaveData.message, 9);
}

TEST_F(ScriptCommands, ResetMessageAndTRequestAResync) {
    for (uint16_t op : {uint16_t(204), uint16_t(278)}) {
        // Reset for each command, or the second would pass on the first one's request.
        FrameResync = 0;
        Install(op,
                op == 204 ? std::vector<SdtArg>{} : std::vector<SdtArg>{SdtArg::Const(0), SdtArg::Const(-1)});
        Frame();
        EXPECT_EQ(FrameResync, 1) << op;
    }
}

TEST_F(ScriptCommands, SetTextExStacksOverlaysFromTheFormat) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    // Format 0 with its defaults and wait mode 2, so that each "SetTextEx" goes on at once.
    std::vector<SdtArg> format = Omitted({SdtArg::Const(0)}, 10);
    format.push_back(SdtArg::Const(2));
    b.Command(264, format);
    b.Command(267, {SdtArg::Text8("one")});
    b.Command(267, {SdtArg::Text8("two")});
    b.Wait(0);
    scripttest::Install(ctx, b);
    MES_ResetTextAll();
    // A stale stack position. The script itself has to take it back to 0, since two overlays must
    // end at 2 and not at 7.
    TextStackNext = 5;
    for (int frame = 0; frame < 4; frame++) Frame();
    EXPECT_EQ(TextStackNext, 2);
    // Overlay n writes to text 74 + n, so the first two overlays are found in texts 74 and 75.
    EXPECT_STREQ(DSP_GetTextBuffer(74), "one");
    EXPECT_STREQ(DSP_GetTextBuffer(75), "two");
    EXPECT_EQ(TextOverlays[0].size, 20);
    EXPECT_EQ(TextOverlays[0].width, 800);
    EXPECT_EQ(TextOverlays[0].y, 0);
    // Stacking means that the second overlay begins where the first one ends, and the check after
    // it makes sure that this is not simply 0 for both.
    EXPECT_EQ(TextOverlays[1].y, TextOverlays[0].bottom);
    EXPECT_GT(TextOverlays[1].y, 0);

    SdtBuilder again;
    again.SetBlock(0, 0);
    // Command 270 empties the stack, so "three" takes overlay 0 again, text 75 is gone and the
    // next position is 1.
    again.Command(270, {});
    again.Command(267, {SdtArg::Text8("three")});
    again.Wait(0);
    scripttest::Install(ctx, again);
    for (int frame = 0; frame < 4; frame++) Frame();
    EXPECT_STREQ(DSP_GetTextBuffer(74), "three");
    EXPECT_EQ(DSP_GetTextBuffer(75), nullptr);
    EXPECT_EQ(TextStackNext, 1);
    MES_ResetTextAll();
}

// The overlay number comes from register 1 and is decoded again on each dispatch. The test changes
// it from 3 to 4 while the command is waiting, which may change the overlay that is tested but
// must not start the text there.
TEST_F(ScriptCommands, StartedCommandIsNotRestartedByAChangedRegister) {
    ctx.reg[1] = 3;
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(266, {SdtArg::Reg(1), SdtArg::Text8("t")});
    b.Wait(0);
    scripttest::Install(ctx, b, false);
    LNG_StartBlock(&ctx, 0);
    MES_ResetTextAll();
    MES_SetTextFormat(4, 20, 0, 0, 800, 600, 0, 0, 0, -1, 2); // overlay 4 never holds its command
    // Set once more after the installation, so that the first frame is sure to decode overlay 3,
    // whose text is 74 + 3 = 77.
    ctx.reg[1] = 3;
    Frame();
    EXPECT_STREQ(DSP_GetTextBuffer(77), "t");
    EXPECT_EQ(ctx.pc, 0) << "overlay 3 types first";
    ctx.reg[1] = 4; // decoded again with another overlay number: tested on that one, never started again
    Frame();
    Frame();
    EXPECT_EQ(DSP_GetTextBuffer(78), nullptr);
    EXPECT_EQ(TextOverlays[4].active, 0);
    EXPECT_GT(ctx.pc, 0);
    MES_ResetTextAll();
    // Formats are shared by the whole process, so the wait mode given to overlay 4 above is put
    // back to 0 for later tests.
    MES_SetTextFormat(4, 20, 0, 0, 800, 600, 0, 0, 0, -1, 0);
}

// Both commands hold the script and end in SCN_GameEnd. The first keeps its flag byte at 1 and so
// calls it once in three frames, while the second calls it in each of the three.
TEST_F(ScriptCommands, GameEndCallsOnceAndSetTitleOnEveryDispatch) {
    Install(133, {SdtArg::Const(-1)});
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(Traced("SCN_GameEnd"), 1);
    EXPECT_EQ(ctx.pc, 0);
    EXPECT_EQ(OpFlags[133], 1);
    LNG_ClearOpFlags(); // the next main script starts
    EXPECT_EQ(OpFlags[133], 0);
    trace.clear();
    Install(238, {});
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(Traced("SCN_GameEnd"), 3);
    EXPECT_EQ(ctx.pc, 0);
}

// Sets flag 85 through one command and reads it back into register 6 through another, then checks
// that command 194 records its argument as the message number.
TEST_F(ScriptCommands, GameFlagRowsLeaveFlag80AndSetBlockMarksTheMessage) {
    SYS_SetGameFlag(81, 1);
    Install(130, {SdtArg::Const(85), SdtArg::Const(1)});
    Frame();
    EXPECT_EQ(SYS_GetGameFlag(85), 1);
    EXPECT_EQ(SYS_GetGameFlag(80), 0); // no recount through "SetGameFlag"
    Install(131, {SdtArg::Const(85), SdtArg::RegOut(6)});
    Frame();
    EXPECT_EQ(ctx.reg[6], 1);
    Install(194, {SdtArg::Const(4)});
    Frame();
    EXPECT_EQ(SysSaveData.message, 4);
}

TEST_F(ScriptCommands, WaitFrameHoldsItsByteUntilTheWaitEnds) {
    const int32_t length = Install(228, {SdtArg::Const(2)});
    int frames = 0;
    // The limit of 100 frames turns a wait that never ends into a failed check instead of a hang.
    while (ctx.pc < length && frames < 100) {
        Frame();
        frames++;
        if (ctx.pc < length) {
            EXPECT_EQ(OpFlags[228], 1);
        }
    }
    // More than one frame proves that the command really waited. Its byte must be 1 after each
    // frame that still holds the script, and 0 once the script has gone on.
    EXPECT_GT(frames, 1);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(OpFlags[228], 0);
}

// Four different numbers, so that two registers filled in the wrong order would be noticed.
LangLocalTime FixedTime() {
    return {23, 31, 12, 2026};
}

TEST_F(ScriptCommands, GetSystemTimeReadsTheLocalTime) {
    LNG_SetLocalTimeSource(FixedTime);
    Install(297, {SdtArg::RegOut(1), SdtArg::RegOut(2), SdtArg::RegOut(3), SdtArg::RegOut(4)});
    Frame();
    // The time source is global, and null switches back to the system clock, which the last checks
    // read.
    LNG_SetLocalTimeSource(nullptr);
    EXPECT_EQ(ctx.reg[1], 23);
    EXPECT_EQ(ctx.reg[2], 31);
    EXPECT_EQ(ctx.reg[3], 12);
    EXPECT_EQ(ctx.reg[4], 2026);
    LangLocalTime now = LNG_GetLocalTime(); // the system's again
    EXPECT_GE(now.year, 2000);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
}

TEST_F(ScriptCommands, LoadScriptNumMovesTheReadScriptEvenWhenMissing) {
    // The folder is left empty on purpose, so the script with this number cannot be found.
    game.MakeDir("game/sdt");
    LNG_SetScriptArchive("sdt");
    Install(280, {SdtArg::Const(10301000)});
    Frame();
    // The failed load stops the script with state 0, yet the number is still recorded as the read
    // script. The message box shows the file name built from the number and the archive name.
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(SysSaveData.script, 10301000);
    EXPECT_EQ(scripttest::Boxes(),
              std::vector<std::string>{"スクリプトファイルがありません[sdt\\10301000.sdt]"});
}

} // namespace

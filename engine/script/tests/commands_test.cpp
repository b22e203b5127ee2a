// The message, text-overlay, choice and flow commands against the message window's stand-in (which names
// every call on the debug output), the scene trace and an injected clock and local time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/lng_cmd.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/app.h"
#include "engine/shell/syssave.h"
#include "engine/shell/trace.h"
#include "platform/system/debug.h"
#include "testkit/sdt_builder.h"
#include "testkit/tempdir.h"

namespace {

using testkit::SdtArg;
using testkit::SdtBuilder;

std::vector<SdtArg> Omitted(std::vector<SdtArg> given, size_t total) {
    while (given.size() < total) given.push_back(SdtArg::Const(-1));
    return given;
}

class ScriptCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::host::ClearBoxScript();
        LNG_ResetCommandHandlers();
        LNG_ClearOpFlags();
        SYS_ResetSysSave();
        TextStackNext = 0;
        FrameResync = 0;
        APP_SetTraceSink([this](const char* name) { trace.push_back(name); });
    }
    void TearDown() override {
        APP_SetTraceSink({});
        LNG_ClearOpFlags();
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        SYS_ResetSysSave();
        FrameResync = 0;
    }
    // Installs the command followed by a Wait 0 as block 0; returns the command's length.
    int32_t Install(uint16_t opcode, const std::vector<SdtArg>& args) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(opcode, args);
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
    testkit::TempGameDir game;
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
    const Row rows[] = {
        {"SetMessage2",
         198,
         {SdtArg::Text16("abc"), SdtArg::Add(0), SdtArg::Cnt(7)},
         "MES_SetMessage(0) abc\n",
         2},
        {"AddMessage2", 202, {SdtArg::Text16("def"), SdtArg::Add(1)}, "MES_AddMessage(1) def\n", 2},
        {"SetMessage",
         197,
         {SdtArg::Const(3), SdtArg::Text8("ghi"), SdtArg::Cnt(8)},
         "MES_SetMessageText(3, 0, 0, -1, -1) ghi\n",
         2},
        {"SetMessageEx",
         199,
         {SdtArg::Const(100), SdtArg::Const(24), SdtArg::Text8("x"), SdtArg::Const(2), SdtArg::Cnt(9)},
         "MES_SetMessageText(0, 0, 2, 100, 24) x\n",
         2},
        {"SetChipMessage",
         200,
         {SdtArg::Text8("c"), SdtArg::Cnt(5)},
         "MES_SetMessageText(0, 0, 0, -1, -1) c\n",
         1},
        {"AddMessage", 201, {SdtArg::Const(2), SdtArg::Text8("a")}, "MES_AddMessageText(2, 0, 0) a\n", 2},
        {"SetMessageWait", 203, {SdtArg::Const(30)}, "MES_SetMessageWait(30, 0)\n", 1},
        {"KW", 97, {SdtArg::Const(-1)}, "MES_SetMessageWait(-1, 0)\n", 1},
        {"WaitKey", 205, {}, "", 2},
        {"K", 98, {}, "", 2},
        {"ResetMessage", 204, {}, "MES_ClearHalfTone()\nMES_SetTextVisible(0)\n", 1},
        {"T show", 278, {SdtArg::Const(1), SdtArg::Const(-1)}, "MES_SetTextVisible(1)\n", 1},
        {"T show half-tone",
         278,
         {SdtArg::Const(1), SdtArg::Const(1)},
         "MES_StartHalfTone()\nMES_SetTextVisible(1)\n",
         1},
        {"T hide half-tone",
         278,
         {SdtArg::Const(0), SdtArg::Const(2)},
         "MES_ClearHalfTone()\nMES_SetTextVisible(0)\n",
         1},
        {"SetWindow", 195, {SdtArg::Const(-1)}, "MES_OpenWindow(0)\n", 2},
        {"ResetWindow", 196, {SdtArg::Const(1)}, "MES_CloseWindow(1)\n", 2},
        {"W", 95, {SdtArg::Const(3)}, "", 1},
        {"WR", 96, {SdtArg::Const(3)}, "", 1},
        {"SetTextFormat n only", 264, Omitted({SdtArg::Const(0)}, 11),
         "MES_SetTextFormat(0, 20, 0, 0, 800, 600, 0, 0, 0, -1, 0)\n", 1},
        {"SetTextFormat given",
         264,
         {SdtArg::Const(2), SdtArg::Const(24), SdtArg::Const(10), SdtArg::Const(20), SdtArg::Const(300),
          SdtArg::Const(200), SdtArg::Const(1), SdtArg::Const(2), SdtArg::Const(3), SdtArg::Const(128),
          SdtArg::Const(1)},
         "MES_SetTextFormat(2, 24, 10, 20, 300, 200, 1, 2, 3, 128, 1)\n",
         1},
        {"SetTextSync", 265, {SdtArg::Const(2), SdtArg::Const(1)}, "MES_CopyTextFormat(2, 1)\n", 1},
        {"SetText", 266, {SdtArg::Const(3), SdtArg::Text8("t")}, "MES_SetText(3) t\n", 2},
        {"ResetText", 268, {SdtArg::Const(4)}, "MES_ResetText(4)\n", 1},
        {"WaitText", 269, {SdtArg::Const(5)}, "", 2},
        {"ResetTextAll", 270, {}, "MES_ResetTextAll()\n", 1},
        {"SetSelectMes", 206, Omitted({SdtArg::Text8("yes")}, 4), "MES_AddSelect(-1, 0, 0) yes\n", 1},
        {"SetSelectMesEx",
         207,
         {SdtArg::Text8("go"), SdtArg::Text8("next"), SdtArg::Const(5), SdtArg::Const(-1)},
         "MES_AddSelectScript(next, 5, 0) go\n",
         1},
        {"SetSelect", 208, {SdtArg::RegOut(4)}, "MES_StartSelect()\n", 2},
        {"GameEnd", 133, {SdtArg::Const(-1)}, "", 0},
        {"SetTitle", 238, {}, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        LNG_ClearOpFlags();
        const int32_t length = Install(r.op, r.args);
        int movedIn = 0;
        for (int frame = 1; frame <= 3 && !movedIn; frame++) {
            std::string printed = Frame();
            if (frame == 1) {
                EXPECT_EQ(printed, r.firstFrame);
            } else {
                EXPECT_EQ(printed, "") << "started again in frame " << frame;
            }
            if (ctx.pc >= length) movedIn = frame;
        }
        EXPECT_EQ(movedIn, r.movesOnIn);
        EXPECT_EQ(OpFlags[r.op], r.op == 133 ? 1 : 0); // only "GameEnd" keeps its byte
    }
}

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
        FrameResync = 0;
        Install(op,
                op == 204 ? std::vector<SdtArg>{} : std::vector<SdtArg>{SdtArg::Const(0), SdtArg::Const(-1)});
        Frame();
        EXPECT_EQ(FrameResync, 1) << op;
    }
}

TEST_F(ScriptCommands, SetSelectHoldsMinusOneUntilAChoice) {
    ctx.reg[4] = 77;
    Install(208, {SdtArg::RegOut(4)});
    Frame();
    EXPECT_EQ(ctx.reg[4], -1);
    EXPECT_EQ(ctx.pc, 0);
    Frame();
    EXPECT_EQ(ctx.reg[4], 0); // the stand-in takes the first entry
    EXPECT_EQ(ctx.pc, 3);
    Frame(); // the next instruction runs in the following frame
    EXPECT_EQ(ctx.state, LNG_STATE_FRAME_WAIT);
}

TEST_F(ScriptCommands, SetSelectExLoadsTheChosenScript) {
    SdtBuilder next;
    next.SetBlock(0, 0);
    next.MovV(9, 99);
    next.Wait(0);
    ASSERT_TRUE(game.WriteFile("game/sdt/next.sdt", next.Build()));
    LNG_SetScriptArchive("sdt");
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(207, {SdtArg::Text8("go"), SdtArg::Text8("next"), SdtArg::Const(-1), SdtArg::Const(-1)});
    b.Command(209, {});
    scripttest::Install(ctx, b);
    Frame();
    EXPECT_EQ(OpFlags[208], 1); // "SetSelectEx" holds the byte of "SetSelect"
    Frame();
    EXPECT_EQ(OpFlags[208], 0);
    EXPECT_STREQ(LNG_LoadedFileName(), "next.sdt");
    Frame();
    EXPECT_EQ(ctx.reg[9], 99);
}

TEST_F(ScriptCommands, SetTextExStacksOverlaysFromTheFormat) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(264, Omitted({SdtArg::Const(0)}, 11));
    b.Command(267, {SdtArg::Text8("one")});
    b.Command(267, {SdtArg::Text8("two")});
    b.Command(270, {});
    b.Command(267, {SdtArg::Text8("three")});
    b.Wait(0);
    scripttest::Install(ctx, b);
    TextStackNext = 5;
    std::string all;
    for (int frame = 0; frame < 8; frame++) all += Frame();
    EXPECT_EQ(all, "MES_SetTextFormat(0, 20, 0, 0, 800, 600, 0, 0, 0, -1, 0)\n"
                   "MES_SetText(0) one\n"
                   "MES_CopyTextFormat(1, 0)\n"
                   "MES_SetText(1) two\n"
                   "MES_ResetTextAll()\n"
                   "MES_SetText(0) three\n");
    EXPECT_EQ(TextStackNext, 1);
}

TEST_F(ScriptCommands, StartedCommandIsNotRestartedByAChangedRegister) {
    ctx.reg[1] = 3;
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(266, {SdtArg::Reg(1), SdtArg::Text8("t")});
    b.Wait(0);
    scripttest::Install(ctx, b, false);
    LNG_StartBlock(&ctx, 0);
    ctx.reg[1] = 3;
    EXPECT_EQ(Frame(), "MES_SetText(3) t\n");
    ctx.reg[1] = 4; // decoded again with another overlay number: tested on that one, never started again
    EXPECT_EQ(Frame() + Frame(), "");
    EXPECT_GT(ctx.pc, 0);
}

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
    while (ctx.pc < length && frames < 100) {
        Frame();
        frames++;
        if (ctx.pc < length) {
            EXPECT_EQ(OpFlags[228], 1);
        }
    }
    EXPECT_GT(frames, 1);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(OpFlags[228], 0);
}

LangLocalTime FixedTime() {
    return {23, 31, 12, 2026};
}

TEST_F(ScriptCommands, GetSystemTimeReadsTheLocalTime) {
    LNG_SetLocalTimeSource(FixedTime);
    Install(297, {SdtArg::RegOut(1), SdtArg::RegOut(2), SdtArg::RegOut(3), SdtArg::RegOut(4)});
    Frame();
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
    game.MakeDir("game/sdt");
    LNG_SetScriptArchive("sdt");
    Install(280, {SdtArg::Const(10301000)});
    Frame();
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(SysSaveData.script, 10301000);
    EXPECT_EQ(scripttest::Boxes(),
              std::vector<std::string>{"スクリプトファイルがありません[sdt\\10301000.sdt]"});
}

} // namespace

// Command decoding by signature, REG write-back, the continue flag, and the flow and arithmetic commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/cmd_patterns.h"
#include "engine/script/format/cmdsig.h"
#include "engine/script/lng.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/services/syssave.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/tempdir.h"
#include "platform/system/clock.h"

namespace {

using tk::SdtArg;
using tk::SdtBuilder;

class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); }
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
    }
    // Installs a script whose block 0 is the one command and decodes it.
    int32_t Decode(uint16_t opcode, const std::vector<SdtArg>& args) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(opcode, args);
        scripttest::Install(ctx, b);
        return LNG_DecodeArgs(opcode);
    }
    LangContext ctx;
};

TEST_F(Dispatch, DecodesRegisterAndExpressionOperands) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(128, {SdtArg::Reg(3), SdtArg::Expr("reg3*2+[1+1]")});
    scripttest::Install(ctx, b);
    ctx.reg[3] = 5;
    EXPECT_EQ(LNG_DecodeArgs(128), 21);
    EXPECT_EQ(LangArg[0].value, 5);
    EXPECT_EQ(LangArg[1].value, 12);
}

TEST_F(Dispatch, ExpandsRegisterReferences) {
    LNG_BindContext(&ctx);
    ctx.reg[12] = 7;
    ctx.reg[1] = 2;
    plat::ScopedDebugCapture capture;
    EXPECT_EQ(LNG_ExpandRegisters("reg12"), 7);
    EXPECT_EQ(LNG_ExpandRegisters("reg123"), 73);
    EXPECT_EQ(LNG_ExpandRegisters("reg1+reg"), 2);
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(LNG_ExpandRegisters("reg99+1"), 1); // no register 99: reads 0 with a debug line
    EXPECT_NE(capture.Text().find("99"), std::string::npos);
    // A substituted text longer than the 255-byte work buffer is cut there.
    ctx.reg[12] = 1234567;
    std::string longExpr = "1";
    for (int i = 0; i < 60; i++) longExpr += "+reg12";
    EXPECT_EQ(LNG_ExpandRegisters(longExpr.c_str()), 1 + 31 * 1234567 + 12345); // "1", 31 terms, "+12345"
}

TEST_F(Dispatch, DecodesTexts) {
    const std::string t255(255, 'x');
    ASSERT_EQ(Decode(132, {SdtArg::Text8(t255)}), 2 + 1 + 255);
    EXPECT_EQ(std::string(LangArg[0].text), t255);

    const std::string t600(600, 'y');
    ASSERT_EQ(Decode(198, {SdtArg::Text16(t600), SdtArg::Add(2), SdtArg::Cnt(9)}), 2 + 2 + 600 + 1 + 2);
    EXPECT_EQ(std::string(LangArg[0].text), t600);
    EXPECT_EQ(LangArg[1].value, 2);
    EXPECT_EQ(LangArg[2].value, 9);

    // 2,000 bytes whose two-byte character straddles byte 1023: cut before it, every byte consumed.
    std::string t2000 = std::string(1022, 'z') + "\x82\xa0" + std::string(976, 'w');
    ASSERT_EQ(Decode(198, {SdtArg::Text16(t2000), SdtArg::Add(1), SdtArg::Cnt(4)}), 2 + 2 + 2000 + 1 + 2);
    EXPECT_EQ(std::string(LangArg[0].text), std::string(1022, 'z'));
    EXPECT_EQ(LangArg[2].value, 4);
}

TEST_F(Dispatch, OmittedArgumentsArriveAsMinusOne) {
    ASSERT_GT(Decode(64, {SdtArg::Const(1), SdtArg::Const(2), SdtArg::Const(-1), SdtArg::Const(-1),
                          SdtArg::Const(-1), SdtArg::Const(-1), SdtArg::Const(-1)}),
              0);
    EXPECT_EQ(LangArg[1].value, 2);
    EXPECT_EQ(LangArg[6].value, -1);
}

void SetsAuxWithoutFinishing() {
    LangArg[1].aux = 7; // pc stays: the command is not done
}

TEST_F(Dispatch, WritesRegResultsBackEvenWhenUnfinished) {
    LNG_SetCommandHandler(129, SetsAuxWithoutFinishing);
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(129, {SdtArg::Const(0), SdtArg::RegOut(9)});
    scripttest::Install(ctx, b);
    EXPECT_EQ(LNG_DispatchCommand(129), 1);
    EXPECT_EQ(ctx.reg[9], 7);
    EXPECT_EQ(ctx.pc, 0);
}

int g_starts = 0;
bool g_finished = false;
void StartsThenWaits() {
    cmdpat::StartThenWait([] { g_starts++; }, [] { return g_finished; });
}

// A handler's in-progress byte is the one of the opcode it is dispatched at: one handler installed at two
// opcodes holds a byte at each.
TEST_F(Dispatch, InProgressByteIsTheDispatchedOpcodes) {
    struct Row {
        uint16_t opcode;
        std::vector<SdtArg> args;
    } rows[] = {{128, {SdtArg::Const(300), SdtArg::Const(1)}}, {75, {}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.opcode);
        LNG_ClearOpFlags();
        g_starts = 0;
        g_finished = false;
        LNG_SetCommandHandler(r.opcode, StartsThenWaits);
        const int32_t length = Decode(r.opcode, r.args);
        LNG_DispatchCommand(r.opcode);
        LNG_DispatchCommand(r.opcode);
        EXPECT_EQ(g_starts, 1);
        EXPECT_EQ(ctx.pc, 0);
        for (int op = 0; op < kLangOpFlagCount; op++) EXPECT_EQ(OpFlags[op], op == r.opcode ? 1 : 0) << op;
        g_finished = true;
        LNG_DispatchCommand(r.opcode);
        EXPECT_EQ(OpFlags[r.opcode], 0);
        EXPECT_EQ(ctx.pc, length);
    }
    LNG_ClearOpFlags();
}

TEST_F(Dispatch, ContinueFlagDecidesWhetherTheFrameGoesOn) {
    // "FI" has continue 0 in its signature; its handler is replaced by one that only advances (VIB's, which
    // has nothing to do here), so the test sees the signature's flag and not what the command does.
    const LangHandler before = LNG_SetCommandHandler(75, LNG_GetCommandHandler(289));
    for (bool cont : {true, false}) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        if (cont)
            b.Command(128, {SdtArg::Const(300), SdtArg::Const(1)}); // SetFlag, continue 1
        else
            b.Command(75, {}); // FI, continue 0
        const int32_t commandEnd = int32_t(b.Code().size());
        b.MovV(1, 11);
        b.Wait(0);
        scripttest::Install(ctx, b);
        LNG_RunFrame(&ctx);
        EXPECT_EQ(ctx.reg[1], cont ? 11 : 0) << cont;
        if (!cont) {
            EXPECT_EQ(ctx.pc, commandEnd); // the stand-in ran and moved on; the frame stopped there
        }
    }
    LNG_SetCommandHandler(75, before);
    ScriptFlags[300] = 0;
}

TEST_F(Dispatch, EveryCommandOpcodeHasAHandlerOfTheTables) {
    for (int32_t op = LNG_CMD_FIRST; op <= LNG_CMD_LAST; op++)
        EXPECT_NE(LNG_GetCommandHandler(op), nullptr) << op;
    // A replaced handler goes back to the table's with nullptr.
    const LangHandler table = LNG_GetCommandHandler(75);
    LNG_SetCommandHandler(75, LNG_GetCommandHandler(289));
    EXPECT_EQ(LNG_SetCommandHandler(75, nullptr), LNG_GetCommandHandler(289));
    EXPECT_EQ(LNG_GetCommandHandler(75), table);
}

TEST_F(Dispatch, CutCommandStopsTheScript) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(198, {SdtArg::Text16("0123456789"), SdtArg::Add(1), SdtArg::Cnt(1)});
    std::vector<uint8_t> code = b.Code();
    code[2] = 0xFF, code[3] = 0xFF; // a text length of 65535 with 10 bytes left
    SdtBuilder raw;
    raw.SetBlock(0, 0);
    raw.Raw(code);
    scripttest::Install(ctx, raw);
    LNG_RunFrame(&ctx);
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(scripttest::Boxes(), std::vector<std::string>{"Lang Error : Code Overrun (0)"});
}

TEST(SignatureTable, PinnedByHashAndMessageRows) {
    uint32_t h = 2166136261u;
    for (const CommandSignature& s : LNG_CommandSignatures) {
        for (uint8_t v : s.args) h = (h ^ v) * 16777619u;
        h = (h ^ s.cont) * 16777619u;
        h = (h ^ s.omit) * 16777619u;
    }
    EXPECT_EQ(h, 0x6d99e8a4u) << std::hex << h;
    struct Row {
        int op;
        std::vector<uint8_t> types;
        uint8_t cont;
    };
    const Row rows[] = {{197, {2, 3, 8}, 0},    {198, {4, 7, 8}, 0},   {199, {2, 2, 3, 2, 8}, 0},
                        {200, {3, 8}, 1},       {201, {2, 3}, 0},      {202, {4, 7}, 0},
                        {206, {3, 2, 2, 2}, 1}, {207, {3, 3, 2, 2}, 1}};
    for (const Row& r : rows) {
        const CommandSignature* s = LNG_GetSignature(r.op);
        ASSERT_NE(s, nullptr);
        std::vector<uint8_t> got;
        for (uint8_t v : s->args)
            if (v) got.push_back(v);
        EXPECT_EQ(got, r.types) << r.op;
        EXPECT_EQ(s->cont, r.cont) << r.op;
    }
}

class Commands : public Dispatch {
  protected:
    void SetUp() override {
        Dispatch::SetUp();
        SYS_ResetSysSave();
    }
    void TearDown() override {
        SYS_ResetSysSave();
        Dispatch::TearDown();
    }
    // Runs one command (and a Wait behind it) as a frame of its own.
    void Run(uint16_t opcode, const std::vector<SdtArg>& args) {
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Command(opcode, args);
        b.Wait(0);
        scripttest::Install(ctx, b);
        LNG_RunFrame(&ctx);
    }
    tk::TempGameDir game;
};

TEST_F(Commands, SetFlagRecountsGameFlag80) {
    SYS_SetGameFlag(81, 1);
    SYS_SetGameFlag(83, 4);
    Run(128, {SdtArg::Const(85), SdtArg::Const(1)});
    EXPECT_EQ(SYS_GetGameFlag(85), 1);
    EXPECT_EQ(SYS_GetGameFlag(80), 3);
    Run(128, {SdtArg::Const(100), SdtArg::Const(6)});
    Run(128, {SdtArg::Const(49), SdtArg::Const(8)});
    EXPECT_EQ(ScriptFlags[100], 6);
    EXPECT_EQ(ScriptFlags[49], 8);
    EXPECT_EQ(SYS_GetGameFlag(100), 0);
    SYS_SetGameFlag(60, 12);
    Run(129, {SdtArg::Const(60), SdtArg::RegOut(5)});
    EXPECT_EQ(ctx.reg[5], 12);
    Run(129, {SdtArg::Const(100), SdtArg::RegOut(5)});
    EXPECT_EQ(ctx.reg[5], 6);
    plat::ScopedDebugCapture capture;
    Run(128, {SdtArg::Const(5000), SdtArg::Const(1)}); // outside the script flags: dropped
    EXPECT_NE(capture.Text().find("5000"), std::string::npos);
    ScriptFlags[100] = ScriptFlags[49] = 0;
}

TEST_F(Commands, Arithmetic) {
    struct Case {
        uint16_t op;
        int32_t a, b;
        int32_t expect;
    };
    const Case cases[] = {{273, 900, -1, 4096},   {273, -900, -1, -4096}, {273, 4500, -1, 4096},
                          {274, 1800, 100, -100}, {274, 0, -1, 4096},     {275, -5, 0, 5},
                          {272, 42, 0, 42}};
    for (const Case& c : cases) {
        std::vector<SdtArg> args = {SdtArg::RegOut(2), SdtArg::Const(c.a)};
        if (c.op != 275 && c.op != 272) args.push_back(SdtArg::Const(c.b));
        Run(c.op, args);
        EXPECT_EQ(ctx.reg[2], c.expect) << c.op << " " << c.a;
    }
}

TEST_F(Commands, TimeCommands) {
    tk::ManualClock clock(5000);
    plat::ScopedClock scoped(&clock);
    Run(262, {SdtArg::RegOut(3)});
    EXPECT_EQ(ctx.reg[3], 5000);
    // WaitTime already passed goes on at once; a later time holds the command until the clock gets there.
    Run(263, {SdtArg::Const(4000)});
    EXPECT_EQ(ctx.pc, 7); // continue 0: the frame ends behind the command
    Run(263, {SdtArg::Const(5020)});
    EXPECT_EQ(ctx.pc, 0);
    clock.Advance(20);
    LNG_RunFrame(&ctx);
    EXPECT_EQ(ctx.pc, 7);
}

TEST_F(Commands, LoadScriptNumFormatsTheName) {
    game.MakeDir("game/sdt");
    LNG_SetScriptArchive("sdt");
    Run(280, {SdtArg::Const(123)});
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(scripttest::Boxes(),
              std::vector<std::string>{"スクリプトファイルがありません[sdt\\00123.sdt]"});
}

} // namespace

// The bytecode machine: one table of (code, registers, clock) -> (registers, pc, state, frame ended).
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include <functional>
#include <map>

#include "engine/script/format/lng_ops.h"
#include "engine/script/lng.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/state.h"
#include "engine/script/tests/script_fixture.h"
#include "platform/system/crand.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"

namespace {

using scripttest::I32Bytes;
using tk::SdtBuilder;

// Builds small script programs byte by byte, runs them through the machine and checks what they
// leave in the context, the warning boxes and the debug text. The table rows share one test body;
// separate tests cover nested calls, random numbers, invalid opcodes and the resync request. The
// last test generates random programs, runs each one twice, once with LNG_RunFrame and once with a
// step loop written here, and demands the same outcome. The machine works on globals such as the
// bound context and the step budget, so tests set these before running and unbind the context
// before it is destroyed.
struct MachineCase {
    const char* name;
    std::function<void(SdtBuilder&)> build;
    // Applied after the code is installed; registers not named here keep whatever the install left
    // in them.
    std::map<int, int32_t> regsIn;
    int frames;                     // frames run, the clock stepped 16 ms between them
    std::map<int, int32_t> regsOut; // registers checked after the last frame
    int32_t pc;                     // -1: not checked
    // Checked in every row, unlike pc: 2 after a Wait, 3 while a TWait is pending, 0 once the
    // script has ended or was aborted.
    int32_t state;
    std::string warning; // first warning box expected ("" none)
};

// Encodes one Calc token. Kind 0 is a constant and takes five bytes, the kind and a 32-bit value;
// the other kinds take two, with v cut to one byte. The rows use kind 1 for a register number and
// kind 2 for an operator.
std::vector<uint8_t> Tok(uint8_t kind, int32_t v) {
    if (kind == 0) {
        auto b = I32Bytes(v);
        b.insert(b.begin(), 0);
        return b;
    }
    return {kind, uint8_t(v)};
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<uint8_t> Op2(uint8_t a, uint8_t b) {
    return {a, b};
}
// Operands of a register and value instruction: one byte of register, then the four bytes of the
// value, which with the opcode makes 7 bytes.
std::vector<uint8_t> OpV(uint8_t a, int32_t v) {
    auto out = I32Bytes(v);
    out.insert(out.begin(), a);
    return out;
}

// The expected pc is a byte offset. In the first row the two opcode bytes and five operand bytes
// make 7, the Wait behind them takes 4, and the script rests at 11. Rows that end or abort the
// script expect pc and state both 0.
const MachineCase kCases[] = {
    {"DivV by 0 gives 0",
     [](SdtBuilder& b) {
         b.Internal(23, OpV(1, 0));
         b.Wait(0);
     },
     {{1, 17}},
     1,
     {{1, 0}},
     11,
     2,
     ""},
    {"ModR by a zero register",
     [](SdtBuilder& b) {
         b.Internal(24, Op2(1, 2));
         b.Wait(0);
     },
     {{1, 17}},
     1,
     {{1, 0}},
     8,
     2,
     ""},
    {"INT_MIN / -1",
     [](SdtBuilder& b) {
         // The quotient does not fit in 32 bits, and a plain C++ division would be undefined here
         // and can trap the processor. The machine has to give INT_MIN for the quotient and 0 for
         // the remainder.
         b.Internal(23, OpV(1, -1));
         b.Internal(25, OpV(2, -1));
         b.Wait(0);
     },
     {{1, INT_MIN}, {2, INT_MIN}},
     1,
     {{1, INT_MIN}, {2, 0}},
     -1,
     2,
     ""},
    {"AddV wraps",
     [](SdtBuilder& b) {
         b.Internal(17, OpV(1, 1));
         b.Wait(0);
     },
     {{1, INT_MAX}},
     1,
     {{1, INT_MIN}},
     -1,
     2,
     ""},
    {"Loop at 0 falls through",
     [](SdtBuilder& b) {
         b.Loop(1, 0);
         b.Wait(0);
     },
     {{1, 0}},
     1,
     {{1, 0}},
     11,
     2,
     ""},
    {"Loop at 3 jumps three times",
     [](SdtBuilder& b) {
         // The body runs once more than the count: register 1 goes 3, 2, 1, 0 with a jump back at
         // each decrement, and the fourth pass finds 0 and falls through, so register 2 ends at 4.
         b.Internal(12, {2});
         b.Loop(1, 0);
         b.Wait(0);
     },
     {{1, 3}},
     1,
     {{1, 0}, {2, 4}},
     14,
     2,
     ""},
    {"IfElseV true",
     [](SdtBuilder& b) {
         // IfElseV takes 16 bytes, so 16 is the instruction right behind it. Each MovV and Wait
         // pair takes 11, which puts the second pair at 27. Here 5 against 5 holds, the first pair
         // runs, and pc rests at 27.
         b.IfElseV(1, 4, 5, 16, 23);
         b.MovV(2, 1);
         b.Wait(0);
         b.MovV(2, 2);
         b.Wait(0);
     },
     {{1, 5}},
     1,
     {{2, 1}},
     27,
     2,
     ""},
    {"IfElseV false",
     [](SdtBuilder& b) {
         // The same layout with 6 against 5: the test fails, control goes to 27, and the second
         // pair ends at 38.
         b.IfElseV(1, 4, 5, 16, 27);
         b.MovV(2, 1);
         b.Wait(0);
         b.MovV(2, 2);
         b.Wait(0);
     },
     {{1, 6}},
     1,
     {{2, 2}},
     38,
     2,
     ""},
    {"IfV operator 6 is false",
     [](SdtBuilder& b) {
         // The jump target is 0, so a true result would repeat the instruction until the step
         // limit. Resting at 16 shows that it fell through.
         b.IfV(1, 6, 0, 0);
         b.Wait(0);
     },
     {},
     1,
     {},
     16,
     2,
     ""},
    {"Calc reg1 + reg2",
     [](SdtBuilder& b) {
         b.Calc(3, Cat({Tok(1, 1), Tok(1, 2), Tok(2, 6)}));
         b.Wait(0);
     },
     {{1, 30}, {2, 12}},
     1,
     {{3, 42}},
     -1,
     2,
     ""},
    {"Calc reg1 + 100",
     [](SdtBuilder& b) {
         b.Calc(3, Cat({Tok(1, 1), Tok(0, 100), Tok(2, 6)}));
         b.Wait(0);
     },
     {{1, 1}},
     1,
     {{3, 101}},
     -1,
     2,
     ""},
    {"Calc (10 - 3) * 4",
     [](SdtBuilder& b) {
         // Tokens are in postfix order: 10 and 3 are pushed, operator 7 leaves 7, then 4 is pushed
         // and operator 8 leaves 28.
         b.Calc(3, Cat({Tok(0, 10), Tok(0, 3), Tok(2, 7), Tok(0, 4), Tok(2, 8)}));
         b.Wait(0);
     },
     {},
     1,
     {{3, 28}},
     -1,
     2,
     ""},
    {"Calc 7 / 0",
     [](SdtBuilder& b) {
         b.Calc(3, Cat({Tok(0, 7), Tok(0, 0), Tok(2, 9)}));
         b.Wait(0);
     },
     {{3, 9}},
     1,
     {{3, 0}},
     -1,
     2,
     ""},
    {"Calc lone register",
     [](SdtBuilder& b) {
         b.Calc(3, Tok(1, 4));
         b.Wait(0);
     },
     {{4, 77}},
     1,
     {{3, 77}},
     11,
     2,
     ""},
    {"Calc operator first",
     [](SdtBuilder& b) {
         // The operator finds no operands. The result is 0, which replaces the 9 in the register,
         // and pc still moves past the whole token list.
         b.Calc(3, Cat({Tok(2, 6), Tok(0, 1)}));
         b.Wait(0);
     },
     {{3, 9}},
     1,
     {{3, 0}},
     16,
     2,
     ""},
    {"Calc token cut by n",
     [](SdtBuilder& b) {
         // A constant needs four value bytes but only two remain within the length. The bytes of
         // the Wait behind must not be read as part of it.
         b.Calc(3, {0, 1, 0});
         b.Wait(0);
     },
     {{3, 9}},
     1,
     {{3, 0}},
     12,
     2,
     ""},
    {"Pusha Popa",
     [](SdtBuilder& b) {
         b.Internal(33);
         b.MovV(1, 0);
         b.MovV(49, 0);
         b.Internal(34);
         b.Wait(0);
     },
     {{1, 11}, {49, 22}},
     1,
     {{1, 11}, {49, 22}},
     -1,
     2,
     ""},
    {"Wait 0 resumes next frame",
     [](SdtBuilder& b) {
         b.Wait(0);
         b.Internal(12, {1});
         b.Wait(100);
     },
     {},
     2,
     {{1, 1}},
     -1,
     2,
     ""},
    {"Wait 2 idles two frames",
     [](SdtBuilder& b) {
         // The frame that runs the Wait counts as the first, and two idle ones follow, so after
         // three frames the increment has not run. The next row adds a fourth frame, and there it
         // has.
         b.Wait(2);
         b.Internal(12, {1});
         b.Wait(100);
     },
     {},
     3,
     {{1, 0}},
     4,
     2,
     ""},
    {"Wait 2 resumes in the fourth",
     [](SdtBuilder& b) {
         b.Wait(2);
         b.Internal(12, {1});
         b.Wait(100);
     },
     {},
     4,
     {{1, 1}},
     -1,
     2,
     ""},
    {"TWait expires inside a frame",
     [](SdtBuilder& b) {
         // The operand is 20 ms, low byte first. The frames run at 1000, 1016 and 1032, so the
         // wait set at 1000 is over only in the third, which then also runs the increment.
         b.Internal(38, {20, 0});
         b.Internal(12, {1});
         b.Wait(100);
     },
     {},
     3,
     {{1, 1}},
     -1,
     2,
     ""},
    {"TWait still pending",
     [](SdtBuilder& b) {
         b.Internal(38, {40, 0});
         b.Internal(12, {1});
         b.Wait(100);
     },
     {},
     2,
     {{1, 0}},
     4,
     3,
     ""},
    {"End with an empty stack", [](SdtBuilder& b) { b.End(); }, {}, 1, {}, 0, 0, ""},
    {"Stack overflow",
     [](SdtBuilder& b) { b.SetBlock(1, b.Call(1)); },
     {},
     1,
     {},
     0,
     0,
     "Lang Error : Stack Pointer Abnormal"},
    {"Stack underflow",
     [](SdtBuilder& b) { b.Internal(36); },
     {},
     1,
     {},
     0,
     0,
     "Lang Error : Stack Pointer Abnormal"},
    {"Popa from an empty stack",
     [](SdtBuilder& b) { b.Internal(34); },
     {{1, 5}},
     1,
     {{1, 5}},
     0,
     0,
     "Lang Error : Stack Pointer Abnormal"},
    {"Register 200 reads 0, write dropped",
     [](SdtBuilder& b) {
         // Register 1 starts at 9 so that the 0 read from the missing register is visible. Neither
         // access raises a warning or stops the script.
         b.Internal(2, Op2(1, 200));
         b.MovV(200, 5);
         b.Wait(0);
     },
     {{1, 9}},
     1,
     {{1, 0}},
     -1,
     2,
     ""},
    {"Goto self hits the budget",
     [](SdtBuilder& b) { b.Goto(0); },
     {},
     1,
     {},
     0,
     0,
     "Lang Error : Step Limit (0)"},
    {"Code overrun",
     [](SdtBuilder& b) {
         // The increment takes bytes 0 to 2 and keeps its effect. The instruction at 3 is cut
         // short, and the message names the offset where it starts, while pc itself goes back to
         // 0.
         b.Internal(12, {1});
         b.Raw({3, 0, 1});
     },
     {},
     1,
     {{1, 1}},
     0,
     0,
     "Lang Error : Code Overrun (3)"},
    {"Running off the end",
     [](SdtBuilder& b) { b.Internal(12, {1}); },
     {},
     1,
     {},
     0,
     0,
     "Lang Error : Code Overrun (3)"},
    {"Calc negative length",
     [](SdtBuilder& b) {
         // The length bytes read as -5, exactly the 5 bytes of the instruction's fixed part.
         // Adding it unchecked would bring pc back to 0 and repeat the instruction, so an overrun
         // is expected instead.
         b.Internal(32, {1, 0xFB, 0xFF});
         b.Wait(0);
     },
     {},
     1,
     {},
     0,
     0,
     "Lang Error : Code Overrun (0)"},
    {"Call absent block goes on behind",
     [](SdtBuilder& b) {
         // A missing block raises a warning but is no abort: the script continues behind the
         // 3-byte Call and rests after the Wait at 7.
         b.Call(7);
         b.Wait(0);
     },
     {},
     1,
     {},
     7,
     2,
     "Lang Call Error : LangBlock(7) Code None"},
};

class Machine : public ::testing::TestWithParam<MachineCase> {
  protected:
    void SetUp() override {
        tk::ResetScene();
        // Set after the scene reset and counted per frame; the row that jumps to itself ends by
        // using it up.
        LangStepBudget = 10000;
    }
    // Runs before the fixture's members are destroyed, so the engine is not left bound to a dead
    // context.
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
    }
    LangContext ctx;
    tk::ManualClock clock{1000};
};

TEST_P(Machine, Runs) {
    const MachineCase& c = GetParam();
    plat::ScopedClock scoped(&clock);
    plat::ScopedDebugCapture capture;
    SdtBuilder b;
    b.SetBlock(0, 0);
    c.build(b);
    scripttest::Install(ctx, b);
    for (auto [r, v] : c.regsIn) ctx.reg[r] = v;
    for (int f = 0; f < c.frames; f++) {
        // The clock moves only between frames, so a row with three frames sees 1000, 1016 and
        // 1032.
        if (f) clock.Advance(16);
        LNG_RunFrame(&ctx);
    }
    for (auto [r, v] : c.regsOut) EXPECT_EQ(ctx.reg[r], v) << "register " << r;
    if (c.pc >= 0) {
        EXPECT_EQ(ctx.pc, c.pc);
    }
    EXPECT_EQ(ctx.state, c.state);
    auto boxes = scripttest::Boxes();
    if (c.warning.empty()) {
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    } else {
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), c.warning);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// "INT_MIN / -1" becomes "INT_MIN____1", so two rows whose names differ only in punctuation would
// collide.
INSTANTIATE_TEST_SUITE_P(Table, Machine, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; p++) n += std::isalnum(uint8_t(*p)) ? *p : '_';
    return n;
});

using MachineCalls = scripttest::FreshMachine;
using MachineRand = scripttest::FreshMachine;
using MachineOpcodes = scripttest::FreshMachine;
using MachineRun = scripttest::FreshMachine;

// The inner return goes to 10 and the outer one to 3, where the Wait leaves pc at 7 with an empty
// stack. The return addresses nest fully, but the block number does not come back to 0.
TEST_F(MachineCalls, NestedCallsKeepOnePreviousBlock) {
    LangContext ctx;
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Call(1); // 0
    b.Wait(0); // 3
    b.SetBlock(1, b.Here());
    b.Call(2);      // 7
    b.Internal(36); // 10 Ret
    b.SetBlock(2, b.Here());
    b.Internal(36); // 12 Ret
    scripttest::Install(ctx, b);
    LNG_RunFrame(&ctx);
    EXPECT_EQ(ctx.pc, 7);
    EXPECT_EQ(ctx.sp, 0);
    // Two calls, two returns: the current block is the one current before the inner call.
    EXPECT_EQ(LangCurBlock, 1);
    LNG_ResetContext(&ctx);
    LNG_BindContext(nullptr);
}

TEST_F(MachineRand, StaysBelow32768) {
    LangContext ctx;
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Internal(5, {1});
    b.Wait(0);
    scripttest::Install(ctx, b);
    plat::SetCRandState(1);
    for (int i = 0; i < 200; i++) {
        // Rewinds the script and marks it running again, so the same two instructions draw a new
        // number without another install.
        ctx.pc = 0;
        ctx.state = 1;
        LNG_RunFrame(&ctx);
        ASSERT_GE(ctx.reg[1], 0);
        ASSERT_LE(ctx.reg[1], 32767);
    }
    LNG_ResetContext(&ctx);
    LNG_BindContext(nullptr);
}

TEST_F(MachineOpcodes, InvalidOpcodesStopQuietly) {
    for (uint16_t op : {0, 41, 50, 298, 65535}) {
        LangContext ctx;
        SdtBuilder b;
        b.SetBlock(0, 0);
        b.Internal(op);
        // For opcode 0 these bytes would decode as the same opcode again, so a machine that went
        // on would report it twice and fail the check below.
        b.Raw({0, 0, 0, 0});
        scripttest::Install(ctx, b);
        plat::host::ClearBoxScript();
        plat::ScopedDebugCapture capture;
        LNG_RunFrame(&ctx);
        EXPECT_EQ(ctx.state, 0) << op;
        EXPECT_TRUE(scripttest::Boxes().empty()) << op;
        // The brackets on both sides keep the match exact: a report for 50 cannot pass as one for
        // 0.
        std::string line = "イベントスクリプトの命令コードとして不適です[" + std::to_string(op) + "]";
        size_t first = capture.Text().find(line);
        ASSERT_NE(first, std::string::npos) << op;
        bool twice = capture.Text().find(line, first + 1) != std::string::npos;
        EXPECT_EQ(twice, op == 50) << op; // 42-63 are reported while decoding and while writing back
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
    }
}

TEST_F(MachineRun, RequestsResync) {
    LangContext ctx;
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Internal(39);
    b.Internal(12, {1});
    b.Wait(0);
    scripttest::Install(ctx, b);
    FrameResync = 0;
    LNG_RunFrame(&ctx);
    EXPECT_EQ(FrameResync, 1);
    // The increment at 2 has not run yet; it is left for the next frame.
    EXPECT_EQ(ctx.pc, 2); // Run ends the frame
    FrameResync = 0;
    LNG_ResetContext(&ctx);
    LNG_BindContext(nullptr);
}

} // namespace

namespace {

// The frame as one instruction at a time through LNG_Step, the way the machine's loop is defined.
int32_t RunFrameByStep(LangContext* ctx) {
    // LNG_Step takes no context and works on the bound one.
    LNG_BindContext(ctx);
    // Both waits are ticked before the loop, which is entered only in the running state, so a wait
    // that ends now lets instructions run in this same frame.
    LNG_TickTimeWait();
    LNG_TickWait();
    int32_t steps = 0;
    while (ctx->state == LNG_STATE_RUNNING) {
        // Tested before the step is counted, so exactly LangStepBudget instructions run. The text
        // is built before the abort because aborting sets pc to 0, and it must match
        // LNG_RunFrame's own message for the boxes to compare equal.
        if (steps >= LangStepBudget) {
            std::string text = "Lang Error : Step Limit (" + std::to_string(ctx->pc) + ")";
            LNG_Abort(text.c_str());
            break;
        }
        steps++;
        if (!LNG_Step()) break;
    }
    return ctx->state;
}

uint32_t g_seed = 99;
// A linear congruential generator whose unsigned overflow is well defined, so a seed gives the
// same programs on every platform. The order of draws matters: one extra call changes everything
// generated after it.
uint32_t Next() {
    return g_seed = g_seed * 1103515245u + 12345u;
}

// Random code of register, jump and arithmetic instructions (with some registers past 49, jump targets
// anywhere, other instructions now and then and a last instruction cut short).
std::vector<uint8_t> RandomCode() {
    std::vector<uint8_t> code;
    const int count = 5 + int(Next() % 60);
    // Only an estimate of the final length, used as the range of jump targets, since the code is
    // not built yet. Targets may land in the middle of an instruction or past the end.
    const uint32_t size = uint32_t(count) * 9;
    // Mostly registers 0 to 7, so that instructions work on each other's results; one draw in
    // sixteen gives 40 to 69, on both sides of the last valid register.
    auto reg = [] { return uint8_t(Next() % 16 == 0 ? 40 + Next() % 30 : Next() % 8); };
    auto value = [&](std::vector<uint8_t>& out, int32_t v) {
        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(uint32_t(v) >> (8 * b)));
    };
    auto target = [&](std::vector<uint8_t>& out) {
        value(out, Next() % 20 == 0 ? int32_t(Next()) : int32_t(Next() % size));
    };
    for (int i = 0; i < count; ++i) {
        uint16_t op = uint16_t(2 + Next() % 30);
        if (Next() % 25 == 0) op = uint16_t(Next() % 16 == 0 ? Next() % 50 : 37); // Wait, or anything
        std::vector<uint8_t> ins = {uint8_t(op), uint8_t(op >> 8)};
        // The layout string names the operands in order, one letter each. An opcode outside the
        // table gets none.
        const char* kinds = op < kLangBaseCount ? LNG_BaseLayouts[op].operands : "";
        for (const char* k = kinds; *k; ++k) {
            switch (*k) {
            case 'R':
                ins.push_back(reg());
                break;
            case 'C':
                ins.push_back(uint8_t(Next() % 7));
                break;
            case 'T':
                target(ins);
                break;
            case 'N':
                ins.push_back(uint8_t(Next() % 3));
                ins.push_back(0);
                break;
            default: // 'V' and the rest
                // Three values in four lie between -4 and 4, which makes zero divisors and short
                // loop counts common; the rest are any 32-bit number.
                value(ins, Next() % 4 == 0 ? int32_t(Next()) : int32_t(Next() % 9) - 4);
                break;
            }
        }
        code.insert(code.end(), ins.begin(), ins.end());
    }
    // Removes zero to two bytes. Each instruction has at least its two opcode bytes, so at most
    // the last one is damaged or lost.
    code.resize(code.size() - Next() % 3);
    return code;
}

} // namespace

using MachineLoop = scripttest::FreshMachine;

TEST_F(MachineLoop, AgreesWithOneInstructionAtATime) {
    // Registers, program counter, state, warning boxes and debug lines after each of three frames, over
    // random programs that loop, fault on registers, jump outside the code and run out of steps.
    g_seed = 99;
    for (int round = 0; round < 400; ++round) {
        const std::vector<uint8_t> code = RandomCode();
        int32_t regs[kScriptRegisterCount];
        for (int32_t& r : regs) r = int32_t(Next() % 5) - 1;
        // From 50 to 3049 steps, low enough for endless loops to reach the limit quickly.
        const int32_t budget = 50 + int32_t(Next() % 3000);
        // Holds the outcome of one way of running; both contexts stay alive until they have been
        // compared.
        struct Run {
            LangContext ctx;
            std::string debug;
            std::vector<std::string> boxes;
        } runs[2];
        for (int way = 0; way < 2; ++way) {
            // Both ways from the same engine: a warning the first raised would only be printed in the second.
            tk::ResetScene();
            DBG_ResetWarningOnceForTests();
            LangStepBudget = budget;
            Run& run = runs[way];
            LangContext& ctx = run.ctx;
            // One zeroed byte more than code_size says, so the buffer is longer than the code the
            // machine is told about.
            ctx.code = new uint8_t[code.size() + 1]();
            std::memcpy(ctx.code, code.data(), code.size());
            ctx.code_size = int32_t(code.size());
            ctx.state = 0;
            LNG_StartBlock(&ctx, 0);
            // Copied after the block is started, so both ways begin with the same registers.
            std::memcpy(ctx.reg, regs, sizeof regs);
            plat::host::ClearBoxScript();
            plat::SetCRandState(uint32_t(round)); // Rand draws the same numbers both ways
            plat::ScopedDebugCapture capture;
            for (int frame = 0; frame < 3; ++frame) {
                // A script that has stopped or waits for a frame is set running again, so later
                // frames still compare something after an abort. A pending timed wait is left
                // alone.
                if (ctx.state == LNG_STATE_FRAME_WAIT || ctx.state == 0) ctx.state = LNG_STATE_RUNNING;
                if (way == 0)
                    LNG_RunFrame(&ctx);
                else
                    RunFrameByStep(&ctx);
            }
            // Read while the capture is still in scope, as it ends with this pass.
            run.debug = capture.Text();
            run.boxes = scripttest::Boxes();
        }
        const LangContext& a = runs[0].ctx;
        const LangContext& b = runs[1].ctx;
        ASSERT_EQ(a.pc, b.pc) << "round " << round;
        ASSERT_EQ(a.state, b.state) << "round " << round;
        for (int r = 0; r < kScriptRegisterCount; ++r)
            ASSERT_EQ(a.reg[r], b.reg[r]) << "round " << round << " register " << r;
        ASSERT_EQ(runs[0].debug, runs[1].debug) << "round " << round;
        ASSERT_EQ(runs[0].boxes, runs[1].boxes) << "round " << round;
        for (Run& run : runs) LNG_ResetContext(&run.ctx);
        // The contexts live in this round's array, so the engine must let go of them before the
        // round ends.
        LNG_BindContext(nullptr);
    }
}

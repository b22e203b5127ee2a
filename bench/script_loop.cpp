// The bytecode machine on a register- and jump-heavy block, and the command decoder on "Mov2" with a
// register and an expression operand.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/script/lng.h"
#include "testkit/engine/sdt_builder.h"

namespace {

using tk::SdtArg;
using tk::SdtBuilder;

void Install(LangContext& ctx, const SdtBuilder& b) {
    LNG_ResetContext(&ctx);
    LNG_BindContext(nullptr);
    const auto& code = b.Code();
    ctx.code = new uint8_t[code.size() + 1]();
    std::memcpy(ctx.code, code.data(), code.size());
    ctx.code_size = int32_t(code.size());
    ctx.blocks[0] = 1;
}

// A loop of `n` rounds; each round runs ten instructions. Ends the frame with a Wait.
SdtBuilder ArithmeticLoop(int32_t n, int32_t* perRound) {
    SdtBuilder b;
    b.MovV(1, n); // 0
    int32_t top = b.Here();
    b.Internal(16, {2, 1});                 // AddR r2 += r1
    b.Internal(19, {3, 7, 0, 0, 0});        // SubV r3 -= 7
    b.Internal(21, {4, 3, 0, 0, 0});        // MulV r4 *= 3
    int32_t ifv = b.IfV(2, 4, -12345, 0);   // never true
    int32_t ife = b.IfElseR(2, 5, 3, 0, 0); // r2 != r3: to the Goto
    int32_t skip = b.Goto(0);               // over nothing, to the next
    b.SetTarget(ifv, 0, top);
    b.SetTarget(ife, 0, skip);
    b.SetTarget(ife, 1, skip);
    b.SetTarget(skip, 0, b.Here());
    b.Internal(17, {5, 1, 0, 0, 0}); // AddV r5 += 1
    b.Internal(16, {6, 5});          // AddR r6 += r5
    b.Loop(1, top);
    b.Wait(0);
    *perRound = 9;
    return b;
}

void BM_ScriptLoop(benchmark::State& state) {
    LangContext ctx;
    int32_t perRound = 0;
    const int32_t rounds = 10000;
    SdtBuilder b = ArithmeticLoop(rounds, &perRound);
    Install(ctx, b);
    LangStepBudget = 1 << 30;
    int64_t instructions = 0;
    for (auto _ : state) {
        ctx.state = 0;
        LNG_StartBlock(&ctx, 0);
        LNG_RunFrame(&ctx);
        instructions += int64_t(rounds) * perRound + 2;
    }
    state.counters["instructions/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
    LangStepBudget = kLangStepBudget;
    LNG_ResetContext(&ctx);
    LNG_BindContext(nullptr);
}
BENCHMARK(BM_ScriptLoop);

void BM_Mov2(benchmark::State& state) {
    LangContext ctx;
    SdtBuilder b;
    b.MovV(1, 1000);
    int32_t top = b.Here();
    b.Command(272, {SdtArg::RegOut(2), SdtArg::Reg(1)});
    b.Command(272, {SdtArg::RegOut(3), SdtArg::Expr("reg1*2+[reg2-1]")});
    b.Loop(1, top);
    b.Wait(0);
    Install(ctx, b);
    int64_t commands = 0;
    for (auto _ : state) {
        ctx.state = 0;
        LNG_StartBlock(&ctx, 0);
        LNG_RunFrame(&ctx);
        commands += 2 * 1001;
    }
    state.counters["commands/s"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
    LNG_ResetContext(&ctx);
    LNG_BindContext(nullptr);
}
BENCHMARK(BM_Mov2);

} // namespace

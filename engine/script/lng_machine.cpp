// The bytecode machine: a frame of the bound context, its waits, and the base instructions 1-40.
#include <climits>
#include <cstring>
#include <string>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/format/cmdsig.h"
#include "engine/script/lng.h"
#include "engine/script/format/lng_ops.h"
#include "engine/shell/services/state.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"
#include "platform/system/clock.h"
#include "platform/system/crand.h"

// Interprets script bytecode on the bound context, whose program counter, registers, stack and
// wait state the instructions share. LNG_RunFrame binds a context, and LNG_Run first lets an
// elapsed wait end, then alternates two engines: RunSimple races through well-formed register,
// jump and arithmetic instructions, and LNG_Step checks and executes the single instruction
// RunSimple stopped at. An instruction handler moves the program counter itself and returns 1 to
// go on or 0 to end this frame's run. The script flags lie outside the contexts, so binding
// another context does not change them.
int32_t ScriptFlags[kScriptFlagCount] = {};
// Number of instructions one LNG_Run call may execute before the script is aborted as runaway. The
// count starts again at 0 with each call, so a long script only has to yield in time, not finish.
int32_t LangStepBudget = kLangStepBudget;

namespace {

// Fast operand access for instructions whose whole layout the step has checked to lie inside the code.
inline LangContext* Ctx() {
    // The accessors below test neither the context nor the position; they rely on LNG_Step having
    // found a context with code and the whole instruction inside it.
    return LangBound;
}
inline const uint8_t* Code() {
    return LangBound->code;
}
inline uint8_t U8(int32_t p) {
    return LangBound->code[p];
}
// Assembled byte by byte because operands lie at odd offsets and are stored low byte first: 10 27
// 00 00 reads as 10000 on any host.
inline int32_t Rd32(int32_t p) {
    const uint8_t* q = LangBound->code + p;
    return int32_t(uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24);
}
// The 16-bit value is sign-extended, so FF FF reads as -1 and not as 65535.
inline int32_t Rd16(int32_t p) {
    const uint8_t* q = LangBound->code + p;
    return int16_t(uint16_t(q[0] | q[1] << 8));
}
// Indexes the table unchecked, so it is only for opcodes the step has accepted as base
// instructions; LNG_BaseName is the checked form.
inline const char* BaseName(int32_t opcode) {
    return LNG_BaseLayouts[opcode].name;
}
// Registers 0-49 directly; anything else through the checked accessors (which report it).
inline int32_t RegGet(int32_t n, const char* what) {
    // The unsigned comparison also turns away negative numbers, which become huge values, with a
    // single test.
    if (uint32_t(n) < uint32_t(kScriptRegisterCount)) return LangBound->reg[n];
    return LNG_GetReg(n, what);
}
inline void RegSet(int32_t n, int32_t v, const char* what) {
    if (uint32_t(n) < uint32_t(kScriptRegisterCount))
        LangBound->reg[n] = v;
    else
        LNG_SetReg(n, v, what);
}

// Wrapping 32-bit arithmetic: computed unsigned, never through signed overflow.
int32_t WrapAdd(int32_t a, int32_t b) {
    // For example 2147483647 + 1 gives -2147483648, where a signed addition would be undefined
    // behaviour.
    return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}
int32_t WrapMul(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}
// Division that cannot trap: a zero divisor gives 0, and INT_MIN / -1, whose true quotient does
// not fit in 32 bits, gives INT_MIN. Other quotients are cut toward zero, so -7 / 2 is -3.
int32_t SafeDiv(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (a == INT_MIN && b == -1) return INT_MIN;
    return a / b;
}
int32_t SafeMod(int32_t a, int32_t b) {
    // A divisor of -1 always leaves remainder 0, and answering it here keeps INT_MIN % -1, which
    // is undefined, from being computed. Otherwise the sign follows the dividend: -7 % 3 is -1.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Ends the script as well as reporting, so callers must return 0 afterwards and not go on with the
// instruction.
void Overrun(int32_t pc) {
    std::string text = DBG_Format(DBG_BOX_TEXT_MAX, "Lang Error : Code Overrun (%d)", pc);
    LNG_Abort(text.c_str());
}

} // namespace

void LNG_Abort(const char* warning) {
    // The text goes through "%s" so that a percent sign in it is not taken as a format. With no
    // context bound, the warning is all that happens.
    DBG_Warning(0, "%s", warning);
    if (Ctx()) LNG_EndScript(Ctx(), 1);
}

const char* LNG_BaseName(int32_t opcode) {
    return opcode >= 0 && opcode < kLangBaseCount ? LNG_BaseLayouts[opcode].name : "";
}

// Checked read for operands that RegGet finds out of range. A bad number or a missing context is
// reported and reads as 0, so the script carries on.
int32_t LNG_GetReg(int32_t n, const char* what) {
    if (n < 0 || n >= kScriptRegisterCount || !Ctx()) {
        DBG_Print("Lang: %s reads register %d, which does not exist\n", what, n);
        return 0;
    }
    return Ctx()->reg[n];
}

// Checked counterpart of LNG_GetReg: a write to a register that does not exist is reported and
// dropped, and the script goes on.
void LNG_SetReg(int32_t n, int32_t value, const char* what) {
    if (n < 0 || n >= kScriptRegisterCount || !Ctx()) {
        DBG_Print("Lang: %s writes register %d, which does not exist\n", what, n);
        return;
    }
    Ctx()->reg[n] = value;
}

// An index outside the array is reported and ignored; LNG_GetScriptFlag answers 0 for the same
// index.
void LNG_SetScriptFlag(int32_t index, int32_t value) {
    if (index < 0 || index >= kScriptFlagCount) {
        DBG_Print("Lang: script flag %d does not exist\n", index);
        return;
    }
    ScriptFlags[index] = value;
}

int32_t LNG_GetScriptFlag(int32_t index) {
    if (index < 0 || index >= kScriptFlagCount) {
        DBG_Print("Lang: script flag %d does not exist\n", index);
        return 0;
    }
    return ScriptFlags[index];
}

void LNG_ClearScriptFlags() {
    APP_Trace("LNG_ClearScriptFlags");
    std::memset(ScriptFlags, 0, sizeof ScriptFlags);
}

// Only raises the flag. LNG_OpRun pairs it with a return of 0, which is what ends the current run.
void LNG_RequestResync() {
    FrameResync = 1;
}

// Binding has to come first, because the instructions reach their context through LangBound and
// not through a parameter. A null context returns 0 and leaves the earlier binding in place.
int32_t LNG_RunFrame(LangContext* ctx) {
    if (!ctx) return 0;
    LNG_BindContext(ctx);
    return LNG_Run();
}

void LNG_TickTimeWait() {
    LangContext* c = Ctx();
    // The signed difference keeps the test right when a 32-bit millisecond counter wraps: with a
    // deadline of 5 and a clock at 0xFFFFFFF0 the difference is -21, so the wait goes on.
    // Comparing the two values directly would end it at once.
    if (c->state == LNG_STATE_TIME_WAIT && int32_t(plat::NowMs() - c->waitUntil) >= 0)
        c->state = LNG_STATE_RUNNING;
}

// Counts one frame of a frame wait. The call that finds the count already full is the one that
// releases the script: after Wait 2, two calls count up and the third sets it running, while Wait
// 0 is released by the first call.
void LNG_TickWait() {
    LangContext* c = Ctx();
    if (c->state != LNG_STATE_FRAME_WAIT) return;
    if (c->waitCount < c->waitFrames)
        c->waitCount++;
    else
        c->state = LNG_STATE_RUNNING;
}

namespace {

// Same byte order as Rd32, but from a pointer, since RunSimple already holds the address of its
// instruction.
inline int32_t Get32(const uint8_t* q) {
    return int32_t(uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24);
}

// Runs the register, jump and arithmetic instructions of the context with one dispatch per instruction (each
// handler jumps straight to the next one's), as long as they lie whole inside the code and name registers
// 0-49. Returns at the first instruction it leaves to LNG_Step (anything else, or a fault to report) with
// c->pc on it, or when *steps reaches the budget; counts every instruction it ran.
void RunSimple(LangContext* c, int32_t* steps) {
    const uint8_t* const code = c->code;
    if (!code) return;
    const int64_t size = c->code_size;
    // The code and register pointers are kept for the whole loop. That holds because no
    // instruction run here can rebind the context or load a script; such an instruction must be
    // left to LNG_Step.
    int32_t* const reg = c->reg;
    const int32_t budget = LangStepBudget;
    // The count and the program counter live in locals while the loop runs and are written back
    // only at the out label, so every exit after this point has to go through it.
    int32_t n = *steps;
    int32_t pc = c->pc;
    const uint8_t* q = nullptr;
    constexpr uint32_t kRegs = kScriptRegisterCount;
    // Handlers of opcodes 0-31; the others leave.
    static const void* const kHandlers[32] = {
        &&out,  &&out,  &&movR, &&movV,   &&swap, &&out,  &&ifR,  &&ifV,  &&ifElseR, &&ifElseV, &&loop,
        &&jump, &&inc,  &&dec,  &&bitNot, &&neg,  &&addR, &&addV, &&subR, &&subV,    &&mulR,    &&mulV,
        &&divR, &&divV, &&modR, &&modV,   &&andR, &&andV, &&orR,  &&orV,  &&xorR,    &&xorV,
    };
// The next instruction: inside the budget and the code, then by its opcode.
#define LNG_NEXT()                                                                                           \
    do {                                                                                                     \
        if (n >= budget || pc < 0 || int64_t(pc) > size - 2) goto out;                                       \
        q = code + pc;                                                                                       \
        const uint32_t op = uint32_t(q[0] | q[1] << 8);                                                      \
        if (op >= 32) goto out;                                                                              \
        goto* kHandlers[op];                                                                                 \
    } while (0)
// The instruction's whole length lies inside the code; each register operand names 0-49.
#define LNG_NEED(length)                                                                                     \
    if (size - pc < (length)) goto out
// The operand is an unsigned byte, so one upper bound is enough. Handlers make these checks before
// they write any register: on a jump to out, pc still stands on the untouched instruction and
// LNG_Step can carry it out from the start.
#define LNG_REG(at)                                                                                          \
    if (q[at] >= kRegs) goto out
// The next position is worked out while q still points at the current instruction, so jump targets
// can be read from q in the argument; LNG_NEXT moves q only afterwards.
#define LNG_DONE(next)                                                                                       \
    pc = (next);                                                                                             \
    ++n;                                                                                                     \
    LNG_NEXT()
// Defines the two handlers of one operation. The R form is 4 bytes with two register numbers, the
// V form 7 bytes with a register and a 32-bit constant. The expression refers to the operands as a
// and b, and the result replaces the first register.
#define LNG_ARITH(nameR, nameV, expr)                                                                        \
    nameR : {                                                                                                \
        LNG_NEED(4);                                                                                         \
        LNG_REG(2);                                                                                          \
        LNG_REG(3);                                                                                          \
        const int32_t a = reg[q[2]], b = reg[q[3]];                                                          \
        reg[q[2]] = (expr);                                                                                  \
        LNG_DONE(pc + 4);                                                                                    \
    }                                                                                                        \
    nameV : {                                                                                                \
        LNG_NEED(7);                                                                                         \
        LNG_REG(2);                                                                                          \
        const int32_t a = reg[q[2]], b = Get32(q + 3);                                                       \
        reg[q[2]] = (expr);                                                                                  \
        LNG_DONE(pc + 7);                                                                                    \
    }

    // Starts the chain; from here each handler jumps on to the next, and control leaves only
    // through out.
    LNG_NEXT();
movR:
    LNG_NEED(4);
    LNG_REG(2);
    LNG_REG(3);
    reg[q[2]] = reg[q[3]];
    LNG_DONE(pc + 4);
movV:
    LNG_NEED(7);
    LNG_REG(2);
    reg[q[2]] = Get32(q + 3);
    LNG_DONE(pc + 7);
// The braces close the scope of the two locals before the next label, since C++ does not let a
// goto jump forward past an initialised variable that is still in scope.
swap : {
    LNG_NEED(4);
    LNG_REG(2);
    LNG_REG(3);
    const int32_t va = reg[q[2]], vb = reg[q[3]];
    reg[q[2]] = vb;
    reg[q[3]] = va;
    LNG_DONE(pc + 4);
}
// Nine bytes: opcode, register, comparison code, register and a 32-bit target. The target is an
// absolute offset in the code, not a distance, and LNG_NEXT checks it before anything is fetched
// from there.
ifR:
    LNG_NEED(9);
    LNG_REG(2);
    LNG_REG(4);
    LNG_DONE(LNG_Compare(reg[q[2]], q[3], reg[q[4]]) ? Get32(q + 5) : pc + 9);
ifV:
    LNG_NEED(12);
    LNG_REG(2);
    LNG_DONE(LNG_Compare(reg[q[2]], q[3], Get32(q + 4)) ? Get32(q + 8) : pc + 12);
ifElseR:
    LNG_NEED(13);
    LNG_REG(2);
    LNG_REG(4);
    // The target for a true comparison lies at offset 5 and the one for a false comparison at 9;
    // with a constant operand, as in the next handler, they lie at 8 and 12.
    LNG_DONE(Get32(q + (LNG_Compare(reg[q[2]], q[3], reg[q[4]]) ? 5 : 9)));
ifElseV:
    LNG_NEED(16);
    LNG_REG(2);
    LNG_DONE(Get32(q + (LNG_Compare(reg[q[2]], q[3], Get32(q + 4)) ? 8 : 12)));
loop : {
    LNG_NEED(7);
    LNG_REG(2);
    const int32_t v = reg[q[2]];
    // A counter of 2 takes the jump twice, going to 1 and then 0, and falls through the third
    // time. Zero or a negative value falls through at once and stays as it is.
    if (v > 0) {
        reg[q[2]] = v - 1;
        LNG_DONE(Get32(q + 3));
    }
    LNG_DONE(pc + 7);
}
jump:
    LNG_NEED(6);
    LNG_DONE(Get32(q + 2));
inc:
    LNG_NEED(3);
    LNG_REG(2);
    reg[q[2]] = WrapAdd(reg[q[2]], 1);
    LNG_DONE(pc + 3);
dec:
    LNG_NEED(3);
    LNG_REG(2);
    reg[q[2]] = WrapSub(reg[q[2]], 1);
    LNG_DONE(pc + 3);
bitNot:
    LNG_NEED(3);
    LNG_REG(2);
    reg[q[2]] = ~reg[q[2]];
    LNG_DONE(pc + 3);
neg:
    LNG_NEED(3);
    LNG_REG(2);
    reg[q[2]] = WrapSub(0, reg[q[2]]);
    LNG_DONE(pc + 3);
    // These results have to agree with LNG_OpArith, which executes the same opcodes when LNG_Step
    // gets them, so a change to one belongs in both.
    LNG_ARITH(addR, addV, WrapAdd(a, b))
    LNG_ARITH(subR, subV, WrapSub(a, b))
    LNG_ARITH(mulR, mulV, WrapMul(a, b))
    LNG_ARITH(divR, divV, SafeDiv(a, b))
    LNG_ARITH(modR, modV, SafeMod(a, b))
    LNG_ARITH(andR, andV, a & b)
    LNG_ARITH(orR, orV, a | b)
    LNG_ARITH(xorR, xorV, a ^ b)
#undef LNG_ARITH
#undef LNG_DONE
#undef LNG_REG
#undef LNG_NEED
#undef LNG_NEXT
out:
    // On every exit pc names an instruction that has not run yet, and the count covers just those
    // that have.
    c->pc = pc;
    *steps = n;
}

} // namespace

int32_t LNG_Run() {
    LangContext* c = Ctx();
    if (!c) return 0;
    // Waits are ticked before the loop, so a wait that ends now lets the script go on within this
    // same call.
    LNG_TickTimeWait();
    LNG_TickWait();
    int32_t steps = 0;
    while (c->state == LNG_STATE_RUNNING) {
        RunSimple(c, &steps);
        // RunSimple stops by itself at the budget, and the test comes before LNG_Step, so no
        // further instruction runs once the budget is spent. With a budget of 1000, the 1001st
        // instruction in one call is not executed: the script is aborted, even if that instruction
        // would have been a wait.
        if (steps >= LangStepBudget) {
            std::string text = DBG_Format(DBG_BOX_TEXT_MAX, "Lang Error : Step Limit (%d)", c->pc);
            LNG_Abort(text.c_str());
            break;
        }
        steps++;
        // A 0 ends the run for this frame without necessarily changing the state; after Run the
        // context is still in the running state and the next call resumes at the following
        // instruction.
        if (!LNG_Step()) break;
        c = Ctx(); // a load rebinds the same context; keep the reference fresh all the same
    }
    return Ctx()->state;
}

// Checks and executes one instruction at the program counter. It returns 0 when the run should
// stop, be it for a wait, an end, a load or an error. Operand positions are proven here once,
// which is what lets the handlers read them without tests of their own.
int32_t LNG_Step() {
    LangContext* c = Ctx();
    if (!c || !c->code) return 0;
    int32_t pc = c->pc;
    // Both opcode bytes must lie inside the code. This is also where a bad jump target comes to
    // light, since the jump instructions store their target unchecked.
    if (pc < 0 || pc > c->code_size - 2) {
        Overrun(pc);
        return 0;
    }
    int32_t opcode = Code()[pc] | Code()[pc + 1] << 8;
    // Such a number has no known length to skip, so the script is ended instead of stepping over
    // it.
    if (opcode == 0 || opcode == 41 || opcode > LNG_CMD_LAST) {
        DBG_Print(EDN_Text(EDN_LNG_BAD_OPCODE), opcode);
        DBG_Print("\n");
        LNG_EndScript(c, 1);
        return 0;
    }
    if (opcode < kLangFirstCommand) {
        // Fixed lengths straight from the table; Calc and SLoad read their length operand.
        const int32_t fixed = LNG_BaseLayouts[opcode].length;
        const int64_t left = int64_t(c->code_size) - pc;
        // The remaining length is compared before the opcode runs. For instructions without a
        // fixed length, LNG_BaseLength has to look into the operand bytes and answers below 0 when
        // they do not fit.
        if (fixed > 0 ? left < fixed : LNG_BaseLength(opcode, Code() + pc, left) < 0) {
            Overrun(pc);
            return 0;
        }
        return LNG_ExecBase(opcode);
    }
    // The command's own answer is passed on, so a command can end the frame's run just as a base
    // instruction can.
    return LNG_DispatchCommand(opcode);
}

// Expects an opcode whose whole layout LNG_Step has checked; calling it for an unchecked position
// would let the handlers read past the code.
int32_t LNG_ExecBase(int32_t opcode) {
    switch (opcode) {
    case 1:
        LNG_EndScript(Ctx(), 0);
        return 0;
    case 2:
    case 3:
        return LNG_OpMov(opcode);
    case 4:
        return LNG_OpSwap();
    case 5:
        return LNG_OpRand();
    case 6:
    case 7:
        return LNG_OpIf(opcode);
    case 8:
    case 9:
        return LNG_OpIfElse(opcode);
    case 10:
        return LNG_OpLoop();
    case 11:
        return LNG_OpGoto();
    case 12:
    case 13:
    case 14:
    case 15:
        return LNG_OpUnary(opcode);
    case 32:
        return LNG_OpCalc();
    case 33:
        return LNG_OpPusha();
    case 34:
        return LNG_OpPopa();
    case 35:
        return LNG_OpCall();
    case 36:
        return LNG_OpRet();
    case 37:
        return LNG_OpWait();
    case 38:
        return LNG_OpTWait();
    case 39:
        return LNG_OpRun();
    case 40:
        return LNG_OpSLoad();
    default:
        // The sixteen arithmetic opcodes share one handler, which works out operation and operand
        // form from the number.
        if (opcode >= 16 && opcode <= 31) return LNG_OpArith(opcode);
        return 0;
    }
}

// Within LNG_Run this sees only the moves RunSimple declined, those naming a register beyond 49.
// Copying from register 60, for example, is reported and stores 0 in the destination.
int32_t LNG_OpMov(int32_t opcode) {
    LangContext* c = Ctx();
    const char* name = BaseName(opcode);
    int32_t v = opcode == 2 ? RegGet(U8(c->pc + 3), name) : Rd32(c->pc + 3);
    RegSet(U8(c->pc + 2), v, name);
    c->pc += opcode == 2 ? 4 : 7;
    return 1;
}

int32_t LNG_OpSwap() {
    LangContext* c = Ctx();
    int32_t a = U8(c->pc + 2), b = U8(c->pc + 3);
    // Both values are read before either register is written, otherwise the second write would
    // only copy the first value back.
    int32_t va = RegGet(a, "Swap"), vb = RegGet(b, "Swap");
    RegSet(a, vb, "Swap");
    RegSet(b, va, "Swap");
    c->pc += 4;
    return 1;
}

int32_t LNG_OpRand() {
    LangContext* c = Ctx();
    // The remainder lies below 65535, so 65535 itself never comes out; a drawn 65535 gives 0.
    RegSet(U8(c->pc + 2), plat::CRand() % 65535, "Rand");
    c->pc += 3;
    return 1;
}

int32_t LNG_OpIf(int32_t opcode) {
    LangContext* c = Ctx();
    const char* name = BaseName(opcode);
    int32_t a = RegGet(U8(c->pc + 2), name);
    int32_t op = U8(c->pc + 3);
    int32_t b = opcode == 6 ? RegGet(U8(c->pc + 4), name) : Rd32(c->pc + 4);
    // The target sits behind the second operand, which is one byte as a register and four as a
    // constant. That makes the offsets 5 and 8 and the lengths 9 and 12.
    int32_t targetAt = opcode == 6 ? 5 : 8;
    if (LNG_Compare(a, op, b))
        c->pc = Rd32(c->pc + targetAt);
    else
        c->pc += opcode == 6 ? 9 : 12;
    return 1;
}

int32_t LNG_OpIfElse(int32_t opcode) {
    LangContext* c = Ctx();
    const char* name = BaseName(opcode);
    int32_t a = RegGet(U8(c->pc + 2), name);
    int32_t op = U8(c->pc + 3);
    int32_t b = opcode == 8 ? RegGet(U8(c->pc + 4), name) : Rd32(c->pc + 4);
    int32_t t1 = opcode == 8 ? 5 : 8;
    // Both outcomes are explicit jumps, so this instruction never falls through to the one behind
    // it.
    c->pc = Rd32(c->pc + (LNG_Compare(a, op, b) ? t1 : t1 + 4));
    return 1;
}

int32_t LNG_OpLoop() {
    LangContext* c = Ctx();
    int32_t r = U8(c->pc + 2);
    int32_t v = RegGet(r, "Loop");
    if (v > 0) {
        RegSet(r, v - 1, "Loop");
        c->pc = Rd32(c->pc + 3);
    } else {
        c->pc += 7;
    }
    return 1;
}

int32_t LNG_OpGoto() {
    LangContext* c = Ctx();
    c->pc = Rd32(c->pc + 2);
    return 1;
}

int32_t LNG_OpUnary(int32_t opcode) {
    LangContext* c = Ctx();
    const char* name = BaseName(opcode);
    int32_t r = U8(c->pc + 2);
    int32_t v = RegGet(r, name);
    switch (opcode) {
    case 12:
        v = WrapAdd(v, 1);
        break;
    case 13:
        v = WrapSub(v, 1);
        break;
    case 14:
        v = ~v;
        break;
    // Opcode 15 negates. The wrapping subtraction leaves INT_MIN as INT_MIN.
    default:
        v = WrapSub(0, v);
        break;
    }
    RegSet(r, v, name);
    c->pc += 3;
    return 1;
}

int32_t LNG_OpArith(int32_t opcode) {
    LangContext* c = Ctx();
    const char* name = BaseName(opcode);
    // Opcodes 16-31 come in pairs, the even one with a register and the odd one with a constant as
    // second operand. Opcode 23 is thus odd, and (23 - 16) / 2 = 3 selects division by a constant.
    bool immediate = opcode & 1;
    int32_t r = U8(c->pc + 2);
    int32_t a = RegGet(r, name);
    int32_t b = immediate ? Rd32(c->pc + 3) : RegGet(U8(c->pc + 3), name);
    switch ((opcode - 16) / 2) {
    case 0:
        a = WrapAdd(a, b);
        break;
    case 1:
        a = WrapSub(a, b);
        break;
    case 2:
        a = WrapMul(a, b);
        break;
    case 3:
        a = SafeDiv(a, b);
        break;
    case 4:
        a = SafeMod(a, b);
        break;
    case 5:
        a &= b;
        break;
    case 6:
        a |= b;
        break;
    default:
        a ^= b;
        break;
    }
    RegSet(r, a, name);
    c->pc += immediate ? 7 : 4;
    return 1;
}

// Evaluates a postfix expression by shrinking a token list in place. The tokens 2, 3, add, 4,
// multiply become 5, 4, multiply and then 20. Registers are only read until the final store, so
// the destination may also appear in its own expression.
int32_t LNG_OpCalc() {
    LangContext* c = Ctx();
    const int32_t pc = c->pc;
    const int32_t dest = U8(pc + 2);
    const int32_t n = Rd16(pc + 3); // checked non-negative and inside the code by the step
    struct Entry {
        uint8_t kind; // 0 constant, 2 operator, else register
        int32_t value;
    };
    constexpr int kMaxTokens = 249;
    // The one entry beyond the limit keeps &list[k + 1] inside the array even when the operator
    // stands in the last usable place.
    Entry list[kMaxTokens + 1];
    int count = 0;
    bool bad = false;
    for (int32_t used = 0; used < n;) {
        int32_t at = pc + 5 + used;
        uint8_t kind = U8(at);
        // A constant token is a kind byte and four value bytes; a register or operator token is a
        // kind byte and one number.
        int32_t size = kind == 0 ? 5 : 2;
        // Too many tokens, or one that would run past the expression's stated length, spoil the
        // whole expression; nothing is evaluated from the part already read.
        if (count == kMaxTokens || used + size > n) {
            bad = true;
            break;
        }
        list[count++] = {kind, kind == 0 ? Rd32(at + 1) : int32_t(U8(at + 1))};
        used += size;
    }
    auto operand = [](const Entry& e) { return e.kind == 0 ? e.value : RegGet(e.value, "Calc"); };
    for (int k = 0; !bad && k < count;) {
        if (list[k].kind != 2) {
            k++;
            continue;
        }
        // An operator needs two operands in front of it. Everything before position k is already
        // reduced to operands, so the position alone decides.
        if (k < 2) {
            bad = true;
            break;
        }
        // The earlier token is the left operand: 7, 3, subtract gives 4.
        int32_t l = operand(list[k - 2]), r = operand(list[k - 1]), v = 0;
        switch (list[k].value) {
        case 6:
            v = WrapAdd(l, r);
            break;
        case 7:
            v = WrapSub(l, r);
            break;
        case 8:
            v = WrapMul(l, r);
            break;
        case 9:
            v = SafeDiv(l, r);
            break;
        case 10:
            v = SafeMod(l, r);
            break;
        default:
            v = 0;
            break;
        }
        list[k - 2] = {0, v};
        // The constant took the left operand's place, and the tail closes over the right operand
        // and the operator, so the list gets two shorter.
        std::memmove(&list[k - 1], &list[k + 1], sizeof(Entry) * size_t(count - k - 1));
        count -= 2;
        k -= 1; // the scan goes on behind the new constant
    }
    // An empty or malformed expression still stores 0 in the destination, and the script continues
    // behind the instruction, whose length does not depend on the tokens being valid.
    int32_t result = 0;
    if (bad)
        DBG_Print("Lang: Calc at %d has a malformed expression\n", pc);
    else if (count > 0)
        result = operand(list[0]);
    RegSet(dest, result, "Calc");
    c->pc = pc + n + 5;
    return 1;
}

int32_t LNG_PushRegisters() {
    LangContext* c = Ctx();
    // Room for the whole set is checked up front, so the registers are never saved in part. The
    // lower bound guards the index against a pointer that has gone negative.
    if (c->sp < 0 || c->sp > kLangStackSize - kScriptRegisterCount) {
        LNG_Abort("Lang Error : Stack Pointer Abnormal");
        return 0;
    }
    for (int i = 0; i < kScriptRegisterCount; i++) c->stack[c->sp++] = c->reg[i];
    return 1;
}

int32_t LNG_PopRegisters() {
    LangContext* c = Ctx();
    if (c->sp < kScriptRegisterCount || c->sp > kLangStackSize) {
        LNG_Abort("Lang Error : Stack Pointer Abnormal");
        return 0;
    }
    // Runs from the last register down, the reverse of the push, so every value returns to its own
    // register.
    for (int i = kScriptRegisterCount - 1; i >= 0; i--) c->reg[i] = c->stack[--c->sp];
    return 1;
}

int32_t LNG_OpPusha() {
    // After a failed push the script has already been ended, so the program counter is left alone
    // and the run stops.
    if (!LNG_PushRegisters()) return 0;
    Ctx()->pc += 2;
    return 1;
}

int32_t LNG_OpPopa() {
    if (!LNG_PopRegisters()) return 0;
    Ctx()->pc += 2;
    return 1;
}

int32_t LNG_OpCall() {
    LangContext* c = Ctx();
    int32_t block = U8(c->pc + 2);
    int32_t start = LNG_BlockStart(c, block);
    // A block without code is reported and skipped: execution goes on behind the 3-byte call with
    // nothing pushed.
    if (start < 0) {
        DBG_Warning(0, "Lang Call Error : LangBlock(%d) Code None", block);
        c->pc += 3;
        return 1;
    }
    // The return address is the instruction after the call. It is pushed before the block numbers
    // and the program counter change, so a failed push leaves those as they were.
    if (!LNG_Push(c->pc + 3)) return 0;
    LangPrevBlock = LangCurBlock;
    LangCurBlock = block;
    c->pc = start;
    return 1;
}

int32_t LNG_OpRet() {
    LangContext* c = Ctx();
    // Without this test a return with no call before it would pop below the bottom of the stack.
    if (c->sp <= 0) {
        LNG_Abort("Lang Error : Stack Pointer Abnormal");
        return 0;
    }
    c->pc = LNG_Pop();
    LangCurBlock = LangPrevBlock;
    return 1;
}

int32_t LNG_OpWait() {
    LangContext* c = Ctx();
    // The program counter moves past the instruction now, though the state stops the script, so
    // that the run after the wait begins with the next instruction and does not start the same
    // wait again.
    c->waitCount = 0;
    c->waitFrames = uint32_t(Rd16(c->pc + 2));
    c->state = LNG_STATE_FRAME_WAIT;
    c->pc += 4;
    return 0;
}

int32_t LNG_OpTWait() {
    LangContext* c = Ctx();
    // Stores an absolute deadline in milliseconds, so the length of the wait does not depend on
    // the frame rate; LNG_TickTimeWait ends it on the first frame at or after that time.
    c->waitUntil = plat::NowMs() + uint32_t(Rd16(c->pc + 2));
    c->state = LNG_STATE_TIME_WAIT;
    c->pc += 4;
    return 0;
}

int32_t LNG_OpRun() {
    LNG_RequestResync();
    Ctx()->pc += 2;
    // The state stays running and no wait is set, so the script just pauses until the next LNG_Run
    // call.
    return 0;
}

int32_t LNG_OpSLoad() {
    LangContext* c = Ctx();
    // The name is preceded by a length byte and has no terminator in the code, so its length must
    // come from here.
    int32_t n = U8(c->pc + 2);
    // Copied before the load frees the code the name lies in.
    std::string name(reinterpret_cast<const char*>(Code() + c->pc + 3), size_t(n));
    // The loader takes a C string, and a zero byte inside the name would cut it short and ask for
    // a different script; the script is ended instead.
    if (name.find('\0') != std::string::npos) {
        DBG_Warning(0, EDN_Text(EDN_SDT_MISSING), LNG_GetScriptArchive(), name.c_str());
        LNG_EndScript(c, 1);
        return 0;
    }
    LNG_LoadScript(name.c_str());
    // Returns 0 so that the loop fetches nothing more in this call; the code it was running from
    // may be gone.
    return 0;
}

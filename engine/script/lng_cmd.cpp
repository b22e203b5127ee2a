// Flow, flag, arithmetic, time, message, text-overlay and choice commands.
#include "engine/script/cmd_patterns.h"
#include "engine/script/lng_cmd.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/scenes/scn.h"
#include "engine/script/format/cmdsig.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/sysutil.h"

// Carries out the script's flag, flow, arithmetic, time, message, text-overlay and choice
// commands. A handler takes its arguments from LangArg, puts a result into an argument's aux, and
// moves past its instruction with Next. A handler that returns without Next leaves pc where it is,
// so the same instruction is dispatched again; lasting commands wait this way, with an in-progress
// byte keeping their start to the first dispatch. Script loads and block calls set a new position
// themselves instead of using Next. LNG_CommandHandlerRows ties the handlers to their opcodes.
int32_t TextStackNext = 0;

namespace {

using namespace cmdpat;

LangLocalTime SystemLocalTime() {
    timespec ts{};
    // One clock reading feeds both the calendar fields and the milliseconds, so the two cannot
    // fall in different seconds.
    clock_gettime(CLOCK_REALTIME, &ts);
    const std::time_t now = ts.tv_sec;
    std::tm t{};
    localtime_r(&now, &t);
    // tm counts months from 0 and years from 1900: December 2024 is held as 11 and 124 and comes
    // out as 12 and 2024.
    LangLocalTime out{t.tm_hour, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900};
    out.minute = t.tm_min;
    out.second = t.tm_sec;
    out.weekday = t.tm_wday;
    out.milliseconds = int32_t(ts.tv_nsec / 1000000);
    return out;
}
// Never null: the setter turns nullptr into SystemLocalTime, so LNG_GetLocalTime can call it
// unchecked.
LangLocalTimeSource g_localTime = SystemLocalTime;

// Game flags 81, 83-86, 88-90 and 93 counted into flag 80.
void RecountGameFlag80() {
    // Flag 80 must stay out of this list, or the count would include its own last result. With
    // flags 81 and 93 set and the others 0, flag 80 becomes 2.
    static const int32_t kCounted[] = {81, 83, 84, 85, 86, 88, 89, 90, 93};
    int32_t count = 0;
    for (int32_t f : kCounted)
        if (SYS_GetGameFlag(f) != 0) count++;
    SYS_SetGameFlag(80, count);
}

// Angle in tenths of a degree, normalised to 0-3599, times the scale (-1 gives 4096), truncated.
int32_t Trig(bool sine) {
    int64_t angle = LangArg[1].value;
    int64_t scale = LangArg[2].value == -1 ? 4096 : LangArg[2].value;
    // The outer steps bring negative angles into range, which a plain % would leave negative: -900
    // gives 4500 % 3600 = 900, then 3600 - 900 = 2700. The 64-bit type keeps 3600 - angle from
    // overflowing at the lowest int32.
    int64_t norm = (3600 - (3600 - angle) % 3600) % 3600;
    double rad = double(norm) * 3.1415926535 / 1800.0;
    double v = (sine ? std::sin(rad) : std::cos(rad)) * double(scale);
    // Converting a double outside the int32 range is undefined, so such a result gives 0. The
    // truncation shows in ordinary use: the sine of 300 (30 degrees) at scale 4096 is just under
    // 2048 here and gives 2047.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return int32_t(v);
}

} // namespace

// Indexes 50-99 go to the persistent game flags, the others to the script flags, which drop an
// index outside 0-1023. Flag 80 is recounted after each write to that range, so a value written to
// 80 itself is replaced by the count at once.
void CMD_SetFlag() {
    int32_t index = LangArg[0].value, value = LangArg[1].value;
    if (index >= 50 && index <= 99) {
        SYS_SetGameFlag(index, value);
        RecountGameFlag80();
    } else {
        LNG_SetScriptFlag(index, value);
    }
    Next();
}

void CMD_GetFlag() {
    int32_t index = LangArg[0].value;
    // The split must match CMD_SetFlag, or a script would not read back the flag it wrote.
    LangArg[1].aux = index >= 50 && index <= 99 ? SYS_GetGameFlag(index) : LNG_GetScriptFlag(index);
    Next();
}

void CMD_SetGameFlag() {
    // Takes the index as a game flag whatever its range and does not recount flag 80; only
    // CMD_SetFlag does that.
    SYS_SetGameFlag(LangArg[0].value, LangArg[1].value);
    Next();
}

void CMD_GetGameFlag() {
    LangArg[1].aux = SYS_GetGameFlag(LangArg[0].value);
    Next();
}

void CMD_LoadScript() {
    // Next runs only when the load returns 0. After a load the context stands at the start of the
    // new script, and Next would skip part of it.
    if (!LNG_LoadScriptFile(LangArg[0].text)) Next();
}

void CMD_LoadScriptNum() {
    char name[32];
    // Number 42 gives "00042.sdt". The longest int32 text with the extension is 15 characters,
    // well inside the buffer.
    std::snprintf(name, sizeof name, "%05d.sdt", LangArg[0].value);
    LNG_LoadScript(name);
    SYS_EnterReadScript(LangArg[0].value);
}

void CMD_CallFunc() {
    int32_t args[14];
    for (int i = 0; i < 14; i++) args[i] = LangArg[i + 1].value;
    // There is no Next: the call moves pc itself and needs the instruction's length to return
    // behind it. Arguments 1-14 become registers 0-13.
    LNG_CallBlockArgs(LangArg[0].value, LangCommandLength, args);
}

void CMD_Mov2() {
    LangArg[0].aux = LangArg[1].value;
    Next();
}

void CMD_Sin() {
    LangArg[0].aux = Trig(true);
    Next();
}

void CMD_Cos() {
    LangArg[0].aux = Trig(false);
    Next();
}

void CMD_Abs() {
    int32_t v = LangArg[1].value;
    // Negating as unsigned avoids signed overflow; the lowest int32 has no positive counterpart
    // and comes back unchanged.
    LangArg[0].aux = v < 0 ? int32_t(0u - uint32_t(v)) : v;
    Next();
}

void CMD_SetBlock() {
    // Starts no block: the number goes to the read-message bookkeeping, as the message commands do
    // with theirs.
    SYS_SetReadMessage(LangArg[0].value);
    Next();
}

void CMD_GetTime() {
    LangArg[0].aux = int32_t(SYS_GetTime());
    Next();
}

// Waits until the clock reaches the time; compared by difference so the clock's wrap does not matter.
void CMD_WaitTime() {
    // With the target at 5 and the clock 10 before the wrap's 0, the difference is -15 and the
    // script waits; at clock 5 it is 0 and it goes on. This holds while target and clock are less
    // than 2^31 apart.
    if (int32_t(SYS_GetTime() - uint32_t(LangArg[0].value)) >= 0) Next();
}

void CMD_WaitFrame() {
    StartThenWait([] { AVG_StartWaitFrame(-1, LangArg[0].value); }, [] { return AVG_PollWaitFrame() != 0; });
}

LangLocalTimeSource LNG_SetLocalTimeSource(LangLocalTimeSource source) {
    LangLocalTimeSource old = g_localTime;
    g_localTime = source ? source : SystemLocalTime;
    // The default source is reported as nullptr, so a caller can restore the earlier state by
    // passing the returned value back in.
    return old == SystemLocalTime ? nullptr : old;
}

LangLocalTime LNG_GetLocalTime() {
    return g_localTime();
}

void CMD_GetSystemTime() {
    // One snapshot fills all four results, so hour and date agree even around midnight.
    LangLocalTime t = LNG_GetLocalTime();
    LangArg[0].aux = t.hour;
    LangArg[1].aux = t.day;
    LangArg[2].aux = t.month;
    LangArg[3].aux = t.year;
    Next();
}

// The byte stays set and pc stays: the script rests here until the main game ends it.
void CMD_GameEnd() {
    uint8_t& busy = Busy();
    if (!busy) {
        busy = 1;
        SCN_GameEnd();
    }
}

void CMD_SetTitle() {
    SCN_GameEnd();
}

// ---- messages ----

void CMD_SetMessage2() {
    StartThenWait(
        [] {
            MES_SetMessage(Text(0), LangArg[1].value);
            SYS_SetReadMessage(LangArg[2].value);
        },
        [] { return MES_IsMessageDone() != 0; });
}

void CMD_AddMessage2() {
    StartThenWait([] { MES_AddMessage(Text(0), LangArg[1].value); }, [] { return MES_IsMessageDone() != 0; });
}

void CMD_SetMessage() {
    StartThenWait(
        [] {
            MES_SetMessageText(LangArg[0].value, Text(1), 0, 0, -1, -1);
            SYS_SetReadMessage(LangArg[2].value);
        },
        [] { return MES_WaitMessage() != 0; });
}

void CMD_SetMessageEx() {
    StartThenWait(
        [] {
            // Arguments 0 and 1 fill the last two parameters, for which CMD_SetMessage passes -1;
            // the leading number is fixed at 0.
            MES_SetMessageText(0, Text(2), 0, LangArg[3].value, LangArg[0].value, LangArg[1].value);
            SYS_SetReadMessage(LangArg[4].value);
        },
        [] { return MES_WaitMessage() != 0; });
}

void CMD_SetChipMessage() {
    // Does not wait for the message: the script runs on while it is shown.
    Immediate([] {
        MES_SetMessageText(0, Text(0), 0, 0, -1, -1);
        SYS_SetReadMessage(LangArg[1].value);
    });
}

void CMD_AddMessage() {
    StartThenWait([] { MES_AddMessageText(LangArg[0].value, Text(1), 0, 0); },
                  [] { return MES_WaitMessage() != 0; });
}

// The wait set here lasts until it is set again.
void CMD_SetMessageWait() {
    Immediate([] { MES_SetMessageWait(LangArg[0].value, 0); });
}

void CMD_KW() {
    CMD_SetMessageWait();
}

void CMD_WaitKey() {
    WaitUntil(MES_WaitKey() != 0);
}

void CMD_K() {
    CMD_WaitKey();
}

void CMD_ResetMessage() {
    Immediate([] {
        MES_ClearHalfTone();
        MES_SetTextVisible(0);
        LNG_RequestResync();
    });
}

void CMD_T() {
    Immediate([] {
        // An omitted second argument counts as 0 and leaves the half tone as it is. "T" with 0 and
        // a half tone does the same as CMD_ResetMessage.
        bool halfTone = Arg(1, 0) != 0;
        if (LangArg[0].value != 0) {
            if (halfTone) MES_StartHalfTone();
            MES_SetTextVisible(1);
        } else {
            if (halfTone) MES_ClearHalfTone();
            MES_SetTextVisible(0);
        }
        LNG_RequestResync();
    });
}

void CMD_SetWindow() {
    StartThenWait([] { MES_OpenWindow(Arg(0, 0)); }, [] { return MES_IsWindowSettled() != 0; });
}

void CMD_ResetWindow() {
    StartThenWait([] { MES_CloseWindow(Arg(0, 0)); }, [] { return MES_IsWindowSettled() != 0; });
}

// Does nothing but step over the instruction, like CMD_WR.
void CMD_W() {
    Next();
}

void CMD_WR() {
    Next();
}

// ---- text overlays ----

void CMD_SetTextFormat() {
    int32_t n = LangArg[0].value;
    MES_SetTextFormat(n, Arg(1, 20), Arg(2, 0), Arg(3, 0), Arg(4, kScreenWidth), Arg(5, kScreenHeight),
                      Arg(6, 0), Arg(7, 0), Arg(8, 0), LangArg[9].value, Arg(10, 0));
    Next();
    // Formatting overlay 0 starts a new stack, so the next "SetTextEx" writes to overlay 0 again.
    if (n == 0) TextStackNext = 0;
}

void CMD_SetTextSync() {
    Immediate([] { MES_CopyTextFormat(LangArg[0].value, LangArg[1].value); });
}

void CMD_SetText() {
    StartThenWait([] { MES_SetText(LangArg[0].value, Text(1)); },
                  [] { return MES_IsTextDone(LangArg[0].value, 0) != 0; });
}

void CMD_SetTextEx() {
    const int32_t k = TextStackNext;
    uint8_t& busy = Busy();
    if (!busy) {
        busy = 1;
        // Overlay 0 has none before it to copy from and keeps the format it was given.
        if (k > 0) MES_CopyTextFormat(k, k - 1);
        MES_SetText(k, Text(0));
    }
    if (MES_IsTextDone(k, 0)) {
        busy = 0;
        Next();
        // The index moves on only once the text is done, so every dispatch of the wait works on
        // the same overlay k.
        TextStackNext = k + 1;
    }
}

void CMD_ResetText() {
    Immediate([] { MES_ResetText(LangArg[0].value); });
}

void CMD_WaitText() {
    WaitUntil(MES_IsTextDone(LangArg[0].value, 1) != 0);
}

void CMD_ResetTextAll() {
    Immediate([] {
        TextStackNext = 0;
        MES_ResetTextAll();
    });
}

// ---- choices ----

void CMD_SetSelectMes() {
    Immediate([] { MES_AddSelect(Text(0), LangArg[1].value, Arg(2, 0), Arg(3, 0)); });
}

void CMD_SetSelectMesEx() {
    Immediate([] { MES_AddSelectScript(Text(0), Text(1), LangArg[2].value, Arg(3, 0)); });
}

// The register holds the result after every dispatch: -1 while the reader chooses.
void CMD_SetSelect() {
    uint8_t& busy = Busy();
    if (!busy) {
        busy = 1;
        MES_StartSelect();
    }
    // Also asked in the dispatch that starts the choice, so the register never keeps an older
    // value while the reader chooses.
    int32_t result = MES_GetSelectResult();
    LangArg[0].aux = result;
    if (result != -1) {
        busy = 0;
        Next();
    }
}

// Shares the in-progress byte of "SetSelect"; the chosen entry's script replaces the running one.
void CMD_SetSelectEx() {
    uint8_t& busy = OpFlags[LNG_OP_SETSELECT];
    if (!busy) {
        busy = 1;
        MES_StartSelect();
    }
    const char* script = MES_GetSelectScript();
    // No script chosen yet: the byte stays set and pc stays, so the next dispatch asks again
    // without restarting the choice.
    if (!script) return;
    // Cleared before the load, because the new script takes over and this instruction would not be
    // dispatched again to do it.
    busy = 0;
    // A copy of the name, so the load does not depend on the choice's own storage staying valid.
    std::string name(script);
    LNG_LoadScriptFile(name.c_str());
}

// Rows are grouped by subject, not sorted by opcode. Each opcode must stay below kLangOpFlagCount
// (298) to have an in-progress byte; the highest here is 297.
const LangHandlerRow LNG_CommandHandlerRows[] = {
    // flags and flow
    {128, CMD_SetFlag},
    {129, CMD_GetFlag},
    {130, CMD_SetGameFlag},
    {131, CMD_GetGameFlag},
    {132, CMD_LoadScript},
    {280, CMD_LoadScriptNum},
    {134, CMD_CallFunc},
    {133, CMD_GameEnd},
    {238, CMD_SetTitle},
    {194, CMD_SetBlock},
    // arithmetic and time
    {272, CMD_Mov2},
    {273, CMD_Sin},
    {274, CMD_Cos},
    {275, CMD_Abs},
    {262, CMD_GetTime},
    {263, CMD_WaitTime},
    {297, CMD_GetSystemTime},
    {228, CMD_WaitFrame},
    // messages
    {198, CMD_SetMessage2},
    {202, CMD_AddMessage2},
    {197, CMD_SetMessage},
    {199, CMD_SetMessageEx},
    {200, CMD_SetChipMessage},
    {201, CMD_AddMessage},
    {203, CMD_SetMessageWait},
    {97, CMD_KW},
    {205, CMD_WaitKey},
    {98, CMD_K},
    {204, CMD_ResetMessage},
    {278, CMD_T},
    {195, CMD_SetWindow},
    {196, CMD_ResetWindow},
    {95, CMD_W},
    {96, CMD_WR},
    // text overlays
    {264, CMD_SetTextFormat},
    {265, CMD_SetTextSync},
    {266, CMD_SetText},
    {267, CMD_SetTextEx},
    {268, CMD_ResetText},
    {269, CMD_WaitText},
    {270, CMD_ResetTextAll},
    // choices
    {206, CMD_SetSelectMes},
    {207, CMD_SetSelectMesEx},
    {208, CMD_SetSelect},
    {209, CMD_SetSelectEx},
};
// Exported because the header declares the array without a size, so its users cannot apply sizeof
// to it.
const int32_t LNG_CommandHandlerRowCount =
    int32_t(sizeof LNG_CommandHandlerRows / sizeof LNG_CommandHandlerRows[0]);

void CMD_ResetCommandsForTests() {
    TextStackNext = 0;
    g_localTime = SystemLocalTime;
}

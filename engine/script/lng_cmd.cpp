// Flow, flag and arithmetic commands.
#include "engine/script/lng_cmd.h"

#include <cmath>
#include <cstdio>

#include "engine/script/lng.h"
#include "engine/shell/mode.h"
#include "engine/shell/syssave.h"
#include "engine/shell/sysutil.h"

namespace {

LangContext* Ctx() {
    return LNG_BoundContext();
}
void Next() {
    Ctx()->pc += LangCommandLength;
}

// Game flags 81, 83-86, 88-90 and 93 counted into flag 80.
void RecountGameFlag80() {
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
    int64_t norm = (3600 - (3600 - angle) % 3600) % 3600;
    double rad = double(norm) * 3.1415926535 / 1800.0;
    double v = (sine ? std::sin(rad) : std::cos(rad)) * double(scale);
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return int32_t(v);
}

} // namespace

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
    LangArg[1].aux = index >= 50 && index <= 99 ? SYS_GetGameFlag(index) : LNG_GetScriptFlag(index);
    Next();
}

void CMD_SetGameFlag() {
    SYS_SetGameFlag(LangArg[0].value, LangArg[1].value);
    Next();
}

void CMD_GetGameFlag() {
    LangArg[1].aux = SYS_GetGameFlag(LangArg[0].value);
    Next();
}

void CMD_LoadScript() {
    if (!LNG_LoadScriptFile(LangArg[0].text)) Next();
}

void CMD_LoadScriptNum() {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.sdt", LangArg[0].value);
    LNG_LoadScript(name);
    SYS_EnterReadScript(LangArg[0].value);
}

void CMD_CallFunc() {
    int32_t args[14];
    for (int i = 0; i < 14; i++) args[i] = LangArg[i + 1].value;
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
    LangArg[0].aux = v < 0 ? int32_t(0u - uint32_t(v)) : v;
    Next();
}

void CMD_SetBlock() {
    SYS_SetReadMessage(LangArg[0].value);
    Next();
}

void CMD_GetTime() {
    LangArg[0].aux = int32_t(SYS_GetTime());
    Next();
}

// Waits until the clock reaches the time; compared by difference so the clock's wrap does not matter.
void CMD_WaitTime() {
    if (int32_t(SYS_GetTime() - uint32_t(LangArg[0].value)) >= 0) Next();
}

void CMD_WaitFrame() {
    uint8_t& busy = OpFlags[228];
    if (!busy) {
        busy = 1;
        AVG_StartWaitFrame(-1, LangArg[0].value);
    }
    if (AVG_PollWaitFrame()) {
        busy = 0;
        Next();
    }
}

const LangHandlerRow LNG_CommandHandlerRows[] = {
    {128, CMD_SetFlag},    {129, CMD_GetFlag},       {130, CMD_SetGameFlag}, {131, CMD_GetGameFlag},
    {132, CMD_LoadScript}, {280, CMD_LoadScriptNum}, {134, CMD_CallFunc},    {272, CMD_Mov2},
    {273, CMD_Sin},        {274, CMD_Cos},           {275, CMD_Abs},         {194, CMD_SetBlock},
    {262, CMD_GetTime},    {263, CMD_WaitTime},      {228, CMD_WaitFrame},
};
const int32_t LNG_CommandHandlerRowCount =
    int32_t(sizeof LNG_CommandHandlerRows / sizeof LNG_CommandHandlerRows[0]);

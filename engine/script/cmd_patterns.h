// The shapes the command handlers share: reading the decoded arguments and the three completion patterns
// (I: act and go on; S: start once under the command's in-progress byte, go on when the test holds; W: go
// on once a condition holds). A command's in-progress byte is OpFlags at its opcode, the one the dispatcher
// runs, so that no handler names its own number.
#pragma once

#include <cstdint>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"

namespace cmdpat {

// On to the next instruction of the bound script.
inline void Next() {
    if (LangContext* c = LNG_BoundContext()) c->pc += LangCommandLength;
}
inline int32_t Val(int i) {
    return LangArg[i].value;
}
// Argument i, with -1 (omitted) replaced by d.
inline int32_t Arg(int i, int32_t d) {
    return LangArg[i].value == -1 ? d : LangArg[i].value;
}
inline const char* Text(int i) {
    return LangArg[i].text;
}
inline bool IsBlank(int i) {
    return LangArg[i].value == -1;
}

// The in-progress byte of the command being run.
inline uint8_t& Busy() {
    return OpFlags[LangCommandOpcode];
}

// I: the operation, then on to the next instruction.
template <class Op> void Immediate(Op op) {
    op();
    Next();
}
// S: the operation starts once under the command's in-progress byte; the command moves on (and the byte
// clears) on the dispatch at which the completion test holds.
template <class Start, class Done> void StartThenWait(Start start, Done done) {
    uint8_t& busy = Busy();
    if (!busy) {
        busy = 1;
        start();
    }
    if (done()) {
        busy = 0;
        Next();
    }
}
// W: on once the condition holds.
inline void WaitUntil(bool done) {
    if (done) Next();
}

} // namespace cmdpat

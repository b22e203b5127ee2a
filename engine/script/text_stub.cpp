// Stand-ins until the per-frame message control lands. The message, overlay and choice operations print
// one debug line each, naming the call with its arguments (texts converted from code page 936). Their
// waits report done on the second test after a start, which is the next frame for a command that starts
// and tests in one dispatch; a choice takes entry 0.
#include <string>
#include <vector>

#include "engine/script/mes.h"
#include "engine/shell/dbg.h"
#include "engine/shell/trace.h"
#include "platform/codepage/codepage.h"

namespace {

std::string Utf8(const char* text) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, text ? text : "");
}

// A wait that holds for one test and gives way at the next.
struct OneFrameWait {
    bool asked = false;
    void Arm() { asked = false; }
    int32_t Test() {
        if (!asked) {
            asked = true;
            return 0;
        }
        asked = false;
        return 1;
    }
};

OneFrameWait g_message, g_box, g_key, g_window, g_overlay[32];

struct Choice {
    std::vector<std::string> scripts; // one per entry ("" without a script)
    bool open = false;
    bool chosen = false;
    OneFrameWait wait;
} g_choice;

void AddChoice(const char* script) {
    if (g_choice.chosen) {
        g_choice.scripts.clear();
        g_choice.chosen = false;
    }
    if (g_choice.scripts.size() < 8) g_choice.scripts.push_back(script ? script : "");
}

// Resolves an open choice on its second test; true once an entry has been taken.
bool ChoiceTaken() {
    if (g_choice.open && g_choice.wait.Test()) {
        g_choice.open = false;
        g_choice.chosen = true;
    }
    return g_choice.chosen;
}

} // namespace

void MES_SetMessage(const char* text, int32_t kind) {
    DBG_Print("MES_SetMessage(%d) %s\n", kind, Utf8(text).c_str());
    g_message.Arm();
}
void MES_AddMessage(const char* text, int32_t kind) {
    DBG_Print("MES_AddMessage(%d) %s\n", kind, Utf8(text).c_str());
    g_message.Arm();
}
int32_t MES_IsMessageDone() {
    return g_message.Test();
}
void MES_SetTextVisible(int32_t visible) {
    DBG_Print("MES_SetTextVisible(%d)\n", visible);
}
void MES_StartHalfTone() {
    DBG_Print("MES_StartHalfTone()\n");
}
void MES_ClearHalfTone() {
    DBG_Print("MES_ClearHalfTone()\n");
}

void MES_SetMessageText(int32_t number, const char* text, int32_t instant, int32_t flags, int32_t y,
                        int32_t size) {
    DBG_Print("MES_SetMessageText(%d, %d, %d, %d, %d) %s\n", number, instant, flags, y, size,
              Utf8(text).c_str());
    g_box.Arm();
}
void MES_AddMessageText(int32_t number, const char* text, int32_t newline, int32_t flags) {
    DBG_Print("MES_AddMessageText(%d, %d, %d) %s\n", number, newline, flags, Utf8(text).c_str());
    g_box.Arm();
}
int32_t MES_WaitMessage() {
    return g_box.Test();
}
void MES_SetMessageWait(int32_t frames, int32_t keep) {
    DBG_Print("MES_SetMessageWait(%d, %d)\n", frames, keep);
}
int32_t MES_WaitKey() {
    return g_key.Test();
}

void MES_OpenWindow(int32_t immediate) {
    DBG_Print("MES_OpenWindow(%d)\n", immediate);
    g_window.Arm();
}
void MES_CloseWindow(int32_t immediate) {
    DBG_Print("MES_CloseWindow(%d)\n", immediate);
    g_window.Arm();
}
int32_t MES_IsWindowSettled() {
    return g_window.Test();
}

void MES_SetTextFormat(int32_t n, int32_t size, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t charGap, int32_t lineGap, int32_t effect, int32_t alpha, int32_t waitMode) {
    DBG_Print("MES_SetTextFormat(%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d)\n", n, size, x, y, width, height,
              charGap, lineGap, effect, alpha, waitMode);
}
void MES_CopyTextFormat(int32_t n, int32_t from) {
    DBG_Print("MES_CopyTextFormat(%d, %d)\n", n, from);
}
void MES_SetText(int32_t n, const char* text) {
    DBG_Print("MES_SetText(%d) %s\n", n, Utf8(text).c_str());
    if (n >= 0 && n < 32) g_overlay[n].Arm();
}
int32_t MES_IsTextDone(int32_t n, int32_t) {
    return n >= 0 && n < 32 ? g_overlay[n].Test() : 1;
}
void MES_ResetText(int32_t n) {
    DBG_Print("MES_ResetText(%d)\n", n);
}
void MES_ResetTextAll() {
    DBG_Print("MES_ResetTextAll()\n");
}

void MES_AddSelect(const char* text, int32_t first, int32_t second, int32_t wait) {
    DBG_Print("MES_AddSelect(%d, %d, %d) %s\n", first, second, wait, Utf8(text).c_str());
    AddChoice(nullptr);
}
void MES_AddSelectScript(const char* text, const char* script, int32_t first, int32_t second) {
    DBG_Print("MES_AddSelectScript(%s, %d, %d) %s\n", Utf8(script).c_str(), first, second,
              Utf8(text).c_str());
    AddChoice(script);
}
void MES_StartSelect() {
    DBG_Print("MES_StartSelect()\n");
    if (g_choice.chosen) g_choice.scripts.clear();
    g_choice.open = true;
    g_choice.chosen = false;
    g_choice.wait.Arm();
}
int32_t MES_GetSelectResult() {
    return ChoiceTaken() ? 0 : -1;
}
const char* MES_GetSelectScript() {
    if (!ChoiceTaken() || g_choice.scripts.empty() || g_choice.scripts[0].empty()) return nullptr;
    return g_choice.scripts[0].c_str();
}

// Stand-ins until the choice list lands: each operation prints one debug line naming the call with its
// arguments; a choice takes entry 0 on the second test after its start.
#include <string>
#include <vector>

#include "engine/script/mes.h"
#include "engine/shell/dbg.h"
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
void MES_UpdateSelect() {}
int32_t MES_IsSelecting() {
    return 0;
}
int32_t MES_IsSelectIdle() {
    return 1;
}
void MES_ShowSelect() {}
void MES_HideSelect() {}
void MES_EndSelect() {}
void MES_LoadWindowImages() {}
void MES_Init() {}
void MES_SelectNop() {}
void MES_StartSelectHook() {}

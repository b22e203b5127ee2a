// Stand-ins until the per-frame message control lands: the message operations print one debug line each,
// naming the call with its arguments (texts converted from code page 936); the message wait reports done
// on the second test after a start.
#include <string>
#include <vector>

#include "engine/script/mes.h"
#include "engine/shell/config.h"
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

OneFrameWait g_message;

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

int32_t MES_GetHalfToneLevel() {
    return SysConfig.half_tone;
}
void MES_Update() {}
int32_t MES_StartBacklog() {
    return 1;
}

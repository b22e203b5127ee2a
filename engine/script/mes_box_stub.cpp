// Stand-ins until the message box, the window frame and the text overlays land: each operation prints one
// debug line naming the call with its arguments; waits report done on the second test after a start.
#include <string>
#include <vector>

#include "engine/script/mes.h"
#include "engine/shell/dbg.h"
#include "platform/codepage/codepage.h"

namespace {

// Null text becomes an empty string, so callers may pass it on unchecked.
std::string Utf8(const char* text) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, text ? text : "");
}

// A wait that holds for one test and gives way at the next.
struct OneFrameWait {
    bool asked = false;
    void Arm() { asked = false; }
    // Answers 0, then 1, then starts over without needing Arm: four tests in a row give 0, 1, 0,
    // 1.
    int32_t Test() {
        if (!asked) {
            asked = true;
            return 0;
        }
        asked = false;
        return 1;
    }
};

// Each wait is independent, so testing one does not use up another's held test. The overlays have
// one wait per text number, 0 to 31.
OneFrameWait g_box, g_key, g_window, g_overlay[32];

} // namespace

void MES_SetMessageText(int32_t number, const char* text, int32_t instant, int32_t flags, int32_t y,
                        int32_t size) {
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for the print.
    DBG_Print("MES_SetMessageText(%d, %d, %d, %d, %d) %s\n", number, instant, flags, y, size,
              Utf8(text).c_str());
    g_box.Arm();
}
void MES_AddMessageText(int32_t number, const char* text, int32_t newline, int32_t flags) {
    DBG_Print("MES_AddMessageText(%d, %d, %d) %s\n", number, newline, flags, Utf8(text).c_str());
    // Added text restarts the same wait as new text, so a test already spent on the earlier text
    // no longer counts.
    g_box.Arm();
}
int32_t MES_WaitMessage() {
    return g_box.Test();
}
void MES_SetMessageWait(int32_t frames, int32_t keep) {
    DBG_Print("MES_SetMessageWait(%d, %d)\n", frames, keep);
}
// Nothing arms this wait; it relies on Test clearing itself after each 1.
int32_t MES_WaitKey() {
    return g_key.Test();
}

// Opening and closing share one wait, so whichever was called last decides when the window counts
// as settled.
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
    // A number outside 0 to 31 is still printed but has no wait to arm.
    if (n >= 0 && n < 32) g_overlay[n].Arm();
}
int32_t MES_IsTextDone(int32_t n, int32_t) {
    // Numbers out of range report done at once, so a script waiting on one cannot hang.
    return n >= 0 && n < 32 ? g_overlay[n].Test() : 1;
}
// The overlay's wait is left as it was: a reset straight after MES_SetText still gives 0 on the
// next test.
void MES_ResetText(int32_t n) {
    DBG_Print("MES_ResetText(%d)\n", n);
}
void MES_ResetTextAll() {
    DBG_Print("MES_ResetTextAll()\n");
}

// The window reads as closed.
int32_t MES_GetWindowState() {
    return 0;
}
// Hiding and restoring leave the window's wait alone, so one begun by an open or close carries on.
void MES_HideWindow(int32_t) {}
void MES_RestoreWindow(int32_t, int32_t) {}
int32_t MES_CanAdvance() {
    return 1;
}
void MES_ResetMessageBox() {}
void MES_ClearMessageBox() {}
void MES_UpdateTexts() {}
void MES_UpdateMessageBox() {}
int32_t MES_IsWindowReady() {
    return 1;
}

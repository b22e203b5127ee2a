// Per-frame message control: typing, key waits, auto, skip and demo advance, the hidden window, the
// backlog view with its voiced passages, and the button bar on the right edge of the screen.
#pragma once

#include <cstdint>

#include "engine/script/message/mes.h"
#include "engine/shell/services/test_reset.h"

// The timers of the message control (zeroed by MES_ResetMessageControl).
struct MessageControlState {
    int32_t autoTimer;   // frames counted toward the auto-mode wait
    int32_t iconCounter; // frames the key-wait icon has shown, up to 30
    int32_t barAlpha;    // level of the button bar, 0-256
};
extern MessageControlState MessageControl;

// The window buttons, hit areas 0-9 of page 0 at x 776, 22 wide: their y and height, and the row of their
// cells in image slot 183 (source y and height).
struct MesButton {
    int16_t y, height, srcY, srcHeight;
};
constexpr int32_t kMesButtonCount = 10;
extern const MesButton kMesButtons[kMesButtonCount];

void MES_ResetMessageControl();
void MES_BuildBacklogLines();
void MES_ClearBacklogAreas();
int32_t MES_AutoAdvanceDue();
void MES_ResetAutoWait();
void MES_DrawButtonBar();

// What the message control asks of the sound and of the main game; tests replace them to record the calls
// and to answer as a voice that still plays would. MES_ResetUpdateHooks puts the engine's own back.
struct MesUpdateHooks {
    void (*playSE)(int32_t number, int32_t volume);
    void (*playVoice)(int32_t channel, int32_t character, int32_t script, int32_t line, int32_t volume,
                      int32_t loop, int32_t variant, int32_t fromSystem);
    int32_t (*isVoiceDone)(int32_t channel);
    void (*openSystemScreen)(int32_t kind);
    int32_t (*canOpenSystemMenu)();
    int32_t (*isLoading)();
};
MesUpdateHooks& MES_UpdateHooks();
void MES_ResetUpdateHooks();

// Tests: the control's timers zeroed and the engine's own hooks.
SYS_TEST_RESET(SYS_RESET_STORY + 33, MES_ResetUpdateForTests);

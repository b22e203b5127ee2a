// The older message box behind "SetMessage", "SetMessageEx", "SetChipMessage" and "AddMessage": its framed
// window (graphics 84-91 cut from image slot 178, hit areas 0-5 of page 0), the eight-entry message log the
// frame's buttons, knob and wheel page through, the key-wait cursors (graphics 92 and 93), the message-wait
// rules every box, overlay and choice wait uses, and the 32 free text overlays on text slots 74-105.
// Texts are code-page 936 bytes. (The overlay "SetTextEx" stacks onto is TextStackNext,
// engine/script/lng_cmd.h.)
#pragma once

#include <cstdint>

#include "engine/script/message/mes.h"
#include "engine/shell/services/test_reset.h"

constexpr int32_t kBoxLogEntries = 8;
constexpr int32_t kBoxTextBytes = 1024;
constexpr int32_t kBoxLogCountMax = 256;
constexpr int32_t kBoxTextSlot = 4;      // the message text; 5-8 the older log lines
constexpr int32_t kBoxFirstGraphic = 84; // window parts 84-91, cursors 92 and 93
constexpr int32_t kBoxFrameImage = 178;  // the frame picture (nothing loads it)
constexpr int32_t kBoxKnobTop = 369;     // the knob travels from here ...
constexpr int32_t kBoxKnobBottom = 451;  // ... to here
constexpr int32_t kOverlayCount = 32;
constexpr int32_t kOverlayFirstText = 74; // overlay n draws through text slot 74 + n
constexpr int32_t kOverlayLayer = 25;

// Box states.
enum BoxState : uint8_t {
    kBoxHidden = 0, // the reader hid the window
    kBoxTyping = 1,
    kBoxKeyWait = 3,  // at a key wait inside the text
    kBoxFinished = 4, // page finished
    kBoxToNewer = 6,  // the log scrolls one entry newer
    kBoxToOlder = 7,  // ... one entry older
    kBoxKnobDrag = 8,
    kBoxLogView = 9,
    kBoxFlagWait = 10, // waiting before the next part when flags are set
};

// Start phases.
enum StartPhase : uint8_t {
    kStartNone = 0,    // no message since the box was reset
    kStartMessage = 4, // set by every new message
};
// Window states.
enum WindowState : uint8_t { kWindowClosed = 0, kWindowOpening = 1, kWindowOpen = 2, kWindowClosing = 3 };

struct MessageBox {
    uint8_t active;     // the box holds a message
    uint8_t state;      // BoxState
    uint8_t startPhase; // StartPhase
    int16_t typed;      // typing steps shown
    int16_t keyWait;    // key wait reached; -1 when the whole text shows
    int16_t flags;      // bit 0 go on into the next part by itself, bit 1 hold for the reader at the end
    int16_t flagHold;   // 1 while a flagged part still runs
    int16_t waitFrames; // -1 wait for the reader's key; n >= 0 go on after more than n frames
    int32_t waitCounter;
    int16_t keepWait; // a key that ends a wait also puts waitFrames back to -1
    uint8_t windowUsed;
    uint8_t windowState; // WindowState
    uint8_t savedState;  // the box state kept while the window is hidden or the log shows
    uint8_t savedPrev;   // the state before the log view, for a kept log-view state
    int16_t windowCounter;
    int16_t total; // typing steps of the current part plus 8
    uint8_t number;
    char log[kBoxLogEntries][kBoxTextBytes];
    uint8_t logUsed[kBoxLogEntries];
    int32_t logHeight[kBoxLogEntries]; // height of each entry plus all newer ones
    int32_t logStart;                  // the newest entry, 0-7
    int32_t logCount;                  // messages logged, up to 256
    int32_t scroll;                    // -(logCount - 1) .. 0, 0 the newest
    int32_t scrollOffset;              // pixels the log texts are moved by while a scroll step runs
    int32_t knobY;
};

// How a text overlay's command waits.
enum OverlayWait : int32_t {
    kOverlayWaitReader = 0, // types, then waits for the reader
    kOverlayWaitTyped = 1,  // waits until typed
    kOverlayNoWait = 2,     // no wait on "SetText"
};
struct TextOverlay {
    int32_t active;
    int32_t typed;
    int32_t total; // typing steps up to the first key wait
    int32_t size;
    int32_t x, y;
    int32_t width, height;
    int32_t charGap, lineGap;
    int32_t effect;
    int32_t alpha;
    int32_t waitMode; // OverlayWait
    int32_t bottom;   // the y below the laid-out text
};

extern MessageBox MsgBox;
extern TextOverlay TextOverlays[kOverlayCount];
// Whether the window animation saw a click without a hit area (kept for the box's typing step).
extern int32_t MsgBoxClickLatch;

// The entry of the log at (start + offset), taken modulo 8 with a non-negative remainder.
int32_t MES_LogIndex(int64_t offset);

// ---- window ----
void MES_SetWindowHitAreas();
void MES_ClearWindowHitAreas();
void MES_SetScrollKnob();
void MES_FreeWindowGraphics();
void MES_UpdateWindow();
void MES_SetWindowFade(int32_t progress);

// ---- box ----
void MES_LogMessage(const char* text);
int32_t MES_IsMessageBoxActive();
// 1 while text slot 4 still holds what the box put there (a later main message takes it over).
int32_t MES_BoxOwnsText();
// The main message has taken text slot 4 over (its start, its added parts, its reset and a restored game).
void MES_ReleaseBoxText();
void MES_DrawMessage();
// Lays the log out at scroll position pos (clamped) into texts 4-8.
void MES_ScrollLog(int32_t pos);

// The wait block of a save record: active, window in-use and message number (one byte each), message-wait
// frames and keep-wait (int16 each, little-endian) and 256 bytes of the newest log entry.
constexpr int32_t kWaitStateActive = 0;
constexpr int32_t kWaitStateWindow = 1;
constexpr int32_t kWaitStateNumber = 2;
constexpr int32_t kWaitStateFrames = 3;
constexpr int32_t kWaitStateKeep = 5;
constexpr int32_t kWaitStateText = 7;
constexpr int32_t kWaitStateTextBytes = 256;
constexpr int32_t kWaitStateBytes = kWaitStateText + kWaitStateTextBytes; // 263
// Writes the block into out; returns the bytes written, 0 when size is too small.
int32_t MES_SaveWaitState(uint8_t* out, int32_t size);

// ---- overlays ----
void MES_UpdateTexts();

// Tests: the box as MES_ResetMessageBox leaves it, owning no text and not yet warned about chip scenes.
SYS_TEST_RESET(SYS_RESET_STORY + 31, MES_ResetBoxForTests);
// Tests: every text overlay zeroed, as the process starts.
SYS_TEST_RESET(SYS_RESET_STORY + 32, MES_ResetOverlaysForTests);

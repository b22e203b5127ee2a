// Message window state the shell, the sound players and the script commands read, and the message,
// text-overlay and choice operations the script commands call. Texts are code-page 936 bytes.
#pragma once

#include <cstdint>

// 1 while message skipping is in force, else 0.
int32_t MES_IsSkipping();
// Posts the voice of the line being shown (script number, line, character index, variant rule), so the
// backlog entry made for the line can replay it.
void MES_SetBacklogVoice(int32_t script, int32_t line, int32_t character, int32_t variant);

// 1 while the hero bears the default name (set by the name entry and by a loaded save).
extern int32_t DefaultNameFlag;

// ---- the main message text ----

// Starts a new message / appends a part to the current one; kind is the command's end mode.
void MES_SetMessage(const char* text, int32_t kind);
void MES_AddMessage(const char* text, int32_t kind);
// 1 once the current message has been read to its end.
int32_t MES_IsMessageDone();
// Shows or hides the message text and the window buttons.
void MES_SetTextVisible(int32_t visible);
// The half-tone layer behind the message window.
void MES_StartHalfTone();
void MES_ClearHalfTone();

// ---- the message box ----

void MES_SetMessageText(int32_t number, const char* text, int32_t instant, int32_t flags, int32_t y,
                        int32_t size);
void MES_AddMessageText(int32_t number, const char* text, int32_t newline, int32_t flags);
// 1 when the command showing the message may go on.
int32_t MES_WaitMessage();
// Message-wait frames (-1: wait for the key) and whether the setting lasts for one advance only.
void MES_SetMessageWait(int32_t frames, int32_t keep);
// 1 on the decide action, while skipping or in demo mode.
int32_t MES_WaitKey();

// ---- the window frame ----

void MES_OpenWindow(int32_t immediate);
void MES_CloseWindow(int32_t immediate);
// 1 once the window has finished opening or closing.
int32_t MES_IsWindowSettled();

// ---- the 32 text overlays ----

void MES_SetTextFormat(int32_t n, int32_t size, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t charGap, int32_t lineGap, int32_t effect, int32_t alpha, int32_t waitMode);
void MES_CopyTextFormat(int32_t n, int32_t from);
void MES_SetText(int32_t n, const char* text);
// 1 when the command waiting on overlay n may go on (forWait: the "WaitText" test).
int32_t MES_IsTextDone(int32_t n, int32_t forWait);
void MES_ResetText(int32_t n);
void MES_ResetTextAll();

// ---- the choice list ----

void MES_AddSelect(const char* text, int32_t first, int32_t second, int32_t wait);
void MES_AddSelectScript(const char* text, const char* script, int32_t first, int32_t second);
void MES_StartSelect();
// The chosen entry, -1 while the reader chooses.
int32_t MES_GetSelectResult();
// The script name of the chosen entry, nullptr while nothing has been chosen.
const char* MES_GetSelectScript();

// ---- window state the scenes ask ----

// 0 while the message window is closed.
int32_t MES_GetWindowState();
void MES_HideWindow(int32_t immediate);
void MES_RestoreWindow(int32_t a, int32_t b);
// Strength of the half-tone layer (0-128).
int32_t MES_GetHalfToneLevel();

// ---- per-frame control and the rest of the message module ----

// Once per main-game frame: typing, key waits, auto, skip and demo advance, hiding, the backlog view and
// the button bar.
void MES_Update();
// Opens the backlog view from the key waits and the finished state; returns 1.
int32_t MES_StartBacklog();
// 1 when a message-box or overlay wait may go on (message-wait frames, demo counter, decide action).
int32_t MES_CanAdvance();
// Zeroes the message box and sets its message-wait frames to -1.
void MES_ResetMessageBox();
// Clears the message box: message text 4 and the key-wait graphic go.
void MES_ClearMessageBox();
// Per-frame steps of the text overlays, the message box (with the window animation) and the choices.
void MES_UpdateTexts();
void MES_UpdateMessageBox();
void MES_UpdateSelect();
// 1 when the window is not in use or fully open.
int32_t MES_IsWindowReady();
// The choice list as the message control and the system screens see it.
int32_t MES_IsSelecting();
int32_t MES_IsSelectIdle();
void MES_ShowSelect();
void MES_HideSelect();
void MES_EndSelect();
// Loads the window pictures into image slots 182, 183, 186 and 187.
void MES_LoadWindowImages();
// The game's message-module reset: window pictures, message box and choice list.
void MES_Init();
void MES_SelectNop();
void MES_StartSelectHook();

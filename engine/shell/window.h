// The main window's procedure and menu set-up, and the display set-up with the screen images the frame is
// composed into and shown from.
#pragma once

#include <cstdint>
#include <string>

#include "engine/shell/images/img.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/test_reset.h"
#include "platform/host/host.h"

// The window procedure of the main window class.
plat::host::LResult APP_WndProc(plat::host::Wnd wnd, plat::host::Msg kind, plat::host::WParam wparam,
                                plat::host::LParam lparam);
// Sets every check mark from the settings and builds the full-screen items (first frame).
void APP_SyncMenu();
// Runs one menu or accelerator command; the low 16 bits of the word are the command number.
void APP_OnCommand(plat::host::Wnd wnd, plat::host::WParam command);

// Window procedure state: the menu bar slid into view in full screen, the minimized flag, and the
// full-screen items APP_SyncMenu built (count, refresh rate of each, number of the 60 Hz one).
constexpr int kMaxScreenItems = 16;
extern int32_t MenuBarShown;
extern int32_t WindowMinimized;
extern int32_t ScreenItemCount;
extern int32_t ScreenItemRate[kMaxScreenItems];
extern int32_t ScreenItem60;
// The home page command's address: the read-only INI key "homepage" (section DEFAULT).
std::string APP_HomePage();
// Whether the full-screen popup and the message-box crash report serve (the system's answer unless a test
// set one; -1 goes back to the system's).
int32_t APP_WinNT5();
void APP_SetWinNT5ForTests(int32_t answer);
// Back to the state before start-up (tests): the window state above, the system's full-screen answer and the
// menu model.
// Full screen: whether a pointer at frame pixel (fx, fy) is in the band at the top of the screen that brings
// the menu bar (the black band above the picture, or the bar's height of the picture's top rows when
// there is none), across the whole width.
bool APP_InMenuBand(plat::host::Wnd wnd, int32_t fx, int32_t fy);
SYS_TEST_RESET(SYS_RESET_SHELL + 4, APP_ResetWindowForTests);

// Depths of the desktop and of the window-side image; composition's is CompositionDepth (always 24).
extern int32_t DesktopDepth;
extern int32_t WindowDepth;

// Screen images of each depth; on a desktop of 16 or more bits the 24-bit one is the window-side image,
// on a 256-colour desktop the 8-bit one is.
extern BmpB ScreenImageB;
extern BmpH ScreenImageH;
extern BmpF ScreenImageF;
extern BmpT ScreenImageT;

// Sets the window-side image up for the desktop; 1, or 0 for a composition depth other than 8/16/24/32.
int32_t APP_SetupDisplay(int32_t unused, int32_t depth);
// Releases the window-side image and the palette tables; returns 1.
int32_t APP_ReleaseScreenDib();
// Screen position of the window's top-left corner; the outputs stay as they are when the window system
// reports none.
void APP_GetWindowPos(plat::host::Wnd wnd, int32_t* x, int32_t* y);
// Enters full screen at that size (rate 0: any), or leaves it with a negative width or height.
int32_t APP_ChangeDisplayMode(int32_t width, int32_t height, int32_t rate);
void APP_FreePalette();
// Greys (1) or enables (0) the screen-mode menu items.
void APP_EnableScreenMenu(int32_t grey);
// Stops and deletes a running full-window movie.
void APP_StopMovieWindow();
// Frees the table of display modes of the full-screen menu when it exists.
void APP_FreeDisplayModes();

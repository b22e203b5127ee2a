// The menu commands of the main window, named once: the items of menu 101 (menus/resources.cpp), the
// command of accelerator table 121 and the commands that have no item, which the window procedure
// (APP_OnCommand) still takes. Every other file names them; the id check of the suite fails on a command
// number written anywhere else in the engine.
#pragma once

#include <cstdint>

// ---- screen ----
constexpr int32_t kCmdFullScreen = 40004;   // full screen in the plain mode (older systems)
constexpr int32_t kCmdWindowed = 40005;     // back to the window
constexpr int32_t kCmdToggleScreen = 40080; // accelerator Alt+Return: window <-> full screen
// The full-screen items of newer systems, one per display rate (at most 16): item i is command
// kCmdScreenItemFirst + i, and SysConfig.screen holds i + 1.
constexpr int32_t kCmdScreenItemFirst = 41000;
constexpr int32_t kCmdScreenItemLast = 41015;
// The command of a SysConfig.screen value (1-16 an item; 0 gives the number below the first).
constexpr int32_t MNU_ScreenCommand(int32_t screen) {
    return kCmdScreenItemFirst - 1 + screen;
}

// ---- the run ----
constexpr int32_t kCmdExit = 40006;        // asks first unless the debug switch is on
constexpr int32_t kCmdQuitNow = 40073;     // quits without asking (a second copy, a quit signal)
constexpr int32_t kCmdBackToTitle = 40076; // the extras rename it to the replay list's return
constexpr int32_t kCmdSkip = 40014;        // switches the latched skip request

// ---- effects ----
constexpr int32_t kCmdEffectsFull = 40007;  // blended transitions
constexpr int32_t kCmdEffectsLight = 40008; // cheaper transitions
constexpr int32_t kCmdEffectInstant = 40016;
constexpr int32_t kCmdEffectFast = 40017;
constexpr int32_t kCmdEffectNormal = 40018;
constexpr int32_t kCmdEffectSmooth = 40019;
constexpr int32_t kCmdWindowBlend1 = 40020; // window blending 1, 0, 2
constexpr int32_t kCmdWindowBlend0 = 40021;
constexpr int32_t kCmdWindowBlend2 = 40025;
constexpr int32_t kCmdWindowEffect = 40027; // switches the window effect
// Frame rates of the frame loop (no items) and the two of the system-speed popup.
constexpr int32_t kCmdFrames15 = 40022;
constexpr int32_t kCmdFrames20 = 40026;
constexpr int32_t kCmdFrames30 = 40023;
constexpr int32_t kCmdFrames45 = 40033;
constexpr int32_t kCmdFrames60 = 40024;
constexpr int32_t kCmdSystem60 = 40092;
constexpr int32_t kCmdSystem30 = 40093;

// ---- text ----
constexpr int32_t kCmdTextInstant = 40009; // text speeds 0-3 in this order
constexpr int32_t kCmdTextFast = 40010;
constexpr int32_t kCmdTextNormal = 40011;
constexpr int32_t kCmdTextSmooth = 40012;
constexpr int32_t kCmdFont0 = 40028; // message fonts 0-3
constexpr int32_t kCmdFont1 = 40029;
constexpr int32_t kCmdFont2 = 40030;
constexpr int32_t kCmdFont3 = 40038;
constexpr int32_t kCmdSkipRead = 40062; // skip modes 0-3
constexpr int32_t kCmdSkipAll = 40063;
constexpr int32_t kCmdSkipToChoice = 40065;
constexpr int32_t kCmdSkipThroughChoices = 40067;
constexpr int32_t kCmdHistoryButton = 40074; // switches SysConfig.tx_pdwon
constexpr int32_t kCmdLeftButton = 40075;    // switches SysConfig.tx_lbtrg
constexpr int32_t kCmdWheelHides = 40053;    // the wheel hides and shows the message window
constexpr int32_t kCmdWheelSkips = 40055;    // holding the wheel skips text
constexpr int32_t kCmdNames = 40083;         // the name dialog
constexpr int32_t kCmdAutoMode = 40085;      // the auto-mode dialog

// ---- sound ----
constexpr int32_t kCmdSoundOn = 40031;
constexpr int32_t kCmdSoundOff = 40032;
constexpr int32_t kCmdBgm = 40069; // switches the music
constexpr int32_t kCmdSe = 40070;  // switches the sound effects
constexpr int32_t kCmdSoundBuffer = 40081;
constexpr int32_t kCmdVolume = 40045; // the volume dialog
constexpr int32_t kCmdVoices = 40082; // the voice dialog

// ---- movies ----
constexpr int32_t kCmdMovieLow = 40077; // movie sizes 0-2 in this order
constexpr int32_t kCmdMovieHigh = 40078;
constexpr int32_t kCmdMovieBest = 40079;
constexpr int32_t kCmdOverlay = 40088;

// ---- help ----
constexpr int32_t kCmdVersion = 40035;
constexpr int32_t kCmdHomePage = 40036;
constexpr int32_t kCmdHelp = 40037;
constexpr int32_t kCmdEnvInfo = 40047;

// Numbers that reach the procedure and do nothing (their items are gone).
constexpr int32_t kCmdUnusedFirst = 40039;
constexpr int32_t kCmdUnusedLast = 40044;

// The runs that the procedure and the menu set-up count through by offset.
static_assert(kCmdTextSmooth == kCmdTextInstant + 3 && kCmdEffectSmooth == kCmdEffectInstant + 3);
static_assert(kCmdFont2 == kCmdFont0 + 2 && kCmdMovieBest == kCmdMovieLow + 2);
static_assert(kCmdScreenItemLast == kCmdScreenItemFirst + 15);

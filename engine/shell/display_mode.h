// Display modes, the window-side images and the 256-colour palette: the desktop source, full screen, the
// menu bar in full screen, the window helpers and the palette with its lookup tables.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/shell/images/img.h"
#include "engine/shell/services/test_reset.h"
#include "engine/shell/window.h"
#include "platform/host/host.h"

// One display mode; a zeroed record ends a table.
struct DisplayModeRec {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t rate = 0;
};

// What the desktop offers: its depth and size and its display modes. A fixed mode is the one the screen runs
// at: the display mode never changes, so its refresh rate is one the monitor shows whatever it is.
struct DesktopInfo {
    int32_t depth = 24;
    int32_t width = 800;
    int32_t height = 600;
    std::vector<DisplayModeRec> modes;
    bool fixedMode = false;
};
// Replaces where the desktop facts come from (tests); an empty function goes back to the screen, which offers
// 800x600 at 24 bits for its refresh rate as its fixed mode.
void APP_SetDesktopSource(std::function<DesktopInfo()> source);

// Result codes of a display-mode change.
constexpr int32_t kDispChangeSuccessful = 0;
constexpr int32_t kDispChangeRestart = 1;
constexpr int32_t kDispChangeFailed = -1;
constexpr int32_t kDispChangeBadMode = -2;
constexpr int32_t kDispChangeNotUpdated = -3;
constexpr int32_t kDispChangeBadFlags = -4;
// The warning text of a result code; nullptr for success.
const char* APP_DisplayChangeText(int32_t code);

extern int32_t FirstSetup;     // 1 until the first set-up has shown its depth warnings
extern int32_t Check256;       // "256_check"
extern int32_t CheckHighColor; // "high_check"

// The window-side images' handles (0 when none) and the memory context number.
extern plat::host::ImageHandle ScreenDib;
extern int32_t ScreenContext;

int32_t APP_GetDisplayDepth(int32_t* width, int32_t* height);
int32_t APP_ShowMenuBar(int32_t show);
int32_t APP_Has24BitMode();
// The table of all display modes, ending in a zeroed record; valid until the next call or the free.
const DisplayModeRec* APP_ListDisplayModes();
int32_t APP_DisplayModeCount();
// 1 when the table of the last APP_ListDisplayModes is the screen's fixed mode rather than a list to choose
// from.
int32_t APP_DisplayModeFixed();
void APP_MoveWindow(plat::host::Wnd wnd, int32_t x, int32_t y);
// The centred position of a window of size `size` on an owner at `pos` of size `ownerSize`.
int32_t APP_CentreOn(int32_t pos, int32_t ownerSize, int32_t size);
void IMG_GetClientSize(plat::host::Wnd wnd, int32_t* width, int32_t* height);
int32_t APP_IsWindowVisible(plat::host::Wnd wnd);

// Window-side images: a host image whose pixels become the record's (borrowed). context: created when 0;
// bitmap: the previous one is destroyed; previous: set to the bitmap that was selected before (when given).
int32_t IMG_CreateDib8(plat::host::Wnd wnd, int32_t* context, plat::host::ImageHandle* bitmap,
                       plat::host::ImageHandle* previous, BmpB* bmp, int32_t width, int32_t height);
int32_t IMG_CreateDib16(plat::host::Wnd wnd, plat::host::ImageHandle* bitmap, BmpH* bmp, int32_t width,
                        int32_t height);
int32_t IMG_CreateDib24(plat::host::Wnd wnd, int32_t* context, plat::host::ImageHandle* bitmap,
                        plat::host::ImageHandle* previous, BmpF* bmp, int32_t width, int32_t height);
int32_t IMG_CreateDib32(plat::host::Wnd wnd, int32_t* context, plat::host::ImageHandle* bitmap,
                        plat::host::ImageHandle* previous, BmpT* bmp, int32_t width, int32_t height);

// ---- the palette (a 256-colour desktop) ----

// The game palette (256 x B, G, R, 0), the system copy (256 x R, G, B, flags) and the reserved map.
extern uint8_t GamePalette[256 * 4];
extern uint8_t SystemPalette[256 * 4];
extern uint8_t ReservedEntries[256];
// Lookup tables (palette indices): cube 32x32x32, blend 32 x 256 x 256, add, subtract and light 256 x 256;
// null until built.
extern uint8_t* PaletteCube;
extern uint8_t* PaletteBlend;
extern uint8_t* PaletteAdd;
extern uint8_t* PaletteSub;
extern uint8_t* PaletteLight;

// The palette "handle": 1 while a palette exists.
int32_t APP_CreatePalette();
int32_t APP_SetPalette(void* none, int32_t first, int32_t count);
int32_t APP_NearestColor(int32_t r, int32_t g, int32_t b);
int32_t APP_BuildPaletteTables();
void APP_FreePaletteTables();
int32_t APP_SelectPalette(int32_t context);
int32_t APP_RealizePalette(int32_t context);
int32_t APP_RestorePalette(int32_t context);
int32_t APP_GetPalette();
void APP_GetPaletteEntries(uint8_t* dst, int32_t first, int32_t count);
void APP_MatchPaletteColors(const uint8_t* colours, int32_t count, uint8_t* flags);
// Palette "236.act" bytes into the game palette and the system copy (missing entries become the grey ramp).
void APP_ApplyPaletteFile(const uint8_t* bytes, size_t size);

// Back to the state before start-up (tests): no screen images, palette or mode table, and the system's
// desktop.
SYS_TEST_RESET(SYS_RESET_SHELL + 3, APP_ResetDisplayForTests);

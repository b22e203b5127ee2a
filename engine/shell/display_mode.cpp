/*
 * Builds the screen images the game draws into, moves the main window between windowed and
 * full-screen display, and keeps the palette used on a 256-colour desktop. APP_SetupDisplay is the
 * centre: it reads the desktop depth, drops records that borrow pixels from old host images,
 * creates new images for the requested depth and, on an 8-bit desktop, loads the palette and
 * derives the lookup tables from it. Host images own their pixels and the screen records only
 * borrow them, so a record has to let go before its image is destroyed. The palette functions
 * share GamePalette, SystemPalette and ReservedEntries, and the tables must be built after the
 * palette is loaded.
 */
#include "engine/shell/display_mode.h"

#include <algorithm>
#include <cstring>

#include "engine/display/blit8_16/bb.h"
#include "engine/display/convert.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/media/movie.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/dialog.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/registry.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/window.h"
#include "engine/shell/menus/commands.h"

namespace host = plat::host;

int32_t DesktopDepth = 24;
// Follows DesktopDepth at each set-up, while CompositionDepth holds the depth the caller asked
// for. The two may differ, and that difference decides which screen images are created.
int32_t WindowDepth = 24;
BmpB ScreenImageB;
BmpH ScreenImageH;
BmpF ScreenImageF;
BmpT ScreenImageT;

int32_t FirstSetup = 1;
int32_t Check256 = 0;
int32_t CheckHighColor = 0;
host::ImageHandle ScreenDib = 0;
int32_t ScreenContext = 0;

uint8_t GamePalette[256 * 4];
uint8_t SystemPalette[256 * 4];
uint8_t ReservedEntries[256];
uint8_t* PaletteCube = nullptr;
uint8_t* PaletteBlend = nullptr;
uint8_t* PaletteAdd = nullptr;
uint8_t* PaletteSub = nullptr;
uint8_t* PaletteLight = nullptr;

namespace {

constexpr const char* kRegKey = "SoftWare\\Brindel\\Velquor Fulvane";

// When set, it replaces the host's answers for depth, size and modes alike; ScreenInfo is the one
// place that calls it.
std::function<DesktopInfo()> g_source;
std::vector<DisplayModeRec> g_modes; // the table of the full-screen menu, ending in a zeroed record
bool g_modesFixed = false;           // the table is the screen's fixed mode
// Palette existence is just this flag; the select, realize, restore and get calls below answer
// from it.
bool g_havePalette = false;
int32_t g_prevPalette = 0; // what APP_SelectPalette found selected (the host has none: 0)
// The 16-bit image has its own handle beside ScreenDib, so a release has to destroy both.
host::ImageHandle g_dib16 = 0;
// Context numbers start at 1 because 0 means "no context yet" to EnsureContext.
int32_t g_nextContext = 1;

DesktopInfo ScreenInfo() {
    if (g_source) return g_source();
    DesktopInfo d;
    d.depth = host::SystemMetric(host::Metric::ScreenDepth);
    d.width = host::SystemMetric(host::Metric::ScreenWidth);
    d.height = host::SystemMetric(host::Metric::ScreenHeight);
    // The mode is listed at 24 bits whatever depth the screen metric reports, so without a
    // replacement source APP_Has24BitMode answers 1.
    d.modes.push_back({kScreenWidth, kScreenHeight, 24, host::SystemMetric(host::Metric::RefreshRate)});
    d.fixedMode = true;
    return d;
}

int SideBorder() {
    return host::SystemMetric(host::Metric::DlgFrameX);
}
// Height of everything above the client area: menu, two border lines, caption and dialog frame. It
// feeds only the logged positions, not a real window move.
int TopBorder() {
    return host::SystemMetric(host::Metric::MenuHeight) + 2 * host::SystemMetric(host::Metric::BorderY) +
           host::SystemMetric(host::Metric::CaptionButton) + host::SystemMetric(host::Metric::DlgFrameY);
}

// A new host image for the record; the old bitmap goes (after the records that
// borrowed it let go).
host::ImageHandle NewDib(host::ImageHandle* bitmap, int32_t width, int32_t height, int bits) {
    if (*bitmap) host::DestroyImage(*bitmap);
    *bitmap = host::CreateImage(width, height, bits);
    return *bitmap;
}

// A number is handed out once and then kept, so making an image again under the same context
// leaves the number unchanged. A null context is accepted and skipped.
void EnsureContext(int32_t* context) {
    if (context && *context == 0) *context = g_nextContext++;
}

// Forgets the screen records whose pixels are the window-side image's.
void DetachScreenRecords() {
    // Only borrowed records are dropped here. A record that owns its pixels does not depend on a
    // host image and is left for its own free or create call.
    if (ScreenImageB.borrowed) IMG_FreeB(&ScreenImageB);
    if (ScreenImageH.borrowed) IMG_FreeH(&ScreenImageH);
    if (ScreenImageF.borrowed) IMG_FreeF(&ScreenImageF);
    if (ScreenImageT.borrowed) IMG_FreeT(&ScreenImageT);
}

// Takes the pointer by reference so the global itself becomes null. Since delete[] on null does
// nothing, tables can be freed before they were ever built.
void FreeTable(uint8_t*& t) {
    delete[] t;
    t = nullptr;
}

// Looks up the palette index for a colour of 5 bits per channel: (1, 2, 3) reads entry 1024 + 64 +
// 3 = 1091. The masks wrap instead of clamping, so 32 would read as 0; callers must bring sums
// into 0-31 first. PaletteCube has to be filled before the call.
int32_t CubeOf(int r5, int g5, int b5) {
    return PaletteCube[(r5 & 31) * 1024 + (g5 & 31) * 32 + (b5 & 31)];
}

} // namespace

void APP_SetDesktopSource(std::function<DesktopInfo()> source) {
    g_source = std::move(source);
}

const char* APP_DisplayChangeText(int32_t code) {
    switch (code) {
    case kDispChangeSuccessful:
        return nullptr;
    case kDispChangeRestart:
        return "变更画面模式时 要重新启动";
    case kDispChangeBadFlags:
        return "变更画面模式失败 (flag miss)";
    case kDispChangeNotUpdated:
        return "变更画面模式失败 (不清楚、NT用的？)";
    case kDispChangeBadMode:
        return "变更画面模式失败 (此模式不存在)";
    case kDispChangeFailed:
        return "变更画面模式失败 (显卡不支持此模式)";
    default:
        return "变更画面模式失败 (原因不明····)";
    }
}

int32_t APP_GetDisplayDepth(int32_t* width, int32_t* height) {
    const DesktopInfo d = ScreenInfo();
    if (width) *width = d.width;
    if (height) *height = d.height;
    return d.depth;
}

// ---- window-side images ----

int32_t IMG_CreateDib8(host::Wnd, int32_t* context, host::ImageHandle* bitmap, host::ImageHandle* previous,
                       BmpB* bmp, int32_t width, int32_t height) {
    if (!bitmap || !bmp) return 0;
    // The colours are saved on the stack because bmp->palette may point into the colour table of
    // the very image NewDib is about to destroy. APP_SetupDisplay relies on this when it makes the
    // 8-bit image a second time.
    uint8_t table[1024];
    const bool hadPalette = bmp->palette != nullptr;
    if (hadPalette) std::memcpy(table, bmp->palette, sizeof table);
    EnsureContext(context);
    if (previous) *previous = *bitmap;
    IMG_FreeB(bmp);
    // The record was freed just before, so when creation fails it stays empty instead of pointing
    // at pixels of the destroyed image.
    if (!NewDib(bitmap, width, height, 8)) return 0;
    uint8_t* colours = host::ImageColourTable(*bitmap);
    if (hadPalette) std::memcpy(colours, table,
                                sizeof table); // else the host's grey ramp stands
    return IMG_BorrowB(bmp, host::ImagePixels(*bitmap), nullptr, colours, width, height);
}

// Works like the other window-side creators but takes no context and reports no previous bitmap.
int32_t IMG_CreateDib16(host::Wnd, host::ImageHandle* bitmap, BmpH* bmp, int32_t width, int32_t height) {
    if (!bitmap || !bmp) return 0;
    IMG_FreeH(bmp);
    if (!NewDib(bitmap, width, height, 16)) return 0;
    return IMG_BorrowH(bmp, reinterpret_cast<uint16_t*>(host::ImagePixels(*bitmap)), nullptr, width, height);
}

int32_t IMG_CreateDib24(host::Wnd, int32_t* context, host::ImageHandle* bitmap, host::ImageHandle* previous,
                        BmpF* bmp, int32_t width, int32_t height) {
    if (!bitmap || !bmp) return 0;
    EnsureContext(context);
    if (previous) *previous = *bitmap;
    IMG_FreeF(bmp);
    if (!NewDib(bitmap, width, height, 24)) return 0;
    return IMG_BorrowF(bmp, host::ImagePixels(*bitmap), width, height);
}

int32_t IMG_CreateDib32(host::Wnd, int32_t* context, host::ImageHandle* bitmap, host::ImageHandle* previous,
                        BmpT* bmp, int32_t width, int32_t height) {
    if (!bitmap || !bmp) return 0;
    EnsureContext(context);
    if (previous) *previous = *bitmap;
    IMG_FreeT(bmp);
    if (!NewDib(bitmap, width, height, 32)) return 0;
    return IMG_BorrowT(bmp, host::ImagePixels(*bitmap), width, height);
}

// ---- set-up ----

int32_t APP_SetupDisplay(int32_t, int32_t depth) {
    APP_Trace("APP_SetupDisplay");
    int32_t w = 0, h = 0;
    DesktopDepth = APP_GetDisplayDepth(&w, &h);
    // The depth warnings belong to the first set-up only. Each flag is read from the registry, the
    // dialog appears only while it is 0, and the flag is written back afterwards so that a value
    // changed in the meantime is kept for the next start.
    if (FirstSetup) {
        FirstSetup = 0;
        if (DesktopDepth == 8) {
            SYS_RegReadCheck("256_check", &Check256);
            if (Check256 == 0) APP_DepthWarnDialog(0);
            SYS_RegWriteCheck("256_check", Check256);
        } else if (DesktopDepth == 16) {
            SYS_RegReadCheck("high_check", &CheckHighColor);
            if (CheckHighColor == 0) APP_DepthWarnDialog(1);
            SYS_RegWriteCheck("high_check", CheckHighColor);
        }
    }
    CompositionDepth = depth;
    WindowDepth = DesktopDepth;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        DBG_Warning(0, "画面模式发生异常");
        return 0;
    }
    // Turns the depth into an index: 8, 16, 24 and 32 give 0, 1, 2 and 3. The check above
    // guarantees one of these four.
    DSP_ConvertBmpAll(depth / 8 - 1);
    // Has to run before any image is made again. Going from 24 to 32 bits, for example, destroys
    // the image behind ScreenImageF while IMG_CreateDib32 frees only ScreenImageT, so ScreenImageF
    // would keep pointing at dead pixels.
    DetachScreenRecords();
    host::ImageHandle prev = 0;
    // On an 8-bit desktop the window-side image is 8-bit and the composition image is separate
    // memory of its own. On other desktops the composition record borrows the host image's pixels,
    // so drawing lands directly in the window-side image.
    if (WindowDepth == 8) {
        IMG_CreateDib8(MainWindow, &ScreenContext, &ScreenDib, &prev, &ScreenImageB, kScreenWidth,
                       kScreenHeight);
        switch (depth) {
        case 16:
            IMG_CreateH(&ScreenImageH, kScreenWidth, kScreenHeight, 0);
            break;
        case 32:
            IMG_CreateT(&ScreenImageT, kScreenWidth, kScreenHeight);
            break;
        default:
            IMG_CreateF(&ScreenImageF, kScreenWidth, kScreenHeight);
            break;
        }
    } else {
        switch (depth) {
        case 16:
            IMG_CreateDib16(MainWindow, &g_dib16, &ScreenImageH, kScreenWidth, kScreenHeight);
            break;
        case 32:
            IMG_CreateDib32(MainWindow, &ScreenContext, &ScreenDib, &prev, &ScreenImageT, kScreenWidth,
                            kScreenHeight);
            break;
        case 8:
            break;
        default:
            IMG_CreateDib24(MainWindow, &ScreenContext, &ScreenDib, &prev, &ScreenImageF, kScreenWidth,
                            kScreenHeight);
            break;
        }
    }
    if (WindowDepth == 8) {
        // The order matters: creating the palette clears the system copy and sets the flag
        // APP_SetPalette checks, loading fills GamePalette, and the tables are then computed from
        // those colours.
        APP_CreatePalette();
        APP_SetPalette(nullptr, 0, 256);
        APP_BuildPaletteTables();
        // The game palette becomes the 8-bit image's colour table: the image is
        // made again over it.
        if (ScreenImageB.palette) std::memcpy(ScreenImageB.palette, GamePalette, sizeof GamePalette);
        IMG_CreateDib8(MainWindow, &ScreenContext, &ScreenDib, &prev, &ScreenImageB, kScreenWidth,
                       kScreenHeight);
    }
    return 1;
}

int32_t APP_ReleaseScreenDib() {
    APP_Trace("APP_ReleaseScreenDib");
    // Borrowed records let go first, then the frees below take those that own their pixels, and
    // only then are the host images destroyed.
    DetachScreenRecords();
    IMG_FreeF(&ScreenImageF);
    IMG_FreeH(&ScreenImageH);
    IMG_FreeT(&ScreenImageT);
    if (ScreenDib) host::DestroyImage(ScreenDib);
    if (g_dib16) host::DestroyImage(g_dib16);
    ScreenDib = 0;
    g_dib16 = 0;
    // Back to 0 so that the next set-up draws a new context number.
    ScreenContext = 0;
    APP_FreePaletteTables();
    return 1;
}

// ---- full screen ----

int32_t APP_Has24BitMode() {
    // Asks the desktop afresh and leaves g_modes alone, so it works before APP_ListDisplayModes
    // and does not invalidate a table pointer already handed out.
    const DesktopInfo d = ScreenInfo();
    for (const DisplayModeRec& m : d.modes)
        if (m.bits == 24) return 1;
    return 0;
}

const DisplayModeRec* APP_ListDisplayModes() {
    const DesktopInfo d = ScreenInfo();
    g_modes.assign(d.modes.begin(), d.modes.end());
    g_modes.push_back(DisplayModeRec{});
    g_modesFixed = d.fixedMode;
    return g_modes.data();
}

int32_t APP_DisplayModeFixed() {
    return g_modesFixed ? 1 : 0;
}

int32_t APP_DisplayModeCount() {
    // The closing zeroed record is not counted: three modes make a vector of four and the answer
    // is 3. An empty vector means no table was listed, or it was freed.
    return g_modes.empty() ? 0 : static_cast<int32_t>(g_modes.size()) - 1;
}

void APP_FreeDisplayModes() {
    APP_Trace("APP_FreeDisplayModes");
    g_modes.clear();
    g_modes.shrink_to_fit();
    g_modesFixed = false;
}

// A negative width or height asks for the window back; other sizes ask for full screen. The size
// itself only helps decide whether the window position is saved, as the host call receives no
// dimensions. Going back to the window reports success without checking the host.
int32_t APP_ChangeDisplayMode(int32_t width, int32_t height, int32_t) {
    int32_t result = kDispChangeSuccessful;
    if (width < 0 || height < 0) {
        SYS_SetRegKey(kRegKey);
        int32_t x = 0, y = 0;
        // A non-zero return counts as "no stored value", and the window then goes to 0 on that
        // axis.
        if (SYS_RegReadInt("pos_x", &x) != 0) x = 0;
        if (SYS_RegReadInt("pos_y", &y) != 0) y = 0;
        host::SetFullScreen(MainWindow, false, false);
        MenuBarShown = 0; // the window has its own bar again
        host::MoveWindow(MainWindow, x, y);
    } else {
        int32_t dw = 0, dh = 0;
        APP_GetDisplayDepth(&dw, &dh);
        // The window position is kept only while it is a window: a second entry
        // would store the full-screen one.
        if ((width != dw || height != dh) && !host::IsFullScreen(MainWindow)) {
            int32_t x = 0, y = 0;
            SYS_SetRegKey(kRegKey);
            // The stored position is read first as a fallback: APP_GetWindowPos leaves x and y
            // untouched when the host has no answer, and the old values are then written back
            // unchanged.
            SYS_RegReadInt("pos_x", &x);
            SYS_RegReadInt("pos_y", &y);
            APP_GetWindowPos(MainWindow, &x, &y);
            SYS_RegWriteInt("pos_x", x);
            SYS_RegWriteInt("pos_y", y);
        }
        // The refresh rate is the screen's own: it is not asked for.
        if (!host::SetFullScreen(MainWindow, true, DebugConfig.debug == 0)) result = kDispChangeFailed;
        DBG_Print("SetWindowPos %d : %d\n", -SideBorder(), -TopBorder());
        APP_ShowMenuBar(0);
    }
    if (const char* text = APP_DisplayChangeText(result)) DBG_Warning(0, "%s", text);
    return result;
}

int32_t APP_ShowMenuBar(int32_t show) {
    // The y value is only logged; the overlay call is what changes the display. With the menu
    // shown, the menu height and one border line are taken off again, which leaves the border,
    // caption and frame above the edge.
    int y = -TopBorder();
    if (show == 1)
        y += host::SystemMetric(host::Metric::MenuHeight) + host::SystemMetric(host::Metric::BorderY);
    host::ShowMenuBarOverlay(MainWindow, show == 1);
    DBG_Print("SetWindowPos %d : %d\n", -SideBorder(), y);
    return 1;
}

// With grey 1 every screen-mode item is disabled. Otherwise the item for the current state is
// greyed and the others can be chosen. SysConfig.screen is 0 for the window and n for full-screen
// item n - 1, so 2 greys item 1. Without NT5 there is one full-screen item instead of a list.
void APP_EnableScreenMenu(int32_t grey) {
    const bool nt5 = APP_WinNT5() != 0;
    if (grey == 1) {
        if (nt5)
            for (int i = 0; i < ScreenItemCount; ++i) MNU_Grey(kCmdScreenItemFirst + i, true);
        else
            MNU_Grey(kCmdFullScreen, true);
        MNU_Grey(kCmdWindowed, true);
        return;
    }
    if (SysConfig.screen != 0) {
        if (nt5)
            for (int i = 0; i < ScreenItemCount; ++i)
                MNU_Grey(kCmdScreenItemFirst + i, i == SysConfig.screen - 1);
        else
            MNU_Grey(kCmdFullScreen, true);
        MNU_Grey(kCmdWindowed, false);
    } else {
        if (nt5)
            for (int i = 0; i < ScreenItemCount; ++i) MNU_Grey(kCmdScreenItemFirst + i, false);
        else
            MNU_Grey(kCmdFullScreen, false);
        MNU_Grey(kCmdWindowed, true);
    }
}

// A second call finds the player null and only resets the running flag and the menu, which again
// follows SysConfig.screen.
void APP_StopMovieWindow() {
    if (MovieWindowPlayer) {
        MovieWindowPlayer->Close();
        delete MovieWindowPlayer;
        MovieWindowPlayer = nullptr;
    }
    MovieRunning = 0;
    APP_EnableScreenMenu(0);
}

// ---- window helpers ----

void APP_GetWindowPos(host::Wnd wnd, int32_t* x, int32_t* y) {
    int wx = 0, wy = 0;
    if (host::GetWindowPos(wnd, &wx, &wy)) {
        if (x) *x = wx;
        if (y) *y = wy;
    }
}

int32_t APP_CentreOn(int32_t pos, int32_t ownerSize, int32_t size) {
    // An owner at 100 of size 800 puts a window of 300 at 100 + 250 = 350. A window larger than
    // its owner gets a negative offset and is not clamped.
    return pos + (ownerSize - size) / 2;
}

void APP_MoveWindow(host::Wnd wnd, int32_t x, int32_t y) {
    // One negative coordinate is enough to recentre both axes on the message owner, so a caller
    // cannot keep an x while passing a negative y.
    if (x < 0 || y < 0) {
        const host::Wnd owner = static_cast<host::Wnd>(APP_GetMessageOwner());
        int ox = 0, oy = 0, ow = 0, oh = 0, ww = 0, wh = 0;
        host::GetWindowPos(owner, &ox, &oy);
        host::GetWindowSize(owner, &ow, &oh);
        host::GetWindowSize(wnd, &ww, &wh);
        x = APP_CentreOn(ox, ow, ww);
        y = APP_CentreOn(oy, oh, wh);
    }
    host::MoveWindow(wnd, x, y);
}

void IMG_GetClientSize(host::Wnd wnd, int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    host::GetClientSize(wnd, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

int32_t APP_IsWindowVisible(host::Wnd wnd) {
    return host::IsVisible(wnd) ? 1 : 0;
}

// ---- the palette ----

int32_t APP_CreatePalette() {
    APP_FreePalette();
    // The host has no system palette: its entries read as black. The 20 static
    // colours are kept, the rest cleared.
    std::memset(SystemPalette, 0, sizeof SystemPalette);
    std::memset(ReservedEntries, 0, sizeof ReservedEntries);
    for (int i = 0; i <= 10; ++i) ReservedEntries[i] = 1;
    for (int i = 246; i < 256; ++i) ReservedEntries[i] = 1;
    g_havePalette = true;
    return 1;
}

void APP_FreePalette() {
    APP_Trace("APP_FreePalette");
    g_havePalette = false;
    std::memset(ReservedEntries, 0, sizeof ReservedEntries);
    std::memset(SystemPalette, 0, sizeof SystemPalette);
}

// Each entry needs three bytes, so 768 bytes fill all 256. With 10 bytes, entries 0-2 come from
// the data and entry 3, which needs 12, becomes grey (3, 3, 3). Null bytes give the whole ramp.
void APP_ApplyPaletteFile(const uint8_t* bytes, size_t size) {
    for (int i = 0; i < 256; ++i) {
        uint8_t r = static_cast<uint8_t>(i), g = r,
                b = r; // missing entries: the grey ramp
        if (bytes && size >= static_cast<size_t>(3 * i + 3)) {
            r = bytes[3 * i];
            g = bytes[3 * i + 1];
            b = bytes[3 * i + 2];
        }
        GamePalette[4 * i] = b;
        GamePalette[4 * i + 1] = g;
        GamePalette[4 * i + 2] = r;
        GamePalette[4 * i + 3] = 0;
        SystemPalette[4 * i] = r;
        SystemPalette[4 * i + 1] = g;
        SystemPalette[4 * i + 2] = b;
        SystemPalette[4 * i + 3] = 0;
        // Every entry is now taken, so a later APP_MatchPaletteColors finds no free entry and can
        // only match exactly or pick the nearest.
        ReservedEntries[i] = 1;
    }
    std::memcpy(ScreenPalette, GamePalette, sizeof GamePalette);
}

// The range is clipped to the palette but only decides whether a missing palette is reported; the
// load replaces all 256 entries whatever range is asked for.
int32_t APP_SetPalette(void*, int32_t first, int32_t count) {
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first > 256) first = 256;
    if (count > 256 - first) count = 256 - first;
    FilBuffer file;
    FIL_LoadData(IMG_GetGrpDir(), "236.act", file);
    APP_ApplyPaletteFile(file.data(), file.size());
    if (!g_havePalette && count > 0) DBG_Warning(0, "パレット設定に失敗しました");
    return 1;
}

// Compares squared channel distances over the whole GamePalette, entry 0 included. The strict
// comparison keeps the lowest index when two entries are equally near.
int32_t APP_NearestColor(int32_t r, int32_t g, int32_t b) {
    int best = 0;
    int64_t bestDist = -1;
    for (int i = 0; i < 256; ++i) {
        const int64_t dr = GamePalette[4 * i + 2] - r, dg = GamePalette[4 * i + 1] - g,
                      db = GamePalette[4 * i] - b;
        const int64_t d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Precomputes palette results for pairs of indices, with t choosing the row and s the column. Each
// result passes through the cube, so it is the palette entry nearest to a colour cut to 5 bits per
// channel. GamePalette must be loaded first, and a palette change needs a rebuild.
int32_t APP_BuildPaletteTables() {
    APP_FreePaletteTables();
    PaletteCube = new uint8_t[32 * 32 * 32];
    PaletteBlend = new uint8_t[32 * 65536];
    PaletteAdd = new uint8_t[65536];
    PaletteSub = new uint8_t[65536];
    PaletteLight = new uint8_t[65536];
    // The cube comes first because the other tables read it through CubeOf. A 5-bit step stands
    // for 8 levels, so 31 is matched as 248.
    for (int r5 = 0; r5 < 32; ++r5)
        for (int g5 = 0; g5 < 32; ++g5)
            for (int b5 = 0; b5 < 32; ++b5)
                PaletteCube[r5 * 1024 + g5 * 32 + b5] =
                    static_cast<uint8_t>(APP_NearestColor(r5 * 8, g5 * 8, b5 * 8));
    auto R = [](int i) { return static_cast<int>(GamePalette[4 * i + 2]); };
    auto G = [](int i) { return static_cast<int>(GamePalette[4 * i + 1]); };
    auto B = [](int i) { return static_cast<int>(GamePalette[4 * i]); };
    // The weights add up to 32, so the shift by 8 divides by 32 and drops to 5 bits in one step.
    // Level 16 with s = 255 and t = 0 gives 4080 >> 8 = 15. Levels end at 31, so s never gets the
    // full weight.
    for (int level = 0; level < 32; ++level)
        for (int t = 0; t < 256; ++t)
            for (int s = 0; s < 256; ++s)
                PaletteBlend[level * 65536 + t * 256 + s] = static_cast<uint8_t>(CubeOf(
                    (level * R(s) + (32 - level) * R(t)) >> 8, (level * G(s) + (32 - level) * G(t)) >> 8,
                    (level * B(s) + (32 - level) * B(t)) >> 8));
    for (int t = 0; t < 256; ++t)
        for (int s = 0; s < 256; ++s) {
            const int i = t * 256 + s;
            // Clamped before the shift because CubeOf would wrap: 200 + 100 becomes 255 and then
            // 31. The subtraction below stops at 0 for the same reason.
            PaletteAdd[i] =
                static_cast<uint8_t>(CubeOf(std::min(R(t) + R(s), 255) >> 3, std::min(G(t) + G(s), 255) >> 3,
                                            std::min(B(t) + B(s), 255) >> 3));
            PaletteSub[i] = static_cast<uint8_t>(CubeOf(
                std::max(R(t) - R(s), 0) >> 3, std::max(G(t) - G(s), 0) >> 3, std::max(B(t) - B(s), 0) >> 3));
            // Packed with red in bits 16-23, green in 8-15 and blue in 0-7; the result is taken
            // apart in the same layout.
            const uint32_t colour = static_cast<uint32_t>(B(t) | (G(t) << 8) | (R(t) << 16));
            const uint32_t lit = DRW_ToneColT(colour, R(s), G(s), B(s));
            PaletteLight[i] = static_cast<uint8_t>(
                CubeOf(((lit >> 16) & 0xFF) >> 3, ((lit >> 8) & 0xFF) >> 3, (lit & 0xFF) >> 3));
        }
    ColorCube = PaletteCube;
    // The 8-bit blitter reads the same tables.
    DrwPaletteTablesB = {GamePalette, PaletteCube, PaletteBlend, PaletteAdd, PaletteSub, PaletteLight};
    return 1;
}

void APP_FreePaletteTables() {
    // ColorCube and the blitter's record only point at these tables, so they are cleared before
    // the memory goes. A ColorCube that points elsewhere is left alone.
    if (ColorCube == PaletteCube) ColorCube = nullptr;
    DrwPaletteTablesB = PaletteTablesB{};
    FreeTable(PaletteCube);
    FreeTable(PaletteBlend);
    FreeTable(PaletteAdd);
    FreeTable(PaletteSub);
    FreeTable(PaletteLight);
}

int32_t APP_SelectPalette(int32_t) {
    if (!g_havePalette) return 0;
    g_prevPalette = 0;
    return 1;
}

int32_t APP_RealizePalette(int32_t) {
    return g_havePalette ? 1 : 0;
}

int32_t APP_RestorePalette(int32_t) {
    return g_havePalette ? 1 : 0;
}

int32_t APP_GetPalette() {
    return g_havePalette ? 1 : 0;
}

// Hands out the system copy in B, G, R, 0 order, the reverse of how it is stored. A range starting
// below 0 is cut and the output closes up: first -2 with count 5 writes entries 0-2 to the start
// of dst.
void APP_GetPaletteEntries(uint8_t* dst, int32_t first, int32_t count) {
    if (!dst) return;
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (first > 256) first = 256;
    count = std::min(count, 256 - first);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = SystemPalette + 4 * (first + i);
        dst[4 * i] = s[2];
        dst[4 * i + 1] = s[1];
        dst[4 * i + 2] = s[0];
        dst[4 * i + 3] = 0;
    }
}

// On entry flags marks the colours in use (B, G, R and a spare byte each); on return it holds
// their palette indices. Entry 0 is never assigned, so 0 means "not used". At most 256 colours are
// handled, and new ones are written into SystemPalette and marked reserved, but GamePalette does
// not change.
void APP_MatchPaletteColors(const uint8_t* colours, int32_t count, uint8_t* flags) {
    if (!colours || !flags || count <= 0) return;
    count = std::min(count, 256);
    // Wider than a byte so that -1 can mean "not matched yet" beside the indices up to 255.
    int16_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = -1;
    auto Same = [&](int c, int e) {
        return colours[4 * c] == SystemPalette[4 * e + 2] && colours[4 * c + 1] == SystemPalette[4 * e + 1] &&
               colours[4 * c + 2] == SystemPalette[4 * e];
    };
    // 1. Colours equal to a reserved entry take it.
    for (int c = 0; c < count; ++c) {
        if (!flags[c]) continue;
        for (int e = 1; e < 256; ++e)
            if (ReservedEntries[e] && Same(c, e)) {
                map[c] = static_cast<int16_t>(e);
                break;
            }
    }
    // 2. The rest take free entries from 1 up.
    int next = 1;
    for (int c = 0; c < count; ++c) {
        if (!flags[c] || map[c] >= 0) continue;
        while (next < 256 && ReservedEntries[next]) ++next;
        // Colours left at -1 here fall through to the nearest match in step 3.
        if (next >= 256) break;
        SystemPalette[4 * next] = colours[4 * c + 2];
        SystemPalette[4 * next + 1] = colours[4 * c + 1];
        SystemPalette[4 * next + 2] = colours[4 * c];
        ReservedEntries[next] = 1;
        map[c] = static_cast<int16_t>(next);
    }
    // 3. When the entries ran out: the nearest entry among 1-255 by the sum of
    // channel differences.
    for (int c = 0; c < count; ++c) {
        if (!flags[c] || map[c] >= 0) continue;
        // The starting sum lies far above the largest possible difference, 3 x 255 = 765, so the
        // first entry compared always replaces it.
        int best = 1, bestSum = 1 << 30;
        for (int e = 1; e < 256; ++e) {
            const int sum = std::abs(colours[4 * c] - SystemPalette[4 * e + 2]) +
                            std::abs(colours[4 * c + 1] - SystemPalette[4 * e + 1]) +
                            std::abs(colours[4 * c + 2] - SystemPalette[4 * e]);
            if (sum < bestSum) {
                bestSum = sum;
                best = e;
            }
        }
        map[c] = static_cast<int16_t>(best);
    }
    // 4. The index map over the flags.
    for (int c = 0; c < count; ++c) flags[c] = map[c] >= 0 ? static_cast<uint8_t>(map[c]) : 0;
}

void APP_ResetDisplayForTests() {
    APP_ReleaseScreenDib();
    APP_FreePalette();
    APP_FreeDisplayModes();
    // Cleared here because APP_FreePalette resets only the system copy and the reserved map.
    std::memset(GamePalette, 0, sizeof GamePalette);
    FirstSetup = 1;
    Check256 = 0;
    CheckHighColor = 0;
    DesktopDepth = WindowDepth = CompositionDepth = 24;
    g_source = nullptr;
    g_prevPalette = 0;
    g_nextContext = 1;
}

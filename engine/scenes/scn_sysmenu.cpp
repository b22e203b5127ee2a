// The system menu over a running game (save, load, window off, side option, back), the side-option screen,
// the screen-fade colour of the system screens, the freeing of a screen's graphics, and the music level
// meter.
#include "engine/scenes/scn_sysmenu.h"

#include <algorithm>
#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"

namespace {

// The menu's hit page, graphics and image slots.
constexpr int32_t kMenuPage = 1;
// Graphics 113 to 119 must stay consecutive, because the menu is shown, hidden and given its draw
// modes by walking the range. A range that ends at kBack leaves out the date.
constexpr int32_t kBackdrop = 113;
constexpr int32_t kPanel = 114; // + panel 0-3
constexpr int32_t kBack = 118;
constexpr int32_t kDate = 119;
constexpr int32_t kBackdropSlot = 52;
constexpr int32_t kPanelSlot = 53;
constexpr int32_t kBackSlot = 54;
constexpr int32_t kDateSlot = 55;
constexpr int32_t kBackArea = 4;
constexpr int32_t kSideBackArea = 5;

// The panel sheet: cells 400 x 246, two across, each three rows of 82 (normal, under the cursor, pressed);
// the side option's cells lie 492 lower. The back button: three 188 x 32 states side by side.
constexpr int32_t kPanelW = 400;
constexpr int32_t kPanelH = 82;
// One cell is three rows of kPanelH (3 * 82 = 246), so the look of a panel is picked by adding 0,
// 82 or 164 to its source y.
constexpr int32_t kCellH = 246;
constexpr int32_t kSideSheetY = 492;
constexpr int32_t kPanelX = 200;
constexpr int32_t kPanelY = 112;
constexpr int32_t kPanelStep = 88;
constexpr int32_t kBackX = 306;
constexpr int32_t kBackY = 480;
constexpr int32_t kBackW = 188;
constexpr int32_t kBackH = 32;
constexpr int32_t kDimGrey = 64;

// Cells are numbered left to right, then down: panel 3 has its cell at x 400, y 246.
int32_t CellX(int32_t i) {
    return (i % 2) * kPanelW;
}
int32_t CellY(int32_t i) {
    return (i / 2) * kCellH;
}
// Takes 64 bits and clamps, so callers can pass the raw result of a staggered fade formula, which
// runs below 0 early in the fade and may pass 255 near its end.
int32_t Level255(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, 0, 255));
}
int32_t Copy() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}
int32_t Blend255(int64_t v) {
    return SCN_ModeWord(SCN_MODE_BLEND, Level255(v));
}

bool Replaying() {
    return Play.replay_mode != 0;
}
// Any map state other than SCN_MAP_SET_UP counts as being on the map; EnableMenuAreas and the
// dimming of panel 2 both rely on this test.
bool OnMap() {
    return GameMapEvents.state != SCN_MAP_SET_UP;
}

// The enabled flags of the menu's areas: save and load not during a replay, window off not on the map.
void EnableMenuAreas() {
    SYS_EnableHitArea(kMenuPage, 0, !Replaying());
    SYS_EnableHitArea(kMenuPage, 1, !Replaying());
    SYS_EnableHitArea(kMenuPage, 2, !OnMap());
    SYS_EnableHitArea(kMenuPage, 3, 1);
    SYS_EnableHitArea(kMenuPage, kBackArea, 1);
}

void ShowMenuGraphics(int32_t from, int32_t to, int32_t visible) {
    for (int32_t g = from; g <= to; g++) DSP_SetGraphicDisp(g, visible);
}

// The menu's look at fade level e (0-256).
void ShowMenuLevel(int32_t e) {
    SystemMenuState& m = SystemMenu;
    // A screen opened from the menu covers it, so the menu's graphics are switched off here each
    // frame. SCN_RunSystemMenu switches them on again afterwards while that screen is fading.
    if (m.state == SCN_MENU_SCREEN_OPEN) {
        ShowMenuGraphics(kBackdrop, kDate, 0);
        return;
    }
    // Window off keeps its graphics hidden until the menu comes back.
    if (m.state != SCN_MENU_WINDOW_OFF) ShowMenuGraphics(kBackdrop, kDate, 1);
    // At full level the graphics are drawn by plain copy and the picture of the game behind them
    // is no longer needed. Below it they are blended, so the previous screen has to be shown
    // underneath.
    if (e >= 256) {
        for (int32_t g = kBackdrop; g <= kDate; g++) DSP_SetGraphicMode(g, Copy());
        BAK_HideForSystemScreen();
        return;
    }
    DSP_SetGraphicMode(kBackdrop, SCN_BlendWord(e));
    // The panels fade in one after another, each 16 levels of e behind the one above. Panel 0
    // starts above e = 64 and is full at 192; panel 3 starts above 112 and is full at 240. At e =
    // 128 the four get 128, 96, 64 and 32.
    for (int32_t i = 0; i < 4; i++) DSP_SetGraphicMode(kPanel + i, Blend255(2 * int64_t(e) - 128 - 32 * i));
    // The back button and the date come last: they stay at 0 until e passes 128, then climb two
    // steps for each step of e.
    DSP_SetGraphicMode(kBack, Blend255(2 * int64_t(e) - 256));
    DSP_SetGraphicMode(kDate, Blend255(2 * int64_t(e) - 256));
    BAK_ShowPrevScreen();
}

// Opens the screen noted in m.chosen and moves the main game to the matching mode. The side option
// gets hit page 2 and return page 1, the menu's own page, so closing it hands the cursor back to
// the menu.
void OpenChosenScreen() {
    SystemMenuState& m = SystemMenu;
    switch (m.chosen) {
    case SCN_MENU_TO_SAVE_LIST:
        SCN_OpenSaveList(SCN_LIST_SAVE, 66, 153, 34, 113, 14, 2, 1);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SAVE_LIST);
        break;
    case SCN_MENU_TO_LOAD_LIST:
        SCN_OpenSaveList(SCN_LIST_LOAD, 66, 153, 34, 113, 14, 2, 1);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_LOAD_LIST);
        break;
    default:
        SCN_OpenSideOption(66, 153, 34, 2, 1);
        AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SIDE_OPTION);
        break;
    }
    // From the next ShowMenuLevel on, which runs in this same frame, this state keeps the menu
    // hidden. It lasts until SCN_RunSystemMenu sees the opened screen close.
    m.state = SCN_MENU_SCREEN_OPEN;
    DSP_SetGraphicDisp(116, 0);
    m.delay = 0;
}

// One frame of choosing; returns the menu's level (256).
void Choose(int32_t d) {
    SystemMenuState& m = SystemMenu;
    const GameInputT& in = GameInput;
    // The area is read before the cursor keys move the cursor, so a move made in this frame shows
    // its highlight and plays its sound in the next one.
    const int32_t h = SYS_GetHitAreaOn(-1, kMenuPage);
    // With no area under the cursor (-1), both keys go to panel 0: up through max(-2, 0), down
    // through its own test.
    if (in.up) SYS_MoveCursorToArea(nullptr, kMenuPage, std::max(h - 1, 0));
    if (in.down) SYS_MoveCursorToArea(nullptr, kMenuPage, h == -1 ? 0 : h + 1);
    // The panels and the back button are put back to their normal look first, so the highlight set
    // below is left on just the one under the cursor and a panel that was left needs no clearing.
    for (int32_t i = 0; i < 4; i++) DSP_SetGraphicSrcPos(kPanel + i, CellX(i), CellY(i));
    DSP_SetGraphicSrcPos(kBack, 0, 0);
    if (h != -1) {
        if (h != SystemMenuHover) AVG_PlaySE(9108, 255);
        if (h == kBackArea)
            DSP_SetGraphicSrcPos(kBack, kBackW, 0);
        else if (h >= 0 && h < 4)
            DSP_SetGraphicSrcPos(kPanel + h, CellX(h), CellY(h) + kPanelH);
        if (in.decide) {
            if (h == kBackArea)
                DSP_SetGraphicSrcPos(kBack, 2 * kBackW, 0);
            else if (h >= 0 && h < 4)
                DSP_SetGraphicSrcPos(kPanel + h, CellX(h), CellY(h) + 2 * kPanelH);
            LNG_RequestResync();
            AVG_PlaySE(9014, 255);
            switch (h) {
            case 0:
            case 1:
                // The screen is not opened here. The choice is noted and SCN_MENU_OPENING_SCREEN
                // waits a few frames, so the pressed look stays visible before the screen changes.
                m.chosen = h == 0 ? SCN_MENU_TO_SAVE_LIST : SCN_MENU_TO_LOAD_LIST;
                m.state = SCN_MENU_OPENING_SCREEN;
                break;
            case 2:
                // The half tone is cleared here and started again when the window-off state ends;
                // the two calls must stay paired.
                MES_ClearHalfTone();
                m.state = SCN_MENU_WINDOW_OFF;
                break;
            case 3:
                m.chosen = SCN_MENU_TO_SIDE_OPTION;
                m.state = SCN_MENU_OPENING_SCREEN;
                break;
            case kBackArea:
                SCN_StartSystemMenuClose(d);
                break;
            default:
                break;
            }
        }
    }
    // The state is tested again because the decide key may have changed it a few lines above. A
    // choice made in the same frame wins over cancel.
    if (in.cancel && m.state == SCN_MENU_CHOOSING) {
        AVG_PlaySE(9107, 255);
        SCN_StartSystemMenuClose(d);
    }
    SystemMenuHover = h;
}

// ---- side option ----

constexpr int32_t kOptionNormalGrey = 128;
constexpr int32_t kOptionCurrentGrey = 192;

// Six graphics in a row make up the side option: the backdrop at the base, the four options at + 1
// to + 4 and the back button at + 5.
void ShowSideOption(int32_t level) {
    const int32_t g = SaveListBases.graphic;
    for (int32_t i = 0; i < 6; i++) {
        DSP_SetGraphicDisp(g + i, 1);
        DSP_SetGraphicMode(g + i, level >= 256 ? Copy() : SCN_BlendWord(level));
    }
}

// Handles one frame of the side option while it is fully shown. Picking an option stores it in
// SysConfig at once and leaves the screen open; the back button or cancel starts the fade-out.
void ChooseSideOption(int32_t* level) {
    SideOptionState& o = SideOption;
    const ScreenBases& b = SaveListBases;
    const GameInputT& in = GameInput;
    const int32_t h = SYS_GetHitAreaOn(-1, b.page);
    for (int32_t i = 0; i < 4; i++) {
        DSP_SetGraphicSrcPos(b.graphic + 1 + i, CellX(i), CellY(i) + kSideSheetY);
        // The option in force is drawn brighter. The greys are set before the decide key is
        // handled, so a new pick lights up in the next frame.
        DSP_SetGraphicGrey(b.graphic + 1 + i,
                           i == SysConfig.side_option ? kOptionCurrentGrey : kOptionNormalGrey);
    }
    DSP_SetGraphicSrcPos(b.graphic + 5, 0, 0);
    if (h != -1) {
        if (h != o.hover) AVG_PlaySE(9108, 255);
        if (h == kSideBackArea)
            DSP_SetGraphicSrcPos(b.graphic + 5, kBackW, 0);
        else if (h >= 0 && h < 4)
            DSP_SetGraphicSrcPos(b.graphic + 1 + h, CellX(h), CellY(h) + kSideSheetY + kPanelH);
        if (in.decide) {
            if (h == kSideBackArea) {
                DSP_SetGraphicSrcPos(b.graphic + 5, 2 * kBackW, 0);
                AVG_PlaySE(9104, 255);
                o.state = SCN_OPTION_FADING_OUT;
                o.fade = 0;
            } else if (h >= 0 && h < 4) {
                AVG_PlaySE(9104, 255);
                SysConfig.side_option = h;
            }
        }
    }
    // If the back button was pressed in this frame the state is already fading out, and cancel
    // does not play a second sound.
    if (in.cancel && o.state == SCN_OPTION_CHOOSING) {
        AVG_PlaySE(9107, 255);
        o.state = SCN_OPTION_FADING_OUT;
        o.fade = 0;
    }
    o.hover = h;
    *level = 256;
}

// ---- level meter ----

constexpr int32_t kMeterY = 506;
constexpr int32_t kMeterH = 7;
constexpr int32_t kMeterLeftX = 164;
constexpr int32_t kMeterRightX = 418;
// Equals the distance between the meter's two ends, 418 - 164, so a bar at the limit stays within
// them.
constexpr int32_t kMeterMax = 254;
constexpr int32_t kPeakW = 4;
// The peak height of the left and right channel in pixels. It is kept between calls so that the
// mark can fall slowly after the bar has dropped.
int32_t MeterPeak[2] = {};

} // namespace

// ---- the menu ----

void SCN_OpenSystemMenu(int32_t) {
    SystemMenuState& m = SystemMenu;
    LNG_RequestResync();
    // The record is cleared before anything is stored in it; previousPage, saved further down,
    // would be lost if the order were turned round.
    m = SystemMenuState{};
    m.active = 1;
    m.state = SCN_MENU_FADING_IN;
    SystemMenuHover = -1;
    const char* grp = IMG_GetGrpDir();
    DSP_LoadBmp(kBackdropSlot, IMG_FORMAT_F, "sys0100.tga", nullptr, 256, grp);
    DSP_LoadBmp(kPanelSlot, IMG_FORMAT_T, "sys0110.tga", nullptr, 256, grp);
    DSP_LoadBmp(kBackSlot, IMG_FORMAT_T, "sys0111.tga", nullptr, 256, grp);
    DSP_LoadBmp(kDateSlot, IMG_FORMAT_T, "sys0230.tga", nullptr, 256, grp);

    DSP_SetBmpGraphic(kBackdrop, kBackdropSlot, 46, 0, -1);
    DSP_SetGraphicRect(kBackdrop, 0, 0, 0, 0, SCN_W, SCN_H);
    for (int32_t i = 0; i < 4; i++) {
        DSP_SetBmpGraphic(kPanel + i, kPanelSlot, 47, 0, -2);
        DSP_SetGraphicRect(kPanel + i, kPanelX, kPanelY + kPanelStep * i, CellX(i), CellY(i), kPanelW,
                           kPanelH);
    }
    DSP_SetBmpGraphic(kBack, kBackSlot, 47, 0, -2);
    DSP_SetGraphicRect(kBack, kBackX, kBackY, 0, 0, kBackW, kBackH);
    char date[32];
    // Without a value in flag 0, or during a replay, the text shows question marks. Otherwise
    // flags of 4 and 12 give "4A12B". Two full 32-bit numbers and the two letters need at most 25
    // bytes with the terminator, so the buffer is large enough.
    if (ScriptFlags[0] == 0 || Replaying())
        std::snprintf(date, sizeof date, "%s", "?A?B");
    else
        std::snprintf(date, sizeof date, "%dA%dB", ScriptFlags[0], ScriptFlags[1]);
    DSP_SetStringGraphic(kDate, kDateSlot, 47, 0, -2, date);
    DSP_SetGraphicPos(kDate, 138, 12);

    // The page in use is saved before the menu's own page is set at the end, since
    // SCN_CloseSystemMenu puts it back.
    m.previousPage = SYS_GetHitPage();
    for (int32_t i = 0; i < 4; i++)
        SYS_SetHitArea(kMenuPage, i, kPanelX, kPanelY + kPanelStep * i, kPanelW, kPanelH, 1);
    SYS_SetHitArea(kMenuPage, kBackArea, kBackX, kBackY, kBackW, kBackH, 1);
    EnableMenuAreas();
    // The greyed panels must match the areas EnableMenuAreas switches off: save and load in a
    // replay, window off on the map.
    if (Replaying()) {
        DSP_SetGraphicGrey(kPanel + 0, kDimGrey);
        DSP_SetGraphicGrey(kPanel + 1, kDimGrey);
    }
    if (OnMap()) DSP_SetGraphicGrey(kPanel + 2, kDimGrey);
    SYS_SetHitPage(kMenuPage);
}

void SCN_UpdateSystemMenu() {
    SystemMenuState& m = SystemMenu;
    if (!m.active) return;
    // This value is the fade length in frames and is read anew each frame.
    const int32_t d = AVG_ScaleFrames(-1);
    int32_t e = 256;
    switch (m.state) {
    case SCN_MENU_FADING_IN:
        // The counter is raised before it is used, so the first visible frame is not at level 0.
        // With d = 16 it gives 16, then 32, up to 240, and the 16th frame switches to choosing at
        // 256. A d of 0 or 1 skips the fade, and the division is not reached.
        m.fade++;
        if (m.fade < d) {
            e = m.fade * 256 / d;
        } else {
            m.state = SCN_MENU_CHOOSING;
            e = 256;
        }
        break;
    case SCN_MENU_FADING_OUT:
        m.fade++;
        if (m.fade < d) {
            e = 256 - m.fade * 256 / d;
        } else {
            // The function must return after closing. The state is now SCN_MENU_OFF, and
            // ShowMenuLevel below would switch the freed graphics on again.
            SCN_CloseSystemMenu();
            SCN_CloseSystemScreen();
            return;
        }
        break;
    case SCN_MENU_CHOOSING:
        Choose(d);
        break;
    case SCN_MENU_WINDOW_OFF:
        // The range stops before the date, which stays switched on but gets blend level 0 through
        // e = 0.
        ShowMenuGraphics(kBackdrop, kBack, 0);
        BAK_ShowPrevScreen();
        e = 0;
        if (GameInput.decide || GameInput.cancel) {
            ShowMenuGraphics(kBackdrop, kBack, 1);
            MES_StartHalfTone();
            e = 256;
            // Choosing resumes in the next frame, so the key that brings the menu back does not
            // also press a panel.
            m.state = SCN_MENU_CHOOSING;
        }
        break;
    case SCN_MENU_OPENING_SCREEN:
        // The wait starts from a delay of 0, which opening the menu, opening a screen and coming
        // back from one all set.
        if (++m.delay >= AVG_ScaleFrames(10)) OpenChosenScreen();
        break;
    case SCN_MENU_BACK_FROM_SCREEN:
        if (++m.delay >= AVG_ScaleFrames(10)) {
            m.delay = 0;
            m.state = SCN_MENU_CHOOSING;
        }
        break;
    default:
        break;
    }
    ShowMenuLevel(e);
}

// Starts the fade-out from whatever level the menu has. A call during a fade-out is ignored, so
// the fade is not restarted.
void SCN_StartSystemMenuClose(int32_t duration) {
    SystemMenuState& m = SystemMenu;
    if (m.state == SCN_MENU_FADING_OUT) return;
    if (m.state == SCN_MENU_FADING_IN) {
        if (m.fade == 0) return;
        // Mirrors the counter so the menu fades back from its present level without a jump. With a
        // duration of 16 and 4 frames done, the level is 64; the counter becomes 12, the next
        // frame raises it to 13 and shows 256 - 208 = 48.
        m.fade = duration - m.fade;
    } else {
        m.fade = 0;
    }
    m.state = SCN_MENU_FADING_OUT;
}

void SCN_ShowSystemMenu() {
    ShowMenuGraphics(kBackdrop, kDate, 1);
    // Areas are enabled by the replay and map rules again, not simply all switched on, because
    // SCN_HideSystemMenu disabled the five of them.
    EnableMenuAreas();
}

void SCN_HideSystemMenu() {
    ShowMenuGraphics(kBackdrop, kDate, 0);
    for (int32_t i = 0; i <= kBackArea; i++) SYS_EnableHitArea(kMenuPage, i, 0);
}

int32_t SCN_IsSystemMenuOpen() {
    return SystemMenu.active;
}

void SCN_CloseSystemMenu() {
    SYS_ClearHitPage(kMenuPage);
    // The saved page has to be read before the record is cleared in the next line.
    SYS_SetHitPage(SystemMenu.previousPage);
    SystemMenu = SystemMenuState{};
    SystemMenuHover = -1;
    // The ranges freed here are wider than the menu's own graphics 113 to 119 and slots 52 to 55,
    // so nothing else that must outlive the menu may be placed in them.
    for (int32_t g = 113; g <= 132; g++) DSP_ResetGraphic(g);
    for (int32_t s = 52; s <= 61; s++) DSP_ResetBmp(s);
    for (int32_t t = 14; t <= 18; t++) DSP_ResetText(t);
}

void SCN_RunSystemMenu() {
    // The menu runs first, so a screen it opens in this frame is also run in this frame.
    SCN_UpdateSystemMenu();
    const int32_t r = SCN_RunSaveList();
    const int32_t s = SCN_RunSideOption();
    // The side option's result counts first, then the list's; -1 means that neither has anything
    // to report.
    const int32_t a = s >= 0 ? s : r >= 0 ? r : -1;
    const int32_t k = SystemScreenKind;
    switch (a) {
    case 0:
        // A screen that was opened directly ends the whole system screen when it closes. One
        // opened from the menu gives control back to the menu, which waits a moment before it
        // accepts a choice.
        if (k != SCN_SCREEN_SYSTEM_MENU) {
            SCN_CloseSystemScreen();
        } else {
            AVG_SetMode(SCN_ENTRY_GAME, SCN_GAME_SYSTEM_MENU);
            SystemMenu.state = SCN_MENU_BACK_FROM_SCREEN;
            SystemMenu.delay = 0;
        }
        break;
    case 1:
        // While the screen is fading, what lies behind it must be visible: the game's picture, or
        // the menu that SCN_UpdateSystemMenu has just hidden in this frame.
        if (k != SCN_SCREEN_SYSTEM_MENU)
            BAK_ShowPrevScreen();
        else
            SCN_ShowSystemMenu();
        break;
    case 2:
        if (k != SCN_SCREEN_SYSTEM_MENU) BAK_HideForSystemScreen();
        break;
    default:
        break;
    }
}

void SCN_SystemMenuNop() {}
void SCN_OptionNop() {}

// ---- side option ----

void SCN_OpenSideOption(int32_t slotBase, int32_t graphicBase, int32_t textBase, int32_t page,
                        int32_t returnPage) {
    // The bases are stored for ChooseSideOption, ShowSideOption and SCN_CloseSideOption, which
    // find their graphics, slots and page through them. They must not be overwritten while this
    // screen is active.
    SaveListBases = ScreenBases{slotBase, graphicBase, textBase, page, returnPage};
    SideOption = SideOptionState{};
    SideOption.active = 1;
    SideOption.state = SCN_OPTION_FADING_IN;
    const char* grp = IMG_GetGrpDir();
    DSP_LoadBmp(slotBase, IMG_FORMAT_F, "sys0101.tga", nullptr, 256, grp);
    DSP_LoadBmp(slotBase + 1, IMG_FORMAT_T, "sys0110.tga", nullptr, 256, grp);
    DSP_LoadBmp(slotBase + 2, IMG_FORMAT_T, "sys0111.tga", nullptr, 256, grp);
    DSP_SetBmpGraphic(graphicBase, slotBase, 48, 1, -1);
    DSP_SetGraphicRect(graphicBase, 0, 0, 0, 0, SCN_W, SCN_H);
    for (int32_t i = 0; i < 4; i++) {
        DSP_SetBmpGraphic(graphicBase + 1 + i, slotBase + 1, 49, 1, -2);
        // The options use the same sheet as the menu panels, 492 rows further down: option 3
        // starts at x 400, y 246 + 492 = 738.
        DSP_SetGraphicRect(graphicBase + 1 + i, kPanelX, kPanelY + kPanelStep * i, CellX(i),
                           CellY(i) + kSideSheetY, kPanelW, kPanelH);
        SYS_SetHitArea(page, i, kPanelX, kPanelY + kPanelStep * i, kPanelW, kPanelH, 1);
    }
    DSP_SetBmpGraphic(graphicBase + 5, slotBase + 2, 49, 1, -2);
    DSP_SetGraphicRect(graphicBase + 5, kBackX, kBackY, 0, 0, kBackW, kBackH);
    SYS_SetHitArea(page, kSideBackArea, kBackX, kBackY, kBackW, kBackH, 1);
    SYS_SetHitPage(page);
    LNG_RequestResync();
}

// Advances the side option by one frame and reports to SCN_RunSystemMenu what has to be visible
// behind it.
int32_t SCN_RunSideOption() {
    SideOptionState& o = SideOption;
    if (!o.active) return -1;
    const int32_t d = AVG_ScaleFrames(-1);
    int32_t level = 256;
    switch (o.state) {
    case SCN_OPTION_FADING_IN:
        o.fade++;
        if (o.fade < d) {
            level = o.fade * 256 / d;
        } else {
            o.state = SCN_OPTION_CHOOSING;
            level = 256;
        }
        break;
    case SCN_OPTION_FADING_OUT:
        o.fade++;
        // The end is tested before the level is worked out, so d = 0 closes the screen without a
        // division.
        if (o.fade >= d) {
            o.state = SCN_OPTION_OFF;
            SCN_CloseSideOption();
            return 0;
        }
        level = 256 - o.fade * 256 / d;
        break;
    case SCN_OPTION_CHOOSING:
        ChooseSideOption(&level);
        // Leaving by back or cancel: the fade-out starts next frame from the full level.
        break;
    default:
        break;
    }
    ShowSideOption(level);
    return level >= 256 ? 2 : 1;
}

void SCN_CloseSideOption() {
    const ScreenBases& b = SaveListBases;
    SideOption.active = 0;
    SideOption.state = SCN_OPTION_OFF;
    for (int32_t g = b.graphic; g < b.graphic + 6; g++) DSP_ResetGraphic(g);
    for (int32_t s = b.slot; s < b.slot + 3; s++) DSP_ResetBmp(s);
    SYS_ClearHitPage(b.page);
    // The cursor goes back to the page named by whoever opened the screen.
    SYS_SetHitPage(b.returnPage);
}

// ---- screen-fade colour and screen graphics ----

// The screen-fade colour set at once: current, start and target, and the frozen screen's brightness.
void BAK_SetScreenColor(int32_t r, int32_t g, int32_t b) {
    ScreenFade& f = ScreenFadeState;
    // Start and target are set along with the current colour, so no distance is left between them
    // for a fade to cover.
    f.r = f.startR = f.targetR = r;
    f.g = f.startG = f.targetG = g;
    f.b = f.startB = f.targetB = b;
    DSP_SetGraphicBright(615, r, g, b);
}
void BAK_GetScreenColor(int32_t* r, int32_t* g, int32_t* b) {
    // Each pointer may be null when the caller does not want that part.
    if (r) *r = ScreenFadeState.r;
    if (g) *g = ScreenFadeState.g;
    if (b) *b = ScreenFadeState.b;
}
// Frees four graphics in a row, graphic to graphic + 3, and the one slot.
void SCN_FreeScreenGraphics(int32_t graphic, int32_t slot) {
    for (int32_t g = graphic; g <= graphic + 3; g++) DSP_ResetGraphic(g);
    DSP_ResetBmp(slot);
}

// ---- level meter ----

// "t0310.bmp": the bar in its top 7 rows, the peak mark (4 pixels wide) in the 7 rows below.
void SCN_OpenLevelMeter(int32_t graphic, int32_t slot) {
    DSP_LoadBmp(slot, IMG_FORMAT_B, "t0310.bmp", nullptr, 256, IMG_GetGrpDir());
    for (int32_t side = 0; side < 2; side++) {
        DSP_SetBmpGraphic(graphic + side, slot, 49, 0, -1);
        // Both bars start with width 0 at the left end; SCN_UpdateLevelMeter gives them their real
        // place and width.
        DSP_SetGraphicRect(graphic + side, kMeterLeftX, kMeterY, 0, 0, 0, kMeterH);
        DSP_SetBmpGraphic(graphic + 2 + side, slot, 50, 0, -1);
        DSP_SetGraphicRect(graphic + 2 + side, kMeterLeftX, kMeterY, 0, kMeterH, kPeakW, kMeterH);
        MeterPeak[side] = 0;
    }
}

void SCN_UpdateLevelMeter(int32_t show, int32_t graphic, int32_t layer, int32_t level) {
    for (int32_t side = 0; side < 2; side++) {
        const int32_t bar = graphic + side, peak = graphic + 2 + side;
        // The width is rounded down to whole steps of 4 pixels: a level of 1000 gives 17, then 16.
        // The largest width is therefore 252.
        int32_t w = std::clamp(AVG_GetBgmLevel(side) / 56, 0, kMeterMax);
        w -= w % 4;
        // The peak jumps up with the bar and otherwise falls 4 pixels a call: with a peak of 40
        // and a bar of 16 it becomes 36. It goes on falling while the meter is hidden.
        MeterPeak[side] = std::max(MeterPeak[side] - 4, w);
        const int32_t p = MeterPeak[side];
        // The left bar grows rightwards from 164, the right one leftwards from 418. The right bar
        // also takes its source from the right end of the picture, so the pixels at its fixed edge
        // do not move as it grows.
        const int32_t barX = side == 0 ? kMeterLeftX : kMeterRightX - w;
        const int32_t peakX = side == 0 ? kMeterLeftX + p : kMeterRightX - p - kPeakW;
        DSP_SetGraphicRect(bar, barX, kMeterY, side == 0 ? 0 : kMeterMax - w, 0, w, kMeterH);
        DSP_SetGraphicRect(peak, peakX, kMeterY, 0, kMeterH, kPeakW, kMeterH);
        for (int32_t g : {bar, peak}) {
            DSP_SetGraphicDisp(g, show && w + p > 0);
            DSP_SetGraphicLayer(g, g == bar ? layer : layer + 1);
        }
        DSP_SetGraphicMode(bar, SCN_ModeWord(SCN_MODE_ADD, 0));
        // The added bar is faded through its grey value, which reaches 128 at level 256; the peak
        // mark is faded by blending.
        DSP_SetGraphicGrey(bar, level / 2);
        DSP_SetGraphicMode(peak, SCN_BlendWord(level));
    }
}

void SCN_ResetSystemScreensForTests() {
    SystemMenu = SystemMenuState{};
    SystemMenuHover = -1;
    SideOption = SideOptionState{};
    SaveList = SaveListState{};
    SaveListBases = ScreenBases{};
    MeterPeak[0] = MeterPeak[1] = 0;
}

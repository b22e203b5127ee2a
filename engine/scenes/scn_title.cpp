// The title: the maker's logo and the opening movie, the title picture wiped in through its mask, the menu
// (new game, load, side option, extras, exit), the extras menu with the picture gallery, the music room and
// the replay list, and the fade-out into the game or out of the program.
#include "engine/scenes/scn_title.h"

#include <algorithm>
#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn_extras.h"
#include "engine/scenes/scn_movie.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/script/text/fnt.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/services/trace.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/menus/commands.h"
#include "platform/host/host.h"

// Runs the title screen one frame per call as two nested state machines held in TitleModes: entry
// 0 steps through the phases, entry 1 through the movies, fades, menus and lists. SCN_RunTitle
// reads the input and runs the phase; in the loop phase SCN_RunTitleLoop runs the handler of the
// current loop state. Handlers only queue a next state, and SCN_CommitTitleModes must end each
// frame to make it current and count its frames, which time the animations. A menu or list leaves
// the choice in Title.result, which Leave uses to end or restart the loop and SCN_RunTitle uses to
// pick the game mode it returns.
int32_t TitleLaterEdition = 0;

namespace {

// The item position and size serve both the graphics and the hit areas, so a change here moves the
// two together.
constexpr int32_t kItemX = 306;
constexpr int32_t kItemY = 385;
constexpr int32_t kItemStep = 40;
constexpr int32_t kItemW = 188;
constexpr int32_t kItemH = 32;
// The title's graphics: the picture and its masked second layer, the logo and its flash, then the five
// items of each menu.
constexpr int32_t kPicture = 0;
constexpr int32_t kSecondPicture = 1;
constexpr int32_t kLogo = 2;
constexpr int32_t kLogoFlash = 3;
constexpr int32_t kMenuItems = 5;   // items per menu; the extras' states follow the main ones' in Title.items
constexpr int32_t kMainItems = 5;   // graphics 5-9
constexpr int32_t kExtraItems = 10; // graphics 10-14
constexpr int32_t kLastMainGraphic = kMainItems + kMenuItems - 1;
constexpr int32_t kLastItemGraphic = kExtraItems + kMenuItems - 1;
constexpr int32_t kUnusedExtraItem = kExtraItems + 3; // the extras menu's fourth item stays hidden
// The load list switches graphics 0-20 and then hides 15-18, which nothing draws; kept as it was.
constexpr int32_t kLastTitleGraphic = 20;
constexpr int32_t kSpareFirst = 15, kSpareLast = 18;
constexpr int32_t kSpareGraphic = 20; // the extras menu hides it, though nothing draws it either
constexpr int32_t kMaskSlot = 3;

int32_t& LoopState() {
    return TitleModes[1].mode;
}
// Frames the current loop state has already run: 0 on its first frame, so a test such as f >= 24
// first holds on the 25th.
int32_t Frames() {
    return TitleModes[1].frames;
}
// The plain draw word; MenuAtRest sets it to undo the blend words left by the fades.
int32_t Copy() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}
// Only queues the state. The running handler goes on to its end, and if Next is called twice in a
// frame the last call wins.
void Next(int32_t state) {
    SCN_SetTitleMode(1, state);
}

// The first edition's extras menu leaves its replay item (2) out: the opening does not blend it in (its
// main item stays as it is) and it has no hit area. The menu and its closing show it as the others.
bool ReplayLeftOut(int32_t i) {
    return i == 2 && !TitleLaterEdition;
}

// The looks of a menu item, its column in the item picture.
constexpr int32_t kLookNormal = 0;
constexpr int32_t kLookHovered = 1;
constexpr int32_t kLookPressed = 2;

// Item i of a menu (0 main, 1 extras) in one of its looks (kLook*).
void ItemLook(int32_t extras, int32_t i, int32_t look) {
    // Looks lie side by side, 188 wide, and items below each other, 32 high; the extras' rows
    // follow the main menu's five (5 * 32 = 160). Extras item 2 hovered is cut from (188, 224).
    DSP_SetGraphicSrcPos((extras ? kExtraItems : kMainItems) + i, look * kItemW,
                         kItemH * i + (extras ? 160 : 0));
}

// Posts the quit command to the main window instead of ending the program here, so the loop still
// needs a state to stay in afterwards.
void QuitNow() {
    plat::host::Post(MainWindow, plat::host::Msg::Command, kCmdQuitNow);
}

// The items of one menu drawn as at rest: normal look, opaque.
void MenuAtRest(int32_t extras) {
    // The menus call this each frame before they mark the hovered item, which wipes the look left
    // by the frame before. Showing one menu's items also hides the other's.
    SCN_ShowTitleMenuItems(extras, 1);
    for (int32_t i = 0; i < kMenuItems; i++) {
        ItemLook(extras, i, kLookNormal);
        DSP_SetGraphicMode((extras ? kExtraItems : kMainItems) + i, Copy());
    }
}

// Switches all five whatever Title.items says; SCN_ShowTitleMenuItems is the call that keeps
// hidden items hidden.
void SetMainItemsDisp(int32_t visible) {
    for (int32_t i = 0; i < kMenuItems; i++) DSP_SetGraphicDisp(kMainItems + i, visible);
}

void LoadTitlePictures() {
    const char* grp = IMG_GetGrpDir();
    // FadeOut takes the global brightness from 128 down to 0, so it is put back before the new
    // pictures show.
    DSP_SetGlobalBright(128, 128, 128);
    DSP_LoadBmp(0, IMG_FORMAT_F, "t0000.tga", nullptr, 256, grp);
    DSP_LoadBmp(1, IMG_FORMAT_F, "t0001.tga", nullptr, 256, grp);
    DSP_LoadBmp(2, IMG_FORMAT_T, "t0010.tga", nullptr, 256, grp);
    DSP_LoadBmp(kMaskSlot, IMG_FORMAT_B, "f0052.bmp", nullptr, 256, grp);
    DSP_SetBmpGraphic(kPicture, 0, 0, 0, -1);
    DSP_SetBmpGraphic(kSecondPicture, 1, 1, 0, -1);
    for (int32_t g : {kLogo, kLogoFlash}) {
        DSP_SetBmpGraphic(g, 2, g, 0, -2);
        // Logo and flash cut the same piece to the same place, so the flash covers the logo
        // exactly until MenuFadeIn zooms it.
        DSP_SetGraphicRect(g, 477, 304, 564, 0, 177, 68);
    }
    for (int32_t i = 0; i < kMenuItems; i++) {
        DSP_SetBmpGraphic(kMainItems + i, 2, 2, 0, -2);
        DSP_SetGraphicRect(kMainItems + i, kItemX, kItemY + kItemStep * i, 0, kItemH * i, kItemW, kItemH);
        DSP_SetBmpGraphic(kExtraItems + i, 2, 3, 0, -2);
        // Each extras item sits exactly where the main item of the same number does, which lets
        // BlendMenus fade one into the other in place.
        DSP_SetGraphicRect(kExtraItems + i, kItemX, kItemY + kItemStep * i, 0, kItemH * i + 160, kItemW,
                           kItemH);
        // Blend level 0 keeps the extras items unseen until BlendMenus raises them.
        DSP_SetGraphicMode(kExtraItems + i, SCN_ModeWord(SCN_MODE_BLEND, 0));
    }
}

// The hovered item of the current menu, after the up and down keys (main menu: nearest enabled item in the
// direction; extras menu: one step within 0-3, onto an enabled item only).
int32_t Hover(int32_t page, int32_t h, bool extras) {
    // Starts from the item under the cursor, -1 for none. With nothing hovered either key aims at
    // item 0: down gives -1 + 1, and up gives -2 clamped to 0. If both keys are set, up wins.
    const GameInputT& in = GameInput;
    int32_t target = -1;
    if (in.up || in.down) {
        if (extras) {
            target = std::clamp(h + (in.up ? -1 : 1), 0, 3);
        } else if (in.up) {
            target = std::clamp(h - 1, 0, 4);
            while (target > 0 && !SYS_IsHitAreaOn(page, target)) target--;
        } else {
            target = std::clamp(h + 1, 0, 4);
            while (target < 4 && !SYS_IsHitAreaOn(page, target)) target++;
        }
        if (SYS_IsHitAreaOn(page, target)) {
            // The cursor itself is moved because the next frame takes the hovered item from the
            // hit test again; no key selection is stored.
            SYS_MoveCursorToArea(nullptr, page, target);
            h = target;
        }
    }
    return h;
}

void HoverSound(int32_t h) {
    // Sounds only when the hover reaches another item, so callers must call this before they
    // overwrite Title.lastHover. Leaving all items is silent but stores -1, so coming back to the
    // same item sounds again.
    if (h != -1 && h != Title.lastHover) AVG_PlaySE(9108, 255);
}

void MainMenu(int32_t hit) {
    const int32_t h = Hover(SCN_PAGE_MAIN_MENU, hit, false);
    // The order matters: all items at rest first, then the hovered look, then the pressed look
    // over it.
    MenuAtRest(0);
    HoverSound(h);
    Title.lastHover = h;
    if (h < 0 || h > 4) return;
    ItemLook(0, h, kLookHovered);
    if (!GameInput.decide) return;
    ItemLook(0, h, kLookPressed);
    switch (h) {
    case 0:
        AVG_PlaySE(9111, 255);
        Title.result = SCN_CHOSE_NEW_GAME;
        Next(SCN_LOOP_FADING_OUT);
        break;
    case 1:
        AVG_PlaySE(9104, 255);
        SCN_OpenSaveList(SCN_LIST_LOAD, 40, 40, 40, -1, -1, 1, 0);
        // Runs the list once in the frame that opens it; its result is dropped here, and
        // SCN_LOOP_LOAD_LIST handles the results from the next frame on.
        SCN_RunSaveList();
        Next(SCN_LOOP_LOAD_LIST);
        break;
    case 2:
        AVG_PlaySE(9104, 255);
        SCN_OpenSideOption(40, 40, 40, 1, 0);
        SCN_RunSideOption();
        Next(SCN_LOOP_SIDE_OPTION);
        break;
    case 3:
        AVG_PlaySE(9104, 255);
        Next(SCN_LOOP_TO_EXTRAS);
        break;
    default:
        AVG_PlaySE(9104, 255);
        Title.result = SCN_CHOSE_EXIT;
        Next(SCN_LOOP_FADING_OUT);
        break;
    }
}

void ExtrasMenu(int32_t hit) {
    const int32_t h = Hover(SCN_PAGE_EXTRAS_MENU, hit, true);
    MenuAtRest(1);
    SetMainItemsDisp(0);
    DSP_SetGraphicDisp(kSpareGraphic, 0);
    HoverSound(h);
    Title.lastHover = h;
    if (h >= 0 && h <= 4) {
        ItemLook(1, h, kLookHovered);
        if (GameInput.decide) {
            ItemLook(1, h, kLookPressed);
            AVG_PlaySE(9104, 255);
            switch (h) {
            case 0:
                SCN_OpenCgGallery(40, 40, 40, 2);
                Next(SCN_LOOP_CG_GALLERY);
                break;
            case 1:
                SCN_OpenMusicRoom(40, 40, 40, 2);
                Next(SCN_LOOP_MUSIC_ROOM);
                break;
            case 2:
                SCN_OpenReplaySelect(40, 40, 40, 2, 0);
                Next(SCN_LOOP_REPLAY_SELECT);
                break;
            case 4:
                Next(SCN_LOOP_TO_MAIN);
                break;
            default:
                break;
            }
            // A decided item ends the frame's work here, so a cancel in the same frame can't queue
            // a second state over it.
            return;
        }
    }
    if (GameInput.cancel) {
        AVG_PlaySE(9107, 255);
        Next(SCN_LOOP_TO_MAIN);
    }
}

// States 7 and 8: the extras items blended in over the main ones (open) or back (close), 24 frames.
void BlendMenus(bool open) {
    // Item i starts 2 * i frames late and takes 16 frames. Opening at f = 10, item 2 has (10 - 4)
    // * 16 = 96 for the extras item and 160 for the main one; closing swaps the two. The last
    // frame drawn, f = 23, leaves item 4 at 240, and MenuAtRest then makes it opaque.
    const int32_t f = Frames();
    for (int32_t i = 0; i < kMenuItems; i++) {
        if (open && ReplayLeftOut(i)) continue;
        const int32_t level = SCN_Clamp256(int64_t(f - 2 * i) * 16);
        const int32_t extras = open ? level : 256 - level;
        DSP_SetGraphicDisp(kExtraItems + i, 1);
        DSP_SetGraphicMode(kExtraItems + i, SCN_BlendWord(extras));
        DSP_SetGraphicDisp(kMainItems + i, 1);
        DSP_SetGraphicMode(kMainItems + i, SCN_BlendWord(256 - extras));
    }
    // The loop has just switched this item on with the rest, so it must be hidden after it.
    DSP_SetGraphicDisp(kUnusedExtraItem, 0);
}

void FadeIn() {
    // The first picture brightens over 16 frames (8 * 16 = 128). The mask value reaches 0 at that
    // same frame and 248 at f = 47, so the second picture is wiped in over a fully lit first one.
    const int32_t f = Frames();
    DSP_SetGraphicDisp(kPicture, 1);
    DSP_SetGraphicDisp(kSecondPicture, 1);
    DSP_SetGraphicGrey(kPicture, std::min(8 * f, 128));
    DSP_SetGraphicMask(kSecondPicture, kMaskSlot, 8 * f - 128, 32);
}

void MenuFadeIn() {
    const int32_t f = Frames();
    // The areas are set up once, on the first frame; nothing acts on them until the main menu
    // state runs.
    if (f == 0) SCN_SetTitleMenuAreas();
    DSP_SetGraphicDisp(kLogo, 1);
    DSP_SetGraphicMode(kLogo, SCN_ModeAt(16, std::clamp(128 - 4 * f, 0, 255)));
    // The flash begins when the logo's own value has run down to 0 (128 - 4 * 32). Its grey falls
    // from 128 at f = 32 to 0 at f = 40 while it grows by 8 a frame.
    if (f >= 32) {
        DSP_SetGraphicDisp(kLogoFlash, 1);
        DSP_SetGraphicMode(kLogoFlash, SCN_ModeWord(SCN_MODE_ADD, 0));
        DSP_SetGraphicGrey(kLogoFlash, std::clamp(640 - 16 * f, 0, 128));
        DSP_SetGraphicZoomCenter(kLogoFlash, 565, 323, (f - 32) * 8);
    }
    SCN_ShowTitleMenuItems(0, 1);
    // Item i begins at frame 40 + 4 * i and needs 16 frames; at f = 50 item 1 has 6 * 16 = 96.
    // Item 4 would be full at frame 72, which is when the state ends, so changing either timing
    // means changing the other.
    for (int32_t i = 0; i < kMenuItems; i++)
        DSP_SetGraphicMode(kMainItems + i, SCN_BlendWord(int64_t(f - 4 * i - 40) * 256 / 16));
}

void FadeOut() {
    const int32_t f = Frames();
    // Picks one of 189 strips, each 128 rows high, moving on every second frame; Title.frame = 10
    // gives strip 5, y = 640. It uses the free-running counter, so the fade can begin on any
    // strip.
    const int32_t y = ((Title.frame / 2) % 189) * 128;
    DSP_SetGraphicDisp(kPicture, 1);
    DSP_SetGraphicZoomRect(kPicture, 0, 0, 800, 256, 0, y, 400, 128);
    // Asked for once, on the first frame; Leave later waits until the music's fade is done.
    if (f == 0) AVG_StopBgm(60);
    // Dark after 16 frames; the state stays dark until its frame 32.
    const int32_t b = std::clamp(128 - 8 * f, 0, 128);
    DSP_SetGlobalBright(b, b, b);
}

void EndPicture() {
    const int32_t f = Frames();
    DSP_SetGraphicDisp(kPicture, 1);
    // Clear level 2 brightens a single picture over 45 frames. Otherwise the first picture takes
    // 15 frames and the second blends over it from frame 30 to 60, where the state ends.
    if (SCN_GetClearLevel() == 2) {
        DSP_SetGraphicGrey(kPicture, std::min(f * 128 / 45, 128));
    } else {
        DSP_SetGraphicGrey(kPicture, std::min(f * 128 / 15, 128));
        DSP_SetGraphicDisp(kSecondPicture, 1);
        DSP_SetGraphicMode(kSecondPicture, SCN_BlendWord(int64_t(f - 30) * 256 / 30));
    }
}

// State 13: the title picture built; back from a replay straight into the replay list.
void Build() {
    LoadTitlePictures();
    // SCN_RunTitle sets this flag when it starts a replay and clears it for a new or loaded game,
    // so it still stands when the replay comes back to the title. The main items go to blend level
    // 0 and the extras items show, as if the list had been opened from the extras menu.
    if (Play.replay_mode) {
        for (int32_t i = 0; i < kMenuItems; i++) {
            DSP_SetGraphicMode(kMainItems + i, SCN_ModeWord(SCN_MODE_BLEND, 0));
            DSP_SetGraphicDisp(kExtraItems + i, 1);
        }
        DSP_SetGraphicDisp(kUnusedExtraItem, 0);
        SCN_SetTitleMenuAreas();
        SCN_OpenReplaySelect(40, 40, 40, 2, 0);
        Next(SCN_LOOP_REPLAY_SELECT);
    } else {
        LNG_RequestResync();
        Next(SCN_LOOP_FADING_IN);
    }
}

void Enter() {
    DSP_ResetAll();
    DSP_LoadBmp(0, IMG_FORMAT_F, "black.bmp", nullptr, 256, IMG_GetGrpDir());
    DSP_SetBmpGraphic(kPicture, 0, 0, 1, -1);
    LNG_RequestResync();
    AVG_StopBgm(0);
    MNU_Grey(kCmdBackToTitle, true);
    FNT_ReleaseAll();
    FNT_LoadFont(16, 0);
    constexpr int32_t C = SCN_ITEM_CHOOSABLE, H = SCN_ITEM_HIDDEN;
    // Indexes 0-4 are the main menu and 5-9 the extras. The main menu's extras item (3) appears
    // only once a clear level is reached; index 8, the extras' fourth item, stays hidden.
    const int32_t initial[TITLE_ITEMS] = {C, C, C, SCN_GetClearLevel() > 0 ? C : H, C, C, C, C, H, C};
    std::copy(initial, initial + TITLE_ITEMS, Title.items);
    Title.result = SCN_CHOSE_NOTHING;
    // After a replay, or with the skip flag set, both movies are passed over.
    Next(Play.replay_mode || TitleSkipOpening ? SCN_LOOP_BUILD : SCN_LOOP_LOGO);
}

int32_t Leave() {
    // Called again each frame until the music has faded; returning 1 keeps the loop running. A
    // replay leaves without this wait.
    if (Title.result != SCN_CHOSE_REPLAY && !AVG_IsBgmFadeDone()) return 1;
    DSP_ResetAll();
    switch (Title.result) {
    case SCN_CHOSE_NEW_GAME:
    case SCN_CHOSE_LOADED_GAME:
    case SCN_CHOSE_REPLAY:
        Next(SCN_LOOP_ENTER);
        return 0;
    // Plays the opening again without leaving the title: the result is cleared and the loop goes
    // on, which ends in a freshly built title.
    case SCN_CHOSE_OPENING:
        Title.result = SCN_CHOSE_NOTHING;
        Next(SCN_LOOP_OPENING);
        return 1;
    // Without a choice that starts a game, the loop begins again from its first state.
    default:
        Next(SCN_LOOP_ENTER);
        return 1;
    }
}

} // namespace

void SCN_SetTitleLaterEdition(int32_t on) {
    TitleLaterEdition = on ? 1 : 0;
}

int32_t SCN_RunTitle() {
    APP_Trace("SCN_RunTitle");
    // The input must be read before the loop runs, since the menus take GameInput as this frame's
    // state.
    SYS_UpdateGameInput();
    int32_t next = APP_MODE_TITLE;
    switch (TitleModes[0].mode) {
    case SCN_TITLE_START:
        SCN_TitleStartHook();
        SCN_SetTitleMode(0, SCN_TITLE_LOOP);
        break;
    case SCN_TITLE_LOOP:
        // A 0 from the loop takes effect next frame; sound and screen fade still get their update
        // in this one.
        if (SCN_RunTitleLoop() == 0) SCN_SetTitleMode(0, SCN_TITLE_LEAVE);
        AVG_UpdateSound();
        BAK_UpdateScreenFade();
        break;
    case SCN_TITLE_LEAVE:
        // Clears the graphics and lets scripts run again before a script is started below.
        SCN_LeaveTitle();
        switch (Title.result) {
        case SCN_CHOSE_NEW_GAME:
            if (Shell.nameDialog) Shell.nameDialog();
            Play.replay_mode = 0;
            APP_StartFirstScript();
            next = APP_MODE_GAME;
            break;
        case SCN_CHOSE_LOADED_GAME:
            Play.replay_mode = 0;
            next = APP_MODE_GAME;
            break;
        case SCN_CHOSE_REPLAY:
            Play.replay_mode = 1;
            APP_StartScriptNo(Title.replay);
            SYS_SetHitPage(0);
            next = APP_MODE_GAME;
            break;
        default:
            break;
        }
        // This branch returns early, so it commits for itself; the next visit to the title then
        // begins at the entry phase with a reset loop.
        SCN_SetTitleMode(0, SCN_TITLE_ENTER);
        SCN_CommitTitleModes();
        return next;
    // The entry phase, and any unknown value, resets the loop first, so a wrong phase restarts the
    // title.
    default:
        SCN_ResetTitleLoop();
        SCN_SetTitleMode(0, SCN_TITLE_START);
        break;
    }
    SCN_CommitTitleModes();
    return APP_MODE_TITLE;
}

int32_t SCN_RunTitleLoop() {
    const int32_t page = SYS_GetHitPage();
    // The hit is taken with the page current at the start of the frame; a page set by a handler
    // below counts from the next frame.
    const int32_t hit = SYS_GetHitAreaOn(-1, page);
    const GameInputT& in = GameInput;
    Play.skip_held = Play.skip_request = 0;
    SCN_TitleClock();
    Title.frame++;
    int32_t result = 1;
    const int32_t f = Frames();
    int32_t state = LoopState();
    // A state outside 0-27 builds the title screen instead of being lost.
    if (state < SCN_LOOP_ENTER || state > SCN_LOOP_LAST) state = SCN_LOOP_BUILD;
    switch (state) {
    case SCN_LOOP_ENTER:
        Enter();
        break;
    case SCN_LOOP_LOGO:
        SCN_PlayMovieAvi(SCN_MOVIE_LOGO, 0);
        Next(SCN_LOOP_LOGO_PLAYING);
        break;
    case SCN_LOOP_LOGO_PLAYING:
        if (!SCN_IsMoviePlaying()) Next(SYS_GetGameFlag(98) ? SCN_LOOP_OPENING : SCN_LOOP_BUILD);
        break;
    case SCN_LOOP_OPENING:
        SCN_PlayMovieAvi(SCN_MOVIE_OPENING, 0);
        Next(SCN_LOOP_OPENING_PLAYING);
        break;
    case SCN_LOOP_OPENING_PLAYING:
        if (!SCN_IsMoviePlaying()) Next(SCN_LOOP_BUILD);
        break;
    case SCN_LOOP_FADING_IN:
        if (f >= 48) {
            Next(SCN_LOOP_MENU_FADING_IN);
            // The wipe is over: the first picture goes and the second stays without its mask.
            DSP_SetGraphicDisp(kPicture, 0);
            DSP_ResetGraphicMask(kSecondPicture);
        } else {
            FadeIn();
        }
        break;
    case SCN_LOOP_MENU_FADING_IN:
        if (f >= 72) {
            Next(SCN_LOOP_MAIN_MENU);
            DSP_SetGraphicDisp(kLogoFlash, 0);
        } else {
            MenuFadeIn();
        }
        break;
    case SCN_LOOP_MAIN_MENU:
        SYS_SetHitPage(SCN_PAGE_MAIN_MENU);
        MainMenu(hit);
        break;
    case SCN_LOOP_LOAD_LIST: {
        const int32_t r = SCN_RunSaveList();
        // 0 is closed, 1 open with the title behind it, 2 open with the title hidden, -2 a game
        // was loaded. Other values leave the title as it is.
        if (r == 0 || r == 1) {
            for (int32_t g = kPicture; g <= kLastTitleGraphic; g++) DSP_SetGraphicDisp(g, 1);
            // Must follow the loop above, which switched on both menus; this hides the extras
            // items and any hidden main item again.
            SCN_ShowTitleMenuItems(0, 1);
            if (r == 0) Next(SCN_LOOP_MAIN_MENU);
        } else if (r == 2) {
            for (int32_t g = kPicture; g <= kLastTitleGraphic; g++) DSP_SetGraphicDisp(g, 0);
        } else if (r == -2) {
            // A loaded game skips the fade-out state and goes straight to leaving.
            Title.result = SCN_CHOSE_LOADED_GAME;
            Next(SCN_LOOP_LEAVING);
        }
        for (int32_t g = kSpareFirst; g <= kSpareLast; g++) DSP_SetGraphicDisp(g, 0);
        break;
    }
    case SCN_LOOP_SIDE_OPTION: {
        const int32_t r = SCN_RunSideOption();
        if (r == 0 || r == 1) SCN_ShowTitleMenuItems(0, 1);
        if (r == 0) Next(SCN_LOOP_MAIN_MENU);
        if (r == 2) SetMainItemsDisp(0);
        break;
    }
    case SCN_LOOP_TO_EXTRAS:
        if (f >= 24) {
            Title.page = SCN_PAGE_EXTRAS_MENU;
            SCN_SetExtrasMenuAreas();
            Next(SCN_LOOP_EXTRAS_MENU);
        } else {
            BlendMenus(true);
        }
        break;
    case SCN_LOOP_EXTRAS_MENU:
        ExtrasMenu(hit);
        break;
    case SCN_LOOP_TO_MAIN:
        if (f >= 24) {
            for (int32_t i = 0; i < kMenuItems; i++) DSP_SetGraphicDisp(kExtraItems + i, 0);
            Title.page = SCN_PAGE_MAIN_MENU;
            SYS_SetHitPage(SCN_PAGE_MAIN_MENU);
            Next(SCN_LOOP_MAIN_MENU);
        } else {
            BlendMenus(false);
        }
        break;
    case SCN_LOOP_CG_GALLERY:
    case SCN_LOOP_MUSIC_ROOM: {
        // Here 1 means closed and 0 still open, unlike the load list and the side option, where 0
        // means closed.
        const int32_t r = state == SCN_LOOP_CG_GALLERY ? SCN_RunCgGallery() : SCN_RunMusicRoom();
        SetMainItemsDisp(r == 0 ? 0 : 1);
        if (r == 1) {
            Next(SCN_LOOP_EXTRAS_MENU);
            SYS_SetHitPage(SCN_PAGE_EXTRAS_MENU);
        }
        break;
    }
    case SCN_LOOP_REPLAY_SELECT: {
        const int32_t r = SCN_RunReplaySelect();
        if (r == -1) {
            for (int32_t g = kPicture; g <= kLastMainGraphic; g++) DSP_SetGraphicDisp(g, 1);
        } else if (r == 0) {
            SetMainItemsDisp(0);
        } else if (r == 1) {
            SetMainItemsDisp(1);
            Title.page = SCN_PAGE_EXTRAS_MENU;
            // The areas must be set here too: coming from a replay, Build has defined only the
            // main menu's.
            SCN_SetExtrasMenuAreas();
            Next(SCN_LOOP_EXTRAS_MENU);
            SYS_SetHitPage(SCN_PAGE_EXTRAS_MENU);
        } else if (r >= 2) {
            // Results from 2 up carry the chosen replay, so 5 stands for replay 3.
            for (int32_t g = kPicture; g <= kLastItemGraphic; g++) DSP_SetGraphicDisp(g, 0);
            Title.result = SCN_CHOSE_REPLAY;
            Title.replay = r - 2;
            Next(SCN_LOOP_LEAVING);
        }
        break;
    }
    case SCN_LOOP_FADING_OUT:
        if (f >= 32) {
            // Only the exit choice gets the end picture; the others go on to Leave.
            if (Title.result == SCN_CHOSE_EXIT) {
                Next(SCN_LOOP_END_PICTURE);
                QuitNow();
            } else {
                Next(SCN_LOOP_LEAVING);
            }
        } else {
            FadeOut();
        }
        break;
    case SCN_LOOP_LEAVING:
        result = Leave();
        break;
    case SCN_LOOP_END_PICTURE:
        if (f >= 60 || in.decide || in.cancel) {
            QuitNow();
            // The stopped state does nothing and has no way out, so the title stays idle until the
            // program ends.
            Next(SCN_LOOP_STOPPED);
        } else {
            EndPicture();
        }
        break;
    case SCN_LOOP_STOPPED:
    case SCN_LOOP_STOPPED + 1:
        break;
    default: // SCN_LOOP_BUILD and the others that build: 10-14, 23, 24
        Build();
        break;
    }
    return result;
}

void SCN_CommitTitleModes() {
    for (auto& e : TitleModes) {
        // A queued change starts the new state at 0; queuing the state already current does not
        // restart its count. The count stops at INT32_MAX rather than overflow.
        e.frames = e.mode == e.next ? (e.frames == INT32_MAX ? e.frames : e.frames + 1) : 0;
        e.mode = e.next;
    }
}

void SCN_SetTitleMode(int32_t entry, int32_t mode) {
    // A bad entry is ignored. The mode itself is not checked here; the run functions deal with
    // unknown values.
    if (entry < 0 || entry >= MODE_ENTRIES) return;
    TitleModes[entry].next = mode;
}

int32_t SCN_SetTitleModeAfter(int32_t entry, int32_t mode, int32_t frames) {
    // Meant to be called every frame: it returns 0 and queues nothing until the entry's state has
    // run the given number of frames, then queues the mode and returns 1.
    if (entry < 0 || entry >= MODE_ENTRIES || TitleModes[entry].frames < frames) return 0;
    TitleModes[entry].next = mode;
    return 1;
}

void SCN_ResetTitleLoop() {
    APP_SetScriptActive(0);
    // Writes the current and the queued state together, so the reset holds at once and the next
    // commit can't bring an old state back. Scripts are held from here until SCN_LeaveTitle.
    TitleModes[1].mode = TitleModes[1].next = SCN_LOOP_ENTER;
    TitleModes[1].frames = 0;
}

void SCN_TitleStartHook() {}

void SCN_LeaveTitle() {
    DSP_ResetAll();
    APP_SetScriptActive(1);
}

void SCN_SetTitleMenuAreas() {
    // Clears the areas of every page, so the extras menu's must be set after this call. Rows are
    // 40 apart but 32 high, which leaves 8 rows between items that hit nothing.
    SYS_ClearAllHitAreas();
    SYS_SetHitPage(SCN_PAGE_MAIN_MENU);
    for (int32_t i = 0; i < kMenuItems; i++)
        SYS_SetHitArea(SCN_PAGE_MAIN_MENU, i, kItemX, kItemY + kItemStep * i, kItemW, kItemH,
                       Title.items[i] == SCN_ITEM_CHOOSABLE ? 1 : 0);
}

void SCN_SetExtrasMenuAreas() {
    // Adds its page without clearing, so the main menu's areas remain for the way back.
    SYS_SetHitPage(SCN_PAGE_EXTRAS_MENU);
    for (int32_t i = 0; i < kMenuItems; i++) {
        if (ReplayLeftOut(i)) continue;
        SYS_SetHitArea(SCN_PAGE_EXTRAS_MENU, i, kItemX, kItemY + kItemStep * i, kItemW, kItemH,
                       Title.items[kMenuItems + i] == SCN_ITEM_CHOOSABLE ? 1 : 0);
    }
}

void SCN_ShowTitleMenuItems(int32_t extras, int32_t show) {
    const int32_t base = extras ? kExtraItems : kMainItems;
    const int32_t other = extras ? kMainItems : kExtraItems;
    for (int32_t i = 0; i < kMenuItems; i++) {
        const int32_t state = Title.items[(extras ? kMenuItems : 0) + i];
        const int32_t g = base + i;
        if (state == SCN_ITEM_HIDDEN) {
            DSP_SetGraphicDisp(g, 0);
        } else if (state == SCN_ITEM_DIMMED) {
            // The show argument matters only for dimmed items: unless it is 1 they keep their
            // present state. Choosable items are shown either way.
            if (show == 1) {
                DSP_SetGraphicDisp(g, 1);
                DSP_SetGraphicGrey(g, 64);
            }
        } else {
            DSP_SetGraphicDisp(g, 1);
            DSP_SetGraphicGrey(g, 128);
        }
        DSP_SetGraphicDisp(other + i, 0);
    }
}

int32_t SCN_GetClearLevel() {
    // The higher level is tested first, so with both flags set the result is 2.
    if (SYS_GetGameFlag(87)) return 2;
    if (SYS_GetGameFlag(80)) return 1;
    return 0;
}

uint32_t SCN_TitleClock() {
    return SYS_GetTime();
}

int32_t SCN_AnySaveExists() {
    // Looks for save_00.sav to save_99.sav and stops at the first one found.
    for (int32_t n = 0; n < 100; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "save_%02d.sav", n);
        if (FIL_Exists(name)) return 1;
    }
    return 0;
}

void SCN_TitleNop() {}

// The save and load lists: ten pages of ten slots drawn as cells (number, thumbnail, in-game date, caption,
// time of the save), the newest slot's mark and page, saving at once into an empty slot, and the yes/no box
// over a darkened copy of the screen for overwriting and loading.
#include "engine/scenes/scn_savelist.h"

#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/script/lng.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"

namespace {

// Advances the list one frame per call of SCN_RunSaveList, whose state picks between fading,
// choosing a cell and the yes/no box, and whose result tells the caller how the frame ended. Cell
// contents are not graphics of their own: SCN_DrawSaveList paints them into two sheets, a plain
// and a lit one, and the cell graphics and the highlight are windows cut from those sheets.
// SaveList and SaveListBases carry the state shared by all steps, so SCN_OpenSaveList must fill
// them before the others run. Saving at once, turning the page and closing the box each end in a
// redraw of the sheets.
constexpr int32_t kThumbSlot = 86;
// Created when the box opens and kept until SCN_CloseSaveList, because the box graphic draws from
// it through both box fades.
constexpr int32_t kBoxSlot = 191;
constexpr int32_t kDrawGraphic = 423; // borrowed while the sheets are drawn
constexpr int32_t kCaptionText = 106;
constexpr int32_t kSheetBpp = kSceneBpp;

constexpr int32_t kCells = 10;
constexpr int32_t kPages = 10;
constexpr int32_t kCellW = 380;
constexpr int32_t kCellH = 74;
constexpr int32_t kColumnStep = 390;
constexpr int32_t kRowStep = 76;
constexpr int32_t kCellsX = 16;
constexpr int32_t kCellsY = 112;
constexpr int32_t kPrevArea = 10;
constexpr int32_t kNextArea = 11;
constexpr int32_t kBackArea = 12;
constexpr int32_t kButtonW = 130;
constexpr int32_t kButtonH = 32;
constexpr int32_t kBackW = 188;
constexpr int32_t kYesX = 461;
constexpr int32_t kNoX = 606;
constexpr int32_t kYesNoY = 320;
// Where the "no" picture starts in sheet 8; it sits one button width to the right of "yes".
constexpr int32_t kNoSheetX = 130;

// Graphic offsets from the base.
constexpr int32_t kLabel = 11;
constexpr int32_t kPrev = 15;
constexpr int32_t kNext = 16;
constexpr int32_t kBack = 17;
constexpr int32_t kYesNoLight = 18;
constexpr int32_t kCellLight = 19;
constexpr int32_t kCell = 20; // + cell
constexpr int32_t kBox = 30;
// SCN_CloseSaveList resets offsets 0 to this one, so a graphic added to the screen must stay
// within that range to be released.
constexpr int32_t kLastGraphic = 69;

// Cells run down the left column first, then the right one. Cell 7 gives column 1 and row 2, so x
// 390 and y 152 in the sheet, and 406, 264 on screen once kCellsX and kCellsY are added. The same
// offsets serve for sheet and screen, so the sheets must keep this layout.
int32_t CellX(int32_t c) {
    return (c / 5) * kColumnStep;
}
int32_t CellY(int32_t c) {
    return (c % 5) * kRowStep;
}
// Offsets count from the base given at opening, so this and S are meaningless before
// SCN_OpenSaveList has stored the bases.
int32_t G(int32_t offset) {
    return SaveListBases.graphic + offset;
}
int32_t S(int32_t offset) {
    return SaveListBases.slot + offset;
}
// The mode word for drawing opaquely, used where a fade has reached its full level.
int32_t Copy() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}

int64_t TimeKey(const uint16_t* t) {
    // Packs the time into one number that grows with it, using 31-day months; gaps do no harm
    // since keys are only compared. Months and days count from 1 and still carry over properly:
    // December of year 24 gives 300 and January of year 25 gives 301, so 31 December (9331 days)
    // stays below 1 January (9332). Element 2 is skipped, and the year counts by its last two
    // digits.
    return (((((int64_t(t[0] % 100) * 12 + t[1]) * 31 + t[3]) * 24 + t[4]) * 60 + t[5]) * 60) + t[6];
}

// The borrowed graphic drawn into both cell sheets, then freed.
void DrawIntoSheets() {
    // Both sheets must get the same drawing, otherwise a cell's contents would change when the
    // highlight, cut from sheet 4, covers it.
    DSP_DrawGraphicToBmp(kDrawGraphic, S(1), kSheetBpp);
    DSP_DrawGraphicToBmp(kDrawGraphic, S(4), kSheetBpp);
    DSP_ResetGraphic(kDrawGraphic);
}
void DrawStringIntoSheets(const char* s, int32_t x, int32_t y, bool tinted) {
    DSP_SetStringGraphic(kDrawGraphic, S(3), 60, 1, -2, s);
    DSP_SetGraphicPos(kDrawGraphic, x, y);
    // The tint has to be set after the string graphic is made and before it is drawn, as
    // DrawIntoSheets resets the graphic.
    if (tinted) DSP_SetGraphicBright(kDrawGraphic, 120, 43, 56);
    DrawIntoSheets();
}

void LabelText(char* out, size_t size) {
    std::snprintf(out, size, "%02d/%02d", SaveList.page + 1, kPages);
}

void ShowButtons(int32_t mode) {
    for (int32_t o : {kLabel, kPrev, kNext, kBack}) {
        DSP_SetGraphicDisp(G(o), 1);
        DSP_SetGraphicMode(G(o), mode);
    }
}
void ShowCells(int32_t visible, int32_t mode) {
    for (int32_t c = 0; c < kCells; c++) {
        DSP_SetGraphicDisp(G(kCell + c), visible);
        // The mode matters only for shown cells, so callers that hide them pass 0.
        if (visible) DSP_SetGraphicMode(G(kCell + c), mode);
    }
}

void StartFadeOut() {
    SaveList.state = SCN_LIST_FADING_OUT;
    // The counter restarts because SCN_RunSaveList measures each fade by counting it up from 0.
    SaveList.fade = 0;
}
void StartBoxClose() {
    SaveList.state = SCN_LIST_BOX_CLOSING;
    SaveList.fade = 0;
}

// A save or a load made here leaves straight to the game, not to the menu.
void LeaveToGame() {
    SCN_CloseSystemMenu();
    SystemScreenKind = SCN_SCREEN_SAVE_LIST; // any screen but the menu: closing goes back to the game
    // Read by SCN_CloseSaveList once the fade has ended; it keeps the caller's hit page from being
    // switched on again.
    SaveList.returnDirect = 1;
    StartFadeOut();
}

void TurnPage(int32_t step) {
    // The step must not be negative, since the remainder would be too. Going back is therefore a
    // step of 9: from page 0 it gives 9, from page 4 it gives 13 % 10 = 3.
    SaveList.page = (SaveList.page + step) % kPages;
    SCN_DrawSaveList();
}

// One frame of the yes/no box.
void RunBox() {
    SaveListState& l = SaveList;
    const GameInputT& in = GameInput;
    // The box has a hit page of its own, one above the list's, where area 0 is "yes" and area 1 is
    // "no".
    const int32_t page = SaveListBases.page + 1;
    const int32_t h = SYS_GetHitAreaOn(-1, page);
    if (in.left) SYS_MoveCursorToArea(nullptr, page, 0);
    if (in.right) SYS_MoveCursorToArea(nullptr, page, 1);
    // Hidden first and shown again below only while the pointer is on a button, so the light goes
    // out when the pointer leaves.
    DSP_SetGraphicDisp(G(kYesNoLight), 0);
    if (l.loadRequested) return;
    if (h == 0 || h == 1) {
        const int32_t sx = h == 0 ? 0 : kNoSheetX;
        DSP_SetBmpGraphic(G(kYesNoLight), S(8), 52, 1, -1);
        DSP_SetGraphicRect(G(kYesNoLight), h == 0 ? kYesX : kNoX, kYesNoY, sx, kButtonH, kButtonW, kButtonH);
        if (in.decide) {
            // The sheet holds the lit row at y 32 and the pressed row at y 64; only the source
            // position moves.
            DSP_SetGraphicSrcPos(G(kYesNoLight), sx, 2 * kButtonH);
            AVG_PlaySE(9104, 255);
            if (h == 1) {
                StartBoxClose();
            } else if (l.mode == SCN_LIST_LOAD) {
                // A file the slot gate refuses has warned already; the list goes on as after "no".
                if (!SCN_RequestLoad(l.target)) {
                    StartBoxClose();
                    return;
                }
                // Closing here instead of fading out: SCN_RunSaveList sees loadRequested right
                // after this call and returns -2 without drawing the graphics that were just
                // reset.
                l.active = 0;
                l.loadRequested = 1;
                AVG_StopBgm(60);
                SCN_CloseSaveList();
                SCN_CloseSystemMenu();
            } else {
                // A save that could not be written (it has warned) leaves the newest mark where it was.
                if (SCN_SaveSlot(l.target)) l.newest = l.target;
                LeaveToGame();
            }
            return;
        }
    }
    if (in.cancel) {
        AVG_PlaySE(9107, 255);
        StartBoxClose();
    }
}

// One frame of choosing a cell or a button.
void Choose() {
    const GameInputT& in = GameInput;
    const int32_t page = SaveListBases.page;
    int32_t h = SYS_GetHitAreaOn(-1, page);
    bool decide = in.decide != 0;
    // The page keys act as a press on the matching button, whatever the pointer is over.
    if (in.pageUp || in.pageDown) {
        h = in.pageUp ? kPrevArea : kNextArea;
        decide = true;
    }
    // Back to the plain pictures each frame, so a lit or pressed button lasts only as long as its
    // cause. The previous and next buttons share one sheet in alternating rows: previous uses y 0,
    // 64 and 128 for plain, lit and pressed, next uses 32, 96 and 160. The back button's states
    // lie side by side, 188 apart.
    DSP_SetGraphicSrcPos(G(kPrev), 0, 0);
    DSP_SetGraphicSrcPos(G(kNext), 0, kButtonH);
    DSP_SetGraphicSrcPos(G(kBack), 0, 0);
    if (h == -1 || (h >= kPrevArea && h <= kBackArea)) DSP_SetGraphicDisp(G(kCellLight), 0);
    if (h == kPrevArea) DSP_SetGraphicSrcPos(G(kPrev), 0, 2 * kButtonH);
    if (h == kNextArea) DSP_SetGraphicSrcPos(G(kNext), 0, 3 * kButtonH);
    if (h == kBackArea) DSP_SetGraphicSrcPos(G(kBack), kBackW, 0);
    // An area that is switched off, such as an empty slot in the load list, does not count as a
    // cell.
    const bool cell = h >= 0 && h < kCells && SYS_IsHitAreaOn(page, h);
    if (cell) {
        DSP_SetBmpGraphic(G(kCellLight), S(4), 52, 1, -2);
        // The highlight is the same rectangle as the cell, taken from the lit sheet and laid
        // exactly over it.
        DSP_SetGraphicRect(G(kCellLight), kCellsX + CellX(h), kCellsY + CellY(h), CellX(h), CellY(h), kCellW,
                           kCellH);
    }
    if (decide && (cell || (h >= kPrevArea && h <= kBackArea))) {
        LNG_RequestResync();
        AVG_PlaySE(9104, 255);
        switch (h) {
        case kPrevArea:
            DSP_SetGraphicSrcPos(G(kPrev), 0, 4 * kButtonH);
            TurnPage(kPages - 1);
            break;
        case kNextArea:
            DSP_SetGraphicSrcPos(G(kNext), 0, 5 * kButtonH);
            TurnPage(1);
            break;
        case kBackArea:
            DSP_SetGraphicSrcPos(G(kBack), 2 * kBackW, 0);
            StartFadeOut();
            break;
        default:
            // 0 means the slot was empty and was handled at once, so the list leaves; on 1 the
            // list stays, with the box opening for a valid cell.
            if (SCN_PickSaveSlot(h) == 0) LeaveToGame();
            break;
        }
        // A decision ends the frame here, so a cancel pressed in the same frame is ignored.
        return;
    }
    if (in.cancel) {
        AVG_PlaySE(9107, 255);
        StartFadeOut();
    }
}

// The list at level e and the box at level k; 2 when e > 127, else 1.
int32_t Show(int32_t e, int32_t k) {
    // The list fades in two halves. Up to level 127 the backdrop and buttons come in at twice the
    // level with the cells hidden; from 128 on those are opaque and the cells come in. Level 64
    // blends the backdrop at 128, and level 192 blends the cells at 2 * 192 - 256 = 128.
    if (e <= 127) {
        DSP_SetGraphicDisp(G(0), 1);
        DSP_SetGraphicMode(G(0), SCN_BlendWord(2 * e));
        ShowButtons(SCN_BlendWord(2 * e));
        ShowCells(0, 0);
        for (int32_t o : {kYesNoLight, kCellLight, kBox}) DSP_SetGraphicDisp(G(o), 0);
        return 1;
    }
    ShowButtons(Copy());
    if (k == 0) {
        DSP_SetGraphicDisp(G(0), 1);
        DSP_SetGraphicMode(G(0), Copy());
        DSP_SetGraphicDisp(G(kYesNoLight), 0);
        // At the full level the highlight is left as Choose has just set it; during a fade it must
        // not hang over half-visible cells.
        if (e != 256) DSP_SetGraphicDisp(G(kCellLight), 0);
        char label[16];
        LabelText(label, sizeof label);
        DSP_SetGraphicString(G(kLabel), label);
        ShowCells(1, SCN_BlendWord(2 * e - 256));
        DSP_SetGraphicDisp(G(kBox), 0);
    } else if (k >= 256) {
        // The box graphic is opaque and covers the screen, so the backdrop and cells beneath it
        // can be switched off.
        DSP_SetGraphicDisp(G(0), 0);
        ShowCells(0, 0);
        for (int32_t o : {kCellLight, kBox}) {
            DSP_SetGraphicDisp(G(o), 1);
            DSP_SetGraphicMode(G(o), Copy());
        }
    } else {
        // While the box fades, the list stays opaque underneath, and the highlight graphic, now
        // showing the picked cell, blends in together with the box.
        DSP_SetGraphicDisp(G(0), 1);
        DSP_SetGraphicMode(G(0), Copy());
        ShowCells(1, Copy());
        for (int32_t o : {kCellLight, kBox}) {
            DSP_SetGraphicDisp(G(o), 1);
            DSP_SetGraphicMode(G(o), SCN_BlendWord(k));
        }
    }
    return 2;
}

} // namespace

int32_t SCN_FindNewestSlot(int32_t current) {
    int32_t newest = current;
    // Below any real key, so even a time of all zeros (key 0) is accepted. The strict comparison
    // further down keeps the lower slot on a tie.
    int64_t best = -1;
    for (int32_t n = 0; n < SLOT_SCRIPT_SLOTS; n++) {
        uint16_t t[8] = {};
        if (!SCN_ReadSaveSlotTime(n, t)) continue;
        const int64_t key = TimeKey(t);
        if (key > best) {
            best = key;
            newest = n;
        }
    }
    return newest;
}

void SCN_OpenSaveList(int32_t mode, int32_t slotBase, int32_t graphicBase, int32_t textBase, int32_t, int32_t,
                      int32_t page, int32_t returnPage) {
    SaveListState& l = SaveList;
    // Has to come before the first use of S or G, which add these bases.
    SaveListBases = ScreenBases{slotBase, graphicBase, textBase, page, returnPage};
    l.mode = mode == SCN_LIST_SAVE ? SCN_LIST_SAVE : SCN_LIST_LOAD;
    l.active = 1;
    l.state = SCN_LIST_FADING_IN;
    l.fade = 0;
    l.loadRequested = 0;
    l.returnDirect = 0;
    const char* grp = IMG_GetGrpDir();
    const bool save = l.mode == SCN_LIST_SAVE;
    DSP_LoadBmp(S(0), IMG_FORMAT_F, save ? "sys0200.tga" : "sys0300.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(1), IMG_FORMAT_F, "sys0201.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(3), IMG_FORMAT_T, "sys0230.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(4), IMG_FORMAT_F, "sys0202.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(5), IMG_FORMAT_T, "sys0210.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(6), IMG_FORMAT_T, "sys0111.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(7), IMG_FORMAT_T, save ? "sys0250.tga" : "sys0350.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(8), IMG_FORMAT_T, "sys0251.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(9), IMG_FORMAT_T, "sys0203.tga", nullptr, 256, grp);

    DSP_SetBmpGraphic(G(0), S(0), 48, 1, -1);
    DSP_SetGraphicRect(G(0), 0, 0, 0, 0, SCN_W, SCN_H);
    // The old mark is passed in as the fallback for when no slot has a readable time. The list
    // opens on the mark's page: slot 37 gives page 3, where it is cell 7.
    l.newest = SCN_FindNewestSlot(l.newest);
    l.page = l.newest / kCells;
    char label[16];
    LabelText(label, sizeof label);
    DSP_SetStringGraphic(G(kLabel), S(3), 49, 1, -2, label);
    DSP_SetGraphicPos(G(kLabel), 364, 78);
    DSP_SetBmpGraphic(G(kPrev), S(9), 49, 0, -2);
    DSP_SetGraphicRect(G(kPrev), 190, 72, 0, 0, kButtonW, kButtonH);
    DSP_SetBmpGraphic(G(kNext), S(9), 49, 0, -2);
    DSP_SetGraphicRect(G(kNext), 482, 72, 0, kButtonH, kButtonW, kButtonH);
    DSP_SetBmpGraphic(G(kBack), S(6), 49, 0, -2);
    DSP_SetGraphicRect(G(kBack), 306, 496, 0, 0, kBackW, kButtonH);
    DSP_SetBmpGraphic(G(kYesNoLight), S(8), 52, 0, -1);
    DSP_SetBmpGraphic(G(kCellLight), S(4), 52, 0, -2);

    // Only the three buttons are set here; the ten cell areas depend on which slots are used and
    // are set by SCN_DrawSaveList.
    SYS_SetHitArea(page, kPrevArea, 190, 72, kButtonW, kButtonH, 1);
    SYS_SetHitArea(page, kNextArea, 482, 72, kButtonW, kButtonH, 1);
    SYS_SetHitArea(page, kBackArea, 306, 496, kBackW, kButtonH, 1);
    SYS_SetHitPage(page);
    SCN_DrawSaveList();
    LNG_RequestResync();
}

void SCN_DrawSaveList() {
    SaveListState& l = SaveList;
    const char* grp = IMG_GetGrpDir();
    DSP_CreateBmp(kThumbSlot, IMG_FORMAT_F, SLOT_THUMB_W, SLOT_THUMB_H);
    // Loaded afresh on each redraw, because the cells of the previous page were painted right into
    // these two bitmaps.
    DSP_LoadBmp(S(1), IMG_FORMAT_F, "sys0201.tga", nullptr, 256, grp);
    DSP_LoadBmp(S(4), IMG_FORMAT_F, "sys0202.tga", nullptr, 256, grp);
    for (int32_t c = 0; c < kCells; c++) {
        const int32_t n = l.page * kCells + c;
        const int32_t X = CellX(c), Y = CellY(c);
        DSP_SetBmpGraphic(G(kCell + c), S(1), 49, 0, -2);
        DSP_SetGraphicRect(G(kCell + c), kCellsX + X, kCellsY + Y, X, Y, kCellW, kCellH);

        // Slots count from 0 but are shown from 1, so slot 37 reads 38.
        DSP_SetNumberGraphic(kDrawGraphic, S(3), 60, 1, -2, n + 1, -3);
        DSP_SetGraphicRect(kDrawGraphic, X + 100, Y + 10, 0, 15, 140, 15);
        DrawIntoSheets();

        char caption[SLOT_CAPTION_BYTES] = {};
        uint16_t time[8] = {};
        int32_t dateCode = 0;
        BmpSlot thumb;
        l.used[c] = SCN_ReadSaveSlotHeader(n, caption, time, &thumb, &dateCode);
        // An empty slot can be picked when saving but not when loading. Since this depends on the
        // slot's contents, the areas are set again on each redraw.
        SYS_SetHitArea(SaveListBases.page, c, kCellsX + X, kCellsY + Y, kCellW, kCellH,
                       l.used[c] || l.mode == SCN_LIST_SAVE);
        if (l.used[c]) {
            if (thumb.used) DSP_RestoreBmp(kThumbSlot, thumb);
            DSP_SetBmpGraphic(kDrawGraphic, kThumbSlot, 60, 1, -1);
            DSP_SetGraphicPos(kDrawGraphic, X + 16, Y + 6);
            DrawIntoSheets();
            if (n == l.newest) {
                DSP_SetBmpGraphic(kDrawGraphic, S(5), 60, 1, -2);
                DSP_SetGraphicPos(kDrawGraphic, X + 318, Y + 37);
                DrawIntoSheets();
            }
            char text[32];
            // Month and day are packed in bytes 2 and 1 of the code: 0x00070F00 gives month 7 and
            // day 15. Month 0 stands for no date and gets the placeholder text.
            const int32_t month = (dateCode >> 16) & 0xFF, day = (dateCode >> 8) & 0xFF;
            if (month == 0)
                std::snprintf(text, sizeof text, "%s", "?A?B");
            else
                std::snprintf(text, sizeof text, "%dA%dB", month, day);
            DrawStringIntoSheets(text, X + 154, Y + 10, false);

            // Passed through "%s" so that a percent sign in the caption is not taken as a format.
            DSP_SetText(kCaptionText, 60, 16, 1, "%s", caption);
            DSP_SetTextPos(kCaptionText, X + 224, Y + 10);
            DSP_DrawTextToBmp(kCaptionText, S(1), kSheetBpp);
            DSP_DrawTextToBmp(kCaptionText, S(4), kSheetBpp);

            std::snprintf(text, sizeof text, "%04d", time[0]);
            DrawStringIntoSheets(text, X + 100, Y + 43, true);
            std::snprintf(text, sizeof text, "%02d/%02d", time[1], time[3]);
            DrawStringIntoSheets(text, X + 166, Y + 43, true);
            std::snprintf(text, sizeof text, "%02d:%02d", time[4], time[5]);
            DrawStringIntoSheets(text, X + 246, Y + 43, true);
        }
        // Done for unused cells too, so that nothing read or drawn for one slot carries over into
        // the next.
        IMG_ClearSlot(&thumb);
        DSP_ResetGraphic(kDrawGraphic);
        DSP_ResetText(kCaptionText);
    }
    DSP_ResetBmp(kThumbSlot);
}

int32_t SCN_PickSaveSlot(int32_t cell) {
    SaveListState& l = SaveList;
    // An invalid cell changes nothing, and 1 keeps the caller from leaving the list.
    if (cell < 0 || cell >= kCells) return 1;
    const int32_t n = l.page * kCells + cell;
    // An empty slot in the save list needs no question. The used flags come from the last
    // SCN_DrawSaveList, so they must match the page on show.
    if (l.mode == SCN_LIST_SAVE && !l.used[cell]) {
        if (SCN_SaveSlot(n)) l.newest = n;
        SCN_DrawSaveList();
        return 0;
    }
    l.target = n;
    l.fade = 0;
    l.state = SCN_LIST_BOX_OPENING;
    DSP_CreateBmp(kBoxSlot, IMG_FORMAT_F, SCN_W, SCN_H);
    // The darkened copy becomes the box's backdrop. The box panel is painted into it below, so one
    // opaque graphic later shows both.
    DSP_CopyBmpTone(kBoxSlot, -1, nullptr, 256, 64, 64, 64);
    const int32_t X = CellX(cell), Y = CellY(cell);
    DSP_SetBmpGraphic(G(kCellLight), S(4), 52, 1, -2);
    // The highlight is reused to show the picked cell inside the box, trimmed by a few pixels at
    // the edges. It works because the lit sheet holds the cell's full contents.
    DSP_SetGraphicRect(G(kCellLight), 25, 271, X + 5, Y + 4, 369, 64);
    DSP_SetBmpGraphic(kDrawGraphic, S(7), 60, 1, -2);
    DSP_SetGraphicPos(kDrawGraphic, 0, 246);
    DSP_DrawGraphicToBmp(kDrawGraphic, kBoxSlot, kSheetBpp);
    DSP_ResetGraphic(kDrawGraphic);
    DSP_SetBmpGraphic(G(kBox), kBoxSlot, 50, 1, -1);
    const int32_t box = SaveListBases.page + 1;
    SYS_SetHitArea(box, 0, kYesX, kYesNoY, kButtonW, kButtonH, 1);
    SYS_SetHitArea(box, 1, kNoX, kYesNoY, kButtonW, kButtonH, 1);
    SYS_SetHitPage(box);
    return 1;
}

void SCN_CloseSaveConfirm() {
    SYS_ClearHitPage(SaveListBases.page + 1);
    SYS_SetHitPage(SaveListBases.page);
}

void SCN_CloseSaveList() {
    SaveListState& l = SaveList;
    const ScreenBases& b = SaveListBases;
    SYS_ClearHitPage(b.page);
    // The flag serves for one closing only. Without it, input goes back to the page of the screen
    // that opened the list.
    if (l.returnDirect)
        l.returnDirect = 0;
    else
        SYS_SetHitPage(b.returnPage);
    l.active = 0;
    for (int32_t g = b.graphic; g <= b.graphic + kLastGraphic; g++) DSP_ResetGraphic(g);
    for (int32_t s = b.slot; s <= b.slot + 9; s++) DSP_ResetBmp(s);
    DSP_ResetBmp(kBoxSlot);
}

int32_t SCN_RunSaveList() {
    SaveListState& l = SaveList;
    if (!l.active) return -1;
    // The length of the list fade in frames. If it is 0, the comparisons below end the fade on its
    // first frame and the division is never reached.
    const int32_t d = AVG_ScaleFrames(-1);
    int32_t e = 256, k = 0;
    switch (l.state) {
    case SCN_LIST_FADING_IN:
        l.fade++;
        if (l.fade < d)
            e = l.fade * 256 / d;
        else
            l.state = SCN_LIST_CHOOSING;
        break;
    case SCN_LIST_FADING_OUT:
        l.fade++;
        if (l.fade < d) {
            e = 256 - l.fade * 256 / d;
        } else {
            l.state = SCN_LIST_OFF;
            SCN_CloseSaveList();
            // The bitmaps and graphics are gone by now, so this returns before Show.
            return 0;
        }
        break;
    case SCN_LIST_BOX_OPENING: {
        const int32_t b = AVG_ScaleFrames(8);
        l.fade++;
        if (l.fade >= b) l.state = SCN_LIST_BOX_SHOWN;
        // With a length of 8 frames, frame 2 gives 2 * 256 / 8 = 64. A length of 0 jumps to the
        // full box instead of dividing by zero.
        k = b == 0 ? 256 : l.fade * 256 / b;
        break;
    }
    case SCN_LIST_BOX_CLOSING: {
        const int32_t b = AVG_ScaleFrames(8);
        l.fade++;
        if (l.fade >= b) {
            l.state = SCN_LIST_CHOOSING;
            // Input returns to the list only when the box has faded completely, so no cell can be
            // picked during the fade.
            SCN_CloseSaveConfirm();
            SCN_DrawSaveList();
        }
        k = b == 0 ? 0 : 256 - l.fade * 256 / b;
        break;
    }
    case SCN_LIST_BOX_SHOWN:
        k = 256;
        RunBox();
        if (l.loadRequested) return -2;
        break;
    case SCN_LIST_CHOOSING:
        Choose();
        break;
    default:
        break;
    }
    // A step that changes the state still shows this frame at the old levels; the new state sets
    // its own from the next call.
    return Show(e, SCN_Clamp256(k));
}

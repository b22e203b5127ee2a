// The older option and settings screens and the gradient bar. Nothing in the game opens them; they keep the
// look and the manners of the other system screens (the item under the cursor shows its second row, 9108 on
// a change of item, 9104 on a choice, 9107 and a fade on cancel).
#include "engine/scenes/scn_oldoption.h"

#include <algorithm>
#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_records.h"
#include "engine/media/sound.h"
#include "engine/scenes/scene_util.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"

namespace {

// Runs two separate full-screen settings pages and draws a two-piece gradient bar. Each page keeps
// its run state in one file-level struct: opening fills it, loads pictures, places graphics and
// registers hit areas; the run call, meant for once a frame, turns cursor and input into changes
// written straight to SysConfig; closing releases the graphics, pictures and hit page and empties
// the struct. The caller's slot, graphic and page bases are kept in that struct, so closing frees
// the ranges that opening used. The option page passes through a fade on the way in and out, while
// the settings page appears and closes at once.
int32_t Copy() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}

// ---- option screen ----

// One item of the grid: a setting and the value it chooses, or (voice >= 0) a character's voice switch.
struct OptionItem {
    // The row picks the picture sheet and the y position; the column picks both the x position and
    // the source x inside that sheet, so gaps in the columns are gaps in the sheet too.
    int32_t row, col;
    // Null in the voice entries; ItemOn and ChooseItem test voice first and so never use it there.
    int32_t SysConfigT::*field;
    int32_t value;
    int32_t voice;
};
// An entry's index is also its hit area number and its graphic offset less one. The table may grow
// to 50 entries at most before it runs into the slider areas (50) and the knob graphics (51).
constexpr OptionItem kOptionItems[] = {
    {0, 0, &SysConfigT::wait, 0, -1},
    {0, 1, &SysConfigT::wait, 1, -1},
    {0, 2, &SysConfigT::wait, 2, -1},
    {0, 3, &SysConfigT::wait, 4, -1},
    {0, 6, &SysConfigT::msg_page, 0, -1},
    {0, 7, &SysConfigT::msg_page, 1, -1},
    {1, 0, &SysConfigT::msg_wait, 0, -1},
    {1, 1, &SysConfigT::msg_wait, 1, -1},
    {1, 2, &SysConfigT::msg_wait, 2, -1},
    {1, 3, &SysConfigT::msg_wait, 3, -1},
    {1, 6, &SysConfigT::msg_cut_optin, 0, -1},
    {1, 7, &SysConfigT::msg_cut_optin, 1, -1},
    {1, 8, &SysConfigT::msg_cut_optin, 2, -1},
    {1, 9, &SysConfigT::msg_cut_optin, 3, -1},
    {2, 0, &SysConfigT::bgm, 0, -1},
    {2, 1, &SysConfigT::bgm, 1, -1},
    {2, 3, &SysConfigT::se, 0, -1},
    {2, 4, &SysConfigT::se, 1, -1},
    {2, 6, &SysConfigT::voice, 0, -1},
    {2, 7, &SysConfigT::voice, 1, -1},
    {3, 0, &SysConfigT::side_option, 0, -1},
    {3, 1, &SysConfigT::side_option, 1, -1},
    {3, 2, &SysConfigT::side_option, 2, -1},
    {3, 3, &SysConfigT::side_option, 3, -1},
    {4, 0, nullptr, 1, 0},
    {4, 1, nullptr, 1, 1},
    {4, 2, nullptr, 1, 2},
    {4, 3, nullptr, 1, 3},
    {4, 4, nullptr, 1, 4},
    {4, 5, nullptr, 1, 5},
    {4, 6, nullptr, 1, 6},
    {4, 7, nullptr, 1, 7},
    {4, 8, nullptr, 1, 8},
    {4, 9, nullptr, 1, 9},
};
constexpr int32_t kOptionCount = int32_t(sizeof kOptionItems / sizeof kOptionItems[0]);
constexpr int32_t kItemW = 64, kItemH = 40;
constexpr int32_t kSliderArea = 50, kOptionBackArea = 53;
// The knob can travel 272 - 16 = 256 pixels, so one volume step is exactly one pixel.
constexpr int32_t kSliderX = 240, kSliderY = 420, kSliderStep = 44, kSliderW = 272, kSliderH = 24,
                  kKnobW = 16;
// Both screens place their back button here.
constexpr int32_t kBackX = 306, kBackY = 540, kBackW = 188, kBackH = 32;
// Graphic offsets: backdrop 0, items 1 + item, knobs 51-53, back 54, slider tracks 55-57, row labels 58.
constexpr int32_t kItemGraphic = 1, kKnobGraphic = 51, kOptionBack = 54, kTrackGraphic = 55,
                  kLabelGraphic = 58;
// The index is the slider's place from the top and is shared by its track, knob and hit area.
constexpr int32_t SysConfigT::*kVolumes[3] = {&SysConfigT::bgm_vol, &SysConfigT::se_vol,
                                              &SysConfigT::voice_vol};

// OldOptionState.state
constexpr int32_t kOff = 0, kFadingIn = 1, kFadingOut = 2, kChoosing = 3;

struct OldOptionState {
    // music is the number playing at opening, which closing switches back to; -1 means there is
    // nothing to switch back to.
    int32_t active = 0, state = kOff, fade = 0, hover = -1, music = -1;
    int32_t slot = 0, graphic = 0, page = 0, returnPage = 0;
} Option;

// Columns are 72 apart for items 64 wide, so column 9 starts at 688 and ends before 752.
int32_t ItemX(const OptionItem& it) {
    return 40 + it.col * 72;
}
int32_t ItemY(const OptionItem& it) {
    return 96 + it.row * 60;
}
// A setting may hold a value that no item offers, such as wait 3, and then no item of that setting
// is lit.
bool ItemOn(const OptionItem& it) {
    if (it.voice >= 0) return SysConfig.CharVoiceFlag[it.voice] != 0;
    return SysConfig.*(it.field) == it.value;
}
// Voice items toggle their flag, while the others store their fixed value, so choosing a lit
// setting item again changes nothing. The music and effect switches are also handed to the sound
// code, because storing the setting alone does not call it.
void ChooseItem(const OptionItem& it) {
    if (it.voice >= 0) {
        SysConfig.CharVoiceFlag[it.voice] = !SysConfig.CharVoiceFlag[it.voice];
        return;
    }
    SysConfig.*(it.field) = it.value;
    if (it.field == &SysConfigT::bgm) AVG_SetBgmEnable(it.value);
    if (it.field == &SysConfigT::se) AVG_SetSeEnable(it.value);
}

// Applies one fade level to the whole page. The range of 60 has holes (offsets 35-50 and 59 get no
// graphic), hence the DSP_IsGraphic test.
void ShowOption(int32_t level) {
    const int32_t mode = level >= 256 ? Copy() : SCN_BlendWord(level);
    for (int32_t g = Option.graphic; g < Option.graphic + 60; g++) {
        if (!DSP_IsGraphic(g)) continue;
        DSP_SetGraphicDisp(g, 1);
        DSP_SetGraphicMode(g, mode);
    }
}

void ChooseOption() {
    OldOptionState& o = Option;
    const GameInputT& in = GameInput;
    // -1 stands for no area. The sound plays when the cursor enters an area, not when it leaves
    // one for empty ground.
    const int32_t h = SYS_GetHitAreaOn(-1, o.page);
    if (h != -1 && h != o.hover) AVG_PlaySE(9108, 255);
    o.hover = h;
    for (int32_t i = 0; i < kOptionCount; i++) {
        const OptionItem& it = kOptionItems[i];
        // The chosen look wins over the hover look. This runs before the choice below is applied,
        // so a newly chosen item lights up one frame later.
        const int32_t look = ItemOn(it) ? 2 : h == i ? 1 : 0;
        DSP_SetGraphicSrcPos(o.graphic + kItemGraphic + i, it.col * kItemW, look * kItemH);
    }
    DSP_SetGraphicSrcPos(o.graphic + kOptionBack, h == kOptionBackArea ? kBackW : 0, 0);
    for (int32_t s = 0; s < 3; s++) {
        // Half the knob's width is taken off so the knob centres on the cursor: cursor x 376 gives
        // 376 - 240 - 8 = 128. The clamp is needed at both ends, where the area reaches 8 pixels
        // further than the knob's centre can go. Dragging stops once the cursor leaves the track.
        if (h == kSliderArea + s && SYS_MouseHeld(MOUSE_LEFT))
            SysConfig.*kVolumes[s] = std::clamp(SYS_GetCursorX() - kSliderX - kKnobW / 2, 0, 256);
        // The inverse of the drag: volume 128 puts the knob at 240 + 128 = 368, its centre at 376.
        DSP_SetGraphicPos(o.graphic + kKnobGraphic + s,
                          kSliderX + SysConfig.*kVolumes[s] * (kSliderW - kKnobW) / 256,
                          kSliderY + kSliderStep * s);
    }
    // A decision on a slider matches neither branch, so a cancel in the same frame is still seen.
    if (in.decide && h >= 0 && h < kOptionCount) {
        AVG_PlaySE(9104, 255);
        ChooseItem(kOptionItems[h]);
    } else if (in.decide && h == kOptionBackArea) {
        // The third look of the button stays up during the fade, since this function no longer
        // runs in that state.
        DSP_SetGraphicSrcPos(o.graphic + kOptionBack, 2 * kBackW, 0);
        AVG_PlaySE(9104, 255);
        o.state = kFadingOut;
        o.fade = 0;
    } else if (in.cancel) {
        AVG_PlaySE(9107, 255);
        o.state = kFadingOut;
        o.fade = 0;
    }
}

// ---- settings screen ----

enum SettingKind {
    kLevel,
    kWindowBlend,
    kEffectSpeed,
    kMusic,
    kCdFade,
    kEffects,
    kTextSpeed,
    kFont,
    kSkipMode
};
struct SettingsRow {
    // The kind ties the row to its setting through SettingOf; the row's place in the table only
    // fixes its number on the screen.
    SettingKind kind;
    int32_t count;
    // Entries from count on are filler and are not read.
    int32_t values[4];
};
// A choice's index and its stored value can differ: choice 3 of the effect speed row stores 4. The
// row index also goes into the sheet's file name, so reordering rows would pair them with the
// wrong pictures.
constexpr SettingsRow kSettingsRows[9] = {
    {kLevel, 2, {0, 1}},           {kWindowBlend, 2, {0, 1}}, {kEffectSpeed, 4, {0, 1, 2, 4}},
    {kMusic, 2, {0, 1}},           {kCdFade, 2, {0, 1}},      {kEffects, 2, {0, 1}},
    {kTextSpeed, 4, {0, 1, 2, 3}}, {kFont, 4, {0, 1, 2, 3}},  {kSkipMode, 4, {0, 1, 2, 3}},
};
constexpr int32_t kRows = 9;
constexpr int32_t kLabelW = 200, kChoiceW = 120, kRowH = 40, kRowStep = 48, kRowsY = 80;
// Must stay above the choice areas, which are numbered 4 * row + choice and so reach 35.
constexpr int32_t kSettingsBackArea = 40;
// Graphic offsets: backdrop 0, row labels 1 + row, choices 10 + 4 row + choice, back 46.
constexpr int32_t kChoiceGraphic = 10, kSettingsBack = 46;

// Stored nowhere: the music's fade on a change of disc has no setting of its own in this system.
int32_t SettingsCdFade = 1;

struct SettingsState {
    int32_t active = 0, hover = -1;
    // Index of the lit choice in each row, not the stored value; -1 when none is lit.
    int32_t chosen[kRows] = {};
    int32_t slot = 0, graphic = 0, page = 0, returnPage = 0;
} Settings;

int32_t* SettingOf(SettingKind k) {
    // Giving back a pointer lets one mapping serve both reading and writing. The default case is
    // kSkipMode, so a new kind without its own case would change msg_cut_optin.
    switch (k) {
    case kLevel:
        return &SysConfig.level;
    case kWindowBlend:
        return &SysConfig.win_bld;
    case kEffectSpeed:
        return &SysConfig.wait;
    case kMusic:
        return &SysConfig.bgm;
    case kCdFade:
        return &SettingsCdFade;
    case kEffects:
        return &SysConfig.se;
    case kTextSpeed:
        return &SysConfig.msg_wait;
    case kFont:
        return &SysConfig.msg_font;
    default:
        return &SysConfig.msg_cut_optin;
    }
}

// The row sheets carry the font's letter: they are loaded again when the font changes.
void LoadRowSheets() {
    // Reads Settings.slot, so that must be set before the first call.
    const char* grp = IMG_GetGrpDir();
    for (int32_t r = 0; r < kRows; r++) {
        char name[32];
        // Row 2 with font 1 gives "p0121b.bmp". The clamp keeps the letter within a-d whatever the
        // setting holds.
        std::snprintf(name, sizeof name, "p01%d1%c.bmp", r, char('a' + std::clamp(SysConfig.msg_font, 0, 3)));
        DSP_LoadBmp(Settings.slot + 1 + r, IMG_FORMAT_F, name, nullptr, 256, grp);
    }
}

} // namespace

// ---- option screen ----

void SCN_OpenOldOption(int32_t slotBase, int32_t graphicBase, int32_t page, int32_t returnPage) {
    OldOptionState& o = Option;
    o = OldOptionState{};
    o.active = 1;
    o.state = kFadingIn;
    o.slot = slotBase;
    o.graphic = graphicBase;
    o.page = page;
    o.returnPage = returnPage;
    // Taken now because the music may have changed by the time the screen closes.
    o.music = g_bgmSlots[g_currentBgmSlot].number;
    const char* grp = IMG_GetGrpDir();
    DSP_LoadBmp(slotBase, IMG_FORMAT_F, "sys0400.bmp", nullptr, 256, grp);
    // Sheets 0-4 go to the five item rows, sheet 5 to the slider tracks and sheet 6 to the row
    // labels.
    for (int32_t i = 0; i < 7; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "sys041%d.bmp", i);
        DSP_LoadBmp(slotBase + 1 + i, IMG_FORMAT_F, name, nullptr, 256, grp);
    }
    DSP_LoadBmp(slotBase + 8, IMG_FORMAT_F, "sys0420.bmp", nullptr, 256, grp);
    DSP_LoadBmp(slotBase + 9, IMG_FORMAT_F, "sys0430.bmp", nullptr, 256, grp);

    DSP_SetBmpGraphic(graphicBase, slotBase, 48, 0, -1);
    DSP_SetGraphicRect(graphicBase, 0, 0, 0, 0, SCN_W, SCN_H);
    DSP_SetBmpGraphic(graphicBase + kLabelGraphic, slotBase + 7, 49, 0, -1);
    DSP_SetGraphicPos(graphicBase + kLabelGraphic, 0, 60);
    for (int32_t i = 0; i < kOptionCount; i++) {
        const OptionItem& it = kOptionItems[i];
        DSP_SetBmpGraphic(graphicBase + kItemGraphic + i, slotBase + 1 + it.row, 49, 0, -1);
        DSP_SetGraphicRect(graphicBase + kItemGraphic + i, ItemX(it), ItemY(it), it.col * kItemW, 0, kItemW,
                           kItemH);
        // The area number is the table index, which ChooseOption uses directly to find the item.
        SYS_SetHitArea(page, i, ItemX(it), ItemY(it), kItemW, kItemH, 1);
    }
    for (int32_t s = 0; s < 3; s++) {
        const int32_t y = kSliderY + kSliderStep * s;
        DSP_SetBmpGraphic(graphicBase + kTrackGraphic + s, slotBase + 6, 49, 0, -1);
        DSP_SetGraphicRect(graphicBase + kTrackGraphic + s, kSliderX, y, 0, s * kSliderH, kSliderW, kSliderH);
        DSP_SetBmpGraphic(graphicBase + kKnobGraphic + s, slotBase + 9, 50, 0, -1);
        DSP_SetGraphicRect(graphicBase + kKnobGraphic + s, kSliderX, y, s * kKnobW, 0, kKnobW, kSliderH);
        SYS_SetHitArea(page, kSliderArea + s, kSliderX, y, kSliderW, kSliderH, 1);
    }
    DSP_SetBmpGraphic(graphicBase + kOptionBack, slotBase + 8, 49, 0, -1);
    DSP_SetGraphicRect(graphicBase + kOptionBack, kBackX, kBackY, 0, 0, kBackW, kBackH);
    SYS_SetHitArea(page, kOptionBackArea, kBackX, kBackY, kBackW, kBackH, 1);
    SYS_SetHitPage(page);
}

int32_t SCN_RunOldOption() {
    OldOptionState& o = Option;
    if (!o.active) return -1;
    // The fade length is asked for again on each call, so both fades compare with >= or < rather
    // than for equality.
    const int32_t d = AVG_ScaleFrames(-1);
    int32_t level = 256;
    switch (o.state) {
    case kFadingIn:
        // With d = 16 the first frame gives level 16 and the sixteenth leaves 256 and goes on to
        // choosing. The division is reached only with d of 2 or more, so a zero length cannot
        // divide by zero.
        if (++o.fade < d)
            level = o.fade * 256 / d;
        else
            o.state = kChoosing;
        break;
    case kFadingOut:
        if (++o.fade >= d) {
            // Closing empties the state and frees the graphics, so the call returns before
            // ShowOption can use them.
            SCN_CloseOldOption();
            return 0;
        }
        level = 256 - o.fade * 256 / d;
        break;
    default:
        // When this starts the fade-out, the level is still 256: the call returns 2 once more and
        // the fade begins on the next one.
        ChooseOption();
        break;
    }
    ShowOption(level);
    return level >= 256 ? 2 : 1;
}

void SCN_CloseOldOption() {
    OldOptionState& o = Option;
    if (!o.active) return;
    // These two ranges must match what opening claims: 60 graphics and the ten slots from slot to
    // slot + 9.
    for (int32_t g = o.graphic; g < o.graphic + 60; g++) DSP_ResetGraphic(g);
    for (int32_t s = o.slot; s <= o.slot + 9; s++) DSP_ResetBmp(s);
    SYS_ClearHitPage(o.page);
    SYS_SetHitPage(o.returnPage);
    if (o.music != -1) AVG_SwitchBgm(o.music, 30, 1, 255, 0, 0);
    // Comes last, as the lines above still read the bases, the return page and the music from it.
    o = OldOptionState{};
}

// ---- settings screen ----

void SCN_InitSettingsState() {
    for (int32_t r = 0; r < kRows; r++) {
        const SettingsRow& row = kSettingsRows[r];
        // Stays -1 when the setting holds a value outside the row's list, and the row then shows
        // no chosen item.
        Settings.chosen[r] = -1;
        const int32_t v = *SettingOf(row.kind);
        for (int32_t k = 0; k < row.count; k++)
            if (row.values[k] == v) Settings.chosen[r] = k;
    }
}

int32_t SCN_SettingsChoice(int32_t row) {
    // Gives the choice's index: an effect speed of 4 is reported as 3.
    return row >= 0 && row < kRows ? Settings.chosen[row] : -1;
}

void SCN_ShowOptionRow(int32_t row) {
    // While the screen is closed the graphic base is 0, so going on would move graphics that
    // belong to others.
    if (row < 0 || row >= kRows || !Settings.active) return;
    for (int32_t k = 0; k < kSettingsRows[row].count; k++) {
        const int32_t id = 4 * row + k;
        const int32_t look = Settings.chosen[row] == k ? 2 : Settings.hover == id ? 1 : 0;
        // The label takes the first 200 pixels of the sheet, so choice 2 starts at 200 + 240 =
        // 440; the look picks the line of 40 pixels.
        DSP_SetGraphicSrcPos(Settings.graphic + kChoiceGraphic + id, kLabelW + k * kChoiceW, look * kRowH);
    }
}

void SCN_OpenSettings(int32_t slotBase, int32_t graphicBase, int32_t page, int32_t returnPage) {
    SettingsState& s = Settings;
    s = SettingsState{};
    s.active = 1;
    s.slot = slotBase;
    s.graphic = graphicBase;
    s.page = page;
    s.returnPage = returnPage;
    const char* grp = IMG_GetGrpDir();
    DSP_LoadBmp(slotBase, IMG_FORMAT_F, "p0102.bmp", nullptr, 256, grp);
    LoadRowSheets();
    DSP_LoadBmp(slotBase + 10, IMG_FORMAT_F, "p0103.bmp", nullptr, 256, grp);
    DSP_LoadBmp(slotBase + 11, IMG_FORMAT_F, "f0007.bmp", nullptr, 256, grp);
    DSP_SetBmpGraphic(graphicBase, slotBase, 48, 1, -1);
    DSP_SetGraphicRect(graphicBase, 0, 0, 0, 0, SCN_W, SCN_H);
    for (int32_t r = 0; r < kRows; r++) {
        const int32_t y = kRowsY + kRowStep * r;
        DSP_SetBmpGraphic(graphicBase + 1 + r, slotBase + 1 + r, 49, 1, -1);
        DSP_SetGraphicRect(graphicBase + 1 + r, 60, y, 0, 0, kLabelW, kRowH);
        for (int32_t k = 0; k < kSettingsRows[r].count; k++) {
            // Steps of 124 leave 4 pixels between choices, so the fourth starts at 280 + 372 =
            // 652.
            const int32_t id = 4 * r + k, x = 280 + k * (kChoiceW + 4);
            DSP_SetBmpGraphic(graphicBase + kChoiceGraphic + id, slotBase + 1 + r, 49, 1, -1);
            DSP_SetGraphicRect(graphicBase + kChoiceGraphic + id, x, y, kLabelW + k * kChoiceW, 0, kChoiceW,
                               kRowH);
            SYS_SetHitArea(page, id, x, y, kChoiceW, kRowH, 1);
        }
    }
    DSP_SetBmpGraphic(graphicBase + kSettingsBack, slotBase + 10, 49, 1, -1);
    DSP_SetGraphicRect(graphicBase + kSettingsBack, kBackX, kBackY, 0, 0, kBackW, kBackH);
    SYS_SetHitArea(page, kSettingsBackArea, kBackX, kBackY, kBackW, kBackH, 1);
    SYS_SetHitPage(page);
    // Must run before the rows are shown: the fresh state has 0 in each entry, which would light
    // every row's first choice.
    SCN_InitSettingsState();
    for (int32_t r = 0; r < kRows; r++) SCN_ShowOptionRow(r);
}

int32_t SCN_RunSettings() {
    SettingsState& s = Settings;
    if (!s.active) return -1;
    const GameInputT& in = GameInput;
    const int32_t h = SYS_GetHitAreaOn(-1, s.page);
    if (h != -1 && h != s.hover) AVG_PlaySE(9108, 255);
    s.hover = h;
    DSP_SetGraphicSrcPos(s.graphic + kSettingsBack, h == kSettingsBackArea ? kBackW : 0, 0);
    // Area 9 is row 2, choice 1. The back area (40) and -1 both give row -1, and then k is not
    // used.
    const int32_t row = h >= 0 && h < 4 * kRows ? h / 4 : -1, k = h % 4;
    // The test of k keeps a two-choice row from reading its filler values.
    if (in.decide && row >= 0 && k < kSettingsRows[row].count) {
        AVG_PlaySE(9104, 255);
        const SettingsRow& r = kSettingsRows[row];
        *SettingOf(r.kind) = r.values[k];
        if (r.kind == kMusic) AVG_SetBgmEnable(r.values[k]);
        if (r.kind == kEffects) AVG_SetSeEnable(r.values[k]);
        if (r.kind == kFont) LoadRowSheets();
        s.chosen[row] = k;
    } else if ((in.decide && h == kSettingsBackArea) || in.cancel) {
        // If both inputs arrive together, the cancel sound is the one played.
        AVG_PlaySE(in.cancel ? 9107 : 9104, 255);
        SCN_CloseSettings();
        return 0;
    }
    // Runs after the choice is stored, so the new choice lights up in the same frame.
    for (int32_t r = 0; r < kRows; r++) SCN_ShowOptionRow(r);
    return 2;
}

void SCN_CloseSettings() {
    SettingsState& s = Settings;
    if (!s.active) return;
    // Covers offsets 0-46 in use and the slots up to slot + 11; opening must stay inside both
    // ranges.
    for (int32_t g = s.graphic; g < s.graphic + 50; g++) DSP_ResetGraphic(g);
    for (int32_t i = s.slot; i <= s.slot + 11; i++) DSP_ResetBmp(i);
    SYS_ClearHitPage(s.page);
    SYS_SetHitPage(s.returnPage);
    s = SettingsState{};
}

// ---- gradient bar ----

void SCN_SetGradientBar(int32_t graphic, int32_t layer, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t top, uint32_t bottom) {
    // An odd height gives its spare line to the lower half: 25 splits into 12 and 13.
    const int32_t half = h / 2;
    // The second half swaps the colours, so both halves meet in `bottom` at the middle and the
    // outer edges are `top`.
    const uint32_t from[2] = {top, bottom}, to[2] = {bottom, top};
    for (int32_t i = 0; i < 2; i++) {
        const int32_t g = graphic + i, y0 = y + i * half, rows = i == 0 ? half : h - half;
        DSP_SetPrimGraphic(g, DSP_KIND_VGRAD, DSP_PRIM_RECT, layer, 1);
        DSP_SetGraphicPos(g, x, y0);
        DSP_SetGraphicSize(g, w, rows);
        DSP_SetGradientGraphic(g, 0, y0, int32_t(from[i] >> 16 & 0xFF), int32_t(from[i] >> 8 & 0xFF),
                               int32_t(from[i] & 0xFF));
        // The end colour belongs to the half's last line, y0 + rows - 1, not to the line after it.
        DSP_SetGradientGraphic(g, 1, y0 + rows - 1, int32_t(to[i] >> 16 & 0xFF), int32_t(to[i] >> 8 & 0xFF),
                               int32_t(to[i] & 0xFF));
    }
}

void SCN_FreeGradientBar(int32_t graphic) {
    DSP_ResetGraphic(graphic);
    DSP_ResetGraphic(graphic + 1);
}

void SCN_ResetOldOptionForTests() {
    // Clears only the state; graphics, pictures and hit areas of an open screen are not released
    // here.
    Option = OldOptionState{};
    Settings = SettingsState{};
    // Kept outside Settings, so it outlives closing the screen and needs its own reset.
    SettingsCdFade = 1;
}

// The map screen of the free time, the calendar view of a new day and the clock view.
#include "engine/scenes/scn_map.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/media/sound.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn_game.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"

// Runs the map screen, the clock view and the calendar view as state machines that take one step
// per call, returning 0 while they run and 1 when they are finished. Events collected by
// SCN_SetMapEvent wait in GameMapEvents until SCN_RunMapScreen checks them, plays the clock, loads
// the pictures, lets the player page through areas and starts the chosen event's script. The views
// read and write the script flags for date, next period, advance and clock slot. The map and the
// calendar share graphics from 575 and images from 193, so one must be closed before the other is
// set up.
CalendarViewState CalendarView;
ClockViewState ClockView;

// Each row holds month, first day, last day, label and holiday. A row covers one month only, so
// label 3 needs two rows to run from 25 March to 7 April.
const CalendarMarkRow CalendarMark[CALENDAR_MARKS] = {
    {3, 12, 12, 0, 0}, {3, 20, 20, 1, 1}, {3, 24, 24, 2, 0}, {3, 25, 31, 3, 0}, {4, 1, 7, 3, 0},
    {4, 8, 8, 4, 0},   {4, 29, 29, 5, 1}, {5, 3, 3, 6, 1},   {5, 4, 4, 7, 1},   {5, 5, 5, 8, 1},
};
// Minutes since midnight: 523 is 8:43, 730 (slot 11) is 12:10 and 890 (slot 19) is 14:50. The
// values rise, because the running clock only moves forward.
const int32_t ClockTimes[CLOCK_SLOTS] = {523, 545, 565, 575, 600, 620, 630, 655, 675, 685,
                                         710, 730, 755, 780, 805, 825, 835, 860, 880, 890};

namespace {

// Hit page, graphics, image slots and sprite areas of the map.
constexpr int32_t kMapPage = 10;
constexpr int32_t kBaseGraphic = 575;
// The graphic ranges are packed without gaps: areas take 576-580, frames 583-598 and icons
// 599-614. One more area or event would run into the next range.
constexpr int32_t kAreaGraphic = 576; // + area
constexpr int32_t kLeftArrow = 581;
constexpr int32_t kRightArrow = 582;
constexpr int32_t kFrameGraphic = 583; // + event
constexpr int32_t kIconGraphic = 599;  // + event
constexpr int32_t kLastGraphic = 614;
constexpr int32_t kBaseImage = 193;
constexpr int32_t kAreaImage = 194; // + area
constexpr int32_t kArrowImage = 199;
constexpr int32_t kFrameImage = 200;
// Takes 201-216, one slot for each of the 16 events, directly after the shared frame picture.
constexpr int32_t kIconSprite = 201; // + event
constexpr int32_t kLastImage = 216;
// Events own hit areas 0-15, so a hit number below 16 is directly an event index and the arrows
// start at 16.
constexpr int32_t kLeftArea = 16;
constexpr int32_t kRightArea = 17;
constexpr int32_t kAreas = 5;
constexpr int32_t kFrameW = 130;
constexpr int32_t kFrameH = 118;
constexpr int32_t kArrowW = 56;
constexpr int32_t kArrowH = 122;
constexpr int32_t kFade = 16;

// The clock view's picture, sprite and graphics.
constexpr int32_t kClockImage = 86;
constexpr int32_t kClockSprite = 87;
constexpr int32_t kClockFace = 423;
constexpr int32_t kHourHand = 424;
constexpr int32_t kMinuteHand = 425;

// Indexed by character number. Entries 10 and 12 are pairs of characters that also have entries of
// their own, which CheckEvents relies on.
const char* const kCharacterNames[MAP_CHARACTERS] = {
    "不正",
    "Ｄｗｅｓｓａ",
    "Ｃａｖｒｅｌ",
    "Ｈｅｓｍｏｒ",
    "Ｊｏｒｖａ",
    "Ｌｏｍｖａ",
    "Ｎｅｖｕ",
    "Ｉｒｖｕ",
    "Ａｍｖｉ",
    "Ｚｅｌｂｏ",
    "ＬｏｍｖａＮｅｖｕ",
    "？？？",
    "ＤｗｅｓｓａＨｅｓｍｏｒ",
    "Ｐｅｓｋ",
    "Ｅｋｌｕｎｅ",
};

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): the two characters of
// entry 0 take six bytes but count as 2.
int32_t CodePoints(const char* s) {
    int32_t n = 0;
    for (; *s; ++s)
        if ((uint8_t(*s) & 0xC0) != 0x80) ++n;
    return n;
}

// The draw mode that ends a fade-in, replacing the blend word of the frames before it.
int32_t Opaque() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}
int32_t AreaOf(const MapEvent& e) {
    return MapPlaces[e.place].area;
}

// 1 when the name may become "<name>.sdt": at most 27 characters, printable, and no path or wildcard.
int32_t PlainName(const char* name, size_t length) {
    // 27 characters plus ".sdt" and the terminator make 32 bytes.
    if (length > size_t(MAP_NAME_MAX)) return 0;
    for (size_t i = 0; i < length; ++i) {
        // Taken as unsigned so that the bytes of multi-byte characters are above 0x7E and refused,
        // whatever the sign of char.
        const uint8_t c = uint8_t(name[i]);
        if (c < 0x21 || c > 0x7E || std::strchr("/\\:*?\"<>|", c)) return 0;
        // Single dots may stand inside a name, two in a row may not. The length test keeps the
        // look-ahead inside the name.
        if (c == '.' && i + 1 < length && name[i + 1] == '.') return 0;
    }
    return 1;
}

// The refusals shared by SCN_SetMapEvent and the block reader (events already stored: `count`).
int32_t EventFits(const char* who, const MapEvent* stored, int32_t count, int32_t character, int32_t place) {
    if (character < 0 || character >= MAP_CHARACTERS) {
        DBG_Print("%s: character %d outside 0-14\n", who, character);
        return 0;
    }
    if (place < 0 || place >= MAP_PLACES) {
        DBG_Print("%s: place %d outside 0-21\n", who, place);
        return 0;
    }
    if (count >= MAP_EVENTS) {
        DBG_Print("%s: event %d beyond the %d events\n", who, count + 1, MAP_EVENTS);
        return 0;
    }
    // The last record is kept for an event at place 0, because CheckEvents appends one when none
    // is stored. With 15 events elsewhere, a 16th at place 5 is refused and one at place 0 is
    // taken.
    if (count == MAP_EVENTS - 1 && place != 0) {
        bool home = false;
        // With a count of 0 this is not reached, so RecordValid may pass a null list.
        for (int32_t i = 0; i < count; ++i) home = home || stored[i].place == 0;
        if (!home) {
            DBG_Print("%s: event %d at place %d leaves no record for the home event\n", who, count + 1,
                      place);
            return 0;
        }
    }
    return 1;
}

// Stores the lowest byte first whatever the machine's byte order, so 575 (0x23F) becomes 3F 02 00
// 00. Get32 is the exact reverse, and going through uint32_t keeps negative values intact.
void Put32(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}
int32_t Get32(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(p[i]) << (8 * i);
    return int32_t(u);
}

// Checks one stored record: the refusals of SCN_SetMapEvent on the fields, a terminated script field that
// is empty or a plain name with ".sdt".
int32_t RecordValid(const uint8_t* in, MapEvent& e) {
    // Record layout: character at 0, place at 4, variant at 8, script name from 12.
    // SCN_WriteMapEvent must keep the same offsets.
    e.character = Get32(in);
    e.place = Get32(in + 4);
    e.variant = Get32(in + 8);
    std::memcpy(e.script, in + 12, sizeof e.script);
    // The stored field may lack a terminator, so the length is bounded first; a result equal to
    // the field size means that none was found.
    const size_t n = strnlen(e.script, sizeof e.script);
    if (n == sizeof e.script) {
        DBG_Print("SCN_ReadMapEvent: script name without its end\n");
        return 0;
    }
    // The shortest accepted name has one character before ".sdt", hence 5. This test must come
    // first, or the suffix pointer could fall before the start of the field.
    if (n > 0 && (n < 5 || std::strcmp(e.script + n - 4, ".sdt") != 0 || !PlainName(e.script, n - 4))) {
        DBG_Print("SCN_ReadMapEvent: script name refused\n");
        return 0;
    }
    // The stored records before it are not known here; the block reader checks the count rules.
    return EventFits("SCN_ReadMapEvent", nullptr, 0, e.character, e.place);
}

void ShowGraphics(int32_t first, int32_t last, int32_t mode) {
    for (int32_t g = first; g <= last; ++g) {
        DSP_SetGraphicDisp(g, 1);
        DSP_SetGraphicMode(g, mode);
    }
}
void GreyGraphics(int32_t first, int32_t last, int32_t grey) {
    for (int32_t g = first; g <= last; ++g) DSP_SetGraphicGrey(g, grey);
}

// ---- map screen ----

void LoadMap() {
    const char* grp = IMG_GetGrpDir();
    MapScreenState& m = MapScreen;
    MapEvents& ev = GameMapEvents;
    DSP_LoadBmp(kBaseImage, IMG_FORMAT_F, "map000.tga", nullptr, 256, grp);
    DSP_SetBmpGraphic(kBaseGraphic, kBaseImage, 36, 0, -1);

    for (auto& p : m.areaPresent) p = 0;
    // Area 1 is present even without events. The screen opens on it, the fade-in shows its
    // graphic, and NextArea has at least one area to stop at.
    m.areaPresent[1] = 1;
    m.area = 1;
    m.previousArea = 1;
    m.scroll = 0;
    for (int32_t i = 0; i < ev.count; ++i) m.areaPresent[AreaOf(ev.events[i])] = 1;
    for (int32_t a = 0; a < kAreas; ++a) {
        // Areas without an event get no picture, and NextArea skips them when paging.
        if (!m.areaPresent[a]) continue;
        char name[32];
        std::snprintf(name, sizeof name, "map1%d%d.tga", a,
                      SCN_MapSeasonVariant(a, ScriptFlags[0], ScriptFlags[1]));
        DSP_LoadBmp(kAreaImage + a, IMG_FORMAT_F, name, nullptr, 256, grp);
        DSP_SetBmpGraphic(kAreaGraphic + a, kAreaImage + a, 37, 0, -1);
        DSP_SetGraphicPos(kAreaGraphic + a, 80, 76);
    }

    DSP_LoadBmp(kArrowImage, IMG_FORMAT_B, "map010.tga", nullptr, 256, grp);
    // Both arrows are cut from one sheet, the left at column 0 and the right at 56. The hover and
    // pressed looks follow at steps of 112.
    DSP_SetBmpGraphic(kLeftArrow, kArrowImage, 40, 0, -2);
    DSP_SetGraphicRect(kLeftArrow, 24, 239, 0, 0, kArrowW, kArrowH);
    DSP_SetBmpGraphic(kRightArrow, kArrowImage, 40, 0, -2);
    DSP_SetGraphicRect(kRightArrow, 720, 239, 56, 0, kArrowW, kArrowH);
    SYS_SetHitArea(kMapPage, kLeftArea, 24, 239, kArrowW, kArrowH, 1);
    SYS_SetHitArea(kMapPage, kRightArea, 720, 239, kArrowW, kArrowH, 1);

    DSP_LoadBmp(kFrameImage, IMG_FORMAT_B, "map011.tga", nullptr, 256, grp);
    for (int32_t i = 0; i < ev.count; ++i) {
        const MapEvent& e = ev.events[i];
        const MapPlace& p = MapPlaces[e.place];
        // Counts the events at one map group in stored order. CheckEvents must have zeroed the
        // counters beforehand, as they only go up here.
        const int32_t n = ++m.groupCount[p.group];
        int32_t x = p.x, y = p.y;
        // Spreads events of one group around its point. For a point at (400,300) the first stays
        // there, the second goes to (200,300), the third to (600,300) and the fourth to (300,460).
        if (n == 2) {
            x -= 200;
        } else if (n == 3) {
            x += 200;
        } else if (n == 4) {
            x -= 100;
            y += 160;
        } else if (n >= 5) {
            DBG_Warning(0, "現状では同一場所に５人以上の表示は不正です。");
        }
        DSP_SetBmpGraphic(kFrameGraphic + i, kFrameImage, 38, 0, -2);
        // The frame's bottom edge lies on y, and the sheet has one row of 118 pixels per place, so
        // place 3 starts at 354. The hit area below must use the same rectangle.
        DSP_SetGraphicRect(kFrameGraphic + i, x + 20, y - kFrameH, 0, e.place * kFrameH, kFrameW, kFrameH);
        SYS_SetHitArea(kMapPage, i, x + 20, y - kFrameH, kFrameW, kFrameH, 1);
        // Character 0 has only a frame, so neither a sprite nor an icon graphic is made for it.
        if (e.character != 0) {
            char name[32];
            std::snprintf(name, sizeof name, "mapc%02d%d.ani", e.character, e.variant);
            DSP_LoadSprite(kIconSprite + i, name, -1, nullptr, 256);
            DSP_SetAnimeGraphic(kIconGraphic + i, kIconSprite + i, 0, 39, 0, 1, 0, 0);
            DSP_SetGraphicPos(kIconGraphic + i, x, y);
        }
    }
}

// The events' frames and icons: those of the current area at `current`, of the previous area at
// `previous` (both draw-mode words; 0 = hidden), the others hidden.
void ShowEvents(int32_t currentMode, int32_t previousMode, bool scrolling) {
    const MapScreenState& m = MapScreen;
    // Goes over all 16 slots, not just the stored events, so that unused frames and icons are
    // hidden too.
    for (int32_t i = 0; i < MAP_EVENTS; ++i) {
        // -1 stays for events that belong to neither visible area or lie beyond the count, and
        // hides them.
        int32_t mode = -1;
        if (i < GameMapEvents.count) {
            const int32_t a = AreaOf(GameMapEvents.events[i]);
            if (a == m.area)
                mode = currentMode;
            else if (scrolling && a == m.previousArea)
                mode = previousMode;
        }
        for (int32_t g : {kFrameGraphic + i, kIconGraphic + i}) {
            DSP_SetGraphicDisp(g, mode != -1);
            if (mode != -1) DSP_SetGraphicMode(g, mode);
        }
        // During a scroll the hit areas keep their old state, which does no harm because Scroll
        // reads no hits. Choose sets them for the new area before it asks for the hover.
        if (!scrolling) SYS_EnableHitArea(kMapPage, i, mode != -1);
    }
}

// Walks round the five areas to the next one present. With areas 1 and 3 present, step 1 goes 1,
// 2, 3 and step 4 goes 1, 0, 4, 3. After five steps it is back where it began, so a lone area
// returns itself.
int32_t NextArea(int32_t area, int32_t step) {
    for (int32_t k = 0; k < kAreas; ++k) {
        area = (area + step) % kAreas;
        if (MapScreen.areaPresent[area]) break;
    }
    return area;
}

// The sign of scroll gives the direction and its size the frames left. The old area must be saved
// before NextArea replaces it, since Scroll moves both pictures.
void StartScroll(int32_t scroll, int32_t step) {
    MapScreenState& m = MapScreen;
    AVG_PlaySE(9015, 255);
    m.previousArea = m.area;
    m.scroll = scroll;
    m.area = NextArea(m.area, step);
}

void ArrowLook(int32_t graphic, int32_t column) {
    DSP_SetGraphicSrcPos(graphic, column, 0);
}

// One frame of the choice without a scroll.
void Choose() {
    MapScreenState& m = MapScreen;
    // Must run before the hover is read, because it enables the hit areas of the current area and
    // disables the others.
    ShowEvents(Opaque(), 0, false);
    DSP_SetGraphicDisp(kAreaGraphic + m.area, 1);
    DSP_SetGraphicMode(kAreaGraphic + m.area, Opaque());
    DSP_SetGraphicPos(kAreaGraphic + m.area, 80, 76);
    ArrowLook(kLeftArrow, 0);
    ArrowLook(kRightArrow, 56);
    for (int32_t i = 0; i < GameMapEvents.count; ++i)
        DSP_SetGraphicSrcPos(kFrameGraphic + i, 0, GameMapEvents.events[i].place * kFrameH);

    const int32_t hover = SYS_GetHitAreaOn(-1, kMapPage);
    // Sounds only when the pointer enters a hit area. Leaving stores the negative value, so coming
    // back to the same one sounds again.
    if (hover != m.lastHover && hover >= 0) AVG_PlaySE(9108, 255);
    m.lastHover = hover;
    const bool decide = GameInput.decide != 0;
    bool pageUp = GameInput.pageUp != 0;
    bool pageDown = GameInput.pageDown != 0;
    if (hover == kLeftArea) {
        ArrowLook(kLeftArrow, decide ? 224 : 112);
        // A click on an arrow counts as the page key, so both take the same path into StartScroll
        // below.
        pageUp = pageUp || decide;
    } else if (hover == kRightArea) {
        ArrowLook(kRightArrow, decide ? 280 : 168);
        pageDown = pageDown || decide;
    } else if (hover >= 0 && hover < GameMapEvents.count && AreaOf(GameMapEvents.events[hover]) == m.area) {
        const int32_t row = GameMapEvents.events[hover].place * kFrameH;
        // The frame sheet has three columns: normal at 0, hovered at 130 and pressed at 260.
        DSP_SetGraphicSrcPos(kFrameGraphic + hover, decide ? 2 * kFrameW : kFrameW, row);
        if (decide) {
            AVG_PlaySE(9014, 255);
            m.chosen = hover;
            m.choosing = 0;
            m.fadeFrames = 0;
            // The choice starts the fade-out and returns, so that a page key pressed on the same
            // frame cannot begin a scroll as well.
            GameMapEvents.state = SCN_MAP_FADING_OUT;
            return;
        }
    }
    // Page up wins when both are pressed. Going the other way uses step 4 rather than -1, which
    // keeps the remainder in NextArea from turning negative.
    if (pageUp)
        StartScroll(16, 1);
    else if (pageDown)
        StartScroll(-16, kAreas - 1);
}

// One frame of a scroll between the previous and the current area.
void Scroll() {
    MapScreenState& m = MapScreen;
    const int32_t s = m.scroll;
    const int32_t a = std::abs(s);
    // The old events fade out in the first half and the new ones fade in during the second. The
    // previous area's blend falls from 256 at 16 frames left to 0 at 8; the current area's rises
    // from 0 at 8 to 224 at 1.
    ShowEvents(SCN_BlendWord((8 - a) * 32), SCN_BlendWord((a - 8) * 32), true);
    for (int32_t g : {kAreaGraphic + m.area, kAreaGraphic + m.previousArea}) {
        DSP_SetGraphicDisp(g, 1);
        DSP_SetGraphicMode(g, Opaque());
    }
    m.scroll = s > 0 ? s - 1 : s + 1;
    // The square makes the movement slow down towards the end. On the first frame of a page up, 16
    // becomes 15 and v is 225, so the new picture stands 703 pixels to the right and the old one
    // 96 to the left. At 0 the new one is in place and the old one is 800 away.
    const int32_t v = m.scroll * m.scroll;
    int32_t current = v * 800 / 256;
    int32_t previous = (v - 256) * 800 / 256;
    // A page down mirrors the offsets, so the new picture comes in from the left.
    if (s < 0) {
        current = -current;
        previous = -previous;
    }
    DSP_SetGraphicPos(kAreaGraphic + m.area, 80 + current, 76);
    DSP_SetGraphicPos(kAreaGraphic + m.previousArea, 80 + previous, 76);
}

// Warns about characters that appear twice, completes the event list and clears the group
// counters. The stored characters and places index the counters, so they must lie in the ranges
// EventFits accepts.
void CheckEvents() {
    MapEvents& ev = GameMapEvents;
    int32_t perCharacter[MAP_CHARACTERS] = {};
    int32_t perPlace[MAP_PLACES] = {};
    for (int32_t i = 0; i < ev.count; ++i) {
        ++perCharacter[ev.events[i].character];
        ++perPlace[ev.events[i].place];
    }
    // Character 0 carries no icon, so several events without one are no clash.
    for (int32_t c = 1; c < MAP_CHARACTERS; ++c)
        if (perCharacter[c] >= 2)
            DBG_Warning(0, "同じキャラが同時に出ています[%s]", SCN_MapCharacterEntry(c).c_str());
    // Entry 12 shows characters 1 and 3 together, so either of them alone beside it would be on
    // the map twice. Entry 10 with 5 and 6 works the same way.
    if (perCharacter[12] && (perCharacter[1] || perCharacter[3]))
        DBG_Warning(
            0, "ＤｗｅｓｓａＨｅｓｍｏｒセットと、Ｄｗｅｓｓａか、Ｈｅｓｍｏｒが、単体で別々に出ています");
    if (perCharacter[10] && (perCharacter[5] || perCharacter[6]))
        DBG_Warning(0, "ＬｏｍｖａＮｅｖｕセットと、Ｌｏｍｖａか、Ｎｅｖｕが、単体が別々に出ています");
    // Without an event at place 0 a default one is added, so the player has a choice even when no
    // script stored an event. EventFits keeps a record free for it.
    if (perPlace[0] == 0 && ev.count < MAP_EVENTS) ev.events[ev.count++] = MapEvent{};
    for (auto& g : MapScreen.groupCount) g = 0;
}

void CloseMap() {
    MapScreenState& m = MapScreen;
    MapEvents& ev = GameMapEvents;
    // Covers the whole map range, including areas and events that were not loaded this time.
    for (int32_t s = kBaseImage; s <= kLastImage; ++s) DSP_ResetBmp(s);
    for (int32_t g = kBaseGraphic; g <= kLastGraphic; ++g) DSP_ResetGraphic(g);
    for (int32_t i = 0; i < MAP_EVENTS; ++i) DSP_ResetSprite(kIconSprite + i);
    const bool chosen = m.chosen >= 0 && m.chosen < ev.count;
    if (chosen && ev.events[m.chosen].script[0] != 0) {
        // The name is copied out with a forced terminator, so the start call does not depend on
        // the event list, which is emptied below.
        char name[sizeof ev.events[0].script];
        std::memcpy(name, ev.events[m.chosen].script, sizeof name);
        name[sizeof name - 1] = 0;
        SCN_StartEventScript(name);
        ScriptFlags[4] = 1;
    } else {
        // An event without a script, such as the added home event, starts nothing; the calendar is
        // told to move on with period 6 as the next one.
        ScriptFlags[4] = 1;
        ScriptFlags[3] = 6;
    }
    SYS_ClearHitPage(kMapPage);
    SYS_SetHitPage(m.previousPage);
    // Emptied only after the chosen script has been started, so that the next free time begins
    // without old events.
    for (auto& e : ev.events) e = MapEvent{};
    ev.count = 0;
    ev.state = SCN_MAP_SET_UP;
    m.chosen = -1;
    m.lastHover = -1;
    m.choosing = 0;
}

// ---- calendar view ----

void SetUpCalendar(int32_t month, int32_t day) {
    CalendarViewState& c = CalendarView;
    // A pending date jump overrides the arguments. It writes the new date to the flags, sets the
    // period to -1, clears the advance flag and puts the clock back to slot 0. Clearing the target
    // makes the jump happen once.
    if (GameSkipDate.month != 0) {
        month = GameSkipDate.month;
        day = GameSkipDate.day;
        ScriptFlags[0] = month;
        ScriptFlags[1] = day;
        ScriptFlags[2] = -1;
        ScriptFlags[3] = -1;
        ScriptFlags[4] = 0;
        ScriptFlags[7] = 0;
        GameSkipDate = SkipDateTarget{};
    }
    // Month -1 asks for the date in the script flags.
    if (month == -1) {
        month = ScriptFlags[0];
        day = ScriptFlags[1];
    }
    c.month = month;
    c.day = day;
    c.weekday = SCN_Weekday(month, day);
    c.mark = SCN_CalendarMarkRow(month, day);
    c.counter = 0;
    CHR_ClearStage(0);

    const char* grp = IMG_GetGrpDir();
    char name[32];
    std::snprintf(name, sizeof name, "cal00%d.tga", month);
    DSP_LoadBmp(193, IMG_FORMAT_F, name, nullptr, 256, grp);
    DSP_SetBmpGraphic(575, 193, 46, 1, -1);

    const bool holiday = c.mark < CALENDAR_MARKS && CalendarMark[c.mark].holiday;
    // Holidays and Sundays use column 2, Saturdays column 1 and other days column 0. 29 April is a
    // Thursday but a holiday, so its picture is cut from x 496, y 4032.
    const int32_t column = holiday ? 2 : c.weekday == 0 ? 2 : c.weekday == 6 ? 1 : 0;
    // A day the sheet has no row for shows the nearest row.
    const int32_t row = std::clamp(day, 1, 31) - 1;
    DSP_LoadBmp(195, IMG_FORMAT_B, "cal011.tga", nullptr, 256, grp);
    DSP_SetBmpGraphic(576, 195, 47, 1, -2);
    DSP_SetGraphicRect(576, 256, 240, column * 248, row * 144, 248, 144);

    DSP_LoadBmp(194, IMG_FORMAT_T, "cal010.tga", nullptr, 256, grp);
    DSP_SetBmpGraphic(577, 194, 47, 1, -1);
    DSP_SetGraphicRect(577, 88, 352, 0, c.weekday * 32, 168, 32);
    DSP_SetBmpGraphic(578, 194, 47, 1, -1);
    DSP_SetGraphicRect(578, 504, 347, 168, c.weekday * 34, 34, 34);
    DSP_SetBmpGraphic(579, 194, 47, 1, -1);
    if (c.mark < CALENDAR_MARKS) {
        const int32_t label = CalendarMark[c.mark].label;
        // Labels run down three rows before the next column: label 5 is column 1, row 2, which is
        // x 366, y 100.
        DSP_SetGraphicRect(579, 538, 331, (label / 3) * 164 + 202, (label % 3) * 50, 164, 50);
    } else {
        // A day without a mark uses the cell below the first column's three labels, which no label
        // value reaches.
        DSP_SetGraphicRect(579, 538, 331, 202, 150, 164, 50);
    }
    c.state = SCN_CALENDAR_FADING_IN;
}

// ---- clock view ----

void ShowHands() {
    ClockViewState& k = ClockView;
    const int32_t hour = k.time / 60;
    const int32_t minute = k.time % 60;
    // Animations 0-119 are the hour hand, ten per hour and one for every 6 minutes; the minute
    // hand has two per minute from 120. At 8:43 they are 87 and 206.
    k.hourAnimation = (hour % 12) * 10 + minute / 6;
    k.minuteAnimation = 120 + 2 * minute;
    const int32_t hands[2][3] = {{kHourHand, 47, k.hourAnimation}, {kMinuteHand, 48, k.minuteAnimation}};
    for (const auto& h : hands) {
        // A hand already shown only moves to its new animation.
        if (const DspGraphic* g = DSP_GraphicRecord(h[0]); g && g->used && g->kind == 1 && g->anime != 0) {
            DSP_ChangeGraphicAnime(h[0], h[2]);
            continue;
        }
        // A hand built for the first time starts visible but fully blended out, ready for the
        // fade-in. One whose graphic exists already keeps its visibility and mode.
        const int32_t visible = DSP_IsGraphic(h[0]) ? DSP_GetGraphicDisp(h[0]) : 1;
        const int32_t mode = DSP_IsGraphic(h[0]) ? DSP_GetGraphicMode(h[0]) : SCN_BlendWord(0);
        DSP_SetAnimeGraphic(h[0], kClockSprite, h[2], h[1], visible, 0, 0, 0);
        DSP_SetGraphicPos(h[0], 400, 300);
        DSP_SetGraphicMode(h[0], mode);
    }
}

int32_t CurrentClockSlot() {
    // A flag value outside the table counts as slot 0, so the result can index ClockTimes.
    const int32_t s = ScriptFlags[7];
    return s >= 0 && s < CLOCK_SLOTS ? s : 0;
}

} // namespace

// ---- tables ----

const std::string& SCN_MapCharacterEntry(int32_t character) {
    // Built once, on the first call. Names are padded with full-width spaces to the widest, which
    // has 12 characters, so a six-character name gets six spaces.
    static const std::array<std::string, MAP_CHARACTERS> entries = [] {
        std::array<std::string, MAP_CHARACTERS> out;
        int32_t widest = 0;
        for (const char* n : kCharacterNames) widest = std::max(widest, CodePoints(n));
        for (int32_t i = 0; i < MAP_CHARACTERS; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "(%2d)", i);
            out[i] = std::string(number) + kCharacterNames[i];
            for (int32_t k = CodePoints(kCharacterNames[i]); k < widest; ++k) out[i] += "　";
        }
        return out;
    }();
    // A number outside the table yields entry 0 instead of reading past the array.
    return entries[character >= 0 && character < MAP_CHARACTERS ? character : 0];
}

// Returns the last digit of the area's picture name. Only areas 1 and 4 change with the date: 20
// March in area 1 gives 2, so the map loads "map112.tga".
int32_t SCN_MapSeasonVariant(int32_t area, int32_t month, int32_t day) {
    if (area != 1 && area != 4) return 0;
    if (month == 3) return day >= 1 && day <= 15 ? 4 : day >= 16 && day <= 28 ? 2 : 0;
    if (month == 4) return day >= 1 && day <= 15 ? 0 : day >= 16 && day <= 27 ? 2 : 3;
    return 3;
}

// 0 is Sunday and 6 Saturday. The shift is the number of days in the months since 1 March, modulo
// 7: 31 gives 3 for April and 61 gives 5 for May. 3 April is (3 + 3) % 7 = 6, a Saturday.
int32_t SCN_Weekday(int32_t month, int32_t day) {
    // Remainders taken on 64 bits and kept in 0-6 whatever day a script wrote.
    const int64_t shift = month == 3 ? 0 : month == 4 ? 3 : month == 5 ? 5 : -1;
    // Months other than March to May have no shift and count as Sunday.
    if (shift < 0) return 0;
    return int32_t(((int64_t(day) + shift) % 7 + 7) % 7);
}

int32_t SCN_CalendarMarkRow(int32_t month, int32_t day) {
    // CALENDAR_MARKS means that no row matches. It is one past the table, so callers must compare
    // before they index with it.
    int32_t row = CALENDAR_MARKS;
    for (int32_t r = 0; r < CALENDAR_MARKS; ++r)
        if (CalendarMark[r].month == month && CalendarMark[r].first <= day && day <= CalendarMark[r].last)
            row = r;
    return row;
}

// ---- the saved block ----

void SCN_WriteMapEvent(const MapEvent& e, uint8_t* out) {
    Put32(out, e.character);
    Put32(out + 4, e.place);
    Put32(out + 8, e.variant);
    const size_t n = strnlen(e.script, sizeof e.script - 1);
    // Cleared before the copy, so that the bytes behind the name are zero whatever the record held
    // in memory.
    std::memset(out + 12, 0, sizeof e.script);
    std::memcpy(out + 12, e.script, n);
}

int32_t SCN_ReadMapEvent(const uint8_t* in, MapEvent& e) {
    // Read into a local record, so the caller's event is unchanged when the data is refused.
    MapEvent read;
    if (!RecordValid(in, read)) return 0;
    e = read;
    return 1;
}

void SCN_WriteMapBlock(const MapEvents& block, uint8_t* out) {
    // All 16 records are written whatever the count, which keeps the block at a fixed size with
    // count and state at its end.
    for (int32_t i = 0; i < MAP_EVENTS; ++i) SCN_WriteMapEvent(block.events[i], out + i * MAP_EVENT_BYTES);
    Put32(out + MAP_EVENTS * MAP_EVENT_BYTES, block.count);
    Put32(out + MAP_EVENTS * MAP_EVENT_BYTES + 4, block.state);
}

int32_t SCN_ReadMapBlock(const uint8_t* in, size_t size, MapEvents& block) {
    if (size != size_t(MAP_BLOCK_BYTES)) {
        DBG_Print("SCN_ReadMapBlock: %zu bytes, not %d\n", size, MAP_BLOCK_BYTES);
        return 0;
    }
    MapEvents read;
    read.count = Get32(in + MAP_EVENTS * MAP_EVENT_BYTES);
    read.state = Get32(in + MAP_EVENTS * MAP_EVENT_BYTES + 4);
    // Checked before the loop, where the count decides which records are read as events.
    if (read.count < 0 || read.count > MAP_EVENTS) {
        DBG_Print("SCN_ReadMapBlock: count %d outside 0-16\n", read.count);
        return 0;
    }
    if (read.state < SCN_MAP_SET_UP || read.state > SCN_MAP_LAST_STATE) {
        DBG_Print("SCN_ReadMapBlock: state %d outside 0-5\n", read.state);
        return 0;
    }
    static const uint8_t empty[MAP_EVENT_BYTES] = {};
    for (int32_t i = 0; i < MAP_EVENTS; ++i) {
        const uint8_t* p = in + i * MAP_EVENT_BYTES;
        // Records beyond the count must be zero in every byte; they are compared, not parsed.
        if (i >= read.count) {
            if (std::memcmp(p, empty, MAP_EVENT_BYTES) != 0) {
                DBG_Print("SCN_ReadMapBlock: event %d beyond the count is not empty\n", i);
                return 0;
            }
            continue;
        }
        if (!RecordValid(p, read.events[i])) return 0;
        // The count rules of SCN_SetMapEvent on the events before it.
        if (!EventFits("SCN_ReadMapBlock", read.events, i, read.events[i].character, read.events[i].place))
            return 0;
    }
    // Assigned only after every record has passed, so a refused block leaves the current events
    // untouched.
    block = read;
    return 1;
}

// ---- map screen ----

void SCN_SetMapEvent(int32_t character, int32_t place, int32_t variant, const char* name) {
    MapEvents& ev = GameMapEvents;
    if (!EventFits("SCN_SetMapEvent", ev.events, ev.count, character, place)) return;
    // A null name means the same as an empty one: an event without a script.
    if (!name) name = "";
    // Looks at no more than 28 characters. That is enough for PlainName to see that a name is too
    // long, and a long string is not read further.
    const size_t n = strnlen(name, MAP_NAME_MAX + 1);
    if (!PlainName(name, n)) {
        DBG_Print("SCN_SetMapEvent: script name refused (more than %d characters or not plain)\n",
                  MAP_NAME_MAX);
        return;
    }
    MapEvent& e = ev.events[ev.count];
    e = MapEvent{};
    e.character = character;
    e.place = place;
    e.variant = variant;
    // An empty name leaves the script field empty, without ".sdt"; CloseMap tests for exactly
    // that.
    if (n > 0) std::snprintf(e.script, sizeof e.script, "%s.sdt", name);
    ++ev.count;
}

int32_t SCN_RunMapScreen() {
    MapScreenState& m = MapScreen;
    MapEvents& ev = GameMapEvents;
    switch (ev.state) {
    case SCN_MAP_SET_UP:
        // Saved before the map's own page is set, because CloseMap restores it.
        m.previousPage = SYS_GetHitPage();
        SYS_SetHitPage(kMapPage);
        m.chosen = -1;
        m.lastHover = -1;
        CheckEvents();
        ev.state = SCN_MAP_CLOCK;
        return 0;
    case SCN_MAP_CLOCK:
        // Returns 1 at once when the clock already stands at slot 19, otherwise after the clock
        // view has faded out. The map is loaded only then.
        if (SCN_ViewClock(19) != 1) return 0;
        ev.state = SCN_MAP_FADING_IN;
        m.fadeFrames = 0;
        AVG_PlayBgm(10, 30, 1, 255, 0);
        CHR_ClearStage(0);
        LoadMap();
        return 0;
    case SCN_MAP_FADING_IN: {
        ++m.fadeFrames;
        const bool done = m.fadeFrames >= kFade;
        const int32_t mode = done ? Opaque() : SCN_BlendWord(std::min(16 * m.fadeFrames, 256));
        // Only the background, area 1 and the arrows fade in. Frames and icons first appear
        // through ShowEvents in the choosing state.
        for (int32_t g : {kBaseGraphic, kAreaGraphic + 1, kLeftArrow, kRightArrow}) {
            DSP_SetGraphicDisp(g, 1);
            DSP_SetGraphicMode(g, mode);
        }
        if (done) ev.state = SCN_MAP_CHOOSING;
        return 0;
    }
    case SCN_MAP_CHOOSING:
        // While another game state is open, such as the system menu, the layers are hidden and the
        // choice stands still. Scroll position and area are kept, and the lines below show the
        // graphics again on return.
        if (ModeTable[SCN_ENTRY_GAME].mode != SCN_GAME_MAP) {
            SCN_HideMapLayers();
            return 0;
        }
        DSP_SetGraphicDisp(kBaseGraphic, 1);
        DSP_SetGraphicDisp(kLeftArrow, 1);
        DSP_SetGraphicDisp(kRightArrow, 1);
        m.choosing = 1;
        // All areas are hidden each frame, then Choose shows one and Scroll two, so the old
        // picture disappears once a scroll ends.
        for (int32_t a = 0; a < kAreas; ++a) DSP_SetGraphicDisp(kAreaGraphic + a, 0);
        if (m.scroll == 0)
            Choose();
        else
            Scroll();
        return 0;
    case SCN_MAP_FADING_OUT:
        ++m.fadeFrames;
        // Falls by 8 a frame from 120 to 0 on the 16th, the frame that ends the fade.
        GreyGraphics(kBaseGraphic, kLastGraphic, 128 - 8 * m.fadeFrames);
        if (m.fadeFrames >= kFade) {
            CHR_ClearStage(0);
            LNG_RequestResync();
            ev.state = SCN_MAP_CLOSING;
        }
        return 0;
    case SCN_MAP_CLOSING:
        CloseMap();
        return 1;
    default:
        DBG_Print("SCN_RunMapScreen: state %d outside 0-5\n", ev.state);
        // An unknown state starts the screen over on the next call.
        ev.state = SCN_MAP_SET_UP;
        return 0;
    }
}

void SCN_HideMapLayers() {
    for (int32_t g = kBaseGraphic; g <= kLastGraphic; ++g) DSP_SetGraphicDisp(g, 0);
}

int32_t SCN_IsMapChoosing() {
    return MapScreen.choosing;
}

// ---- calendar view ----

int32_t SCN_ViewCalender(int32_t month, int32_t day) {
    CalendarViewState& c = CalendarView;
    switch (c.state) {
    case SCN_CALENDAR_SET_UP:
        // Set-up runs straight into the first fade step, so the pictures are already blended at 16
        // on the frame they are loaded.
        SetUpCalendar(month, day);
        [[fallthrough]];
    case SCN_CALENDAR_FADING_IN:
        ++c.counter;
        if (c.counter >= kFade) {
            ShowGraphics(575, 579, Opaque());
            c.state = SCN_CALENDAR_WAITING;
        } else {
            ShowGraphics(575, 579, SCN_BlendWord(16 * c.counter));
        }
        return 0;
    case SCN_CALENDAR_WAITING:
        if (MES_IsSkipping() || AVG_IsFreeClick()) {
            // Reset because the fade-out counts its own 16 frames with the same counter.
            c.counter = 0;
            c.state = SCN_CALENDAR_FADING_OUT;
        }
        return 0;
    case SCN_CALENDAR_FADING_OUT:
        ++c.counter;
        GreyGraphics(575, 579, 128 - 8 * c.counter);
        if (c.counter >= kFade) c.state = SCN_CALENDAR_CLOSING;
        return 0;
    default:
        for (int32_t g = 575; g <= 579; ++g) DSP_ResetGraphic(g);
        for (int32_t s = 193; s <= 195; ++s) DSP_ResetBmp(s);
        c.state = SCN_CALENDAR_SET_UP;
        c.counter = 0;
        return 1;
    }
}

// ---- clock view ----

int32_t SCN_ViewClock(int32_t slot) {
    ClockViewState& k = ClockView;
    switch (k.state) {
    case SCN_CLOCK_SET_UP: {
        if (slot < 0 || slot >= CLOCK_SLOTS) {
            DBG_Print("SCN_ViewClock: slot %d outside 0-19\n", slot);
            return 1;
        }
        const int32_t current = CurrentClockSlot();
        // Nothing to show when the clock stands there already; the caller sees the view as
        // finished on its first call.
        if (slot == current) return 1;
        // The slot is taken here only. Later calls of the same run ignore their argument.
        k.slot = slot;
        k.time = ClockTimes[current];
        k.counter = 0;
        DSP_LoadBmp(kClockImage, IMG_FORMAT_T, "clock98.tga", nullptr, 256, IMG_GetGrpDir());
        DSP_SetBmpGraphic(kClockFace, kClockImage, 46, 1, -1);
        DSP_SetGraphicMode(kClockFace, SCN_BlendWord(0));
        DSP_LoadSprite(kClockSprite, "clock99.ani", -1, nullptr, 256);
        ShowHands();
        k.state = SCN_CLOCK_FADING_IN;
        return 0;
    }
    case SCN_CLOCK_FADING_IN: {
        ++k.counter;
        const int32_t mode = k.counter >= kFade ? Opaque() : SCN_BlendWord(16 * k.counter);
        ShowGraphics(kClockFace, kMinuteHand, mode);
        if (k.counter >= kFade) k.state = SCN_CLOCK_RUNNING;
        return 0;
    }
    case SCN_CLOCK_RUNNING: {
        const bool saturday = SCN_Weekday(ScriptFlags[0], ScriptFlags[1]) == 6;
        // On Saturdays the hands stop at slot 11 (12:10) for any later slot, while k.slot keeps
        // the slot asked for.
        const int32_t stop = saturday && k.slot > 10 ? 11 : k.slot;
        k.target = ClockTimes[stop];
        // Six minutes a frame move the hour hand by one animation. The hands stop on the first
        // step at or past the target: from 523 to 545 takes four steps and ends at 547.
        k.time += 6;
        ShowHands();
        if (k.time >= k.target) {
            k.state = SCN_CLOCK_FADING_OUT;
            k.counter = 0;
        }
        return 0;
    }
    default:
        ++k.counter;
        GreyGraphics(kClockFace, kMinuteHand, 128 - 8 * k.counter);
        if (k.counter < kFade) return 0;
        for (int32_t g = kClockFace; g <= kMinuteHand; ++g) DSP_ResetGraphic(g);
        DSP_ResetBmp(kClockImage);
        DSP_ResetSprite(kClockSprite);
        // Written only when the view closes, so the flag holds the old slot while the hands are
        // still moving.
        ScriptFlags[7] = k.slot;
        k.state = SCN_CLOCK_SET_UP;
        k.counter = 0;
        return 1;
    }
}

void SCN_ResetMapForTests() {
    GameMapEvents = MapEvents{};
    MapScreen = MapScreenState{};
    CalendarView = CalendarViewState{};
    ClockView = ClockViewState{};
}

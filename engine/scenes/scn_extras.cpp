// The title's extras: the picture gallery of the event pictures seen so far (with their variants and the tall
// pictures scrolled), the replay list of the remembered scenes and the music room of the tracks heard.
#include "engine/scenes/scn_extras.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/scene_util.h"
#include "engine/script/lng.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/menus/commands.h"

// Runs the three extras screens as per-frame state machines over a shared ExtrasScreen record. An
// open function fills the record with the slot, graphic and hit-page bases, and the matching run
// function is then called each frame until it returns 1. Every run handles one state, where Go
// restarts the frame count and Tick advances it, so fades and movements are computed from the
// frames spent in the state. The gallery also depends on GalleryTable, which gallery.txt may
// extend, and on the seen list built from it, which must be ready before a page is shown.
int32_t GalleryTable[GALLERY_SLOTS][GALLERY_NUMBERS];

// The index of a row is also its cell on the screen and the offset of its thumbnail graphic and
// slot, so reordering the rows moves the scenes in the list.
const ReplayEntry ReplayTable[REPLAY_ENTRIES] = {
    {1, 1000, 10}, {2, 2010, 20}, {3, 3000, 30}, {4, 4000, 40},    {5, 5000, 50},
    {7, 7010, 70}, {8, 8000, 80}, {9, 9000, 90}, {11, 28000, 110},
};

// The index of a row is the track number used everywhere else: it picks the hit area, the label
// graphic, the place in the columns and the game flag 128 + n. The rows therefore have to stay in
// the order of the track label picture.
const MusicTrack MusicTable[MUSIC_TRACKS] = {
    {0, 0, 3, 5},   {10, 1, 3, 3},  {29, 2, 4, 4},  {11, 3, 2, 2},  {12, 4, 1, 1},  {13, 5, 2, 2},
    {14, 6, 1, 1},  {30, 7, 0, 0},  {27, 8, 2, 2},  {1, 9, 2, 2},   {2, 10, 0, 0},  {4, 11, 3, 3},
    {3, 12, 0, 0},  {5, 13, 4, 4},  {6, 14, 4, 4},  {8, 15, 2, 2},  {7, 16, 1, 1},  {9, 17, 1, 1},
    {18, 18, 2, 2}, {37, 19, 6, 4}, {38, 20, 6, 4}, {41, 21, 1, 1}, {42, 22, 0, 0}, {39, 23, 5, 5},
    {40, 24, 0, 0}, {15, 25, 3, 3}, {16, 26, 3, 3}, {17, 27, 3, 3}, {19, 28, 2, 2}, {20, 29, 2, 2},
    {22, 30, 1, 1}, {32, 31, 4, 4}, {21, 32, 2, 2}, {23, 33, 1, 1}, {26, 34, 2, 2}, {31, 35, 3, 3},
    {25, 36, 1, 1}, {24, 37, 1, 1}, {28, 38, 3, 3}, {50, 39, 2, 5},
};

namespace {

constexpr int32_t kMaxTableFile = 64 * 1024;
// Numbers from 100000 up are the second family of pictures: 100010 is file h000010.tga and view
// flag 10 of group 1, while 1010 is v001010.tga and flag 1010 of group 0.
constexpr int32_t kMaxPicture = 199999;
constexpr int32_t kCellW = 160, kCellH = 120;
// Hit areas 0-11 are the cells of the grid, so the buttons are numbered directly after them.
constexpr int32_t kPrevArea = 12, kNextArea = 13, kBackArea = 14;
// The forty tracks own the hit areas 0-39, and the back button takes the next number.
constexpr int32_t kMusicBack = 40;
constexpr int32_t kBackX = 306, kBackY = 496, kBackW = 188, kBackH = 32;

// Gallery graphics and slots, relative to the bases.
constexpr int32_t kGalBack = 1, kGalPrev = 27, kGalNext = 28, kGalBackButton = 29, kGalLabel = 30;
constexpr int32_t kGalPicture = 37, kGalCopy = 38;
// The copy slot holds the outgoing variant during a cross-fade, so the picture slot can be loaded
// anew while the old picture is still on the screen.
constexpr int32_t kGalPictureSlot = 57, kGalCopySlot = 58;
// Gallery slots of the back picture, the page buttons, the back button and the label; the fifth picture is
// loaded though nothing shows it, kept as it was.
constexpr int32_t kGalBackSlot = 1, kGalButtonSlot = 2, kGalBackButtonSlot = 3, kGalLabelSlot = 4;
constexpr int32_t kGalSpareSlot = 5;
// Gallery thumbnails k of set 0 and set 1, relative to the bases.
constexpr int32_t kGalThumbs0 = 15, kGalThumbs1 = 3;
// Two sets allow one page to fade into the next. Each range has room for twelve thumbnails: slots
// 11-22 and 23-34, graphics 15-26 and 3-14, and a larger grid would run into the neighbouring
// numbers.
constexpr int32_t kGalThumbSlots0 = 11, kGalThumbSlots1 = 23;
// Music-room graphics relative to the base: the back picture, track n at kMusTrack0 + n, the back button,
// the cursor, the playing mark and the title and credit rows of the track playing.
constexpr int32_t kMusBack = 1, kMusTrack0 = 27, kMusBackButton = 67, kMusCursor = 68, kMusPlaying = 69;
constexpr int32_t kMusTitle = 70, kMusCredit1 = 71, kMusCredit2 = 72;
// Music-room slots relative to the base, in the order of the pictures loaded into them.
constexpr int32_t kMusBackSlot = 1, kMusCursorSlot = 2, kMusTrackSlot = 3, kMusTitleSlot = 4;
constexpr int32_t kMusCreditSlot = 5, kMusPlayingSlot = 6, kMusBackButtonSlot = 7;
// The highest offsets of the three screens: graphic 72 is the music room's second credit row, slot
// 58 the gallery's copy. FreeScreen stops at these limits, so a higher offset needs them raised or
// its picture is not freed.
constexpr int32_t kLastGraphic = 72;
constexpr int32_t kLastSlot = 58;

// Rows that gallery.txt cannot change. SCN_ResetGalleryTable fills only 0, 1, 2 and 12 of them, so
// the rows from 140 up stay empty.
bool Known(int32_t row) {
    return row <= 2 || row == 12 || row >= 140;
}

// Writes from the start of the row without a bounds check and leaves the numbers behind the list
// as they were. The row must be zeroed first and the list must fit GALLERY_NUMBERS.
void Put(int32_t row, std::initializer_list<int32_t> numbers) {
    int32_t i = 0;
    for (int32_t n : numbers) GalleryTable[row][i++] = n;
}

// Four cells to a row, shared by the gallery and the replay list. Cell 5 is column 1 of row 1: x =
// 55 + 177 = 232 and y = 114 + 128 = 242.
int32_t CellX(int32_t k) {
    return 55 + 177 * (k % 4);
}
int32_t CellY(int32_t k) {
    return 114 + 128 * (k / 4);
}
int32_t Copy() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}

// A state change: the frames in the state start again.
void Go(ExtrasScreen& s, int32_t state) {
    // The count starts at -1 because Tick still runs at the end of the same frame. The first frame
    // of the new state therefore sees 0, which the steps done once under f == 0 rely on.
    s.state = state;
    s.frames = -1;
}
// The end of a screen's frame.
void Tick(ExtrasScreen& s) {
    // A screen may rest in its choosing state for any length of time, so the count stops at the
    // largest value rather than overflowing.
    if (s.frames < INT32_MAX) s.frames++;
}

void Open(ExtrasScreen& s, int32_t slot, int32_t graphic, int32_t third, int32_t page) {
    // Replaces the whole record, so nothing of an earlier visit survives, and the bases have to be
    // stored after this line.
    s = ExtrasScreen{};
    s.active = 1;
    s.slotBase = slot;
    s.graphicBase = graphic;
    s.third = third;
    s.page = page;
}

void FreeScreen(const ExtrasScreen& s) {
    // Runs over the full range for whichever screen is closing, including numbers that screen
    // never used. The caller's bases must therefore leave 73 graphics and 59 slots to the screen.
    for (int32_t g = 0; g <= kLastGraphic; g++) DSP_ResetGraphic(s.graphicBase + g);
    for (int32_t i = 0; i <= kLastSlot; i++) DSP_ResetBmp(s.slotBase + i);
}

// Ends a screen: its pictures and slots freed, its hit areas cleared, the record idle again; 1.
int32_t CloseScreen(ExtrasScreen& s) {
    FreeScreen(s);
    SYS_ClearHitPage(s.page);
    s.active = 0;
    s.state = SCN_EXTRAS_SET_UP;
    s.frames = 0;
    return 1;
}

void Picture(int32_t slot, int32_t format, const char* name) {
    DSP_LoadBmp(slot, format, name, nullptr, 256, IMG_GetGrpDir());
}

// Blend level of a fade over d frames at frame f: in (0 → 256) or out.
int32_t FadeLevel(int32_t f, int32_t d, bool in) {
    // A duration of 0 or less counts as finished, which also avoids the division. At frame 15 of
    // 60 the level is 64, so a fade in gives 64 and a fade out 192.
    const int32_t level = d <= 0 ? 256 : SCN_Clamp256(int64_t(f) * 256 / d);
    return in ? level : 256 - level;
}

// Full level switches to the copy mode instead of a blend at 256, so a finished fade leaves the
// graphics drawn plainly.
void SetModes(int32_t base, const int32_t* offsets, int32_t count, int32_t level) {
    for (int32_t i = 0; i < count; i++)
        DSP_SetGraphicMode(base + offsets[i], level >= 256 ? Copy() : SCN_BlendWord(level));
}

// The cursor step of the keys over a grid of cells and its buttons; -1 when no key moved it.
int32_t KeyTarget(int32_t h, bool gallery) {
    const GameInputT& in = GameInput;
    if (!(in.up || in.down || in.left || in.right)) return -1;
    // With nothing under the cursor, any direction key starts at the first cell.
    if (h < 0) return 0;
    if (h == kBackArea) return in.up ? (gallery ? 8 : 4) : -1;
    if (h == kPrevArea || h == kNextArea) {
        if (in.down) return h == kPrevArea ? 0 : 3;
        if (in.left || in.right) return h == kPrevArea ? kNextArea : kPrevArea;
        return -1;
    }
    const int32_t rows = gallery ? 3 : 2;
    if (in.left) return h % 4 > 0 ? h - 1 : h;
    if (in.right) return h % 4 < 3 ? h + 1 : h;
    // From the top row of the gallery the rightmost cell leads up to the next button and the other
    // three to the previous button, the reverse of the way down from the buttons.
    if (in.up) return h < 4 ? (gallery ? (h == 3 ? kNextArea : kPrevArea) : h) : h - 4;
    // Gallery cell 5 goes to 9; from 9 the row test gives 2 + 1 = 3, which is not below 3, so the
    // cursor goes on to the back button.
    return h / 4 + 1 < rows ? h + 4 : kBackArea;
}

// ---- the gallery ----

ExtrasScreen& Gal() {
    return CgGallery.screen;
}
int32_t GG(int32_t o) {
    return CgGallery.screen.graphicBase + o;
}
int32_t GS(int32_t o) {
    return CgGallery.screen.slotBase + o;
}
// Slots and graphics of thumbnail k in a set.
int32_t ThumbSlot(int32_t set, int32_t k) {
    return GS((set ? kGalThumbSlots1 : kGalThumbSlots0) + k);
}
int32_t ThumbGraphic(int32_t set, int32_t k) {
    return GG((set ? kGalThumbs1 : kGalThumbs0) + k);
}

// GalleryModes passes the length of this list as a literal 5, so an added graphic needs that
// number changed too.
const int32_t kGalFixed[] = {kGalBack, kGalPrev, kGalNext, kGalBackButton, kGalLabel};

void GalleryModes(int32_t level) {
    SetModes(CgGallery.screen.graphicBase, kGalFixed, 5, level);
    // Only the current set is touched; while a page turns, the two sets are faded separately by
    // the turning state.
    for (int32_t k = 0; k < GALLERY_CELLS; k++)
        DSP_SetGraphicMode(ThumbGraphic(CgGallery.set, k), level >= 256 ? Copy() : SCN_BlendWord(level));
}

void GalleryLabel() {
    char label[16];
    std::snprintf(label, sizeof label, "%02d/%02d", CgGallery.galleryPage + 1, GALLERY_PAGES);
    DSP_SetGraphicString(GG(kGalLabel), label);
}

int32_t PictureName(int32_t n, char* out, size_t size) {
    // Writes the file name and returns the length from snprintf: 1011 gives v001011.tga and 100010
    // gives h000010.tga.
    if (n < 100000) return std::snprintf(out, size, "v0%05d.tga", n);
    return std::snprintf(out, size, "h0%05d.tga", n - 100000);
}

// Loads the cell's seen variant into the picture slot; its height (600 at least) kept for the view.
void LoadVariant() {
    CgGalleryState& g = CgGallery;
    const int32_t row = g.galleryPage * GALLERY_CELLS + g.cell;
    char name[32];
    // The variant counts within the seen list, not within the table row, so it must stay below
    // SCN_CountSeen of the row.
    PictureName(g.seen[row][g.variant], name, sizeof name);
    Picture(GS(kGalPictureSlot), IMG_FORMAT_F, name);
    int32_t w = 0, h = 0;
    DSP_GetBmpSize(GS(kGalPictureSlot), &w, &h);
    // At least 600 keeps height - 600, used as a source offset in many places, from going
    // negative. A size that is not reported stays 0 and counts as 600 as well.
    g.height = std::max(h, 600);
    g.scrolled = 0;
    DSP_SetBmpGraphic(GG(kGalPicture), GS(kGalPictureSlot), 33, 1, -1);
    // A tall picture opens at its lower end: with a height of 1200 the source starts at 600, and
    // the scrolling state later brings it to 0.
    DSP_SetGraphicRect(GG(kGalPicture), 0, 0, 0, g.height - 600, 800, 600);
}

void CloseGalleryPicture() {
    AVG_PlaySE(9107, 255);
    // The back picture was hidden while the picture filled the screen, and it has to be there
    // again before the picture starts to fade away.
    DSP_SetGraphicDisp(GG(kGalBack), 1);
    Go(Gal(), SCN_GALLERY_CLOSING_PICTURE);
}

// One frame of choosing: finds the area under the cursor, lets the keys move it, redraws the
// highlights and then acts on at most one input, with page turning ahead of opening and opening
// ahead of leaving.
void Browse() {
    CgGalleryState& g = CgGallery;
    const GameInputT& in = GameInput;
    const int32_t page = g.screen.page;
    int32_t h = SYS_GetHitAreaOn(-1, page);
    const int32_t target = KeyTarget(h, true);
    if (target >= 0 && SYS_IsHitAreaOn(page, target)) {
        SYS_MoveCursorToArea(nullptr, page, target);
        // Takes the new area over by hand, so the highlight and a decision in this same frame
        // already apply to it.
        h = target;
    }
    for (int32_t k = 0; k < GALLERY_CELLS; k++) DSP_SetGraphicGrey(ThumbGraphic(g.set, k), k == h ? 128 : 96);
    // The button picture holds the states below one another in steps of 64: the previous button at
    // 0, 64 when hovered and 128 when pressed, the next button 32 lower each time. The back button
    // has its states side by side, 188 apart.
    DSP_SetGraphicSrcPos(GG(kGalPrev), 0, h == kPrevArea ? 64 : 0);
    DSP_SetGraphicSrcPos(GG(kGalNext), 0, h == kNextArea ? 96 : 32);
    DSP_SetGraphicSrcPos(GG(kGalBackButton), h == kBackArea ? kBackW : 0, 0);
    g.lastHover = h;
    const bool next = in.pageDown || (in.decide && h == kNextArea);
    const bool prev = in.pageUp || (in.decide && h == kPrevArea);
    if (next || prev) {
        if (h == kNextArea) DSP_SetGraphicSrcPos(GG(kGalNext), 0, 160);
        if (h == kPrevArea) DSP_SetGraphicSrcPos(GG(kGalPrev), 0, 128);
        AVG_PlaySE(9104, 255);
        // Wraps at both ends; going back adds GALLERY_PAGES - 1 so the value under the modulo
        // never becomes negative. Only the number changes here, and the turning state loads the
        // page on its first frame.
        g.galleryPage = (g.galleryPage + (next ? 1 : GALLERY_PAGES - 1)) % GALLERY_PAGES;
        Go(g.screen, SCN_GALLERY_TURNING_PAGE);
        return;
    }
    // The count must be above 0, since LoadVariant reads the first seen picture of the row without
    // a check of its own.
    if (in.decide && h >= 0 && h < GALLERY_CELLS && g.seenCount[h] > 0) {
        AVG_PlaySE(9104, 255);
        g.cell = h;
        g.variant = 0;
        Go(g.screen, SCN_GALLERY_OPENING_PICTURE);
        return;
    }
    if ((in.decide && h == kBackArea) || in.cancel) {
        if (h == kBackArea && in.decide) DSP_SetGraphicSrcPos(GG(kGalBackButton), 2 * kBackW, 0);
        AVG_StopBgm(60);
        AVG_PlaySE(in.cancel ? 9107 : 9104, 255);
        Go(g.screen, SCN_EXTRAS_FADING_OUT);
    }
}

// The picture growing from its thumbnail's place to the screen with an ease-out.
void GrowPicture(int32_t f, int32_t d) {
    CgGalleryState& g = CgGallery;
    const int32_t t = d <= 0 ? 256 : std::min(f * 256 / d, 256);
    // Quick at first and slow at the end. Halfway, t = 128 gives e = 256 - 64 = 192, three
    // quarters of the way. For cell 5 that puts the picture at 58, 61 with a size of 640 by 480.
    const int32_t e = 256 - (256 - t) * (256 - t) / 256;
    const int32_t x0 = CellX(g.cell), y0 = CellY(g.cell);
    const int32_t x = x0 - x0 * e / 256, y = y0 - y0 * e / 256;
    const int32_t w = kCellW + (800 - kCellW) * e / 256, h = kCellH + (600 - kCellH) * e / 256;
    DSP_SetGraphicZoomRect(GG(kGalPicture), x, y, w, h, 0, g.height - 600, 800, 600);
}

} // namespace

// ---- the gallery table ----

void SCN_ResetGalleryTable() {
    // The built-in content of the table. Zeroing comes first because Put writes no terminator and
    // 0 marks an unused number.
    std::memset(GalleryTable, 0, sizeof GalleryTable);
    Put(0, {1010, 1011});
    Put(1, {1020});
    Put(2, {1030, 1031, 1032, 1033, 1034, 1035, 1036});
    Put(12, {1130, 1131});
}

// Takes the file as a whole or not at all: lines are collected in a local table and copied only
// after the last one has passed. The built-in rows are restored first, so a return of 0 leaves
// exactly those. An empty file is accepted and returns 1.
int32_t SCN_ParseGalleryTable(const uint8_t* data, size_t size) {
    SCN_ResetGalleryTable();
    if (!data && size) return 0;
    if (size > size_t(kMaxTableFile)) {
        DBG_Print("gallery.txt: larger than %d bytes, not taken\n", kMaxTableFile);
        return 0;
    }
    int32_t rows[GALLERY_SLOTS][GALLERY_NUMBERS] = {};
    // A row number may appear once in the file; a second line for it rejects the file, also for
    // the engine's own rows.
    bool given[GALLERY_SLOTS] = {};
    size_t pos = 0;
    int32_t lineNo = 0;
    while (pos < size) {
        lineNo++;
        size_t end = pos;
        while (end < size && data[end] != '\n') end++;
        size_t stop = end;
        // A carriage return is dropped only as part of a line end. Elsewhere outside a comment it
        // is neither a digit nor a blank, so it makes the line bad.
        if (stop > pos && data[stop - 1] == '\r' && end < size) stop--;
        // Comments end the line's content.
        size_t content = pos;
        while (content < stop && data[content] != '#') content++;
        // One place more than a row has pictures, because the row number itself comes first.
        int32_t values[GALLERY_NUMBERS + 1] = {};
        int32_t count = 0;
        bool bad = false;
        for (size_t i = pos; i < content && !bad;) {
            const uint8_t c = data[i];
            if (c == ' ' || c == '\t') {
                i++;
                continue;
            }
            if (c < '0' || c > '9') {
                bad = true;
                break;
            }
            int64_t v = 0;
            while (i < content && data[i] >= '0' && data[i] <= '9') {
                // The cap keeps a very long run of digits from overflowing, while the capped value
                // is still far above each limit and is refused below.
                v = std::min<int64_t>(v * 10 + (data[i] - '0'), int64_t(1) << 40);
                i++;
            }
            // A number must end at a blank or at the end of the content, so 12a is refused. A
            // comment may follow a number directly, as the content already stops before its mark.
            if (i < content && data[i] != ' ' && data[i] != '\t') {
                bad = true;
                break;
            }
            if (count > GALLERY_NUMBERS) {
                bad = true;
                break;
            }
            // The first value is the row and may be 0; the others are pictures from 1 to 199999. A
            // picture 0 is refused because zero means an unused place in the table.
            if (count == 0 ? v >= GALLERY_SLOTS : (v < 1 || v > kMaxPicture)) {
                bad = true;
                break;
            }
            values[count++] = int32_t(v);
        }
        if (!bad && count == 1) bad = true; // a row without pictures
        // A line with no values at all, blank or only a comment, falls through both tests and is
        // accepted.
        if (!bad && count > 1) {
            const int32_t row = values[0];
            if (given[row]) {
                bad = true;
            } else {
                given[row] = true;
                // The engine's own rows are reported and passed over, but their numbers still had
                // to be valid, and the rest of the file stays usable.
                if (Known(row)) {
                    DBG_Print("gallery.txt line %d: row %d is the engine's own, skipped\n", lineNo, row);
                } else {
                    for (int32_t i = 1; i < count; i++) rows[row][i - 1] = values[i];
                }
            }
        }
        if (bad) {
            DBG_Print("gallery.txt line %d: not a row of the gallery table, the file is not taken\n", lineNo);
            return 0;
        }
        pos = end + 1;
    }
    // Rows the file leaves out are copied as zeros and stay empty.
    for (int32_t r = 0; r < GALLERY_SLOTS; r++)
        if (!Known(r)) std::memcpy(GalleryTable[r], rows[r], sizeof rows[r]);
    return 1;
}

void SCN_LoadGalleryTable() {
    SCN_ResetGalleryTable();
    // A missing, unreadable or empty file is not an error: the built-in rows set just before
    // remain. The parser's result can be ignored for the same reason.
    if (!FIL_DataExists("grp", "gallery.txt")) return;
    FilBuffer b;
    if (FIL_LoadData("grp", "gallery.txt", b) <= 0) return;
    SCN_ParseGalleryTable(b.data(), b.size());
}

namespace {
// Gives the table its built-in rows at start-up, so it is usable before the gallery is opened for
// the first time.
const int32_t galleryTableReady = [] {
    SCN_ResetGalleryTable();
    return 1;
}();
} // namespace

// ---- the gallery ----

void SCN_OpenCgGallery(int32_t slot, int32_t graphic, int32_t third, int32_t page) {
    // The page last looked at is kept from one visit to the next; only the screen record inside
    // the gallery state starts afresh.
    const int32_t keepPage = CgGallery.galleryPage;
    Open(CgGallery.screen, slot, graphic, third, page);
    CgGallery.galleryPage = std::clamp(keepPage, 0, GALLERY_PAGES - 1);
    CgGallery.cell = -1;
    CgGallery.lastHover = -1;
}

// Returns 1 once the gallery is closed or was not open, -1 during set-up and while the screen
// fades in or out, and 0 otherwise. Each call handles one state, so a state begun in this frame
// does its first work in the next.
int32_t SCN_RunCgGallery() {
    CgGalleryState& g = CgGallery;
    ExtrasScreen& s = g.screen;
    if (!s.active) return 1;
    const GameInputT& in = GameInput;
    const int32_t d = AVG_ScaleFrames(-1);
    const int32_t f = std::max(s.frames, 0);
    int32_t result = 0;
    switch (s.state) {
    case SCN_EXTRAS_SET_UP:
        LNG_RequestResync();
        // The order matters: the seen list is built from the table, and the page shown further
        // down takes its thumbnails and counts from the seen list.
        SCN_LoadGalleryTable();
        SCN_BuildSeenList();
        AVG_PlayBgm(10, 0, 1, 255, 0);
        Picture(GS(kGalBackSlot), IMG_FORMAT_F, "t1000.tga");
        Picture(GS(kGalButtonSlot), IMG_FORMAT_T, "sys0203.tga");
        Picture(GS(kGalBackButtonSlot), IMG_FORMAT_T, "sys0111.tga");
        Picture(GS(kGalLabelSlot), IMG_FORMAT_T, "sys0230.tga");
        Picture(GS(kGalSpareSlot), IMG_FORMAT_T, "tH001000.tga");
        DSP_SetBmpGraphic(GG(kGalBack), GS(kGalBackSlot), 30, 1, -1);
        DSP_SetBmpGraphic(GG(kGalPrev), GS(kGalButtonSlot), 31, 1, -2);
        DSP_SetGraphicRect(GG(kGalPrev), 190, 72, 0, 0, 130, 32);
        DSP_SetBmpGraphic(GG(kGalNext), GS(kGalButtonSlot), 31, 1, -2);
        DSP_SetGraphicRect(GG(kGalNext), 482, 72, 0, 32, 130, 32);
        DSP_SetBmpGraphic(GG(kGalBackButton), GS(kGalBackButtonSlot), 31, 1, -2);
        DSP_SetGraphicRect(GG(kGalBackButton), kBackX, kBackY, 0, 0, kBackW, kBackH);
        DSP_SetStringGraphic(GG(kGalLabel), GS(kGalLabelSlot), 31, 1, -2, "");
        DSP_SetGraphicPos(GG(kGalLabel), 364, 78);
        g.set = 1; // the page goes into set 0
        // The state is still set-up here, so this call leaves the hit areas alone; they are set
        // when the fade in ends and the cells can be chosen.
        SCN_ShowGalleryPage(g.galleryPage);
        GalleryModes(0);
        Go(s, SCN_EXTRAS_FADING_IN);
        result = -1;
        break;
    case SCN_EXTRAS_FADING_IN:
        if (f >= d) {
            GalleryModes(256);
            SCN_SetGalleryAreas();
            Go(s, SCN_EXTRAS_CHOOSING);
        } else {
            GalleryModes(FadeLevel(f, d, true));
            result = -1;
        }
        break;
    case SCN_EXTRAS_CHOOSING:
        Browse();
        break;
    case SCN_GALLERY_TURNING_PAGE: {
        const int32_t half = d / 2;
        // Swaps the sets on the first frame, so from here on g.set is the incoming page and 1 -
        // g.set the outgoing one.
        if (f == 0) SCN_ShowGalleryPage(g.galleryPage);
        // The two levels add up to 256. With half = 16, frame 4 gives 64 for the new page and 192
        // for the old one.
        const int32_t level = FadeLevel(f, half, true);
        for (int32_t k = 0; k < GALLERY_CELLS; k++) {
            DSP_SetGraphicMode(ThumbGraphic(g.set, k), SCN_BlendWord(level));
            DSP_SetGraphicMode(ThumbGraphic(1 - g.set, k), SCN_BlendWord(256 - level));
        }
        if (f >= half) {
            for (int32_t k = 0; k < GALLERY_CELLS; k++) {
                DSP_SetGraphicMode(ThumbGraphic(g.set, k), Copy());
                // Only the graphics of the old page go; its bitmaps stay loaded until
                // SCN_ShowGalleryPage next uses that set.
                DSP_ResetGraphic(ThumbGraphic(1 - g.set, k));
            }
            Go(s, SCN_EXTRAS_CHOOSING);
        }
        break;
    }
    case SCN_GALLERY_OPENING_PICTURE:
        if (f == 0) LoadVariant();
        GrowPicture(f, d);
        if (f >= d) {
            // Replaces the zoomed rectangle by a plain one of screen size, with the same part of
            // the picture in view.
            DSP_SetGraphicRect(GG(kGalPicture), 0, 0, 0, g.height - 600, 800, 600);
            Go(s, SCN_GALLERY_SHOWING_PICTURE);
        }
        break;
    case SCN_GALLERY_SHOWING_PICTURE: {
        const int32_t row = g.galleryPage * GALLERY_CELLS + g.cell;
        DSP_SetGraphicDisp(GG(kGalBack), 0);
        if (in.decide) {
            // A tall picture scrolls on the first decision and closes on the next. Other pictures
            // step through their seen variants and close after the last, so a row with two seen
            // variants takes two decisions.
            if (g.height > 600 && !g.scrolled) {
                AVG_PlaySE(9104, 255);
                Go(s, SCN_GALLERY_SCROLLING);
            } else if (g.height <= 600 && g.variant + 1 < SCN_CountSeen(row)) {
                AVG_PlaySE(9104, 255);
                Go(s, SCN_GALLERY_NEXT_VARIANT);
            } else {
                CloseGalleryPicture();
            }
        } else if (in.cancel) {
            CloseGalleryPicture();
        }
        break;
    }
    case SCN_GALLERY_NEXT_VARIANT:
        if (f == 0) {
            // The copy and its rectangle must come before LoadVariant, which overwrites both the
            // picture slot and g.height. The copy then fades out over the new variant.
            DSP_CopyBmp(GS(kGalCopySlot), GS(kGalPictureSlot));
            DSP_SetBmpGraphic(GG(kGalCopy), GS(kGalCopySlot), 34, 1, -1);
            DSP_SetGraphicRect(GG(kGalCopy), 0, 0, 0, g.height - 600, 800, 600);
            g.variant++;
            LoadVariant();
        }
        DSP_SetGraphicMode(GG(kGalCopy), SCN_BlendWord(FadeLevel(f, d, false)));
        if (f >= d) {
            DSP_ResetGraphic(GG(kGalCopy));
            DSP_ResetBmp(GS(kGalCopySlot));
            Go(s, SCN_GALLERY_SHOWING_PICTURE);
        }
        break;
    case SCN_GALLERY_SCROLLING: {
        // At least one frame, as the count is a divisor below.
        const int32_t n = std::max(AVG_ScaleFramesFast(90), 1);
        // The offset falls from height - 600 to 0, moving the view up the picture. With a height
        // of 1200 and n = 90, frame 45 gives 600 * 45 / 90 = 300.
        const int32_t y = int32_t(int64_t(g.height - 600) * std::max(n - f, 0) / n);
        DSP_SetGraphicRect(GG(kGalPicture), 0, 0, 0, y, 800, 600);
        if (f >= n) {
            g.scrolled = 1;
            Go(s, SCN_GALLERY_SHOWING_PICTURE);
        }
        break;
    }
    case SCN_GALLERY_CLOSING_PICTURE:
        DSP_SetGraphicMode(GG(kGalPicture), SCN_BlendWord(FadeLevel(f, d, false)));
        if (f >= d) {
            DSP_ResetGraphic(GG(kGalPicture));
            DSP_ResetGraphic(GG(kGalCopy));
            DSP_ResetBmp(GS(kGalPictureSlot));
            DSP_ResetBmp(GS(kGalCopySlot));
            // No cell is open any more; the page and its thumbnails were never freed, so choosing
            // goes on without a reload.
            g.cell = -1;
            Go(s, SCN_EXTRAS_CHOOSING);
        }
        break;
    case SCN_EXTRAS_FADING_OUT:
        GalleryModes(FadeLevel(f, d, false));
        if (f >= d) Go(s, SCN_EXTRAS_CLOSING);
        result = -1;
        break;
    default: // SCN_EXTRAS_CLOSING
        // Returns without Tick, since CloseScreen has already put the record and its frame count
        // back to the start.
        return CloseScreen(s);
    }
    Tick(s);
    return result;
}

void SCN_SetGalleryAreas() {
    const int32_t p = CgGallery.screen.page;
    SYS_SetHitPage(p);
    // A cell can be chosen only if something of it has been seen. The counts come from
    // SCN_ShowGalleryPage, which therefore has to run first for the page. The button rectangles
    // repeat those of the graphics and must change with them.
    for (int32_t k = 0; k < GALLERY_CELLS; k++)
        SYS_SetHitArea(p, k, CellX(k), CellY(k), kCellW, kCellH, CgGallery.seenCount[k] > 0 ? 1 : 0);
    SYS_SetHitArea(p, kPrevArea, 190, 72, 130, 32, 1);
    SYS_SetHitArea(p, kNextArea, 482, 72, 130, 32, 1);
    SYS_SetHitArea(p, kBackArea, kBackX, kBackY, kBackW, kBackH, 1);
}

void SCN_ClearGalleryAreas() {
    SYS_ClearHitPage(CgGallery.screen.page);
}

void SCN_BuildSeenList() {
    CgGalleryState& g = CgGallery;
    // Zeroing the list gives each row its end mark, which SCN_CountSeen looks for.
    std::memset(g.seen, 0, sizeof g.seen);
    for (int32_t r = 0; r < GALLERY_SLOTS; r++) {
        int32_t k = 0;
        for (int32_t i = 0; i < GALLERY_NUMBERS; i++) {
            const int32_t n = GalleryTable[r][i];
            if (n <= 0) continue;
            // Seen numbers move up without gaps and keep the table's order. If only 1011 of row 0
            // has been seen, the list holds 1011 alone and the count is 1.
            if (SYS_GetViewFlag(n / 100000, n % 100000)) g.seen[r][k++] = n;
        }
    }
}

// Gives the names for the first seen picture of a row, and false without writing anything when the
// row is out of range or nothing of it was seen. Either output may be null.
bool SCN_GalleryNames(int32_t slot, char* thumbnail, size_t thumbnailSize, char* picture,
                      size_t pictureSize) {
    if (slot < 0 || slot >= GALLERY_SLOTS) return false;
    const int32_t first = CgGallery.seen[slot][0];
    if (first <= 0) return false;
    // The last digit comes from the row's first picture, seen or not, so one thumbnail serves its
    // variants. With only 1011 seen in row 0 the name is tv001010.tga, while the picture is
    // v001011.tga.
    const int32_t digit = GalleryTable[slot][0] % 10;
    if (thumbnail) {
        if (first < 100000)
            std::snprintf(thumbnail, thumbnailSize, "tv0%04d%d.tga", first / 10, digit);
        else
            std::snprintf(thumbnail, thumbnailSize, "th0%04d%d.tga", (first - 100000) / 10, digit);
    }
    if (picture) PictureName(first, picture, pictureSize);
    return true;
}

void SCN_ShowGalleryPage(int32_t page) {
    CgGalleryState& g = CgGallery;
    page = std::clamp(page, 0, GALLERY_PAGES - 1);
    // Loads into the set that is not showing, so the current page stays intact for the cross-fade.
    g.set = 1 - g.set;
    for (int32_t k = 0; k < GALLERY_CELLS; k++) {
        const int32_t row = page * GALLERY_CELLS + k;
        const int32_t slot = ThumbSlot(g.set, k), graphic = ThumbGraphic(g.set, k);
        g.seenCount[k] = SCN_CountSeen(row);
        DSP_ResetGraphic(graphic);
        DSP_ResetBmp(slot);
        if (GalleryTable[row][0] == 0) continue;
        char name[32];
        if (!SCN_GalleryNames(row, name, sizeof name, nullptr, 0))
            std::snprintf(name, sizeof name, "t1100.tga");
        Picture(slot, IMG_FORMAT_F, name);
        DSP_SetBmpGraphic(graphic, slot, 31, 1, -1);
        DSP_SetGraphicRect(graphic, CellX(k), CellY(k), 0, 0, kCellW, kCellH);
        DSP_SetGraphicGrey(graphic, 96);
    }
    GalleryLabel();
    // Areas follow the page only in the states in which the grid is in use; during set-up they
    // wait for the end of the fade in.
    if (g.screen.state == SCN_EXTRAS_CHOOSING || g.screen.state == SCN_GALLERY_TURNING_PAGE)
        SCN_SetGalleryAreas();
}

// Counts up to the first zero, which works because SCN_BuildSeenList leaves no gaps. A slot
// outside the table counts as 0.
int32_t SCN_CountSeen(int32_t slot) {
    if (slot < 0 || slot >= GALLERY_SLOTS) return 0;
    int32_t n = 0;
    while (n < GALLERY_NUMBERS && CgGallery.seen[slot][n] > 0) n++;
    return n;
}

// ---- the replay list ----

namespace {

int32_t RG(int32_t o) {
    return ReplaySelect.screen.graphicBase + o;
}
int32_t RS(int32_t o) {
    return ReplaySelect.screen.slotBase + o;
}
bool ReplayOpen(int32_t k) {
    // The range test comes before the table access, so callers can pass a hover of -1, the back
    // button's number or a cell beyond the list.
    return k >= 0 && k < REPLAY_ENTRIES && SYS_GetReplayNo(ReplayTable[k].replayByte) != 0;
}

void ReplayModes(int32_t level) {
    const int32_t mode = level >= 256 ? Copy() : SCN_BlendWord(level);
    for (int32_t o : {1, 27}) DSP_SetGraphicMode(RG(o), mode);
    for (int32_t k = 0; k < REPLAY_ENTRIES; k++) DSP_SetGraphicMode(RG(15 + k), mode);
}

} // namespace

void SCN_OpenReplaySelect(int32_t slot, int32_t graphic, int32_t third, int32_t page, int32_t capture) {
    Open(ReplaySelect.screen, slot, graphic, third, page);
    ReplaySelect.capture = capture;
    // Reads the page number from the record, so it must follow Open.
    SCN_SetReplayAreas();
    if (capture == 1) {
        // The captured screen uses offset 0 of the slots and graphics, which the list's own
        // pictures leave free.
        DSP_CaptureScreen(slot, kSceneBpp);
        DSP_SetBmpGraphic(graphic, slot, 29, 1, -1);
    }
}

// Returns 1 when closed or not open, -1 during set-up and fades, 0 while choosing, and 2 plus the
// script number when a scene is picked, which keeps script 0 apart from the other results.
int32_t SCN_RunReplaySelect() {
    ExtrasScreen& s = ReplaySelect.screen;
    if (!s.active) return 1;
    const GameInputT& in = GameInput;
    const int32_t d = AVG_ScaleFrames(-2);
    const int32_t f = std::max(s.frames, 0);
    int32_t result = 0;
    switch (s.state) {
    case SCN_EXTRAS_SET_UP:
        LNG_RequestResync();
        SCN_ShowReplayCells();
        Picture(RS(1), IMG_FORMAT_F, "t3000.tga");
        Picture(RS(2), IMG_FORMAT_T, "sys0111.tga");
        DSP_SetBmpGraphic(RG(1), RS(1), 30, 1, -1);
        DSP_SetBmpGraphic(RG(27), RS(2), 32, 1, -2);
        DSP_SetGraphicRect(RG(27), kBackX, kBackY, 0, 0, kBackW, kBackH);
        ReplayModes(0);
        Go(s, SCN_EXTRAS_FADING_IN);
        result = -1;
        break;
    case SCN_EXTRAS_FADING_IN:
        // A set replay_mode ends the fade at once and shows the list at full level; it is cleared
        // here so that it works for one opening only.
        if (f >= d || Play.replay_mode) {
            Play.replay_mode = 0;
            ReplayModes(256);
            SCN_SetReplayAreas();
            MNU_SetText(kCmdBackToTitle, "タイトルへ戻る");
            MNU_Grey(kCmdBackToTitle, true);
            Go(s, SCN_EXTRAS_CHOOSING);
        } else {
            ReplayModes(FadeLevel(f, d, true));
            result = -1;
        }
        break;
    case SCN_EXTRAS_CHOOSING: {
        const int32_t page = s.page;
        int32_t h = SYS_GetHitAreaOn(-1, page);
        const int32_t target = KeyTarget(h, false);
        if (target >= 0 && SYS_IsHitAreaOn(page, target)) {
            SYS_MoveCursorToArea(nullptr, page, target);
            h = target;
        }
        for (int32_t k = 0; k < REPLAY_ENTRIES; k++) DSP_SetGraphicGrey(RG(15 + k), k == h ? 128 : 96);
        DSP_SetGraphicSrcPos(RG(27), h == kBackArea ? kBackW : 0, 0);
        if (in.decide && ReplayOpen(h)) {
            AVG_PlaySE(9104, 255);
            SCN_FreeThumbnails();
            AVG_StopBgm(30);
            // Must run while active is still 1: SCN_ClearExtrasAreas picks the replay page by that
            // flag and would clear the music room's page otherwise.
            SCN_ClearExtrasAreas();
            s.state = SCN_EXTRAS_SET_UP;
            s.frames = 0;
            s.active = 0;
            // The menu command for going back now names the replay selection; the end of the fade
            // in gives it back its text for the title.
            MNU_SetText(kCmdBackToTitle, "リプレイ選択画面に戻る");
            return 2 + ReplayTable[h].script;
        }
        if ((in.decide && h == kBackArea) || in.cancel) {
            if (!in.cancel) DSP_SetGraphicSrcPos(RG(27), 2 * kBackW, 0);
            AVG_StopBgm(60);
            AVG_PlaySE(in.cancel ? 9107 : 9104, 255);
            Go(s, SCN_EXTRAS_FADING_OUT);
        }
        break;
    }
    case SCN_EXTRAS_FADING_OUT:
        ReplayModes(FadeLevel(f, d, false));
        if (f >= d) Go(s, SCN_EXTRAS_CLOSING);
        result = -1;
        break;
    default: // SCN_EXTRAS_CLOSING
        return CloseScreen(s);
    }
    Tick(s);
    return result;
}

void SCN_SetReplayAreas() {
    const int32_t p = ReplaySelect.screen.page;
    SYS_SetHitPage(p);
    for (int32_t k = 0; k < GALLERY_CELLS; k++)
        SYS_SetHitArea(p, k, CellX(k), CellY(k), kCellW, kCellH, ReplayOpen(k) ? 1 : 0);
    SYS_SetHitArea(p, kBackArea, kBackX, kBackY, kBackW, kBackH, 1);
}

void SCN_ShowReplayCells() {
    for (int32_t k = 0; k < REPLAY_ENTRIES; k++) {
        char name[32];
        if (ReplayOpen(k))
            std::snprintf(name, sizeof name, "th0%05d.tga", ReplayTable[k].thumbnail);
        else
            std::snprintf(name, sizeof name, "t1100.tga");
        Picture(RS(11 + k), IMG_FORMAT_F, name);
        DSP_SetBmpGraphic(RG(15 + k), RS(11 + k), 31, 1, -1);
        DSP_SetGraphicRect(RG(15 + k), CellX(k), CellY(k), 0, 0, kCellW, kCellH);
        // These grey levels last only through the fade in, as the choosing state sets the level of
        // each cell again every frame.
        DSP_SetGraphicGrey(RG(15 + k), ReplayOpen(k) ? 96 : 128);
    }
}

void SCN_FreeThumbnails() {
    for (int32_t k = 0; k < REPLAY_ENTRIES; k++) {
        DSP_ResetGraphic(RG(15 + k));
        DSP_ResetBmp(RS(11 + k));
    }
}

void SCN_ClearExtrasAreas() {
    // The replay list has precedence: its page is cleared while it is active, the music room's
    // page in any other case.
    SYS_ClearHitPage(ReplaySelect.screen.active ? ReplaySelect.screen.page : MusicRoom.screen.page);
}

// ---- the music room ----

namespace {

int32_t MG(int32_t o) {
    return MusicRoom.screen.graphicBase + o;
}
int32_t MS(int32_t o) {
    return MusicRoom.screen.slotBase + o;
}
bool TrackOpen(int32_t n) {
    // Game flag 128 + n records that track n may be played, so track 5 depends on flag 133.
    // Numbers outside the table, including a hover of -1, are refused before the flag is read.
    return n >= 0 && n < MUSIC_TRACKS && SYS_GetGameFlag(128 + n) != 0;
}
// Tracks run down columns of ten: track 23 is in column 2, row 3, which gives the offsets 384 and
// 96.
int32_t TrackX(int32_t n) {
    return 192 * (n / 10);
}
int32_t TrackY(int32_t n) {
    return 32 * (n % 10);
}

void MusicModes(int32_t level) {
    const int32_t mode = level >= 256 ? Copy() : SCN_BlendWord(level);
    DSP_SetGraphicDisp(MG(kMusBack), 1);
    DSP_SetGraphicMode(MG(kMusBack), mode);
    DSP_SetGraphicMode(MG(kMusBackButton), mode);
    for (int32_t n = 0; n < MUSIC_TRACKS; n++)
        if (TrackOpen(n)) DSP_SetGraphicMode(MG(kMusTrack0 + n), mode);
}

// Rebuilds the display from m.playing each time: all open labels go back to neutral first, then
// the playing one is tinted, so a change of track needs no separate clean-up of the old label.
void ShowPlaying() {
    const int32_t n = MusicRoom.playing;
    for (int32_t t = 0; t < MUSIC_TRACKS; t++)
        if (TrackOpen(t)) DSP_SetGraphicBright(MG(kMusTrack0 + t), 128, 128, 128);
    if (n < 0) {
        for (int32_t o : {kMusPlaying, kMusTitle, kMusCredit1, kMusCredit2}) DSP_SetGraphicDisp(MG(o), 0);
        return;
    }
    DSP_SetGraphicBright(MG(kMusTrack0 + n), 127, 121, 57);
    DSP_SetGraphicDisp(MG(kMusPlaying), 1);
    DSP_SetGraphicPos(MG(kMusPlaying), 26 + TrackX(n), 164 + TrackY(n));
    DSP_SetGraphicDisp(MG(kMusTitle), 1);
    // Title and credit texts are rows of 24 pixels in their pictures, so row 5 starts at 120.
    DSP_SetGraphicSrcPos(MG(kMusTitle), 0, MusicTable[n].titleRow * 24);
    DSP_SetGraphicDisp(MG(kMusCredit1), 1);
    DSP_SetGraphicSrcPos(MG(kMusCredit1), 0, MusicTable[n].creditRow1 * 24);
    DSP_SetGraphicDisp(MG(kMusCredit2), 1);
    DSP_SetGraphicSrcPos(MG(kMusCredit2), 0, MusicTable[n].creditRow2 * 24);
}

int32_t MusicKeyTarget(int32_t h) {
    const GameInputT& in = GameInput;
    if (!(in.up || in.down || in.left || in.right)) return -1;
    if (h < 0) return 0;
    if (h == kMusicBack) return in.up ? MUSIC_TRACKS - 1 : -1;
    if (in.up) return h % 10 > 0 ? h - 1 : h;
    // Only the last track leads down to the back button, and that test has to precede the column
    // test. The bottom of another column, such as track 9, stays where it is.
    if (in.down) return h == MUSIC_TRACKS - 1 ? kMusicBack : (h % 10 < 9 ? h + 1 : h);
    if (in.left) return h >= 10 ? h - 10 : h;
    // Track 25 moves to 35, but 35 would give 45, which is no track, so the cursor stays.
    return h + 10 < MUSIC_TRACKS ? h + 10 : h;
}

} // namespace

void SCN_OpenMusicRoom(int32_t slot, int32_t graphic, int32_t third, int32_t page) {
    Open(MusicRoom.screen, slot, graphic, third, page);
    SCN_SetMusicAreas();
}

int32_t SCN_RunMusicRoom() {
    MusicRoomState& m = MusicRoom;
    ExtrasScreen& s = m.screen;
    if (!s.active) return 1;
    const GameInputT& in = GameInput;
    const int32_t d = AVG_ScaleFrames(-2);
    const int32_t f = std::max(s.frames, 0);
    int32_t result = 0;
    switch (s.state) {
    case SCN_EXTRAS_SET_UP: {
        AVG_StopBgm(30);
        LNG_RequestResync();
        m.playing = -1;
        m.previous = -1;
        // The order must match the slot constants, as picture i goes into slot kMusBackSlot + i:
        // the sixth name lands in slot 6, the playing mark.
        const char* names[] = {"t2000.tga", "t2001.tga", "t2010.tga",  "t2020.tga",
                               "t2021.tga", "t2100.tga", "sys0111.tga"};
        for (int32_t i = 0; i < 7; i++)
            Picture(MS(kMusBackSlot + i), i == 0 ? IMG_FORMAT_F : IMG_FORMAT_T, names[i]);
        DSP_SetBmpGraphic(MG(kMusBack), MS(kMusBackSlot), 30, 0, -1);
        DSP_SetBmpGraphic(MG(kMusCursor), MS(kMusCursorSlot), 31, 0, -2);
        DSP_SetBmpGraphic(MG(kMusPlaying), MS(kMusPlayingSlot), 31, 0, -2);
        DSP_SetBmpGraphic(MG(kMusBackButton), MS(kMusBackButtonSlot), 31, 1, -2);
        DSP_SetGraphicRect(MG(kMusBackButton), kBackX, kBackY, 0, 0, kBackW, kBackH);
        for (int32_t n = 0; n < MUSIC_TRACKS; n++) {
            if (!TrackOpen(n)) continue;
            DSP_SetBmpGraphic(MG(kMusTrack0 + n), MS(kMusTrackSlot), 31, 1, -2);
            // The label picture has the same columns in cells of 160 by 20. Track 23 is cut out at
            // 320, 60 and shown at 424, 260.
            DSP_SetGraphicRect(MG(kMusTrack0 + n), 40 + TrackX(n), 164 + TrackY(n), 160 * (n / 10),
                               20 * (n % 10), 160, 20);
        }
        DSP_SetBmpGraphic(MG(kMusTitle), MS(kMusTitleSlot), 31, 0, -2);
        DSP_SetGraphicRect(MG(kMusTitle), 281, 86, 0, 0, 282, 24);
        DSP_SetBmpGraphic(MG(kMusCredit1), MS(kMusCreditSlot), 31, 0, -2);
        DSP_SetGraphicRect(MG(kMusCredit1), 291, 122, 0, 0, 282, 24);
        DSP_SetBmpGraphic(MG(kMusCredit2), MS(kMusCreditSlot), 31, 0, -2);
        DSP_SetGraphicRect(MG(kMusCredit2), 440, 122, 0, 0, 282, 24);
        MusicModes(0);
        Go(s, SCN_EXTRAS_FADING_IN);
        result = -1;
        break;
    }
    case SCN_EXTRAS_FADING_IN:
        MusicModes(FadeLevel(f, d, true));
        if (f >= d) {
            MusicModes(256);
            Go(s, SCN_EXTRAS_CHOOSING);
        }
        break;
    case SCN_EXTRAS_CHOOSING: {
        const int32_t page = s.page;
        int32_t h = SYS_GetHitAreaOn(-1, page);
        const int32_t target = MusicKeyTarget(h);
        if (target >= 0 && SYS_IsHitAreaOn(page, target)) {
            SYS_MoveCursorToArea(nullptr, page, target);
            h = target;
        }
        // A track that is not open counts as no hover, so it gets no cursor and the decision below
        // cannot start it.
        if (h >= 0 && h < MUSIC_TRACKS && !TrackOpen(h)) h = -1;
        DSP_SetGraphicSrcPos(MG(kMusBackButton), h == kMusicBack ? kBackW : 0, 0);
        if (h >= 0 && h < MUSIC_TRACKS) {
            DSP_SetGraphicDisp(MG(kMusCursor), 1);
            DSP_SetGraphicRect(MG(kMusCursor), 20 + TrackX(h), 160 + TrackY(h), 0, 0, 184, 28);
        } else {
            DSP_SetGraphicDisp(MG(kMusCursor), 0);
        }
        if (in.decide && h >= 0 && h < MUSIC_TRACKS) {
            // Choosing the track that is playing stops it; choosing another replaces it directly.
            // The earlier track is noted in m.previous before m.playing changes.
            if (h == m.playing) {
                AVG_StopBgm(60);
                m.previous = m.playing;
                m.playing = -1;
            } else {
                m.previous = m.playing;
                m.playing = h;
                AVG_PlayBgm(MusicTable[h].music, -2, 1, 255, 0);
            }
            LNG_RequestResync();
        } else if ((in.decide && h == kMusicBack) || in.cancel) {
            if (!in.cancel) DSP_SetGraphicSrcPos(MG(kMusBackButton), 2 * kBackW, 0);
            AVG_PlaySE(in.cancel ? 9107 : 9104, 255);
            AVG_StopBgm(60);
            Go(s, SCN_EXTRAS_FADING_OUT);
        }
        ShowPlaying();
        break;
    }
    case SCN_EXTRAS_FADING_OUT:
        MusicModes(FadeLevel(f, d, false));
        if (f >= d) Go(s, SCN_EXTRAS_CLOSING);
        result = -1;
        break;
    default: // SCN_EXTRAS_CLOSING
        return CloseScreen(s);
    }
    Tick(s);
    return result;
}

void SCN_SetMusicAreas() {
    const int32_t p = MusicRoom.screen.page;
    SYS_SetHitPage(p);
    for (int32_t n = 0; n < MUSIC_TRACKS; n++)
        SYS_SetHitArea(p, n, 20 + TrackX(n), 160 + TrackY(n), 184, 28, TrackOpen(n) ? 1 : 0);
    SYS_SetHitArea(p, kMusicBack, kBackX, kBackY, kBackW, kBackH, 1);
}

void SCN_ResetExtrasForTests() {
    // Leaves the gallery table empty, without the built-in rows, until a reset, a parse or the
    // gallery's set-up fills it again.
    std::memset(GalleryTable, 0, sizeof GalleryTable);
    CgGallery = CgGalleryState{};
    ReplaySelect = ReplaySelectState{};
    MusicRoom = MusicRoomState{};
}

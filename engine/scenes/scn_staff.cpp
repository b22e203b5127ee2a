// The picture staff roll: two slide shows and two scrolls over the running game, timed by the system clock.
#include "engine/scenes/scn_staff.h"

#include <algorithm>
#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/media/sound.h"
#include "engine/scenes/scene_util.h"
#include "engine/script/lng.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/sysutil.h"

// Plays one roll at a time out of StaffRollState: SCN_StartStaffRoll fills it, an update function
// called once per frame advances it, and Finish releases the pictures and clears it. What is on
// screen during the roll follows from the clock, so slow frames skip ahead instead of delaying the
// roll, while closing fades count frames. Pictures are loaded on the first update, which then
// moves the start time but not the end time. Reaching the finished state only marks the roll; the
// cleanup happens on the following call.
int32_t StaffFadeStep = 0;
// Set once the closing steps have begun to stop the music, so that the many frames of those steps
// do not repeat the call.
int32_t StaffMusicFaded = 0;

namespace {

constexpr int32_t kBack = 555, kOver = 556, kTitle = 557;
constexpr int32_t kTitleSlots = 152;
// The scroll's full height of 11790 less the 600 lines of the screen: the last position at which
// the window is still filled.
constexpr uint32_t kScrollEnd = 11190;

// What pic selects depends on the kind: for kinds 2 and 7 it is a title strip, for the crossfades
// a slide, usually taken as pic + 1.
struct Step {
    int8_t kind, pic;
};
// Kind and picture by period number; past the end each table gives -1 and the end.
constexpr Step kRoll60[] = {
    {0, 0},  {3, 0},  {2, 0},  {2, 1},  {1, 1},  {2, 2},  {2, 3},  {4, 1},  {3, 2},  {2, 4},  {2, 5},
    {1, 3},  {2, 6},  {2, 7},  {4, 3},  {3, 4},  {2, 8},  {2, 9},  {1, 5},  {2, 10}, {2, 11}, {4, 5},
    {3, 6},  {2, 12}, {2, 13}, {1, 7},  {2, 14}, {2, 15}, {4, 7},  {3, 8},  {2, 16}, {2, 17}, {1, 9},
    {2, 18}, {2, 19}, {4, 9},  {3, 10}, {2, 20}, {2, 21}, {1, 11}, {2, 22}, {2, 23}, {4, 11}, {3, 12},
    {6, 24}, {6, 24}, {8, 12}, {10, 0}, {2, 25}, {5, 0},  {-1, 0}, {-1, 0},
};
// Used for slide rolls other than 60. DrawKind also treats kinds 2 and 6 differently for them.
constexpr Step kRoll61[] = {
    {0, 0},  {3, 0},  {2, 0},  {2, 1},  {2, 2},  {1, 1},  {2, 3},  {2, 4},  {1, 2},  {2, 5},
    {2, 6},  {4, 2},  {3, 3},  {2, 7},  {2, 8},  {2, 9},  {1, 4},  {2, 10}, {2, 11}, {1, 5},
    {2, 12}, {2, 13}, {1, 6},  {2, 14}, {2, 15}, {4, 6},  {3, 7},  {2, 16}, {2, 17}, {1, 8},
    {2, 18}, {2, 19}, {1, 9},  {2, 20}, {2, 21}, {4, 9},  {3, 10}, {2, 22}, {2, 23}, {1, 11},
    {6, 24}, {6, 24}, {6, 24}, {8, 12}, {10, 0}, {7, 25}, {5, 0},  {-1, 0},
};
constexpr int32_t kRoll60Steps = int32_t(sizeof kRoll60 / sizeof kRoll60[0]);
constexpr int32_t kRoll61Steps = int32_t(sizeof kRoll61 / sizeof kRoll61[0]);

uint32_t Now() {
    return SYS_GetTime();
}
uint32_t Length() {
    // Unsigned subtraction stays right when the clock wraps between the two times: from 0xFFFFFF00
    // to 0x100 is 0x200. The same holds for Elapsed.
    return uint32_t(StaffRollState.endTime) - uint32_t(StaffRollState.startTime);
}
uint32_t Elapsed() {
    return Now() - uint32_t(StaffRollState.startTime);
}
bool SkipPressed() {
    // A first showing cannot be skipped; seenBefore holds the flag as it was before this showing.
    return StaffRollState.seenBefore && (GameInput.decide || GameInput.cancel);
}
int32_t Pic(int32_t p) {
    return kStaffFirstSlot + p;
}

void Show(int32_t g, int32_t slot, int32_t grey, int32_t mode) {
    DSP_SetGraphicBmp(g, slot);
    DSP_SetGraphicDisp(g, 1);
    // A negative grey leaves the graphic's present value alone.
    if (grey >= 0) DSP_SetGraphicGrey(g, grey);
    DSP_SetGraphicMode(g, mode);
}
int32_t Copy() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}

void Finish() {
    // Undoes the dimming of a skipped slide show, which would otherwise darken what follows.
    DSP_SetGlobalBright(128, 128, 128);
    AVG_StopBgm(30);
    for (int32_t s = kStaffFirstSlot; s <= kStaffLastSlot; s++) DSP_ResetBmp(s);
    for (int32_t g = kStaffFirstGraphic; g <= kStaffLastGraphic; g++) DSP_ResetGraphic(g);
    StaffRollState = StaffRoll{};
}

// The title strip's level of the fading rule: in over the first quarter, full, out over the last quarter.
int32_t FadingTitleLevel(int64_t phase, int64_t period) {
    // With a period of 2800, phase 350 gives 128, phases 700 to 2100 give 256 and phase 2450 gives
    // 128 again. Between the half and three quarters the last line's difference is negative and is
    // clamped to 0, which keeps the strip full.
    if (phase < period / 4) return SCN_Clamp256(phase * 1024 / period);
    if (phase < period / 2) return 256;
    return 256 - SCN_Clamp256((phase - 3 * period / 4) * 1024 / period);
}

void DrawKind(int32_t kind, int32_t p, int32_t s, const Step* table, uint32_t period, uint32_t phase) {
    const bool later = StaffRollState.roll != 60;
    // Rises from 0 to 256 over the period and drives the crossfades.
    const int32_t v = SCN_Clamp256(int64_t(phase) * 256 / period);
    // The first period of a run of this kind, and how many periods into the run s lies.
    int32_t into = 0;
    while (s - into - 1 >= 0 && table[s - into - 1].kind == kind) into++;
    switch (kind) {
    case 0:
        Show(kBack, Pic(p), std::min<int64_t>(int64_t(phase) * 128 / period, 128), Copy());
        DSP_SetGraphicDisp(kOver, 0);
        DSP_SetGraphicDisp(kTitle, 0);
        break;
    case 1:
        // Crossfades directly from slide p to slide p + 1, the new one blending in on top.
        Show(kBack, Pic(p), 128, Copy());
        Show(kOver, Pic(p + 1), -1, SCN_BlendWord(v));
        DSP_SetGraphicDisp(kTitle, 0);
        break;
    case 2:
    case 7: {
        int32_t level;
        if (kind == 2 && later)
            level = SCN_Clamp256((int64_t(phase) - int64_t(period / 5)) * 256);
        else
            level = FadingTitleLevel(phase, period);
        Show(kTitle, kTitleSlots + p, -1, level >= 256 ? Copy() : SCN_BlendWord(level));
        // The slide stays visible through kOver, which the preceding crossfade left holding the
        // newer picture.
        DSP_SetGraphicDisp(kBack, 0);
        DSP_SetGraphicMode(kOver, Copy());
        break;
    }
    case 3:
        // Kinds 3 and 4 cross through picture 0. Steps 7 and 8 of the first table, {4, 1} and {3,
        // 2}, go from picture 2 to picture 0 and then on to picture 3.
        Show(kBack, Pic(0), 128, Copy());
        Show(kOver, Pic(p + 1), -1, SCN_BlendWord(v));
        break;
    case 4:
    case 8:
        Show(kBack, Pic(p + 1), 128, Copy());
        Show(kOver, Pic(0), -1, SCN_BlendWord(v));
        if (kind == 8) {
            DSP_SetGraphicDisp(kTitle, 1);
            DSP_SetGraphicMode(kTitle, SCN_BlendWord(256 - v));
        }
        break;
    case 5:
        Show(kBack, Pic(0), 128 - std::min<int64_t>(int64_t(phase) * 128 / period, 128), Copy());
        DSP_SetGraphicDisp(kOver, 0);
        DSP_SetGraphicDisp(kTitle, 0);
        break;
    case 6:
        if (!StaffMusicFaded) {
            StaffMusicFaded = 1;
            AVG_StopBgm(int32_t(period * 4 / 33));
        }
        if (!later) {
            DSP_SetGraphicDisp(kBack, 0);
            DSP_SetGraphicDisp(kOver, 1);
            DSP_SetGraphicGrey(kOver, 128);
            DSP_SetGraphicMode(kOver, Copy());
            // Roll 60 has two of these steps in a row: the last strip fades in during the first
            // and stays full in the second.
            Show(kTitle, kTitleSlots + 24, -1, into == 0 ? SCN_BlendWord(v) : SCN_BlendWord(256));
        } else {
            Show(kBack, Pic(12), 128, Copy());
            // The other table has three in a row, steps 40 to 42: picture 13 is held back in the
            // first, blends in over the second and stays full in the third.
            const int32_t level = into == 0 ? 0 : into == 1 ? v : 256;
            Show(kOver, Pic(13), 128, SCN_BlendWord(level));
            Show(kTitle, kTitleSlots + 24, 128, Copy());
        }
        break;
    case 10:
        // Draws nothing, so the screen keeps what the step before left on it.
        break;
    default: // -1
        Show(kBack, Pic(0), 0, Copy());
        DSP_SetGraphicDisp(kOver, 0);
        DSP_SetGraphicDisp(kTitle, 0);
        break;
    }
}

void LoadSlides(bool first) {
    const char* grp = IMG_GetGrpDir();
    char name[32];
    for (int32_t i = 0; i < 14; i++) {
        // The first show uses numbers 100 to 113 for slides and 101 to 126 for strips, the other
        // 000 to 013 and 001 to 026.
        std::snprintf(name, sizeof name, "EDb%03d.bmp", (first ? 100 : 0) + i);
        DSP_LoadBmp(kStaffFirstSlot + i, IMG_FORMAT_F, name, nullptr, 256, grp);
    }
    for (int32_t i = 0; i < 26; i++) {
        std::snprintf(name, sizeof name, "EDbT_%03d.bmp", (first ? 101 : 1) + i);
        DSP_LoadBmp(kTitleSlots + i, IMG_FORMAT_B, name, nullptr, 256, grp);
    }
    // The bitmaps given here are placeholders on hidden graphics; what this fixes is the stacking,
    // with strips above both slides. Show sets the real picture.
    DSP_SetBmpGraphic(kBack, kStaffFirstSlot + 1, 26, 0, -1);
    DSP_SetBmpGraphic(kOver, kStaffFirstSlot + 1, 27, 0, -1);
    DSP_SetBmpGraphic(kTitle, kStaffFirstSlot + 1, 28, 0, -2);
}

void UpdateSlides() {
    StaffRoll& r = StaffRollState;
    const bool first = r.roll == 60;
    bool fade = r.state == SCN_STAFF_FADING_OUT;
    if (r.state == SCN_STAFF_START) {
        LoadSlides(first);
        r.state = SCN_STAFF_RUNNING;
        LNG_RequestResync();
        AVG_PlayBgm(first ? 17 : 18, 0, 1, 255, 1);
        r.startTime = int32_t(Now());
        // The fade code below runs once on the starting call and raises this to 0, which sets the
        // global brightness to its full 128.
        StaffFadeStep = -1;
        StaffMusicFaded = 0;
        fade = true;
    }
    if (r.state == SCN_STAFF_FINISHED) {
        Finish();
        return;
    }
    if (fade) {
        // The brightness falls by 2 per frame, so step 64 reaches 0. The call after that marks the
        // roll finished, and the next one cleans up.
        if (StaffFadeStep >= 64) {
            r.state = SCN_STAFF_FINISHED;
            r.frame = 0;
        }
        StaffFadeStep++;
        const int32_t b = std::clamp(128 - 2 * StaffFadeStep, 0, 128);
        DSP_SetGlobalBright(b, b, b);
    }
    if (r.state == SCN_STAFF_RUNNING || r.state == SCN_STAFF_FADING_OUT) {
        // Each step lasts 1/46 of the length, at least 1 to keep the divisions valid. The tables
        // hold 52 and 48 steps, so the show runs on past the end time until its table is used up.
        const uint32_t period = std::max<uint32_t>(Length() / 46, 1);
        const uint32_t elapsed = Elapsed();
        const uint32_t s = elapsed / period, phase = elapsed % period;
        const Step* table = first ? kRoll60 : kRoll61;
        const int32_t steps = first ? kRoll60Steps : kRoll61Steps;
        if (s < uint32_t(steps)) {
            DrawKind(table[s].kind, table[s].pic, int32_t(s), table, period, phase);
        } else {
            // Past the table the screen is drawn black, and the next call runs Finish.
            DrawKind(-1, 0, steps, table, period, phase);
            r.state = SCN_STAFF_FINISHED;
        }
        if (r.state == SCN_STAFF_RUNNING && SkipPressed()) {
            AVG_StopBgm(60);
            r.state = SCN_STAFF_FADING_OUT;
            r.frame = 0;
        }
    }
    r.frame++;
}

uint32_t ScrollY() {
    // The product fits 32 bits: 200000 * 11790 is about 2.36 billion. At that length the picture
    // stops at 11190 after some 189800 units and stands still for the rest.
    const uint32_t length = std::max<uint32_t>(Length(), 1);
    return std::min<uint32_t>(Elapsed() * 11790u / length, kScrollEnd);
}

void UpdateScroll() {
    StaffRoll& r = StaffRollState;
    const char* grp = IMG_GetGrpDir();
    if (r.state == SCN_STAFF_START) {
        DSP_LoadBmp(kStaffFirstSlot, IMG_FORMAT_B, "EDb300.bmp", nullptr, 256, grp);
        DSP_LoadBmp(kStaffFirstSlot + 1, IMG_FORMAT_B, "EDb201.bmp", nullptr, 256, grp);
        DSP_SetBmpGraphic(kBack, kStaffFirstSlot, 27, 1, -1);
        DSP_SetBmpGraphic(kOver, kStaffFirstSlot + 1, 28, 0, -2);
        r.state = SCN_STAFF_RUNNING;
        LNG_RequestResync();
        AVG_PlayBgm(16, 0, 0, 255, 1);
        r.startTime = int32_t(Now());
    }
    const int32_t c = r.frame;
    switch (r.state) {
    case SCN_STAFF_RUNNING:
        DSP_SetGraphicRect(kBack, 0, 0, 0, int32_t(ScrollY()), 800, 600);
        if (Elapsed() >= Length()) {
            r.state = SCN_STAFF_CLOSING_PICTURE;
            // The increment at the end of this function makes it 0, so the next state starts
            // counting at frame 0.
            r.frame = -1;
        } else if (r.seenBefore && GameInput.decide) {
            r.skipTime = int32_t(Now());
            AVG_StopBgm(60);
            r.state = SCN_STAFF_FADING_OUT;
            r.frame = -1;
        }
        break;
    case SCN_STAFF_CLOSING_PICTURE:
        DSP_SetGraphicRect(kBack, 0, 0, 0, int32_t(kScrollEnd), 800, 600);
        // Counted in frames: the picture darkens over 120, the closing picture fades in from 150
        // to 180, holds until 210, is gone by 240, and the roll ends at 270. Frames 165 and 225
        // both give a level of 128.
        DSP_SetGraphicGrey(kBack, 128 - std::min(c * 128 / 120, 128));
        DSP_SetGraphicDisp(kOver, 1);
        if (c < 180)
            DSP_SetGraphicMode(kOver, SCN_BlendWord(SCN_Clamp256(int64_t(c - 150) * 256 / 30)));
        else
            DSP_SetGraphicMode(kOver, SCN_BlendWord(256 - SCN_Clamp256(int64_t(c - 210) * 256 / 30)));
        if (c >= 270) {
            r.state = SCN_STAFF_FINISHED;
        } else if (r.seenBefore && GameInput.decide) {
            r.skipTime = int32_t(Now());
            r.state = SCN_STAFF_FADING_OUT;
            r.frame = -1;
        }
        break;
    case SCN_STAFF_FADING_OUT:
        // The picture goes on scrolling while it darkens over 128 frames.
        DSP_SetGraphicRect(kBack, 0, 0, 0, int32_t(ScrollY()), 800, 600);
        DSP_SetGraphicGrey(kBack, std::max(128 - c, 0));
        DSP_SetGraphicDisp(kOver, 1);
        // The overlay starts at grey 19 and falls in step with the backdrop: at frame 64 it is 64
        // * 19 / 128 = 9.
        DSP_SetGraphicGrey(kOver, std::max(128 - c, 0) * 19 / 128);
        if (c >= 128) r.state = SCN_STAFF_FINISHED;
        break;
    default:
        Finish();
        return;
    }
    r.frame++;
}

} // namespace

uint32_t SCN_StartStaffRoll(int32_t roll, uint32_t startTime) {
    StaffRollState = StaffRoll{};
    StaffRoll& r = StaffRollState;
    r.active = 1;
    r.roll = roll;
    const uint32_t start = startTime == 0 ? Now() : startTime;
    r.startTime = int32_t(start);
    // Must be read before the next line sets the flag, or even a first showing could be skipped.
    r.seenBefore = SYS_GetGameFlag(roll);
    SYS_SetGameFlag(roll, 1);
    const uint32_t length = roll == 61 ? 167000u : roll == 62 ? 200000u : 130000u;
    r.endTime = int32_t(start + length);
    r.state = SCN_STAFF_START;
    r.frame = 0;
    // Stays valid although the first update moves the start time: only the length between the two
    // shrinks.
    return start + length;
}

void SCN_ClearStaffRoll() {
    // Unlike Finish, this leaves bitmaps, graphics, music and brightness as they are.
    StaffRollState = StaffRoll{};
}

int32_t SCN_IsStaffRollOff() {
    return StaffRollState.active ? 0 : 1;
}

void SCN_UpdateStaffRoll() {
    if (!StaffRollState.active) return;
    if (StaffRollState.roll == 60)
        UpdateSlides();
    else if (StaffRollState.roll == 62)
        UpdateScroll();
    else
        UpdateSlides();
}

void SCN_UpdateStaffScroll2() {
    StaffRoll& r = StaffRollState;
    if (!r.active) return;
    if (r.state == SCN_STAFF_START) {
        const char* grp = IMG_GetGrpDir();
        DSP_LoadBmp(kStaffFirstSlot, IMG_FORMAT_B, "EDb200.bmp", nullptr, 256, grp);
        DSP_LoadBmp(kStaffFirstSlot + 1, IMG_FORMAT_B, "EDb200.bmp", nullptr, 256, grp);
        DSP_SetBmpGraphic(kBack, kStaffFirstSlot, 27, 1, -1);
        DSP_SetBmpGraphic(kOver, kStaffFirstSlot + 1, 28, 1, -1);
        AVG_PlayBgm(18, 0, 1, 255, 1);
        r.startTime = int32_t(Now());
        r.state = SCN_STAFF_RUNNING;
    }
    if (r.state == SCN_STAFF_FINISHED) {
        Finish();
        return;
    }
    const uint32_t length = std::max<uint32_t>(Length(), 1);
    // Runs from -600, where the window lies wholly above the picture, to 7080, so the picture
    // enters from the bottom edge. Halfway through it is 3840 - 600 = 3240. The 64-bit product
    // avoids overflow.
    const int32_t y = int32_t(int64_t(Elapsed()) * 7680 / length) - 600;
    DSP_SetGraphicRect(kBack, 179, 0, 0, y, 442, 600);
    if (r.state == SCN_STAFF_RUNNING) {
        if (Elapsed() >= Length()) {
            // At its natural end this scroll stops without a fade; only a skip goes through the
            // darkening below.
            r.state = SCN_STAFF_FINISHED;
        } else if (r.seenBefore && GameInput.decide) {
            AVG_StopBgm(128);
            r.state = SCN_STAFF_FADING_OUT;
            r.frame = -1;
        }
    } else if (r.state == SCN_STAFF_FADING_OUT) {
        const int32_t c = r.frame;
        DSP_SetGraphicGrey(kBack, std::max(128 - c, 0));
        DSP_SetGraphicGrey(kOver, std::max(128 - c, 0) * 19 / 128);
        if (c >= 128) r.state = SCN_STAFF_FINISHED;
    }
    r.frame++;
}

void SCN_ResetStaffForTests() {
    // The two counters live outside StaffRollState, so clearing the state alone would carry them
    // from one test into the next.
    StaffRollState = StaffRoll{};
    StaffFadeStep = 0;
    StaffMusicFaded = 0;
}

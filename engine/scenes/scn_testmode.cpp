// The test mode ("/d"): a demonstration of the display manager's draw modes over sample pictures: the
// turning cube, the still picture, the water ripple, the masked cross-fade and the labelled chain of wipes.
#include "engine/scenes/scn_testmode.h"

#include <algorithm>
#include <string>

#include "engine/blit/ripple.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/scene_util.h"
#include "engine/script/lng.h"
#include "engine/script/text/fnt.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/trace.h"
#include "platform/codepage/codepage.h"

// The frame rate to put back after the test mode; -1 means none is saved.
int32_t TestSavedFrameRate = -1;

// The index is the step number, and a row holds the label, the length in frames and the step that
// follows. A length of 0 keeps the step until something else changes it. Steps 4 to 20 form a
// chain that ends in step 0; a null label hides the text.
const TestStep TestSteps[TEST_STEPS] = {
    {nullptr, 0, 0},
    {nullptr, 0, 0},
    {nullptr, 0, 0},
    {nullptr, 0, 0},
    {"モザイクワイプ", 64, 5},
    {nullptr, 64, 6},
    {"モザイクフェード", 64, 7},
    {"パターンフェード１", 64, 8},
    {"パターンフェード２", 64, 9},
    {"パターンフェード３", 64, 10},
    {"パターンフェード４（放射）", 64, 11},
    {"パターンフェード５（文字）", 64, 12},
    {"スクロールワイプ（横）", 64, 13},
    {"スクロールワイプ（縦）", 64, 14},
    {"ズームワイプ１", 64, 15},
    {"ズームワイプ２", 64, 16},
    {"ズームワイプ３", 64, 17},
    {"ズームワイプ４", 64, 18},
    {"ノイズワイプ", 128, 19},
    {"加算パターンホワイトフェード", 128, 20},
    {"減算パターンフェード", 128, 0},
};

namespace {

constexpr int32_t kLabelText = 0;
constexpr int32_t kLabelFont = 28;
constexpr int32_t kLabelLayer = 40;
constexpr int32_t kStill = 0, kOver = 1;
// Used both for the graphics and for the image slots of the four side faces, 10 to 13.
constexpr int32_t kCube = 10;
constexpr int32_t kBackdrop = 9; // black behind the cube, so that its turning leaves no trail
constexpr int32_t kFirstFlat = 20, kLastFlat = 35;
constexpr int32_t kMosaic = 15, kRipple = 20, kNoise = 14;
// The graphic SCN_AddTestGraphic uses next; it goes round from 20 to 35.
int32_t g_nextFlat = kFirstFlat;

int32_t Copy() {
    return SCN_ModeWord(SCN_MODE_COPY, 0);
}

int32_t Sine(int32_t t) {
    // A full turn is 256 steps. The unsigned mask lets angles past a turn, or below 0, wrap round.
    return SineTable[uint32_t(t) & 255];
}

// One edge of the cube at angle t: its x and half height on the screen.
void Edge(int32_t t, int32_t* x, int32_t* half) {
    // Edges run on a circle of radius 181, about 128 * sqrt(2), which fits a cube of side 256. The
    // viewer is 600 away, so 600 - z stays between 419 and 781 and cannot reach 0. With a sine of
    // 0 and a cosine of 4096, z is 181, x is 400 and the half height is 76800 / 419 = 183.
    const int32_t z = 181 * Sine(t + 64) / 4096;
    *x = 400 + 181 * Sine(t) * 600 / (4096 * (600 - z));
    *half = 128 * 600 / (600 - z);
}

void Cube(int32_t frames) {
    // Two steps a frame make a full turn in 128 frames.
    const int32_t a = (2 * frames) & 255;
    for (int32_t i = 0; i < 4; i++) {
        const int32_t g = kCube + i, slot = kCube + i;
        int32_t xl, hl, xr, hr;
        // Neighbouring faces work out their common edge from the same angle, so they meet without
        // a gap.
        Edge(a + 64 * i, &xl, &hl);
        Edge(a + 64 * (i + 1), &xr, &hr);
        // A face whose right edge is not to the right of its left edge is turned away from the
        // viewer. Hiding it replaces any depth sorting.
        if (xr <= xl) {
            DSP_SetGraphicDisp(g, 0);
            continue;
        }
        int32_t w = 0, h = 0;
        DSP_GetBmpSize(slot, &w, &h);
        DSP_SetBmpGraphic(g, slot, 10, 1, -1);
        DSP_SetGraphicQuad(g, xl, 300 - hl, xr, 300 - hr, xl, 300 + hl, xr, 300 + hr, 0, 0, w, 0, 0, h, w, h);
    }
}

void HideCube() {
    for (int32_t i = 0; i < 4; i++) DSP_SetGraphicDisp(kCube + i, 0);
}

void Label(const char* utf8) {
    if (!utf8) {
        DSP_SetTextDisp(kLabelText, 0);
        return;
    }
    // The labels are UTF-8 in the source and are converted to code page 936 for the text
    // functions. The result is passed through "%s", so a percent sign in a label is not taken as a
    // format.
    const std::string text = plat::cp::FromUtf8(plat::cp::CodePage::k936, utf8);
    DSP_SetText(kLabelText, kLabelLayer, kLabelFont, 1, "%s", text.c_str());
    DSP_SetTextPos(kLabelText, 16, 16);
}

// Picture 0 shown plainly, picture 1 over it (or hidden).
void Pictures(bool over) {
    DSP_SetBmpGraphic(kStill, 0, 0, 1, -1);
    // The mode is set back to plain copy because step 6 leaves a mosaic on this picture.
    DSP_SetGraphicMode(kStill, Copy());
    if (over)
        DSP_SetBmpGraphic(kOver, 1, 1, 1, -1);
    else
        DSP_SetGraphicDisp(kOver, 0);
}

int32_t Ease(int32_t f) {
    // Rises quickly and then slows down: 0 gives 0, 32 gives 48 and 64 gives 64. The argument must
    // lie between 0 and 64.
    return 64 - (64 - f) * (64 - f) / 64;
}

// Draws frame f of a wipe between the two pictures. The level runs from 0 to 256 over the step's
// length; the scrolls and zooms use f itself and so need a step of 64 frames.
void Wipe(int32_t step, int32_t f, int32_t frames) {
    const int32_t level = f * 256 / frames;
    Pictures(true);
    switch (step) {
    case 3:
        DSP_SetGraphicMask2(kOver, 2, 3, level);
        break;
    case 4:
        DSP_SetGraphicMode(kOver, SCN_ModeAt(kMosaic, level));
        break;
    case 5:
        DSP_SetGraphicMode(kOver, SCN_ModeAt(kMosaic, 256 - level));
        break;
    case 6:
        DSP_SetGraphicMode(kStill, SCN_ModeAt(kMosaic, 256 - level));
        DSP_SetGraphicMode(kOver, SCN_ModeAt(kMosaic, level));
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        // Steps 7 to 11 use masks 2 to 6.
        DSP_SetGraphicMask(kOver, step - 5, level, 32);
        break;
    case 12:
    case 13: {
        // Squaring f makes the scroll start slowly and speed up. Both pictures move together, one
        // span apart: in step 12 at f = 32, g is 16, so picture 1 is at 200 and picture 0 at -600.
        const int32_t g = f * f / 64;
        const int32_t span = step == 12 ? 800 : 600;
        const int32_t at = g * span / 64;
        if (step == 12) {
            DSP_SetGraphicPos(kStill, at - span, 0);
            DSP_SetGraphicPos(kOver, at, 0);
        } else {
            DSP_SetGraphicPos(kStill, 0, at - span);
            DSP_SetGraphicPos(kOver, 0, at);
        }
        break;
    }
    case 14:
        // The zoom goes from 0 to 256. The steps that pass 64 - f run the other way, from 256 down
        // to 0.
        DSP_SetGraphicZoomCenter(kOver, 400, 300, 4 * Ease(f));
        break;
    case 15:
        DSP_SetGraphicZoomCenter(kStill, 400, 300, 4 * Ease(64 - f));
        break;
    case 16:
        DSP_SetGraphicZoomCenter(kOver, 0, 0, 4 * Ease(f));
        break;
    case 17:
        DSP_SetGraphicZoomCenter(kStill, 0, 0, 4 * Ease(64 - f));
        break;
    case 18:
        DSP_SetGraphicMode(kOver, SCN_ModeAt(kNoise, level));
        break;
    case 19:
        DSP_SetGraphicMode(kOver, SCN_ModeAt(SCN_MODE_ADD, level));
        break;
    default: // 20
        DSP_SetGraphicMode(kOver, SCN_ModeAt(SCN_MODE_SUB, level));
        break;
    }
}

void RunStep(int32_t step) {
    TestModeEntry& e = TestModes[1];
    const int32_t f = e.entry.frames;
    // A step outside the table falls back to the cube, which keeps the table access below in
    // range.
    if (step < 0 || step >= TEST_STEPS) step = 0;
    const TestStep& s = TestSteps[step];
    Label(s.label);
    if (step != 0) {
        HideCube();
        DSP_SetGraphicDisp(kBackdrop, 0);
    }
    switch (step) {
    case 0:
        DSP_SetGraphicDisp(kStill, 0);
        DSP_SetGraphicDisp(kOver, 0);
        // The black rectangle is built once; later frames just switch it on.
        if (!DSP_IsGraphic(kBackdrop)) {
            DSP_SetPrimGraphic(kBackdrop, DSP_KIND_FLAT, DSP_PRIM_RECT, 0, 1);
            DSP_SetGraphicDstRect(kBackdrop, 0, 0, SCN_W, SCN_H);
            DSP_SetGraphicBright(kBackdrop, 0, 0, 0);
        }
        DSP_SetGraphicDisp(kBackdrop, 1);
        Cube(f);
        break;
    case 1:
        Pictures(false);
        break;
    case 2:
        Pictures(false);
        DSP_SetGraphicMode(kStill, SCN_ModeAt(kRipple, 256));
        SCN_TestRipple(e.frames2 % 256);
        break;
    default:
        // f is held at the step's length, so step 3, which has no length of its own, stops at the
        // full level after 64 frames.
        Wipe(step, std::min(f, s.frames > 0 ? s.frames : 64), s.frames > 0 ? s.frames : 64);
        break;
    }
    // The change is only requested here. SCN_CommitTestModes carries it out at the end of the
    // frame, after the full level has been drawn once.
    if (s.frames > 0) SCN_SetTestModeAfter(1, s.next, s.frames);
}

// Pushes a round dent into the ripple field, deepest in the middle: -256 at the centre and -240
// four pixels away. The radius must stay below 16, or the value would no longer be negative at the
// rim.
void PressDisc(int32_t cx, int32_t cy, int32_t r) {
    int16_t* field = DRW_GetRippleBuf();
    if (!field) return;
    const int32_t page = DRW_GetRipplePage();
    for (int32_t y = cy - r; y <= cy + r; y++) {
        // Rows outside the field are skipped, and so is every second row: those written are the
        // ones where y plus the page number is odd.
        if (y < 0 || y >= DRW_RIPPLE_H || ((y + page) & 1) == 0) continue;
        for (int32_t x = cx - r; x <= cx + r; x++) {
            if (x < 0 || x >= DRW_RIPPLE_W) continue;
            const int32_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d <= r * r) field[DRW_RIPPLE_W * y + x] = int16_t(-(256 - d));
        }
    }
}

} // namespace

// Runs one frame of the mode in entry 0: start, load, then the demonstration. Changes are
// requested through SCN_SetTestMode and take effect in the commit at the end, so a new mode first
// runs in the next frame.
void SCN_RunTestMode() {
    APP_Trace("SCN_RunTestMode");
    switch (TestModes[0].entry.mode) {
    case SCN_TEST_LOAD:
        SCN_LoadTestSamples();
        SCN_SetTestMode(0, SCN_TEST_DEMONSTRATION);
        break;
    case SCN_TEST_DEMONSTRATION:
        if (SCN_RunTextDemo() == 0) SCN_SetTestMode(0, SCN_TEST_END);
        break;
    case SCN_TEST_END:
        SCN_TestEndHook();
        break;
    default: // SCN_TEST_ENTER
        SCN_TestStartHook();
        SCN_SetTestMode(0, SCN_TEST_LOAD);
        break;
    }
    SCN_CommitTestModes();
}

// Entries are ordered from outer to inner. The first one with a pending change takes it, and the
// entries after it go back to mode 0, which drops their own requests. Counters from that entry on
// restart at 0; the earlier ones have already been raised.
void SCN_CommitTestModes() {
    for (int32_t i = 0; i < MODE_ENTRIES; i++) {
        TestModeEntry& e = TestModes[i];
        if (e.entry.next != e.entry.mode) {
            for (int32_t j = i; j < MODE_ENTRIES; j++) {
                TestModes[j].entry.frames = 0;
                TestModes[j].frames2 = 0;
                if (j > i) TestModes[j].entry.mode = TestModes[j].entry.next = 0;
            }
            e.entry.mode = e.entry.next;
            return;
        }
        // The counters stop at the largest value and do not overflow.
        if (e.entry.frames < INT32_MAX) e.entry.frames++;
        if (e.frames2 < INT32_MAX) e.frames2++;
    }
}

void SCN_SetTestMode(int32_t entry, int32_t mode) {
    if (entry < 0 || entry >= MODE_ENTRIES) return;
    TestModes[entry].entry.next = mode;
}

int32_t SCN_SetTestModeAfter(int32_t entry, int32_t mode, int32_t frames) {
    // The request is made once the counter has reached the given number. As it starts at 0, a
    // length of 64 shows 65 frames, 0 to 64.
    if (entry < 0 || entry >= MODE_ENTRIES || TestModes[entry].entry.frames < frames) return 0;
    TestModes[entry].entry.next = mode;
    return 1;
}

void SCN_LoadTestSamples() {
    const char* grp = IMG_GetGrpDir();
    DSP_LoadBmp(0, IMG_FORMAT_F, "v00020.bmp", nullptr, 256, grp);
    const char* samples[] = {"smple0000.bmp", "smple0001.bmp", "smple0002.bmp", "smple0003.bmp"};
    for (int32_t i = 0; i < 4; i++) DSP_LoadBmp(kCube + i, IMG_FORMAT_B, samples[i], nullptr, 256, grp);
    FNT_LoadFont(kLabelFont, 0);
    TestSamplesLoaded = 1;
}

int32_t SCN_RunTextDemo() {
    LNG_RequestResync();
    // Saved in the first call alone: the next line overwrites the setting, and a later save would
    // keep 30.
    if (TestSavedFrameRate < 0) TestSavedFrameRate = SysConfig.frame;
    SysConfig.frame = 30;
    SYS_UpdateGameInput();
    const int32_t step = TestModes[1].entry.mode;
    // Restarts the counter that drives the ripple, so its two discs are pressed again.
    if (GameInput.decide) TestModes[1].frames2 = 0;
    // Cancel switches between the cube and the still picture; from a later step it goes to 0 or 1
    // by parity, for example from 5 to 0.
    if (GameInput.cancel) SCN_SetTestMode(1, (step + 1) % 2);
    RunStep(step);
    BAK_UpdateWeather();
    return 1;
}

void SCN_RestoreTestFrameRate() {
    // Does nothing when no rate is saved, so a second call cannot write -1 into the setting.
    if (TestSavedFrameRate < 0) return;
    SysConfig.frame = TestSavedFrameRate;
    TestSavedFrameRate = -1;
}

void SCN_TestRipple(int32_t counter) {
    // The caller's counter repeats after 256 frames, so two discs are pressed early in each round.
    // The field is moved on in every call.
    if (counter == 8) PressDisc(150, 100, 4);
    if (counter == 16) PressDisc(300, 160, 6);
    DRW_MoveRipple(1);
}

void SCN_TestStartHook() {
    APP_SetScriptActive(0);
}

void SCN_TestEndHook() {}

void SCN_AddTestGraphic(int32_t x, int32_t y, int32_t level, int32_t mode) {
    const int32_t g = g_nextFlat;
    // After graphic 35 it starts again at 20, so the 17th rectangle replaces the first.
    g_nextFlat = g_nextFlat >= kLastFlat ? kFirstFlat : g_nextFlat + 1;
    DSP_SetPrimGraphic(g, DSP_KIND_FLAT, DSP_PRIM_RECT, 20, 1);
    DSP_SetGraphicDstRect(g, x, y, 64, 64);
    DSP_SetGraphicGrey(g, level);
    DSP_SetGraphicMode(g, mode);
}

int32_t SCN_GetTestStep() {
    // Gives the step now running; a requested change shows after the commit.
    return TestModes[1].entry.mode;
}

void SCN_TestNop() {}

void SCN_ResetTestModeForTests() {
    for (TestModeEntry& e : TestModes) e = TestModeEntry{};
    TestSamplesLoaded = 0;
    TestSavedFrameRate = -1;
    g_nextFlat = kFirstFlat;
}

// The background colour and its fades.
#include "engine/scenes/bak_fade.h"

#include <cstdio>

#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/scn.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/config.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/mode.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/sysutil.h"

// Moves the background's brightness from the colour in force to a target, or holds the background
// at 128 while a rule image does the darkening or whitening. The setters fill one shared record,
// and BAK_UpdateFade advances its counter by one a call and hands the result to the display.
// Finishing copies the target into r, g, b, which makes it the start of the next fade.
BackFade SceneFade = {0, 0, 0, -1, 0, 128, 128, 128, 128, 128, 128, 128, 128, 128, 0, 0};

namespace {

constexpr int32_t kRuleSlot = 96;
constexpr int32_t kRuleGraphic = 443;
constexpr int32_t kFirstOverlay = 523;
constexpr int32_t kLastOverlay = 554;

bool ChipMode() {
    return ChipBackActive != 0;
}

void GiveOutput() {
    const BackFade& f = SceneFade;
    // In chip mode graphic 1 belongs to a chip part, which takes its brightness from this record
    // when it is drawn.
    if (!ChipMode()) DSP_SetGraphicBright(1, f.outR, f.outG, f.outB);
    for (int32_t g = kFirstOverlay; g <= kLastOverlay; g++) DSP_SetGraphicBright(g, f.outR, f.outG, f.outB);
}

void Finish() {
    BackFade& f = SceneFade;
    f.r = f.outR = f.targetR;
    f.g = f.outG = f.targetG;
    f.b = f.outB = f.targetB;
    f.active = 0;
}

int32_t Lerp(int64_t target, int64_t from, int64_t c, int64_t n) {
    // n must not be 0; the caller ends the fade before this when the counter reaches n. From 128
    // to 0 with c 15 of 60: (0 * 15 + 128 * 45) / 60 = 96.
    return SYS_Sat32((target * c + from * (n - c)) / n);
}

// A quarter of the sine table entry (toward zero).
int32_t S4(uint32_t k) {
    return SineTable[k & 255] / 4;
}

} // namespace

void BAK_SetFade(int32_t r, int32_t g, int32_t b, int32_t frames) {
    MES_ClearHalfTone();
    MES_SetTextVisible(0);
    BackFade& f = SceneFade;
    f.active = 1;
    f.counter = 0;
    f.frames = frames;
    f.pattern = -1;
    f.targetR = r;
    f.targetG = g;
    f.targetB = b;
}

void BAK_SetPatternFade(int32_t in, int32_t white, int32_t pattern, int32_t frames, int32_t negate,
                        int32_t spin, int32_t centreX, int32_t centreY) {
    MES_ClearHalfTone();
    MES_SetTextVisible(0);
    const int32_t e = in ? 128 : (white ? 255 : 0);
    if (SysConfig.level == 0) {
        BAK_SetFade(e, e, e, frames);
        return;
    }
    BackFade& f = SceneFade;
    f.active = 1;
    f.counter = 0;
    f.frames = frames;
    f.pattern = pattern;
    // in, white and spin must be 0 or 1, or they would spill into each other's bits: in 1 with
    // spin 1 gives 0x21.
    f.patternKind = int32_t(uint32_t(in) | uint32_t(white) << 4 | uint32_t(spin) << 5);
    f.spinX = centreX;
    f.spinY = centreY;
    f.targetR = f.targetG = f.targetB = e;
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.bmp", pattern);
    DSP_LoadBmp(kRuleSlot, IMG_FORMAT_B, name, negate ? "nega.amp" : nullptr, 256, IMG_GetGrpDir());
    DSP_SetBmpGraphic(kRuleGraphic, kRuleSlot, 17, 1, -1);
    DSP_SetGraphicMode(kRuleGraphic, SCN_ModeWord(white ? SCN_MODE_ADD : SCN_MODE_SUB, 0));
    if (ChipMode()) DSP_SetGraphicClip(kRuleGraphic, 0, 32, 640, 352);
}

void BAK_SetBackColor(int32_t r, int32_t g, int32_t b) {
    BackFade& f = SceneFade;
    f.r = f.targetR = f.outR = r;
    f.g = f.targetG = f.outG = g;
    f.b = f.targetB = f.outB = b;
}

int32_t BAK_IsFading() {
    return SceneFade.active;
}

void BAK_UpdateFade() {
    BackFade& f = SceneFade;
    if (!f.active) return;
    const int64_t n = ChipMode() ? AVG_Frames30(f.frames) : AVG_ScaleFrames(f.frames);
    f.counter++;
    const int64_t c = f.counter;
    if (f.pattern == -1) {
        if (c >= n) {
            Finish();
        } else {
            f.outR = Lerp(f.targetR, f.r, c, n);
            f.outG = Lerp(f.targetG, f.g, c, n);
            f.outB = Lerp(f.targetB, f.b, c, n);
        }
        GiveOutput();
        return;
    }
    if (c >= n) {
        // Finish sets the output to the end colour, so the background itself takes over from the
        // rule image removed below.
        Finish();
        f.pattern = -1;
        DSP_ResetGraphic(kRuleGraphic);
        DSP_ResetBmp(kRuleSlot);
        GiveOutput();
        return;
    }
    const int32_t step = SYS_Sat32(c * 255 / n);
    // A fade in starts with the rule image at its brightest and lets it die away: c 15 of 60 gives
    // step 63, so rate 192.
    const int32_t rate = (f.patternKind & 1) ? 255 - step : step;
    f.outR = f.outG = f.outB = 128;
    if (!ChipMode()) DSP_SetGraphicBright(1, 128, 128, 128);
    DSP_SetGraphicBright(kRuleGraphic, rate, rate, rate);
    if (f.patternKind & 0x20) {
        const uint32_t a = (SYS_GetTime() / 50u) % 256u;
        // A script's centre may lie anywhere; the corners saturate instead of wrapping.
        const auto X = [&](uint32_t k) { return SYS_Sat32(int64_t(S4(k)) + f.spinX); };
        const auto Y = [&](uint32_t k) { return SYS_Sat32(int64_t(S4(k)) + f.spinY); };
        // The corners lie a quarter turn (64) apart on a circle around the centre. They are listed
        // top left, top right, bottom left, bottom right of the image, hence the order a, a + 64,
        // a + 192, a + 128.
        DSP_SetGraphicQuad(kRuleGraphic, X(a), Y(a + 64), X(a + 64), Y(a + 128), X(a + 192), Y(a), X(a + 128),
                           Y(a + 192), 0, 0, 799, 0, 0, 599, 799, 599);
    }
}

void BAK_ResetFadeForTests() {
    BAK_SetBackColor(128, 128, 128);
    SceneFade.active = 0;
    SceneFade.pattern = -1;
}

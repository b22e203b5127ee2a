// The background colour (brightness channels, 128 neutral) and its fades, plain or through a rule image.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

struct BackFade {
    int32_t active;
    int32_t frames; // as the script passes them
    int32_t counter;
    int32_t pattern;                   // -1 plain colour fade, else the rule image number
    int32_t patternKind;               // bit 0 fade in, bit 4 white, bit 5 spinning rule image
    int32_t r, g, b;                   // the colour in force
    int32_t targetR, targetG, targetB; // where the fade ends
    int32_t outR, outG, outB;          // the colour of the current frame
    int32_t spinX, spinY;
};

extern BackFade SceneFade;

void BAK_SetFade(int32_t r, int32_t g, int32_t b, int32_t frames);
void BAK_SetPatternFade(int32_t in, int32_t white, int32_t pattern, int32_t frames, int32_t negate,
                        int32_t spin, int32_t centreX, int32_t centreY);
void BAK_SetBackColor(int32_t r, int32_t g, int32_t b);
int32_t BAK_IsFading();
void BAK_UpdateFade();

// Tests: the back colour at 128, 128, 128 and no fade running (no pattern).
SYS_TEST_RESET(SYS_RESET_STORY + 2, BAK_ResetFadeForTests);

// The scene's background: the background or event picture, its tone by time of day and colour effect, its
// placement (plain, zoomed, four corners) and scroll, the transitions that replace it, the noise overlay
// and the per-frame driver of every scene effect.
#pragma once

#include <cstdint>
#include <string>

#include "engine/shell/services/test_reset.h"

// BackState.companion: the companion picture of a background
constexpr int32_t BAK_COMPANION_NONE = 0;
constexpr int32_t BAK_COMPANION_LOADED = 1;      // its file is loaded
constexpr int32_t BAK_COMPANION_SHOWN = 2;       // graphics 51 and 60 exist
constexpr int32_t BAK_COMPANION_SHAKE_HIDES = 3; // a shake hides one of them
// BackState.hiddenByShake
constexpr int32_t BAK_SHAKE_HIDES_NONE = 0;
constexpr int32_t BAK_SHAKE_HIDES_51 = 1;
constexpr int32_t BAK_SHAKE_HIDES_60 = 2;

// BackState.kind: the file the picture comes from
constexpr int32_t BAK_PICTURE_BACKGROUND = 0; // "b", toned by the time mode
constexpr int32_t BAK_PICTURE_EVENT_V = 1;    // "v" event picture
constexpr int32_t BAK_PICTURE_EVENT_H = 2;    // "h" event picture

struct BackState {
    int32_t shown;
    int32_t number;        // last loaded; -1 after BAK_GetBack
    int32_t requested;     // the number as BAK_SetBack was given it (before the season's place)
    int32_t srcX, srcY;    // screen position inside the picture, or the first source corner
    int32_t corners[6];    // source corners 2-4 (x, y each)
    int32_t srcW, srcH;    // W x H for plain placement
    int32_t zoom;          // 0 plain, 1 zoomed or four corners
    int32_t zoom2;         // saved, always 0
    int32_t kind;          // BAK_PICTURE_*
    int32_t wide;          // saved and restored only
    int32_t companion;     // BAK_COMPANION_*
    int32_t hiddenByShake; // BAK_SHAKE_HIDES_*
    std::string toneName;  // the "b" picture's own ".amp" name, for the characters and SetBmp pictures
};

// TimeMode.mode: the time of day (BAK_TIME_*) + 4 x the colour effect
constexpr int32_t BAK_TIME_DAY = 0;
constexpr int32_t BAK_TIME_EVENING = 1;
constexpr int32_t BAK_TIME_NIGHT = 2;
constexpr int32_t BAK_TIME_INDOOR = 3;

struct TimeMode {
    int32_t mode = BAK_TIME_DAY; // time of day + 4 x colour effect
    int32_t backOverride = -1;
    int32_t charOverride = -1;
    int32_t loaded = 0;  // the mode in force when the shown picture was loaded
    int32_t weather = 0; // digit of the background file names
};

struct BackTransition {
    int32_t active;
    uint32_t kind; // 0-24, or a rule-image word of 128 and above
    int32_t param; // softness of rule-image wipes, default 128
    int32_t counter;
    int32_t frames; // as the script passes them
};

struct BackScroll {
    int32_t active;
    int32_t x, y;
    int32_t corners[6];
    int32_t w, h;
    int32_t kind; // kind / 3: 0 plain, 1 zoomed, 2 four corners; kinds 0-5: kind % 3 the easing
    int32_t counter;
    int32_t frames; // 30-per-second frames
};

// NoiseState.state
constexpr int32_t BAK_NOISE_OFF = 0;
constexpr int32_t BAK_NOISE_FADING_IN = 1;
constexpr int32_t BAK_NOISE_ON = 2;
constexpr int32_t BAK_NOISE_FADING_OUT = 3;

struct NoiseState {
    int32_t state; // BAK_NOISE_*
    int32_t level;
    int32_t frames; // engine frames, not scaled
    int32_t counter;
};

extern BackState SceneBack;
extern TimeMode SceneTime;
extern BackTransition SceneTrans;
extern BackScroll SceneScroll;
extern NoiseState SceneNoise;

// Tone curve of a picture by colour effect (time mode / 4): file (nullptr for none) and grey level. The
// background table keeps colour for effects 10 and 11; the character table greys them.
struct ToneChoice {
    const char* file;
    int32_t level;
};
ToneChoice BAK_BackTone(int32_t effect);
// The rule image of a rule-image transition word: its tone curve (nullptr for none) and mirror flags.
struct RuleChoice {
    const char* curve;
    int32_t flags;
};
RuleChoice BAK_RuleOf(uint32_t kind);
ToneChoice BAK_CharTone(int32_t effect);

// Settings.
void BAK_SetWeatherMode(int32_t mode);
void BAK_SetTimeMode(int32_t time, int32_t effect);
void BAK_SetTimeBack(int32_t time, int32_t effect);
void BAK_SetTimeChar(int32_t time, int32_t effect);

// Pictures.
// The companion animation's half-toned twin (sprite area 11) made again from area 10 at the present
// half-tone level.
void BAK_MakeCompanionTwin();
void BAK_SetBack(int32_t number, int32_t x, int32_t y, int32_t transition, int32_t keepChars, int32_t kind,
                 int32_t frames, int32_t param);
void BAK_PrepareBackChange(int32_t number, int32_t transition);
void BAK_UpdateBack();
int32_t BAK_IsBackChanging();
void BAK_GetBack();
void BAK_ResetBack();
int32_t BAK_GetSeasonPlace(int32_t place);

// Position.
void BAK_SetBackPos(int32_t x, int32_t y);
void BAK_SetBackPosZ(int32_t x, int32_t y, int32_t w, int32_t h);
void BAK_SetBackQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                     int32_t y3);
void BAK_SetBackScroll(int32_t x, int32_t y, int32_t w, int32_t h, int32_t frames, int32_t kind);
void BAK_SetBackScrollQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, int32_t frames, int32_t easing);
void BAK_ApplyBackPos(int32_t useTarget);
void BAK_UpdateBackScroll();
int32_t BAK_IsBackScrolling();
void BAK_SetBackCScope(int32_t a, int32_t b);
int32_t BAK_WaitBackCScope();
void BAK_LockBackCScope(int32_t a);
void BAK_UpdateCScope();
void BAK_UpdateCScopeChar();

// Noise.
void BAK_SetNoise(int32_t on, int32_t level, int32_t frames);
void BAK_UpdateNoise();
int32_t BAK_IsNoiseSteady();

// System screens.
void BAK_HideForSystemScreen();
void BAK_ShowPrevScreen();

// Once a frame while an event runs.
void BAK_UpdateEffects();

// Depth code of the composed screen (bits / 8 - 1) and its bits.
constexpr int32_t kSceneBpp = 24;
constexpr int32_t kSceneDepthCode = kSceneBpp / 8 - 1;

// Tests: the background's records (back, time mode, transition, scroll, noise) at their start values.
SYS_TEST_RESET(SYS_RESET_STORY, BAK_ResetModuleForTests);

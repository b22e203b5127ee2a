// Screen effects: falling petals, lens flare, warp, wave, ripples, the whole-screen fade and the flash.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

constexpr int WEATHER_PARTICLES = 200;
constexpr int RIPPLES = 200;

struct WeatherParticle {
    uint8_t alive = 0;
    uint8_t variant = 0; // 0-5
    float x = 0, y = 0, sway = 0, fallSpeed = 0;
    uint32_t phase = 0;
};
struct WeatherState {
    int32_t active = 0;
    int32_t type = 0; // 1 falling petals; other values stay active and draw nothing
    uint32_t frame = 0;
    WeatherParticle particles[WEATHER_PARTICLES];
    int32_t finishing = 0, finishCounter = 0, keepRunning = 0;
    float wind = 0;
    int32_t speed = 0;                                               // eased toward the target speed
    int32_t spawned = 0, targetWind = 0, targetSpeed = 0, count = 0; // count at most 200
};
struct LensFlareState {
    int32_t active = 0;
    int32_t side = 0;      // 0 hangs from the left edge, else from the right
    int32_t direction = 0; // 0 the sweep angle rises, else it falls
    int32_t blink = 0, counter = 0;
    int32_t frames = 0; // 30-frames-a-second units
};
struct WarpState {
    int32_t active = 0;
    int32_t variant = 0; // low half of param A
    int32_t depth = 0;   // low byte of the level
    int32_t frames = 0;  // 30-frames-a-second units
    int32_t repeats = 0; // 0 endless, 1 the running cycle is the last
    int32_t cornerX = 0, cornerY = 0;
    int32_t paramHigh = 0, swing = 0, counter = 0;
};
// WaveState.kind: BAK_WAVE_WOBBLE, any other value the vertical wave
constexpr int32_t BAK_WAVE_WOBBLE = 1;

struct WaveState {
    int32_t active = 0;
    int32_t kind = 0; // BAK_WAVE_WOBBLE, else vertical wave
    int32_t strength = 0, startStrength = 0, targetStrength = 0;
    int32_t counter = 0;
    int32_t frames = 0; // 30-frames-a-second units
    int32_t phase = 0;
};
struct ScreenFade {
    int32_t active = 0;
    int32_t r = 128, g = 128, b = 128;
    int32_t startR = 0, startG = 0, startB = 0;
    int32_t targetR = 0, targetG = 0, targetB = 0;
    int32_t counter = 0, freeze = 0, returnFrames = 0;
    int32_t frames = 0; // 60-frames-a-second units
    uint8_t hiddenGraphics[615] = {};
    uint8_t hiddenTexts[105] = {};
};
struct Ripple {
    uint8_t alive = 0;
    int16_t age = 0;
    int16_t size = 0; // 4-255
    int16_t x = 0, y = 0;
};
struct RippleState {
    int32_t active = 0;
    int32_t frame = 0;
    Ripple ripples[RIPPLES];
    int32_t tilt = 0; // 0-255
    int32_t autoCount = 0;
    int32_t second = 0; // 0-255
    int32_t tiltTarget = 0, autoMax = 0, secondTarget = 0;
    int32_t lost = 0, lostCounter = 0; // the lost phase
};
extern WeatherState Weather;
extern LensFlareState LensFlare;
extern WarpState Warp;
extern WaveState Wave;
extern ScreenFade ScreenFadeState;
extern RippleState Ripples;

void BAK_SetWeather(int32_t type, int32_t wind, int32_t speed, int32_t count, int32_t keep);
void BAK_SetSakura(int32_t count, int32_t b, int32_t c, int32_t keep);
void BAK_StopSakura();
void BAK_ResetWeather();
void BAK_SetWeatherWind(int32_t wind);
void BAK_SetWeatherSpeed(int32_t speed);
void BAK_SetWeatherCount(int32_t count);
// 1 once every particle is gone.
int32_t BAK_FinishWeather();
int32_t AVG_IsWeatherActive();
void BAK_UpdateWeather();

void BAK_SetLensFrea(int32_t side, int32_t direction, int32_t frames);
void BAK_UpdateLensFrea();
void BAK_EndLensFrea();

void BAK_SetWarp(int32_t variant, int32_t depth, int32_t frames, int32_t repeats, int32_t sign,
                 int32_t cornerX, int32_t cornerY, int32_t paramHigh);
void BAK_SetWarpRepeat(int32_t n);
int32_t BAK_IsWarpActive();
void BAK_EndWarp();
void BAK_UpdateWarp();

void BAK_SetWavEffect(int32_t target, int32_t frames, int32_t kind);
void BAK_ResetWavEffect();
int32_t BAK_IsWavEffectActive();
int32_t BAK_IsWavEffectDone();
void BAK_UpdateWavEffect();

void BAK_SetRipple(int32_t x, int32_t y, int32_t size, int32_t tilt);
void BAK_SetRippleSet(int32_t tilt, int32_t maximum, int32_t second);
int32_t BAK_IsRippleActive();
void BAK_SetRippleLost();
int32_t BAK_IsRippleLost();
void BAK_DropRipple();
void BAK_UpdateRipple();

void BAK_SetScreenFade(int32_t r, int32_t g, int32_t b, int32_t freeze, int32_t frames);
void BAK_SetFlash(int32_t r, int32_t g, int32_t b, int32_t frames, int32_t back);
int32_t BAK_IsScreenFading();
void BAK_UpdateScreenFade();

// Tests: the weather, lens flare, warp, wave, screen fade and ripple records at their start values.
SYS_TEST_RESET(SYS_RESET_STORY + 7, BAK_ResetEffectsForTests);

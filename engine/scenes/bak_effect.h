// Screen effects: falling petals, lens flare, warp, wave, ripples, the whole-screen fade and the flash.
#pragma once

#include <cstdint>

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

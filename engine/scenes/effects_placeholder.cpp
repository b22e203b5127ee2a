// Placeholder bodies until the screen effects land: each does nothing and answers as an idle module does.
#include "engine/display/dsp.h"
#include "engine/display/dsp_sprite_stub.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_effect.h"

// ---- screen effects ----
void BAK_SetWeather(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void BAK_SetSakura(int32_t, int32_t, int32_t, int32_t) {}
void BAK_StopSakura() {}
void BAK_ResetWeather() {}
void BAK_SetWeatherWind(int32_t) {}
void BAK_SetWeatherSpeed(int32_t) {}
void BAK_SetWeatherCount(int32_t) {}
// Answers 1 straight away, so code that waits for a nonzero answer goes on at once. It agrees with
// AVG_IsWeatherActive, which reports no weather.
int32_t BAK_FinishWeather() {
    return 1;
}
int32_t AVG_IsWeatherActive() {
    return 0;
}
void BAK_UpdateWeather() {}
void BAK_SetLensFrea(int32_t, int32_t, int32_t) {}
void BAK_UpdateLensFrea() {}
void BAK_EndLensFrea() {}
void BAK_SetWarp(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void BAK_SetWarpRepeat(int32_t) {}
int32_t BAK_IsWarpActive() {
    return 0;
}
void BAK_EndWarp() {}
void BAK_UpdateWarp() {}
void BAK_SetWavEffect(int32_t, int32_t, int32_t) {}
void BAK_ResetWavEffect() {}
int32_t BAK_IsWavEffectActive() {
    return 0;
}
// The opposite of BAK_IsWavEffectActive: with no wave running the effect counts as done, so both
// answers describe the same idle state.
int32_t BAK_IsWavEffectDone() {
    return 1;
}
void BAK_UpdateWavEffect() {}
void BAK_SetRipple(int32_t, int32_t, int32_t, int32_t) {}
void BAK_SetRippleSet(int32_t, int32_t, int32_t) {}
int32_t BAK_IsRippleActive() {
    return 0;
}
void BAK_SetRippleLost() {}
int32_t BAK_IsRippleLost() {
    return 0;
}
void BAK_DropRipple() {}
void BAK_UpdateRipple() {}
void BAK_SetScreenFade(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void BAK_SetFlash(int32_t, int32_t, int32_t, int32_t, int32_t) {}
// Stays 0 even right after BAK_SetScreenFade, which keeps nothing, so a wait for the end of a fade
// takes no frames.
int32_t BAK_IsScreenFading() {
    return 0;
}
// SCN_RunMainGame calls this once a frame whatever the game's state, so the symbol has to exist
// even while the body is empty.
void BAK_UpdateScreenFade() {}


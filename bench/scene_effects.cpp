// The per-frame update of the screen effects without composition: 200 falling petals, 200 ripple rings and
// a lens flare stepped together, as the main game steps them during an event.
//
// Goal: BM_EffectsFrame at most 50 us a frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_effect.h"
#include "engine/shell/services/config.h"
#include "engine/shell/images/grpdir.h"
#include "platform/system/debug.h"

namespace {

struct Effects {
    Effects() {
        plat::SetDebugSink([](std::string_view) {});
        DRW_Init(DSP_SCREEN_W, DSP_SCREEN_H);
        DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
        IMG_SetGrpDir("grp");
        SysConfig.frame = 60;
        // Petals: the whole table spawned and alive (the sheets need not load for the update).
        BAK_SetWeather(1, 1, 10, WEATHER_PARTICLES, 1);
        for (int32_t i = 0; i < WEATHER_PARTICLES; i++) {
            WeatherParticle& p = Weather.particles[i];
            p.alive = 1;
            p.variant = uint8_t(i % 6);
            p.x = float(i * 4);
            p.y = float(i * 3 - 100);
            p.sway = float(i % 3);
            p.fallSpeed = float(i % 3 + 1);
            p.phase = uint32_t(i);
        }
        Weather.spawned = WEATHER_PARTICLES;
        // Ripples: all 200 rings alive at a tilt.
        for (int32_t i = 0; i < RIPPLES; i++) BAK_SetRipple(i * 4, i * 3, 255, 200);
        BAK_SetLensFrea(0, 0, 1000);
    }
    // Keeps every effect running for ever: rings young, the flare inside its sweep.
    static void Rearm() {
        for (Ripple& r : Ripples.ripples)
            if (r.age >= 240) r.age = 0;
        if (LensFlare.counter >= 1900) LensFlare.counter = 0;
    }
};

Effects& TheEffects() {
    static std::unique_ptr<Effects> e(new Effects);
    return *e;
}

void BM_EffectsFrame(benchmark::State& state) {
    TheEffects();
    for (auto _ : state) {
        BAK_UpdateLensFrea();
        BAK_UpdateWeather();
        BAK_UpdateRipple();
        Effects::Rearm();
    }
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMicrosecond);

} // namespace

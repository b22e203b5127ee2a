// The per-frame step of a full chip scene: 50 parts (every work graphic in use) over a steadily scrolling
// map and 8 chip characters walking at a speed, without composition.
//
// Goal: CHR_UpdateChipBack plus CHR_UpdateChipChars (BM_ChipSceneFrame) at most 50 µs a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/chip.h"
#include "engine/shell/images/grpdir.h"
#include "platform/system/debug.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/platform/tempdir.h"
#include "platform/system/gcc_restrict.h"

namespace {

std::string Two(int v) {
    // GCC 12 reads this inlined join as an overlapping copy (see gcc_restrict.h).
    ORR_GCC_RESTRICT_OFF
    return (v < 10 ? "0" : "") + std::to_string(v);
    ORR_GCC_RESTRICT_ON
}

// A sprite file of one empty pattern and 64 animations that show it (areas play the animation of their
// own number).
std::vector<uint8_t> Sprite() {
    tk::AniSpec s;
    s.patterns.resize(1);
    tk::AniSeq a;
    a.ops = {tk::Show(0, 2), tk::End()};
    s.animations.assign(64, a);
    return tk::BuildAni(s);
}

struct Scene {
    tk::TempGameDir dir;
    Scene() {
        plat::SetDebugSink([](std::string_view) {});
        DRW_Init(800, 600);
        DSP_InitSprite(800, 600);
        IMG_SetGrpDir("grp");
        for (int n = 0; n < CHIP_PARTS; n++) dir.WriteFile("game/grp/tb030" + Two(n) + ".ani", Sprite());
        for (int c = 0; c < CHIP_CHARS; c++) dir.WriteFile("game/grp/tc" + Two(c) + "00001.ani", Sprite());
        CHR_SetChipBack(3, 0, 0, 0, 0);
        // Parts of one graphic each, at several parallax depths, some repeating far beyond the row.
        for (int n = 0; n < CHIP_PARTS; n++)
            CHR_SetChipParts(n, n * 37 % 800, n * 7, 64, 48, 0, n % 3 == 0 ? 1000 : 1, 25 * (n % 5), 0, n % 4,
                             0, 0);
        for (int c = 0; c < CHIP_CHARS; c++) {
            CHR_SetChipChar(c, "1", 100 * c, 200, 1, 0, 0);
            CHR_SetChipCharMoveSpeed(c, 50 + 10 * c, 0, 0);
        }
        CHR_SetChipScrollSpeed(120, 0, 0);
    }
};

Scene& TheScene() {
    static std::unique_ptr<Scene> s(new Scene);
    return *s;
}

void BM_ChipSceneFrame(benchmark::State& state) {
    TheScene();
    for (auto _ : state) {
        CHR_UpdateChipBack();
        CHR_UpdateChipChars();
        // The scroll and the walks start over every 300 frames, so the row keeps its parts.
        if (Chip.x > 360.0f) {
            Chip.x = 0.0f;
            for (ChipChar& c : ChipChars) c.x -= 360.0f;
        }
    }
    // What the frame placed: the part repeats inside the row and the characters.
    int32_t shown = 0;
    for (int32_t g = 1; g <= 75; g++) shown += DSP_GetGraphicDisp(g);
    state.counters["shown"] = shown;
}
BENCHMARK(BM_ChipSceneFrame)->Unit(benchmark::kMicrosecond);

} // namespace

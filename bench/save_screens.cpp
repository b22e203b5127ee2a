// Saving and the save list on a running scene (a background, a waiting script, a message).
//
// Goals: the whole save (BM_WriteSaveSlot) under 16 ms, one frame at 60 fps, printed apart as the header
// with its thumbnail (BM_SaveHeader), the capture of script and scene (BM_SaveCapture) and the write of the
// file (BM_SaveWrite); the rebuild of a slot (BM_LoadRebuild) under 100 ms; a page of ten used cells
// (BM_DrawSaveList) under 16 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/services/state.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/engine/system_pictures.h"
#include "testkit/platform/tempdir.h"

namespace {

struct Fixture {
    tk::TempGameDir dir{"orr-bench-save"};
    Fixture() {
        plat::SetDebugSink([](std::string_view) {});
        tk::ResetScene();
        for (const auto& [name, bytes] : tk::SystemScreenPictures()) dir.WriteFile("game/grp/" + name, bytes);
        tk::BmpSpec back;
        back.width = 800;
        back.height = 600;
        back.pixels = tk::RandomBytes(800 * 600 * 3, 7);
        dir.WriteFile("game/bak/b010000.bmp", tk::BuildBmp(back));
        dir.MakeDir("game/sdt");
        const tk::SdtBuilder b = tk::WaitingScript();
        b.WriteFile(dir.Join("game/sdt/EV_0301MORNING.sdt"));
        LNG_SetScriptArchive("sdt");
        LNG_BindContext(&MainContext);
        LNG_LoadScript("EV_0301MORNING.sdt");
        LNG_RunFrame(&MainContext);
        ScriptFlags[0] = 3;
        ScriptFlags[1] = 1;
        BAK_SetBack(100, 0, 0, -1, 0, 0, 0, 128);
        DSP_CaptureScreen(190, 24);
        DSP_CreateBmp(190, IMG_FORMAT_F, 800, 600);
        MES_SetMessage("A LINE OF THE MESSAGE THAT WAITS FOR THE READER", 0);
        for (int32_t s = 0; s < 10; s++) SCN_WriteSaveSlot(s);
    }
};

Fixture& TheFixture() {
    static std::unique_ptr<Fixture> f(new Fixture);
    return *f;
}

void BM_WriteSaveSlot(benchmark::State& state) {
    TheFixture();
    for (auto _ : state) SCN_WriteSaveSlot(20);
}
BENCHMARK(BM_WriteSaveSlot)->Unit(benchmark::kMillisecond);

void BM_SaveHeader(benchmark::State& state) {
    TheFixture();
    for (auto _ : state) SCN_BuildSaveHeader();
}
BENCHMARK(BM_SaveHeader)->Unit(benchmark::kMillisecond);

void BM_SaveCapture(benchmark::State& state) {
    TheFixture();
    SaveState s;
    for (auto _ : state) {
        SCN_CaptureScriptState();
        SCN_CaptureGameState(s);
        benchmark::DoNotOptimize(s.Bytes());
    }
}
BENCHMARK(BM_SaveCapture)->Unit(benchmark::kMillisecond);

void BM_SaveWrite(benchmark::State& state) {
    TheFixture();
    const std::string image(size_t(SAVE_SLOT_BYTES), 'x');
    for (auto _ : state) FIL_WriteFile("save_21.sav", image.data(), SAVE_SLOT_BYTES);
}
BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond);

void BM_LoadRebuild(benchmark::State& state) {
    TheFixture();
    for (auto _ : state) SCN_ReadSaveSlot(0);
}
BENCHMARK(BM_LoadRebuild)->Unit(benchmark::kMillisecond);

void BM_DrawSaveList(benchmark::State& state) {
    TheFixture();
    SaveList.newest = 0;
    SCN_OpenSaveList(1, 66, 153, 34, 113, 14, 1, 0);
    for (auto _ : state) SCN_DrawSaveList();
    SCN_CloseSaveList();
}
BENCHMARK(BM_DrawSaveList)->Unit(benchmark::kMillisecond);

} // namespace

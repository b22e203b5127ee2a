// Sprite files: any bytes load or are refused whole, and a loaded area's animations run and draw for a
// while without leaving their scripts, patterns or images.
#include <cstdlib>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/display/tables.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/grpdir.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/engine/image_builder.h"

namespace {

// Borrowed from the fuzzer for one input, so both must be set before DSP_LoadSprite asks
// FromMemory for the file.
const uint8_t* g_data = nullptr;
size_t g_size = 0;
std::vector<uint8_t> g_image;

// The sprite file from the input; its images are one small 8-bit picture.
int FromMemory(const char*, const char* name, FilBuffer& out) {
    const std::string n = name ? name : "";
    // Any other name, even an empty one, gets the picture, so image names mangled by the input
    // still find an image.
    if (n == "f.ani")
        out.Assign(g_data, g_size);
    else
        out.Assign(g_image.data(), g_image.size());
    return int(out.size());
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::SetDebugSink([](std::string_view) {});
    IMG_SetGrpDir("fuzz-missing-folder");
    // The steps are cleared before FromMemory goes in, so that lookups are answered from memory.
    FIL_ResetLookupSteps();
    FIL_InsertLookupStep(FromMemory);
    DRW_BuildTables(DrwTables);
    DRW_SetScreenClip(0, 0, DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
    tk::BmpSpec s;
    s.width = 4;
    s.height = 4;
    s.bits = 8;
    // 256 palette entries of four bytes; the 16 pixels below are 4 by 4, all of index 1.
    s.palette.assign(1024, 7);
    s.pixels.assign(16, 1);
    g_image = tk::BuildBmp(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    g_data = data;
    g_size = size;
    plat::host::ClearBoxScript();
    const int32_t ok = DSP_LoadSprite(3, "f.ani", -1, nullptr, 256);
    const AnimeStruct* a = DSP_AnimeStructRecord(3);
    // The result and the area's own flag must agree: a refused file may not leave the area marked
    // as loaded.
    if (ok != int32_t(a->loaded)) std::abort();
    if (ok) {
        if (a->imageCount > DSP_SPRITE_AREA_IMAGES) std::abort();
        static BmpF target;
        // Kept from one input to the next, so it is created only while it has no pixels.
        if (!target.pixels) IMG_CreateF(&target, 64, 48);
        for (int32_t anim = 0; anim < int32_t(a->animations.size()) && anim < 4; ++anim) {
            // An animation the loaded area lists must yield a control; the cap of four bounds the
            // time one input takes.
            const int32_t c = DSP_CreateAnimeControl(3, anim, 1, anim & 1, anim == 0 ? 0 : 2, 1);
            if (c < 0) std::abort();
            // Three updates: both rates, both drawing flags, and a script well into its loops.
            for (int f = 0; f < 3; ++f) {
                // Frames 0, 1 and 2 update with 60, 30, 60 and draw with flags 0, 0x10, 0.
                DSP_UpdateAnimeAll(f & 1 ? 30 : 60, 0);
                DSP_DrawAnime(&target, 24, c, 20, 20, 128, 128, 128, nullptr, 0, f & 1 ? 0x10 : 0, 0);
            }
            DSP_FreeAnimeControl(c);
        }
        // Copied while area 3 is still loaded, as it is the source.
        DSP_CopySprite(4, 3, nullptr, 256, 64, 64, 64);
    }
    // Runs for refused files too, so no area carries over into the next input.
    DSP_FreeAnimeStructAll();
    plat::host::ClearBoxScript();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    tk::AniSpec s;
    for (int i = 0; i < 2; ++i) {
        tk::AniPattern p;
        tk::AniPart q;
        q.x = int16_t(i * 3);
        p.parts.push_back(q);
        p.flags = i ? 0x10 : 0;
        p.zoomOn = 1;
        p.zoom = 150;
        s.patterns.push_back(p);
    }
    tk::AniSeq a;
    a.ops = {tk::LoopBegin(2), tk::Show(0, 3, 5), tk::Show(1, 0), tk::LoopEnd(), tk::End()};
    s.animations.push_back(a);
    // A loop with an empty body: this script reaches its end without showing a pattern.
    a.ops = {tk::LoopBegin(0), tk::LoopEnd(), tk::End()};
    s.animations.push_back(a);
    s.images = {"a.bmp"};
    seeds.push_back(tk::BuildAni(s));
    // Three images under one name, against the single image of the first seed.
    s.images.assign(3, "b.bmp");
    seeds.push_back(tk::BuildAni(s));
    return seeds;
}

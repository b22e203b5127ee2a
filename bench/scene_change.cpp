// The scene-change hitch and the redraw when a character starts moving, at 800 x 600 on a 24-bit picture,
// with eight idle standing characters carried into the new picture.
//
// Goals: the eight paints (BM_EightPaints) no slower than pixman OVER a8r8g8b8 -> r8g8b8 of the same eight
// frames (BM_Pixman_EightOver); the whole change (BM_SceneChange) under 60 ms; the clean-copy restore
// (BM_CleanCopy) within 1.5x memcpy of the same 1,440,000 bytes (BM_Memcpy1440000).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#if __has_include(<pixman.h>)
#include <pixman.h>
// Defined just where the pixman header is found, so a machine without it still builds the file and
// merely lacks BM_Pixman_EightOver.
#define ORR_HAVE_PIXMAN 1
#endif

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/chr.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/slot.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

tk::ImageBytes Back(uint8_t grey) {
    tk::BmpSpec s;
    s.width = kW;
    s.height = kH;
    s.bits = 24;
    s.pixels.assign(size_t(kW) * kH * 3, grey);
    return tk::BuildBmp(s);
}
// Character picture: an opaque band with soft edges, transparent elsewhere.
tk::ImageBytes Character(int32_t seed) {
    tk::TgaSpec s;
    s.width = kW;
    s.height = kH;
    s.bits = 32;
    s.topDown = true;
    // The zero fill makes the whole picture transparent, and the loop below then writes only
    // columns 250 to 549.
    s.pixels.assign(size_t(kW) * kH * 4, 0);
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 250; x < 550; x++) {
            uint8_t* p = &s.pixels[(size_t(y) * kW + x) * 4];
            p[0] = uint8_t(seed * 30);
            p[1] = uint8_t(x);
            p[2] = uint8_t(y);
            // Alpha is 128 in the 20 columns at each side (250 to 269 and 530 to 549) and 255 in
            // the 260 between, so a paint meets transparent, blended and opaque pixels in one row.
            p[3] = x < 270 || x >= 530 ? 128 : 255;
        }
    return tk::BuildTga(s);
}

// The member dir is built before the constructor's body runs, so the folder exists when the
// pictures are written. They have to be there before BAK_SetBack and CHR_SetChar ask for them.
struct Scene {
    tk::TempGameDir dir;
    Scene() {
        plat::SetDebugSink([](std::string_view) {});
        DRW_Init(kW, kH);
        DSP_InitSprite(kW, kH);
        IMG_SetGrpDir("grp");
        DSP_SetGlobalBright(128, 128, 128);
        dir.WriteFile("game/bak/b200000.bmp", Back(90));
        dir.WriteFile("game/bak/b200001.bmp", Back(160));
        for (int c = 1; c <= 8; c++)
            dir.WriteFile("game/grp/c00" + std::to_string(c) + "00001.tga", Character(c));
        BAK_SetBackColor(128, 128, 128);
        BAK_SetBack(2000, 0, 0, -1, 0, 0, 0, 128);
        for (int c = 1; c <= 8; c++) CHR_SetChar(c, 1, c, c % 5, -1, 128, 256, 0);
        CHR_UpdateChars();
    }
};

// Built on the first call, outside the timed loops, and then shared: what one benchmark changes in
// the scene is still there when the next one starts.
Scene& TheScene() {
    static std::unique_ptr<Scene> s(new Scene);
    return *s;
}

void BM_SceneChange(benchmark::State& state) {
    TheScene();
    // The constructor leaves 2000 as the background, so the run starts with 2001 and then
    // alternates. Asking for the same number twice in a row would not measure a change of picture.
    int32_t n = 2001;
    for (auto _ : state) {
        BAK_SetBack(n, 0, 0, -1, 1, 0, 0, 128);
        n = n == 2001 ? 2000 : 2001;
    }
}
BENCHMARK(BM_SceneChange)->Unit(benchmark::kMillisecond);

void BM_EightPaints(benchmark::State& state) {
    TheScene();
    for (auto _ : state)
        for (int32_t i = 0; i < 8; i++) DSP_DrawGraphicToBmp(76 + i, 0, 24);
}
BENCHMARK(BM_EightPaints)->Unit(benchmark::kMillisecond);

void BM_RedrawOnMove(benchmark::State& state) {
    TheScene();
    for (auto _ : state) {
        CHR_SetCharLocate(1, 2, 10);
        CHR_UpdateChars();
        state.PauseTiming();
        // With the timer stopped, slot 0 is put back by hand to state 0 and locate 1 and updated
        // once more. Without this the next round would ask for locate 2 with the character already
        // sent there, and the timed part would no longer be the start of a move.
        CharSlots[0].state = 0;
        CharSlots[0].locate = 1;
        CHR_UpdateChars();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RedrawOnMove)->Unit(benchmark::kMillisecond);

void BM_CleanCopy(benchmark::State& state) {
    TheScene();
    for (auto _ : state) DSP_CopyBmp(0, 8);
    // 800 * 600 * 3 = 1,440,000 bytes an iteration, the same count as BM_Memcpy1440000, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
}
BENCHMARK(BM_CleanCopy);

void BM_Memcpy1440000(benchmark::State& state) {
    // Both vectors are written when they are constructed, so the first touch of their pages falls
    // outside the timed loop.
    std::vector<uint8_t> a(size_t(kW) * kH * 3, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_Memcpy1440000);

#if defined(ORR_HAVE_PIXMAN)
void BM_Pixman_EightOver(benchmark::State& state) {
    std::vector<uint8_t> dstBits(size_t(kW) * kH * 3 + 4, 90);
    std::vector<uint32_t> srcBits(size_t(kW) * kH, 0);
    // The same columns and alpha steps as in Character, so OVER meets the same share of
    // transparent, half-covered and opaque pixels.
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 250; x < 550; x++)
            srcBits[size_t(y) * kW + x] =
                (x < 270 || x >= 530 ? 0x80000000u : 0xFF000000u) | uint32_t(x) << 8 | y;
    // pixman takes the stride in bytes and wants a multiple of four; 800 * 3 = 2400 meets that
    // without padding the rows.
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(dstBits.data()), kW * 3);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    for (auto _ : state)
        for (int i = 0; i < 8; i++)
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    // The unref frees only the image objects; the pixels stay owned by the two vectors, which must
    // outlive them.
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman_EightOver)->Unit(benchmark::kMillisecond);
#endif

} // namespace

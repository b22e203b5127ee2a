// Sprites and streamed frames: decoding one streamed frame into the 800 x 600 screen (packed, raw, and a
// packed 400 x 300 frame doubled), each beside a memcpy of the same 1,440,000 output bytes; the animation
// clock with 256 playing controls; and a frame of 32 sprite graphics of four 64 x 64 palette parts each
// (key -2), beside the same 128 parts drawn directly with the palette blitter.
//
// Goals: packed 800 x 600 at most 2 ms, raw at most 1 ms, packed 400 x 300 doubled at most 2 ms;
// DSP_UpdateAnimeAll over 256 controls at most 50 us; the sprite frame at most 1.1x the direct draws.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/onto24/palette.h"
#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_blit.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/shell/images/bmpanime.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/img.h"
#include "platform/system/debug.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/stream_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

// Indices in diagonal bands of 8 pixels with a dot every 37: long runs that pack, but not into nothing.
std::vector<uint8_t> Picture(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p[size_t(y) * w + x] = uint8_t((x / 8 + y / 8) * 3 + ((x * y) % 37 == 0));
    return p;
}

struct Folder {
    tk::TempGameDir dir;
    Folder() {
        plat::SetDebugSink([](std::string_view line) {
            if (std::getenv("BENCH_DEBUG")) std::fprintf(stderr, "%.*s", int(line.size()), line.data());
        });
        EnsureTables();
        DRW_Init(kW, kH);
        DSP_InitSprite(kW, kH);
        DSP_RestoreBlitTable();
        IMG_SetGrpDir("grp");
        dir.WriteFile("game/grp/.keep", "");
        dir.WriteFile("game/mov/.keep", "");
    }
};
Folder& TheFolder() {
    static std::unique_ptr<Folder> f(new Folder);
    return *f;
}

// A stream of one frame, opened and read once, so that its data sits in the slot's buffer.
struct OneFrame {
    int32_t slot = -1;
    int32_t length = 0;
    OneFrame(const char* name, int w, int h, bool packed) {
        TheFolder();
        tk::StreamSpec s;
        s.width = w;
        s.height = h;
        tk::StreamFrame f;
        f.palette = tk::RampPalette();
        f.indices = Picture(w, h);
        f.packed = packed;
        s.frames.push_back(f);
        const std::vector<uint8_t> bytes = tk::BuildStream(s);
        length = int32_t(bytes.size() - 24);
        TheFolder().dir.WriteFile(std::string("game/mov/") + name, bytes);
        slot = IMG_OpenBmpAnime((std::string("mov/") + name).c_str());
        BmpF scratch{};
        IMG_CreateF(&scratch, packed && w < kW ? 2 * w : w, packed && w < kW ? 2 * h : h);
        IMG_ReadBmpAnimeFrame(slot, &scratch, 24, w < kW, 1, 1);
        IMG_FreeF(&scratch);
    }
    ~OneFrame() { IMG_CloseBmpAnime(slot); }
};

void Decode(benchmark::State& state, const char* name, int w, int h, bool packed) {
    OneFrame one(name, w, h, packed);
    if (one.slot < 0) {
        state.SkipWithError("the stream did not open");
        return;
    }
    BmpF screen{};
    IMG_CreateF(&screen, kW, kH);
    for (auto _ : state) {
        IMG_DecodeBmpAnimeFrame(one.slot, &screen, 24, w < kW, one.length);
        benchmark::DoNotOptimize(screen.pixels[0]);
        benchmark::ClobberMemory();
    }
    IMG_FreeF(&screen);
    Rate(state, int64_t(kW) * kH);
}

void BM_StreamPacked800x600(benchmark::State& state) {
    Decode(state, "p800.bma", kW, kH, true);
}
BENCHMARK(BM_StreamPacked800x600)->Unit(benchmark::kMicrosecond);

void BM_StreamRaw800x600(benchmark::State& state) {
    Decode(state, "r800.bma", kW, kH, false);
}
BENCHMARK(BM_StreamRaw800x600)->Unit(benchmark::kMicrosecond);

void BM_StreamPacked400x300Doubled(benchmark::State& state) {
    Decode(state, "p400.bma", kW / 2, kH / 2, true);
}
BENCHMARK(BM_StreamPacked400x300Doubled)->Unit(benchmark::kMicrosecond);

// The reference: the screen's bytes copied once.
void BM_MemcpyScreen(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kW) * kH * 3, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(kW) * kH);
}
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

// A sprite area of one pattern of four 64 x 64 parts of an 8-bit image with an alpha plane, and 8
// animations that loop over show ops of different lengths.
constexpr int kPart = 64;
int32_t LoadArea(int32_t area) {
    static const bool written = [] {
        tk::BmpSpec b;
        b.width = 2 * kPart;
        b.height = 2 * kPart;
        b.bits = 8;
        b.palette = tk::RampPalette();
        b.pixels.resize(size_t(b.width) * b.height);
        b.alpha.resize(b.pixels.size());
        for (size_t i = 0; i < b.pixels.size(); i++) {
            b.pixels[i] = uint8_t(i * 7);
            b.alpha[i] = uint8_t(i % 5 == 0 ? 0 : i % 5 == 1 ? 128 : 255);
        }
        TheFolder().dir.WriteFile("game/grp/sprite.bmp", tk::BuildBmp(b));
        tk::AniSpec s;
        tk::AniPattern pattern;
        for (int i = 0; i < 4; i++) {
            tk::AniPart part;
            part.key = -2; // through the alpha plane
            part.sx = int16_t(i % 2 * kPart);
            part.sy = int16_t(i / 2 * kPart);
            part.w = part.h = kPart;
            part.x = part.sx;
            part.y = part.sy;
            pattern.parts.push_back(part);
        }
        s.patterns = {pattern, pattern};
        for (int a = 0; a < 8; a++) {
            tk::AniSeq seq;
            seq.ops = {tk::LoopBegin(3), tk::Show(0, uint16_t(2 + a)), tk::Show(1, 3), tk::LoopEnd(),
                       tk::End()};
            s.animations.push_back(seq);
        }
        s.images = {"sprite.bmp"};
        return TheFolder().dir.WriteFile("game/grp/sprite.ani", tk::BuildAni(s));
    }();
    (void)written;
    return DSP_LoadSprite(area, "sprite.ani", -1, nullptr, 256);
}

void BM_UpdateAnimeAll256(benchmark::State& state) {
    TheFolder();
    if (LoadArea(0) != 1) {
        state.SkipWithError("the sprite did not load");
        return;
    }
    std::vector<int32_t> controls;
    for (int i = 0; i < 256; i++) controls.push_back(DSP_CreateAnimeControl(0, i % 8, 1, 1, 0, 0));
    for (auto _ : state) DSP_UpdateAnimeAll(60, 0);
    for (int32_t k : controls) DSP_FreeAnimeControl(k);
    DSP_ResetSprite(0);
}
BENCHMARK(BM_UpdateAnimeAll256)->Unit(benchmark::kMicrosecond);

constexpr int kGraphics = 32;
int PosX(int i) {
    return i % 8 * 96;
}
int PosY(int i) {
    return i / 8 * 140;
}

void BM_SpriteFrame32x4Parts(benchmark::State& state) {
    TheFolder();
    if (LoadArea(1) != 1) {
        state.SkipWithError("the sprite did not load");
        return;
    }
    std::vector<int32_t> controls;
    for (int i = 0; i < kGraphics; i++) controls.push_back(DSP_CreateAnimeControl(1, 0, 1, 1, 0, 0));
    DSP_UpdateAnimeAll(60, 0); // past the loop begin to the first shown pattern
    BmpF frame{};
    tk::RandomF(&frame, kW, kH, 3);
    {
        const std::vector<uint8_t> before(frame.pixels, frame.pixels + size_t(kW) * kH * 3);
        DSP_DrawAnime(&frame, 24, controls[0], 0, 0, 128, 128, 128, nullptr, 0, 0, 0);
        if (std::memcmp(before.data(), frame.pixels, before.size()) == 0) {
            state.SkipWithError("the sprite drew nothing");
            return;
        }
    }
    for (auto _ : state) {
        for (int i = 0; i < kGraphics; i++)
            DSP_DrawAnime(&frame, 24, controls[size_t(i)], PosX(i), PosY(i), 128, 128, 128, nullptr, 0, 0, 0);
        benchmark::DoNotOptimize(frame.pixels[0]);
        benchmark::ClobberMemory();
    }
    for (int32_t k : controls) DSP_FreeAnimeControl(k);
    DSP_ResetSprite(1);
    IMG_FreeF(&frame);
    Rate(state, int64_t(kGraphics) * 4 * kPart * kPart);
}
BENCHMARK(BM_SpriteFrame32x4Parts)->Unit(benchmark::kMicrosecond);

// The same 128 parts, straight through the palette blitter.
void BM_DirectFB128Parts(benchmark::State& state) {
    EnsureTables();
    BmpF frame{};
    tk::RandomF(&frame, kW, kH, 3);
    BmpB src{};
    tk::RandomB(&src, 2 * kPart, 2 * kPart, true, 4);
    std::vector<DrawParam> draws;
    for (int i = 0; i < kGraphics; i++)
        for (int p = 0; p < 4; p++) {
            const int sx = p % 2 * kPart, sy = p / 2 * kPart;
            draws.push_back(DRW_MakeParamSimple(DRW_FMT_F, &frame, PosX(i) + sx, PosY(i) + sy, kPart, kPart,
                                                DRW_FMT_B, &src, sx, sy, kPart, kPart, 128, 128, 128, -2,
                                                DrawClip::Of({0, 0, kW, kH}), 0, 0));
        }
    for (auto _ : state) {
        for (const DrawParam& p : draws) DRW_DrawBMP_FB(p, 0);
        benchmark::DoNotOptimize(frame.pixels[0]);
        benchmark::ClobberMemory();
    }
    IMG_FreeF(&frame);
    Rate(state, int64_t(kGraphics) * 4 * kPart * kPart);
}
BENCHMARK(BM_DirectFB128Parts)->Unit(benchmark::kMicrosecond);

} // namespace

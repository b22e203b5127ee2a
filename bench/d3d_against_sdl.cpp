// The mini-game's rasteriser against SDL's software renderer drawing the same frame's quads into an 800 x 600
// 32-bit frame in the same run: an opaque background stretched from its texture, 400 tinted sprites (half
// one to one, half stretched; blended over the frame, one in ten added to it) and 200 blended glyphs, all
// point-sampled (SDL's triangles have no filter). The project draws through its device's quads, SDL through
// SDL_RenderGeometry on a software renderer over an SDL_Surface, each frame flushed. Every iteration is a
// round of one frame each (bench/taking_turns.h, turns of one), the order turning every round; the counters
// are each one's mean microseconds a frame (project_us, sdl_us), the median of the rounds' ratios (ratio) and
// the rounds' lowest, worse quartile and highest ratios (ratio_min, ratio_q3, ratio_max).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/raster_level.h"
#include "bench/taking_turns.h"
#include "platform/d3d/d3d.h"

namespace {

using namespace plat::d3d;

constexpr int kW = 800, kH = 600, kTex = 512;

enum Mode { kOpaque, kBlended, kAdded };

// One quad of the frame: its texture (0 background, 1 sprites, 2 glyphs), place, texture corners, tint and
// how it meets the frame.
struct FrameQuad {
    int texture;
    float x, y, w, h, u0, v0, u1, v1;
    uint32_t colour;
    Mode mode;
};

std::vector<FrameQuad> MakeFrame() {
    std::vector<FrameQuad> quads;
    quads.push_back({0, 0, 0, kW, kH, 0, 0, 1, 1, 0xFFFFFFFF, kOpaque});
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
        const float x = float(rng() % 780), y = float(rng() % 580);
        const uint32_t colour = 0x80FFFFFFu | (rng() & 0x7F7F7F);
        const float u = float(i % 16) / 16.0f, v = float(i / 16 % 16) / 16.0f, size = i % 2 ? 40.0f : 32.0f;
        quads.push_back(
            {1, x, y, size, size, u, v, u + 1.0f / 16, v + 1.0f / 16, colour, i % 10 ? kBlended : kAdded});
    }
    for (int i = 0; i < 200; ++i) {
        const float x = float(rng() % 790), y = float(rng() % 580);
        const float u = float(i % 64) / 64.0f, v = float(i / 64) / 32.0f;
        quads.push_back({2, x, y, 8, 16, u, v, u + 1.0f / 64, v + 1.0f / 32, 0xFFFFFFFF, kBlended});
    }
    return quads;
}

std::vector<uint32_t> TexturePixels(uint32_t seed) {
    std::vector<uint32_t> px(size_t(kTex) * kTex);
    std::mt19937 rng(seed);
    for (uint32_t& p : px) p = rng();
    return px;
}

// The project's device and textures.
struct Project {
    Project(const std::vector<uint32_t>* pixels) {
        dev = bench::MakeFrameDevice(); // kW x kH
        for (int t = 0; t < 3; ++t) {
            dev->CreateTexture(kTex, kTex, 1, 0, kFmtA8R8G8B8, kPoolManaged, &textures[t]);
            LockedRect lr;
            textures[t]->LockRect(0, &lr, nullptr, 0);
            for (int y = 0; y < kTex; ++y)
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch,
                            pixels[t].data() + size_t(y) * kTex, size_t(kTex) * 4);
            textures[t]->UnlockRect(0);
        }
        dev->SetVertexShader(kFvfTextured);
        dev->SetTextureStageState(0, kTssColorOp, kTopModulate);
        dev->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
        dev->SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
        dev->SetTextureStageState(0, kTssMagFilter, kFilterPoint);
        dev->SetTextureStageState(0, kTssMinFilter, kFilterPoint);
    }
    ~Project() {
        dev->SetTexture(0, nullptr);
        for (Texture* t : textures) t->Release();
        dev->Release();
    }
    void Draw(const std::vector<FrameQuad>& quads) {
        for (const FrameQuad& q : quads) {
            dev->SetTexture(0, textures[q.texture]);
            dev->SetRenderState(kRsAlphaBlendEnable, q.mode != kOpaque);
            dev->SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
            dev->SetRenderState(kRsDestBlend, q.mode == kAdded ? kBlendOne : kBlendInvSrcAlpha);
            const float x = q.x - 0.5f, y = q.y - 0.5f;
            const TexturedVertex v[4] = {{x, y, 1, 1, q.colour, q.u0, q.v0},
                                         {x + q.w, y, 1, 1, q.colour, q.u1, q.v0},
                                         {x, y + q.h, 1, 1, q.colour, q.u0, q.v1},
                                         {x + q.w, y + q.h, 1, 1, q.colour, q.u1, q.v1}};
            dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(TexturedVertex));
        }
        benchmark::DoNotOptimize(dev->BackBuffer().pixels[0]);
    }
    SoftDevice* dev;
    Texture* textures[3] = {};
};

// SDL's software renderer over a surface of the frame's size, a texture a picture and mode.
struct Sdl {
    explicit Sdl(const std::vector<uint32_t>* pixels) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (!renderer) return;
        for (int t = 0; t < 3; ++t)
            for (int m = 0; m < 3; ++m) {
                SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                     SDL_TEXTUREACCESS_STATIC, kTex, kTex);
                SDL_UpdateTexture(tex, nullptr, pixels[t].data(), kTex * 4);
                const SDL_BlendMode modes[] = {SDL_BLENDMODE_NONE, SDL_BLENDMODE_BLEND, SDL_BLENDMODE_ADD};
                SDL_SetTextureBlendMode(tex, modes[m]);
                textures[t][m] = tex;
            }
    }
    ~Sdl() {
        for (auto& row : textures)
            for (SDL_Texture* t : row)
                if (t) SDL_DestroyTexture(t);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    void Draw(const std::vector<FrameQuad>& quads) {
        static const int indices[6] = {0, 1, 2, 1, 3, 2};
        for (const FrameQuad& q : quads) {
            const SDL_Color c{uint8_t(q.colour >> 16), uint8_t(q.colour >> 8), uint8_t(q.colour),
                              uint8_t(q.colour >> 24)};
            const SDL_Vertex v[4] = {{{q.x, q.y}, c, {q.u0, q.v0}},
                                     {{q.x + q.w, q.y}, c, {q.u1, q.v0}},
                                     {{q.x, q.y + q.h}, c, {q.u0, q.v1}},
                                     {{q.x + q.w, q.y + q.h}, c, {q.u1, q.v1}}};
            SDL_RenderGeometry(renderer, textures[q.texture][q.mode], v, 4, indices, 6);
        }
        SDL_RenderFlush(renderer);
        benchmark::DoNotOptimize(static_cast<uint32_t*>(surface->pixels)[0]);
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* textures[3][3] = {};
};

void BM_FrameAgainstSdl(benchmark::State& state) {
    SetRasterSimdLimit(int(state.range(0)));
    if (RasterSimdLevel() != state.range(0)) {
        state.SkipWithError("level not on this processor");
        bench::RestoreRunLevel();
        return;
    }
    const std::vector<uint32_t> pixels[3] = {TexturePixels(1), TexturePixels(2), TexturePixels(3)};
    const std::vector<FrameQuad> quads = MakeFrame();
    Project project(pixels);
    Sdl sdl(pixels);
    if (!sdl.renderer) {
        state.SkipWithError("no SDL software renderer");
        bench::RestoreRunLevel();
        return;
    }
    project.Draw(quads); // the first frames page everything in
    sdl.Draw(quads);
    bench::TakingTurns turns(1);
    for (auto _ : state) turns.Iteration([&] { project.Draw(quads); }, [&] { sdl.Draw(quads); });
    turns.Report(state, "project_us", "sdl_us");
    turns.ReportRatios(state);
    bench::RestoreRunLevel();
}
BENCHMARK(BM_FrameAgainstSdl)->Arg(kSimdAvx2)->Arg(kSimdSsse3)->Unit(benchmark::kMillisecond);

} // namespace

// Frame composition costs: an empty frame (the record scan alone), one full-screen 24-bit graphic beside a
// direct blit of the same image, a keyed frame, the typical frame (a background, two 400 x 600 characters
// with alpha, a 760 x 180 window with alpha and three lines of 20 outlined characters) whole and as its
// composition and its text apart (and at the SSSE3, AVX2 and AVX-512 levels), frames of 1, 8 and 32 alpha
// graphics, and the full-screen scaling of the present beside a plain copy of the same bytes.
// ORR_SIMD_LIMIT caps the vector level of the whole run (bench/blit_bench.h), PIXMAN_DISABLE pixman's.
//
// TypicalAlphaFramePixman composes the same frame with pixman on an x8r8g8b8 frame of the same size: the
// background as SRC of its pixels, the two characters and the window as OVER of their premultiplied
// pixels (a8r8g8b8), and each character of the text as OVER of a solid colour through an a8 mask of its
// glyph's coverages, the rim first. TypicalAlphaFramePaired draws the two in the same iterations and
// reports each one's time, for their ratio round by round.
//
// Goals: the typical frame at most 0.5x pixman's time at AVX2 and 0.7x at SSE2; on a quiet core at or under
// 250 us at AVX2 and 350 us at SSSE3.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/onto24/plain.h"
#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/script/text/glyphmap.h"
#include "engine/script/text/txt_render.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/font_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr int32_t kW = DSP_SCREEN_W, kH = DSP_SCREEN_H;

BmpF& Screen() {
    static BmpF screen = [] {
        plat::SetDebugSink([](std::string_view) {});
        DRW_BuildTables(DrwTables);
        DRW_SetScreenClip(0, 0, kW, kH);
        BmpF s;
        IMG_CreateF(&s, kW, kH);
        return s;
    }();
    return screen;
}

void Fill(int32_t slot, int32_t w, int32_t h, uint8_t seed) {
    DSP_CreateBmp(slot, IMG_FORMAT_F, w, h);
    BmpF& f = DSP_SlotRecord(slot)->f;
    for (size_t i = 0; i < IMG_SizeF(&f); ++i) f.pixels[i] = uint8_t(i * 13 + seed);
}

void EmptyFrame(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    for (auto _ : state) DSP_RenderFrame(&s, 24, 0, 0, 1);
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

void OneFullScreenGraphic(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    for (auto _ : state) DSP_RenderFrame(&s, 24, 0, 0, 1);
    DSP_ResetModuleForTests();
}
BENCHMARK(OneFullScreenGraphic)->Unit(benchmark::kMicrosecond);

void DirectBlitOfTheSameImage(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    BmpF* src = &DSP_SlotRecord(1)->f;
    for (auto _ : state) {
        DrawParam p =
            DRW_MakeParam(DRW_FMT_F, ImageRef(&s), 0, 0, kW, kH, DRW_FMT_F, ImageRef(src), 0, 0, kW, kH, 0,
                          ImageRef(), 0, 0, 0, 0, 128, 128, 128, -1, DrawClip::OfScreen(), 0, 0, 0, 0);
        benchmark::DoNotOptimize(DRW_DrawBMP_FF(p, 0));
    }
    DSP_ResetModuleForTests();
}
BENCHMARK(DirectBlitOfTheSameImage)->Unit(benchmark::kMicrosecond);

// A 32-bit slot of a standing-character-like picture: a third transparent, a third opaque, a third edge.
void FillAlpha(int32_t slot, int32_t w, int32_t h, uint32_t seed) {
    DSP_CreateBmp(slot, IMG_FORMAT_T, w, h);
    BmpT& t = DSP_SlotRecord(slot)->t;
    BmpT pic;
    tk::MixedAlphaT(&pic, w, h, seed);
    std::memcpy(t.pixels, pic.pixels, IMG_SizeT(&t));
    IMG_FreeT(&pic);
}

// F background, three keyed 400 x 600 pictures, a 760 x 180 blended window and ten rectangles.
void TypicalFrame(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    for (int32_t i = 0; i < 3; ++i) {
        Fill(2 + i, 400, 600, uint8_t(7 * i));
        DSP_SetBmpGraphic(1 + i, 2 + i, 1, 1, 0x000000);
        DSP_SetGraphicPos(1 + i, 200 * i, 0);
    }
    Fill(5, 760, 180, 3);
    DSP_SetBmpGraphic(4, 5, 2, 1, -1);
    DSP_SetGraphicPos(4, 20, 400);
    DSP_SetGraphicMode(4, 11 | (160 << 16));
    for (int32_t i = 0; i < 10; ++i) {
        DSP_SetPrimGraphic(10 + i, DSP_KIND_FLAT, DSP_PRIM_RECT, 3, 1);
        DSP_SetGraphicDstRect(10 + i, 30 + 70 * i, 420, 60, 20);
        DSP_SetGraphicVertexColor(10 + i, 0, 200, 40 * (i % 6), 90);
    }
    for (auto _ : state) DSP_RenderFrame(&s, 24, 0, 0, 1);
    DSP_ResetModuleForTests();
}
BENCHMARK(TypicalFrame)->Unit(benchmark::kMicrosecond);

constexpr int32_t kTextSize = 26, kOutline = 2;

void LoadFontOnce() {
    static const bool loaded = [] {
        Screen();
        tk::TempGameDir game("orr-bench-frame");
        if (!tk::WriteFontFiles(game.GameDir() + "/fon", {.size = kTextSize, .outline = kOutline}))
            return false;
        FNT_SetFontArchive("fon");
        FNT_ReleaseAll();
        FNT_LoadFont(kTextSize, 0);
        return FNT_Slot(0).size == kTextSize && FNT_Slot(0).outline == kOutline;
    }();
    if (!loaded) std::abort();
}

// The background, the two characters and the window of the typical frame.
void SetUpTypicalGraphics() {
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    for (int32_t i = 0; i < 2; ++i) {
        FillAlpha(2 + i, 400, 600, uint32_t(11 + i));
        DSP_SetBmpGraphic(1 + i, 2 + i, 1, 1, -2);
        DSP_SetGraphicPos(1 + i, 40 + 320 * i, 0);
    }
    FillAlpha(4, 760, 180, 13);
    DSP_SetBmpGraphic(3, 4, 2, 1, -2);
    DSP_SetGraphicPos(3, 20, 410);
}

// Three lines of 20 different double-byte characters, the rim pass and the text pass.
void DrawTypicalText(BmpF& s, std::string& text) {
    const ClipBox clip{0, 0, kW, kH};
    int32_t ex = 0, ey = 0;
    benchmark::DoNotOptimize(TXT_DrawText(&s, 24, 40, 430, 20, 3, 0, 8, &ex, &ey, &clip, kTextSize,
                                          text.data(), 0, -1, -1, 128, 128, 128, 256, kOutline, 0));
}

std::string TypicalText() {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += char(0xB0 + i / 94);
        text += char(0xA1 + i % 94);
    }
    return text;
}

void TypicalAlphaFrame(benchmark::State& state) {
    BmpF& s = Screen();
    LoadFontOnce();
    SetUpTypicalGraphics();
    std::string text = TypicalText();
    for (auto _ : state) {
        DSP_RenderFrame(&s, 24, 0, 0, 1);
        DrawTypicalText(s, text);
        benchmark::ClobberMemory();
    }
    DSP_ResetModuleForTests();
}
BENCHMARK(TypicalAlphaFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the vector rows capped at a level (1: SSSE3, 2: AVX2, 3: AVX-512), where the
// processor has it.
void TypicalAlphaFrameAtLevel(benchmark::State& state) {
    if (DRW_SimdDetected() < state.range(0)) {
        state.SkipWithError("level not on this processor");
        return;
    }
    const int32_t run = DRW_SimdLimit();
    DRW_SetSimdLimit(int32_t(state.range(0)));
    TypicalAlphaFrame(state);
    DRW_SetSimdLimit(run);
}
BENCHMARK(TypicalAlphaFrameAtLevel)
    ->Arg(DRW_SIMD_SSSE3)
    ->Arg(DRW_SIMD_AVX2)
    ->Arg(DRW_SIMD_AVX512)
    ->Unit(benchmark::kMicrosecond);

#if defined(ORR_HAVE_PIXMAN)
// One character call of the text as pixman draws it: a solid colour through the glyph's a8 mask.
struct PixmanGlyph {
    bb::PixmanRef colour;
    std::shared_ptr<bb::PixmanImage> mask;
    int32_t x, y, w, h;
};

// The coverages (0-15) of a stored glyph cell of w x h, rowBytes a row, low nibble left, as an a8 mask.
std::shared_ptr<bb::PixmanImage> GlyphMask(const uint8_t* glyph, int32_t w, int32_t h, int32_t rowBytes) {
    return std::make_shared<bb::PixmanImage>(PIXMAN_a8, w, h, [=](size_t i) {
        const size_t x = i % size_t(w), y = i / size_t(w);
        const uint8_t pair = glyph[y * size_t(rowBytes) + x / 2];
        return uint32_t((x & 1 ? pair >> 4 : pair & 15) * 17) << 24;
    });
}

// The text's character calls as the project draws them (recorded once), each turned into its mask.
std::vector<PixmanGlyph> PixmanText() {
    std::vector<FntDrawCall> calls;
    BmpF scratch;
    IMG_CreateF(&scratch, kW, kH);
    FNT_SetDrawRecorder([&calls](const FntDrawCall& c) { calls.push_back(c); });
    std::string text = TypicalText();
    DrawTypicalText(scratch, text);
    FNT_SetDrawRecorder({});
    IMG_FreeF(&scratch);
    const FontSlot& slot = FNT_Slot(0);
    const int32_t d = slot.size, o = slot.outline;
    std::vector<PixmanGlyph> out;
    for (const FntDrawCall& c : calls) {
        const int glyph = FNT_FullGlyphNo(uint16_t((c.code & 0xFF) << 8 | ((c.code >> 8) & 0xFF)));
        if (glyph < 0 || c.half || c.size != d) std::abort();
        PixmanGlyph g;
        if (c.shadow > 0) {
            const uint8_t* fk = slot.outlined.data() + FNT_OUTLINE_HEADER + FNT_GlyphPosition(d, o, 0, glyph);
            const int32_t side = d + 2 * o, rowBytes = (side + 1) / 2;
            g = {bb::Solid(0xFFFF),      GlyphMask(fk, 2 * rowBytes, side, rowBytes),
                 c.x - o + c.shadow - 1, c.y - o + c.shadow - 1,
                 2 * rowBytes,           side};
        } else {
            const uint8_t* fd = slot.glyphs.data() + FNT_GlyphPosition(d, 0, 0, glyph);
            const auto wide = [](int32_t v) { return uint16_t(v * 257); };
            g = {bb::Solid(0xFFFF, wide(c.red), wide(c.green), wide(c.blue)),
                 GlyphMask(fd, d, d, (d + 1) / 2),
                 c.x,
                 c.y,
                 d,
                 d};
        }
        out.push_back(std::move(g));
    }
    return out;
}
#endif

#if defined(ORR_HAVE_PIXMAN)
// Pixman's typical frame, its pictures taken from the project's slots as SetUpTypicalGraphics left them.
struct PixmanFrame {
    bb::PixmanImage frame{Screen(), PIXMAN_x8r8g8b8};
    bb::PixmanImage background{DSP_SlotRecord(1)->f, PIXMAN_x8r8g8b8};
    bb::PixmanImage character0{DSP_SlotRecord(2)->t, PIXMAN_a8r8g8b8};
    bb::PixmanImage character1{DSP_SlotRecord(3)->t, PIXMAN_a8r8g8b8};
    bb::PixmanImage window{DSP_SlotRecord(4)->t, PIXMAN_a8r8g8b8};
    std::vector<PixmanGlyph> text = PixmanText();

    void Draw() const {
        pixman_image_t* t = frame.get();
        pixman_image_composite32(PIXMAN_OP_SRC, background.get(), nullptr, t, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, character0.get(), nullptr, t, 0, 0, 0, 0, 40, 0, 400, 600);
        pixman_image_composite32(PIXMAN_OP_OVER, character1.get(), nullptr, t, 0, 0, 0, 0, 360, 0, 400, 600);
        pixman_image_composite32(PIXMAN_OP_OVER, window.get(), nullptr, t, 0, 0, 0, 0, 20, 410, 760, 180);
        for (const PixmanGlyph& g : text)
            pixman_image_composite32(PIXMAN_OP_OVER, g.colour.get(), g.mask->get(), t, 0, 0, 0, 0, g.x, g.y,
                                     g.w, g.h);
    }
};
#endif

void TypicalAlphaFramePixman(benchmark::State& state) {
#if defined(ORR_HAVE_PIXMAN)
    LoadFontOnce();
    SetUpTypicalGraphics();
    const PixmanFrame pixman;
    DSP_ResetModuleForTests();
    for (auto _ : state) {
        pixman.Draw();
        benchmark::ClobberMemory();
    }
#else
    state.SkipWithError("no pixman peer");
#endif
}
BENCHMARK(TypicalAlphaFramePixman)->Unit(benchmark::kMicrosecond);

// The typical frame and pixman's same frame in the same iterations (bench/taking_turns.h): counters
// project_us and pixman_us.
void TypicalAlphaFramePaired(benchmark::State& state) {
#if defined(ORR_HAVE_PIXMAN)
    BmpF& s = Screen();
    LoadFontOnce();
    SetUpTypicalGraphics();
    const PixmanFrame pixman;
    std::string text = TypicalText();
    bench::TakingTurns turns;
    for (auto _ : state)
        turns.Iteration(
            [&] {
                DSP_RenderFrame(&s, 24, 0, 0, 1);
                DrawTypicalText(s, text);
            },
            [&] { pixman.Draw(); });
    turns.Report(state, "project_us", "pixman_us");
    DSP_ResetModuleForTests();
#else
    state.SkipWithError("no pixman peer");
#endif
}
BENCHMARK(TypicalAlphaFramePaired)->Unit(benchmark::kMicrosecond);

void TypicalAlphaFrameCompositionOnly(benchmark::State& state) {
    BmpF& s = Screen();
    SetUpTypicalGraphics();
    for (auto _ : state) {
        DSP_RenderFrame(&s, 24, 0, 0, 1);
        benchmark::ClobberMemory();
    }
    DSP_ResetModuleForTests();
}
BENCHMARK(TypicalAlphaFrameCompositionOnly)->Unit(benchmark::kMicrosecond);

void TypicalAlphaFrameTextOnly(benchmark::State& state) {
    BmpF& s = Screen();
    LoadFontOnce();
    std::string text = TypicalText();
    for (auto _ : state) {
        DrawTypicalText(s, text);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TypicalAlphaFrameTextOnly)->Unit(benchmark::kMicrosecond);

// The background and n graphics of 200 x 150 with alpha spread over the screen.
void AlphaGraphics(benchmark::State& state) {
    BmpF& s = Screen();
    DSP_ResetModuleForTests();
    Fill(1, kW, kH, 1);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    FillAlpha(2, 200, 150, 17);
    const int32_t n = int32_t(state.range(0));
    for (int32_t i = 0; i < n; ++i) {
        DSP_SetBmpGraphic(1 + i, 2, 1, 1, -2);
        DSP_SetGraphicPos(1 + i, (i * 150) % (kW - 200), (i * 90) % (kH - 150));
    }
    for (auto _ : state) {
        DSP_RenderFrame(&s, 24, 0, 0, 1);
        benchmark::ClobberMemory();
    }
    state.counters["graphics"] = double(n);
    DSP_ResetModuleForTests();
}
BENCHMARK(AlphaGraphics)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void ScaledPresentTo1920x1080(benchmark::State& state) {
    BmpF& s = Screen();
    for (size_t i = 0; i < IMG_SizeF(&s); ++i) s.pixels[i] = uint8_t(i * 5);
    for (auto _ : state) benchmark::DoNotOptimize(DRW_ScaleToClient(s.pixels, kW, kH, 1920, 1080));
}
BENCHMARK(ScaledPresentTo1920x1080)->Unit(benchmark::kMicrosecond);

void MemcpyOf1920x1080(benchmark::State& state) {
    std::vector<uint8_t> a(size_t(1920) * 1080 * 3, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(MemcpyOf1920x1080)->Unit(benchmark::kMicrosecond);

} // namespace

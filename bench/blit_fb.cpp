// The palette-image blitter at 800 x 600, in Mpx/s, each beside a reference measured in the same run:
// pixman's composite of the same picture expanded through its palette into x8r8g8b8 and r8g8b8 frames
// (bench/blit_bench.h): OVER of premultiplied a8r8g8b8 for the alpha plane, OVER of a8r8g8b8 whose pixels
// holding the key are transparent and the others opaque for the keyed copy, and OVER through a solid mask
// of 0x80 for Blend.
//
// A second peer, pixman_c8_x8r8g8b8, does the same three draws from the palette image itself (pixman's 8-bit
// indexed format, the alpha plane as an a8 mask; the keyed copy as a SRC without the key), where pixman
// looks every pixel up in the palette through its generic fetch; it is reported as context.
//
// Goals: Copy with an alpha plane, Copy with an index key and Blend at least 1.1x the speed of the expanded
// peer on x8r8g8b8 at each vector level, warm and cold; the sprite case (a 256 x 256 sprite drawn 20 times)
// reported beside the same work in pixman.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/blit_bench.h"
#include "engine/blit/onto24/palette.h"
#include "engine/display/tables.h"
#include "testkit/engine/image_builder.h"

namespace {

// A frame and a palette picture whose alphas mix transparent, opaque and partial pixels like a sprite's:
// a transparent border, an opaque body and a soft edge between them.
struct Scene {
    BmpF dst;
    BmpB src;
    explicit Scene(int sw = kW, int sh = kH) {
        EnsureTables();
        tk::RandomF(&dst, kW, kH, 1);
        tk::RandomB(&src, sw, sh, true, 2);
        for (int y = 0; y < sh; y++)
            for (int x = 0; x < sw; x++) {
                const int edge = std::min(std::min(x, sw - 1 - x), std::min(y, sh - 1 - y));
                src.alpha[y * sw + x] = uint8_t(edge < 8 ? 0 : edge < 16 ? (edge - 8) * 32 : 255);
            }
    }
    DrawParam Param(int dx, int dy, int w, int h, int mode, int level, int32_t key) {
        return DRW_MakeParamSimple(DRW_FMT_F, &dst, dx, dy, w, h, DRW_FMT_B, &src, 0, 0, w, h, 128, 128, 128,
                                   key, DrawClip::Of({0, 0, kW, kH}), uint32_t(mode) | uint32_t(level) << 16,
                                   0);
    }
};

void Blit(benchmark::State& state, Scene& s, const DrawParam& p) {
    for (auto _ : state) {
        DRW_DrawBMP_FB(p, 0);
        benchmark::DoNotOptimize(s.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(p.width) * p.height);
}

// ---- against pixman -------------------------------------------------------------------------------

const Scene& FullScene() {
    static const Scene s;
    return s;
}

bb::Draw FbDraw(int mode, int level, int32_t key) {
    BmpB* src = const_cast<BmpB*>(&FullScene().src);
    return [=](BmpF* t) {
        DRW_DrawBMP_FB(DRW_MakeParamSimple(DRW_FMT_F, t, 0, 0, kW, kH, DRW_FMT_B, src, 0, 0, kW, kH, 128, 128,
                                           128, key, DrawClip::Of({0, 0, kW, kH}),
                                           uint32_t(mode) | uint32_t(level) << 16, 0),
                       0);
    };
}

#if defined(ORR_HAVE_PIXMAN)
// The picture through its palette, premultiplied by its alpha plane (alpha) or opaque, in a format; with a
// key (0-255) the pixels holding it are transparent.
bb::PixmanDraw Expanded(pixman_format_code_t format, bool alpha, pixman_op_t op, uint16_t maskAlpha,
                        int32_t key = -1) {
    const BmpB& b = FullScene().src;
    auto src = std::make_shared<bb::PixmanImage>(format, kW, kH, [&b, alpha, key](size_t i) {
        const uint8_t* c = b.palette + 4 * b.pixels[i];
        const uint32_t a = b.pixels[i] == key ? 0 : alpha ? b.alpha[i] : 255;
        return a << 24 | (c[2] * a / 255) << 16 | (c[1] * a / 255) << 8 | (c[0] * a / 255);
    });
    const bb::PixmanRef mask = maskAlpha ? bb::Solid(maskAlpha) : nullptr;
    return [=](pixman_image_t* t) {
        pixman_image_composite32(op, src->get(), mask.get(), t, 0, 0, 0, 0, 0, 0, kW, kH);
    };
}
#endif

#if defined(ORR_HAVE_PIXMAN)
// The picture as it stands, for a second peer doing the same work from the palette image: pixman's 8-bit
// indexed format over the same indexes with the palette's colours (opaque), and the alpha plane as an a8
// mask. It is reported beside the expanded peer, composited into x8r8g8b8 frames.
struct IndexedPicture {
    pixman_indexed_t palette;
    std::vector<uint32_t> indexBits, alphaBits; // rows of kW bytes padded to 4
    bb::PixmanRef image, mask;
};

// Built once, in place: the images point into its palette and rows.
const IndexedPicture& Indexed() {
    static IndexedPicture q;
    static const bool built = [] {
        const BmpB& b = FullScene().src;
        q.palette.color = 1;
        for (int i = 0; i < 256; i++) {
            const uint8_t* e = b.palette + 4 * i;
            q.palette.rgba[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
        const int stride = (kW + 3) & ~3;
        q.indexBits.assign(size_t(stride) * kH / 4, 0);
        q.alphaBits.assign(size_t(stride) * kH / 4, 0);
        for (int y = 0; y < kH; y++) {
            std::memcpy(reinterpret_cast<uint8_t*>(q.indexBits.data()) + size_t(y) * stride,
                        b.pixels + size_t(y) * kW, kW);
            std::memcpy(reinterpret_cast<uint8_t*>(q.alphaBits.data()) + size_t(y) * stride,
                        b.alpha + size_t(y) * kW, kW);
        }
        q.image = bb::Own(pixman_image_create_bits(PIXMAN_c8, kW, kH, q.indexBits.data(), stride));
        pixman_image_set_indexed(q.image.get(), &q.palette);
        q.mask = bb::Own(pixman_image_create_bits(PIXMAN_a8, kW, kH, q.alphaBits.data(), stride));
        return true;
    }();
    (void)built;
    return q;
}

bb::PixmanDraw FromIndexed(pixman_op_t op, bool alphaMask, uint16_t maskAlpha) {
    const IndexedPicture& q = Indexed();
    const bb::PixmanRef mask = alphaMask ? q.mask : maskAlpha ? bb::Solid(maskAlpha) : nullptr;
    const bb::PixmanRef src = q.image;
    return [=](pixman_image_t* t) {
        pixman_image_composite32(op, src.get(), mask.get(), t, 0, 0, 0, 0, 0, 0, kW, kH);
    };
}

// Registers <name>/pixman_c8_x8r8g8b8/{warm,cold} beside the measures Compare registers.
bool IndexedPeer(const std::string& name, std::function<bb::PixmanDraw()> make) {
    for (const bool cold : {false, true}) {
        const std::string label = name + "/pixman_c8_x8r8g8b8" + (cold ? "/cold" : "/warm");
        benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State& state) {
            EnsureTables();
            const bb::PixmanDraw draw = make();
            bb::PixmanRing ring(cold ? bb::kColdRing : 1, PIXMAN_x8r8g8b8);
            for (auto _ : state) {
                draw(ring.Next());
                benchmark::ClobberMemory();
            }
            Rate(state, int64_t(kW) * kH);
        })->Unit(benchmark::kMicrosecond);
    }
    return true;
}
#endif

const bool kCompared[] = {
    bb::Compare(
        "FB_CopyAlphaPlane_800x600", int64_t(kW) * kH, [] { return FbDraw(0, 0, -2); },
        ORR_PIXMAN_PEER(
            [](pixman_format_code_t) { return Expanded(PIXMAN_a8r8g8b8, true, PIXMAN_OP_OVER, 0); })),
    bb::Compare(
        "FB_CopyIndexKey_800x600", int64_t(kW) * kH, [] { return FbDraw(0, 0, 7); },
        ORR_PIXMAN_PEER(
            [](pixman_format_code_t) { return Expanded(PIXMAN_a8r8g8b8, false, PIXMAN_OP_OVER, 0, 7); })),
    bb::Compare(
        "FB_Blend128_800x600", int64_t(kW) * kH, [] { return FbDraw(11, 128, -1); },
        ORR_PIXMAN_PEER([](pixman_format_code_t f) { return Expanded(f, false, PIXMAN_OP_OVER, 0x8080); })),
#if defined(ORR_HAVE_PIXMAN)
    IndexedPeer("FB_CopyAlphaPlane_800x600", [] { return FromIndexed(PIXMAN_OP_OVER, true, 0); }),
    IndexedPeer("FB_CopyIndexKey_800x600", [] { return FromIndexed(PIXMAN_OP_SRC, false, 0); }),
    IndexedPeer("FB_Blend128_800x600", [] { return FromIndexed(PIXMAN_OP_OVER, false, 0x8080); }),
#endif
};

// ---- throughput ----------------------------------------------------------------------------------------

void BM_FB_Blend128Alpha(benchmark::State& state) {
    Scene s;
    Blit(state, s, s.Param(0, 0, kW, kH, 11, 128, -2));
}
BENCHMARK(BM_FB_Blend128Alpha);

// 20 draws of a 256 x 256 sprite spread over the frame.
void BM_FB_Sprite256x20(benchmark::State& state) {
    Scene s(256, 256);
    std::vector<DrawParam> draws;
    for (int i = 0; i < 20; i++) draws.push_back(s.Param((i % 5) * 136, (i / 5) * 86, 256, 256, 0, 0, -2));
    for (auto _ : state) {
        for (const DrawParam& p : draws) DRW_DrawBMP_FB(p, 0);
        benchmark::DoNotOptimize(s.dst.pixels[0]);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(20) * 256 * 256);
}
BENCHMARK(BM_FB_Sprite256x20);

#ifdef ORR_HAVE_PIXMAN

// The picture expanded through its palette to premultiplied a8r8g8b8, composited onto r8g8b8.
struct PixmanScene {
    std::vector<uint32_t> srcBits;
    std::vector<uint8_t> dstBits;
    pixman_image_t *dst, *src;
    int sw, sh;
    explicit PixmanScene(int w = kW, int h = kH, bool alpha = true) : sw(w), sh(h) {
        Scene s(w, h);
        srcBits.resize(size_t(w) * h);
        for (int i = 0; i < w * h; i++) {
            const uint8_t* c = s.src.palette + 4 * s.src.pixels[i];
            const uint32_t a = alpha ? s.src.alpha[i] : 255;
            srcBits[i] = a << 24 | (c[2] * a / 255) << 16 | (c[1] * a / 255) << 8 | (c[0] * a / 255);
        }
        dstBits.assign(s.dst.pixels, s.dst.pixels + size_t(kW) * kH * 3);
        dst = pixman_image_create_bits(PIXMAN_r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(dstBits.data()),
                                       kW * 3);
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, srcBits.data(), w * 4);
    }
    ~PixmanScene() {
        pixman_image_unref(dst);
        pixman_image_unref(src);
    }
};

void BM_Ref_PixmanSprite256x20(benchmark::State& state) {
    PixmanScene s(256, 256);
    for (auto _ : state) {
        for (int i = 0; i < 20; i++)
            pixman_image_composite32(PIXMAN_OP_OVER, s.src, nullptr, s.dst, 0, 0, 0, 0, (i % 5) * 136,
                                     (i / 5) * 86, 256, 256);
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(20) * 256 * 256);
}
BENCHMARK(BM_Ref_PixmanSprite256x20);

#endif

} // namespace

// Shared set-up of the blitter benchmarks: pixman when it is installed, the 800 x 600 frame size, the draw
// tables built once with the screen clip set to the frame, the pixel-rate counter (shown as px=<n>M/s:
// megapixels a second), the vector level of the run and the side-by-side measures against pixman.
//
// The level: ORR_SIMD_LIMIT (plain, ssse3, avx2 or avx512) caps this project's vector rows for the whole
// run. pixman chooses its own rows when it loads and reads PIXMAN_DISABLE for that, so both sides are
// capped together from the environment, for example
//     ORR_SIMD_LIMIT=avx2 taskset -c 3 bench_blit_ft
//     ORR_SIMD_LIMIT=ssse3 PIXMAN_DISABLE="avx2 ssse3 sse4.1" taskset -c 3 bench_blit_ft
// (the second leaves pixman its SSE2 rows). The run's level is printed in the context lines.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<pixman.h>)
#include <pixman.h>
#define ORR_HAVE_PIXMAN 1
#endif

#include "bench/smoke.h"
#include "bench/taking_turns.h"
#include "engine/display/clip.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"
#include "testkit/engine/image_builder.h"

constexpr int kW = 800, kH = 600;

inline void EnsureTables() {
    static const bool built = [] {
        DRW_BuildTables(DrwTables);
        // Draws with the screen clip cover the frame, as the engine's do after start-up.
        DRW_SetScreenClip(0, 0, kW, kH);
        return true;
    }();
    (void)built;
}

inline void Rate(benchmark::State& state, int64_t pixels) {
    state.counters["px"] =
        benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The run's vector level from ORR_SIMD_LIMIT, set before the first benchmark.
inline const bool kRunLevelSet = [] {
    static const char* const names[] = {"plain", "ssse3", "avx2", "avx512"};
    if (const char* want = std::getenv("ORR_SIMD_LIMIT"))
        for (int32_t level = DRW_SIMD_PLAIN; level <= DRW_SIMD_AVX512; level++)
            if (std::strcmp(want, names[level]) == 0) DRW_SetSimdLimit(level);
    benchmark::AddCustomContext("orr_simd_level", names[DRW_SimdLevel()]);
    const char* off = std::getenv("PIXMAN_DISABLE");
    benchmark::AddCustomContext("pixman_disable", off ? off : "");
    return true;
}();

// ---- side by side with pixman -------------------------------------------------------------------------
//
// Compare registers one measure three ways, each warm (the same target every draw) and cold (each draw into
// the next of a ring of 64 frames, so the target comes from memory): <name>/project/{warm,cold} draws
// into this project's 24-bit frames, <name>/pixman_x8r8g8b8/... and <name>/pixman_r8g8b8/... composite
// pixman's peer into 32- and 24-bit frames of the same size and pixels. The name carries the drawn size.
// <name>/paired/... takes the project's draw and the x8r8g8b8 peer in the same iterations, in turns of a
// few draws (bench/taking_turns.h), their order swapped every iteration, each timed by this thread's
// processor time (counters project_us and pixman_us): the two share the machine's moments, so their ratio
// holds on a busy machine.
namespace bb {

// The cold ring: 64 frames (92 MB, past every cache), 2 in the short pass.
inline const int kColdRing = bench::Sized(64, 2);

// The frame pixels every target starts from.
inline const BmpF& BaseFrame() {
    static const BmpF frame = [] {
        BmpF f;
        tk::RandomF(&f, kW, kH, 1);
        return f;
    }();
    return frame;
}

// The project's targets of one run: one frame, or the ring.
class FrameRing {
  public:
    explicit FrameRing(int n) : frames_(size_t(n)) {
        for (BmpF& f : frames_) {
            IMG_CreateF(&f, kW, kH);
            std::memcpy(f.pixels, BaseFrame().pixels, IMG_SizeF(&f));
        }
    }
    ~FrameRing() {
        for (BmpF& f : frames_) IMG_FreeF(&f);
    }
    BmpF* Next() {
        BmpF* f = &frames_[next_];
        next_ = next_ + 1 == frames_.size() ? 0 : next_ + 1;
        return f;
    }

  private:
    std::vector<BmpF> frames_;
    size_t next_ = 0;
};

using Draw = std::function<void(BmpF* target)>;

#if defined(ORR_HAVE_PIXMAN)
using PixmanDraw = std::function<void(pixman_image_t* target)>;

// A pixman image over its own copy of pixels given as 32-bit values 0xAARRGGBB (pixel(i) for i in row
// order), stored as the format lays them out: 32-bit formats whole, r8g8b8 as three bytes B, G, R, a8 as
// the alpha byte.
class PixmanImage {
  public:
    template <class Pixel> PixmanImage(pixman_format_code_t format, int w, int h, Pixel pixel) {
        const size_t n = size_t(w) * h;
        const int bytes = format == PIXMAN_r8g8b8 ? 3 : format == PIXMAN_a8 ? 1 : 4;
        const int stride = (w * bytes + 3) & ~3;
        bits_.assign((size_t(stride) * h + 3) / 4, 0);
        auto* row = reinterpret_cast<uint8_t*>(bits_.data());
        for (size_t i = 0; i < n; i++) {
            const uint32_t v = pixel(i);
            uint8_t* at = row + (i / w) * stride + (i % w) * bytes;
            if (bytes == 1)
                at[0] = uint8_t(v >> 24);
            else
                std::memcpy(at, &v, size_t(bytes));
        }
        image_ = pixman_image_create_bits(format, w, h, bits_.data(), stride);
    }
    // A 24-bit frame's pixels, opaque.
    PixmanImage(const BmpF& f, pixman_format_code_t format)
        : PixmanImage(format, f.width, f.height, [&f](size_t i) {
              const uint8_t* p = f.pixels + 3 * i;
              return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
          }) {}
    // A 32-bit image's premultiplied pixels as they stand.
    PixmanImage(const BmpT& t, pixman_format_code_t format)
        : PixmanImage(format, t.width, t.height, [&t](size_t i) {
              uint32_t v;
              std::memcpy(&v, t.pixels + 4 * i, 4);
              return v;
          }) {}
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
    ~PixmanImage() { pixman_image_unref(image_); }
    pixman_image_t* get() const { return image_; }

  private:
    std::vector<uint32_t> bits_;
    pixman_image_t* image_;
};

class PixmanRing {
  public:
    PixmanRing(int n, pixman_format_code_t format) {
        for (int i = 0; i < n; i++) images_.push_back(std::make_unique<PixmanImage>(BaseFrame(), format));
    }
    pixman_image_t* Next() {
        pixman_image_t* t = images_[next_]->get();
        next_ = next_ + 1 == images_.size() ? 0 : next_ + 1;
        return t;
    }

  private:
    std::vector<std::unique_ptr<PixmanImage>> images_;
    size_t next_ = 0;
};

// A pixman image held by the draws that use it (null stays null).
using PixmanRef = std::shared_ptr<pixman_image_t>;
inline PixmanRef Own(pixman_image_t* image) {
    return PixmanRef(image, [](pixman_image_t* i) {
        if (i) pixman_image_unref(i);
    });
}

// A solid colour of 16-bit channels (premultiplied, as pixman takes it).
inline PixmanRef Solid(uint16_t a, uint16_t r = 0, uint16_t g = 0, uint16_t b = 0) {
    const pixman_color_t c = {r, g, b, a};
    return Own(pixman_image_create_solid_fill(&c));
}
#endif

#if defined(ORR_HAVE_PIXMAN)
using PeerMaker = std::function<PixmanDraw(pixman_format_code_t)>;
// The peer argument of Compare, left out where pixman is not installed.
#define ORR_PIXMAN_PEER(...) __VA_ARGS__
#else
using PeerMaker = std::nullptr_t;
#define ORR_PIXMAN_PEER(...) nullptr
#endif

// makeDraw is called once a run (outside the timing) and returns the draw; makePeer(format) likewise
// returns pixman's composite for targets of that format, or an empty function where there is none.
// pixels: the pixels one draw covers, for the rate.
inline bool Compare(const std::string& name, int64_t pixels, std::function<Draw()> makeDraw,
                    [[maybe_unused]] PeerMaker makePeer) {
    for (const bool cold : {false, true}) {
        const std::string temperature = cold ? "/cold" : "/warm";
        benchmark::RegisterBenchmark((name + "/project" + temperature).c_str(), [=](benchmark::State& state) {
            EnsureTables();
            const Draw draw = makeDraw();
            FrameRing ring(cold ? kColdRing : 1);
            for (auto _ : state) {
                draw(ring.Next());
                benchmark::ClobberMemory();
            }
            Rate(state, pixels);
        })->Unit(benchmark::kMicrosecond);
#if defined(ORR_HAVE_PIXMAN)
        for (const pixman_format_code_t format : {PIXMAN_x8r8g8b8, PIXMAN_r8g8b8}) {
            const std::string peer = format == PIXMAN_x8r8g8b8 ? "/pixman_x8r8g8b8" : "/pixman_r8g8b8";
            benchmark::RegisterBenchmark((name + peer + temperature).c_str(), [=](benchmark::State& state) {
                EnsureTables();
                const PixmanDraw draw = makePeer(format);
                if (!draw) {
                    state.SkipWithError("no pixman peer");
                    return;
                }
                PixmanRing ring(cold ? kColdRing : 1, format);
                for (auto _ : state) {
                    draw(ring.Next());
                    benchmark::ClobberMemory();
                }
                Rate(state, pixels);
            })->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark((name + "/paired" + temperature).c_str(), [=](benchmark::State& state) {
            EnsureTables();
            const Draw draw = makeDraw();
            const PixmanDraw peer = makePeer(PIXMAN_x8r8g8b8);
            if (!peer) {
                state.SkipWithError("no pixman peer");
                return;
            }
            FrameRing ring(cold ? kColdRing : 1);
            PixmanRing peerRing(cold ? kColdRing : 1, PIXMAN_x8r8g8b8);
            bench::TakingTurns turns;
            for (auto _ : state) turns.Iteration([&] { draw(ring.Next()); }, [&] { peer(peerRing.Next()); });
            turns.Report(state, "project_us", "pixman_us");
        })->Unit(benchmark::kMicrosecond);
#endif
    }
    return true;
}

} // namespace bb

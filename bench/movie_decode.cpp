// Movie pictures at 640 x 480 (the trailer's and the logo's size), in microseconds a picture, on one thread:
// the full-window player's decoder wrapper into each target depth against libavcodec's mpeg4 decoder with
// swscale's conversion of the same stream, pass after pass in the same run; the conversion of one
// picture's planes alone, ours against swscale's; the conversion of an uncompressed movie's stored
// picture (bottom-up B, G, R rows) into the depths an AVI slot takes, ours against swscale's; and an AVI
// slot's fetch of a frame into each depth the display asks for, from an uncompressed 24-bit movie and from
// the MPEG-4 one. On a film-like clip made at start (300 pictures with grain and B-frames): the conversion of
// each decoded picture into 24 and 16 bits and the stretch of its 24-bit picture to the window, ours against
// swscale's picture by picture, and the whole picture (decode and conversion) against libavcodec with
// swscale, as rounds whose ratios give a median and a spread.
//
// A vector level caps swscale's rows as it caps ours (av_force_cpu_flags while its context is made and
// while it converts; the decoders keep the processor's own): the 16-byte level leaves swscale its SSSE3
// rows, its own 16-byte rows for these conversions (below SSSE3 it has only its plain rows for them), the
// 32-byte level its AVX2 ones, the best level everything, the plain level nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

#include "bench/smoke.h"
#include "engine/display/drw.h"
#include "engine/display/simd.h"
#include "engine/media/mov_avi.h"
#include "engine/media/xvid_decoder.h"
#include "platform/media/yuv_rows.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

constexpr int kW = 640, kH = 480;
const int kFrames = bench::Sized(24, 4);

// Bars under a drifting pattern of fine detail, so that every macroblock carries texture and motion.
std::vector<uint8_t> Picture(int n) {
    std::vector<uint8_t> p = tk::ColourBars(kW, kH, n / 8);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double v = 40.0 * std::sin((x + 3 * n) * 0.21) * std::cos((y - 2 * n) * 0.17);
            uint8_t* d = &p[(size_t(y) * kW + size_t(x)) * 3];
            for (int c = 0; c < 3; ++c) {
                const int s = int(d[c]) + int(v) * (c + 1) / 3 - 20;
                d[c] = uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
            }
        }
    return p;
}

// The encoded pictures played kRepeat times over (each pass starts at a key frame with its sequence
// header), so that a movie's start-up counts as little as in a real one.
const int kRepeat = bench::Sized(10, 1);
const tk::EncodedVideo& Movie() {
    static const tk::EncodedVideo v = [] {
        std::vector<std::vector<uint8_t>> pictures;
        for (int i = 0; i < kFrames; ++i) pictures.push_back(Picture(i));
        const tk::EncodedVideo once = tk::EncodeMpeg4(pictures, kW, kH, 30, 2, 4);
        tk::EncodedVideo all;
        for (int r = 0; r < kRepeat; ++r) {
            all.packets.insert(all.packets.end(), once.packets.begin(), once.packets.end());
            all.keys.insert(all.keys.end(), once.keys.begin(), once.keys.end());
            all.stream.insert(all.stream.end(), once.stream.begin(), once.stream.end());
        }
        return all;
    }();
    return v;
}

// The film-like clip: kFilmPictures pictures of a slow pan across a scene (a sky's gradient over ground of
// blurred texture) with two shapes crossing it and grain (fresh noise of up to +-12 on every pixel of every
// picture), encoded at quantiser 4 with two B-frames between references and a key picture every 12. It is
// made in runs of 60 pictures, each run's stream starting afresh, so that its raw pictures never all stand in
// memory at once.
const int kFilmPictures = bench::Sized(300, 6);

std::vector<uint8_t> FilmPicture(int n) {
    constexpr int kTile = 256;
    static const std::vector<uint8_t> tile = [] {
        std::vector<uint8_t> raw(size_t(kTile) * kTile), out(raw.size());
        uint32_t r = 12345;
        for (auto& b : raw) b = uint8_t((r = r * 1664525u + 1013904223u) >> 24);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                int sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        sum += raw[size_t((y + dy) & (kTile - 1)) * kTile + size_t((x + dx) & (kTile - 1))];
                out[size_t(y) * kTile + size_t(x)] = uint8_t(sum / 25);
            }
        return out;
    }();
    std::vector<uint8_t> p(size_t(kW) * kH * 3);
    uint32_t grain = 0x9E3779B9u * uint32_t(n + 1);
    const int horizon = kH * 2 / 5, pan = 2 * n;
    const int discX = (5 * n) % (kW + 200) - 100, discY = kH * 3 / 5;
    const int boxX = kW - (3 * n) % (kW + 160), boxY = kH / 4;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int b, g, r;
            if (y < horizon) {
                b = 210 - 60 * y / horizon, g = 160 - 30 * y / horizon, r = 90 + 70 * y / horizon;
            } else {
                const int t = tile[size_t((2 * y) & (kTile - 1)) * kTile + size_t((x + pan) & (kTile - 1))];
                b = 40 + t / 4, g = 70 + t / 3, r = 60 + t / 3;
            }
            const int dx = x - discX, dy = y - discY;
            if (dx * dx + dy * dy < 60 * 60) b = 30, g = 40, r = 170 + dx / 2;
            if (x >= boxX && x < boxX + 120 && y >= boxY && y < boxY + 80)
                b = 180, g = 180 - (y - boxY), r = 60;
            grain = grain * 1664525u + 1013904223u;
            const int noise = int((grain >> 24) % 25) - 12;
            uint8_t* d = &p[(size_t(y) * kW + size_t(x)) * 3];
            const int c[3] = {b + noise, g + noise, r + noise};
            for (int k = 0; k < 3; ++k) d[k] = uint8_t(c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k]);
        }
    return p;
}

const tk::EncodedVideo& FilmClip() {
    static const tk::EncodedVideo v = [] {
        tk::EncodedVideo all;
        for (int first = 0; first < kFilmPictures; first += 60) {
            std::vector<std::vector<uint8_t>> pictures;
            for (int i = first; i < std::min(first + 60, kFilmPictures); ++i)
                pictures.push_back(FilmPicture(i));
            const tk::EncodedVideo run = tk::EncodeMpeg4(pictures, kW, kH, 25, 2, 4);
            all.packets.insert(all.packets.end(), run.packets.begin(), run.packets.end());
            all.keys.insert(all.keys.end(), run.keys.begin(), run.keys.end());
            all.stream.insert(all.stream.end(), run.stream.begin(), run.stream.end());
        }
        return all;
    }();
    return v;
}

// swscale's processor flags held to an engine vector level while it lives.
class SwsLevel {
  public:
    explicit SwsLevel(int level) {
        constexpr int k16 = AV_CPU_FLAG_MMX | AV_CPU_FLAG_MMXEXT | AV_CPU_FLAG_CMOV | AV_CPU_FLAG_SSE |
                            AV_CPU_FLAG_SSE2 | AV_CPU_FLAG_SSE3 | AV_CPU_FLAG_SSSE3;
        constexpr int k32 = k16 | AV_CPU_FLAG_SSE4 | AV_CPU_FLAG_SSE42 | AV_CPU_FLAG_AVX | AV_CPU_FLAG_AVX2 |
                            AV_CPU_FLAG_FMA3 | AV_CPU_FLAG_BMI1 | AV_CPU_FLAG_BMI2 | AV_CPU_FLAG_AESNI;
        const int own = Own();
        if (level <= DRW_SIMD_PLAIN)
            av_force_cpu_flags(0);
        else if (level == DRW_SIMD_SSSE3)
            av_force_cpu_flags(own & k16);
        else if (level == DRW_SIMD_AVX2)
            av_force_cpu_flags(own & k32);
    }
    // Back to the processor's own flags, given as they are, so that nothing detects them again (which
    // takes many microseconds in a virtual machine) inside a timed pass.
    ~SwsLevel() { av_force_cpu_flags(Own()); }
    SwsLevel(const SwsLevel&) = delete;
    SwsLevel& operator=(const SwsLevel&) = delete;

  private:
    static int Own() {
        static const int own = av_get_cpu_flags(); // asked first by the first holder, before it forces any
        return own;
    }
};

AVPixelFormat SwsTarget(int bits) {
    return bits == 32   ? AV_PIX_FMT_BGR0
           : bits == 16 ? AV_PIX_FMT_RGB565LE
           : bits == 15 ? AV_PIX_FMT_RGB555LE
                        : AV_PIX_FMT_BGR24;
}
plat::media::RgbForm FormOf(int bits) {
    namespace m = plat::media;
    return bits == 32   ? m::RgbForm::kBgr32
           : bits == 16 ? m::RgbForm::kRgb565
           : bits == 15 ? m::RgbForm::kRgb555
                        : m::RgbForm::kBgr24;
}
// Bytes a pixel of bits (15: 5-5-5).
int BytesOf(int bits) {
    return (bits + 7) / 8;
}

int32_t SpaceOf(int bits) {
    namespace c = plat::media::csp;
    return bits == 32 ? c::kBGRA : bits == 16 ? c::kRGB565 : bits == 0 ? c::kNull : c::kBGR;
}

void PerPicture(benchmark::State& state, int64_t pictures) {
    state.counters["us_per_picture"] =
        benchmark::Counter(double(pictures) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One pass of the wrapper over the movie as the player drives it: a buffer of width x height x 2 bytes,
// refilled behind the tail, each picture in the target's bits (0: decoded, nothing written). The pictures;
// *seconds gains the processor time from the open decoder's first picture to its last (xvidcore spends tens
// of milliseconds making a decoder, once a movie).
int64_t PlayerPass(const tk::EncodedVideo& video, int bits, std::vector<uint8_t>* out, double* seconds) {
    const auto& stream = video.stream;
    static std::vector<uint8_t> buf(size_t(kW) * kH * 2);
    const int bpp = bits == 0 ? 3 : bits / 8;
    XvidDecoder d;
    d.Open(kW, kH, SpaceOf(bits));
    d.SetSkip(bits == 0 ? 1 : 0);
    const double start = ThreadSeconds();
    size_t pos = std::min(buf.size(), stream.size());
    std::memcpy(buf.data(), stream.data(), pos);
    int32_t valid = int32_t(pos), tail = 0;
    int64_t pictures = 0;
    for (size_t guard = 0; guard < 10 * video.packets.size(); ++guard) {
        const int32_t r = d.Decode(buf.data(), valid, &tail, out->data(), kW * bpp);
        if (r == 0) break;
        ++pictures;
        valid = 0;
        if (r == 2) {
            const size_t n = std::min(buf.size() - size_t(tail), stream.size() - pos);
            std::memcpy(buf.data() + tail, stream.data() + pos, n);
            pos += n;
            valid = int32_t(n);
        }
    }
    *seconds += ThreadSeconds() - start;
    return pictures;
}

// The packets of a video with the zero bytes libavcodec may read past each one, made once a video.
const std::vector<std::vector<uint8_t>>& Padded(const tk::EncodedVideo& video) {
    static std::map<const tk::EncodedVideo*, std::vector<std::vector<uint8_t>>> made;
    auto [at, added] = made.try_emplace(&video);
    if (added)
        for (const auto& packet : video.packets) {
            at->second.push_back(packet);
            at->second.back().resize(packet.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        }
    return at->second;
}

// libavcodec's mpeg4 decoder on one thread over a video's packets, each picture handed to picture(frame) (and
// unreferenced after it). The processor time from the open decoder's first packet to its last picture.
template <class Picture> double LibavDecode(const tk::EncodedVideo& video, Picture picture) {
    const std::vector<std::vector<uint8_t>>& padded = Padded(video);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = kW;
    ctx->height = kH;
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const double start = ThreadSeconds();
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            picture(frame);
            av_frame_unref(frame);
        }
    };
    for (size_t i = 0; i < padded.size(); ++i) {
        packet->data = const_cast<uint8_t*>(padded[i].data());
        packet->size = int(video.packets[i].size());
        avcodec_send_packet(ctx, packet);
        receive();
    }
    avcodec_send_packet(ctx, nullptr);
    receive();
    const double seconds = ThreadSeconds() - start;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return seconds;
}

// One pass of libavcodec's mpeg4 decoder over the same packets on one thread, each picture converted by
// swscale into the same bits (0: decoded only) with its rows held to a vector level. The pictures; *seconds
// as for the player's pass.
int64_t LibavPass(const tk::EncodedVideo& video, int bits, int level, std::vector<uint8_t>* out,
                  double* seconds) {
    const AVPixelFormat target = SwsTarget(bits);
    SwsContext* sws = nullptr;
    int64_t pictures = 0;
    *seconds += LibavDecode(video, [&](AVFrame* frame) {
        if (bits) {
            const SwsLevel capped(level);
            sws = sws_getCachedContext(sws, kW, kH, AVPixelFormat(frame->format), kW, kH, target, SWS_POINT,
                                       nullptr, nullptr, nullptr);
            uint8_t* dst[1] = {out->data()};
            const int stride[1] = {kW * (bits / 8)};
            sws_scale(sws, frame->data, frame->linesize, 0, kH, dst, stride);
        }
        ++pictures;
    });
    sws_freeContext(sws);
    return pictures;
}

// Both in one run, pass after pass, on this thread's processor time: ours (arguments: bits, vector level of
// both sides' conversion rows) against libavcodec with swscale, in microseconds a picture and as ours /
// theirs.
void BM_MovieAgainstLibav(benchmark::State& state) {
    const int bits = int(state.range(0));
    const int level = int(state.range(1));
    DRW_SetSimdLimit(level);
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    double ours = 0, theirs = 0;
    int64_t pictures = 0, theirPictures = 0;
    for (auto _ : state) {
        pictures += PlayerPass(Movie(), bits, &out, &ours);
        theirPictures += LibavPass(Movie(), bits, level, &out, &theirs);
        benchmark::DoNotOptimize(out.data());
    }
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
    if (pictures != theirPictures) state.SkipWithError("the decoders give different picture counts");
    state.counters["ours_us"] = ours * 1e6 / double(pictures);
    state.counters["libav_us"] = theirs * 1e6 / double(theirPictures);
    state.counters["ratio"] = (ours / double(pictures)) / (theirs / double(theirPictures));
}

// The conversion alone: one decoded 640 x 480 picture's planes into each form (arguments: bits, 15 for
// 5-5-5; the vector level; 0 for our rows, 1 for swscale's at the same level).
void BM_ConvertPicture(benchmark::State& state) {
    const int bits = int(state.range(0));
    const int level = int(state.range(1));
    const bool theirs = state.range(2) != 0;
    std::vector<uint8_t> y(size_t(kW) * kH), u(size_t(kW / 2) * (kH / 2)), v(u.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(16 + (i * 7 + i / kW) % 220);
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(64 + i % 128), v[i] = uint8_t(200 - i % 150);
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    const int stride = kW * BytesOf(bits);
    const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {kW, kW / 2, kW / 2};
    const SwsLevel capped(theirs ? level : DRW_SIMD_AVX512);
    SwsContext* sws = theirs ? sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, SwsTarget(bits), SWS_POINT,
                                              nullptr, nullptr, nullptr)
                             : nullptr;
    DRW_SetSimdLimit(level);
    for (auto _ : state) {
        if (!theirs) {
            plat::media::ConvertYuv420({y.data(), u.data(), v.data(), kW, kW / 2, kW / 2}, kW, kH, out.data(),
                                       stride, FormOf(bits));
        } else {
            uint8_t* dst[1] = {out.data()};
            const int dstStride[1] = {stride};
            sws_scale(sws, planes, strides, 0, kH, dst, dstStride);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
    PerPicture(state, state.iterations());
}

// An uncompressed 24-bit movie's stored picture (bottom-up rows of B, G, R) into the top-down depth an AVI
// slot takes, as its fetch converts it (arguments: bits, 15 for 5-5-5 (the images' 16-bit layout), 16 for
// 5-6-5; the vector level; 0 for our rows, 1 for swscale's at the same level).
void BM_ConvertStoredPicture(benchmark::State& state) {
    const int bits = int(state.range(0));
    const int level = int(state.range(1));
    const bool theirs = state.range(2) != 0;
    const std::vector<uint8_t> stored = tk::DibRows(Picture(0).data(), kW, kH, 3, false);
    const size_t row = size_t(kW) * 3;
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    const int stride = kW * BytesOf(bits);
    const SwsLevel capped(theirs ? level : DRW_SIMD_AVX512);
    SwsContext* sws = theirs ? sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kW, kH, SwsTarget(bits), SWS_POINT,
                                              nullptr, nullptr, nullptr)
                             : nullptr;
    // swscale reads the rows upwards from the last stored one.
    const uint8_t* last[1] = {stored.data() + row * (kH - 1)};
    const int up[1] = {-int(row)};
    DRW_SetSimdLimit(level);
    for (auto _ : state) {
        if (!theirs) {
            for (int yy = 0; yy < kH; ++yy)
                plat::media::ConvertBgr24Row(stored.data() + row * size_t(kH - 1 - yy),
                                             out.data() + size_t(stride) * size_t(yy), kW, FormOf(bits));
        } else {
            uint8_t* dst[1] = {out.data()};
            const int dstStride[1] = {stride};
            sws_scale(sws, last, up, 0, kH, dst, dstStride);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
    PerPicture(state, state.iterations());
}

// An AVI slot as the display drives it: the clock moves on by one frame and the slot fetches that frame
// into the depth the bound image slot asked for (arguments: the depth, then 0 for a 24-bit uncompressed
// 640 x 480 movie or 1 for the MPEG-4 one, and the vector level of the rows).
void BM_AviSlotFrame(benchmark::State& state) {
    const int32_t bits = int32_t(state.range(0));
    const bool compressed = state.range(1) != 0;
    DRW_SetSimdLimit(int32_t(state.range(2)));
    tk::TempGameDir game;
    tk::InstalledManualClock clock(0);
    std::vector<uint8_t> file;
    if (compressed) {
        file = tk::BuildMpeg4Avi(Movie(), kW, kH, 30);
    } else {
        tk::AviVideoSpec v;
        v.width = kW;
        v.height = kH;
        v.bits = 24;
        v.rate = 30;
        // The same eight pictures for every run, made once.
        static const std::vector<std::vector<uint8_t>> rows = [] {
            std::vector<std::vector<uint8_t>> r;
            for (int i = 0; i < 8; ++i) r.push_back(tk::DibRows(Picture(i).data(), kW, kH, 3, false));
            return r;
        }();
        v.frames = rows;
        file = tk::BuildAvi(v);
    }
    game.MakeDir("game/mov");
    game.WriteFile("game/mov/b.avi", file);
    const int32_t slot = MOV_OpenAvi("mov\\b.avi", kW, kH, bits);
    MOV_StartAvi(slot);
    int64_t frames = 0;
    for (auto _ : state) {
        clock.Advance(34); // a little over one frame at 30 a second
        if (!MOV_UpdateAviFrame(slot)) {
            state.PauseTiming();
            MOV_StartAvi(slot); // the movie ended: again from its first frame
            state.ResumeTiming();
        }
        ++frames;
    }
    MOV_CloseAvi(slot);
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
    PerPicture(state, frames);
}

// The film clip's pictures as libavcodec decodes them: each picture's Y, U and V planes back to back (rows of
// kW and kW / 2 bytes), made once.
constexpr size_t kLumaBytes = size_t(kW) * kH, kChromaBytes = size_t(kW / 2) * (kH / 2);
constexpr size_t kPlanesBytes = kLumaBytes + 2 * kChromaBytes;
const std::vector<uint8_t>& FilmPlanes() {
    static const std::vector<uint8_t> planes = [] {
        std::vector<uint8_t> out;
        LibavDecode(FilmClip(), [&](const AVFrame* frame) {
            const int w[3] = {kW, kW / 2, kW / 2}, h[3] = {kH, kH / 2, kH / 2};
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < h[c]; ++y) {
                    const uint8_t* row = frame->data[c] + size_t(y) * size_t(frame->linesize[c]);
                    out.insert(out.end(), row, row + w[c]);
                }
        });
        return out;
    }();
    return planes;
}

// The bytes at p read through, as a decoder that has just written them leaves them in the caches.
uint8_t ReadThrough(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; i += 64) x ^= p[i];
    return x;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Rounds of ours against theirs: microseconds a picture for each (the median round) and ours / theirs (the
// rounds' median, lowest and highest).
void RoundCounters(benchmark::State& state, const std::vector<double>& ours,
                   const std::vector<double>& theirs, const char* theirName) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
    state.counters["ours_us"] = Median(ours);
    state.counters[theirName] = Median(theirs);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_lo"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_hi"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    state.counters["rounds"] = double(ratios.size());
}

// The film clip's pictures as the player shows them (arguments: 24 or 16 for the conversion of the decoded
// planes into that depth, 0 for the stretch of the 24-bit picture to the 800 x 600 window; the vector level
// of both sides' rows): our rows against swscale's (nearest sampling for the stretch), picture by picture,
// the two taking turns to go first, each picture's planes read through before either so that both find them
// as the decoder leaves them. An iteration is a round over the clip, timed as our processor time.
void BM_FilmConversion(benchmark::State& state) {
    const int what = int(state.range(0));
    const int level = int(state.range(1));
    constexpr int kWinW = 800, kWinH = 600;
    const std::vector<uint8_t>& planes = FilmPlanes();
    const int pictures = int(planes.size() / kPlanesBytes);
    const int bits = what == 0 ? 24 : what;
    std::vector<uint8_t> bgr(size_t(kW) * kH * 3), ours(size_t(kWinW) * kWinH * 3), theirs(ours.size());
    const SwsLevel capped(level);
    SwsContext* sws = what == 0 ? sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kWinW, kWinH, AV_PIX_FMT_BGR24,
                                                 SWS_POINT, nullptr, nullptr, nullptr)
                                : sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, SwsTarget(bits),
                                                 SWS_POINT, nullptr, nullptr, nullptr);
    DRW_SetSimdLimit(level);
    std::vector<double> oursRounds, theirRounds;
    uint8_t seen = 0;
    for (auto _ : state) {
        double o = 0, t = 0;
        for (int i = 0; i < pictures; ++i) {
            const uint8_t* y = planes.data() + size_t(i) * kPlanesBytes;
            const uint8_t *u = y + kLumaBytes, *v = u + kChromaBytes;
            if (what == 0)
                plat::media::ConvertYuv420({y, u, v, kW, kW / 2, kW / 2}, kW, kH, bgr.data(), kW * 3,
                                           plat::media::RgbForm::kBgr24);
            else
                seen ^= ReadThrough(y, kPlanesBytes);
            for (int turn = 0; turn < 2; ++turn) {
                const bool mine = (turn == 0) == (i % 2 == 0);
                const double start = ThreadSeconds();
                if (mine && what == 0) {
                    benchmark::DoNotOptimize(DRW_ScaleToClient(bgr.data(), kW, kH, kWinW, kWinH));
                } else if (mine) {
                    plat::media::ConvertYuv420({y, u, v, kW, kW / 2, kW / 2}, kW, kH, ours.data(),
                                               kW * BytesOf(bits), FormOf(bits));
                } else if (what == 0) {
                    const uint8_t* src[1] = {bgr.data()};
                    const int srcStride[1] = {kW * 3};
                    uint8_t* dst[1] = {theirs.data()};
                    const int dstStride[1] = {kWinW * 3};
                    sws_scale(sws, src, srcStride, 0, kH, dst, dstStride);
                } else {
                    const uint8_t* src[3] = {y, u, v};
                    const int srcStride[3] = {kW, kW / 2, kW / 2};
                    uint8_t* dst[1] = {theirs.data()};
                    const int dstStride[1] = {kW * BytesOf(bits)};
                    sws_scale(sws, src, srcStride, 0, kH, dst, dstStride);
                }
                (mine ? o : t) += ThreadSeconds() - start;
            }
            benchmark::ClobberMemory();
        }
        state.SetIterationTime(o);
        oursRounds.push_back(o * 1e6 / pictures);
        theirRounds.push_back(t * 1e6 / pictures);
    }
    benchmark::DoNotOptimize(seen);
    sws_freeContext(sws);
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
    RoundCounters(state, oursRounds, theirRounds, "swscale_us");
}

// Decode and conversion of the film clip, as BM_MovieAgainstLibav (arguments: bits, vector level), a pass of
// each side a round (an iteration), the two taking turns to go first; counters as RoundCounters'.
void BM_FilmAgainstLibav(benchmark::State& state) {
    const int bits = int(state.range(0));
    const int level = int(state.range(1));
    DRW_SetSimdLimit(level);
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    std::vector<double> oursRounds, theirRounds;
    bool same = true;
    static int rounds = 0; // over every run, so that single rounds take turns too
    for (auto _ : state) {
        double ours = 0, theirs = 0;
        int64_t mine = 0, their = 0;
        const bool oursFirst = rounds++ % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == oursFirst)
                mine = PlayerPass(FilmClip(), bits, &out, &ours);
            else
                their = LibavPass(FilmClip(), bits, level, &out, &theirs);
        }
        benchmark::DoNotOptimize(out.data());
        same = same && mine == their && mine > 0;
        oursRounds.push_back(ours * 1e6 / double(mine ? mine : 1));
        theirRounds.push_back(theirs * 1e6 / double(their ? their : 1));
    }
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
    if (!same) state.SkipWithError("the decoders give different picture counts");
    RoundCounters(state, oursRounds, theirRounds, "libav_us");
}

} // namespace

BENCHMARK(BM_MovieAgainstLibav)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{24, 16, 32}, {DRW_SIMD_AVX512, DRW_SIMD_AVX2, DRW_SIMD_SSSE3}})
    ->Args({0, DRW_SIMD_AVX512});
BENCHMARK(BM_ConvertPicture)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{24, 16, 15, 32},
                   {DRW_SIMD_AVX512, DRW_SIMD_AVX2, DRW_SIMD_SSSE3, DRW_SIMD_PLAIN},
                   {0, 1}});
BENCHMARK(BM_ConvertStoredPicture)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{15, 16, 32}, {DRW_SIMD_AVX512, DRW_SIMD_AVX2, DRW_SIMD_SSSE3}, {0, 1}});
BENCHMARK(BM_AviSlotFrame)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{16, 24, 32}, {0, 1}, {DRW_SIMD_AVX512, DRW_SIMD_AVX2, DRW_SIMD_SSSE3}});
BENCHMARK(BM_FilmConversion)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{24, 16, 0}, {DRW_SIMD_AVX512, DRW_SIMD_AVX2, DRW_SIMD_SSSE3, DRW_SIMD_PLAIN}});
BENCHMARK(BM_FilmAgainstLibav)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{24, 16}, {DRW_SIMD_AVX512, DRW_SIMD_AVX2, DRW_SIMD_SSSE3}});

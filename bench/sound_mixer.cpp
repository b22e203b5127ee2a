// The sound mixer: 32 playing voices rendered through the memory sink, in voice-seconds mixed per second.
// Same-rate 16-bit stereo voices (at -600 with pan) are set beside SDL_MixAudioFormat mixing the same data;
// resampled 22,050 Hz 8-bit mono voices show the interpolating path.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/sound/sound.h"

namespace {

using namespace plat::sound;

constexpr int kVoices = 32;
constexpr uint32_t kChunk = 1024; // frames per render, as one SDL callback

// Returns kVoices buffers already playing on dev; the callers hold the vector until their render
// loop is over.
std::vector<BufferPtr> MakeVoices(Device& dev, const WaveFormat& f, uint32_t seconds) {
    std::vector<BufferPtr> v;
    for (int i = 0; i < kVoices; ++i) {
        BufferDesc d;
        d.flags = kBufferCtrlVolume | kBufferCtrlPan;
        d.format = f;
        d.bytes = f.avgBytesPerSec * seconds;
        BufferPtr b = dev.CreateBuffer(d);
        LockRegion r;
        b->Lock(0, b->Size(), &r);
        // The lock starts at 0 and spans the whole buffer, so it does not wrap and only the first
        // region is filled. The i * 7 term shifts the pattern from voice to voice: byte 1 of voice
        // 2 is 31 + 14 = 45.
        for (uint32_t k = 0; k < r.bytes1; ++k) r.ptr1[k] = static_cast<uint8_t>((k * 31 + i * 7) & 0xFF);
        b->Unlock(r);
        b->SetVolume(-600);
        // Pan cycles through -2000, -1000, 0, 1000 and 2000, so the voices do not all share one
        // pair of channel gains.
        b->SetPan((i % 5 - 2) * 1000);
        // Looping keeps the voices sounding however many iterations run; a one-second buffer of
        // 48,000 frames would otherwise end within 47 renders of 1024.
        b->Play(kPlayLooping);
        v.push_back(b);
    }
    return v;
}

void SameRateStereo(benchmark::State& state) {
    auto dev = Device::Create(DeviceKind::kMemory);
    auto voices = MakeVoices(*dev, PcmFormat(2, 48000, 16), 1);
    for (auto _ : state) {
        std::vector<int16_t> out = dev->Render(kChunk);
        benchmark::DoNotOptimize(out.data());
    }
    // An iteration counts 1024 * 32 / kMixRate voice-seconds, about 0.68 at 48,000 Hz, and kIsRate
    // divides the sum by the elapsed time.
    state.counters["voice_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kChunk * kVoices / kMixRate, benchmark::Counter::kIsRate);
}
BENCHMARK(SameRateStereo);

void SdlMixSameData(benchmark::State& state) {
    // Four bytes a frame, for two 16-bit channels, filled with the byte pattern of MakeVoices.
    std::vector<std::vector<uint8_t>> data(kVoices, std::vector<uint8_t>(kChunk * 4));
    for (int i = 0; i < kVoices; ++i)
        for (size_t k = 0; k < data[i].size(); ++k)
            data[i][k] = static_cast<uint8_t>((k * 31 + i * 7) & 0xFF);
    std::vector<uint8_t> out(kChunk * 4);
    // Half of the maximum stands for the -600 that MakeVoices sets; pan has no counterpart in this
    // call.
    const int volume = SDL_MIX_MAXVOLUME / 2; // about -6 dB
    for (auto _ : state) {
        // SDL_MixAudioFormat adds to what the destination holds and clips, so without the clear
        // each round would pile onto the last.
        std::memset(out.data(), 0, out.size());
        for (int i = 0; i < kVoices; ++i)
            SDL_MixAudioFormat(out.data(), data[i].data(), AUDIO_S16SYS, static_cast<Uint32>(out.size()),
                               volume);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voice_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kChunk * kVoices / kMixRate, benchmark::Counter::kIsRate);
}
BENCHMARK(SdlMixSameData);

void Resampled8BitMono(benchmark::State& state) {
    auto dev = Device::Create(DeviceKind::kMemory);
    auto voices = MakeVoices(*dev, PcmFormat(1, 22050, 8), 2);
    for (auto _ : state) {
        std::vector<int16_t> out = dev->Render(kChunk);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voice_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kChunk * kVoices / kMixRate, benchmark::Counter::kIsRate);
}
BENCHMARK(Resampled8BitMono);

} // namespace

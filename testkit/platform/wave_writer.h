// RIFF WAVE fixtures: PCM images with optional extra chunks, raw format fields, and IMA ADPCM blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct WaveChunk {
    std::string id; // four characters
    std::vector<uint8_t> body;
};

// A PCM image of raw sample bytes; chunks go between "fmt " and "data".
std::vector<uint8_t> WavePcm(int channels, int rate, int bits, const std::vector<uint8_t>& data,
                             const std::vector<WaveChunk>& before = {});
// Interleaved 16-bit samples as PCM bytes.
std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples);
// A 16-bit tone (interleaved), distinct per channel.
std::vector<int16_t> ToneSamples(double seconds, int rate, int channels, double hz, int amplitude = 8000);
// A counting ramp of frames: frame i holds (i * step) on every channel, wrapping in 16 bits.
std::vector<int16_t> RampSamples(size_t frames, int channels, int step = 1);
// A WAVE image with any format chunk fields (for refusals); data as given.
std::vector<uint8_t> WaveRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSec,
                             uint16_t blockAlign, uint16_t bits, const std::vector<uint8_t>& extra,
                             const std::vector<uint8_t>& data);
// An IMA ADPCM image (tag 0x11) of the given number of blocks, 256 bytes per channel each, whose headers
// are valid and whose codes come from a seeded generator.
std::vector<uint8_t> WaveImaNoise(int channels, int rate, int blocks, uint32_t seed = 1);

} // namespace tk

// RIFF WAVE file images: locating the format and data chunks, and decoding a whole image to PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/waveconv.h"

namespace plat::media {

struct WaveImage {
    WaveFormatEx format;
    size_t dataOffset = 0;
    size_t dataSize = 0; // cut to what the image holds
};

// Walks the chunks of a WAVE image (bounded by its length; sizes summed in 64 bits, odd sizes padded).
// Refuses a missing "RIFF"/"WAVE" header, no format or data chunk, a format chunk under 16 bytes, and PCM
// whose block align or bytes per second disagree with its other fields.
bool ParseWaveImage(const uint8_t* image, size_t size, WaveImage* out);

// The whole data chunk as PCM (copied for PCM sources, converted otherwise); false when it cannot be.
bool DecodeWaveToPcm(const WaveImage& wave, const uint8_t* image, std::vector<uint8_t>* pcm,
                     WaveFormatEx* pcmFormat);

} // namespace plat::media

// Ogg Vorbis fixtures: tones encoded with libvorbisenc, and a reference decode through vorbisfile with the
// engine's sample rule (float x 32767 truncated toward zero, clamped).
#pragma once

#include <cstdint>
#include <vector>

namespace tk {

// Encodes interleaved float samples (-1..1; values beyond are kept) as one logical stream.
std::vector<uint8_t> OggEncode(const std::vector<float>& interleaved, int channels, int rate, int serial = 1);
// A sine tone of the given length; each channel gets its own frequency step so the sides differ.
std::vector<uint8_t> OggTone(double seconds, int rate, int channels, double hz, float amplitude = 0.5f,
                             int serial = 1);
// Decodes a whole file to interleaved 16-bit samples (empty when it is not Ogg Vorbis).
std::vector<int16_t> OggDecodeReference(const std::vector<uint8_t>& file, int* channels = nullptr,
                                        int* rate = nullptr);

} // namespace tk

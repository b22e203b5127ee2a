// WAVE format conversion: compressed WAVE sample formats to 16-bit PCM.
//
// Supported sources: PCM (8 or 16 bits, passed through), MS ADPCM (tag 0x0002), IMA ADPCM (0x0011), A-law
// (0x0006) and mu-law (0x0007). Every other tag cannot be converted. Sizes count whole source blocks in both
// directions. A block-aligned conversion takes whole blocks only; a final conversion also decodes a short
// last block as far as its bytes go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::media {

enum WaveTag : uint16_t {
    kWavePcm = 0x0001,
    kWaveMsAdpcm = 0x0002,
    kWaveALaw = 0x0006,
    kWaveMuLaw = 0x0007,
    kWaveImaAdpcm = 0x0011,
};

// A WAVE format record with its extra bytes (the part after the 18-byte header).
struct WaveFormatEx {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra;
};

// The PCM format a source converts to (16 bits for the codecs, unchanged for PCM). False when the source
// cannot be converted (unknown tag, 0 or more than 2 channels, rate outside 100..200,000, a block align that
// disagrees with the samples per block, PCM fields that disagree).
bool SuggestPcm(const WaveFormatEx& src, WaveFormatEx* pcm);

class WaveConverter {
  public:
    // nullptr when src cannot be converted to dst (dst must be what SuggestPcm gives).
    static std::unique_ptr<WaveConverter> Open(const WaveFormatEx& src, const WaveFormatEx& dst);

    const WaveFormatEx& Source() const { return src_; }
    const WaveFormatEx& Target() const { return dst_; }
    uint32_t SourceBlockBytes() const { return blockBytes_; }
    uint32_t SamplesPerBlock() const { return samplesPerBlock_; }

    // Output bytes of the whole blocks in sourceBytes, and source bytes of the whole output blocks in
    // outputBytes (0 when the result would not fit 32 bits).
    uint32_t OutputSize(uint32_t sourceBytes) const;
    uint32_t SourceSize(uint32_t outputBytes) const;

    // Converts from src into out (capacity outCap). Block-aligned: whole blocks that fit; final: also a short
    // last block. Sets consumed and written; returns false when nothing could be converted and src held
    // at least a block (the output was too small).
    bool Convert(const uint8_t* src, size_t srcLen, uint8_t* out, size_t outCap, bool final, size_t* consumed,
                 size_t* written);

  private:
    WaveConverter() = default;
    size_t DecodeBlock(const uint8_t* src, size_t len, int16_t* out);
    WaveFormatEx src_;
    WaveFormatEx dst_;
    uint32_t blockBytes_ = 0;      // source block
    uint32_t samplesPerBlock_ = 0; // frames per source block
    std::vector<int16_t> coefs_;   // MS ADPCM coefficient pairs
};

} // namespace plat::media

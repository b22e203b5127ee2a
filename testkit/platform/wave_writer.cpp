/*
 * Builds WAVE files as byte vectors, little-endian throughout. The public builders make a format
 * body with FmtBody and hand it with the sample data to Image, which lays out the chunks and fills
 * in the RIFF size last. Pcm16Bytes turns the output of ToneSamples or RampSamples into the data
 * bytes that WavePcm takes. Format values are written as given or derived, without being checked.
 */
#include "testkit/platform/wave_writer.h"

#include <cmath>

namespace tk {
namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Chunk ids take exactly four bytes: shorter ones are padded with spaces, longer ones cut.
void PutId(std::vector<uint8_t>& b, const std::string& id) {
    for (size_t i = 0; i < 4; ++i) b.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

std::vector<uint8_t> Image(const std::vector<uint8_t>& fmt, const std::vector<WaveChunk>& before,
                           const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b;
    PutId(b, "RIFF");
    Put32(b, 0);
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, uint32_t(fmt.size()));
    b.insert(b.end(), fmt.begin(), fmt.end());
    // RIFF chunks start on even offsets, so an odd body gets a zero byte that its size field does
    // not count.
    if (fmt.size() & 1) b.push_back(0);
    for (const WaveChunk& c : before) {
        PutId(b, c.id);
        Put32(b, uint32_t(c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1) b.push_back(0);
    }
    PutId(b, "data");
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The size leaves out the "RIFF" id and the field itself: plain PCM with 4 data bytes makes 48
    // bytes and stores 40.
    uint32_t riff = uint32_t(b.size() - 8);
    b[4] = uint8_t(riff);
    b[5] = uint8_t(riff >> 8);
    b[6] = uint8_t(riff >> 16);
    b[7] = uint8_t(riff >> 24);
    return b;
}

std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSec,
                             uint16_t blockAlign, uint16_t bits, const std::vector<uint8_t>* extra) {
    std::vector<uint8_t> f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, bytesPerSec);
    Put16(f, blockAlign);
    Put16(f, bits);
    // A null extra gives the plain 16-byte body. A non-null one adds its 16-bit length even when
    // empty, so the body is then 18 bytes or more.
    if (extra) {
        Put16(f, uint32_t(extra->size()));
        f.insert(f.end(), extra->begin(), extra->end());
    }
    return f;
}

} // namespace

std::vector<uint8_t> WavePcm(int channels, int rate, int bits, const std::vector<uint8_t>& data,
                             const std::vector<WaveChunk>& before) {
    // Bytes in one frame: 2 channels of 16 bits give 4, so a rate of 44,100 means 176,400 bytes a
    // second.
    const uint16_t align = uint16_t(channels * bits / 8);
    return Image(FmtBody(1, uint16_t(channels), uint32_t(rate), uint32_t(rate) * align, align, uint16_t(bits),
                         nullptr),
                 before, data);
}

std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    b.reserve(samples.size() * 2);
    for (int16_t s : samples) Put16(b, uint16_t(s));
    return b;
}

// Channel c sounds at hz * (1 + c / 4), so 400 Hz in stereo gives 400 and 500. A partial last
// frame is dropped, and amplitude must stay within 32,767 to fit a sample.
std::vector<int16_t> ToneSamples(double seconds, int rate, int channels, double hz, int amplitude) {
    const size_t frames = size_t(seconds * rate);
    std::vector<int16_t> s(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * size_t(channels) + size_t(c)] =
                int16_t(amplitude * std::sin(2.0 * M_PI * hz * (1.0 + 0.25 * c) * double(i) / rate));
    return s;
}

// Only the low 16 bits are kept: with step 1, frame 40,000 holds -25,536. A negative step counts
// down in the same way.
std::vector<int16_t> RampSamples(size_t frames, int channels, int step) {
    std::vector<int16_t> s(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * size_t(channels) + size_t(c)] = int16_t(uint16_t(i * size_t(step)));
    return s;
}

std::vector<uint8_t> WaveRaw(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSec,
                             uint16_t blockAlign, uint16_t bits, const std::vector<uint8_t>& extra,
                             const std::vector<uint8_t>& data) {
    // Tag 1 is plain PCM, so extra is ignored for it.
    return Image(FmtBody(tag, channels, rate, bytesPerSec, blockAlign, bits, tag == 1 ? nullptr : &extra), {},
                 data);
}

std::vector<uint8_t> WaveImaNoise(int channels, int rate, int blocks, uint32_t seed) {
    const uint16_t align = uint16_t(256 * channels);
    // Each channel spends 4 bytes of its 256 on a header holding the first sample, and the other
    // 252 hold two 4-bit codes each: 504 + 1 = 505 samples, whatever the channel count.
    const uint16_t perBlock = uint16_t((align - 4 * channels) * 8 / (4 * channels) + 1);
    std::vector<uint8_t> extra;
    Put16(extra, perBlock);
    std::vector<uint8_t> data;
    // Seed 0 gives the same codes as seed 1.
    uint32_t x = seed ? seed : 1;
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < channels; ++c) {
            Put16(data, 0);     // predictor
            data.push_back(20); // step index
            data.push_back(0);
        }
        for (int i = 4 * channels; i < align; ++i) {
            x = x * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the low bits of such a generator repeat after short
            // periods.
            data.push_back(uint8_t(x >> 16));
        }
    }
    // Multiplied in 64 bits to avoid overflow, then rounded down: 22,050 Hz mono gives 11,177.
    const uint32_t bps = uint32_t(uint64_t(rate) * align / perBlock);
    return Image(FmtBody(0x11, uint16_t(channels), uint32_t(rate), bps, align, 4, &extra), {}, data);
}

} // namespace tk

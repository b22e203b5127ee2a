/*
 * Finds the format and data chunks of a WAVE image held in memory and turns the data into PCM.
 * Parsing records an offset into the image, not a copy, so decoding needs the same bytes still in
 * place. Decoding takes that offset and size as they stand, so they must come from a parse that
 * returned true.
 */
#include "platform/media/wavefile.h"

#include <cstring>

#include "platform/media/riff.h"

namespace plat::media {
namespace {

uint32_t Le32(const uint8_t* p) {
    // Widened before shifting: a top byte of 0x80 or more, shifted by 24 as an int, would reach
    // the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

bool ParseWaveImage(const uint8_t* image, size_t size, WaveImage* out) {
    if (!image || !out || size < 12) return false;
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
    // Filled locally, so *out stays untouched on every false return.
    WaveImage w;
    bool haveFormat = false;
    // Chunks start after the 12 header bytes; the length in bytes 4 to 7 is not read here, the
    // image size bounds the walk.
    RiffWalker walk(RiffWalker::MemoryReader(image, size), 12, size);
    RiffChunk c;
    while (walk.Next(&c)) {
        const uint64_t len = c.size;
        const uint64_t body = c.body;
        if (c.id == RiffId("fmt ")) {
            if (len < 16 || body + 16 > size) return false;
            const uint8_t* f = image + body;
            w.format.formatTag = Le16(f);
            w.format.channels = Le16(f + 2);
            w.format.samplesPerSec = Le32(f + 4);
            w.format.avgBytesPerSec = Le32(f + 8);
            w.format.blockAlign = Le16(f + 12);
            w.format.bitsPerSample = Le16(f + 14);
            w.format.extra.clear();
            // The count at byte 16 is cut to what both chunk and image hold: a count of 40 in a
            // 50-byte chunk keeps at most 32 bytes.
            if (len >= 18 && body + 18 <= size) {
                uint64_t extra = Le16(f + 16);
                uint64_t avail = std::min<uint64_t>(len - 18, size - (body + 18));
                extra = std::min(extra, avail);
                w.format.extra.assign(f + 18, f + 18 + extra);
            }
            haveFormat = true;
        } else if (c.id == RiffId("data")) {
            // The format must come before the data, as the search ends at the first data chunk.
            if (!haveFormat) return false;
            w.dataOffset = static_cast<size_t>(body);
            w.dataSize = static_cast<size_t>(std::min<uint64_t>(len, size - body));
            if (w.format.formatTag == kWavePcm) {
                const WaveFormatEx& f = w.format;
                // Stereo 16-bit gives 2 x 16 / 8 = 4. Zero is refused apart, since zero channels
                // would otherwise match it.
                if (f.blockAlign == 0 ||
                    f.blockAlign != static_cast<uint32_t>(f.channels) * f.bitsPerSample / 8)
                    return false;
                // Multiplied in 64 bits so that a large rate cannot wrap into a match.
                if (static_cast<uint64_t>(f.avgBytesPerSec) !=
                    static_cast<uint64_t>(f.samplesPerSec) * f.blockAlign)
                    return false;
            }
            *out = std::move(w);
            return true;
        }
    }
    return false;
}

bool DecodeWaveToPcm(const WaveImage& wave, const uint8_t* image, std::vector<uint8_t>* pcm,
                     WaveFormatEx* pcmFormat) {
    if (!image || !pcm) return false;
    WaveFormatEx target;
    if (!SuggestPcm(wave.format, &target)) return false;
    auto conv = WaveConverter::Open(wave.format, target);
    if (!conv) return false;
    const uint8_t* data = image + wave.dataOffset;
    uint64_t whole = wave.dataSize / conv->SourceBlockBytes();
    // One block more than the whole ones leaves room for a partial last block: 1000 bytes in
    // 256-byte blocks give room for 4.
    uint64_t cap = (whole + 1) * conv->SamplesPerBlock() * target.blockAlign;
    // Refused before allocating, so *pcm is unchanged whenever this returns false.
    if (cap > 0x0FFFFFFFu) return false;
    pcm->assign(static_cast<size_t>(cap), 0);
    size_t used = 0, made = 0;
    conv->Convert(data, wave.dataSize, pcm->data(), pcm->size(), true, &used, &made);
    // Drops the zero-filled rest of the upper bound.
    pcm->resize(made);
    if (pcmFormat) *pcmFormat = target;
    return true;
}

} // namespace plat::media

// WAVE conversion on arbitrary formats and data, and whole WAVE images through the chunk walk and decoding.
//
// Input: byte 0 picks the mode (even: a raw format record follows, odd: the rest is a WAVE image).
// Raw mode: 18 bytes of format header (tag, channels, rate, bytes per second, block align, bits, extra size),
// the extra bytes, two bytes of output capacity, then the data.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz.h"
#include "platform/media/wavefile.h"

namespace {

using namespace plat::media;

// Reads two bytes, low byte first, with no bounds check: the caller makes sure that both exist.
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Bytes 44 AC 00 00 give 0xAC44, or 44100. The cast before the shift keeps a high half of 0x8000
// or more out of the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16);
}

// Opens a converter for any format that gets a PCM suggestion and checks its size arithmetic and
// the counts it reports. A format without a suggestion ends the check quietly.
void CheckConversions(const WaveFormatEx& f, const uint8_t* data, size_t size, size_t cap) {
    WaveFormatEx pcm;
    if (!SuggestPcm(f, &pcm)) return;
    auto conv = WaveConverter::Open(f, pcm);
    if (!conv) std::abort(); // a suggested target always opens
    const uint32_t len32 = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    const uint32_t out = conv->OutputSize(len32);
    // The source needed for the promised output must not exceed the source it was promised for. An
    // output size of 0 promises nothing and is left out.
    if (out && conv->SourceSize(out) > len32) std::abort();
    std::vector<uint8_t> buf(cap);
    // Both passes start from the beginning of the data on the same converter, first with more
    // input to come, then as the last call.
    for (bool final : {false, true}) {
        size_t used = 0, made = 0;
        conv->Convert(data, size, buf.data(), buf.size(), final, &used, &made);
        if (used > size || made > cap) std::abort();
        // Before the final call only whole source blocks may be consumed, or the next call would
        // start in the middle of one.
        if (!final && used % conv->SourceBlockBytes() != 0) std::abort();
    }
}

// Builds a mode byte of 1 and then a WAVE file. The format chunk's size is at offset 17, its 18
// header bytes at 21, the extra bytes at 39 and the samples at 47 plus the extra size; the seeds
// below cut and patch at these offsets. The RIFF size stays 0.
std::vector<uint8_t> Image(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t align, uint16_t bits,
                           const std::vector<uint8_t>& extra, const std::vector<uint8_t>& data) {
    auto put16 = [](std::vector<uint8_t>& b, uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](std::vector<uint8_t>& b, uint32_t v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    };
    std::vector<uint8_t> b = {1, 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32(b, static_cast<uint32_t>(18 + extra.size()));
    put16(b, tag);
    put16(b, ch);
    put32(b, rate);
    put32(b, rate * align);
    put16(b, align);
    put16(b, bits);
    put16(b, static_cast<uint32_t>(extra.size()));
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        WaveImage w;
        if (!ParseWaveImage(data + 1, size - 1, &w)) return 0;
        // The offset is tested first, so that the subtraction after it cannot wrap below zero.
        if (w.dataOffset > size - 1 || w.dataSize > size - 1 - w.dataOffset) std::abort();
        std::vector<uint8_t> pcm;
        DecodeWaveToPcm(w, data + 1, &pcm, nullptr);
        return 0;
    }
    // One mode byte, 18 header bytes and two capacity bytes make the least usable input.
    if (size < 21) return 0;
    const uint8_t* p = data + 1;
    WaveFormatEx f;
    f.formatTag = Le16(p);
    f.channels = Le16(p + 2);
    f.samplesPerSec = Le32(p + 4);
    f.avgBytesPerSec = Le32(p + 8);
    f.blockAlign = Le16(p + 12);
    f.bitsPerSample = Le16(p + 14);
    // The claimed extra size is cut to what follows the header. With 21 bytes in all and a claim
    // of 200, extra is 2, nothing is left for the capacity, and the run ends below.
    size_t extra = std::min<size_t>(Le16(p + 16), size - 19);
    f.extra.assign(p + 18, p + 18 + extra);
    size_t at = 19 + extra;
    if (size - at < 2) return 0;
    size_t cap = Le16(data + at);
    at += 2;
    CheckConversions(f, data + at, size - at, cap);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // 14 bytes against a block align of 8: one whole block and a tail of 6.
    std::vector<uint8_t> ima = {0, 0, 0, 0, 0x07, 0x8F, 0, 0, 0x10, 0, 0, 0, 3, 4};
    std::vector<uint8_t> ms = {1, 16, 0, 100, 0, 50, 0, 0x12, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0x77};
    std::vector<uint8_t> coefs = {6, 0, 7, 0};
    // Seven pairs, matching the count 7 in the bytes before them, stored low byte first: -256
    // becomes 00 FF.
    for (int16_t c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
        coefs.push_back(static_cast<uint8_t>(c & 0xFF));
        coefs.push_back(static_cast<uint8_t>((static_cast<uint16_t>(c) >> 8) & 0xFF));
    }
    // The common compressed and PCM tags come first, then a tag for MP3, then IMA headers with 0
    // or 7 channels, rate 0 and block align 0, and last an MS ADPCM header that claims 200
    // coefficient pairs but carries none.
    std::vector<std::vector<uint8_t>> seeds = {
        Image(0x11, 1, 22050, 8, 4, {9, 0}, ima),
        Image(0x11, 2, 22050, 16, 4, {}, ima),
        Image(0x02, 1, 22050, 9, 4, coefs, ms),
        Image(0x06, 2, 8000, 2, 8, {}, {1, 2, 3, 4, 5}),
        Image(0x07, 1, 8000, 1, 8, {}, {0xFF, 0x00, 0x80}),
        Image(0x01, 2, 44100, 4, 16, {}, {1, 2, 3, 4, 5, 6, 7, 8}),
        Image(0x55, 2, 44100, 1, 0, {}, {1, 2}),
        Image(0x11, 0, 22050, 8, 4, {}, ima),
        Image(0x11, 7, 22050, 56, 4, {}, ima),
        Image(0x11, 1, 0, 8, 4, {}, ima),
        Image(0x11, 1, 22050, 0, 4, {}, ima),
        Image(0x02, 1, 22050, 9, 4, {6, 0, 200, 0}, ms),
    };
    // Raw-format seeds made from the image seeds: header, extra, capacity, data.
    std::vector<std::vector<uint8_t>> raw;
    for (const auto& img : seeds) {
        std::vector<uint8_t> r = {0};
        r.insert(r.end(), img.begin() + 21, img.begin() + 39);
        uint16_t extra = Le16(img.data() + 37);
        r.insert(r.end(), img.begin() + 39, img.begin() + 39 + extra);
        r.push_back(37);
        r.push_back(0);
        // Skips the "data" tag and its size, 8 bytes after the extra bytes, as raw mode takes the
        // samples directly.
        r.insert(r.end(), img.begin() + 47 + extra, img.end());
        raw.push_back(r);
    }
    // Appended only after the loop, since growing the list inside it would invalidate the
    // iteration. The image seeds keep their indices.
    seeds.insert(seeds.end(), raw.begin(), raw.end());
    // A data chunk claiming 0xFFFFFFF0 bytes, and an 8-byte format chunk.
    std::vector<uint8_t> huge = seeds[0];
    // The four size bytes stand directly before the samples, so the low byte is 4 before them and
    // the loop fills the other three.
    huge[huge.size() - ima.size() - 4] = 0xF0;
    for (int i = 3; i >= 1; --i) huge[huge.size() - ima.size() - i] = 0xFF;
    seeds.push_back(huge);
    // Seed 5 is the 16-bit stereo PCM image; byte 17 is the low byte of its format chunk size, 18
    // until now.
    std::vector<uint8_t> shortFmt = seeds[5];
    shortFmt[17] = 8;
    seeds.push_back(shortFmt);
    // A PCM format of 65,534 channels of 65,295 bits: the block size no longer fits an int.
    seeds.push_back({0x01, 'R',  'I',  'F', 'F', 0,    0,    0,    0,    'W',  'A', 'V',
                     'E',  'f',  'm',  't', ' ', 0x12, 0,    0,    0,    0x01, 0,   0xFE,
                     0xFF, 0xBC, 0xAC, 0,   0,   0x10, 0xB1, 0x02, 0,    0x04, 0,   0x0F,
                     0xFF, 0xFF, 0,    'd', 'a', 't',  'a',  0x01, 0x08, 0x07, 0x08});
    return seeds;
}

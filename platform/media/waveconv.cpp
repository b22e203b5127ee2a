/*
 * Turns PCM, A-law, mu-law, IMA ADPCM and MS ADPCM into PCM, one source block at a time. Geometry
 * checks a format and works out its block size in bytes and frames; SuggestPcm derives the one
 * accepted target from it, and WaveConverter::Open demands that target before it stores the
 * formats and the MS coefficients. Convert then copies PCM as it is, or lets DecodeBlock expand
 * each block to 16-bit samples and writes them low byte first. Decoder state is rebuilt from each
 * block's header, so nothing carries over between blocks or calls.
 */
#include "platform/media/waveconv.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace plat::media {
namespace {

// IMA ADPCM quantiser steps and index changes per code.
constexpr int16_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Looked up by the low three bits of the code: small magnitudes shrink the step, large ones grow
// it.
constexpr int8_t kImaIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// MS ADPCM step adaptation per code.
constexpr int16_t kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                  768, 614, 512, 409, 307, 230, 230, 230};

// The result is signed, so callers that read a count cast it back to uint16_t; otherwise 0xFFFF
// would be -1.
int16_t Le16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// State of one channel. index must stay within 0..88, the range of kImaSteps, both when it is
// loaded from a header and after each step.
struct ImaState {
    int32_t pred;
    int32_t index;
    int16_t Step(unsigned code) {
        // The difference is (2 * magnitude + 1) * step / 8 in one product (rounding as the common decoders
        // do, rather than the sum of shifted steps, which can come out one lower).
        int32_t step = kImaSteps[index];
        // With index 0 the step is 7, and code 7 gives (15 * 7) >> 3 = 13; pred goes from 0 to 13
        // and index to 8. The old index supplies the step, so it moves only afterwards.
        int32_t diff = ((2 * static_cast<int32_t>(code & 7) + 1) * step) >> 3;
        pred = (code & 8) ? pred - diff : pred + diff;
        pred = std::clamp(pred, -32768, 32767);
        index = std::clamp(index + kImaIndexShift[code & 7], 0, 88);
        return static_cast<int16_t>(pred);
    }
};

// State of one channel: s1 is the latest sample, s2 the one before it, and c1 and c2 are their
// weights in 256ths.
struct MsState {
    int32_t c1, c2, delta, s1, s2;
    int16_t Step(unsigned code) {
        // The code is a signed 4-bit number: 15 means -1 and 8 means -8.
        int32_t nib = (code & 8) ? static_cast<int32_t>(code) - 16 : static_cast<int32_t>(code);
        // With s1 = 100, s2 = 50, c1 = 512 and c2 = -256 the prediction is 38400 / 256 = 150; code
        // 2 with delta 16 makes it 182. The division rounds toward zero, which a right shift would
        // not do for negative sums.
        int64_t pred = (static_cast<int64_t>(s1) * c1 + static_cast<int64_t>(s2) * c2) / 256;
        pred += static_cast<int64_t>(nib) * delta;
        s2 = s1;
        s1 = Clamp16(pred);
        delta = static_cast<int32_t>((static_cast<int64_t>(kMsAdapt[code]) * delta) >> 8);
        // Without a floor a small delta would shrink to 0 and stay there. The ceiling keeps delta
        // times 768, the largest factor in kMsAdapt, within an int.
        if (delta < 16) delta = 16;
        if (delta > INT_MAX / 768) delta = INT_MAX / 768;
        return static_cast<int16_t>(s1);
    }
};

// After the XOR a set top bit means positive: 0xD5 becomes 0x80 and gives 8, 0x55 becomes 0 and
// gives -8. The top segment reaches (240 + 0x108) << 6 = 32256.
int16_t ALawToLinear(uint8_t a) {
    a ^= 0x55;
    int32_t t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// Bits are stored inverted, and a set top bit then means negative. 0xFF gives 0x84 - 0x84 = 0;
// 0x00 gives 0x84 - (252 << 7) = -32124.
int16_t MuLawToLinear(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    int32_t t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// Block geometry of a source: bytes and frames per block. False when the fields disagree.
bool Geometry(const WaveFormatEx& s, uint32_t* blockBytes, uint32_t* frames) {
    // DecodeBlock keeps state for two channels, so this limit also guards its arrays.
    if (s.channels < 1 || s.channels > 2) return false;
    if (s.samplesPerSec < 100 || s.samplesPerSec > 200000) return false;
    // A block's 16-bit field keeps it within 65535 bytes.
    if (s.blockAlign == 0) return false;
    const uint32_t ch = s.channels, ba = s.blockAlign;
    switch (s.formatTag) {
    case kWavePcm:
        if (s.bitsPerSample != 8 && s.bitsPerSample != 16) return false;
        if (ba != ch * s.bitsPerSample / 8) return false;
        // The byte rate is checked for PCM only; the codecs' rate field is ignored.
        if (static_cast<uint64_t>(s.avgBytesPerSec) != static_cast<uint64_t>(s.samplesPerSec) * ba)
            return false;
        *blockBytes = ba;
        *frames = 1;
        return true;
    case kWaveALaw:
    case kWaveMuLaw:
        if (s.bitsPerSample != 8 || ba != ch) return false;
        *blockBytes = ba;
        *frames = 1;
        return true;
    case kWaveImaAdpcm: {
        if (s.bitsPerSample != 4) return false;
        // Each channel has a 4-byte header, then turns of 4 bytes per channel; at least one turn
        // is required.
        if (ba <= 4 * ch || (ba - 4 * ch) % (4 * ch) != 0) return false;
        // The header holds the first frame and each byte two more: a mono block of 8 bytes has 4 *
        // 2 + 1 = 9.
        uint32_t spb = (ba - 4 * ch) * 2 / ch + 1;
        if (s.extra.size() >= 2 && static_cast<uint16_t>(Le16(s.extra.data())) != spb) return false;
        *blockBytes = ba;
        *frames = spb;
        return true;
    }
    case kWaveMsAdpcm: {
        if (s.bitsPerSample != 4 || s.extra.size() < 4) return false;
        if (ba < 7 * ch || ((ba - 7 * ch) * 2) % ch != 0) return false;
        // Each channel's 7-byte header holds two samples: a mono block of 256 bytes has 2 + 249 *
        // 2 = 500 frames.
        uint32_t spb = 2 + (ba - 7 * ch) * 2 / ch;
        if (static_cast<uint16_t>(Le16(s.extra.data())) != spb) return false;
        uint32_t coefs = static_cast<uint16_t>(Le16(s.extra.data() + 2));
        // DecodeBlock needs at least one pair to clamp its choice to, and Open reads all the pairs
        // without a further check. Seven pairs need 4 + 28 = 32 extra bytes.
        if (coefs < 1 || s.extra.size() < 4 + 4 * static_cast<size_t>(coefs)) return false;
        *blockBytes = ba;
        *frames = spb;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool SuggestPcm(const WaveFormatEx& src, WaveFormatEx* pcm) {
    uint32_t bb, fr;
    if (!pcm || !Geometry(src, &bb, &fr)) return false;
    // Built apart and copied at the end, so src and pcm may be the same object, and a refusal
    // leaves pcm untouched.
    WaveFormatEx p;
    p.formatTag = kWavePcm;
    p.channels = src.channels;
    p.samplesPerSec = src.samplesPerSec;
    p.bitsPerSample = src.formatTag == kWavePcm ? src.bitsPerSample : 16;
    p.blockAlign = static_cast<uint16_t>(p.channels * p.bitsPerSample / 8);
    p.avgBytesPerSec = p.samplesPerSec * p.blockAlign;
    *pcm = p;
    return true;
}

std::unique_ptr<WaveConverter> WaveConverter::Open(const WaveFormatEx& src, const WaveFormatEx& dst) {
    WaveFormatEx want;
    if (!SuggestPcm(src, &want)) return nullptr;
    // The target's byte rate and extra bytes are not compared; the converter keeps the derived
    // format in place of the caller's.
    if (dst.formatTag != want.formatTag || dst.channels != want.channels ||
        dst.samplesPerSec != want.samplesPerSec || dst.bitsPerSample != want.bitsPerSample ||
        dst.blockAlign != want.blockAlign)
        return nullptr;
    std::unique_ptr<WaveConverter> c(new WaveConverter());
    c->src_ = src;
    c->dst_ = want;
    // The result can be dropped because SuggestPcm has already passed the same source through
    // Geometry.
    Geometry(src, &c->blockBytes_, &c->samplesPerBlock_);
    if (src.formatTag == kWaveMsAdpcm) {
        uint32_t n = static_cast<uint16_t>(Le16(src.extra.data() + 2));
        for (uint32_t i = 0; i < 2 * n; ++i) c->coefs_.push_back(Le16(src.extra.data() + 4 + 2 * i));
    }
    return c;
}

// With 8-byte mono IMA blocks of 9 frames, 20 bytes hold 2 blocks and give 2 * 9 * 2 = 36. A short
// last block isn't counted, though a final Convert may write frames for it. Geometry refuses a
// zero block, so the division is defined.
uint32_t WaveConverter::OutputSize(uint32_t sourceBytes) const {
    uint64_t blocks = sourceBytes / blockBytes_;
    uint64_t out = blocks * samplesPerBlock_ * dst_.blockAlign;
    return out > UINT32_MAX ? 0 : static_cast<uint32_t>(out);
}

// With the same blocks, 40 output bytes hold two of 18, so 16 source bytes are enough.
uint32_t WaveConverter::SourceSize(uint32_t outputBytes) const {
    uint64_t perBlock = static_cast<uint64_t>(samplesPerBlock_) * dst_.blockAlign;
    uint64_t in = (outputBytes / perBlock) * blockBytes_;
    return in > UINT32_MAX ? 0 : static_cast<uint32_t>(in);
}

// Decodes one block (len may be short of a whole block) into interleaved 16-bit samples; returns frames.
size_t WaveConverter::DecodeBlock(const uint8_t* src, size_t len, int16_t* out) {
    const uint32_t ch = src_.channels;
    switch (src_.formatTag) {
    case kWaveALaw:
    case kWaveMuLaw: {
        if (len < ch) return 0;
        for (uint32_t c = 0; c < ch; ++c)
            out[c] = src_.formatTag == kWaveALaw ? ALawToLinear(src[c]) : MuLawToLinear(src[c]);
        return 1;
    }
    case kWaveImaAdpcm: {
        if (len < 4 * ch) return 0;
        ImaState st[2];
        for (uint32_t c = 0; c < ch; ++c) {
            st[c].pred = Le16(src + 4 * c);
            // The byte can exceed the step table, so it is cut to the last index.
            st[c].index = std::min<int32_t>(src[4 * c + 2], 88);
            out[c] = static_cast<int16_t>(st[c].pred);
        }
        // Only complete turns are decoded, so a short block loses its last few bytes; the cap
        // keeps the output within one block.
        size_t groups = std::min<size_t>((len - 4 * ch) / (4 * ch), (samplesPerBlock_ - 1) / 8);
        for (size_t g = 0; g < groups; ++g) {
            const uint8_t* base = src + 4 * ch + g * 4 * ch;
            for (uint32_t c = 0; c < ch; ++c) {
                for (int b = 0; b < 4; ++b) {
                    uint8_t v = base[4 * c + b];
                    // Frame 0 came from the header. Turn 1, byte 2 fills frames 1 + 8 + 4 = 13 and
                    // 14, low nibble first.
                    size_t f = 1 + g * 8 + 2 * b;
                    out[f * ch + c] = st[c].Step(v & 0x0F);
                    out[(f + 1) * ch + c] = st[c].Step(v >> 4);
                }
            }
        }
        return 1 + groups * 8;
    }
    case kWaveMsAdpcm: {
        if (len < 7 * ch) return 0;
        MsState st[2];
        const int32_t pairs = static_cast<int32_t>(coefs_.size() / 2);
        for (uint32_t c = 0; c < ch; ++c) {
            // A predictor number beyond the table falls back to the last pair instead of reading
            // past coefs_.
            int32_t p = std::min<int32_t>(src[c], pairs - 1);
            st[c].c1 = coefs_[2 * p];
            st[c].c2 = coefs_[2 * p + 1];
            st[c].delta = Le16(src + ch + 2 * c);
            // The newer sample is stored first in the header, so s2 goes out as frame 0 and s1 as
            // frame 1.
            st[c].s1 = Le16(src + 3 * ch + 2 * c);
            st[c].s2 = Le16(src + 5 * ch + 2 * c);
            out[c] = static_cast<int16_t>(st[c].s2);
            out[ch + c] = static_cast<int16_t>(st[c].s1);
        }
        size_t nibbles = (len - 7 * ch) * 2;
        size_t frames = std::min<size_t>(nibbles / ch, samplesPerBlock_ - 2);
        // i counts nibbles, high one first, with channels taking turns. In stereo, i = 3 is the
        // low nibble of byte 1: channel 1 of frame 3.
        for (size_t i = 0; i < frames * ch; ++i) {
            uint8_t byte = src[7 * ch + i / 2];
            unsigned code = (i & 1) ? (byte & 0x0F) : (byte >> 4);
            uint32_t c = static_cast<uint32_t>(i % ch);
            out[(2 + i / ch) * ch + c] = st[c].Step(code);
        }
        return 2 + frames;
    }
    default:
        return 0;
    }
}

bool WaveConverter::Convert(const uint8_t* src, size_t srcLen, uint8_t* out, size_t outCap, bool final,
                            size_t* consumed, size_t* written) {
    size_t used = 0, made = 0;
    // A null source counts as empty input, which converts nothing and returns true.
    if (!src) srcLen = 0;
    const size_t outBlock = static_cast<size_t>(samplesPerBlock_) * dst_.blockAlign;
    if (src_.formatTag == kWavePcm) {
        size_t n = std::min(srcLen, outCap);
        // Only whole frames are copied: 7 bytes of 16-bit mono give 6.
        n -= n % blockBytes_;
        if (n) std::memcpy(out, src, n);
        used = made = n;
    } else {
        std::vector<int16_t> tmp(static_cast<size_t>(samplesPerBlock_) * src_.channels);
        while (used < srcLen) {
            size_t len = std::min<size_t>(blockBytes_, srcLen - used);
            // A partial block stays unconsumed, so the caller can pass it again with the rest of
            // its bytes.
            if (len < blockBytes_ && !final) break;
            size_t frames = DecodeBlock(src + used, len, tmp.data());
            size_t bytes = frames * dst_.blockAlign;
            // Checked before anything is written, so a block is never split; one that doesn't fit
            // stays unconsumed for a later call.
            if (made + bytes > outCap) break;
            for (size_t i = 0; i < frames * src_.channels; ++i) {
                out[made + 2 * i] = static_cast<uint8_t>(tmp[i] & 0xFF);
                out[made + 2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(tmp[i]) >> 8) & 0xFF);
            }
            made += bytes;
            // Counted even when the block gave no frames, so a final scrap shorter than a header
            // still ends the loop.
            used += len;
        }
    }
    if (consumed) *consumed = used;
    if (written) *written = made;
    (void)outBlock;
    // A partial block in a call that isn't final is no failure: it returns true with both counts
    // 0.
    bool hadBlock = srcLen >= blockBytes_ || (final && srcLen > 0);
    return used > 0 || !hadBlock;
}

} // namespace plat::media

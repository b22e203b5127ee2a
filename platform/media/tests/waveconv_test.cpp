// WAVE conversion: hand-decoded blocks of each codec, sizes both ways, short final blocks and refusals.
#include <gtest/gtest.h>

#include <vector>

#include "platform/media/waveconv.h"

namespace {

using namespace plat::media;

// Converts tiny blocks whose samples can be worked out by hand, and checks the sizes, the short
// last blocks and the formats that must be refused. A source format is built here, SuggestPcm
// derives the destination from it, WaveConverter::Open pairs the two, and Convert writes bytes and
// reports how many it used and made. Decode runs that path for the codec tests; the tests of sizes
// and block ends call the converter directly.
WaveFormatEx Fmt(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t align, uint16_t bits,
                 std::vector<uint8_t> extra = {}) {
    WaveFormatEx f;
    f.formatTag = tag;
    f.channels = ch;
    f.samplesPerSec = rate;
    f.avgBytesPerSec = rate * align;
    f.blockAlign = align;
    f.bitsPerSample = bits;
    f.extra = std::move(extra);
    return f;
}

// MS ADPCM extra bytes: samples per block and coefficient pairs.
std::vector<uint8_t> MsExtra(uint16_t spb, const std::vector<int16_t>& coefs) {
    // The pair count is half the number of coefficients and gets one byte here, with 0 as its high
    // byte, so this works for up to 255 pairs.
    std::vector<uint8_t> e = {static_cast<uint8_t>(spb & 0xFF), static_cast<uint8_t>(spb >> 8),
                              static_cast<uint8_t>(coefs.size() / 2), 0};
    for (int16_t c : coefs) {
        e.push_back(static_cast<uint8_t>(c & 0xFF));
        // Going through uint16_t avoids shifting a negative number: -256 becomes the bytes 0x00,
        // 0xFF.
        e.push_back(static_cast<uint8_t>((static_cast<uint16_t>(c) >> 8) & 0xFF));
    }
    return e;
}
const std::vector<int16_t> kMsCoefs = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};

// The output buffer is fixed at 4096 bytes, enough for 2048 samples, so the data given must be
// small.
std::vector<int16_t> Decode(const WaveFormatEx& src, const std::vector<uint8_t>& data, bool final) {
    WaveFormatEx pcm;
    EXPECT_TRUE(SuggestPcm(src, &pcm));
    auto conv = WaveConverter::Open(src, pcm);
    EXPECT_TRUE(conv);
    if (!conv) return {};
    std::vector<uint8_t> out(4096);
    size_t used = 0, made = 0;
    EXPECT_TRUE(conv->Convert(data.data(), data.size(), out.data(), out.size(), final, &used, &made));
    std::vector<int16_t> s(made / 2);
    // Samples are put together low byte first, so the result does not depend on the byte order of
    // the host.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(out[2 * i] | (out[2 * i + 1] << 8));
    return s;
}

// Header: predictor 0, index 0. Codes 7, 0, 15, 8, then zeros (worked by hand through the step table).
const std::vector<uint8_t> kImaMonoBlock = {0, 0, 0, 0, 0x07, 0x8F, 0x00, 0x00};
// The header gives 0, then each byte gives its low code before its high one. The difference is (2
// * code + 1) * step / 8 with the sign in bit 3: code 7 at step 7 gives 105 / 8 = 13, where adding
// separately shifted parts would give 11. The index rises to 8, step 16, so code 0 adds 2 to make
// 15; at step 14 code 15 takes off 26, giving -11.
const std::vector<int16_t> kImaMonoSamples = {0, 13, 15, -11, -14, -11, -8, -6, -4};

TEST(WaveConvert, ImaAdpcmMonoAndStereo) {
    // The extra bytes state 9 samples per block, which must agree with the block size: 1 + (8 - 4)
    // * 2.
    EXPECT_EQ(kImaMonoSamples, Decode(Fmt(kWaveImaAdpcm, 1, 22050, 8, 4, {9, 0}), kImaMonoBlock, false));

    // Stereo: both headers, then four bytes of the left channel and four of the right.
    std::vector<uint8_t> st = {0, 0, 0, 0, 0xE8, 0x03, 0, 0, 0x07, 0x8F, 0, 0, 0, 0, 0, 0};
    // The right header starts at 0x03E8 = 1000 with index 0. Its codes are all 0 and 7 / 8 is 0,
    // so that channel stays at 1000 and anything leaking over from the left would show.
    std::vector<int16_t> got = Decode(Fmt(kWaveImaAdpcm, 2, 22050, 16, 4), st, false);
    ASSERT_EQ(18u, got.size());
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(kImaMonoSamples[i], got[2 * i]);
        EXPECT_EQ(1000, got[2 * i + 1]);
    }
}

TEST(WaveConvert, MsAdpcmUsesTheFilesCoefficientsAndTruncatesTowardZero) {
    // Predictor 1 (512, -256), delta 16, sample1 100, sample2 50; codes 1, 2, -1, 0.
    std::vector<uint8_t> block = {1, 16, 0, 100, 0, 50, 0, 0x12, 0xF0};
    // The older sample, 50, comes out first, then 100. Codes are taken high half first: (512 * 100
    // - 256 * 50) / 256 = 150, plus 1 * 16 is 166; then 232 + 2 * 16 = 264, 362 - 16 = 346 and 428
    // + 0. The step would shrink to 14 after code 1 but is held at its minimum of 16.
    EXPECT_EQ((std::vector<int16_t>{50, 100, 166, 264, 346, 428}),
              Decode(Fmt(kWaveMsAdpcm, 1, 22050, 9, 4, MsExtra(6, kMsCoefs)), block, false));

    // One pair (1, 0): -100 * 1 / 256 is 0, not -1.
    std::vector<uint8_t> trunc = {0, 16, 0, 0x9C, 0xFF, 0, 0, 0x00, 0x00};
    EXPECT_EQ((std::vector<int16_t>{0, -100, 0, 0, 0, 0}),
              Decode(Fmt(kWaveMsAdpcm, 1, 22050, 9, 4, MsExtra(6, {1, 0})), trunc, false));
}

TEST(WaveConvert, LogarithmicCodes) {
    std::vector<uint8_t> codes = {0xFF, 0x7F, 0x00, 0x80, 0xD5, 0x55, 0x2A, 0xAA};
    std::vector<int16_t> mu = Decode(Fmt(kWaveMuLaw, 2, 8000, 2, 8), codes, false);
    // Both 0xFF and 0x7F mean zero in mu-law. 0xD5 inverted is 0x2A, exponent 2 and mantissa 10:
    // (10 * 8 + 132) * 4 - 132 = 716.
    EXPECT_EQ((std::vector<int16_t>{0, 0, -32124, 32124, 716, -716, -5372, 5372}), mu);
    std::vector<int16_t> a = Decode(Fmt(kWaveALaw, 1, 8000, 1, 8), codes, false);
    // A-law has no zero: 0xD5 and 0x55, with the alternate bits flipped back, are the smallest
    // steps, 8 and -8.
    EXPECT_EQ((std::vector<int16_t>{848, -848, -5504, 5504, 8, -8, -32256, 32256}), a);
}

TEST(WaveConvert, SizesCountWholeBlocksBothWays) {
    WaveFormatEx ima = Fmt(kWaveImaAdpcm, 1, 22050, 8, 4);
    WaveFormatEx pcm;
    ASSERT_TRUE(SuggestPcm(ima, &pcm));
    EXPECT_EQ(16, pcm.bitsPerSample);
    EXPECT_EQ(2, pcm.blockAlign);
    EXPECT_EQ(44100u, pcm.avgBytesPerSec);
    auto conv = WaveConverter::Open(ima, pcm);
    ASSERT_TRUE(conv);
    // 29 bytes hold three whole blocks of 9 samples, so 3 * 18 = 54 bytes come out. The way back
    // rounds down too: 53 bytes cover only two blocks, 16 bytes of source.
    EXPECT_EQ(54u, conv->OutputSize(8 * 3 + 5));
    EXPECT_EQ(24u, conv->SourceSize(54));
    EXPECT_EQ(16u, conv->SourceSize(53));
    EXPECT_EQ(0u, conv->OutputSize(7));
    // The size of a huge source that would not fit 32 bits of output is 0, not a wrapped count.
    auto big = WaveConverter::Open(Fmt(kWaveImaAdpcm, 1, 22050, 8, 4), pcm);
    // The source has 536870911 blocks, and 18 bytes for each is more than 9.6 billion.
    EXPECT_EQ(0u, big->OutputSize(0xFFFFFFF8u));
}

TEST(WaveConvert, AShortLastBlockIsDecodedOnlyByTheFinalConversion) {
    WaveFormatEx ima = Fmt(kWaveImaAdpcm, 1, 22050, 12, 4); // 17 samples a block
    WaveFormatEx pcm;
    SuggestPcm(ima, &pcm);
    auto conv = WaveConverter::Open(ima, pcm);
    std::vector<uint8_t> out(64);
    // Starting both at 9 shows that Convert sets them to 0 itself when it has nothing to do.
    size_t used = 9, made = 9;
    EXPECT_TRUE(conv->Convert(kImaMonoBlock.data(), kImaMonoBlock.size(), out.data(), out.size(), false,
                              &used, &made));
    EXPECT_EQ(0u, used);
    EXPECT_EQ(0u, made);
    // As the final call the 8 bytes count as a shortened block: a 4-byte header and 8 codes make 9
    // samples, 18 bytes.
    EXPECT_TRUE(conv->Convert(kImaMonoBlock.data(), kImaMonoBlock.size(), out.data(), out.size(), true, &used,
                              &made));
    EXPECT_EQ(8u, used);
    EXPECT_EQ(18u, made);
    // No room for one block: nothing converted, reported as a failure.
    std::vector<uint8_t> two = kImaMonoBlock;
    // Four more bytes complete the 12-byte block, which needs 34 bytes of output while the call
    // below offers 10.
    two.insert(two.end(), 4, 0);
    EXPECT_FALSE(conv->Convert(two.data(), two.size(), out.data(), 10, false, &used, &made));
    EXPECT_EQ(0u, used);
}

TEST(WaveConvert, PcmPassesThroughUnchanged) {
    WaveFormatEx src = Fmt(kWavePcm, 2, 44100, 2, 8);
    WaveFormatEx pcm;
    ASSERT_TRUE(SuggestPcm(src, &pcm));
    EXPECT_EQ(8, pcm.bitsPerSample);
    auto conv = WaveConverter::Open(src, pcm);
    // Five bytes are two whole stereo frames and one byte over. The extra byte stays unused even
    // though the conversion is final.
    std::vector<uint8_t> in = {1, 2, 3, 4, 5}, out(8);
    size_t used, made;
    conv->Convert(in.data(), in.size(), out.data(), out.size(), true, &used, &made);
    EXPECT_EQ(4u, made);
    EXPECT_EQ(4u, used);
    EXPECT_EQ(4, out[3]);
}

TEST(WaveConvert, RefusedSources) {
    struct Bad {
        const char* why;
        WaveFormatEx f;
    };
    WaveFormatEx pcmBadRate = Fmt(kWavePcm, 2, 48000, 4, 16);
    // 48000 * 4 = 192000 would be consistent, so the byte rate is the only thing wrong with this
    // format.
    pcmBadRate.avgBytesPerSec = 0xFFFFFFFFu;
    // The block rules behind some rows: 9 bytes of mono MS ADPCM hold 2 + 2 * 2 = 6 samples, not
    // 7; seven pairs need 4 + 28 extra bytes, not 6; a stereo IMA block of 12 has only 4 bytes
    // after its two headers, where each channel needs a group of 4.
    const Bad bad[] = {
        {"MPEG layer 3", Fmt(0x55, 2, 44100, 1, 0)},
        {"no channels", Fmt(kWaveImaAdpcm, 0, 22050, 8, 4)},
        {"seven channels", Fmt(kWaveImaAdpcm, 7, 22050, 8 * 7, 4)},
        {"rate 0", Fmt(kWaveImaAdpcm, 1, 0, 8, 4)},
        {"rate 200001", Fmt(kWaveMuLaw, 1, 200001, 1, 8)},
        {"block align 0", Fmt(kWaveImaAdpcm, 1, 22050, 0, 4)},
        {"IMA samples per block disagree", Fmt(kWaveImaAdpcm, 1, 22050, 8, 4, {10, 0})},
        {"IMA stereo block not in words", Fmt(kWaveImaAdpcm, 2, 22050, 12, 4)},
        {"MS without coefficients", Fmt(kWaveMsAdpcm, 1, 22050, 9, 4, {6, 0, 0, 0})},
        {"MS samples per block disagree", Fmt(kWaveMsAdpcm, 1, 22050, 9, 4, MsExtra(7, kMsCoefs))},
        {"MS coefficients cut short", Fmt(kWaveMsAdpcm, 1, 22050, 9, 4, {6, 0, 7, 0, 0, 1})},
        {"mu-law block align 2 for mono", Fmt(kWaveMuLaw, 1, 8000, 2, 8)},
        {"PCM bytes per second", pcmBadRate},
        {"PCM 24 bits", Fmt(kWavePcm, 1, 48000, 3, 24)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.why);
        WaveFormatEx pcm;
        EXPECT_FALSE(SuggestPcm(b.f, &pcm));
        // Open is tried as well as SuggestPcm, since it must refuse a bad source even when the
        // caller never asked for a suggestion.
        EXPECT_FALSE(WaveConverter::Open(b.f, Fmt(kWavePcm, 1, 22050, 2, 16)));
    }
    // A destination other than the suggested one is refused too.
    EXPECT_FALSE(WaveConverter::Open(Fmt(kWaveImaAdpcm, 1, 22050, 8, 4), Fmt(kWavePcm, 2, 22050, 4, 16)));
}

} // namespace

// WAVE images: the chunk walk, its refusals, and whole-image decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/wavefile.h"

namespace {

using namespace plat::media;

// Low byte first, as RIFF fields are stored; bits above 16 are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The size field is written as given and not taken from the body, so a test can claim a length the
// bytes don't have. The pad byte follows the real body length and isn't counted in the size: a
// 5-byte LIST body takes 8 + 5 + 1 bytes.
void Chunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body, uint32_t size) {
    b.insert(b.end(), id, id + 4);
    Put32(b, size);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}
// Gives the 16 fixed bytes of a format chunk; a codec's extra size and extra bytes are appended by
// the test that needs them.
std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t ch, uint32_t rate, uint32_t bps, uint16_t align,
                             uint16_t bits) {
    std::vector<uint8_t> f;
    Put16(f, tag);
    Put16(f, ch);
    Put32(f, rate);
    Put32(f, bps);
    Put16(f, align);
    Put16(f, bits);
    return f;
}
// The RIFF size counts the WAVE tag and the chunks but not the first 8 bytes, hence the + 4.
std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    Put32(b, static_cast<uint32_t>(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// The fields agree with each other: 8000 frames of 2 bytes make 16000 bytes per second.
const std::vector<uint8_t> kPcmFmt = FmtBody(1, 1, 8000, 16000, 2, 16);
const std::vector<uint8_t> kData = {1, 0, 2, 0, 3, 0};

TEST(WaveImage, ExtraChunksBeforeDataAreSkipped) {
    std::vector<uint8_t> c;
    Chunk(c, "LIST", {'I', 'N', 'F', 'O', 'x'}, 5); // odd size: padded
    Chunk(c, "fmt ", kPcmFmt, 16);
    Chunk(c, "fact", {9, 0, 0, 0}, 4);
    Chunk(c, "data", kData, 6);
    std::vector<uint8_t> img = Riff(c);
    WaveImage w;
    ASSERT_TRUE(ParseWaveImage(img.data(), img.size(), &w));
    EXPECT_EQ(1, w.format.formatTag);
    EXPECT_EQ(8000u, w.format.samplesPerSec);
    EXPECT_EQ(6u, w.dataSize);
    // The data chunk comes last and its 6 bytes need no pad, so the samples are the tail of the
    // image.
    EXPECT_EQ(img.size() - 6, w.dataOffset);
    std::vector<uint8_t> pcm;
    WaveFormatEx pf;
    ASSERT_TRUE(DecodeWaveToPcm(w, img.data(), &pcm, &pf));
    EXPECT_EQ(kData, pcm);
}

TEST(WaveImage, DataLongerThanTheImageIsCut) {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", kPcmFmt, 16);
    // The samples start at 12 + 24 + 8 = 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32 bits, so a
    // bounds check on such a sum would pass.
    Chunk(c, "data", kData, 0xFFFFFFF0u);
    std::vector<uint8_t> img = Riff(c);
    WaveImage w;
    ASSERT_TRUE(ParseWaveImage(img.data(), img.size(), &w));
    EXPECT_EQ(6u, w.dataSize);
}

TEST(WaveImage, ImaImageDecodesWhole) {
    // An 8-byte mono block is a 4-byte header plus 4 bytes of codes: 1 + 8 = 9 frames.
    std::vector<uint8_t> fmt = FmtBody(0x11, 1, 22050, 22050 * 8 / 9, 8, 4);
    // Extra size 2, then the extra itself, the frames per block.
    Put16(fmt, 2);
    Put16(fmt, 9);
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", fmt, 20);
    // One whole block and a short one of header plus four bytes.
    std::vector<uint8_t> data = {0, 0, 0, 0, 0x07, 0x8F, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
    // Twelve bytes stay: a whole block of 8 and a bare 4-byte header whose first sample is 0x10,
    // or 16.
    data.resize(12);
    Chunk(c, "data", data, 12);
    std::vector<uint8_t> img = Riff(c);
    WaveImage w;
    ASSERT_TRUE(ParseWaveImage(img.data(), img.size(), &w));
    ASSERT_EQ(2u, w.format.extra.size());
    std::vector<uint8_t> pcm;
    WaveFormatEx pf;
    ASSERT_TRUE(DecodeWaveToPcm(w, img.data(), &pcm, &pf));
    EXPECT_EQ(16, pf.bitsPerSample);
    EXPECT_EQ((9u + 1u) * 2u, pcm.size()); // the short block has only its header sample (16)
    // Frame 9, the first of the second block, starts at byte 9 * 2 = 18.
    EXPECT_EQ(16, pcm[18] | (pcm[19] << 8));
}

TEST(WaveImage, Refusals) {
    struct Bad {
        const char* why;
        std::vector<uint8_t> image;
    };
    auto with = [](const std::vector<uint8_t>& fmt, uint32_t fmtSize, bool data) {
        std::vector<uint8_t> c;
        Chunk(c, "fmt ", fmt, fmtSize);
        if (data) Chunk(c, "data", kData, 6);
        return Riff(c);
    };
    std::vector<uint8_t> notWave = with(kPcmFmt, 16, true);
    // Byte 8 is the W of the WAVE tag, after the 4-byte RIFF tag and its size.
    notWave[8] = 'A';
    std::vector<uint8_t> dataFirst;
    Chunk(dataFirst, "data", kData, 6);
    Chunk(dataFirst, "fmt ", kPcmFmt, 16);
    std::vector<uint8_t> hugeChunk;
    // A walk that trusts this size steps past the end and never reaches the valid chunks behind
    // it.
    Chunk(hugeChunk, "LIST", {1, 2, 3, 4}, 0xFFFFFFF0u);
    Chunk(hugeChunk, "fmt ", kPcmFmt, 16);
    Chunk(hugeChunk, "data", kData, 6);
    const Bad bad[] = {
        {"no data chunk", with(kPcmFmt, 16, false)},
        {"not WAVE", notWave},
        {"data before format", Riff(dataFirst)},
        {"chunk size 0xFFFFFFF0 hides the rest", Riff(hugeChunk)},
        {"8-byte format chunk", with(std::vector<uint8_t>(kPcmFmt.begin(), kPcmFmt.begin() + 8), 8, true)},
        {"PCM block align 0", with(FmtBody(1, 1, 8000, 16000, 0, 16), 16, true)},
        {"PCM bytes per second 0xFFFFFFFF", with(FmtBody(1, 1, 8000, 0xFFFFFFFFu, 2, 16), 16, true)},
        {"header only", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    for (const Bad& b : bad) {
        // The same expectation line runs for each image, so the trace tells which one failed.
        SCOPED_TRACE(b.why);
        WaveImage w;
        EXPECT_FALSE(ParseWaveImage(b.image.data(), b.image.size(), &w));
    }
    // Formats the walk accepts but nothing can play.
    const std::vector<uint8_t> unplayable[] = {
        FmtBody(1, 0, 8000, 0, 0, 16), FmtBody(1, 7, 8000, 112000, 14, 16), FmtBody(1, 1, 0, 0, 2, 16),
        FmtBody(0x55, 2, 44100, 16000, 1, 0)};
    for (const auto& f : unplayable) {
        std::vector<uint8_t> img = with(f, 16, true);
        WaveImage w;
        std::vector<uint8_t> pcm;
        // Refusal at either step will do; decoding is tried only when parsing has filled w.
        if (ParseWaveImage(img.data(), img.size(), &w)) {
            EXPECT_FALSE(DecodeWaveToPcm(w, img.data(), &pcm, nullptr));
        }
    }
}

} // namespace

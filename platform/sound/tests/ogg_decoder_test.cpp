// The Ogg decoder fed 4096 bytes at a time, against vorbisfile's decode of the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sound/ogg_decoder.h"
#include "testkit/platform/ogg_writer.h"

namespace {

struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<int> results; // of the calls after the data ran out
};

// Feeds the file in 4096-byte pieces, then empty pieces until the decoder reports the end.
Decoded DecodeAll(OggDecoder& d, const std::vector<uint8_t>& file, int capacity = 128 * 1024) {
    Decoded run;
    std::vector<uint8_t> out(size_t(capacity) + 1);
    size_t pos = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const int n = int(std::min<size_t>(4096, file.size() - pos));
        int w = 0;
        const int rc = d.Decode(file.data() + pos, n, out.data(), capacity, &w);
        pos += size_t(n);
        const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
        run.pcm.insert(run.pcm.end(), s, s + w / 2);
        if (n == 0) {
            run.results.push_back(rc);
            if (rc == 0 || run.results.size() >= 20000) break;
        }
    }
    return run;
}

TEST(OggDecoder, MatchesTheReferenceAndEndsWithOneOneZero) {
    const auto file = tk::OggTone(2.5, 48000, 2, 440.0);
    OggDecoder d;
    plat::sound::WaveFormat f;
    ASSERT_EQ(1, d.ReadFormat(&f, file.data(), 4096));
    EXPECT_EQ(2, f.channels);
    EXPECT_EQ(48000u, f.samplesPerSec);
    EXPECT_EQ(192000u, f.avgBytesPerSec);
    const Decoded run = DecodeAll(d, file);
    EXPECT_EQ(tk::OggDecodeReference(file), run.pcm);
    EXPECT_EQ(2u * 120000u, run.pcm.size());
    // The data runs out inside the last page's call: the end-of-stream page (1), the reset (1), then 0.
    ASSERT_GE(run.results.size(), 2u);
    EXPECT_EQ(0, run.results.back());
    EXPECT_EQ(1, run.results[run.results.size() - 2]);
    // The decoder reads the same member again after its end.
    EXPECT_EQ(tk::OggDecodeReference(file), DecodeAll(d, file).pcm);
}

TEST(OggDecoder, ASmallOutputSpillsIntoTheOverflowWithoutLoss) {
    const auto file = tk::OggTone(1.0, 22050, 1, 300.0);
    OggDecoder d;
    EXPECT_EQ(tk::OggDecodeReference(file), DecodeAll(d, file, 1000).pcm);
}

TEST(OggDecoder, SamplesBeyondFullScaleAreClamped) {
    std::vector<float> pcm(48000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 100) % 2 ? 1.8f : -1.8f;
    const auto file = tk::OggEncode(pcm, 1, 48000);
    OggDecoder d;
    const Decoded run = DecodeAll(d, file);
    ASSERT_FALSE(run.pcm.empty());
    EXPECT_EQ(32767, *std::max_element(run.pcm.begin(), run.pcm.end()));
    EXPECT_EQ(-32768, *std::min_element(run.pcm.begin(), run.pcm.end()));
    EXPECT_EQ(tk::OggDecodeReference(file), run.pcm);
}

TEST(OggDecoder, Errors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int length;
        int expect;
    } cases[] = {
        {"4096 bytes with no page", std::vector<uint8_t>(4096, 0x55), 4096, -1},
        {"fewer bytes with no page", std::vector<uint8_t>(100, 0x55), 100, 0},
    };
    for (const Case& c : cases) {
        OggDecoder d;
        std::vector<uint8_t> out(65536);
        int w = 0;
        EXPECT_EQ(c.expect, d.Decode(c.data.data(), c.length, out.data(), int(out.size()), &w)) << c.what;
        EXPECT_EQ(0, w) << c.what;
    }
}

TEST(OggDecoder, NonVorbisFirstPacketAndLengthZeroDuringHeaders) {
    const auto good = tk::OggTone(0.5, 44100, 1, 440.0);
    // Rebuild the first page with a non-Vorbis packet and a valid checksum.
    std::vector<uint8_t> page(good.begin(), good.begin() + 58);
    ASSERT_EQ(0, std::memcmp(page.data(), "OggS", 4));
    page[29] = 'X'; // "\x01vorbis" becomes "\x01Xorbis"
    page[22] = page[23] = page[24] = page[25] = 0;
    ogg_page og;
    og.header = page.data();
    og.header_len = 28;
    og.body = page.data() + 28;
    og.body_len = 30;
    ogg_page_checksum_set(&og);
    {
        OggDecoder d;
        std::vector<uint8_t> out(4096);
        int w = 0;
        EXPECT_EQ(-1, d.Decode(page.data(), int(page.size()), out.data(), 4096, &w));
    }
    {
        OggDecoder d;
        std::vector<uint8_t> out(4096);
        int w = 0;
        // Only the identification page: the comment and setup headers never come.
        std::vector<uint8_t> first(good.begin(), good.begin() + 58);
        EXPECT_EQ(1, d.Decode(first.data(), int(first.size()), out.data(), 4096, &w));
        EXPECT_EQ(1, d.HeaderPhase());
        EXPECT_EQ(-1, d.Decode(nullptr, 0, out.data(), 4096, &w));
    }
}

} // namespace

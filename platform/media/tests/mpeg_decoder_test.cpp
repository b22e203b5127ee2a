// The MPEG movie: decoding to memory against libav's own decode of the same file, and refusing what is not a
// movie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/av_library.h"
#include "platform/media/mpeg_decoder.h"
#include "platform/media/tests/mpeg_movies.h"
#include "testkit/platform/movie_builder.h"

namespace {

namespace media = plat::media;
using namespace mpegtest;

// The programs do not link the movie libraries; they open them by the names built from the headers' versions.
// This test program links them itself, so only this check shows that those names are found.
TEST(MovieLibraries, AreFoundUnderTheNamesTheProgramsOpen) {
    EXPECT_TRUE(media::AvLibrariesAvailable());
}

TEST_F(MpegTest, DecodesPicturesAndSoundAsLibavDoes) {
    const std::string path = Write("m.mpg", tk::BuildMpegProgramStream(Spec(true, true)));
    const Reference ref = Decode(path);
    ASSERT_EQ(ref.pictures.size(), size_t(kFrames));
    ASSERT_GT(ref.pcm.size(), 48000u); // half a second of stereo at least

    media::MpegDecoder d;
    ASSERT_TRUE(d.OpenFile(path));
    EXPECT_TRUE(d.HasVideo());
    EXPECT_TRUE(d.HasAudio());
    EXPECT_EQ(d.Width(), kW);
    EXPECT_EQ(d.Height(), kH);
    EXPECT_NEAR(d.FrameMs(), 1000.0 / kFps, 1e-6);
    media::MpegPicture p;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(d.NextPicture(&p)) << i;
        EXPECT_NEAR(p.ptsMs, i * 1000.0 / kFps, 0.05) << i;
        EXPECT_EQ(p.bgr, ref.pictures[size_t(i)]) << i;
    }
    EXPECT_FALSE(d.NextPicture(&p));
    std::vector<int16_t> pcm;
    while (d.NextAudio(&pcm)) {
    }
    EXPECT_EQ(pcm, ref.pcm);
}

TEST_F(MpegTest, RefusesWhatIsNotAnMpegMovie) {
    const std::vector<uint8_t> movie = tk::BuildMpegProgramStream(Spec(true, false));
    std::vector<uint8_t> riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"a RIFF header alone", riffOnly},
        {"an AVI movie", tk::BuildMpeg4Avi(tk::EncodeMpeg4({FrameColour(0)}, kW, kH, 15, 0), kW, kH, 15)},
        {"zeros", std::vector<uint8_t>(4096, 0)},
    };
    for (const Case& c : cases) {
        media::MpegDecoder d;
        EXPECT_FALSE(d.OpenMemory(c.bytes)) << c.name;
        media::MpegPicture p;
        EXPECT_FALSE(d.NextPicture(&p)) << c.name;
    }
    media::MpegDecoder missing;
    EXPECT_FALSE(missing.OpenFile(dir.Join("none.mpg")));

    // Cut inside its first packet: refused, or open with no picture to give; never more than it holds.
    for (size_t cut : {size_t(20), size_t(100), movie.size() / 3}) {
        media::MpegDecoder d;
        if (!d.OpenMemory(std::vector<uint8_t>(movie.begin(), movie.begin() + long(cut)))) continue;
        media::MpegPicture p;
        int n = 0;
        while (d.NextPicture(&p) && n < 100) ++n;
        EXPECT_LT(n, kFrames) << cut;
    }
}

// Widths that are not a whole number of swscale's 16-pixel blocks: every pixel of a row is converted, and the
// conversion's stores past a row's end stay out of whatever follows the picture's bytes (here a marked tail
// of the picture's own vector).
TEST_F(MpegTest, ConvertsEveryPixelAndWritesNothingPastThePictureWhateverItsWidth) {
    for (const auto& [w, h] : {std::pair{40, 32}, std::pair{18, 16}, std::pair{2, 6}, std::pair{48, 16}}) {
        tk::MpegMovieSpec s;
        s.width = w;
        s.height = h;
        for (int i = 0; i < 2; ++i) s.pictures.push_back(tk::FlatPicture(w, h, 40, 90, uint8_t(200 - i)));
        media::MpegDecoder d;
        ASSERT_TRUE(d.OpenMemory(tk::BuildMpegProgramStream(s))) << w;
        const size_t bytes = size_t(w) * h * 3, tail = 256;
        media::MpegPicture p;
        p.bgr.reserve(bytes + tail);
        std::memset(p.bgr.data(), 0xAB, p.bgr.capacity());
        ASSERT_TRUE(d.NextPicture(&p)) << w;
        ASSERT_EQ(p.bgr.size(), bytes) << w;
        size_t marked = 0, wrong = 0;
        for (size_t i = bytes; i < bytes + tail; ++i) marked += p.bgr.data()[i] == 0xAB;
        for (size_t i = 0; i < bytes; i += 3) wrong += std::abs(int(p.bgr[i + 2]) - 200) > 8;
        EXPECT_EQ(marked, tail) << w << " x " << h;
        EXPECT_EQ(wrong, 0u) << w << " x " << h;
    }
}

} // namespace

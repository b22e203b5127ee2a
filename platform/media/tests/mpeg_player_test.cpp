// The MPEG movie: decoding to memory against libav's own decode of the same file, refusing what is not a
// movie, and the player on the memory sink (pictures follow the samples played) and on the held clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/media/av_library.h"
#include "platform/media/mpeg_decoder.h"
#include "platform/media/mpeg_player.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

namespace host = plat::host;
namespace media = plat::media;

// The programs do not link the movie libraries; they open them by the names built from the headers' versions.
// This test program links them itself, so only this check shows that those names are found.
TEST(MovieLibraries, AreFoundUnderTheNamesTheProgramsOpen) {
    EXPECT_TRUE(media::AvLibrariesAvailable());
}

// A frame lasts 1000 / 24 = 41.67 ms, so picture 6 stands from 250 ms, picture 11 from 458.3 ms,
// and the twelve end at 500 ms. The times the player tests advance by (260, 239, 1) depend on
// these, so changing a constant means working them out again.
constexpr int kW = 64, kH = 48, kFrames = 12, kFps = 24;

// Each n from 0 to 11 gives a different flat colour, so a picture shown one too early or late
// cannot pass for its neighbour: frames 6 and 7 are 120, 110, 30 and 140, 95, 230.
std::vector<uint8_t> FrameColour(int n) {
    return tk::FlatPicture(kW, kH, uint8_t(20 * n), uint8_t(200 - 15 * n), uint8_t(n % 2 ? 230 : 30));
}

tk::MpegMovieSpec Spec(bool video, bool audio) {
    tk::MpegMovieSpec s;
    s.width = kW;
    s.height = kH;
    s.fps = kFps;
    if (video)
        for (int i = 0; i < kFrames; ++i) s.pictures.push_back(FrameColour(i));
    if (audio) s.audio = tk::MovieToneSamples(440, 0.5, 44100, 1);
    return s;
}

// The test's own decode of a file with libavformat, libavcodec, libswscale and libswresample.
struct Reference {
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<int16_t> pcm; // 48 kHz stereo
};
// Gives the pictures at kW x kH in packed BGR and the sound as interleaved 16-bit stereo at 48
// kHz, the forms in which the tests compare them. A file that does not open gives an empty result
// after a failed check, so callers assert the picture count before they index.
Reference Decode(const std::string& path) {
    Reference ref;
    AVFormatContext* fmt = nullptr;
    EXPECT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    if (!fmt) return ref;
    avformat_find_stream_info(fmt, nullptr);
    AVCodecContext* ctx[2] = {nullptr, nullptr};
    int index[2];
    const AVMediaType types[2] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
    for (int k = 0; k < 2; ++k) {
        const AVCodec* codec = nullptr;
        index[k] = av_find_best_stream(fmt, types[k], -1, -1, &codec, 0);
        if (index[k] < 0) continue;
        ctx[k] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx[k], fmt->streams[index[k]]->codecpar);
        // One thread keeps frame-threaded decoding, and the delay it brings, out of the reference.
        ctx[k]->thread_count = 1;
        avcodec_open2(ctx[k], codec, nullptr);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    // Has to run after each packet sent: one packet may yield no frame or several, and a decoder
    // whose output is not taken away can refuse further input.
    auto take = [&](int k) {
        while (avcodec_receive_frame(ctx[k], frame) == 0) {
            if (k == 0) {
                // The context is reused while the frame's size and format stay the same. The flags
                // come from the media code's own function, since other ones could round colours
                // differently and break the byte comparison.
                sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), kW,
                                           kH, AV_PIX_FMT_BGR24, media::MpegPictureScaleFlags(kW), nullptr,
                                           nullptr, nullptr);
                std::vector<uint8_t> bgr(size_t(kW) * kH * 3);
                uint8_t* dst[4] = {bgr.data()};
                int stride[4] = {kW * 3};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                ref.pictures.push_back(std::move(bgr));
            } else {
                if (!swr) {
                    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
                    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, 48000, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                    swr_init(swr);
                }
                const int room = swr_get_out_samples(swr, frame->nb_samples);
                std::vector<int16_t> s(size_t(room) * 2);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.data())};
                const int n = swr_convert(swr, out, room, const_cast<const uint8_t**>(frame->extended_data),
                                          frame->nb_samples);
                ref.pcm.insert(ref.pcm.end(), s.begin(), s.begin() + 2 * n);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        for (int k = 0; k < 2; ++k)
            if (ctx[k] && pkt->stream_index == index[k]) {
                avcodec_send_packet(ctx[k], pkt);
                take(k);
            }
        av_packet_unref(pkt);
    }
    for (int k = 0; k < 2; ++k)
        if (ctx[k]) {
            avcodec_send_packet(ctx[k], nullptr);
            take(k);
        }
    // Comes after the sound decoder is emptied, as its last frames still pass through the
    // resampler; a movie without sound never made one.
    if (swr) {
        const int room = swr_get_out_samples(swr, 0);
        std::vector<int16_t> s(size_t(std::max(room, 0)) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.data())};
        const int n = room > 0 ? swr_convert(swr, out, room, nullptr, 0) : 0;
        ref.pcm.insert(ref.pcm.end(), s.begin(), s.begin() + 2 * std::max(n, 0));
    }
    swr_free(&swr);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    for (auto*& c : ctx) avcodec_free_context(&c);
    avformat_close_input(&fmt);
    return ref;
}

// The nearest stretch of a picture to w x h.
std::vector<uint8_t> Stretch(const std::vector<uint8_t>& p, int sw, int sh, int w, int h) {
    std::vector<uint8_t> o(size_t(w) * h * 3);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            for (int c = 0; c < 3; ++c)
                o[(size_t(j) * w + i) * 3 + c] = p[(size_t(j * sh / h) * sw + size_t(i * sw / w)) * 3 + c];
    return o;
}

class MpegTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.Join(name);
        EXPECT_TRUE(tk::WriteBytes(path, bytes));
        return path;
    }
    tk::TempDir dir;
};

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
    // Pictures are read to the end before any sound, so the sound comparison below holds only if
    // the decoder keeps the audio it passes on the way.
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(d.NextPicture(&p)) << i;
        EXPECT_NEAR(p.ptsMs, i * 1000.0 / kFps, 0.05) << i;
        EXPECT_EQ(p.bgr, ref.pictures[size_t(i)]) << i;
    }
    EXPECT_FALSE(d.NextPicture(&p));
    // NextAudio has to add to the vector, not replace it, for the whole run to match the reference
    // after the loop.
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
        // A decoder that refused its input must still answer NextPicture, with false.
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
        // The bound of 100 ends the loop for a decoder that would give pictures for ever; that
        // count then fails the check against 12.
        int n = 0;
        while (d.NextPicture(&p) && n < 100) ++n;
        EXPECT_LT(n, kFrames) << cut;
    }
}

// Widths that are not a whole number of swscale's 16-pixel blocks: every pixel of a row is converted, and the
// conversion's stores past a row's end stay out of whatever follows the picture's bytes (here a marked tail
// of the picture's own vector).
TEST_F(MpegTest, ConvertsEveryPixelAndWritesNothingPastThePictureWhateverItsWidth) {
    // 40 leaves 8 pixels after two blocks, 18 leaves 2 after one, 2 does not fill a block, and 48
    // is three whole ones for comparison.
    for (const auto& [w, h] : {std::pair{40, 32}, std::pair{18, 16}, std::pair{2, 6}, std::pair{48, 16}}) {
        tk::MpegMovieSpec s;
        s.width = w;
        s.height = h;
        for (int i = 0; i < 2; ++i) s.pictures.push_back(tk::FlatPicture(w, h, 40, 90, uint8_t(200 - i)));
        media::MpegDecoder d;
        ASSERT_TRUE(d.OpenMemory(tk::BuildMpegProgramStream(s))) << w;
        const size_t bytes = size_t(w) * h * 3, tail = 256;
        media::MpegPicture p;
        // With the room reserved beforehand, giving the vector its final size needs no new
        // allocation, so the marked bytes behind the picture can be checked afterwards. For 40 x
        // 32 the picture takes 3840 bytes and the tail the 256 after them.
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

// Gives each test a window with a child view in it. The player draws into the view through its
// picture sink and posts its completion to the window, so the tests read the results from outside
// by Shown and Posted, without dispatching messages.
class MpegPlayerTest : public MpegTest {
  protected:
    static host::LResult Proc(host::Wnd w, host::Msg k, host::WParam wp, host::LParam lp) {
        return host::DefaultHandling(w, k, wp, lp);
    }
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        host::RegisterClass({"MpegPlayerTest", &Proc, 0, 0, true}); // 0 when it is still registered
        window = host::CreateWindow("MpegPlayerTest", "mpeg", 0, 0, 800, 600);
        ASSERT_NE(window, host::kNoWnd);
        // Leaves 76 rows above and 76 below in the 600; the tests expect pictures stretched to
        // this 800 x 448.
        view = host::CreateChildView(window, 0, 76, 800, 448);
        ASSERT_NE(view, 0u);
    }
    // The view goes before its parent window, and the queue is emptied last so that no message is
    // left for the next test to count.
    void TearDown() override {
        host::DestroyChildView(view);
        host::DestroyWindow(window);
        host::Message m;
        while (host::PopIfAny(&m)) {
        }
    }
    std::unique_ptr<media::MpegPlayer> Player(const std::string& path) {
        auto d = std::make_unique<media::MpegDecoder>();
        EXPECT_TRUE(d->OpenFile(path));
        auto p = std::make_unique<media::MpegPlayer>(std::move(d));
        // Captured by value, so the sink does not reach back into the fixture. The player is a
        // local of the test and is gone before TearDown destroys the view.
        const host::ChildView v = view;
        p->SetPictureSink([v](const uint8_t* bgr, int w, int h, int stride) {
            host::SetChildViewPicture(v, bgr, w, h, stride);
        });
        p->SetNotifyWindow(window, kEventMsg);
        return p;
    }
    std::vector<uint8_t> Shown() {
        std::vector<uint8_t> bgr;
        int w = 0, h = 0;
        EXPECT_TRUE(host::GrabChildView(view, &bgr, &w, &h));
        return bgr;
    }
    // Posted completion messages (taken off the queue).
    int Posted() {
        int n = 0;
        host::Message m;
        while (host::PopIfAny(&m))
            if (m.kind == kEventMsg && m.wnd == window && m.wparam == media::kMpegEventComplete) ++n;
        return n;
    }
    static constexpr host::Msg kEventMsg = static_cast<host::Msg>(uint32_t(host::Msg::User) + 7);
    host::Wnd window = host::kNoWnd;
    host::ChildView view = 0;
};

TEST_F(MpegPlayerTest, PicturesFollowTheSamplesPlayedAndTheSoundIsTheResampledDecode) {
    const std::string path = Write("m.mpg", tk::BuildMpegProgramStream(Spec(true, true)));
    const Reference ref = Decode(path);
    ASSERT_EQ(ref.pictures.size(), size_t(kFrames));
    // The test moves the movie on by the exact number of samples it asks Render for. The device is
    // declared before the player and so outlives it.
    auto device = plat::sound::Device::Create(plat::sound::DeviceKind::kMemory);
    ASSERT_TRUE(device);
    auto player = Player(path);
    ASSERT_TRUE(player->Run(device.get()));
    EXPECT_TRUE(player->HasSound());
    // The first picture is there when Run returns, before a single sample is rendered.
    EXPECT_EQ(Shown(), Stretch(ref.pictures[0], kW, kH, 800, 448));

    // 12480 samples, 260 ms: inside picture 6, which runs from 250 to 291.7 ms.
    std::vector<int16_t> mixed = device->Render(48000 * 260 / 1000);
    EXPECT_EQ(Shown(), Stretch(ref.pictures[6], kW, kH, 800, 448));
    int32_t code = 0;
    EXPECT_FALSE(player->GetEvent(&code));
    // The tone is longer than the pictures: the end comes with its last sample.
    const uint32_t total = uint32_t(ref.pcm.size() / 2);
    // Goes in steps of 10 ms and stops with 1 to 480 samples left, so no pass reaches the end and
    // none may see the event; the 4800 rendered after the loop then cross the end.
    while (mixed.size() / 2 + 480 < total) {
        const auto more = device->Render(480);
        mixed.insert(mixed.end(), more.begin(), more.end());
        ASSERT_FALSE(player->GetEvent(&code)) << mixed.size() / 2;
    }
    const auto rest = device->Render(4800);
    mixed.insert(mixed.end(), rest.begin(), rest.end());
    EXPECT_TRUE(player->GetEvent(&code));
    EXPECT_EQ(code, media::kMpegEventComplete);
    EXPECT_FALSE(player->GetEvent(&code)); // once
    EXPECT_EQ(Posted(), 1);
    EXPECT_EQ(Shown(), Stretch(ref.pictures[kFrames - 1], kW, kH, 800, 448));
    ASSERT_GE(mixed.size(), ref.pcm.size());
    EXPECT_EQ(std::vector<int16_t>(mixed.begin(), mixed.begin() + long(ref.pcm.size())), ref.pcm);
    player->Stop();
    EXPECT_FALSE(player->ThreadRunning());
}

TEST_F(MpegPlayerTest, WithoutSoundTheHeldClockDrivesThePicturesToTheLastFramesEnd) {
    // A start other than zero shows whether the player counts from Run: taken as movie time, 5000
    // ms would lie past the end at once.
    tk::InstalledManualClock clock(5000);
    clock.SetHeld(true);
    for (bool audio : {true, false}) {
        const std::string path = Write("m.mpg", tk::BuildMpegProgramStream(Spec(true, audio)));
        const Reference ref = Decode(path);
        ASSERT_EQ(ref.pictures.size(), size_t(kFrames));
        auto player = Player(path);
        ASSERT_TRUE(player->Run(nullptr)) << audio;
        EXPECT_FALSE(player->HasSound());
        EXPECT_EQ(player->ShownPtsMs(), 0);
        clock.Advance(260);
        // Advancing the clock wakes waiting threads; without letting them settle, the check could
        // look at the view before the new picture is in it.
        plat::SettleWokenThreads();
        EXPECT_EQ(Shown(), Stretch(ref.pictures[6], kW, kH, 800, 448)) << audio;
        // Twelve frames at 24 a second end at 500 ms.
        clock.Advance(239);
        // 260 + 239 = 499 ms: picture 11 is up, but its frame has 1 ms to go, so the event must
        // not come yet.
        plat::SettleWokenThreads();
        int32_t code = 0;
        EXPECT_FALSE(player->GetEvent(&code)) << audio;
        EXPECT_NEAR(player->ShownPtsMs(), 11 * 1000.0 / kFps, 0.05);
        clock.Advance(1);
        plat::SettleWokenThreads();
        EXPECT_TRUE(player->GetEvent(&code)) << audio;
        EXPECT_EQ(Posted(), 1);
        EXPECT_EQ(player->PicturesShown(), 3u); // 0, 6 and 11: pictures passed over in a jump are not shown
        player->Stop();
        EXPECT_FALSE(player->ThreadRunning());
        // With the 500 ms played this takes the clock to 6500, where the second pass starts its
        // player.
        clock.Advance(1000);
    }
}

TEST_F(MpegPlayerTest, ASoundOnlyMovieLastsItsLengthWithOrWithoutADevice) {
    tk::InstalledManualClock clock(0);
    clock.SetHeld(true);
    const std::string path = Write("tone.mpg", tk::BuildMpegProgramStream(Spec(false, true)));
    auto device = plat::sound::Device::Create(plat::sound::DeviceKind::kMemory);
    // The cast gives both list elements the same type, which the loop's initializer list needs.
    // The clock stands still during the device pass, so only rendered samples can end that one.
    for (plat::sound::Device* d : {device.get(), static_cast<plat::sound::Device*>(nullptr)}) {
        auto player = Player(path);
        ASSERT_TRUE(player->Run(d));
        EXPECT_EQ(player->HasSound(), d != nullptr);
        int32_t code = 0;
        // Half a second of tone: not over at 0.4 s, over by 0.6 s.
        if (d)
            device->Render(48000 * 400 / 1000);
        else
            clock.Advance(400);
        plat::SettleWokenThreads();
        EXPECT_FALSE(player->GetEvent(&code)) << (d != nullptr);
        // The second step makes 28800 samples or 600 ms, 100 ms beyond the nominal tone, as the
        // decoded sound need not end at exactly 500 ms.
        if (d)
            device->Render(48000 * 200 / 1000);
        else
            clock.Advance(200);
        plat::SettleWokenThreads();
        EXPECT_TRUE(player->GetEvent(&code)) << (d != nullptr);
        EXPECT_EQ(player->PicturesShown(), 0u);
        EXPECT_EQ(Posted(), 1);
    }
}

TEST_F(MpegPlayerTest, StopEndsAPlayerThatIsStillPlaying) {
    tk::InstalledManualClock clock(0);
    // Neither the held clock nor the device, which is never rendered here, moves the movie on, so
    // it cannot end by itself before Stop.
    clock.SetHeld(true);
    const std::string path = Write("m.mpg", tk::BuildMpegProgramStream(Spec(true, true)));
    auto device = plat::sound::Device::Create(plat::sound::DeviceKind::kMemory);
    for (plat::sound::Device* d : {device.get(), static_cast<plat::sound::Device*>(nullptr)}) {
        auto player = Player(path);
        ASSERT_TRUE(player->Run(d));
        EXPECT_FALSE(player->Run(d)); // once
        EXPECT_TRUE(player->ThreadRunning());
        // The answer tells whether there was sound to set: 1 with a device, 0 without.
        EXPECT_EQ(player->SetVolume(plat::sound::kVolumeMin), d ? 1 : 0);
        player->Stop();
        EXPECT_FALSE(player->ThreadRunning());
        int32_t code = 0;
        // Being stopped is not completion, so no event may be waiting.
        EXPECT_FALSE(player->GetEvent(&code));
    }
}

} // namespace

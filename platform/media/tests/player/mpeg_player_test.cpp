// The MPEG movie player on the host's child view (pictures follow the samples played) and on the held clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/media/mpeg_decoder.h"
#include "platform/media/mpeg_player.h"
#include "platform/media/tests/mpeg_movies.h"
#include "platform/sound/sound.h"
#include "platform/system/event.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace host = plat::host;
namespace media = plat::media;
using namespace mpegtest;

// Plays small generated movies through MpegPlayer into a child view and compares pixels and
// samples with a separate reference decode. Player() opens a decoder, hands it to the player and
// wires the picture sink to the view and the completion message to the window; Shown() reads the
// view back and Posted() counts the messages. Playback time is driven by the test: rendering
// samples from a memory sound device moves it when there is one, otherwise advancing a held manual
// clock does. A test moves time first and then looks at the result. SetUp must have made the
// window and view before Player() is called.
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
        // The size matters to the tests: the expected pictures are stretched to the same 800 by
        // 448, so a change here has to be made in the Stretch calls too.
        view = host::CreateChildView(window, 0, 76, 800, 448);
        ASSERT_NE(view, 0u);
    }
    // The child view goes before its parent window. The queue is emptied last so that a completion
    // message left by one test cannot be met by the next.
    void TearDown() override {
        host::DestroyChildView(view);
        host::DestroyWindow(window);
        host::Message m;
        while (host::PopIfAny(&m)) {
        }
    }
    // The player is returned wired but not started, so each test chooses the device it passes to
    // Run. A failed open is only recorded here and does not stop the test.
    std::unique_ptr<media::MpegPlayer> Player(const std::string& path) {
        auto d = std::make_unique<media::MpegDecoder>();
        EXPECT_TRUE(d->OpenFile(path));
        auto p = std::make_unique<media::MpegPlayer>(std::move(d));
        // A copy of the handle is captured, so the sink holds no pointer to the fixture.
        const host::ChildView v = view;
        p->SetPictureSink([v](const uint8_t* bgr, int w, int h, int stride) {
            host::SetChildViewPicture(v, bgr, w, h, stride);
        });
        p->SetNotifyWindow(window, kEventMsg);
        return p;
    }
    // The grabbed width and height are dropped; a view of the wrong size still fails, because the
    // byte vectors then differ in length.
    std::vector<uint8_t> Shown() {
        std::vector<uint8_t> bgr;
        int w = 0, h = 0;
        EXPECT_TRUE(host::GrabChildView(view, &bgr, &w, &h));
        return bgr;
    }
    // Posted completion messages (taken off the queue).
    int Posted() {
        // Messages of other kinds are discarded as well, so a second call counts only what was
        // posted since the first.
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
    auto device = plat::sound::Device::Create(plat::sound::DeviceKind::kMemory);
    ASSERT_TRUE(device);
    auto player = Player(path);
    ASSERT_TRUE(player->Run(device.get()));
    EXPECT_TRUE(player->HasSound());
    // The first picture is up as soon as Run returns, before any sample has been rendered.
    EXPECT_EQ(Shown(), Stretch(ref.pictures[0], kW, kH, 800, 448));

    // 260 ms is 12480 sample frames. At 24 pictures a second picture 6 covers 250 to about 291.7
    // ms, so the view must show that one.
    std::vector<int16_t> mixed = device->Render(48000 * 260 / 1000);
    EXPECT_EQ(Shown(), Stretch(ref.pictures[6], kW, kH, 800, 448));
    int32_t code = 0;
    EXPECT_FALSE(player->GetEvent(&code));
    // The tone is longer than the pictures: the end comes with its last sample.
    const uint32_t total = uint32_t(ref.pcm.size() / 2);
    // Steps of 480 frames are 10 ms. The condition keeps the count below the total even after the
    // step, so no end may be reported inside the loop. With a total of 1000 it would stop at 960,
    // leaving 40 for the next render.
    while (mixed.size() / 2 + 480 < total) {
        const auto more = device->Render(480);
        mixed.insert(mixed.end(), more.begin(), more.end());
        ASSERT_FALSE(player->GetEvent(&code)) << mixed.size() / 2;
    }
    // At most 480 frames are left, so 4800 is sure to run past the last one.
    const auto rest = device->Render(4800);
    mixed.insert(mixed.end(), rest.begin(), rest.end());
    EXPECT_TRUE(player->GetEvent(&code));
    EXPECT_EQ(code, media::kMpegEventComplete);
    EXPECT_FALSE(player->GetEvent(&code)); // once
    EXPECT_EQ(Posted(), 1);
    EXPECT_EQ(Shown(), Stretch(ref.pictures[kFrames - 1], kW, kH, 800, 448));
    ASSERT_GE(mixed.size(), ref.pcm.size());
    // Only the length of the reference is compared, since the last render went beyond the end of
    // the tone. Within it every sample must match exactly.
    EXPECT_EQ(std::vector<int16_t>(mixed.begin(), mixed.begin() + long(ref.pcm.size())), ref.pcm);
    player->Stop();
    EXPECT_FALSE(player->ThreadRunning());
}

TEST_F(MpegPlayerTest, WithoutSoundTheHeldClockDrivesThePicturesToTheLastFramesEnd) {
    // Starting at 5000 instead of 0 shows that the player counts from the moment of Run and not
    // from the clock's absolute value.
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
        // The player's thread has to finish reacting to the new time before the view is read, or
        // the comparison would race with it.
        plat::SettleWokenThreads();
        EXPECT_EQ(Shown(), Stretch(ref.pictures[6], kW, kH, 800, 448)) << audio;
        // Twelve frames at 24 a second end at 500 ms.
        clock.Advance(239);
        plat::SettleWokenThreads();
        int32_t code = 0;
        EXPECT_FALSE(player->GetEvent(&code)) << audio;
        // The clock is now 499 ms into the movie. Picture 11 began at about 458.33 ms and stays up
        // until the end at 500 ms, which the next single millisecond reaches.
        EXPECT_NEAR(player->ShownPtsMs(), 11 * 1000.0 / kFps, 0.05);
        clock.Advance(1);
        plat::SettleWokenThreads();
        EXPECT_TRUE(player->GetEvent(&code)) << audio;
        EXPECT_EQ(Posted(), 1);
        EXPECT_EQ(player->PicturesShown(), 3u); // 0, 6 and 11: pictures passed over in a jump are not shown
        player->Stop();
        EXPECT_FALSE(player->ThreadRunning());
        // Time goes on after Stop. A message posted late by the stopped player would be added to
        // the next pass's count, which must be exactly one.
        clock.Advance(1000);
    }
}

TEST_F(MpegPlayerTest, ASoundOnlyMovieLastsItsLengthWithOrWithoutADevice) {
    tk::InstalledManualClock clock(0);
    clock.SetHeld(true);
    const std::string path = Write("tone.mpg", tk::BuildMpegProgramStream(Spec(false, true)));
    auto device = plat::sound::Device::Create(plat::sound::DeviceKind::kMemory);
    // The cast gives both list elements the same type, which a braced list in a range for needs.
    // The device outlives each player that uses it.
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
        // With a device the held clock stands still and the 19200 rendered frames alone make the
        // 400 ms; the second step brings them to 28800, or 600 ms.
        plat::SettleWokenThreads();
        EXPECT_FALSE(player->GetEvent(&code)) << (d != nullptr);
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

// The clock is held and nothing is rendered, so the movie cannot reach its end by itself and the
// thread is certain to be running until Stop.
TEST_F(MpegPlayerTest, StopEndsAPlayerThatIsStillPlaying) {
    tk::InstalledManualClock clock(0);
    clock.SetHeld(true);
    const std::string path = Write("m.mpg", tk::BuildMpegProgramStream(Spec(true, true)));
    auto device = plat::sound::Device::Create(plat::sound::DeviceKind::kMemory);
    for (plat::sound::Device* d : {device.get(), static_cast<plat::sound::Device*>(nullptr)}) {
        auto player = Player(path);
        ASSERT_TRUE(player->Run(d));
        EXPECT_FALSE(player->Run(d)); // once
        EXPECT_TRUE(player->ThreadRunning());
        // The result tells whether there was sound to set: 1 with a device, 0 without.
        EXPECT_EQ(player->SetVolume(plat::sound::kVolumeMin), d ? 1 : 0);
        player->Stop();
        EXPECT_FALSE(player->ThreadRunning());
        int32_t code = 0;
        // Being stopped does not count as completing, so no event is left behind.
        EXPECT_FALSE(player->GetEvent(&code));
    }
}

} // namespace

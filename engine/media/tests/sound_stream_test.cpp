// Streamed sounds through the memory sink: intro and loop parts, one-shots, repeats, carry-over, stopping,
// and the operations the game never calls.
#include <algorithm>

#include "engine/shell/datafiles/pak.h"
#include "sound_fixture.h"

namespace soundtest {
namespace {

// Takes pointers because an initializer list of vectors would copy all the samples first. The
// vectors must outlive the call.
std::vector<int16_t> Concat(std::initializer_list<const std::vector<int16_t>*> parts) {
    std::vector<int16_t> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

// The expected output: the intro, then the loop part again and again, up to frames (stereo).
std::vector<int16_t> IntroThenLoop(const std::vector<int16_t>& intro, const std::vector<int16_t>& loop,
                                   size_t frames) {
    // Whole loop parts are appended until the length is reached, and the resize cuts off the
    // surplus. The loop part must not be empty, or the loop would not end.
    std::vector<int16_t> out = intro;
    while (out.size() < frames * 2) out.insert(out.end(), loop.begin(), loop.end());
    out.resize(frames * 2);
    return out;
}

using StreamTest = SoundFixture;

// The whole output is compared sample by sample, so a single lost, doubled or silent frame at a
// seam fails the test.
TEST_F(StreamTest, IntroThenLoopWithoutAGap) {
    // Intro lengths: inside the first fill, inside a refill, exactly one half.
    for (double introSeconds : {0.5, 1.5, 1.0}) {
        SCOPED_TRACE(introSeconds);
        const auto intro = tk::OggTone(introSeconds, 48000, 2, 300.0, 0.4f, 1);
        const auto loop = tk::OggTone(0.7, 48000, 2, 500.0, 0.4f, 2);
        Start({{"BGM_001_a.ogg", intro}, {"bgm_001_B.OGG", loop}}, {}, {});
        int32_t id = -1;
        // The play count of 0 means that the loop part repeats without end.
        ASSERT_EQ(kSoundOk, Mgr().PlayBgm(&id, kSoundRoleBgm, 1, 0, 0, 255));
        // Five seconds hold several passes of the 0.7-second loop part. Because 0.7 does not
        // divide the one-second halves evenly, its seams fall at different places within them.
        const size_t frames = 48000 * 5;
        const auto out = Render(uint32_t(frames));
        const auto ri = tk::OggDecodeReference(intro), rl = tk::OggDecodeReference(loop);
        // Confirms that the decoded intro has its exact length, 96000 samples a second in stereo.
        // Otherwise the case of exactly one half would not really be tested.
        EXPECT_EQ(size_t(introSeconds * 96000), ri.size());
        EXPECT_TRUE(out == IntroThenLoop(ri, rl, frames));
        AVG_ReleaseSound();
        started_ = false;
    }
}

// The ending _C does not count as a partner, so this member has to repeat by itself.
TEST_F(StreamTest, WithoutAPartnerTheWholeFileRepeats) {
    const auto file = tk::OggTone(0.8, 48000, 2, 300.0, 0.4f, 1);
    Start({{"BGM_002_a.ogg", file}, {"BGM_002_C.ogg", file}}, {}, {});
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayBgm(&id, kSoundRoleBgm, 2, 0, 0, 255));
    EXPECT_EQ(-1, Mgr().Find(id)->pairedMember);
    const auto r = tk::OggDecodeReference(file);
    // The first fill ends the file early and zeroes the rest of its half; from then on it repeats.
    const auto out = Render(48000 * 4);
    // The file has 0.8 * 96000 = 76800 samples and the first half 96000. Samples 76800 to 95999
    // are therefore silent, and the second pass starts at exactly 96000.
    std::vector<int16_t> first(out.begin(), out.begin() + long(r.size()));
    EXPECT_EQ(r, first);
    EXPECT_TRUE(
        std::all_of(out.begin() + long(r.size()), out.begin() + 96000, [](int16_t v) { return v == 0; }));
    std::vector<int16_t> second(out.begin() + 96000, out.begin() + 96000 + long(r.size()));
    EXPECT_EQ(r, second);
}

TEST_F(StreamTest, AOneShotStopsAfterItsLastHalfWithSilenceAfterIt) {
    const auto file = tk::OggTone(1.5, 48000, 2, 300.0, 0.4f, 1);
    Start({}, {{"v1.ogg", file}}, {});
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayOgg(&id, kSoundRoleVoice, "v1", 1, 255));
    // 96000 + 4700 frames are just short of 2.1 seconds, and the 400 rendered further down cross
    // that mark. The two state checks thus enclose the moment of the stop.
    const auto out = Render(48000 * 2 + 4700);
    const auto r = tk::OggDecodeReference(file);
    EXPECT_TRUE(std::equal(r.begin(), r.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + long(r.size()), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(kSoundPlaying, Mgr().GetState(id)); // 2.098 s
    Render(400);
    EXPECT_EQ(kSoundStopped, Mgr().GetState(id)); // stopped at 2.1 s
}

// The intro counts as the first of the two plays, so the loop part is heard once. Together they
// last 1.9 seconds, and the rest of the five seconds must be silent.
TEST_F(StreamTest, PlayCountTwoPlaysTheIntroThenTheLoopOnce) {
    const auto intro = tk::OggTone(1.3, 48000, 2, 300.0, 0.4f, 1);
    const auto loop = tk::OggTone(0.6, 48000, 2, 500.0, 0.4f, 2);
    Start({{"BGM_003_A.ogg", intro}, {"BGM_003_B.ogg", loop}}, {}, {});
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayBgm(&id, kSoundRoleBgm, 3, 0, 2, 255));
    const auto out = Render(48000 * 5);
    const auto ri = tk::OggDecodeReference(intro), rl = tk::OggDecodeReference(loop);
    const auto both = Concat({&ri, &rl});
    EXPECT_TRUE(std::equal(both.begin(), both.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + long(both.size()), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(kSoundStopped, Mgr().GetState(id));
}

TEST_F(StreamTest, ACarryOverLongerThanAHalfSpreadsOverRefills) {
    // A quiet low tone at 24 kHz mono: one 4096-byte read decodes to more than a second (one half).
    const auto file = tk::OggTone(8.0, 24000, 1, 100.0, 0.05f, 1);
    Start({}, {{"long.ogg", file}}, {});
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayOgg(&id, kSoundRoleVoice, "long", 1, 255));
    std::vector<int16_t> out;
    size_t longest = 0;
    // Rendering in steps of a tenth of a second lets the test look at the carry-over between
    // refills. The 90 steps make nine seconds, enough for the whole file of eight.
    for (int i = 0; i < 90; ++i) {
        const auto part = Render(4800);
        out.insert(out.end(), part.begin(), part.end());
        longest = std::max(longest, Mgr().Find(id)->carry.size());
    }
    // Proves that the case really occurs. If the carry-over had stayed within one half, the
    // comparison below would pass without testing the spreading.
    EXPECT_GT(longest, size_t(Mgr().Find(id)->halfSize));
    const auto r = tk::OggDecodeReference(file);
    // 24 kHz into 48 kHz: every second output frame is a source frame, on both sides.
    size_t mismatches = 0;
    // Source frame i is output frame 2 * i, whose left and right samples are at 4 * i and 4 * i +
    // 1. For i = 3 these are samples 12 and 13. The output frames in between are not checked.
    for (size_t i = 0; i < r.size(); ++i)
        if (out[i * 4] != r[i] || out[i * 4 + 1] != r[i]) ++mismatches;
    EXPECT_EQ(0u, mismatches);
}

// Both streams read from the same archive volume in turn, so each has to keep its own read
// position. Mixed-up reads would show as differences from the sum of the two references.
TEST_F(StreamTest, TwoStreamsOfOneVolumeEachPlayTheirOwnData) {
    const auto a = tk::OggTone(3.0, 48000, 2, 300.0, 0.2f, 1);
    const auto b = tk::OggTone(3.0, 48000, 2, 700.0, 0.2f, 2);
    Start({}, {{"a.ogg", a}, {"b.ogg", b}}, {});
    int32_t ia = -1, ib = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayOgg(&ia, kSoundRoleVoice, "a", 1, 255));
    ASSERT_EQ(kSoundOk, Mgr().PlayOgg(&ib, kSoundRoleVoice, "b", 1, 255));
    const auto out = Render(48000 * 3);
    const auto ra = tk::OggDecodeReference(a), rb = tk::OggDecodeReference(b);
    size_t bad = 0;
    // At volume 255 the attenuation is 0, so the expected output is the plain sum of both decoded
    // files, limited to 16 bits.
    for (size_t i = 0; i < ra.size(); ++i)
        if (out[i] != std::clamp(int32_t(ra[i]) + rb[i], -32768, 32767)) ++bad;
    EXPECT_EQ(0u, bad);
}

TEST_F(StreamTest, StopWakesTheRefillThreadAtOnce) {
    Start({}, {{"v.ogg", tk::OggTone(3.0, 48000, 2, 300.0)}}, {});
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayOgg(&id, kSoundRoleVoice, "v", 0, 255));
    Render(1000);
    // Nothing is rendered between Stop and the checks, so the refill thread must have ended by the
    // time Stop returns. The stream object itself stays, and Find still returns it.
    Mgr().Stop(id);
    EXPECT_EQ(kSoundStopped, Mgr().GetState(id));
    EXPECT_EQ(0, Mgr().Find(id)->workerAlive.load());
    const auto out = Render(1000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(StreamTest, BrokenOggEndsAfterOnePass) {
    const auto good = tk::OggTone(1.0, 48000, 2, 300.0);
    // Only the identification page, then noise: the headers never complete.
    std::vector<uint8_t> noHeaders(good.begin(), good.begin() + 58);
    for (int i = 0; i < 20000; ++i) noHeaders.push_back(uint8_t(i * 7));
    Start({{"BGM_004.ogg", noHeaders}}, {}, {});
    int32_t id = -1;
    // The identification page is enough for a successful start, so the damage only shows while
    // decoding. With play count 0 the stream would otherwise repeat forever, but a pass that
    // yields nothing has to end it.
    ASSERT_EQ(kSoundOk, Mgr().PlayBgm(&id, kSoundRoleBgm, 4, 0, 0, 255));
    Render(48000 * 4);
    EXPECT_EQ(kSoundStopped, Mgr().GetState(id));
}

TEST_F(StreamTest, AStreamThatIsNotVorbisIsNotOpened) {
    // The Ogg page mark alone is not enough: what follows it is filler, so the open itself fails,
    // unlike the damaged file that starts and then stops.
    std::vector<uint8_t> notOgg = {'O', 'g', 'g', 'S'};
    notOgg.resize(5000, 0x11);
    Start({{"BGM_005.ogg", notOgg}}, {}, {});
    int32_t id = -1;
    EXPECT_EQ(kSoundMissing, Mgr().PlayBgm(&id, kSoundRoleBgm, 5, 0, 0, 255));
}

// Both loads ask for streaming in the same way, and the length decides. At 192000 bytes a second
// the long sound has 576000 bytes and the short one 288000.
TEST_F(StreamTest, WaveStreamsWithItsNotificationsAndAShortOneLoadsStatic) {
    const auto s3 = tk::RampSamples(48000 * 3, 2, 3);
    const auto s15 = tk::RampSamples(48000 * 3 / 2, 2, 5);
    Start({}, {},
          {{"long.wav", tk::WavePcm(2, 48000, 16, tk::Pcm16Bytes(s3))},
           {"short.wav", tk::WavePcm(2, 48000, 16, tk::Pcm16Bytes(s15))}});
    PakArchive* a = SND_Archive();
    const int vol = Mgr().ArchiveVolume(kSoundRoleSe);
    int32_t id = -1, id2 = -1;
    ASSERT_EQ(kSoundOk, Mgr().Load(&id, kSoundRoleSe, a->Find(vol, "long.wav", 0), 1, 0));
    ASSERT_EQ(kSoundOk, Mgr().Load(&id2, kSoundRoleSe, a->Find(vol, "short.wav", 0), 1, 0));
    EXPECT_EQ(1, Mgr().Find(id)->streamed);
    // One half is one second of sound: 48000 frames * 2 channels * 2 bytes.
    EXPECT_EQ(192000, Mgr().Find(id)->halfSize);
    EXPECT_EQ(0, Mgr().Find(id2)->streamed);
    ASSERT_EQ(kSoundOk, Mgr().Play(id, 1));
    const auto out = Render(48000 * 3);
    // The ramp makes each position recognisable, so equality shows that the halves were refilled
    // in order and on time.
    EXPECT_TRUE(out == s3);
}

TEST_F(StreamTest, UncalledOperationsSmoke) {
    const auto tone = tk::WavePcm(1, 48000, 16, tk::Pcm16Bytes(tk::ToneSamples(0.1, 48000, 1, 440.0)));
    Start({{"BGM_006.ogg", tk::OggTone(3.0, 48000, 2, 300.0)},
           {"BGM_007.ogg", tk::OggTone(2.0, 48000, 2, 600.0)}},
          {}, {{"SE_0001.wav", tone}});
    PakArchive* a = SND_Archive();
    const int se = Mgr().ArchiveVolume(kSoundRoleSe);
    // The repeat thread plays a static sound three times.
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, Mgr().Load(&id, kSoundRoleSe, a->Find(se, "SE_0001.wav", 0), 0, 0));
    ASSERT_EQ(kSoundOk, Mgr().Play(id, 3));
    auto out = Render(4800 * 3 + 100);
    // One pass is 4800 frames, so frame 9610 lies ten frames into the third. Sound there proves
    // that the repeat thread started the effect again.
    EXPECT_NE(0, out[2 * (4800 * 2 + 10)]);
    EXPECT_EQ(kSoundStopped, Mgr().GetState(id));
    // Level of a playing sound.
    int32_t bid = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayBgm(&bid, kSoundRoleBgm, 6, 0, 0, 255));
    // Gives the level reading some played sound to measure.
    Render(10000);
    int32_t l = 0, r = 0;
    EXPECT_EQ(kSoundOk, Mgr().GetLevel(bid, &l, &r));
    EXPECT_GT(l, 0);
    EXPECT_GT(r, 0);
    EXPECT_EQ(a->Find(Mgr().ArchiveVolume(kSoundRoleBgm), "BGM_006.ogg", 0), Mgr().GetFileIndex(bid));
    // A queued piece starts once the fade-out has ended. The clock is held, so the fade's steps wait for
    // this thread's sleeps and the fade is still running when it is asked again.
    clock_.SetHeld(true);
    // The fourth argument is 1 here, which queues the new piece instead of replacing the one that
    // plays.
    ASSERT_EQ(kSoundOk, Mgr().PlayBgm(&bid, kSoundRoleBgm, 7, 1, 0, 255));
    EXPECT_EQ(kSoundFading, Mgr().FadeOut(bid));
    while (!Mgr().HasPending()) plat::Sleep(1);
    clock_.SetHeld(false);
    // The waiting piece does not start by itself: StartPending has to be called once HasPending
    // reports it. The member index then shows that the same id now plays the other file.
    Mgr().StartPending();
    EXPECT_EQ(a->Find(Mgr().ArchiveVolume(kSoundRoleBgm), "BGM_007.ogg", 0), Mgr().GetFileIndex(bid));
    EXPECT_EQ(kSoundPlaying, Mgr().GetState(bid));
    // 3D: a sound beyond the maximum distance is muted, one near the listener is heard.
    Mgr().Stop(bid);
    Mgr().Init3DListener(1.0f);
    Mgr().SetListener3D(0, 0, 0, 0);
    const int32_t id3 = Mgr().Load3D(a->Find(se, "SE_0001.wav", 0), 1000, 0, 0);
    // Load3D returns the id itself, negative on failure, where Load returns a result code and
    // writes the id through a pointer.
    ASSERT_GE(id3, 0);
    Mgr().Play3D(id3, 1);
    // 2000 frames are less than half of the 4800-frame effect, so silence here comes from the
    // distance and not from the sound having ended.
    out = Render(2000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    Mgr().SetPosition3D(id3, 10, 0, 0);
    Mgr().Play3D(id3, 1);
    out = Render(2000);
    EXPECT_FALSE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
}

} // namespace
} // namespace soundtest

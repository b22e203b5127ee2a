// The sound manager: ids, the volume curve, pairing, static effects, the roles of the archives, no device.
#include <algorithm>

#include "engine/shell/datafiles/pak.h"
#include "platform/media/wavefile.h"
#include "sound_fixture.h"

namespace soundtest {
namespace {

using ManagerTest = SoundFixture;

// The expected numbers follow 4000 * log10(v / 255) with second argument 0 and 2000 * log10(v /
// 255) with 1, cut toward zero. For v = 128 the logarithm is about -0.2993, which gives -1197 and
// -598. Zero has no logarithm, so both modes pin it to the floor of -10000.
TEST(SoundCurve, LoudnessToHundredthsOfADecibel) {
    const struct {
        int32_t v, k40, k20;
    } rows[] = {{255, 0, 0}, {128, -1197, -598}, {16, -4809, -2404}, {1, -9626, -4813}, {0, -10000, -10000}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.k40, SoundManager::VolumeOf(r.v, 0)) << r.v;
        EXPECT_EQ(r.k20, SoundManager::VolumeOf(r.v, 1)) << r.v;
    }
}

// All ids are taken first, then 700 and 5 are given back in that order. Getting 5 shows that
// AllocId goes by the number and not by which id was released first.
TEST_F(ManagerTest, IdsTakeTheLowestFreeAndRunOut) {
    Start({}, {}, {{"SE_0001.wav", tk::WavePcm(1, 22050, 8, std::vector<uint8_t>(100, 0x90))}});
    for (int32_t i = 0; i < kSoundIdCount; ++i) Mgr().MarkId(i, 1);
    Mgr().MarkId(700, 0);
    Mgr().MarkId(5, 0);
    EXPECT_EQ(5, Mgr().AllocId());
    Mgr().MarkId(5, 1);
    EXPECT_EQ(700, Mgr().AllocId());
    Mgr().MarkId(700, 1);
    int32_t id = -1;
    // The effect archive does hold a sound, so this refusal comes from the full id table and not
    // from a missing member.
    EXPECT_EQ(kSoundMissing, Mgr().Load(&id, kSoundRoleSe, 0, 0, 0));
    // Freeing an id that holds nothing clears only its bit.
    Mgr().Free(300);
    EXPECT_EQ(300, Mgr().AllocId());
    EXPECT_EQ(1, Mgr().IdUsed(299));
    EXPECT_EQ(1, Mgr().IdUsed(301));
}

// A partner needs the same stem with _A and _B before the .ogg ending, and letter case does not
// matter. The other rows each break one condition: the ending .og, a name without the underscore,
// and an _A whose _B does not exist.
TEST_F(ManagerTest, PairingOfIntroAndLoopNames) {
    const auto tone = tk::OggTone(0.3, 22050, 1, 300.0);
    Start({{"BGM_001_a.ogg", tone},
           {"bgm_001_B.OGG", tone},
           {"x_A.og", tone},
           {"x_B.og", tone},
           {"a.ogg", tone},
           {"B.ogg", tone},
           {"BGM_009_A.OGG", tone}},
          {}, {});
    PakArchive* a = SND_Archive();
    const int vol = Mgr().ArchiveVolume(kSoundRoleBgm);
    const struct {
        const char* name;
        const char* partner; // nullptr: none
    } rows[] = {{"BGM_001_a.ogg", "bgm_001_B.OGG"},
                {"x_A.og", nullptr},
                {"a.ogg", nullptr},
                {"BGM_009_A.OGG", nullptr}};
    // The rows share id 900, which is freed only after the last one, so each OpenStream has to
    // leave the pairing of its own member behind. A stream without a partner holds -1 in
    // pairedMember.
    for (const auto& r : rows) {
        ASSERT_EQ(1, Mgr().OpenStream(900, kSoundRoleBgm, a->Find(vol, r.name, 0))) << r.name;
        EXPECT_EQ(r.partner ? a->Find(vol, r.partner, 0) : -1, Mgr().Find(900)->pairedMember) << r.name;
    }
    Mgr().Free(900);
}

// The second call differs in play count (1 instead of 0) and in volume (10 instead of 200). Both
// must be ignored, because the member asked for is already playing under this id.
TEST_F(ManagerTest, PlayBgmOfThePlayingMemberChangesNothing) {
    Start({{"BGM_001.ogg", tk::OggTone(3.0, 48000, 2, 300.0)}}, {}, {});
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, Mgr().PlayBgm(&id, kSoundRoleBgm, 1, 0, 0, 200));
    // Moves the play position well into the piece, 30000 of 144000 frames, so that a restart would
    // show as a changed position. Nothing is rendered between the two position reads, so they must
    // be equal.
    Render(30000);
    SoundStream* s = Mgr().Find(id);
    const int32_t volume = s->buffer->GetVolume();
    uint32_t before = 0, after = 0;
    s->buffer->GetCurrentPosition(&before, nullptr);
    EXPECT_EQ(kSoundOk, Mgr().PlayBgm(&id, kSoundRoleBgm, 1, 0, 1, 10));
    EXPECT_EQ(s, Mgr().Find(id));
    s->buffer->GetCurrentPosition(&after, nullptr);
    EXPECT_EQ(before, after);
    EXPECT_EQ(volume, s->buffer->GetVolume());
    EXPECT_EQ(0, s->playCount.load());
}

// The LIST chunk has five bytes, an odd length that RIFF rounds up with a pad byte, so a parser
// that steps by the bare size would lose its place.
TEST_F(ManagerTest, StaticEffectsSkipExtraChunksAndDecodeCompressedOnes) {
    const auto samples = tk::RampSamples(2000, 1, 9);
    const auto ima = tk::WaveImaNoise(1, 48000, 4);
    Start({}, {},
          {{"SE_0001.wav", tk::WavePcm(1, 48000, 16, tk::Pcm16Bytes(samples),
                                       {{"LIST", {'I', 'N', 'F', 'O', 1}}, {"fact", {0, 0, 0, 0}}})},
           {"SE_0002.wav", ima},
           {"SE_0003.wav", tk::WaveRaw(0x55, 2, 44100, 16000, 1, 0, {}, std::vector<uint8_t>(4000, 1))}});
    int32_t id = -1;
    ASSERT_EQ(kSoundOk, AVG_StartSE(&id, 1, 255, 0));
    // The output is interleaved stereo, so a mono source sample i is found on the left side at 2 *
    // i. Rendering 2100 frames for 2000 samples also runs the effect to its end, and frame 2050
    // has to be silent.
    auto out = Render(2100);
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], out[2 * i]) << i;
    EXPECT_EQ(0, out[2 * 2050]);

    // An IMA ADPCM effect plays what the converter makes of it.
    plat::media::WaveImage w;
    ASSERT_TRUE(plat::media::ParseWaveImage(ima.data(), ima.size(), &w));
    std::vector<uint8_t> pcm;
    plat::media::WaveFormatEx pf;
    ASSERT_TRUE(plat::media::DecodeWaveToPcm(w, ima.data(), &pcm, &pf));
    int32_t id2 = -1;
    ASSERT_EQ(kSoundOk, AVG_StartSE(&id2, 2, 255, 0));
    // The converted data is 16-bit mono, so half its byte count is the number of frames. The first
    // effect has already ended and adds nothing to this output.
    out = Render(uint32_t(pcm.size() / 2));
    for (size_t i = 0; i < pcm.size() / 2; ++i)
        ASSERT_EQ(int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8), out[2 * i]) << i;

    // A tag no converter knows.
    int32_t id3 = -1;
    EXPECT_EQ(kSoundMissing, AVG_StartSE(&id3, 3, 255, 0));
    // A failed start leaves the caller's id untouched.
    EXPECT_EQ(-1, id3);
}

TEST_F(ManagerTest, WithoutTheMusicArchiveVoicesAndEffectsStillPlay) {
    Start({}, {{"K000000301_005003.ogg", tk::OggTone(1.0, 48000, 2, 300.0)}},
          {{"SE_0001.wav", tk::WavePcm(1, 48000, 16, tk::Pcm16Bytes(tk::ToneSamples(0.2, 48000, 1, 440)))}});
    EXPECT_EQ(-1, Mgr().ArchiveVolume(kSoundRoleBgm));
    AVG_PlayBgm(1, 0, 1, 255, 0);
    // Boxes() hands over the messages gathered so far and empties the list, which is why the last
    // check sees only what the voice and the effect raised.
    EXPECT_EQ(std::vector<std::string>{"BGMのデータがありません[bgm_001.ogg]"}, Boxes());
    AVG_PlayVoice(0, 3, 301, 5, 255, 0, 0, 0);
    EXPECT_NE(-1, g_voiceChannels[0].id);
    AVG_PlaySE(1, 255);
    EXPECT_NE(-1, g_seIdSlots[0]);
    // A tenth of a second is shorter than both sounds, so both are still running here. The check
    // only needs some sample that is not zero.
    const auto out = Render(4800);
    EXPECT_FALSE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(Boxes().empty());
}

// Even at full music volume the buffer is attenuated: 255 * 176 / 256 is 175, and 4000 * log10(175
// / 255) gives -654.
TEST_F(ManagerTest, MusicVolumeFollowsTheMasterSetting) {
    Start({{"BGM_010.ogg", tk::OggTone(2.0, 48000, 2, 300.0)}}, {}, {});
    AVG_PlayBgm(10, 0, 1, 255, 0);
    AVG_UpdateSound();
    EXPECT_EQ(-654, Mgr().Find(g_bgmSlots[g_currentBgmSlot].id)->buffer->GetVolume());
}

// This is a plain TEST, so it sets up the folder, starts the sound system and releases it itself.
TEST(SoundNoDevice, ReadyStaysZeroAndLoadDoesNothing) {
    tk::TempGameDir dir;
    plat::sound::SetNoDeviceForTests(true);
    AVG_InitSound();
    ASSERT_NE(nullptr, SND_Manager());
    EXPECT_EQ(0, SND_Manager()->ready);
    int32_t id = -1;
    // Without a device Load reports success but gives out no id, so a caller has to look at the id
    // to know whether there is a sound.
    EXPECT_EQ(kSoundOk, SND_Manager()->Load(&id, kSoundRoleSe, 0, 0, 0));
    EXPECT_EQ(-1, id);
    plat::host::ClearBoxScript();
    // The same call raises a message box when a device exists but the music archive is missing.
    // Without a device it must stay silent.
    AVG_PlayBgm(1, 0, 1, 255, 0);
    AVG_PlaySE(9104, 255);
    AVG_UpdateSound();
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    AVG_ReleaseSound();
    // The switch is global and has to be put back, or later tests in this process would start
    // without a device.
    plat::sound::SetNoDeviceForTests(false);
}

} // namespace
} // namespace soundtest

// Streamed sounds on the memory sink and the held manual clock: the end of a short source, the intro and
// loop played sample for sample over several ring passes, pause, stop and the edge cases of the ring.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "minigame/framework/stream_sound.h"
#include "minigame/framework/tests/sound_fixture.h"
#include "testkit/platform/wave_writer.h"

namespace {

using sndtest::SoundWorld;
using sndtest::StreamDriver;
// Run lengths below are counted in frames, so kHalf is the middle of the ring and 2 * kHalf the
// wrap to its start. In the vectors Run returns, a frame is two int16_t samples.
constexpr uint32_t kHalf = StreamDriver::kHalfFrames;

// The handle adopts the object before OpenPair runs and owns it from then on. The result of
// OpenPair is not looked at: Pair("", "") is used below to get a source without a format.
CSharedHandle<CWaveFile> Pair(const std::string& intro, const std::string& loop) {
    auto* f = new COggFile;
    CSharedHandle<CWaveFile> h;
    h.AdoptWaveFile(f);
    f->OpenPair(intro, loop);
    return h;
}

// from and to are sample indices, not frames; an empty range counts as silent.
bool Silent(const std::vector<int16_t>& v, size_t from, size_t to) {
    for (size_t i = from; i < to && i < v.size(); ++i)
        if (v[i] != 0) return false;
    return true;
}

TEST(StreamSound, AShortSourcePlaysItsPcmThenStopsAtTheMiddle) {
    SoundWorld w;
    StreamDriver drive;
    const std::vector<uint8_t> ogg = sndtest::Tone(0.5, 440);
    ASSERT_TRUE(w.Write("bgm/s.ogg", ogg));
    const std::vector<int16_t> ref = sndtest::PlainDecode(ogg);
    CStreamSound s(w.device.get());
    EXPECT_EQ(s.LoadFrom(Pair("bgm/s.ogg", "")), 0);
    EXPECT_EQ(s.GetName(), "bgm/s.ogg");
    // LoadFrom has already filled the first half and met the end of the source there, so the stop
    // is set for the moment the cursor enters half 1. The 2.2 s source in the next test still
    // reports -1 at this point.
    EXPECT_EQ(s.GetEndHalf(), 1);
    ASSERT_EQ(s.Play(), 0);
    drive.Started(w);
    std::vector<int16_t> out = drive.Run(w, kHalf - 10);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin()));
    EXPECT_TRUE(Silent(out, ref.size(), out.size()));
    EXPECT_TRUE(s.IsPlaying());
    out = drive.Run(w, 10); // the middle: the thread polls and stops the sound
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(s.GetEndHalf(), -1);
    // Starting at 1 makes the check fail if GetPosition leaves play alone; a stopped stream must
    // have its cursor back at 0.
    uint32_t play = 1, write = 1;
    s.GetBufferHandle().Get()->GetPosition(&play, &write);
    EXPECT_EQ(play, 0u);
}

TEST(StreamSound, ASourceEndingInTheSecondFillStopsAtTheNextStart) {
    SoundWorld w;
    StreamDriver drive;
    const std::vector<uint8_t> ogg = sndtest::Tone(2.2, 440);
    ASSERT_TRUE(w.Write("bgm/s.ogg", ogg));
    const std::vector<int16_t> ref = sndtest::PlainDecode(ogg);
    CStreamSound s(w.device.get());
    s.LoadFrom(Pair("bgm/s.ogg", ""));
    EXPECT_EQ(s.GetEndHalf(), -1);
    ASSERT_EQ(s.Play(), 0);
    drive.Started(w);
    // The end lies in the second half, so that half plays out with silence behind the PCM and the
    // stop falls on the wrap: still playing at 2 * kHalf - 1 frames, stopped one frame later.
    std::vector<int16_t> out = drive.Run(w, 2 * kHalf - 1);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin()));
    EXPECT_TRUE(Silent(out, ref.size(), out.size()));
    EXPECT_TRUE(s.IsPlaying());
    drive.Run(w, 1);
    EXPECT_FALSE(s.IsPlaying());
}

// The expected output is built without the stream: the decoded intro once, then whole decoded
// loops, cut to 441000 frames. A loop of 1.1 s does not divide the ring evenly, so its seams fall
// at changing places in the halves.
void IntroAndLoop(double introSeconds) {
    SoundWorld w;
    StreamDriver drive;
    const std::vector<uint8_t> intro = sndtest::Tone(introSeconds, 330, 0.5f, 1);
    const std::vector<uint8_t> loop = sndtest::Tone(1.1, 550, 0.4f, 2);
    ASSERT_TRUE(w.Write("bgm/i.ogg", intro));
    ASSERT_TRUE(w.Write("bgm/l.ogg", loop));
    std::vector<int16_t> want = sndtest::PlainDecode(intro);
    const std::vector<int16_t> rl = sndtest::PlainDecode(loop);
    const uint64_t frames = 10 * 44100;
    while (want.size() < frames * 2) want.insert(want.end(), rl.begin(), rl.end());
    want.resize(frames * 2);

    CStreamSound s(w.device.get());
    // The flag has to be set before LoadFrom, which already fills the first half: a 0.7 s intro
    // runs out inside that fill and the loop must follow it there.
    s.SetLoop(true);
    s.LoadFrom(Pair("bgm/i.ogg", "bgm/l.ogg"));
    ASSERT_EQ(s.Play(), 0);
    drive.Started(w);
    std::vector<int16_t> out = drive.Run(w, frames);
    EXPECT_TRUE(s.IsPlaying());
    ASSERT_EQ(out.size(), want.size());
    // Searching for the first difference gives one frame number on failure; reaching out.size()
    // means that all samples matched.
    size_t first = 0;
    while (first < out.size() && out[first] == want[first]) ++first;
    EXPECT_EQ(first, out.size()) << "first difference at frame " << first / 2;
    // With the variable set, the output is also saved as a WAV. Its name holds the intro's length
    // in milliseconds, 700 or 1500, so the two tests do not overwrite each other's file.
    if (const char* dir = std::getenv("ORR_SOUND_OUT")) {
        const std::string path =
            std::string(dir) + "/intro_loop_" + std::to_string(int(introSeconds * 1000)) + ".wav";
        CFile f;
        std::vector<uint8_t> image = tk::WavePcm(2, 44100, 16, tk::Pcm16Bytes(out));
        f.Save(path, image.data(), image.size());
    }
    EXPECT_EQ(s.Stop(), 0);
    EXPECT_FALSE(s.IsPlaying());
}

TEST(StreamSound, AnIntroAndLoopPlaySampleForSample) {
    IntroAndLoop(0.7);
}

// Here the intro's last frame is also the last of a fill, so the loop has to begin with the first
// frame of the next one.
TEST(StreamSound, AnIntroEndingOnAHalfBoundaryHandsOverWithoutAGap) {
    IntroAndLoop(1.5);
}

TEST(StreamSound, EdgeCases) {
    SoundWorld w;
    StreamDriver drive;
    ASSERT_TRUE(w.Write("bgm/s.ogg", sndtest::Tone(0.5, 440)));
    ASSERT_TRUE(w.Write("bgm/long.ogg", sndtest::Tone(4.0, 440)));
    ASSERT_TRUE(
        w.Write("bgm/w.wav", tk::WavePcm(2, 44100, 16, tk::Pcm16Bytes(tk::ToneSamples(0.5, 44100, 2, 300)))));
    // The 24-bit header is consistent: 2 channels of 3 bytes make the block of 6, and 44100 * 6
    // gives 264600 bytes a second. What fails in the last block is making a ring for this format.
    ASSERT_TRUE(
        w.Write("bgm/w24.wav", tk::WaveRaw(1, 2, 44100, 264600, 6, 24, {}, std::vector<uint8_t>(600, 1))));
    {
        CStreamSound s(w.device.get());
        EXPECT_EQ(s.GetKind(), 2);
        EXPECT_EQ(s.GetName(), "");
        EXPECT_EQ(s.Load("bgm/s.ogg"), -1);
        EXPECT_EQ(s.GetBufferHandle().Get()->IsValid(), 0);
        EXPECT_EQ(s.Play(), -1);
        EXPECT_EQ(s.RestoreIfLost(), 0);
    }
    {
        // SetBuffer leaves the ring; RestoreIfLost restores and reports 0.
        CStreamSound s(w.device.get());
        s.LoadFrom(Pair("bgm/s.ogg", ""));
        CSoundBuffer* ring = s.GetBufferHandle().Get();
        EXPECT_EQ(s.SetBuffer(MakeNullSoundBuffer()), 0);
        EXPECT_EQ(s.GetBufferHandle().Get(), ring);
        EXPECT_EQ(s.RestoreIfLost(), 0);
        // The loss is put on the platform buffer directly. RestoreIfLost gives 0 here just as it
        // did with nothing lost, so its result does not tell whether a restore took place.
        static_cast<CDirectSoundBuffer*>(ring)->PlatformBuffer()->LoseForTests(1);
        EXPECT_EQ(s.RestoreIfLost(), 0);
        EXPECT_EQ(ring->GetStatus(), kSoundStatusStopped);
        EXPECT_EQ(s.DuplicateBuffer().Get()->IsValid(), 1);
    }
    {
        // Stop while paused is 0 and leaves the thread running; Resume plays on.
        CStreamSound s(w.device.get());
        s.LoadFrom(Pair("bgm/long.ogg", ""));
        ASSERT_EQ(s.Play(), 0);
        drive.Started(w);
        drive.Run(w, 1000);
        EXPECT_EQ(s.Pause(), 0);
        EXPECT_EQ(s.Stop(), 0);
        EXPECT_FALSE(s.IsPlaying());
        EXPECT_NE(s.GetThreadId(), -1); // the thread still runs
        EXPECT_EQ(s.Resume(), 0);
        EXPECT_TRUE(s.IsPlaying());
        EXPECT_EQ(s.Stop(), 0);
        EXPECT_EQ(s.GetThreadId(), -1); // joined
    }
    {
        // Pause and Resume with the loop flag off: the ring loops on and the refill finds the end.
        CStreamSound s(w.device.get());
        s.LoadFrom(Pair("bgm/long.ogg", ""));
        ASSERT_EQ(s.Play(), 0);
        drive.Started(w);
        drive.Run(w, 500);
        // Pauses are counted: after two, the first Resume leaves the stream paused and the second
        // starts it again.
        s.Pause();
        s.Pause();
        s.Resume();
        EXPECT_FALSE(s.IsPlaying());
        s.Resume();
        EXPECT_TRUE(s.IsPlaying());
        // 500 frames were played before the pauses, so this run ends one frame short of three
        // halves.
        drive.Run(w, 3 * kHalf - 500 - 1);
        EXPECT_TRUE(s.IsPlaying());
        drive.Run(w, kHalf + 1); // 4 s of data: ends in the third fill, stops a half later
        EXPECT_FALSE(s.IsPlaying());
    }
    {
        // A WAVE source streams one half of silence and stops.
        CStreamSound s(w.device.get());
        EXPECT_EQ(s.LoadFrom(Pair("", "")), 0); // no format: no ring
        EXPECT_EQ(s.Play(), -1);
        auto* wav = new CWaveFile("bgm/w.wav");
        CSharedHandle<CWaveFile> h;
        h.AdoptWaveFile(wav);
        EXPECT_EQ(s.LoadFrom(h), 0);
        ASSERT_EQ(s.Play(), 0);
        drive.Started(w);
        std::vector<int16_t> out = drive.Run(w, kHalf);
        EXPECT_TRUE(Silent(out, 0, out.size()));
        EXPECT_FALSE(s.IsPlaying());
    }
    {
        // A ring the layer cannot make: LoadFrom still 0, Play -1.
        CStreamSound s(w.device.get());
        CSharedHandle<CWaveFile> h;
        h.AdoptWaveFile(new CWaveFile("bgm/w24.wav"));
        EXPECT_EQ(s.LoadFrom(h), 0);
        EXPECT_EQ(s.GetName(), "");
        // The failure shows up here and not in LoadFrom, so a 0 from LoadFrom is no promise that
        // the sound can play.
        EXPECT_EQ(s.Play(), -1);
    }
}

TEST(StreamSound, DestroyingAPausedOrEndedStreamIsClean) {
    SoundWorld w;
    StreamDriver drive;
    ASSERT_TRUE(w.Write("bgm/s.ogg", sndtest::Tone(0.5, 440)));
    ASSERT_TRUE(w.Write("bgm/l.ogg", sndtest::Tone(2.0, 440)));
    {
        auto s = std::make_unique<CStreamSound>(w.device.get());
        s->SetLoop(true);
        s->LoadFrom(Pair("", "bgm/l.ogg"));
        ASSERT_EQ(s->Play(), 0);
        drive.Started(w);
        drive.Run(w, kHalf + 100);
        s->Pause();
        drive.Poll();
        EXPECT_NE(s->GetThreadId(), -1);
        // Destroyed while paused, with its thread alive and no Stop before, so the destructor
        // itself has to end the thread.
        s.reset();
    }
    {
        auto s = std::make_unique<CStreamSound>(w.device.get());
        s->LoadFrom(Pair("bgm/s.ogg", ""));
        ASSERT_EQ(s->Play(), 0);
        drive.Started(w);
        drive.Run(w, kHalf + 100);
        EXPECT_FALSE(s->IsPlaying());
        drive.Poll();
        s.reset();
    }
    // The sink goes on running after both streams are gone and must not need them any more.
    drive.Run(w, 1000);
}

} // namespace

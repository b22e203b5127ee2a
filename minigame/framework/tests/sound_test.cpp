// Sounds and static sounds: loading by extension, play, the nested pause, loop and volume, the switch to
// streaming, shared buffers and the refill of a lost buffer from an archive.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "minigame/framework/sound.h"
#include "minigame/framework/stream_sound.h"
#include "minigame/framework/tests/sound_fixture.h"
#include "testkit/minigame/ar2_writer.h"
#include "testkit/platform/wave_writer.h"

namespace {

using sndtest::SoundWorld;
namespace snd = plat::sound;

// Reaches below the framework's buffer to the platform's, for the looping status and the simulated
// loss. The cast is unchecked, so the sound must hold a CDirectSoundBuffer.
const snd::BufferPtr& Platform(CStaticSound& s) {
    return static_cast<CDirectSoundBuffer*>(s.GetBufferHandle().Get())->PlatformBuffer();
}

// Returns the play cursor in bytes, not frames. The tones are 16-bit stereo, so each rendered
// frame moves it by 4.
uint32_t Position(CStaticSound& s) {
    uint32_t play = 0, write = 0;
    s.GetBufferHandle().Get()->GetPosition(&play, &write);
    return play;
}

TEST(StaticSound, BehavesAsItsTableSays) {
    SoundWorld w;
    ASSERT_TRUE(w.Write("se/a.ogg", sndtest::Tone(0.5, 440)));
    ASSERT_TRUE(w.Write("se/B.OGG", sndtest::Tone(0.2, 550)));
    // This file and the next hold valid Ogg data, so their refusal can only come from the name.
    ASSERT_TRUE(w.Write("se/x.mp3", sndtest::Tone(0.2, 550)));
    ASSERT_TRUE(w.Write("se/plain", sndtest::Tone(0.2, 550)));
    struct Case {
        const char* what;
        std::function<void(CStaticSound&)> run;
    };
    const Case cases[] = {
        {"OGG in capitals opens an Ogg source",
         [](CStaticSound& s) {
             EXPECT_EQ(s.Load("se/B.OGG"), 0);
             EXPECT_EQ(s.GetBufferHandle().Get()->IsValid(), 1);
             EXPECT_EQ(s.GetName(), "se/B.OGG");
         }},
        {"another extension or none fails",
         [](CStaticSound& s) {
             EXPECT_EQ(s.Load("se/x.mp3"), -1);
             EXPECT_EQ(s.Load("se/plain"), -1);
             EXPECT_EQ(s.Load("se/missing.ogg"), -1);
             // After failed loads the handle still leads to a buffer object that can be asked, one
             // that reports itself invalid. Stop counts as done on it, while Play fails.
             EXPECT_EQ(s.GetBufferHandle().Get()->IsValid(), 0);
             EXPECT_EQ(s.Play(), -1);
             EXPECT_EQ(s.Stop(), 0);
             EXPECT_FALSE(s.IsPlaying());
         }},
        {"Play on a playing sound restarts it at 0",
         [&w](CStaticSound& s) {
             ASSERT_EQ(s.Load("se/a.ogg"), 0);
             ASSERT_EQ(s.Play(), 0);
             w.Render(1000);
             // 1000 frames * 4 bytes = 4000.
             EXPECT_EQ(Position(s), 4000u);
             EXPECT_EQ(s.Play(), 0);
             EXPECT_EQ(Position(s), 0u);
             EXPECT_TRUE(s.IsPlaying());
         }},
        {"Pause on a stopped sound, then Resume, does nothing",
         [](CStaticSound& s) {
             ASSERT_EQ(s.Load("se/a.ogg"), 0);
             EXPECT_EQ(s.Pause(), 0);
             // A pause counts only while the sound plays. If it counted here, the Resume below
             // would start a sound that nobody had played.
             EXPECT_EQ(s.GetPauseCount(), 0);
             EXPECT_EQ(s.Resume(), 0);
             EXPECT_FALSE(s.IsPlaying());
         }},
        {"two pauses take two resumes",
         [&w](CStaticSound& s) {
             ASSERT_EQ(s.Load("se/a.ogg"), 0);
             s.Play();
             w.Render(500);
             EXPECT_EQ(s.Pause(), 0);
             EXPECT_EQ(s.Pause(), 0);
             EXPECT_EQ(s.GetPauseCount(), 2);
             // Lowers the count from 2 to 1; the sound starts again only when the count reaches 0.
             EXPECT_EQ(s.Resume(), 0);
             EXPECT_FALSE(s.IsPlaying());
             EXPECT_EQ(s.Resume(), 0);
             EXPECT_TRUE(s.IsPlaying());
             EXPECT_EQ(Position(s), 2000u); // continued where it stood
         }},
        {"Play resets the pause count",
         [](CStaticSound& s) {
             ASSERT_EQ(s.Load("se/a.ogg"), 0);
             s.Play();
             s.Pause();
             // Starting afresh drops the pending pause, so the Resume that follows has nothing to
             // undo and must not disturb the playing sound.
             EXPECT_EQ(s.Play(), 0);
             EXPECT_EQ(s.GetPauseCount(), 0);
             EXPECT_EQ(s.Resume(), 0);
             EXPECT_TRUE(s.IsPlaying());
         }},
        {"an empty sound's volume is 0",
         [](CStaticSound& s) {
             // Without a valid buffer the volume is refused and not remembered for a later load.
             EXPECT_EQ(s.SetVolume(-300), -1);
             EXPECT_EQ(s.GetVolume(), 0);
         }},
        {"the loop flag applies at the next Play or Resume",
         [&w](CStaticSound& s) {
             ASSERT_EQ(s.Load("se/a.ogg"), 0);
             s.SetLoop(true);
             EXPECT_TRUE(s.GetLoop());
             s.Play();
             EXPECT_TRUE(Platform(s)->GetStatus() & snd::kStatusLooping);
             // Changes only the stored flag. The platform buffer keeps the mode it was started
             // with until Resume starts it again below.
             s.SetLoop(false);
             EXPECT_TRUE(Platform(s)->GetStatus() & snd::kStatusLooping);
             s.Pause();
             s.Resume();
             EXPECT_FALSE(Platform(s)->GetStatus() & snd::kStatusLooping);
             s.SetLoop(true);
             s.Play();
             // One second of frames against half a second of tone: a one-shot would have stopped
             // by now.
             w.Render(44100); // past the end of half a second
             EXPECT_TRUE(s.IsPlaying());
         }},
        {"a one-shot ends by itself and Stop rewinds",
         [&w](CStaticSound& s) {
             ASSERT_EQ(s.Load("se/a.ogg"), 0);
             s.SetVolume(-600);
             EXPECT_EQ(s.GetVolume(), -600);
             s.Play();
             w.Render(100);
             // The cursor stands at 100 * 4 = 400 bytes before this, so the 0 below shows that
             // Stop moves it back.
             EXPECT_EQ(s.Stop(), 0);
             EXPECT_EQ(Position(s), 0u);
             s.Play();
             w.Render(44100);
             EXPECT_FALSE(s.IsPlaying());
             EXPECT_EQ(s.Unload(), 0);
             EXPECT_EQ(s.GetBufferHandle().Get()->IsValid(), 0);
         }},
    };
    // A failed ASSERT leaves only the lambda it stands in, so the remaining cases still run; the
    // trace tells which one failed. The world is shared, but each case gets a new sound.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStaticSound s(w.device.get());
        c.run(s);
    }
}

TEST(Sound, ForwardsAndSwitchesBetweenStaticAndStreaming) {
    SoundWorld w;
    ASSERT_TRUE(w.Write("se/a.ogg", sndtest::Tone(0.5, 440)));
    CSound s(w.device.get());
    // The outer sound reports kind 0 and forwards to an inner object: kind 1 is the static one,
    // kind 2 the streaming one. SetStreaming exchanges that inner object.
    EXPECT_EQ(s.GetKind(), 0);
    EXPECT_EQ(s.GetImplementation().Get()->GetKind(), 1);
    ASSERT_EQ(s.Load("se/a.ogg"), 0);
    s.SetVolume(-200);
    s.SetLoop(true);
    ASSERT_EQ(s.Play(), 0);
    // Kept only to compare addresses; a later switch replaces the object, so it must not be used
    // after that.
    CSoundObject* before = s.GetImplementation().Get();
    s.SetStreaming(false); // the current value: nothing happens
    EXPECT_EQ(s.GetImplementation().Get(), before);
    EXPECT_TRUE(s.IsPlaying());

    // A streamed sound cannot load by path: the sound ends up empty, the loop flag carried over.
    s.SetStreaming(true);
    EXPECT_TRUE(s.IsStreaming());
    EXPECT_EQ(s.GetImplementation().Get()->GetKind(), 2);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_TRUE(s.GetLoop());
    EXPECT_EQ(s.GetName(), "");
    // The device's list holds the inner static sound, not the wrapper. It is empty after the
    // switch to streaming and has one entry again after the switch back.
    EXPECT_EQ(w.device->GetSoundList().size(), 0u);

    s.SetStreaming(false);
    EXPECT_EQ(s.GetImplementation().Get()->GetKind(), 1);
    EXPECT_EQ(w.device->GetSoundList().size(), 1u);
}

// A streamed source that counts its decodes.
class CountingSource : public COggFile {
  public:
    // Counts the call and passes it on unchanged, so the decoded samples are the same as from a
    // plain COggFile.
    int Read(void* dest, uint32_t bytes, bool loop, bool streaming) override {
        ++reads;
        return COggFile::Read(dest, bytes, loop, streaming);
    }
    int reads = 0;
};

TEST(Sound, ADuplicateSharesTheSamplesDecodedOnce) {
    SoundWorld w;
    ASSERT_TRUE(w.Write("se/a.ogg", sndtest::Tone(0.5, 440)));
    auto* src = new CountingSource;
    CSharedHandle<CWaveFile> h;
    // The handle takes over the object, so the test never deletes it. The raw pointer stays good
    // for reading the count while the handle is in scope.
    h.AdoptWaveFile(src);
    ASSERT_EQ(src->Open("se/a.ogg"), 0);
    CSound a(w.device.get()), b(w.device.get());
    ASSERT_EQ(a.LoadFrom(h), 0);
    EXPECT_EQ(a.GetName(), "se/a.ogg");
    EXPECT_EQ(b.SetBuffer(a.DuplicateBuffer()), 0);
    // Loading the first sound took one decode, and handing its duplicated buffer to the second
    // took none.
    EXPECT_EQ(src->reads, 1);
    // A buffer carries no file name with it, which decides the restore at the end of this test.
    EXPECT_EQ(b.GetName(), "");
    // The cast holds because neither sound was switched to streaming, so both inner objects are
    // static ones.
    auto* ia = static_cast<CStaticSound*>(a.GetImplementation().Get());
    auto* ib = static_cast<CStaticSound*>(b.GetImplementation().Get());
    // One set of samples: bytes written through the one read back through the other.
    void *pa, *pb, *p2;
    uint32_t n1, n2;
    // Four bytes from offset 0 do not reach the end of the buffer, so they all lie in the first
    // part and the second can be ignored.
    ASSERT_EQ(ia->GetBufferHandle().Get()->Lock(0, 4, &pa, &n1, &p2, &n2), 0);
    // Saves the original samples so that they can be put back through the other buffer after the
    // check.
    std::vector<uint8_t> kept(static_cast<uint8_t*>(pa), static_cast<uint8_t*>(pa) + n1);
    const uint8_t mark[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(pa, mark, 4);
    ia->GetBufferHandle().Get()->Unlock(pa, n1, p2, n2);
    ASSERT_EQ(ib->GetBufferHandle().Get()->Lock(0, 4, &pb, &n1, &p2, &n2), 0);
    EXPECT_EQ(std::memcmp(pb, mark, 4), 0);
    std::memcpy(pb, kept.data(), 4);
    ib->GetBufferHandle().Get()->Unlock(pb, n1, p2, n2);
    // Both play at once, each on its own cursor.
    a.Play();
    w.Render(100);
    b.Play();
    EXPECT_TRUE(a.IsPlaying());
    EXPECT_TRUE(b.IsPlaying());
    // Only the first sound was playing during the 100 rendered frames, so it stands at 400 bytes
    // while the second is still at 0.
    EXPECT_EQ(Position(*ia), 400u);
    EXPECT_EQ(Position(*ib), 0u);
    // Without a name the duplicate cannot be refilled after a loss.
    Platform(*ib)->LoseForTests(1);
    EXPECT_EQ(b.RestoreIfLost(), -1);
    // The loss was set on the duplicate's platform buffer alone: the samples are shared, but the
    // lost state is not. So -1 has two meanings here, a refill that failed and nothing to restore.
    EXPECT_EQ(a.RestoreIfLost(), -1); // not lost
}

TEST(Sound, ARestoreRefillsFromTheArchiveWhenTheLooseFileIsGone) {
    SoundWorld w;
    const std::vector<uint8_t> ogg = sndtest::Tone(0.3, 440);
    ASSERT_TRUE(w.Write("se/a.ogg", ogg));
    CStaticSound s(w.device.get());
    ASSERT_EQ(s.Load("se/a.ogg"), 0);
    // The loose file goes only after the first load, and the archive appears only now, so the
    // refill has to find the samples elsewhere. The path se/a.ogg is looked up as member a.ogg of
    // se.ar2.
    ASSERT_EQ(std::remove((w.dir.GameDir() + "/se/a.ogg").c_str()), 0);
    ASSERT_TRUE(tk::Ar2Writer().Add("a.ogg", ogg).WriteTo(w.dir.GameDir() + "/se.ar2"));
    Platform(s)->LoseForTests(1);
    // A failed Play on a lost buffer restores it (without starting it).
    EXPECT_EQ(s.Play(), 0);
    EXPECT_FALSE(s.IsPlaying());
    const std::vector<int16_t> ref = sndtest::PlainDecode(ogg);
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(s.GetBufferHandle().Get()->Lock(0, s.GetBufferHandle().Get()->GetSize(), &p1, &n1, &p2, &n2),
              0);
    // Locking the full size from offset 0 does not wrap, so the first part must cover the entire
    // decode.
    ASSERT_EQ(n1, ref.size() * 2);
    EXPECT_EQ(std::memcmp(p1, ref.data(), n1), 0);
    s.GetBufferHandle().Get()->Unlock(p1, n1, p2, n2);
    // With neither file nor member the buffer stays silent.
    ASSERT_EQ(std::remove((w.dir.GameDir() + "/se.ar2").c_str()), 0);
    Platform(s)->LoseForTests(1);
    EXPECT_EQ(s.RestoreIfLost(), -1);
    // The -1 reports the failed refill, yet the buffer itself is back: its status is stopped and
    // no longer lost.
    EXPECT_EQ(s.GetBufferHandle().Get()->GetStatus(), kSoundStatusStopped);
}

// The tone with its last page's granule position raised to n sample frames (its checksum set again). The
// tone needs several audio pages: with a single one vorbisfile takes the granule as the start offset.
std::vector<uint8_t> WithLastGranule(std::vector<uint8_t> ogg, uint64_t n) {
    // Each match overwrites the one before, so the search ends on the last page. The bound of 27
    // is the fixed part of a page header, which keeps the reads below inside the vector.
    size_t at = 0;
    for (size_t i = 0; i + 27 <= ogg.size(); ++i)
        if (std::memcmp(&ogg[i], "OggS", 4) == 0) at = i;
    // The granule position is eight bytes at offset 6 of the page header, low byte first.
    for (int i = 0; i < 8; ++i) ogg[at + 6 + i] = static_cast<uint8_t>(n >> (8 * i));
    // Byte 26 holds the number of segments, and one length byte for each follows from byte 27.
    // Their sum is the size of the page body, which the checksum needs.
    const size_t segments = ogg[at + 26];
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += ogg[at + 27 + i];
    ogg_page page;
    // The page only points into the vector, so setting the checksum changes the bytes that are
    // returned. With the old checksum the altered page would be dropped as damaged.
    page.header = ogg.data() + at;
    page.header_len = static_cast<long>(27 + segments);
    page.body = ogg.data() + at + 27 + segments;
    page.body_len = static_cast<long>(body);
    ogg_page_checksum_set(&page);
    return ogg;
}

TEST(StaticSound, ASourceTheLayerCannotPlayLeavesTheSoundEmpty) {
    SoundWorld w;
    // More than 64 MiB of PCM by the last granule position: refused like a failed buffer.
    ASSERT_TRUE(w.Write("se/huge.ogg", WithLastGranule(sndtest::Tone(8.0, 440), (64u << 20) / 4 + 1)));
    // (64 << 20) / 4 = 16,777,216 frames of 4 bytes are exactly 67,108,864 bytes, the limit
    // itself. The file above has one frame more.
    ASSERT_TRUE(w.Write("se/big.ogg", WithLastGranule(sndtest::Tone(8.0, 440), (64u << 20) / 4)));
    {
        COggFile f("se/huge.ogg");
        // The source opens and reports its size of 4 bytes over the limit, so the refusal comes
        // from the sound's Load and not from the decoder.
        EXPECT_EQ(f.GetByteCount(), (64u << 20) + 4);
        CStaticSound s(w.device.get());
        EXPECT_EQ(s.Load("se/huge.ogg"), -1);
        EXPECT_EQ(s.GetBufferHandle().Get()->IsValid(), 0);
        // Uses the sound whose load has just failed, which shows that a refusal does not block the
        // next load.
        EXPECT_EQ(s.Load("se/big.ogg"), 0); // the largest allowed: the decode, then zeros
    }
    // 24 bits from the bytes per second.
    ASSERT_TRUE(
        w.Write("se/c.wav", tk::WaveRaw(1, 2, 44100, 264600, 6, 24, {}, std::vector<uint8_t>(600, 1))));
    CStaticSound s(w.device.get());
    // 264600 * 8 / (44100 * 2) = 24, so the byte rate agrees with the bits field. The file is
    // consistent and is refused for its depth, leaving no valid buffer.
    EXPECT_EQ(s.Load("se/c.wav"), -1);
    EXPECT_EQ(s.GetBufferHandle().Get()->IsValid(), 0);
}

} // namespace

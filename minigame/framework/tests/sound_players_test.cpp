// The effect, voice and music players as the frame loop, the tasks and the pause menu call them.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "minigame/framework/sound_players.h"
#include "minigame/framework/stream_sound.h"
#include "minigame/framework/tests/sound_fixture.h"

namespace {

using sndtest::SoundWorld;
using sndtest::StreamDriver;

// Plays effects, voices and music through their players and judges them by what the memory sink
// renders, by playing state and by buffer positions. For effects and voices, Play only queues a
// request and Update carries out the queue, so the tests queue, update and then look. The music
// player starts a piece directly from Play, and its streams are advanced by a driver with a held
// clock. Each fixture writes its own sound files and loads them in an order that fixes their
// indices.
uint32_t Position(CSound& s) {
    // The casts hold only for sounds with a static implementation on a real device. A streamed
    // sound must not be passed here.
    auto* impl = static_cast<CStaticSound*>(s.GetImplementation().Get());
    uint32_t play = 0, write = 0;
    impl->GetBufferHandle().Get()->GetPosition(&play, &write);
    return play;
}

class SePlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.Write("se/long.ogg", sndtest::Tone(1.0, 440)));
        ASSERT_TRUE(w.Write("se/short.ogg", sndtest::Tone(0.05, 660)));
        // Load order gives the indices: 0 is the one-second effect and 1 the short one.
        ASSERT_EQ(se.Load("se/long.ogg", w.device.get()), 0);
        ASSERT_EQ(se.Load("se/short.ogg", w.device.get()), 0);
        // A volume other than 0 makes it visible whether the player passes it on to the sounds it
        // starts.
        se.volume = -300;
    }
    CSound& E(int i) { return *se.Effect(i).Get(); }
    // Starts effect 0 and lets it sound for a while.
    void Sounding() {
        se.Play(0, 0, 0);
        se.Update(w.device.get());
        // Moves the position off 0, so that a restart can be told from going on. 2000 frames are
        // far less than the effect's 44100, so it is still sounding afterwards.
        w.Render(2000);
        ASSERT_TRUE(E(0).IsPlaying());
    }
    // Declared before the player so that the device is destroyed after it.
    SoundWorld w;
    CSePlayer se;
};

TEST_F(SePlayerTest, RequestSequences) {
    struct Case {
        const char* what;
        bool sounding;
        std::vector<int> modes;
        bool playing;
        size_t copies;
        bool restarted;
    };
    // Mode 0 starts an idle effect and leaves a sounding one alone, 1 restarts it, 2 adds a copy
    // if it is sounding and 3 stops it. Requests for one effect share one queue entry: a later 2
    // replaces a queued 0 but not a queued 1, so {1, 2} restarts without a copy.
    const Case cases[] = {
        {"2 then 1, idle: plays once", false, {2, 1}, true, 0, true},
        {"0 then 2, sounding: one copy", true, {0, 2}, true, 1, false},
        {"1 then 2, sounding: restarts", true, {1, 2}, true, 0, true},
        {"0, sounding: goes on", true, {0}, true, 0, false},
        {"3, idle: nothing", false, {3}, false, 0, false},
        {"3, sounding: stops", true, {3}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        E(0).Stop();
        se.Clear();
        // Clear has dropped the loaded effects, so they are loaded again to get indices 0 and 1
        // back.
        SetUp();
        if (c.sounding) Sounding();
        for (int m : c.modes) EXPECT_EQ(se.Play(0, m, 0), 0);
        EXPECT_EQ(se.Queue().size(), 1u);
        EXPECT_EQ(se.Update(w.device.get()), 0);
        EXPECT_TRUE(se.Queue().empty());
        EXPECT_EQ(E(0).IsPlaying(), c.playing);
        EXPECT_EQ(se.Instances().size(), c.copies);
        if (c.playing) {
            // Nothing is rendered after Update, so a restarted effect stands exactly at 0 and one
            // that went on does not.
            EXPECT_EQ(Position(E(0)) == 0, c.restarted);
            EXPECT_EQ(E(0).GetVolume(), -300);
        }
        if (c.copies) {
            CSound* copy = se.Instances().front().sound.Get();
            EXPECT_TRUE(copy->IsPlaying());
            EXPECT_EQ(copy->GetVolume(), -300);
            EXPECT_EQ(Position(*copy), 0u);
        }
    }
}

TEST_F(SePlayerTest, CopiesGoOnAfterAStopAndStayListedUntilAFrameWithARequest) {
    Sounding();
    se.Play(0, 2, 0);
    se.Update(w.device.get());
    ASSERT_EQ(se.Instances().size(), 1u);
    se.Play(0, 3, 0);
    se.Update(w.device.get());
    EXPECT_FALSE(E(0).IsPlaying());
    ASSERT_EQ(se.Instances().size(), 1u);
    EXPECT_TRUE(se.Instances().front().sound.Get()->IsPlaying());
    w.Render(44100 + 100); // the copy ends
    se.Update(w.device.get());
    // The copy has ended, but this update had no request to handle and left it listed. The request
    // for effect 1 makes the next update remove it.
    EXPECT_EQ(se.Instances().size(), 1u);
    se.Play(1, 0, 0);
    se.Update(w.device.get());
    EXPECT_EQ(se.Instances().size(), 0u);
}

TEST_F(SePlayerTest, BadIndicesLimitsAndClear) {
    CSePlayer empty;
    EXPECT_EQ(empty.Play(0, 0, 0), -1);
    EXPECT_EQ(se.Play(-1, 0, 0), -1);
    EXPECT_EQ(se.Play(2, 0, 0), -1);
    EXPECT_TRUE(se.Queue().empty());
    se.Play(0, 1, 0);
    se.Play(1, 0, 0);
    se.Clear();
    EXPECT_EQ(se.Queue().size(), 2u);
    // Clear leaves the queue alone, so both requests now name effects that are gone. Update has to
    // discard them and still succeed.
    EXPECT_EQ(se.Update(w.device.get()), 0);
    EXPECT_TRUE(se.Queue().empty());

    // A missing file still takes its index.
    std::vector<std::string> list;
    for (int i = 0; i < 16; ++i) list.push_back("se/e" + std::to_string(i) + ".ogg");
    list[14] = "se/Break.ogg";
    list[15] = "se/BreakGround.ogg";
    // Only the last of the sixteen files exists. It must still be found at index 15, so each
    // failed load before it has to use up a number and return 0.
    ASSERT_TRUE(w.Write("se/BreakGround.ogg", sndtest::Tone(0.05, 660)));
    for (const std::string& n : list) ASSERT_EQ(se.Load(n, w.device.get()), 0);
    ASSERT_EQ(se.EffectCount(), 16u);
    EXPECT_EQ(se.Effect(15).Get()->GetName(), "se/BreakGround.ogg");
    EXPECT_EQ(se.Play(14, 0, 0), 0); // queued, plays nothing
    se.Update(w.device.get());
    EXPECT_FALSE(se.Effect(14).Get()->IsPlaying());
    while (se.EffectCount() < 512) ASSERT_EQ(se.Load("se/none.ogg", w.device.get()), 0);
    // The limit is 512 effects. One more is refused and leaves the count as it was.
    EXPECT_EQ(se.Load("se/none.ogg", w.device.get()), -1);
    EXPECT_EQ(se.EffectCount(), 512u);
}

class VoicePlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.Write("voice/v.ogg", sndtest::Tone(0.5, 440)));
        // One file loaded seven times gives seven separate voices, 0 to 6. Load takes no device;
        // Update receives it when a voice is to start.
        for (int i = 0; i < 7; ++i) ASSERT_EQ(vp.Load("voice/v.ogg"), 0);
        vp.volume = -100;
    }
    // Voice i speaking at priority p.
    void Speaking(int i, int p) {
        ASSERT_EQ(vp.Play(i, p), 0);
        vp.Update(w.device.get());
        ASSERT_TRUE(vp.IsPlaying(i));
        // Moves the voice past its first sample, so a later restart would show as position 0.
        w.Render(100);
    }
    std::vector<int> Speakers() {
        std::vector<int> v;
        for (const auto& c : vp.Channels())
            if (c.sound.Get()->IsPlaying()) v.push_back(c.index);
        return v;
    }
    SoundWorld w;
    CVoicePlayer vp;
};

TEST_F(VoicePlayerTest, PriorityScenarios) {
    struct Req {
        int index, priority, result;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> speaking;
        std::vector<Req> requests;
        std::vector<int> after;
    };
    // While queued, a request below the highest waiting priority is refused with -1, a higher one
    // drops those waiting and equal ones stay together. Update compares with the speaking voices
    // in the same way, but there the loser was already accepted: with 3 speaking at 5, (4,1)
    // returns 0 and never sounds. A negative priority is accepted and starts nothing.
    const Case cases[] = {
        {"(3,5) then (4,2)", {}, {{3, 5, 0}, {4, 2, -1}}, {3}},
        {"(3,2) then (4,5)", {}, {{3, 2, 0}, {4, 5, 0}}, {4}},
        {"(3,2),(5,2),(6,2),(4,5)", {}, {{3, 2, 0}, {5, 2, 0}, {6, 2, 0}, {4, 5, 0}}, {4}},
        {"3 at 5, (4,1)", {{3, 5}}, {{4, 1, 0}}, {3}},
        {"3 at 1, (4,5)", {{3, 1}}, {{4, 5, 0}}, {4}},
        {"3 at 2, (4,2)", {{3, 2}}, {{4, 2, 0}}, {3, 4}},
        {"negative priority", {}, {{3, -1, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Voices left speaking from the previous row would compete with this row's requests.
        vp.StopAll();
        for (auto [i, p] : c.speaking) Speaking(i, p);
        for (const Req& r : c.requests) EXPECT_EQ(vp.Play(r.index, r.priority), r.result);
        EXPECT_EQ(vp.Update(w.device.get()), 0);
        EXPECT_TRUE(vp.Queue().empty());
        EXPECT_EQ(Speakers(), c.after);
        EXPECT_EQ(vp.Channels().size(), c.after.size()); // silenced channels are removed at once
        for (const auto& ch : vp.Channels()) EXPECT_EQ(ch.sound.Get()->GetVolume(), -100);
    }
}

TEST_F(VoicePlayerTest, ASpeakingLineIsNotRestartedAndAnEndedOneIsNotPlaying) {
    Speaking(3, 2);
    const uint32_t at = Position(*vp.Channels().front().sound.Get());
    EXPECT_GT(at, 0u);
    vp.Play(3, 9);
    vp.Update(w.device.get());
    ASSERT_EQ(vp.Channels().size(), 1u);
    // Nothing was rendered since the position was read, so equality shows that the request at
    // priority 9 neither restarted the line nor moved it.
    EXPECT_EQ(Position(*vp.Channels().front().sound.Get()), at);
    // The voice lasts 22050 frames, so this runs past its end. Its channel stays listed until the
    // next Update.
    w.Render(44100);
    EXPECT_FALSE(vp.IsPlaying(3));
    EXPECT_EQ(vp.Channels().size(), 1u);
    vp.Update(w.device.get());
    EXPECT_TRUE(vp.Channels().empty());
    // A stop request stops the channel of its voice.
    Speaking(2, 1);
    EXPECT_EQ(vp.Request(2, 1, false), 0);
    vp.Update(w.device.get());
    EXPECT_FALSE(vp.IsPlaying(2));
    EXPECT_TRUE(vp.Channels().empty());
}

TEST_F(VoicePlayerTest, BadIndicesLimitsAndClear) {
    EXPECT_EQ(vp.Play(-1, 0), -1);
    EXPECT_EQ(vp.Play(7, 0), -1);
    Speaking(1, 0);
    vp.Play(2, 0);
    // Unlike the effect player, this Clear empties the queue along with the channels and the
    // loaded voices.
    vp.Clear();
    EXPECT_TRUE(vp.Queue().empty());
    EXPECT_TRUE(vp.Channels().empty());
    EXPECT_EQ(vp.VoiceCount(), 0u);
    EXPECT_EQ(vp.Play(0, 0), -1);
    // A voice whose file is missing starts a silent channel that the next update removes.
    ASSERT_EQ(vp.Load("voice/none.ogg"), 0);
    EXPECT_EQ(vp.Play(0, 3), 0);
    vp.Update(w.device.get());
    EXPECT_TRUE(vp.Channels().empty());
    while (vp.VoiceCount() < 512) ASSERT_EQ(vp.Load("voice/none.ogg"), 0);
    EXPECT_EQ(vp.Load("voice/none.ogg"), -1);
}

class BgmPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::pair<std::string, double>> files = {
            {"bgm/01_a.ogg", 0.6}, {"bgm/01_b.ogg", 1.0}, {"bgm/03.ogg", 0.5}, {"bgm/05.ogg", 0.8}};
        int serial = 1;
        double hz = 300;
        for (const auto& [name, seconds] : files) {
            // Each file gets its own pitch, from 410 Hz up in steps of 110, so playing the wrong
            // piece or part cannot match the reference.
            std::vector<uint8_t> ogg = sndtest::Tone(seconds, hz += 110, 0.4f, serial++);
            ASSERT_TRUE(w.Write(name, ogg));
            ref[name] = sndtest::PlainDecode(ogg);
        }
        // The order of these calls gives the piece numbers 0 to 4. The first name plays once and
        // the second loops after it; with only a first name the piece ends, and with only a second
        // it loops from the start.
        bgm.AddEntry("bgm/01_a.ogg", "bgm/01_b.ogg");
        bgm.AddEntry("bgm/02_a.ogg", "bgm/02_b.ogg"); // missing
        bgm.AddEntry("bgm/03.ogg", "");
        bgm.AddEntry("bgm/04_a.ogg", "bgm/04_b.ogg"); // missing
        bgm.AddEntry("", "bgm/05.ogg");
    }
    std::vector<int16_t> Start(int n) {
        EXPECT_EQ(bgm.Play(n, w.device.get()), 0);
        // The driver counts half-ring boundaries from here, so this must directly follow Play,
        // before anything is rendered.
        drive.Started(w);
        // Two seconds are 88200 frames. That crosses the boundary at 529200 / 2 / 4 = 66150 frames
        // once, so the stream gets one poll to refill.
        return drive.Run(w, 2 * 44100);
    }
    std::vector<int16_t> Repeat(std::vector<std::vector<int16_t>> parts, size_t n) {
        std::vector<int16_t> out;
        // The index stops at the last part: {a, b} gives a, b, b and so on, and a single part
        // repeats itself. The last part must not be empty, or the loop would not end.
        for (size_t i = 0; out.size() < n; i = std::min(i + 1, parts.size() - 1))
            out.insert(out.end(), parts[i].begin(), parts[i].end());
        out.resize(n);
        return out;
    }
    // Members are destroyed in reverse order, so the player goes before the driver's clock and
    // both go before the device.
    SoundWorld w;
    StreamDriver drive;
    CBgmPlayer bgm;
    std::map<std::string, std::vector<int16_t>> ref;
};

TEST_F(BgmPlayerTest, PiecesPlayOnceOrLoopFromTheirFirstSample) {
    std::vector<int16_t> out = Start(2);
    std::vector<int16_t> once = ref["bgm/03.ogg"];
    // Padding with zeros demands exact silence once the half-second piece is over.
    once.resize(out.size(), 0);
    EXPECT_EQ(out, once);
    drive.Run(w, 2 * StreamDriver::kHalfFrames);
    EXPECT_FALSE(bgm.Current().Get()->IsPlaying());

    out = Start(4);
    EXPECT_EQ(out, Repeat({ref["bgm/05.ogg"]}, out.size()));
    EXPECT_TRUE(bgm.Current().Get()->IsPlaying());

    out = Start(0);
    EXPECT_EQ(out, Repeat({ref["bgm/01_a.ogg"], ref["bgm/01_b.ogg"]}, out.size()));
    // Replaying the piece that plays starts its intro again.
    out = Start(0);
    EXPECT_EQ(out, Repeat({ref["bgm/01_a.ogg"], ref["bgm/01_b.ogg"]}, out.size()));
}

TEST_F(BgmPlayerTest, RefusedPiecesLeaveTheMusicPlaying) {
    Start(4);
    CSound* playing = bgm.Current().Get();
    EXPECT_EQ(bgm.Play(5, w.device.get()), -1);
    EXPECT_EQ(bgm.Play(-1, w.device.get()), -1);
    // Pieces 1 and 3 are valid numbers whose files are missing. They have to be refused before the
    // current sound is stopped or replaced.
    EXPECT_EQ(bgm.Play(1, w.device.get()), -1);
    EXPECT_EQ(bgm.Play(3, w.device.get()), -1);
    EXPECT_EQ(bgm.Current().Get(), playing);
    EXPECT_TRUE(playing->IsPlaying());
    bgm.Clear();
    EXPECT_EQ(bgm.Current().Get(), nullptr);
    EXPECT_EQ(bgm.Play(0, w.device.get()), -1);
}

TEST_F(BgmPlayerTest, TheVolumeAppliesAtOnceWhilePlayingElseToTheNextPiece) {
    // No piece exists yet, so the value is only stored and reaches the sound when piece 4 starts.
    bgm.SetVolume(-900);
    EXPECT_EQ(bgm.volume, -900);
    Start(4);
    EXPECT_EQ(bgm.Current().Get()->GetVolume(), -900);
    bgm.SetVolume(-400);
    EXPECT_EQ(bgm.Current().Get()->GetVolume(), -400);
    Start(2); // plays half a second, then ends
    EXPECT_FALSE(bgm.Current().Get()->IsPlaying());
    EXPECT_EQ(bgm.Current().Get()->GetVolume(), -400);
    bgm.SetVolume(-2500);
    // Piece 2 has ended, so its sound keeps -400 while the player stores -2500 for the next Play.
    EXPECT_EQ(bgm.Current().Get()->GetVolume(), -400);
    Start(4);
    EXPECT_EQ(bgm.Current().Get()->GetVolume(), -2500);
}

} // namespace

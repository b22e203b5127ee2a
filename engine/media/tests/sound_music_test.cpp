// Music cross-fades, the heard-music flags, the switches, one-shot effects and the numbered effect slots.
#include <algorithm>

#include "engine/shell/services/mode.h"
#include "engine/shell/services/syssave.h"
#include "platform/system/files.h"
#include "sound_fixture.h"

namespace soundtest {
namespace {

using MusicTest = SoundFixture;

// Encoding is slow, so the pieces are made once and handed out as copies. The cross-fade test also
// decodes them again as its reference, which needs the same bytes on each call.
tk::SoundMembers Bgm() {
    static const tk::SoundMembers m = {{"BGM_001.ogg", tk::OggTone(3.0, 48000, 2, 300.0, 0.2f, 1)},
                                       {"BGM_002.ogg", tk::OggTone(3.0, 48000, 2, 500.0, 0.2f, 2)}};
    return m;
}
// Both numbers carry the same half-second tone, because these tests look at slots and ids and not
// at which effect is heard.
tk::SoundMembers Se() {
    const auto one = tk::WavePcm(1, 48000, 16, tk::Pcm16Bytes(tk::ToneSamples(0.5, 48000, 1, 440)));
    return {{"SE_0001.wav", one}, {"SE_0002.wav", one}};
}

TEST_F(MusicTest, CrossFadesFrameByFrame) {
    // The fade length applies to the incoming piece, while the outgoing one gets its own: half of
    // it for 10, but 30 for 100 and 15 for -2.
    const struct { int32_t fade, oldFrames; } rows[] = {{100, 30}, {10, 5}, {-2, 15}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fade);
        Start(Bgm(), {}, {});
        AVG_PlayBgm(1, 0, 1, 255, 0);
        AVG_UpdateSound();
        const int32_t oldSlot = g_currentBgmSlot;
        const int32_t oldId = g_bgmSlots[oldSlot].id;
        AVG_PlayBgm(2, r.fade, 1, 255, 0);
        const int32_t newSlot = g_currentBgmSlot;
        ASSERT_NE(oldSlot, newSlot);
        const int32_t newId = g_bgmSlots[newSlot].id;
        ASSERT_NE(-1, newId);
        EXPECT_EQ(r.oldFrames, g_bgmSlots[oldSlot].length);
        // A fade that is not positive gives the new piece no ramp, so it enters at full volume
        // while the old one still fades.
        const int32_t n = AVG_Frames30(r.oldFrames), nf = r.fade > 0 ? AVG_Frames30(r.fade) : 0;
        const auto r1 = tk::OggDecodeReference(Bgm()[0].second), r2 = tk::OggDecodeReference(Bgm()[1].second);
        // Nothing has been rendered yet, so both pieces start at their first sample and one index
        // t serves both references.
        size_t t = 0, mismatches = 0;
        for (int32_t k = 0; k < n; ++k) {
            AVG_UpdateSound();
            // One frame of output: both pieces weighted by this frame's gains (centre pan, same rate).
            const int32_t go = plat::sound::GainOf(-Mgr().Find(oldId)->buffer->GetVolume());
            const int32_t gn = plat::sound::GainOf(-Mgr().Find(newId)->buffer->GetVolume());
            const auto out = Render(800);
            for (size_t i = 0; i < out.size(); ++i, ++t) {
                // Each product is shifted on its own before the addition. Shifting the sum instead
                // could differ by one from the mixer and count as a mismatch.
                const int32_t e = ((int32_t(r1[t]) * go) >> 15) + ((int32_t(r2[t]) * gn) >> 15);
                if (out[i] != std::clamp(e, -32768, 32767)) ++mismatches;
            }
            // The first update still gives 255 and the last one in the loop 255 / n, not zero.
            // With n = 10 the steps begin 255, 229, 204 and end at 25.
            const int32_t oldVol = (n - k) * 255 / n;
            EXPECT_EQ(oldVol, g_bgmSlots[oldSlot].volume) << k;
            EXPECT_EQ(SoundManager::VolumeOf(oldVol * 176 / 256, 0), Mgr().Find(oldId)->buffer->GetVolume())
                << k;
            // The new piece starts at 0 and rises over its own, longer fade, so with fades 100 and
            // 10 it has not reached 255 when the old piece ends.
            const int32_t newVol = nf > 0 ? std::min(k, nf) * 255 / nf : 255;
            EXPECT_EQ(newVol, g_bgmSlots[newSlot].volume) << k;
            EXPECT_EQ(SoundManager::VolumeOf(newVol * 176 / 256, 0), Mgr().Find(newId)->buffer->GetVolume())
                << k;
        }
        EXPECT_EQ(0u, mismatches);
        // One update beyond the ramp ends the old piece, clears its slot and frees its id.
        AVG_UpdateSound();
        EXPECT_EQ(0, g_bgmSlots[oldSlot].state);
        EXPECT_EQ(-1, g_bgmSlots[oldSlot].id);
        EXPECT_EQ(nullptr, Mgr().Find(oldId));
        AVG_ReleaseSound();
        // The sound system was released by hand, so the fixture's mark is cleared to match before
        // the next row starts a new one.
        started_ = false;
    }
}

TEST_F(MusicTest, HeardFlagAndTheSameNumber) {
    Start(Bgm(), {}, {});
    AVG_PlayBgm(1, 0, 1, 255, 0); // position 9 of the heard table
    EXPECT_EQ(1, SYS_GetGameFlag(128 + 9));
    SYS_FlushSysSave();
    EXPECT_TRUE(plat::FileExists("Sys.sav"));
    const int32_t slot = g_currentBgmSlot;
    AVG_PlayBgm(1, 30, 1, 255, 0);
    EXPECT_EQ(slot, g_currentBgmSlot);
    // The last argument forces a restart. With 0 a request for the number already playing is
    // dropped, and with 1 it takes another slot while the old one goes to state 4, fading out.
    AVG_PlayBgm(1, 30, 1, 255, 1);
    EXPECT_NE(slot, g_currentBgmSlot);
    EXPECT_EQ(1, g_bgmSlots[g_currentBgmSlot].number);
    EXPECT_EQ(4, g_bgmSlots[slot].state);
}

TEST_F(MusicTest, MusicAndSoundSwitches) {
    Start(Bgm(), {}, {});
    AVG_PlayBgm(1, 0, 1, 255, 0);
    AVG_UpdateSound();
    const int32_t slot = g_currentBgmSlot;
    AVG_SetBgmEnable(0);
    EXPECT_EQ(4, g_bgmSlots[slot].state);
    EXPECT_EQ(60, g_bgmSlots[slot].length);
    // The extra pass is needed: the ramp takes AVG_Frames30(60) updates, and the slot is cleared
    // by the one after it.
    for (int i = 0; i <= AVG_Frames30(60); ++i) AVG_UpdateSound();
    EXPECT_EQ(0, g_bgmSlots[slot].state);
    // Switching music back on restarts the remembered number 1 in state 3, fading in over the same
    // length of 60 that was used for fading out.
    AVG_SetBgmEnable(1);
    EXPECT_EQ(1, g_bgmSlots[g_currentBgmSlot].number);
    EXPECT_EQ(3, g_bgmSlots[g_currentBgmSlot].state);
    EXPECT_EQ(60, g_bgmSlots[g_currentBgmSlot].length);
    EXPECT_NE(-1, g_bgmSlots[g_currentBgmSlot].id);
    // "sound" off: slot 0 only keeps the number.
    AVG_SetSoundEnable(0);
    AVG_PlayBgm(2, 0, 1, 255, 0);
    EXPECT_EQ(1, g_bgmSlots[0].muted);
    EXPECT_EQ(2, g_bgmSlots[0].number);
    EXPECT_EQ(-1, g_bgmSlots[0].id);
    // The number requested while sound was off is the one that starts now, not the piece that was
    // playing before.
    AVG_SetSoundEnable(1);
    EXPECT_EQ(2, g_bgmSlots[g_currentBgmSlot].number);
    EXPECT_NE(-1, g_bgmSlots[g_currentBgmSlot].id);
}

TEST_F(MusicTest, OneShotEffects) {
    Start({}, {}, Se());
    // Nine starts meet eight slots. The ninth must neither leave a slot empty nor put anything but
    // a valid id into one.
    for (int i = 0; i < 9; ++i) AVG_PlaySE(1, 255);
    for (int32_t id : g_seIdSlots) EXPECT_NE(-1, id);
    EXPECT_EQ(
        8, std::count_if(std::begin(g_seIdSlots), std::end(g_seIdSlots), [](int32_t id) { return id >= 0; }));
    // One second outlasts the half-second effects, but their slots are checked for release only
    // after the update that follows.
    Render(48000);
    AVG_UpdateSound();
    for (int32_t id : g_seIdSlots) EXPECT_EQ(-1, id);
}

TEST_F(MusicTest, NumberedEffectSlots) {
    Start({}, {}, Se());
    AVG_PlaySE2(0, 1, 0, 0, 255);
    AVG_UpdateSound();
    // AVG_WaitSE2 returns 1 while the script has to keep waiting. During skipping it ends the
    // effect itself and returns 0.
    EXPECT_EQ(1, AVG_WaitSE2(0));
    Hooked().skipping = 1;
    EXPECT_EQ(0, AVG_WaitSE2(0)); // stops the effect and goes on
    EXPECT_EQ(0, g_soundStructs[0].inUse);
    Hooked().skipping = 0;
    // A looping slot survives "se" off and on.
    AVG_PlaySE2(1, 2, 0, 1, 200);
    AVG_UpdateSound();
    AVG_SetSeEnable(0);
    // Switching effects off gives up the sound id but keeps inUse, number and volume. The updates
    // that follow must not take the missing id for a finished effect, or there would be nothing to
    // restart.
    EXPECT_EQ(-1, g_soundStructs[1].id);
    for (int i = 0; i < 3; ++i) AVG_UpdateSound();
    EXPECT_EQ(1, g_soundStructs[1].inUse);
    AVG_SetSeEnable(1);
    EXPECT_NE(-1, g_soundStructs[1].id);
    AVG_UpdateSound();
    EXPECT_EQ(1, g_soundStructs[1].inUse);
    EXPECT_EQ(200, g_soundStructs[1].volume);
    // A fade to 0 with stop after fade clears the slot.
    AVG_StopSE2(1, 3);
    for (int i = 0; i <= AVG_Frames30Skip(3); ++i) AVG_UpdateSound();
    EXPECT_EQ(0, g_soundStructs[1].inUse);
    // Refused slots.
    for (int32_t s : {12, -1}) {
        AVG_PlaySE2(s, 1, 0, 0, 255);
        // A refused slot counts as finished for both queries, so a script that waits on it goes
        // on.
        EXPECT_EQ(0, AVG_WaitSE2(s));
        EXPECT_EQ(1, AVG_IsSE2FadeDone(s));
    }
}

TEST_F(MusicTest, RefusedMusicSlots) {
    Start(Bgm(), {}, {});
    for (int32_t s : {4, -1}) {
        AVG_StartBgmSlot(s, 1, 0, 1, 255, 0);
        AVG_FadeOutBgmSlot(s, 10);
        AVG_SetBgmSlotVolume(s, 10, 10);
    }
    // No valid slot was started, so a number other than -1 would mean that a refused index had
    // reached a real slot.
    for (const BgmSlot& b : g_bgmSlots) EXPECT_EQ(-1, b.number);
}

} // namespace
} // namespace soundtest

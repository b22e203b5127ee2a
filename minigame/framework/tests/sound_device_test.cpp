// The sound device and its buffers on the memory sink: the buffer operations' refusals, the null buffers of
// a missing device, notifications, loss and the refill of lost static sounds on activation.
#include <gtest/gtest.h>

#include <cstring>

#include "minigame/framework/sound.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/stream_sound.h"
#include "minigame/framework/tests/sound_fixture.h"
#include "testkit/platform/wave_writer.h"

namespace {

using sndtest::SoundWorld;

// Runs the sound device and its buffers against the memory sink, where losing a buffer and
// rendering output happen on demand. Buffers are made by the device, filled or locked, and then
// checked through return codes, status values and their raw bytes. One group of tests covers
// single buffers, with and without a device or window. The other covers the device's list of
// static sounds and the window message that makes it refill lost ones from their files.
WAVEFORMATEX Stereo16() {
    // A frame is 2 channels * 2 bytes = 4 bytes, so a second takes 44100 * 4 = 176400 bytes.
    return WAVEFORMATEX{1, 2, 44100, 176400, 4, 16, 0};
}

CSharedHandle<CSoundBuffer> Created(CSoundDevice& dev, uint32_t bytes, uint8_t flags) {
    CSharedHandle<CSoundBuffer> b = dev.CreateBuffer();
    WAVEFORMATEX f = Stereo16();
    SoundBufferDesc d{&f, bytes, true, flags};
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so a failure here is recorded and the test goes on.
    EXPECT_EQ(b.Get()->Create(d), 0);
    return b;
}

std::vector<uint8_t> Contents(CSoundBuffer& b) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    std::vector<uint8_t> out;
    // Locking the whole buffer from offset 0 does not wrap, so the first part holds everything and
    // the second is left out of the result. A failed lock gives an empty vector.
    if (b.Lock(0, b.GetSize(), &p1, &n1, &p2, &n2) != 0) return out;
    out.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    b.Unlock(p1, n1, p2, n2);
    return out;
}

TEST(SoundBuffer, OperationsRefuseOrIgnoreAsTheyShould) {
    SoundWorld w;
    EXPECT_EQ(w.device->GetPlatformDevice()->OutputRate(), 44100u);
    EXPECT_TRUE(w.device->HasPrimary());
    CSharedHandle<CSoundBuffer> b = Created(*w.device, 4000, kSoundCtrlFrequency);
    CSoundBuffer* s = b.Get();
    EXPECT_EQ(s->IsValid(), 1);
    EXPECT_EQ(s->GetSize(), 4000u);

    struct VolumeCase {
        int set;
        int result;
        int after;
    };
    ASSERT_EQ(s->SetVolume(-500), 0);
    // Values outside -10000 to 0 return 0 like accepted ones, so only reading the volume back
    // shows that 1 and -10001 left it at -500.
    for (VolumeCase c : {VolumeCase{1, 0, -500}, {-10001, 0, -500}, {-10000, 0, -10000}, {0, 0, 0}}) {
        EXPECT_EQ(s->SetVolume(c.set), c.result) << c.set;
        int v = 7;
        ASSERT_EQ(s->GetVolume(&v), 0);
        EXPECT_EQ(v, c.after) << c.set;
    }
    struct FrequencyCase {
        uint32_t hz;
        int result;
        uint32_t after;
    };
    // A frequency of 0 is accepted and reads back as the format's 44100. Unlike a bad volume, 99
    // and 200001 are refused with -1.
    for (FrequencyCase c :
         {FrequencyCase{0, 0, 44100}, {99, -1, 44100}, {200001, -1, 44100}, {22050, 0, 22050}}) {
        EXPECT_EQ(s->SetFrequency(c.hz), c.result) << c.hz;
        uint32_t hz = 0;
        ASSERT_EQ(s->GetFrequency(&hz), 0);
        EXPECT_EQ(hz, c.after) << c.hz;
    }

    // A buffer on which Create was never called reports status 0, which tells it apart from the
    // null buffer's -1, though Play fails on it too.
    CDirectSoundBuffer never(w.device.get());
    EXPECT_EQ(never.GetStatus(), 0);
    EXPECT_EQ(never.Play(false), -1);
    EXPECT_EQ(never.GetSize(), 0u);
    EXPECT_EQ(CNullSoundBuffer().GetStatus(), -1);
    EXPECT_EQ(s->GetStatus(), kSoundStatusStopped);
    ASSERT_EQ(s->Play(true), 0);
    EXPECT_EQ(s->GetStatus(), kSoundStatusPlaying);
}

TEST(SoundBuffer, WithoutADeviceEveryBufferIsANullObject) {
    sndtest::MemorySink sink;
    // The switch is global, so it is set before the device is built and cleared only after the
    // inner block has destroyed it.
    plat::sound::SetNoDeviceForTests(true);
    tk::WindowAppStub window(true);
    {
        CDirectSound dev;
        EXPECT_EQ(dev.GetPlatformDevice(), nullptr);
        EXPECT_FALSE(dev.HookRegistered());
        EXPECT_FALSE(dev.HasPrimary());
        EXPECT_EQ(window.window.GetMessageHooks().Size(), 0u);
        CSharedHandle<CSoundBuffer> b = dev.CreateBuffer();
        EXPECT_EQ(b.Get()->IsValid(), 0);
        EXPECT_EQ(b.Get()->GetSize(), 0u);
        EXPECT_EQ(b.Get()->Play(false), -1);
        CSharedHandle<CSoundBuffer> d = b.Get()->Duplicate();
        // Duplicating a null buffer gives another null buffer, not an empty handle, so a caller
        // can use the result without a check.
        ASSERT_NE(d.Get(), nullptr);
        EXPECT_EQ(d.Get()->IsValid(), 0);
        // Sounds on it fail quietly.
        CSound sound(&dev);
        EXPECT_EQ(sound.Load("se/none.ogg"), -1);
        EXPECT_EQ(sound.Play(), -1);
        EXPECT_FALSE(sound.IsPlaying());
    }
    plat::sound::SetNoDeviceForTests(false);
}

TEST(SoundBuffer, AThreadWithoutAWindowGetsNoPrimaryAndTheDefaultOutput) {
    sndtest::MemorySink sink;
    tk::WindowAppStub window(false);
    CDirectSound dev;
    ASSERT_NE(dev.GetPlatformDevice(), nullptr);
    EXPECT_TRUE(dev.HookRegistered());
    EXPECT_EQ(window.window.GetMessageHooks().Size(), 1u);
    EXPECT_FALSE(dev.HasPrimary());
    // With no primary buffer nothing brings the output to 44100, so it stays at its default of
    // 48000. The message hook is registered all the same.
    EXPECT_EQ(dev.GetPlatformDevice()->OutputRate(), 48000u);
}

TEST(SoundBuffer, NotificationsNeedTheirFlagAndArePolledOneAtATime) {
    SoundWorld w;
    CSharedHandle<CSoundBuffer> plain = Created(*w.device, 4000, 0);
    EXPECT_EQ(plain.Get()->EnableNotify(), -1);
    EXPECT_FALSE(static_cast<CDirectSoundBuffer*>(plain.Get())->HasNotify());

    CSharedHandle<CSoundBuffer> ring = Created(*w.device, 4000, kSoundCtrlNotify);
    auto* r = static_cast<CDirectSoundBuffer*>(ring.Get());
    ASSERT_EQ(r->EnableNotify(), 0);
    EXPECT_TRUE(r->HasNotify());
    EXPECT_EQ(r->PollNotify(), -1);
    r->NotifyEvent(0).Set();
    r->NotifyEvent(1).Set();
    // Each poll reports one event and uses it up, lower number first: with both set the results
    // are 0, 1 and then -1.
    EXPECT_EQ(r->PollNotify(), 0);
    EXPECT_EQ(r->PollNotify(), 1);
    EXPECT_EQ(r->PollNotify(), -1);

    // Playing from 0 signals event 0; reaching the middle signals event 1.
    ASSERT_EQ(r->Play(true), 0);
    EXPECT_EQ(r->PollNotify(), 0);
    // The buffer holds 4000 / 4 = 1000 frames, so 500 frames bring playback exactly to the middle.
    w.Render(500);
    EXPECT_EQ(r->PollNotify(), 1);
    EXPECT_EQ(r->PollNotify(), -1);
}

TEST(SoundBuffer, LockRestoresALostBufferAndRetriesOnce) {
    SoundWorld w;
    CSharedHandle<CSoundBuffer> b = Created(*w.device, 4000, 0);
    auto* d = static_cast<CDirectSoundBuffer*>(b.Get());
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // The argument is how many restores it takes: after 1, Lock's single restore and retry
    // succeed, while after 2 below the retry still fails. Play does not restore at all.
    d->PlatformBuffer()->LoseForTests(1);
    EXPECT_EQ(d->GetStatus(), kSoundStatusLost);
    EXPECT_EQ(d->Play(false), -1);
    EXPECT_EQ(d->Lock(0, 4000, &p1, &n1, &p2, &n2), 0);
    EXPECT_EQ(n1, 4000u);
    d->Unlock(p1, n1, p2, n2);
    EXPECT_EQ(d->GetStatus(), kSoundStatusStopped);

    d->PlatformBuffer()->LoseForTests(2);
    EXPECT_EQ(d->Lock(0, 4000, &p1, &n1, &p2, &n2), -1);
}

TEST(SoundDevice, OnlyStaticSoundsAreListed) {
    SoundWorld w;
    CSound sound(w.device.get()); // its static implementation lists itself
    CStreamSound stream(w.device.get());
    // list is a reference to the device's own list, so the later size checks see each change.
    auto& list = w.device->GetSoundList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], sound.GetImplementation().Get());
    // The wrapper is refused although its implementation is listed, and a stream is refused as
    // well. Only static implementations belong in the list.
    EXPECT_EQ(w.device->RegisterSound(&sound), -1);
    EXPECT_EQ(w.device->RegisterSound(&stream), -1);
    EXPECT_EQ(w.device->UnregisterSound(&stream), -1);
    EXPECT_EQ(list.size(), 1u);
    CStaticSound* impl = static_cast<CStaticSound*>(list[0]);
    EXPECT_EQ(w.device->UnregisterSound(impl), 0);
    EXPECT_EQ(w.device->UnregisterSound(impl), -1);
    EXPECT_TRUE(list.empty());
}

TEST(SoundDevice, ActivationRefillsLostStaticSoundsFromTheirFiles) {
    // w is declared first and destroyed last, so the device outlives the sounds that were given a
    // raw pointer to it.
    SoundWorld w;
    const std::vector<uint8_t> ogg = sndtest::Tone(0.3, 440);
    const std::vector<int16_t> pcm16 = tk::ToneSamples(0.2, 44100, 2, 300);
    ASSERT_TRUE(w.Write("se/a.ogg", ogg));
    ASSERT_TRUE(w.Write("se/b.wav", tk::WavePcm(2, 44100, 16, tk::Pcm16Bytes(pcm16))));
    CStaticSound a(w.device.get()), b(w.device.get());
    ASSERT_EQ(a.Load("se/a.ogg"), 0);
    ASSERT_EQ(b.Load("se/b.wav"), 0);
    // The expected bytes come from a separate decode of the same file, not from the buffer, so an
    // error in the first load would show too.
    const std::vector<int16_t> decode = sndtest::PlainDecode(ogg);
    std::vector<uint8_t> want(decode.size() * 2);
    std::memcpy(want.data(), decode.data(), want.size());
    ASSERT_EQ(Contents(*a.GetBufferHandle().Get()), want);

    for (CStaticSound* s : {&a, &b})
        static_cast<CDirectSoundBuffer*>(s->GetBufferHandle().Get())->PlatformBuffer()->LoseForTests(1);

    // Deactivation does nothing.
    EXPECT_EQ(w.device->OnMessage(nullptr, WM_ACTIVATEAPP, 0, 0), 0);
    EXPECT_EQ(a.GetBufferHandle().Get()->GetStatus(), kSoundStatusLost);
    // Other messages do nothing either.
    EXPECT_EQ(w.device->OnMessage(nullptr, WM_ACTIVATEAPP + 1, 1, 0), 0);
    EXPECT_EQ(a.GetBufferHandle().Get()->GetStatus(), kSoundStatusLost);

    // The window's hooks deliver the activation.
    EXPECT_EQ(w.window.window.GetMessageHooks().Dispatch(nullptr, WM_ACTIVATEAPP, 1, 0, nullptr), 0);
    EXPECT_EQ(a.GetBufferHandle().Get()->GetStatus(), kSoundStatusStopped);
    // A status of stopped only says that the buffer was restored. Comparing the bytes shows that
    // the file's sound was written into it again.
    EXPECT_EQ(Contents(*a.GetBufferHandle().Get()), want);
    EXPECT_EQ(Contents(*b.GetBufferHandle().Get()), tk::Pcm16Bytes(pcm16));
}

} // namespace

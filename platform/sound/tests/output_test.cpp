// The output rate set by the primary buffer, duplicates over their original, buffer loss, notifications at
// the start of play, the master gain and our own line mixer, all on the memory sink.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/sound/line_mixer.h"
#include "platform/sound/sound.h"

namespace {

using namespace plat::sound;

// The size is frames * 4 because a frame is two 16-bit samples. A refused buffer comes back as
// null.
BufferPtr StereoBuffer(Device& dev, uint32_t rate, uint32_t frames, uint32_t flags = kBufferCtrlVolume) {
    BufferDesc d;
    d.flags = flags;
    d.bytes = frames * 4;
    d.format = PcmFormat(2, rate, 16);
    return dev.CreateBuffer(d);
}

// Copies samples to the start of the buffer, which must be at least that long. A failed ASSERT
// leaves this helper but not the test that called it.
void Write(Buffer& b, const std::vector<int16_t>& samples) {
    LockRegion r;
    ASSERT_EQ(1, b.Lock(0, static_cast<uint32_t>(samples.size() * 2), &r));
    std::memcpy(r.ptr1, samples.data(), r.bytes1);
    ASSERT_EQ(1, b.Unlock(r));
}

std::vector<int16_t> Ramp(size_t frames) {
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // The arithmetic is unsigned, so small i wrap below zero; the cast to 16 bits brings back
        // the intended value, -3000 for i = 0.
        s[2 * i] = static_cast<int16_t>(i * 7 - 3000);
        s[2 * i + 1] = static_cast<int16_t>(2000 - i * 5);
    }
    return s;
}

// The master gain is set through free functions and belongs to no device, so it would carry over
// from test to test. It is put at full on both sides before and after each one, while gtest builds
// a new fixture, and with it a new device, for each test.
class Output : public ::testing::Test {
  protected:
    void SetUp() override { SetMasterGain(0xFFFF, 0xFFFF); }
    void TearDown() override { SetMasterGain(0xFFFF, 0xFFFF); }
    std::unique_ptr<Device> dev = Device::Create(DeviceKind::kMemory);
};

TEST_F(Output, ThePrimaryFormatSetsTheOutputRate) {
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->OutputRate(), 48000u);
    BufferDesc pd;
    // A primary buffer is asked for without a size or format; its format is set afterwards and
    // drives the device's output rate.
    pd.flags = kBufferPrimary | kBufferLocSoftware;
    BufferPtr primary = dev->CreateBuffer(pd);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->SetFormat(PcmFormat(2, 44100, 16)), 1);
    EXPECT_EQ(dev->OutputRate(), 44100u);
    EXPECT_EQ(dev->PrimaryFormat().samplesPerSec, 44100u);

    // A 44.1 kHz buffer at 0 dB and centre pan comes out sample for sample.
    const std::vector<int16_t> ramp = Ramp(1000);
    // The buffer's rate must match the new output rate, or interpolation would alter the samples
    // and the exact comparison would fail.
    BufferPtr b = StereoBuffer(*dev, 44100, 1000);
    Write(*b, ramp);
    ASSERT_EQ(b->Play(0), 1);
    std::vector<int16_t> out = dev->Render(1000);
    EXPECT_EQ(out, ramp);
}

TEST_F(Output, ADuplicateAddsToItsOriginalAndOutlivesIt) {
    std::vector<int16_t> loud(200 * 2, 20000);
    BufferPtr a = StereoBuffer(*dev, 48000, 200);
    Write(*a, loud);
    // Nothing is written to the duplicate itself: what it plays are the samples written to its
    // original.
    BufferPtr d = dev->DuplicateBuffer(a);
    ASSERT_TRUE(d);
    a->Play(kPlayLooping);
    d->Play(kPlayLooping);
    std::vector<int16_t> out = dev->Render(10);
    for (int16_t v : out) EXPECT_EQ(v, 32767); // 40000 saturated
    // Letting go of the original ends its share of the mix, so the level drops from the clamped
    // 40000 to 20000 while the duplicate plays on.
    a.reset();
    out = dev->Render(10);
    for (int16_t v : out) EXPECT_EQ(v, 20000);
    EXPECT_TRUE(d->GetStatus() & kStatusPlaying);
}

TEST_F(Output, ALostBufferRefusesUntilRestoredAndReadsBackAsZeros) {
    BufferPtr b = StereoBuffer(*dev, 48000, 100);
    Write(*b, std::vector<int16_t>(200, 1234));
    b->Play(kPlayLooping);
    b->LoseForTests();
    EXPECT_TRUE(b->IsLost());
    // The comparison is with the lost bit alone: the playing and looping bits are gone too.
    EXPECT_EQ(b->GetStatus(), static_cast<uint32_t>(kStatusLost));
    LockRegion r;
    EXPECT_EQ(b->Lock(0, 400, &r), 0);
    EXPECT_EQ(b->Play(0), 0);
    EXPECT_EQ(b->Restore(), 1);
    EXPECT_FALSE(b->IsLost());
    // Restoring does not resume playback; the buffer is stopped and has to be played again.
    EXPECT_EQ(b->GetStatus(), 0u);
    ASSERT_EQ(b->Lock(0, 400, &r), 1);
    // The 1234 written before the loss is gone, so the owner has to fill the buffer again after a
    // restore.
    for (uint32_t i = 0; i < r.bytes1; ++i) ASSERT_EQ(r.ptr1[i], 0);
    b->Unlock(r);

    // A loss that needs two restores is still there after the first.
    b->LoseForTests(2);
    b->Restore();
    EXPECT_TRUE(b->IsLost());
    b->Restore();
    EXPECT_FALSE(b->IsLost());
}

TEST_F(Output, NotificationsFireWhenPlayStartsOnThemAndWhenCrossed) {
    auto e0 = std::make_shared<plat::Event>();
    auto e1 = std::make_shared<plat::Event>();
    BufferPtr b = StereoBuffer(*dev, 48000, 100, kBufferCtrlVolume | kBufferCtrlPositionNotify);
    // Offsets are in bytes: 200 is frame 50, half-way through the 400-byte buffer.
    ASSERT_EQ(b->SetNotifications({{0, e0}, {200, e1}}), 1);
    ASSERT_EQ(b->Play(kPlayLooping), 1);
    // Play starts at offset 0, so the notification there fires at once, before anything is
    // rendered.
    EXPECT_TRUE(e0->IsSet());
    EXPECT_FALSE(e1->IsSet());
    e0->Reset();
    // This render stops exactly on byte 200, and reaching the offset is enough to fire it. Offset
    // 0 is not passed, so e0 stays clear.
    dev->Render(50);
    EXPECT_TRUE(e1->IsSet());
    EXPECT_FALSE(e0->IsSet());
    e1->Reset();
    dev->Render(50); // across the wrap
    EXPECT_TRUE(e0->IsSet());

    // A buffer resumed elsewhere fires nothing until it crosses an offset.
    b->Stop();
    e0->Reset();
    e1->Reset();
    // Byte 40 is frame 10, which lies between the two offsets.
    b->SetCurrentPosition(40);
    b->Play(kPlayLooping);
    EXPECT_FALSE(e0->IsSet());
    EXPECT_FALSE(e1->IsSet());
}

TEST_F(Output, TheMasterGainScalesEachSideBeforeSaturation) {
    struct Case {
        uint32_t gain;
        int16_t in;
        int16_t out;
    };
    // 32767 x 0x8000 / 0xFFFF is 16383.75, truncated.
    const Case cases[] = {{0x8000, 32767, 16383}, {0x8000, 32768 / 2, 8192}, {0, 32767, 0},
                          {0xFFFF, 32767, 32767}, {0x8000, -32767, -16383},  {0x10000, 1000, 1000}};
    BufferPtr b = StereoBuffer(*dev, 48000, 100);
    // The buffer loops throughout, and each case below replaces its contents before rendering;
    // every frame is the same, so the play position does not matter.
    b->Play(kPlayLooping);
    for (const Case& c : cases) {
        Write(*b, std::vector<int16_t>(200, c.in));
        SetMasterGain(c.gain, c.gain);
        std::vector<int16_t> out = dev->Render(4);
        EXPECT_EQ(out[0], c.out) << c.gain;
        EXPECT_EQ(out[1], c.out) << c.gain;
    }
    // Two buffers summing past full scale are scaled first: 2 x 30000 x 0.5 = 30000.
    BufferPtr d = dev->DuplicateBuffer(b);
    // The write comes after the duplicate was made and goes through the original, yet both must
    // play it: the two share their samples.
    Write(*b, std::vector<int16_t>(200, 30000));
    d->Play(kPlayLooping);
    SetMasterGain(0x8000, 0xFFFF);
    std::vector<int16_t> out = dev->Render(4);
    // Clamping before scaling would give 32767 * 0x8000 / 0xFFFF = 16383 here. The right side is
    // at full gain, so its sum of 60000 is clamped.
    EXPECT_EQ(out[0], static_cast<int16_t>(int64_t(60000) * 0x8000 / 0xFFFF));
    EXPECT_EQ(out[1], 32767);
}

TEST(LineMixer, OurOwnMixerHasOneSpeakersLineWhoseVolumeIsTheMasterGain) {
    // With no described mixer set, the calls below reach our own. This test does not use the
    // Output fixture, so it sets the gain itself.
    SetDescribedMixerForTests(nullptr);
    SetMasterGain(0xFFFF, 0xFFFF);
    EXPECT_EQ(MixerDeviceCount(), 1u);
    const uint32_t h = MixerOpen(0);
    ASSERT_NE(h, 0u);
    // Zero is the handle of a failed open; with one device, index 1 is out of range.
    EXPECT_EQ(MixerOpen(1), 0u);
    MixerCaps caps;
    ASSERT_EQ(MixerGetCaps(0, &caps), 1);
    EXPECT_EQ(caps.destinations, 1u);
    MixerLineInfo line;
    ASSERT_EQ(MixerGetDestination(h, 0, &line), 1);
    EXPECT_EQ(line.componentType, kLineSpeakers);
    EXPECT_EQ(line.channels, 2u);
    EXPECT_EQ(line.connections, 0u);
    EXPECT_EQ(line.controls, 1u);
    // The line has no connections, so even source 0 is refused.
    EXPECT_EQ(MixerGetSource(h, 0, 0, &line), 0);
    std::vector<MixerControlInfo> controls;
    ASSERT_EQ(MixerGetLineControls(h, line.lineId, &controls), 1);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].controlType, kControlVolume);
    std::vector<uint32_t> v;
    ASSERT_EQ(MixerGetValues(h, controls[0].controlId, 2, &v), 1);
    EXPECT_EQ(v, (std::vector<uint32_t>{0xFFFF, 0xFFFF}));
    // Values are in channel order, left then right, and take effect on the master gain straight
    // away.
    ASSERT_EQ(MixerSetValues(h, controls[0].controlId, {0x8000, 0x1000}), 1);
    uint32_t l, r;
    GetMasterGain(&l, &r);
    EXPECT_EQ(l, 0x8000u);
    EXPECT_EQ(r, 0x1000u);
    EXPECT_EQ(MixerClose(h), 1);
    // The gain outlives the closed handle, so it is put back for the tests that follow.
    SetMasterGain(0xFFFF, 0xFFFF);
}

} // namespace

namespace {

// The audio device (SDL's dummy driver in tests) is opened again at the rate the primary buffer sets.
TEST(SystemOutput, ThePrimaryFormatReopensTheAudioDeviceAtItsRate) {
    auto dev = plat::sound::Device::Create(plat::sound::DeviceKind::kSystem);
    // A machine that cannot open an audio device skips the test instead of failing it.
    if (!dev) GTEST_SKIP() << "no audio device";
    plat::sound::BufferDesc pd;
    pd.flags = plat::sound::kBufferPrimary;
    plat::sound::BufferPtr primary = dev->CreateBuffer(pd);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->SetFormat(plat::sound::PcmFormat(2, 44100, 16)), 1);
    EXPECT_EQ(dev->OutputRate(), 44100u);
    // A second change, to a lower rate, shows that the device can be reopened more than once.
    EXPECT_EQ(primary->SetFormat(plat::sound::PcmFormat(2, 22050, 16)), 1);
    EXPECT_EQ(dev->OutputRate(), 22050u);
    // The primary buffer is still held here, so it must cope with its device being gone.
    dev.reset();
    // A primary buffer that outlives its device changes nothing more.
    EXPECT_EQ(primary->SetFormat(plat::sound::PcmFormat(2, 48000, 16)), 1);
}

} // namespace

// The master volume over a described mixer (lines, controls and failing calls) and over our own mixer,
// whose speakers line is the program's master gain.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "minigame/framework/tests/sound_fixture.h"
#include "minigame/framework/volume_mixer.h"
#include "platform/sound/line_mixer.h"

namespace {

namespace snd = plat::sound;

snd::DescribedControl Volume(uint32_t id, std::vector<uint32_t> values) {
    snd::DescribedControl c;
    c.info = {id, snd::kControlVolume, 0};
    // The mixer calls read and write these values directly, which lets the tests compare them
    // without asking the device.
    c.values = std::move(values);
    return c;
}

snd::DescribedLine Line(uint32_t id, uint32_t type, uint32_t channels,
                        std::vector<snd::DescribedControl> controls) {
    snd::DescribedLine l;
    l.info.lineId = id;
    l.info.componentType = type;
    l.info.channels = channels;
    l.controls = std::move(controls);
    return l;
}

// A speakers destination (line 100, control 1) with wave (101/2), synth (102/3) and CD (103/4) sources.
snd::DescribedMixer Standard() {
    snd::DescribedMixer m;
    snd::DescribedLine d = Line(100, snd::kLineSpeakers, 2, {Volume(1, {0x8000, 0x9000})});
    d.sources.push_back(Line(101, snd::kLineWaveOut, 2, {Volume(2, {0x1000, 0x2000})}));
    d.sources.push_back(Line(102, snd::kLineSynthesizer, 2, {Volume(3, {0x3000, 0x3000})}));
    d.sources.push_back(Line(103, snd::kLineCompactDisc, 1, {Volume(4, {0x4000})}));
    // The destination is copied here, so its sources have to be complete before this line.
    m.destinations.push_back(d);
    return m;
}

class Described : public ::testing::Test {
  protected:
    // The installed mixer is a local of the test. Left in place, the pointer would outlive it and
    // reach into later tests.
    void TearDown() override { snd::SetDescribedMixerForTests(nullptr); }
    std::unique_ptr<CMixerDevice> Open(snd::DescribedMixer& m) {
        // The description must be installed first because the constructor of CMixerDevice already
        // opens the mixer and looks for its lines. It also has to outlive the device, whose
        // destructor writes volumes back; the tests declare m before the device for that reason.
        snd::SetDescribedMixerForTests(&m);
        return std::make_unique<CMixerDevice>();
    }
};

// Lines are addressed by index: 0 is the speakers destination, 1 the wave, 2 the synthesizer and 3
// the CD source. The volumes found at opening are saved per line and are the base of the ratios
// and of the final restore.
TEST_F(Described, SetVolumeCapsSilencesAndIsPutBackAtTheEnd) {
    snd::DescribedMixer m = Standard();
    auto mixer = Open(m);
    ASSERT_TRUE(mixer->IsOpened());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(mixer->IsPresent(i)) << i;
    std::vector<uint32_t> v;
    ASSERT_EQ(mixer->GetVolume(0, &v), 0);
    EXPECT_EQ(v, (std::vector<uint32_t>{0x8000, 0x9000}));

    // A value above 16 bits is capped and not cut: 0x10111 becomes 0xFFFF, where dropping the high
    // bits would leave a nearly silent 0x0111.
    EXPECT_EQ(mixer->SetVolume(0, {0x10111, 5}), 0);
    EXPECT_EQ(m.destinations[0].controls[0].values, (std::vector<uint32_t>{0xFFFF, 5}));
    // Channels without a value of their own are set to 0, so a caller who wants both sides must
    // pass both.
    EXPECT_EQ(mixer->SetVolume(0, {0x1234}), 0); // one value on a stereo line
    EXPECT_EQ(m.destinations[0].controls[0].values, (std::vector<uint32_t>{0x1234, 0}));

    // The pause menu's steps of 0x1111.
    auto Step = [&](bool louder) {
        std::vector<uint32_t> cur;
        ASSERT_EQ(mixer->GetVolume(0, &cur), 0);
        for (uint32_t& x : cur)
            x = louder ? std::min<uint32_t>(x + 0x1111, 0xFFFF) : (x <= 0x1111 ? 0 : x - 0x1111);
        mixer->SetVolume(0, cur);
    };
    mixer->SetVolume(0, {0xF000, 0x1000});
    Step(true);
    EXPECT_EQ(m.destinations[0].controls[0].values[0], 0xFFFFu);
    mixer->SetVolume(0, {0xF000, 0x1000});
    Step(false);
    EXPECT_EQ(m.destinations[0].controls[0].values[1], 0u);

    double r = 0;
    // Both channels stand at half of what was saved at opening, 0x8000 and 0x9000, hence the ratio
    // 0.5.
    mixer->SetVolume(0, {0x4000, 0x4800});
    ASSERT_EQ(mixer->GetVolumeRatio(0, &r), 0);
    EXPECT_DOUBLE_EQ(r, 0.5);
    // The ratio applies to the saved volume and not to the current one: 0x4000 * 0.5 = 0x2000.
    ASSERT_EQ(mixer->SetVolumeRatio(3, 0.5), 0);
    EXPECT_EQ(m.destinations[0].sources[2].controls[0].values, (std::vector<uint32_t>{0x2000}));
    mixer->SetVolume(1, {7, 7});
    // Saving again replaces the volume kept since the opening, so closing will leave 7 and 7 on
    // this line.
    ASSERT_EQ(mixer->SaveVolume(1), 0);
    ASSERT_EQ(mixer->GetSavedVolume(1, &v), 0);
    EXPECT_EQ(v, (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(mixer->SetVolume(4, {1}), -1);
    EXPECT_EQ(mixer->GetVolume(-1, &v), -1);

    // Destroying the device writes the saved volumes back, so the values are compared only after
    // it.
    mixer.reset();
    EXPECT_EQ(m.destinations[0].controls[0].values, (std::vector<uint32_t>{0x8000, 0x9000}));
    EXPECT_EQ(m.destinations[0].sources[1].controls[0].values, (std::vector<uint32_t>{0x3000, 0x3000}));
    EXPECT_EQ(m.destinations[0].sources[2].controls[0].values, (std::vector<uint32_t>{0x4000}));
    EXPECT_EQ(m.destinations[0].sources[0].controls[0].values, (std::vector<uint32_t>{7, 7})); // saved later
}

// With saved zeros there is nothing to divide by. Current volumes of zero then give 0, and
// anything louder gives 65535.
TEST_F(Described, TheRatioOfSavedZerosIsZeroOrFullScale) {
    snd::DescribedMixer m = Standard();
    // The zeros must be in place before Open, which is when the volumes are saved.
    m.destinations[0].controls[0].values = {0, 0};
    auto mixer = Open(m);
    double r = -1;
    ASSERT_EQ(mixer->GetVolumeRatio(0, &r), 0);
    EXPECT_EQ(r, 0.0);
    mixer->SetVolume(0, {1, 0});
    ASSERT_EQ(mixer->GetVolumeRatio(0, &r), 0);
    EXPECT_EQ(r, 65535.0);
}

TEST_F(Described, FindLines) {
    struct Case {
        const char* what;
        std::function<void(snd::DescribedMixer&)> change;
        bool opened;
        std::vector<bool> present;
        uint32_t line0;
    };
    const Case cases[] = {
        {"the standard mixer", [](snd::DescribedMixer&) {}, true, {1, 1, 1, 1}, 100},
        {"two speakers destinations: the later is line 0",
         [](snd::DescribedMixer& m) {
             m.destinations.push_back(Line(200, snd::kLineSpeakers, 2, {Volume(9, {1, 1})}));
         },
         true,
         {1, 1, 1, 1},
         200},
        {"speakers without a volume control are skipped",
         [](snd::DescribedMixer& m) {
             snd::DescribedControl mute = Volume(9, {1, 1});
             // The control is made with the volume helper and then given another type, so the line
             // has a control but none for the volume.
             mute.info.controlType = 0x20010002;
             m.destinations.push_back(Line(200, snd::kLineSpeakers, 2, {mute}));
             m.destinations.push_back(Line(300, snd::kLineSpeakers, 2, {}));
         },
         true,
         {1, 1, 1, 1},
         100},
        {"other source types are skipped; the first per type stays",
         [](snd::DescribedMixer& m) {
             auto& src = m.destinations[0].sources;
             // Put at the front, this source would shift the others if lines were filled by
             // position. They are matched by type, and the second wave source, 111, does not
             // replace 101.
             src.insert(src.begin(), Line(110, 0x1009, 2, {Volume(11, {1, 1})}));
             src.push_back(Line(111, snd::kLineWaveOut, 2, {Volume(12, {1, 1})}));
         },
         true,
         {1, 1, 1, 1},
         100},
        {"a failing line-info call fails the search",
         [](snd::DescribedMixer& m) { m.destinations[0].sources[1].failInfo = true; },
         false,
         {1, 1, 0, 0},
         100},
        {"a volume control on a 0-channel line, then a failing get: the next control",
         [](snd::DescribedMixer& m) {
             auto& src = m.destinations[0].sources;
             // A line without channels has no volume to read, so the wave source is not present
             // despite its control.
             src[0] = Line(101, snd::kLineWaveOut, 0, {Volume(2, {1})});
             src[1].controls.insert(src[1].controls.begin(), Volume(21, {9, 9}));
             src[1].controls[0].failGet = true;
         },
         true,
         {1, 0, 1, 1},
         100},
        {"no device", [](snd::DescribedMixer& m) { m.deviceCount = 0; }, false, {0, 0, 0, 0}, 0},
        {"the open fails", [](snd::DescribedMixer& m) { m.failOpen = true; }, false, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snd::DescribedMixer m = Standard();
        // The change has to be made before Open, because the search runs only in the constructor.
        c.change(m);
        auto mixer = Open(m);
        EXPECT_EQ(mixer->IsOpened(), c.opened);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(mixer->IsPresent(i), c.present[i]) << i;
        if (c.present[0]) {
            EXPECT_EQ(mixer->Line(0).lineId, c.line0);
        }
        // For the failing get this shows which control was chosen: 0x3000 comes from control 3,
        // while the broken control 21 in front of it holds 9.
        if (c.present[2] && c.opened) {
            std::vector<uint32_t> v;
            ASSERT_EQ(mixer->GetVolume(2, &v), 0);
            EXPECT_EQ(v, (std::vector<uint32_t>{0x3000, 0x3000}));
        }
        // Without a successful opening every call is refused with -1, even for a line that was
        // found, and nothing is written to the mixer.
        if (!c.opened) {
            std::vector<uint32_t> v;
            double r;
            EXPECT_EQ(mixer->SetVolume(0, {1, 1}), -1);
            EXPECT_EQ(mixer->GetVolume(0, &v), -1);
            EXPECT_EQ(mixer->RestoreVolume(0), -1);
            EXPECT_EQ(mixer->GetVolumeRatio(0, &r), -1);
            EXPECT_EQ(mixer->SetVolumeRatio(0, 1.0), -1);
            EXPECT_EQ(mixer->GetSavedVolume(0, &v), -1);
            EXPECT_EQ(mixer->SaveVolume(0), -1);
            EXPECT_EQ(m.setCalls, 0);
        }
    }
}

// SetVolume returns 0 although the mixer refused the value, so its result does not prove a change.
// RestoreVolume passes the failure on.
TEST_F(Described, AFailingSetIsHiddenBySetVolumeOnly) {
    snd::DescribedMixer m = Standard();
    m.destinations[0].controls[0].failSet = true;
    auto mixer = Open(m);
    EXPECT_EQ(mixer->SetVolume(0, {1, 1}), 0);
    EXPECT_EQ(mixer->RestoreVolume(0), -1);
    EXPECT_EQ(m.destinations[0].controls[0].values, (std::vector<uint32_t>{0x8000, 0x9000}));
}

TEST(OwnMixer, LineZeroIsTheMasterGainOfTheOutput) {
    sndtest::MemorySink sink;
    // Without a description the device opens the program's own mixer.
    snd::SetDescribedMixerForTests(nullptr);
    // The master gain is shared by the whole program, so it is set to full here and does not
    // depend on earlier tests.
    snd::SetMasterGain(0xFFFF, 0xFFFF);
    auto dev = snd::Device::Create(snd::DeviceKind::kMemory);
    snd::BufferDesc d;
    d.flags = snd::kBufferCtrlVolume;
    d.bytes = 400;
    d.format = snd::PcmFormat(2, 48000, 16);
    snd::BufferPtr b = dev->CreateBuffer(d);
    snd::LockRegion r;
    ASSERT_EQ(b->Lock(0, 400, &r), 1);
    for (uint32_t i = 0; i < 400; i += 2) {
        // The samples are 16 bits with the low byte first, so 0x00 and 0x40 make 0x4000.
        r.ptr1[i] = 0x00;
        r.ptr1[i + 1] = 0x40; // 16384
    }
    b->Unlock(r);
    b->Play(snd::kPlayLooping);
    {
        CMixerDevice mixer;
        ASSERT_TRUE(mixer.IsOpened());
        std::vector<uint32_t> v;
        ASSERT_EQ(mixer.GetVolume(0, &v), 0);
        EXPECT_EQ(v, (std::vector<uint32_t>{0xFFFF, 0xFFFF}));
        // The own mixer has no wave, synthesizer or CD source, so these lines answer -1.
        for (int line = 1; line < 4; ++line) EXPECT_EQ(mixer.GetVolume(line, &v), -1);
        ASSERT_EQ(mixer.SetVolume(0, {0x8000, 0}), 0);
        std::vector<int16_t> out = dev->Render(4);
        // 16384 * 32768 = 536870912 still fits an int, and divided by 65535 it gives 8192. The
        // second channel has gain 0 and is silent.
        EXPECT_EQ(out[0], static_cast<int16_t>(16384 * 0x8000 / 0xFFFF));
        EXPECT_EQ(out[1], 0);
    }
    // The device has gone out of scope and put the saved gain of 0xFFFF back, so the same sample
    // comes out unchanged.
    std::vector<int16_t> out = dev->Render(4);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], 16384);
}

} // namespace

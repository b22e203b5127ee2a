// Device creation, notifications seen by a worker thread, one-shot ends and the system sound player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/system/thread.h"

namespace {

using namespace plat::sound;

// Low byte first, as RIFF files store numbers: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v & 0xFFFF));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// A PCM WAVE image of 16-bit mono samples.
std::vector<uint8_t> Wave16(const std::vector<int16_t>& s, uint32_t rate) {
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 leading bytes: 36 bytes of remaining header plus the
    // samples, so 42 for three samples.
    Put32(b, static_cast<uint32_t>(36 + s.size() * 2));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    // Format tag 1 (PCM), then one channel.
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, rate);
    Put32(b, rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, static_cast<uint32_t>(s.size() * 2));
    for (int16_t v : s) Put16(b, static_cast<uint16_t>(v));
    return b;
}

// A frame is 2 bytes here. The rate equals the mixer's default, so the source advances exactly one
// frame per output frame and the tests can expect sample values without interpolation.
BufferPtr MonoBuffer(Device& dev, uint32_t frames) {
    BufferDesc d;
    d.flags = kBufferCtrlVolume | kBufferCtrlPositionNotify;
    d.bytes = frames * 2;
    d.format = PcmFormat(1, 48000, 16);
    return dev.CreateBuffer(d);
}

// The region has a second part when the range wraps past the buffer's end. Its memory is a copy,
// so nothing is heard before Unlock. A failed ASSERT leaves only this helper, not the calling
// test.
void Fill(Buffer& b, uint32_t offset, uint32_t bytes, int16_t value) {
    LockRegion r;
    ASSERT_EQ(1, b.Lock(offset, bytes, &r));
    for (uint32_t i = 0; i + 1 < r.bytes1; i += 2) std::memcpy(r.ptr1 + i, &value, 2);
    for (uint32_t i = 0; i + 1 < r.bytes2; i += 2) std::memcpy(r.ptr2 + i, &value, 2);
    b.Unlock(r);
}

TEST(Device, SoundOutputIsACardsPlaybackDeviceOrASoundServer) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart, and the removal clears what an earlier run with
    // the same id left.
    const fs::path root = fs::temp_directory_path() / ("orr-sound-probe-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path snd = root / "snd", run = root / "run";
    fs::create_directories(snd);
    fs::create_directories(run / "pulse");
    const auto touch = [](const fs::path& p) { std::ofstream(p).put('x'); };
    EXPECT_FALSE(SoundOutputPresent(snd.string(), run.string(), nullptr)) << "nothing there";
    // An empty server string counts as no server.
    EXPECT_FALSE(SoundOutputPresent((root / "none").string(), "", "")) << "no folders at all";
    EXPECT_TRUE(SoundOutputPresent(snd.string(), run.string(), "unix:/tmp/pulse")) << "a named server";
    // Neither a control node nor a capture device (name ending in c) is an output; only the one
    // ending in p is.
    touch(snd / "controlC0");
    touch(snd / "pcmC0D0c"); // capture only
    EXPECT_FALSE(SoundOutputPresent(snd.string(), run.string(), nullptr));
    touch(snd / "pcmC0D0p");
    EXPECT_TRUE(SoundOutputPresent(snd.string(), run.string(), nullptr)) << "a playback device";
    // Each sign of an output is removed before the next is made, so each check rests on one sign
    // alone.
    fs::remove(snd / "pcmC0D0p");
    touch(run / "pipewire-0");
    EXPECT_TRUE(SoundOutputPresent(snd.string(), run.string(), nullptr)) << "a PipeWire socket";
    fs::remove(run / "pipewire-0");
    touch(run / "pulse" / "native");
    EXPECT_TRUE(SoundOutputPresent(snd.string(), run.string(), nullptr)) << "a PulseAudio socket";
    fs::remove_all(root);
}

TEST(Device, SystemDeviceOpensUnderTheDummyDriverAndNoDeviceFails) {
    {
        auto dev = Device::Create();
        ASSERT_TRUE(dev);
        EXPECT_EQ(DeviceKind::kSystem, dev->Kind());
        EXPECT_EQ(1, dev->SetCooperativeLevel(CooperativeLevel::kExclusive));
        WaveFormat f = dev->PrimaryFormat();
        EXPECT_EQ(48000u, f.samplesPerSec);
        EXPECT_EQ(2, f.channels);
        EXPECT_EQ(16, f.bitsPerSample);
        EXPECT_EQ(4, f.blockAlign);
        EXPECT_EQ(192000u, f.avgBytesPerSec);
        BufferDesc pd;
        pd.flags = kBufferPrimary | kBufferLocSoftware;
        BufferPtr primary = dev->CreateBuffer(pd);
        ASSERT_TRUE(primary);
        EXPECT_EQ(1, primary->SetFormat(f));
        BufferPtr b = MonoBuffer(*dev, 4800);
        ASSERT_TRUE(b);
        // The buffer is left playing on purpose of scope order: b is released before dev, so a
        // playing buffer goes away while the device is still open.
        EXPECT_EQ(1, b->Play(kPlayLooping));
    }
    EXPECT_FALSE(Device::DeviceNames().empty());
    // The switches act on the whole program, so each is put back right after use; the one below is
    // reset even before the ASSERT that could leave the test.
    SetNoDeviceForTests(true);
    EXPECT_FALSE(Device::Create());
    EXPECT_FALSE(Device::Create(DeviceKind::kMemory));
    SetNoDeviceForTests(false);
    SetMemorySinkForTests(true);
    auto mem = Device::Create();
    SetMemorySinkForTests(false);
    ASSERT_TRUE(mem);
    EXPECT_EQ(DeviceKind::kMemory, mem->Kind());
}

// A refill-style worker: at the middle notification it writes the first half, at the start notification the
// second half, and it ends at the stop notification. The render waits for each refill, so the output shows
// exactly which refill was heard where.
TEST(Device, NotificationsFireAtTheirFramesInOrderAcrossTheWrap) {
    const uint32_t kFrames = 1000;
    auto dev = Device::Create(DeviceKind::kMemory);
    BufferPtr b = MonoBuffer(*dev, kFrames);
    ASSERT_TRUE(b);
    auto atStart = std::make_shared<plat::Event>();
    auto atMiddle = std::make_shared<plat::Event>();
    auto atStop = std::make_shared<plat::Event>();
    // Offsets are in bytes while the buffer holds kFrames frames of 2 bytes, so offset 1000 is
    // frame 500, the middle of 1000 frames.
    ASSERT_EQ(1, b->SetNotifications({{0, atStart}, {kFrames, atMiddle}, {kNotifyAtStop, atStop}}));

    std::mutex m;
    std::vector<std::pair<int, uint64_t>> seen;
    plat::Thread worker;
    worker.Start([&] {
        // The order fixes the meaning of WaitAny's result: 0 start, 1 middle, 2 stop.
        plat::Event* evs[3] = {atStart.get(), atMiddle.get(), atStop.get()};
        int16_t n = 0;
        for (;;) {
            int i = plat::WaitAny(evs, 3, plat::kWaitInfinite);
            {
                std::lock_guard<std::mutex> lock(m);
                // The render holds still until this thread waits again, so the frame count is
                // exactly that of the notification.
                seen.emplace_back(i, dev->RenderedFrames());
            }
            if (i != 0 && i != 1) return;
            ++n;
            // Each refill goes to the half that is not being played. Start and middle alternate
            // from the start on, so the second half gets 201, 203 and 205 and the first half 102,
            // 104 and 106.
            if (i == 1)
                Fill(*b, 0, kFrames, static_cast<int16_t>(100 + n));
            else
                Fill(*b, kFrames, kFrames, static_cast<int16_t>(200 + n));
        }
    });
    b->Play(kPlayLooping);
    std::vector<int16_t> out;
    // The cuts add up to 2500 frames and avoid the notifications up to the last one; the final
    // piece crosses several in a single call.
    for (uint32_t n : {700u, 1u, 1799u}) {
        std::vector<int16_t> p = dev->Render(n);
        out.insert(out.end(), p.begin(), p.end());
    }
    // Sets the stop event, without which the worker would never return and Join would hang.
    b->Stop();
    worker.Join();

    // Play starts the cursor on the notification at 0, which fires at once.
    const std::vector<std::pair<int, uint64_t>> expected = {{0, 0},    {1, 500},  {0, 1000}, {1, 1500},
                                                            {0, 2000}, {1, 2500}, {2, 2500}};
    EXPECT_EQ(expected, seen);
    ASSERT_EQ(2500u * 2, out.size());
    // The first half is still silent on the first pass, as the refill at frame 0 wrote only the
    // second half.
    EXPECT_EQ(0, out[2 * 499]);
    EXPECT_EQ(201, out[2 * 999]);  // written at frame 0
    EXPECT_EQ(102, out[2 * 1000]); // written at frame 500
    EXPECT_EQ(203, out[2 * 1500]); // written at frame 1000
    EXPECT_EQ(104, out[2 * 2000]); // written at frame 1500
    // The right side of the last frame, still in the first half. The refill made at frame 2000
    // went to the second half and is not reached.
    EXPECT_EQ(104, out[2 * 2499 + 1]);
}

TEST(Device, OneShotEndsStoppedWithItsStopEventSetAndSilenceAfter) {
    auto dev = Device::Create(DeviceKind::kMemory);
    BufferPtr b = MonoBuffer(*dev, 300);
    Fill(*b, 0, 600, 1234);
    auto stop = std::make_shared<plat::Event>();
    ASSERT_EQ(1, b->SetNotifications({{kNotifyAtStop, stop}}));
    b->Play(0);
    // One frame short of the end, so the buffer must still be playing.
    std::vector<int16_t> out = dev->Render(299);
    EXPECT_TRUE(b->GetStatus() & kStatusPlaying);
    EXPECT_FALSE(stop->IsSet());
    std::vector<int16_t> more = dev->Render(10);
    EXPECT_EQ(0u, b->GetStatus());
    // A wait of 0 polls the event and also unsets it, which lets the check after the next Stop
    // show that it was not set again.
    EXPECT_TRUE(stop->Wait(0));
    // The last source frame comes first, then silence: index 2 is the left side of the next frame.
    EXPECT_EQ(1234, more[0]);
    EXPECT_EQ(0, more[2]);
    EXPECT_EQ(0, more[19]);
    // Stopping a stopped buffer does not notify again; a notification list is refused while playing.
    b->Stop();
    EXPECT_FALSE(stop->IsSet());
    b->Play(kPlayLooping);
    EXPECT_EQ(0, b->SetNotifications({}));
    b->Stop();
    EXPECT_TRUE(stop->IsSet());
}

TEST(Device, SystemSoundPlaysOnceOrLoopingAndANewCallReplacesIt) {
    auto dev = Device::Create(DeviceKind::kMemory);
    ASSERT_EQ(1, dev->PlaySystemSound(Wave16({1000, 2000, 3000}, 48000), false));
    std::vector<int16_t> out = dev->Render(5);
    // Mono feeds both sides, so each sample appears twice; the two frames past the end are silent.
    EXPECT_EQ((std::vector<int16_t>{1000, 1000, 2000, 2000, 3000, 3000, 0, 0, 0, 0}), out);
    EXPECT_FALSE(dev->SystemSoundPlaying());

    ASSERT_EQ(1, dev->PlaySystemSound(Wave16({7, 8}, 48000), true));
    out = dev->Render(3);
    // The third frame has wrapped back to the first sample.
    EXPECT_EQ((std::vector<int16_t>{7, 7, 8, 8, 7, 7}), out);
    ASSERT_EQ(1, dev->PlaySystemSound(Wave16({-5}, 48000), true));
    out = dev->Render(2);
    EXPECT_EQ((std::vector<int16_t>{-5, -5, -5, -5}), out);

    EXPECT_EQ(0, dev->PlaySystemSound({'R', 'I', 'F', 'F'}, false)); // not a WAVE: stops the sound
    EXPECT_FALSE(dev->SystemSoundPlaying());
    EXPECT_EQ(0, dev->PlaySystemSoundFile("/nonexistent/x.wav", false));
    out = dev->Render(1);
    EXPECT_EQ((std::vector<int16_t>{0, 0}), out);
}

TEST(Device, ADuplicateSharesSamplesAndPlaysOnItsOwn) {
    auto dev = Device::Create(DeviceKind::kMemory);
    BufferDesc d;
    d.flags = kBufferCtrlVolume;
    d.bytes = 8;
    d.format = PcmFormat(1, 48000, 16);
    BufferPtr a = dev->CreateBuffer(d);
    // Alone this would turn 1000 into 501 (gain 16423 in Q15). The duplicate starts with the same
    // volume, but its own SetVolume(0) below brings it back to full.
    a->SetVolume(-600);
    BufferPtr b = dev->DuplicateBuffer(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(-600, b->GetVolume());
    LockRegion r;
    // Written through the source after the duplicate was made, so hearing it from b shows that the
    // memory is shared and not copied.
    ASSERT_EQ(1, a->Lock(0, 8, &r));
    const int16_t v[4] = {1000, 2000, 3000, 4000};
    std::memcpy(r.ptr1, v, 8);
    a->Unlock(r);
    b->SetVolume(0);
    b->Play(0);
    std::vector<int16_t> out = dev->Render(2);
    EXPECT_EQ((std::vector<int16_t>{1000, 1000, 2000, 2000}), out);
    // Playing the duplicate leaves the source stopped.
    EXPECT_EQ(0u, a->GetStatus());
    a.reset(); // the duplicate keeps the samples
    // Two of the four frames were played before, so two remain and the third is silent.
    out = dev->Render(3);
    EXPECT_EQ((std::vector<int16_t>{3000, 3000, 4000, 4000, 0, 0}), out);
    BufferDesc pd;
    pd.flags = kBufferPrimary;
    EXPECT_FALSE(dev->DuplicateBuffer(dev->CreateBuffer(pd)));
}

} // namespace

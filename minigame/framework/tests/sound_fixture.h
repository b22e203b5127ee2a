// What the sound tests share: a game folder made current, the memory sink, a window application that gives
// the thread a window (so the device's primary buffer runs the output at 44.1 kHz), the device, and a plain
// vorbisfile decode of a file's bytes to compare PCM with.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "minigame/framework/file.h"
#include "minigame/framework/sound_device.h"
#include "minigame/framework/window.h"
#include "platform/sound/sound.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/platform/tempdir.h"
#include "testkit/minigame/window_app_stub.h"

namespace sndtest {

struct MemorySink {
    MemorySink() { plat::sound::SetMemorySinkForTests(true); }
    ~MemorySink() { plat::sound::SetMemorySinkForTests(false); }
};

// A game folder, the memory sink, a window and the device on it.
class SoundWorld {
  public:
    SoundWorld() {
        RefreshCurrentDirectory();
        device = std::make_unique<CDirectSound>();
    }
    ~SoundWorld() {
        device.reset();
        SetCurrentDirectoryPath("");
    }
    // Writes a file below the game folder.
    bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return dir.WriteFile(dir.GameDir().substr(dir.Path().size() + 1) + "/" + name, bytes);
    }
    std::vector<int16_t> Render(uint32_t frames) { return device->GetPlatformDevice()->Render(frames); }

    tk::TempGameDir dir;
    MemorySink sink;
    tk::WindowAppStub window{true};
    std::unique_ptr<CDirectSound> device;
};

// Drives streamed sounds on the memory sink and the held manual clock: renders up to the next half of the
// ring (where its notifications lie), then moves the clock one poll period on and lets the stream threads
// poll, refill and wait again. No sleeping; the result does not depend on thread timing.
class StreamDriver {
  public:
    static constexpr uint32_t kHalfFrames = 529200 / 2 / 4;

    StreamDriver() { clock.SetHeld(true); }
    ~StreamDriver() { clock.SetHeld(false); }
    // The ring's playback starts now (call right after Play).
    void Started(SoundWorld& w) { start_ = w.device->GetPlatformDevice()->RenderedFrames(); }
    // Renders frames of output, stopping at every half boundary counted from the start.
    std::vector<int16_t> Run(SoundWorld& w, uint64_t frames) {
        std::vector<int16_t> out;
        plat::sound::Device* dev = w.device->GetPlatformDevice();
        while (frames > 0) {
            const uint64_t played = dev->RenderedFrames() - start_;
            const uint64_t toBoundary = kHalfFrames - played % kHalfFrames;
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, toBoundary));
            std::vector<int16_t> part = dev->Render(n);
            out.insert(out.end(), part.begin(), part.end());
            frames -= n;
            if (n == toBoundary) Poll();
        }
        return out;
    }
    // One poll period passes.
    void Poll() {
        clock.Advance(100);
        plat::SettleWokenThreads();
    }

    tk::InstalledManualClock clock;

  private:
    uint64_t start_ = 0;
};

// ov_read over the bytes, to the end: interleaved 16-bit samples.
inline std::vector<int16_t> PlainDecode(const std::vector<uint8_t>& file) {
    struct Mem {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } mem{&file, 0};
    ov_callbacks cb;
    cb.read_func = [](void* d, size_t s, size_t n, void* src) -> size_t {
        auto* m = static_cast<Mem*>(src);
        if (s == 0 || m->at >= m->bytes->size()) return 0;
        size_t k = std::min(n, (m->bytes->size() - m->at) / s);
        std::memcpy(d, m->bytes->data() + m->at, k * s);
        m->at += k * s;
        return k;
    };
    cb.seek_func = [](void* src, ogg_int64_t off, int whence) -> int {
        auto* m = static_cast<Mem*>(src);
        int64_t base = whence == 0   ? 0
                       : whence == 1 ? static_cast<int64_t>(m->at)
                                     : static_cast<int64_t>(m->bytes->size());
        int64_t t = base + off;
        if (t < 0 || t > static_cast<int64_t>(m->bytes->size())) return -1;
        m->at = static_cast<size_t>(t);
        return 0;
    };
    cb.close_func = nullptr;
    cb.tell_func = [](void* src) -> long { return static_cast<long>(static_cast<Mem*>(src)->at); };
    OggVorbis_File vf;
    std::vector<int16_t> out;
    if (ov_open_callbacks(&mem, &vf, nullptr, 0, cb) != 0) return out;
    char buf[4096];
    int bs = 0;
    for (;;) {
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs);
        if (n <= 0) break;
        size_t old = out.size();
        out.resize(old + static_cast<size_t>(n) / 2);
        std::memcpy(out.data() + old, buf, static_cast<size_t>(n));
    }
    ov_clear(&vf);
    return out;
}

// A steady 44.1 kHz stereo tone.
inline std::vector<uint8_t> Tone(double seconds, double hz, float amplitude = 0.5f, int serial = 1) {
    return tk::OggTone(seconds, 44100, 2, hz, amplitude, serial);
}

} // namespace sndtest

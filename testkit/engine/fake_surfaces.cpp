/*
 * Stands in for the movie player's surface device by installing a factory whose devices and
 * surfaces share one FakeSurfaceState. The test sets formats and failures there, and calls append
 * their records to it, so the results outlive the surfaces. Blits and overlay updates are only
 * recorded; no picture is copied.
 */
#include "testkit/engine/fake_surfaces.h"

#include <cstring>

namespace tk {
namespace {

namespace media = plat::media;

// The colour has red in its low byte. The default 0x123456 becomes 0x563412 in 32 bits and 0x51A2
// in 5-6-5; other 16-bit masks are packed as 5-5-5.
uint32_t Pack(uint32_t colour, const media::PixelFormat& f) {
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    if (f.bits == 16 && f.gMask == 0x7E0) return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    if (f.bits == 16) return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    return r << 16 | g << 8 | b;
}

class FakeSurface : public media::Surface {
  public:
    FakeSurface(std::shared_ptr<FakeSurfaceState> s, bool primary, int32_t w, int32_t h, media::PixelFormat f)
        : s_(std::move(s)), primary_(primary), format_(f) {
        // A format with no bit count, as a FourCC one may have, gets 2 bytes a pixel. The 16 extra
        // bytes make the pitch differ from the row size: 3216 for 800 pixels of 32 bits.
        const int32_t bpp = f.bits ? int32_t(f.bits / 8) : 2;
        pitch_ = w * bpp + 16;
        pixels_.assign(size_t(pitch_) * size_t(h) * 2 + 64, 0);
        if (primary_) Store(s_->primaryPixel);
    }
    media::PixelFormat Format() const override { return format_; }
    int32_t Lock(uint8_t** pixels, int32_t* pitch) override {
        // Counted before the failure tests, so refused locks count too; a refusal leaves both out
        // parameters untouched.
        ++s_->locks;
        if (s_->failLock) return media::kSurfaceFailed;
        if (IsLost()) return media::kSurfaceLost;
        *pixels = pixels_.data();
        *pitch = pitch_;
        return media::kSurfaceOk;
    }
    void Unlock() override {}
    // Ignores the position and reads the shared state, so a test can change the primary's colour
    // at any time without touching the buffer.
    bool GetPixel(int32_t, int32_t, uint32_t* colour) override {
        *colour = primary_ ? s_->primaryPixel : 0;
        return true;
    }
    bool SetPixel(int32_t, int32_t, uint32_t colour) override {
        if (primary_) s_->primaryPixel = colour;
        Store(colour);
        return true;
    }
    bool IsLost() const override { return primary_ && s_->primaryLost; }
    int32_t Restore() override {
        // Off-screen surfaces count here too, but only restoring the primary clears the loss.
        ++s_->restores;
        if (primary_) s_->primaryLost = false;
        return media::kSurfaceOk;
    }
    int32_t Blt(const media::SurfaceRect& dst, media::Surface*, const media::SurfaceRect& src) override {
        if (IsLost()) return media::kSurfaceLost;
        s_->blits.push_back({dst, src});
        return media::kSurfaceOk;
    }
    int32_t UpdateOverlay(const media::SurfaceRect& src, media::Surface*, const media::SurfaceRect& dst,
                          uint32_t flags, uint32_t keyLow, uint32_t keyHigh) override {
        // Recorded even when the result is a loss, unlike Blt. The flag is read directly because
        // IsLost() is false for an overlay surface.
        s_->overlays.push_back({src, dst, flags, keyLow, keyHigh});
        return s_->primaryLost ? media::kSurfaceLost : media::kSurfaceOk;
    }

  private:
    void Store(uint32_t colour) {
        const uint32_t v = Pack(colour, format_);
        // Copies four bytes whatever the format; in 16-bit formats the upper half is zero and
        // lands on the second pixel. The buffer's spare 64 bytes leave room for this.
        std::memcpy(pixels_.data(), &v, sizeof v);
    }
    std::shared_ptr<FakeSurfaceState> s_;
    bool primary_;
    media::PixelFormat format_;
    int32_t pitch_ = 0;
    std::vector<uint8_t> pixels_;
};

class FakeDevice : public media::SurfaceDevice {
  public:
    explicit FakeDevice(std::shared_ptr<FakeSurfaceState> s) : s_(std::move(s)) { ++s_->devices; }
    std::unique_ptr<media::Surface> CreatePrimary(plat::host::Wnd) override {
        return std::make_unique<FakeSurface>(s_, true, 800, 600, s_->primaryFormat);
    }
    std::unique_ptr<media::Surface> CreateSurface(int32_t w, int32_t h, const media::PixelFormat& f,
                                                  uint32_t caps) override {
        bool made;
        if (caps & media::kCapsOverlay) {
            made = false;
            for (uint32_t fourcc : s_->overlayFourccs) made = made || fourcc == f.fourcc;
        } else {
            // An off-screen surface must match the primary's format exactly, while an overlay
            // needs only a listed FourCC.
            made = f == s_->primaryFormat;
        }
        s_->attempts.push_back({f, caps, made});
        if (!made) return nullptr;
        return std::make_unique<FakeSurface>(s_, false, w, h, f);
    }
    media::DriverCaps Caps() const override { return s_->caps; }

  private:
    std::shared_ptr<FakeSurfaceState> s_;
};

} // namespace

InstalledFakeSurfaces::InstalledFakeSurfaces(std::shared_ptr<FakeSurfaceState> state) {
    media::SetSurfaceDeviceFactory([state] { return std::make_unique<FakeDevice>(state); });
}

InstalledFakeSurfaces::~InstalledFakeSurfaces() {
    // Clears the factory instead of putting an earlier one back, so two installs must not overlap.
    media::SetSurfaceDeviceFactory(nullptr);
}

} // namespace tk

// A movie-surface device for tests: the primary format, which overlay kinds exist, the driver caps, lock
// failure and loss are set by the test, and every surface made, blit and overlay update is recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/movie_surface.h"

namespace tk {

struct FakeSurfaceState {
    // Set by the test.
    plat::media::PixelFormat primaryFormat{plat::media::kFormatRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF};
    std::vector<uint32_t> overlayFourccs; // overlays of these FourCCs can be made
    plat::media::DriverCaps caps;
    bool failLock = false;
    bool primaryLost = false;
    uint32_t primaryPixel = 0x123456; // the window-system colour of pixel (0, 0)

    // Recorded.
    struct Attempt {
        plat::media::PixelFormat format;
        uint32_t caps;
        bool made;
    };
    struct Blit {
        plat::media::SurfaceRect dst, src;
    };
    struct Overlay {
        plat::media::SurfaceRect src, dst;
        uint32_t flags, keyLow, keyHigh;
    };
    std::vector<Attempt> attempts;
    std::vector<Blit> blits;
    std::vector<Overlay> overlays;
    int restores = 0;
    int locks = 0;
    int devices = 0;
};

// Makes the movie player's device a fake over state (until the returned object goes).
class InstalledFakeSurfaces {
  public:
    explicit InstalledFakeSurfaces(std::shared_ptr<FakeSurfaceState> state);
    ~InstalledFakeSurfaces();
    InstalledFakeSurfaces(const InstalledFakeSurfaces&) = delete;
    InstalledFakeSurfaces& operator=(const InstalledFakeSurfaces&) = delete;
};

} // namespace tk

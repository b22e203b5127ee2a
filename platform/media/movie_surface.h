// Movie surfaces: a primary surface over a window, surfaces of a pixel format in system or video memory
// (overlays among them), locking with a pitch, blits, overlay updates with a destination key, loss and
// restore, and the driver's alignment caps.
//
// No display-surface service exists on this platform: the real device cannot be created, and movies draw
// through the window's kept image instead. Tests put a fake device in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/host/host.h"

namespace plat::media {

// Pixel format flags and surface caps (our own numbers).
constexpr uint32_t kFormatFourCC = 1u << 0;
constexpr uint32_t kFormatRgb = 1u << 1;
constexpr uint32_t kCapsOverlay = 1u << 0;
constexpr uint32_t kCapsVideoMemory = 1u << 1;
constexpr uint32_t kCapsSystemMemory = 1u << 2;
// Overlay update flags.
constexpr uint32_t kOverlayShow = 1u << 0;
constexpr uint32_t kOverlayHide = 1u << 1;
constexpr uint32_t kOverlayEffects = 1u << 2;
constexpr uint32_t kOverlayKeyDestOverride = 1u << 3;
// Driver caps.
constexpr uint32_t kCapsAlignSizeSrc = 1u << 0;
constexpr uint32_t kCapsAlignSizeDest = 1u << 1;
constexpr uint32_t kCapsKeyDestOverlay = 1u << 2;

// Results of the surface calls.
enum SurfaceResult : int32_t { kSurfaceOk = 0, kSurfaceFailed = -1, kSurfaceLost = -2, kStillDrawing = -3 };

struct PixelFormat {
    uint32_t flags = 0;
    uint32_t fourcc = 0;
    uint32_t bits = 0;
    uint32_t rMask = 0, gMask = 0, bMask = 0;
    bool operator==(const PixelFormat&) const = default;
};

struct SurfaceRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SurfaceRect&) const = default;
};

struct DriverCaps {
    uint32_t flags = 0;
    uint32_t alignSizeSrc = 1;
    uint32_t alignSizeDest = 1;
};

class Surface {
  public:
    virtual ~Surface() = default;
    virtual PixelFormat Format() const = 0;
    // Locks the pixels (waiting while the device draws); kSurfaceOk with the first row and the pitch.
    virtual int32_t Lock(uint8_t** pixels, int32_t* pitch) = 0;
    virtual void Unlock() = 0;
    // The device-independent colour (0x00BBGGRR) of a pixel, and setting one, through the window system.
    virtual bool GetPixel(int32_t x, int32_t y, uint32_t* colour) = 0;
    virtual bool SetPixel(int32_t x, int32_t y, uint32_t colour) = 0;
    virtual bool IsLost() const = 0;
    virtual int32_t Restore() = 0;
    // Copies src's rectangle into this surface's rectangle.
    virtual int32_t Blt(const SurfaceRect& dst, Surface* src, const SurfaceRect& srcRect) = 0;
    // Shows (or hides) this overlay's source rectangle at dst of the primary.
    virtual int32_t UpdateOverlay(const SurfaceRect& src, Surface* primary, const SurfaceRect& dst,
                                  uint32_t flags, uint32_t keyLow, uint32_t keyHigh) = 0;
};

class SurfaceDevice {
  public:
    virtual ~SurfaceDevice() = default;
    // The primary surface with a clipper bound to the window; null when refused.
    virtual std::unique_ptr<Surface> CreatePrimary(plat::host::Wnd wnd) = 0;
    virtual std::unique_ptr<Surface> CreateSurface(int32_t width, int32_t height, const PixelFormat& format,
                                                   uint32_t caps) = 0;
    virtual DriverCaps Caps() const = 0;
};

// The device; null on this platform unless a test installed a factory.
std::unique_ptr<SurfaceDevice> CreateSurfaceDevice();
using SurfaceDeviceFactory = std::function<std::unique_ptr<SurfaceDevice>()>;
void SetSurfaceDeviceFactory(SurfaceDeviceFactory factory);

} // namespace plat::media

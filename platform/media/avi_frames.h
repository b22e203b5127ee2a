// Video frames of an AVI stream as flat top-down BI_RGB pictures: uncompressed streams by our own code,
// compressed ones through libavcodec (chosen by the stream's FourCC). Pictures keep the stream's frame size
// (nothing is scaled); rows are exactly width x bytes per pixel. Each decoded frame is held as it came (the
// stored rows, or the decoder's picture) and converted straight into the depth asked for, by the movie rows
// of yuv_rows.h; 16-bit pixels keep each channel's top bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/avi_file.h"

namespace plat::media {

class AviFrameDecoder {
  public:
    virtual ~AviFrameDecoder() = default;
    // A decoder for a video stream; null when its format is unknown or cannot be decoded.
    static std::unique_ptr<AviFrameDecoder> Open(const AviFile& avi, size_t stream);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t StreamBits() const { return streamBits_; }
    // Whether frames can be delivered at width x height in bits (16, 24, 32; 8 from an 8-bit stream only).
    bool Supports(int32_t width, int32_t height, int32_t bits) const;
    // Decodes frame n (forward from the last decoded one, or from the key frame at or before it) and
    // converts it into out: bits 8, 16 (5-6-5 when rgb565, else 5-5-5), 24 or 32 (fourth byte 0). False when
    // the frame cannot be had.
    bool Fetch(uint32_t n, uint8_t* out, int32_t bits, bool rgb565);
    // Converts the last decoded frame again; false when there is none.
    bool Convert(uint8_t* out, int32_t bits, bool rgb565) const;
    // The stream's palette (256 x B, G, R, 0) for 8-bit streams.
    const std::vector<uint8_t>& Palette() const { return palette_; }

  protected:
    AviFrameDecoder(const AviFile& avi, size_t stream) : avi_(avi), stream_(stream) {}
    // Decodes up to frame n and holds its picture; false when it cannot be had.
    virtual bool DecodeTo(uint32_t n) = 0;
    // Converts the held picture into out, rows gap-free and top-down (bits 16, 24 or 32; 8 for 8-bit
    // streams); false when it cannot.
    virtual bool ConvertHeld(uint8_t* out, int32_t bits, bool rgb565) const = 0;

    const AviFile& avi_;
    size_t stream_;
    int32_t width_ = 0, height_ = 0, streamBits_ = 0;
    std::vector<uint8_t> palette_;
    bool indexed_ = false; // frames can be delivered as the stream's palette indices
    bool held_ = false;
};

} // namespace plat::media

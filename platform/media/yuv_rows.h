// Decoded 4:2:0 pictures converted to the RGB forms the movie surfaces and pictures take, and packed RGB
// pictures converted between depths, by plain loops and by vector rows that give exactly their bytes (the
// level follows platform/system/vector_level.h).
//
// The colour rule (studio-range luma and chroma, the chroma sample of each 2 x 2 block for all four of its
// pixels), in integers: with Y, U, V the samples of a pixel,
//   y = floor(Y x 9535 / 256) - 580
//   B = clamp((y + floor((U - 128) x 16531 / 256)) >> 5)
//   G = clamp((y - floor((U - 128) x 3203 / 256) - floor((V - 128) x 6660 / 256)) >> 5)
//   R = clamp((y + floor((V - 128) x 13074 / 256)) >> 5)
// where >> 5 rounds down and clamp limits to 0..255: y is 1.164 (Y - 16) in 32nds with half a step added,
// so the channels come out rounded. 32-bit pixels get a fourth byte of 0; 16-bit pixels keep each channel's
// top bits (as the 24-to-16-bit image conversion does): 5-6-5 or 5-5-5, little-endian.
#pragma once

#include <cstdint>

namespace plat::media {

// The forms, by the MPEG-4 decoder's colour-space numbers (mpeg4_decoder.h): B, G, R (3 bytes), B, G, R, 0
// (4), 5-6-5 and 5-5-5 (2).
enum class RgbForm : int32_t { kBgr24, kBgr32, kRgb565, kRgb555 };
int32_t RgbFormBytes(RgbForm form);

struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t yStride = 0, uStride = 0, vStride = 0;
};

// Converts a width x height picture (chroma planes of (width + 1) / 2 x (height + 1) / 2) into rows of
// stride bytes.
void ConvertYuv420(const YuvPlanes& planes, int32_t width, int32_t height, uint8_t* out, int32_t stride,
                   RgbForm form);

// Converts count pixels of B, G, R, x (4 bytes) into a form (the fourth byte of 32-bit pixels becomes 0).
void ConvertBgr32Row(const uint8_t* src, uint8_t* dst, int32_t count, RgbForm form);
// Converts count pixels of B, G, R (3 bytes) into a form.
void ConvertBgr24Row(const uint8_t* src, uint8_t* dst, int32_t count, RgbForm form);

} // namespace plat::media

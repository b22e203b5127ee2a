// One MPEG-4 (Part 2) video decoder instance, backed by xvidcore. Pictures in the RGB colour spaces are
// taken from the library as planes and converted by our own rows (yuv_rows.h, whose colour rule they
// follow); the other spaces the library writes itself.
//
// The colour-space numbers are the library's own: 0x4 YV12, 0x8 YUY2, 0x10 UYVY, 0x40 BGRA, 0x200 BGR,
// 0x400 RGB555, 0x800 RGB565, 0x4000 nothing written. Picture types: -1 a sequence header was read, 0
// nothing, 1 I, 2 P, 3 B, 4 S.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat::media {

namespace csp {
constexpr int32_t kYV12 = 0x4;
constexpr int32_t kYUY2 = 0x8;
constexpr int32_t kUYVY = 0x10;
constexpr int32_t kBGRA = 0x40;
constexpr int32_t kBGR = 0x200;
constexpr int32_t kRGB555 = 0x400;
constexpr int32_t kRGB565 = 0x800;
constexpr int32_t kNull = 0x4000;
} // namespace csp

class Mpeg4Decoder {
  public:
    virtual ~Mpeg4Decoder() = default;
    // Decodes from bits (length bytes; null or -1 drain a held picture) into plane with stride bytes a
    // row in colour space csp. Returns the bytes used (negative on error) and the picture type in *type.
    // Nothing before bits or past its length bytes is read, however the bytes end. A sequence header of
    // another size, or turning on a tool the library is not safe with, is not read at all.
    virtual int32_t Decode(const uint8_t* bits, int32_t length, uint8_t* plane, int32_t stride, int32_t csp,
                           int32_t* type) = 0;
};

// A decoder for pictures of width x height; null when the library refuses the instance.
std::unique_ptr<Mpeg4Decoder> CreateMpeg4Decoder(int32_t width, int32_t height);

// Tests: makes CreateMpeg4Decoder use this factory (an empty function puts the library back).
using Mpeg4DecoderFactory = std::function<std::unique_ptr<Mpeg4Decoder>(int32_t width, int32_t height)>;
void SetMpeg4DecoderFactory(Mpeg4DecoderFactory factory);

} // namespace plat::media

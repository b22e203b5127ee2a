// Rows of 24-bit pictures (B, G, R bytes) turned into the 32-bit pixels the window system takes (memory
// order B, G, R, 255), one to one or sampled through a column map, by plain loops and by vector rows that
// give exactly their bytes (the level follows platform/system/vector_level.h).
#pragma once

#include <cstdint>

namespace plat::host::detail {

// count pixels of src into dst.
void Bgr24ToXrgbRow(const std::uint8_t* src, std::uint32_t* dst, int count);
// The same for rows of count pixels, strides in bytes (dst 4-byte aligned).
void Bgr24ToXrgbRows(const std::uint8_t* src, std::int64_t srcStride, std::uint8_t* dst,
                     std::int64_t dstStride, int count, int rows);
// dst[i] := the pixel whose first byte is src + offsets[i], for i < count. offsets rise; readable is how
// many bytes from src on may be read (the rows' end), so a pixel's bytes are never read past it.
void GatherBgr24ToXrgbRow(const std::uint8_t* src, const std::int32_t* offsets, std::uint32_t* dst, int count,
                          std::int64_t readable);

} // namespace plat::host::detail

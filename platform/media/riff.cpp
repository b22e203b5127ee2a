#include "platform/media/riff.h"

#include <cstring>

namespace plat::media {
namespace {
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

RiffWalker::Reader RiffWalker::MemoryReader(const uint8_t* image, size_t size) {
    return [image, size](uint64_t offset, uint8_t* buf, size_t n) -> size_t {
        if (offset >= size) return 0;
        const size_t k = size_t(std::min<uint64_t>(n, size - offset));
        std::memcpy(buf, image + offset, k);
        return k;
    };
}

bool RiffWalker::Next(RiffChunk* chunk) {
    if (at_ + 8 > end_) return false;
    uint8_t h[12];
    if (read_(at_, h, 8) != 8) return false;
    RiffChunk c;
    c.id = Le32(h);
    c.size = Le32(h + 4);
    c.body = at_ + 8;
    c.fits = c.body + c.size <= end_;
    if (c.IsList() && c.size >= 4 && c.body + 4 <= end_ && read_(c.body, h + 8, 4) == 4)
        c.listType = Le32(h + 8);
    at_ = c.body + uint64_t(c.size) + (c.size & 1u);
    *chunk = c;
    return true;
}

} // namespace plat::media

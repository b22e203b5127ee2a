/*
 * Parses RIFF chunk headers in two ways. RiffWalker goes through sibling chunks by a read
 * callback, one header per Next call, and reports a chunk whose body runs past the range instead
 * of refusing it. RiffMemoryReader keeps a cursor over an image: a successful descent puts it
 * inside a chunk, Read moves it on and Ascend puts it behind the chunk, so the order of calls
 * decides what the next search can still find.
 */
#include "platform/media/riff.h"

#include <algorithm>
#include <cstring>

namespace plat::media {
namespace {
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

RiffWalker::Reader RiffWalker::MemoryReader(const uint8_t* image, size_t size) {
    // The lambda holds only the pointer, so the image must outlive the reader.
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
    // The pad byte is not counted in the size: a body of 5 bytes at 8 makes the next header start
    // at 14.
    at_ = c.body + uint64_t(c.size) + (c.size & 1u);
    *chunk = c;
    return true;
}

} // namespace plat::media

namespace plat::media {

bool RiffMemoryReader::Find(uint32_t id, uint32_t form, bool isForm, const RiffChunk* parent,
                            RiffChunk* out) {
    const uint64_t begin = parent ? parent->ChildrenBegin() : 0;
    const uint64_t end = parent ? std::min<uint64_t>(parent->End(), size_) : size_;
    uint64_t at = std::max(at_, begin);
    while (at + 8 <= end) {
        RiffChunk c;
        c.id = Le32(image_ + at);
        c.size = Le32(image_ + at + 4);
        c.body = at + 8;
        const uint64_t next = c.End() + (c.size & 1);
        if (c.End() > end) return false; // runs past its parent
        bool match = c.id == id;
        if (match && isForm) {
            // Together with the check against end, this keeps the four type bytes inside the
            // image.
            if (c.size < 4) return false;
            c.listType = Le32(image_ + c.body);
            match = c.listType == form;
        }
        if (match) {
            c.fits = true;
            *out = c;
            // Only a match moves the cursor; a failed search leaves it where it was.
            at_ = isForm ? c.body + 4 : c.body;
            return true;
        }
        at = next;
    }
    return false;
}

bool RiffMemoryReader::DescendRiff(uint32_t form, const RiffChunk* parent, RiffChunk* out) {
    return out && Find(RiffId("RIFF"), form, true, parent, out);
}

bool RiffMemoryReader::Descend(uint32_t id, const RiffChunk* parent, RiffChunk* out) {
    return out && Find(id, 0, false, parent, out);
}

size_t RiffMemoryReader::Read(uint8_t* dest, size_t n) {
    if (!dest || at_ >= size_) return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(n, size_ - at_));
    std::memcpy(dest, image_ + at_, count);
    at_ += count;
    return count;
}

void RiffMemoryReader::Ascend(const RiffChunk& chunk) {
    at_ = chunk.End() + (chunk.size & 1);
}

} // namespace plat::media

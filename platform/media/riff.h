// The chunk walk of RIFF files (WAVE, AVI): each chunk's four-character id, its size and where its body
// lies; lists ("RIFF", "LIST") also give their type. Sizes are summed in 64 bits and odd sizes padded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace plat::media {

constexpr uint32_t RiffId(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;     // as stored (a list's size counts its type)
    uint64_t body = 0;     // offset of the body (a list's type)
    uint32_t listType = 0; // "RIFF" and "LIST" only, 0 when it could not be read
    bool fits = false;     // the body lies inside the walked range
    bool IsList() const { return id == RiffId("RIFF") || id == RiffId("LIST"); }
    // Where a list's children begin and end (the body after its type, cut to the range when it does not fit).
    uint64_t ChildrenBegin() const { return body + 4; }
    uint64_t End() const { return body + size; }
};

class RiffWalker {
  public:
    // Reads n bytes at an offset; returns how many it read.
    using Reader = std::function<size_t(uint64_t offset, uint8_t* buf, size_t n)>;
    // Walks the chunks of [begin, end).
    RiffWalker(Reader read, uint64_t begin, uint64_t end) : read_(std::move(read)), at_(begin), end_(end) {}
    // Over an image held in memory.
    static Reader MemoryReader(const uint8_t* image, size_t size);
    // The next chunk; false once fewer than 8 bytes are left or a header cannot be read.
    bool Next(RiffChunk* chunk);
    uint64_t End() const { return end_; }

  private:
    Reader read_;
    uint64_t at_;
    uint64_t end_;
};

// A reader over a RIFF image in memory that descends into chunks and ascends out of them, as a multimedia
// file reader does: a cursor, descents that search forward inside a parent, reads and ascents. Every chunk
// found must lie inside its parent (the image for a top-level chunk).
class RiffMemoryReader {
  public:
    RiffMemoryReader(const uint8_t* image, size_t size) : image_(image), size_(image ? size : 0) {}
    // Searches forward from the cursor, inside parent (the whole image when null), for a "RIFF" chunk of the
    // given form type; the cursor then stands after the form type. False when none is found, when a
    // chunk passed over runs past the parent or when the one found does not fit in it.
    bool DescendRiff(uint32_t form, const RiffChunk* parent, RiffChunk* out);
    // The same for a chunk by id; the cursor then stands at its body.
    bool Descend(uint32_t id, const RiffChunk* parent, RiffChunk* out);
    // Copies up to n bytes from the cursor (never past the image) and advances it; the count copied.
    size_t Read(uint8_t* dest, size_t n);
    // The cursor goes to the end of the chunk, past its pad byte when its size is odd.
    void Ascend(const RiffChunk& chunk);
    uint64_t Tell() const { return at_; }

  private:
    bool Find(uint32_t id, uint32_t form, bool isForm, const RiffChunk* parent, RiffChunk* out);

    const uint8_t* image_;
    uint64_t size_;
    uint64_t at_ = 0;
};

} // namespace plat::media

/*
 * Turns a cz20 container into pixels and writes a loaded one back without recompressing it. Open
 * loads the bytes, checks magic and records, and adds up the compressed sizes into one start
 * offset per entry. DecodeEntry uses that offset to cut out a stream, runs the LZSS loop and then
 * undoes the delta filter in place. Buffer, records and offsets describe the same file and must
 * change together, and one ring serves every decode of an object.
 */
#include "minigame/framework/cz20.h"

#include <cstring>

#include "minigame/framework/bytes.h"
#include "platform/system/files.h"

namespace {

constexpr size_t kHeaderSize = 8;
// Match positions are absolute ring indexes, so this start is part of the format: 4096 less the
// longest match, 18.
constexpr size_t kRingStart = 4078;

int16_t I16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
int32_t I32(const uint8_t* p) {
    return int32_t(ReadLe32(p));
}
void PutI16(uint8_t* p, int16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint16_t(v) >> 8);
}
void PutI32(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

// Each pixel after the first was stored as previous − current, byte by byte (mod 256).
void UndoDeltaFilter(uint8_t* out, size_t produced, int bytesPerPixel) {
    if (bytesPerPixel < 1 || bytesPerPixel > 4) return;
    const size_t b = size_t(bytesPerPixel);
    // Leaves out a last pixel that was only partly decoded.
    const size_t end = produced / b * b;
    // Must run forward, since each byte needs the already restored one a pixel earlier: at one
    // byte per pixel, 10, 3, 255 becomes 10, 7, 8.
    for (size_t i = b; i < end; ++i) out[i] = uint8_t(out[i - b] - out[i]);
}

} // namespace

bool ReadCz20Entries(std::span<const uint8_t> file, size_t offset, size_t count,
                     std::vector<Cz20Entry>& entries) {
    entries.clear();
    // Testing the offset first keeps the subtraction from wrapping, and dividing avoids an
    // overflow in count times record size.
    if (offset > file.size() || count > (file.size() - offset) / kCz20EntrySize) return false;
    const size_t dataStart = offset + count * kCz20EntrySize;
    entries.resize(count);
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = file.data() + offset + i * kCz20EntrySize;
        Cz20Entry& e = entries[i];
        e.width = I16(p);
        e.height = I16(p + 2);
        e.reserved = I32(p + 4);
        e.compressedSize = I32(p + 8);
        e.bytesPerPixel = p[12];
        std::memcpy(e.reserved2, p + 13, 3);
        // A negative size would become a huge unsigned number in the sum below.
        if (e.compressedSize < 0) {
            entries.clear();
            return false;
        }
        total += uint64_t(e.compressedSize);
    }
    if (total > file.size() - dataStart) {
        entries.clear();
        return false;
    }
    return true;
}

void WriteCz20Entry(const Cz20Entry& entry, uint8_t* out) {
    PutI16(out, entry.width);
    PutI16(out + 2, entry.height);
    PutI32(out + 4, entry.reserved);
    PutI32(out + 8, entry.compressedSize);
    out[12] = entry.bytesPerPixel;
    std::memcpy(out + 13, entry.reserved2, 3);
}

int64_t Cz20DecodedSize(const Cz20Entry& entry) {
    if (entry.width < 0 || entry.height < 0 || entry.bytesPerPixel == 0) return -1;
    // Widened before multiplying, because two 16-bit sides times the pixel size can pass 32 bits.
    return int64_t(entry.width) * entry.height * entry.bytesPerPixel;
}

int DecodeCz20Stream(std::span<const uint8_t> stream, int bytesPerPixel, uint8_t* dest, size_t capacity,
                     uint8_t* ring, size_t* produced) {
    // The whole ring starts at zero, so what a broken stream reads never depends on earlier entries.
    std::memset(ring, 0, kCz20RingSize);
    const uint8_t* src = stream.data();
    const uint8_t* const end = src + stream.size();
    size_t r = kRingStart;
    size_t out = 0;
    unsigned flags = 0;
    int status = 0;
    for (;;) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            if (src == end) break;
            // The high byte counts the flags: after eight shifts bit 8 is clear and the next flag
            // byte is fetched.
            flags = *src++ | 0xFF00u;
        }
        if (flags & 1) {
            if (src == end) break;
            if (out == capacity) {
                status = 11;
                break;
            }
            const uint8_t c = *src++;
            dest[out++] = c;
            ring[r] = c;
            r = (r + 1) & 0xFFF;
        } else {
            if (end - src < 2) break;
            const unsigned b0 = src[0], b1 = src[1];
            src += 2;
            // Twelve bits of position and four of length: bytes 0x34, 0x52 give position 0x534 and
            // length 5.
            const size_t position = b0 | (b1 & 0xF0) << 4;
            const size_t length = (b1 & 0x0F) + 3;
            // Checked before copying, so a match that does not fit writes nothing.
            if (length > capacity - out) {
                status = 11;
                break;
            }
            // Goes byte by byte because a match may read what it has just written; one starting
            // right behind r repeats the last byte.
            for (size_t k = 0; k < length; ++k) {
                const uint8_t c = ring[(position + k) & 0xFFF];
                dest[out++] = c;
                ring[r] = c;
                r = (r + 1) & 0xFFF;
            }
        }
    }
    // Reported on failure too, when the output stays unfiltered.
    if (produced) *produced = out;
    if (status != 0) return status;
    UndoDeltaFilter(dest, out, bytesPerPixel);
    return 0;
}

CCz20File::~CCz20File() = default;

int CCz20File::Open(const std::string& name) {
    Clear();
    const int loaded = Load(name);
    if (loaded != 0) return loaded;
    if (buffer_.size() < kHeaderSize || std::memcmp(buffer_.data(), "cz20", 4) != 0) {
        Clear();
        return -1;
    }
    const size_t count = buffer_[4];
    if (!ReadCz20Entries(buffer_, kHeaderSize, count, entries_)) {
        Clear();
        return -1;
    }
    count_ = int(count);
    dataOffset_ = kHeaderSize + kCz20EntrySize * count;
    // With two entries of 100 and 50 bytes, the data begins at 8 + 32 = 40 and the starts are 40
    // and 140.
    starts_.resize(count);
    size_t at = dataOffset_;
    for (size_t i = 0; i < count; ++i) {
        starts_[i] = at;
        at += size_t(entries_[i].compressedSize);
    }
    return 0;
}

int CCz20File::Save(const std::string& name, const void* data, size_t count) {
    if (data != nullptr || count != 0) return -1;
    if (name.empty()) return -1;
    std::vector<uint8_t> out(kHeaderSize + kCz20EntrySize * entries_.size());
    std::memcpy(out.data(), "cz20", 4);
    out[4] = uint8_t(count_);
    std::memcpy(out.data() + 5, "cz2", 3);
    for (size_t i = 0; i < entries_.size(); ++i)
        WriteCz20Entry(entries_[i], &out[kHeaderSize + kCz20EntrySize * i]);
    // Copies the still compressed data unchanged, along with whatever follows the last entry.
    if (buffer_.size() > dataOffset_)
        out.insert(out.end(), buffer_.begin() + ptrdiff_t(dataOffset_), buffer_.end());
    return plat::WriteWholeFile(CanonicalizePath(name), out.data(), out.size()) ? 0 : -1;
}

void CCz20File::Clear() {
    CFile::Clear();
    count_ = 0;
    // Swapping with a temporary gives the memory back, which clear() need not do; the ring is kept
    // for later decodes.
    std::vector<Cz20Entry>().swap(entries_);
    std::vector<size_t>().swap(starts_);
    dataOffset_ = 0;
}

const Cz20Entry* CCz20File::GetEntry(int n) const {
    return n >= 0 && size_t(n) < entries_.size() ? &entries_[size_t(n)] : nullptr;
}

int CCz20File::DecodeEntry(uint8_t* dest, int n) {
    const Cz20Entry* e = GetEntry(n);
    if (!dest || !e) return 11;
    const int64_t size = Cz20DecodedSize(*e);
    if (size < 0) return 11;
    // Allocated at the first decode, then reused; the decoder zeroes it each time.
    if (!ring_) ring_ = std::make_unique<uint8_t[]>(kCz20RingSize);
    const std::span<const uint8_t> stream(buffer_.data() + starts_[size_t(n)], size_t(e->compressedSize));
    return DecodeCz20Stream(stream, e->bytesPerPixel, dest, size_t(size), ring_.get());
}

// The "cz20" picture container: a header, one 16-byte record per picture (entry), then every entry's pixels,
// delta-filtered per pixel and compressed with LZSS, back to back in entry order.
//
// Header (".cz2" files, little-endian): the magic "cz20", a uint8 entry count, 3 filler bytes ("cz2" when
// written, ignored when read). Record: int16 width, int16 height, int32 reserved, int32 compressed size,
// uint8 bytes per pixel (4 for textures: B, G, R, A), 3 reserved bytes.
//
// The record reader and the decoder work on byte spans, so other containers of the same records (the game's
// font, whose header differs) use them as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "minigame/framework/file.h"

struct Cz20Entry {
    int16_t width = 0;
    int16_t height = 0;
    int32_t reserved = 0;
    int32_t compressedSize = 0;
    uint8_t bytesPerPixel = 0;
    uint8_t reserved2[3] = {};
};

constexpr size_t kCz20EntrySize = 16;
// The decoder's ring: 4096 positions and the 17 bytes a match may reach past them.
constexpr size_t kCz20RingSize = 4113;

// Reads count records from offset on. False when the records do not fit the span, or when the entries'
// compressed sizes (summed in 64 bits) are negative or pass the span's end after the records.
bool ReadCz20Entries(std::span<const uint8_t> file, size_t offset, size_t count,
                     std::vector<Cz20Entry>& entries);
// Writes the 16-byte record.
void WriteCz20Entry(const Cz20Entry& entry, uint8_t* out);

// The bytes an entry decodes to (width × height × bytes per pixel); -1 for a negative width or height or 0
// bytes per pixel.
int64_t Cz20DecodedSize(const Cz20Entry& entry);

// Decompresses one entry's stream into dest, which holds capacity bytes, and undoes the delta filter (1 to 4
// bytes per pixel; more stay as decoded). ring must hold kCz20RingSize bytes. Returns 0, also when the stream
// ends early (the rest of dest is left as it was), or 11 when the stream would write past capacity. produced,
// when given, receives the bytes written.
int DecodeCz20Stream(std::span<const uint8_t> stream, int bytesPerPixel, uint8_t* dest, size_t capacity,
                     uint8_t* ring, size_t* produced = nullptr);

class CCz20File : public CFile {
  public:
    CCz20File() = default;
    ~CCz20File() override;

    // Loads the container: the load's -1, or -1 for a wrong magic or a header, record table or data area
    // that the file does not hold; the object then keeps no entries.
    int Open(const std::string& name) override;
    // Writes the container as loaded (the filler as "cz2"); only the object's own contents, so a data pointer
    // or a count is refused. 0 or -1.
    int Save(const std::string& name, const void* data = nullptr, size_t count = 0) override;
    void Clear() override;

    // Decodes entry n into dest, which must hold width × height × bytes per pixel bytes. 11 for a null
    // destination, a number out of range, 0 bytes per pixel, a negative width or height, or a stream that
    // would write more than the entry's size; else 0.
    int DecodeEntry(uint8_t* dest, int n);

    int GetEntryCount() const { return count_; }
    // Entry n's record, null out of range.
    const Cz20Entry* GetEntry(int n) const;
    size_t GetDataOffset() const { return dataOffset_; }

  protected:
    int count_ = 0;
    std::vector<Cz20Entry> entries_;
    std::vector<size_t> starts_; // each entry's first compressed byte in the buffer
    size_t dataOffset_ = 0;
    std::unique_ptr<uint8_t[]> ring_;
};

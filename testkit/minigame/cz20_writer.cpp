/*
 * Builds picture archives in memory: an 8-byte header, a 16-byte entry for each item, then the
 * compressed streams in the same order. Add filters and compresses pixels and fills in the entry
 * itself, while AddRaw stores an entry and stream as given, even if they disagree.
 * Cz20SamplePicture makes repeatable pixel data that can be passed to Add.
 */
#include "testkit/minigame/cz20_writer.h"

#include <cstring>

#include "platform/system/files.h"
#include "testkit/platform/lzss_stream.h"

namespace tk {

namespace {

void PutLe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

} // namespace

std::vector<uint8_t> Cz20Writer::Filter(const std::vector<uint8_t>& pixels, int bytesPerPixel) {
    std::vector<uint8_t> out = pixels;
    if (bytesPerPixel < 1 || bytesPerPixel > 4) return out;
    const size_t b = size_t(bytesPerPixel);
    const size_t end = pixels.size() / b * b;
    // Each byte becomes the previous pixel's byte minus its own, modulo 256; the first pixel stays
    // as it is. With one byte per pixel, 10, 12, 7 becomes 10, 254, 5. The difference uses the
    // unfiltered input and runs on across row ends. Bytes after the last whole pixel are copied.
    for (size_t i = b; i < end; ++i) out[i] = uint8_t(pixels[i - b] - pixels[i]);
    return out;
}

std::vector<uint8_t> Cz20Writer::Compress(const std::vector<uint8_t>& bytes) {
    // The same LZSS variant as the sound archives' packed members: a 4096-byte ring, zero below 4078.
    return LzssStreamGreedy(bytes, 0);
}

Cz20Writer& Cz20Writer::Add(int16_t width, int16_t height, uint8_t bytesPerPixel,
                            const std::vector<uint8_t>& pixels) {
    Item item;
    item.entry.width = width;
    item.entry.height = height;
    item.entry.bytesPerPixel = bytesPerPixel;
    item.stream = Compress(Filter(pixels, bytesPerPixel));
    // Known only after compression; the entry needs the packed size, not the pixel size.
    item.entry.compressedSize = int32_t(item.stream.size());
    items_.push_back(std::move(item));
    return *this;
}

Cz20Writer& Cz20Writer::AddRaw(const Cz20Entry& entry, const std::vector<uint8_t>& stream) {
    items_.push_back(Item{entry, stream});
    return *this;
}

std::vector<uint8_t> Cz20Writer::Build() const {
    std::vector<uint8_t> out = {'c', 'z', '2', '0'};
    out.push_back(hasCount_ ? count_ : uint8_t(items_.size()));
    // Pads the header to 8 bytes, with zeros where the filler is shorter than three.
    for (size_t i = 0; i < 3; ++i) out.push_back(i < filler_.size() ? uint8_t(filler_[i]) : 0);
    for (const Item& item : items_) {
        const Cz20Entry& e = item.entry;
        PutLe(out, uint16_t(e.width), 2);
        PutLe(out, uint16_t(e.height), 2);
        PutLe(out, uint32_t(e.reserved), 4);
        PutLe(out, uint32_t(e.compressedSize), 4);
        out.push_back(e.bytesPerPixel);
        out.insert(out.end(), e.reserved2, e.reserved2 + 3);
    }
    for (const Item& item : items_) out.insert(out.end(), item.stream.begin(), item.stream.end());
    return out;
}

bool Cz20Writer::WriteTo(const std::string& path) const {
    const std::vector<uint8_t> bytes = Build();
    return plat::WriteWholeFile(path, bytes.data(), bytes.size());
}

std::vector<uint8_t> Cz20SamplePicture(int width, int height, int bytesPerPixel, uint32_t seed) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    // Setting the low bit keeps the state from being zero, where the xorshift steps would stay for
    // ever. Seeds 2 and 3 therefore give the same picture.
    uint32_t x = seed | 1;
    size_t i = 0;
    for (int yy = 0; yy < height; ++yy) {
        for (int xx = 0; xx < width; ++xx) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Tiles of 16 x 16 are all zero when their column and row numbers add up to a multiple
            // of 4. Pixel (20, 50) is in tile (1, 3), so it is flat.
            const bool flat = ((xx / 16 + yy / 16) & 3) == 0;
            for (int k = 0; k < bytesPerPixel; ++k) {
                const int noise = flat ? 0 : int(x >> (8 * (k & 3)) & 3);
                // Outside flat tiles each channel has its own slope plus noise of 0 to 3, wrapping
                // at 256: channel 1 at (16, 0) gives 32 to 35.
                out[i++] = uint8_t(flat ? 0 : (xx * (k + 1) + yy * (3 - k % 4) + noise));
            }
        }
    }
    return out;
}

} // namespace tk

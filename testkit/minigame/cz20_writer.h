// Writer of the mini-game's "cz20" picture containers for tests, fuzz seeds and benchmarks: each picture is
// delta-filtered (every pixel after the first stored as previous − current, byte by byte) and compressed
// with a greedy LZSS over the zero-filled ring. The raw form stores any record and stream on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/cz20.h"

namespace tk {

class Cz20Writer {
  public:
    // A picture of width × height pixels of bytesPerPixel bytes (pixels holds exactly that many bytes).
    Cz20Writer& Add(int16_t width, int16_t height, uint8_t bytesPerPixel, const std::vector<uint8_t>& pixels);
    // A record and stream taken as they stand (the record's compressed size included).
    Cz20Writer& AddRaw(const Cz20Entry& entry, const std::vector<uint8_t>& stream);
    // The count byte in place of the number of entries.
    Cz20Writer& SetCount(uint8_t count) {
        count_ = count;
        hasCount_ = true;
        return *this;
    }
    // The three filler bytes after the count ("cz2" unless set).
    Cz20Writer& SetFiller(const std::string& filler) {
        filler_ = filler;
        return *this;
    }

    std::vector<uint8_t> Build() const;
    bool WriteTo(const std::string& path) const;

    // The filter and the compressor on their own.
    static std::vector<uint8_t> Filter(const std::vector<uint8_t>& pixels, int bytesPerPixel);
    static std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytes);

  private:
    struct Item {
        Cz20Entry entry;
        std::vector<uint8_t> stream;
    };
    std::vector<Item> items_;
    uint8_t count_ = 0;
    bool hasCount_ = false;
    std::string filler_ = "cz2";
};

// A test picture: smooth gradients with a little noise and some flat runs, as game textures have.
std::vector<uint8_t> Cz20SamplePicture(int width, int height, int bytesPerPixel, uint32_t seed);

} // namespace tk

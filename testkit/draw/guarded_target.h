// A 24-bit target with guard bands: the image's rows sit inside one buffer between bands of a known byte,
// so that a test sees a write before the first pixel or past the last one in any build, not only under the
// sanitizer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/shell/images/img.h"

namespace tk {

class GuardedF {
  public:
    static constexpr size_t kBand = 256;
    static constexpr uint8_t kGuard = 0xA5;

    // A w x h target holding the pixels of `from` (of the same size).
    explicit GuardedF(const BmpF& from) : store_(2 * kBand + Bytes(from), kGuard) {
        image_.pixels = store_.data() + kBand;
        image_.width = from.width;
        image_.height = from.height;
        image_.borrowed = true;
        std::memcpy(image_.pixels, from.pixels, Bytes(from));
    }
    GuardedF(const GuardedF&) = delete;
    GuardedF& operator=(const GuardedF&) = delete;

    BmpF& Image() { return image_; }
    const BmpF& Image() const { return image_; }

    // "" while both bands hold only the guard byte, else where the first changed byte is.
    std::string Damage() const {
        for (size_t i = 0; i < kBand; i++) {
            if (store_[kBand - 1 - i] != kGuard)
                return "byte " + std::to_string(i + 1) + " before the target";
            if (store_[kBand + Bytes(image_) + i] != kGuard)
                return "byte " + std::to_string(i) + " past the target";
        }
        return "";
    }

  private:
    static size_t Bytes(const BmpF& b) { return size_t(b.width) * size_t(b.height) * 3; }

    std::vector<uint8_t> store_;
    BmpF image_;
};

// "" when the two images hold the same bytes, else the first pixel and byte that differ.
inline std::string FirstDifferenceF(const BmpF& got, const BmpF& want) {
    const size_t n = size_t(got.width) * size_t(got.height) * 3;
    if (got.width != want.width || got.height != want.height) return "sizes differ";
    size_t at = 0;
    while (at < n && got.pixels[at] == want.pixels[at]) at++;
    if (at == n) return "";
    return "pixel (" + std::to_string(at / 3 % size_t(got.width)) + ", " +
           std::to_string(at / 3 / size_t(got.width)) + ") byte " + std::to_string(at % 3) + " got " +
           std::to_string(got.pixels[at]) + " want " + std::to_string(want.pixels[at]);
}

} // namespace tk

// Anti-aliased coverage mask of a text: one byte a pixel, 0 untouched, 255 fully covered. The text is drawn
// at a multiple of the wanted size and every block of samples is averaged into one byte. Also the mask
// operations the effects use (outline, blur, spray, mirrors) and the text measurement with rotation.
#pragma once

#include "tools/fontcreator/aaeffect.h"
#include "tools/fontcreator/textbackend.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace glyphorn {

enum TAAQuality : uint8_t { aqHigh, aqNormal, aqLow, aqNone };

class EInvalidLine : public std::runtime_error {
  public:
    EInvalidLine() : std::runtime_error("Invalid line!") {}
};

// Random integers for spray and noise: Random(m) lies in 0..m-1, and is 0 for m <= 0.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual int Random(int m) = 0;
};

// The renderer's own generator (64-bit linear congruential, high bits), reseedable.
class DefaultRandom : public RandomSource {
  public:
    explicit DefaultRandom(uint64_t seed = 1) : state_(seed) {}
    void Seed(uint64_t seed) { state_ = seed; }
    int Random(int m) override;

  private:
    uint64_t state_;
};

// Bounding size and where the text's own top-left corner lies inside it, for a size rotated by angle
// (radians, counter-clockwise).
void RotatedExtent(Size size, double angle, Size* bounds, Point* origin);

class TAAFont;

class TAAMask : public TPersistent {
  public:
    explicit TAAMask(TAAFont* owner);
    const char* ClassName() const override { return "TAAMask"; }
    void Assign(const TPersistent& source) override;

    TAAQuality Quality() const { return quality_; }
    int Scale() const { return scale_; }
    void SetQuality(TAAQuality q);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int RowLength() const { return row_len_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // Measured size in mask pixels; origin gets the offset of the text's top-left when the font is rotated.
    Size TextExtentEx(std::string_view text, Point* origin);
    Size TextExtent(std::string_view text) { return TextExtentEx(text, nullptr); }
    void DrawMaskEx(std::string_view text, Size size, Point origin);
    void DrawMask(std::string_view text) { DrawMaskEx(text, TextExtent(text), Point{}); }

    void Outline();
    void Blur(int amount);
    // The plain 25-sample rule Blur's running sums reproduce; kept for comparison.
    void BlurPlain(int amount);
    void Spray(int range, RandomSource& rng);
    void HorzMirror();
    void VertMirror();

    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;
    // Row y of another buffer with this mask's geometry.
    uint8_t* ScanLineOf(int y, std::vector<uint8_t>& buffer) const;
    // Direct geometry setup (tests and callers that build masks of their own).
    void Resize(int w, int h);

  private:
    LogFont ScaledFont() const;
    TAAFont* owner_;
    TAAQuality quality_ = aqNormal;
    int scale_ = 3;
    int width_ = 0;
    int height_ = 0;
    int row_len_ = 0;
    int bmp_row_len_ = 0;
    std::vector<uint8_t> bytes_;
};

} // namespace glyphorn

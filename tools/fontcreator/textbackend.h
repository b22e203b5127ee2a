// Text drawing behind the anti-aliased renderer: a logical font, the measured extent of a text and
// drawing it white on black, without anti-aliasing, into an 8-bit sample buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glyphorn {

inline constexpr int kCharsetGb2312 = 134;
inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightBold = 700;

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// A logical font. height > 0 asks for that cell height in pixels, height < 0 for that em height; width 0 is
// the natural width, any other value the average character width. escapement is in tenths of a degree,
// counter-clockwise. color is 0x00BBGGRR.
struct LogFont {
    std::string face;
    int height = 0;
    int width = 0;
    int weight = kWeightNormal;
    bool italic = false;
    int escapement = 0;
    uint32_t color = 0;
    int charset = kCharsetGb2312;
    bool operator==(const LogFont&) const = default;
};

// 8-bit buffer whose byte is a sample's brightness (0 black, 255 white). Rows top-down.
struct GreyImage {
    int width = 0;
    int height = 0;
    int stride = 0; // width raised to a multiple of 4
    std::vector<uint8_t> px;

    void Reset(int w, int h) {
        width = w < 0 ? 0 : w;
        height = h < 0 ? 0 : h;
        stride = (width + 3) & ~3;
        px.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    }
    uint8_t* Row(int y) { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const uint8_t* Row(int y) const {
        return px.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    }
    // Sets a sample when (x, y) lies inside the buffer.
    void Plot(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) Row(y)[x] = v;
    }
};

// Text reaches the backend as code page 936 bytes; the backend converts at its boundary and drops bytes
// that form no character.
class TextBackend {
  public:
    virtual ~TextBackend() = default;
    // (sum of the advances, ascent + descent) of the unrotated text, in pixels.
    virtual Size TextExtent(const LogFont& font, std::string_view text) = 0;
    // Draws the text white (255) on what lies there, samples 0 or 255 only, with the text's top-left at (x,
    // y), rotated counter-clockwise about that point by the font's escapement.
    virtual void DrawText(const LogFont& font, std::string_view text, int x, int y, GreyImage& target) = 0;
    // The face that draws the font: its own, or the installed one standing in when it is missing.
    virtual std::string FaceInUse(const LogFont& font) { return font.face; }
};

// Rotates a sample buffer counter-clockwise by angle (radians) about its top-left corner and lays its white
// samples into target at (x, y), nearest-neighbour. Shared by backends that draw unrotated first.
void BlitRotated(const GreyImage& src, double angle, int x, int y, GreyImage& target);

} // namespace glyphorn

// 24-bit bitmaps (bytes B, G, R a pixel, rows top-down) with a canvas: brush, font, fills, clipped copies and
// picture drawing. Pixels outside a bitmap are never read or written.
#pragma once

#include "tools/fontcreator/textbackend.h"

#include <cstdint>
#include <vector>

namespace glyphorn {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// 0x00BBGGRR colours; a colour with the top byte set (a system colour of the old platform) resolves to black.
inline uint32_t ResolveColor(uint32_t c) {
    return (c & 0xFF000000u) ? 0u : c;
}
inline uint8_t RedOf(uint32_t c) {
    return static_cast<uint8_t>(ResolveColor(c));
}
inline uint8_t GreenOf(uint32_t c) {
    return static_cast<uint8_t>(ResolveColor(c) >> 8);
}
inline uint8_t BlueOf(uint32_t c) {
    return static_cast<uint8_t>(ResolveColor(c) >> 16);
}
inline constexpr uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kWhite = 0xFFFFFF;

// An image with optional alpha: bytes B, G, R, A a pixel, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    bool has_alpha = false;
    std::vector<uint8_t> bgra;

    bool Empty() const { return width <= 0 || height <= 0; }
    void Reset(int w, int h, bool alpha);
    const uint8_t* Px(int x, int y) const { return bgra.data() + (static_cast<size_t>(y) * width + x) * 4; }
    uint8_t* Px(int x, int y) { return bgra.data() + (static_cast<size_t>(y) * width + x) * 4; }
    bool operator==(const Picture&) const = default;
};

enum class BrushStyle { Solid, Clear };

struct Brush {
    uint32_t color = kWhite;
    BrushStyle style = BrushStyle::Solid;
};

class Bitmap24;

class Canvas {
  public:
    explicit Canvas(Bitmap24& bmp) : bmp_(&bmp) {}
    Brush brush;
    LogFont font; // a fresh canvas draws black text

    Bitmap24& Target() { return *bmp_; }
    const Bitmap24& Target() const { return *bmp_; }
    Rect ClipRect() const;
    // Fills r (clipped) with the brush colour; a clear brush fills nothing.
    void FillRect(const Rect& r);
    // Copies the area of dst's size at (x, y) of this canvas into dst at (0, 0); pixels of dst whose source
    // lies outside this canvas are left as they are.
    void CopyAreaTo(int x, int y, Bitmap24& dst) const;
    // Copies src whole onto this canvas at (x, y), clipped.
    void CopyFrom(const Bitmap24& src, int x, int y);
    // Draws a picture at (x, y), compositing pixels with alpha over what lies below.
    void Draw(int x, int y, const Picture& pic);
    // Stretches an opaque picture into r, nearest-neighbour; alpha is ignored.
    void StretchDraw(const Rect& r, const Picture& pic);

  private:
    Bitmap24* bmp_;
};

class Bitmap24 {
  public:
    explicit Bitmap24(int w = 0, int h = 0);
    Bitmap24(const Bitmap24& o);
    Bitmap24& operator=(const Bitmap24& o);

    int Width() const { return w_; }
    int Height() const { return h_; }
    // New size; the kept area keeps its pixels, new pixels are white.
    void SetSize(int w, int h);
    uint8_t* Row(int y) { return px_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_) * 3; }
    const uint8_t* Row(int y) const {
        return px_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_) * 3;
    }
    uint32_t Pixel(int x, int y) const; // 0x00BBGGRR
    void SetPixel(int x, int y, uint32_t c);
    Canvas& GetCanvas() { return canvas_; }
    const Canvas& GetCanvas() const { return canvas_; }
    const std::vector<uint8_t>& Bytes() const { return px_; }

  private:
    int w_ = 0;
    int h_ = 0;
    std::vector<uint8_t> px_;
    Canvas canvas_{*this};
};

} // namespace glyphorn

/*
 * Stores images as byte arrays and draws into them through a canvas tied to its bitmap. A Canvas
 * holds a pointer to its Bitmap24, so fills, copies and picture drawing read the current size and
 * rows through it and stay right after SetSize has swapped the pixel buffer. The drawing methods
 * first cut the requested area down to the bitmap, then work row by row on the raw bytes. Draw and
 * StretchDraw read from a Picture, whose pixels take four bytes instead of three.
 */
#include "tools/fontcreator/bitmap.h"

#include <algorithm>

namespace glyphorn {

void Picture::Reset(int w, int h, bool alpha) {
    width = std::max(0, w);
    height = std::max(0, h);
    has_alpha = alpha;
    bgra.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // Every fourth byte is alpha, so a reset picture is opaque black.
    for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
}

Bitmap24::Bitmap24(int w, int h) {
    SetSize(w, h);
}

// canvas_ keeps its default initializer, which ties it to this bitmap. Copying the whole canvas
// would leave it pointing at o, so only the brush and font are taken over.
Bitmap24::Bitmap24(const Bitmap24& o) : w_(o.w_), h_(o.h_), px_(o.px_) {
    canvas_.brush = o.canvas_.brush;
    canvas_.font = o.canvas_.font;
}

Bitmap24& Bitmap24::operator=(const Bitmap24& o) {
    if (this != &o) {
        w_ = o.w_;
        h_ = o.h_;
        px_ = o.px_;
        canvas_.brush = o.canvas_.brush;
        canvas_.font = o.canvas_.font;
    }
    return *this;
}

void Bitmap24::SetSize(int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    if (w == w_ && h == h_ && !px_.empty()) return;
    std::vector<uint8_t> n(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 255);
    const int cw = std::min(w, w_), ch = std::min(h, h_);
    for (int y = 0; y < ch; ++y)
        std::copy_n(px_.data() + static_cast<size_t>(y) * w_ * 3, static_cast<size_t>(cw) * 3,
                    n.data() + static_cast<size_t>(y) * w * 3);
    px_.swap(n);
    w_ = w;
    h_ = h;
}

uint32_t Bitmap24::Pixel(int x, int y) const {
    const uint8_t* p = Row(y) + x * 3;
    return MakeColor(p[2], p[1], p[0]);
}

void Bitmap24::SetPixel(int x, int y, uint32_t c) {
    uint8_t* p = Row(y) + x * 3;
    p[0] = BlueOf(c);
    p[1] = GreenOf(c);
    p[2] = RedOf(c);
}

Rect Canvas::ClipRect() const {
    return Rect{0, 0, bmp_->Width(), bmp_->Height()};
}

void Canvas::FillRect(const Rect& r) {
    if (brush.style != BrushStyle::Solid) return;
    const int l = std::max(0, r.left), t = std::max(0, r.top);
    const int rr = std::min(bmp_->Width(), r.right), b = std::min(bmp_->Height(), r.bottom);
    const uint8_t bl = BlueOf(brush.color), g = GreenOf(brush.color), rd = RedOf(brush.color);
    for (int y = t; y < b; ++y) {
        uint8_t* p = bmp_->Row(y) + l * 3;
        for (int x = l; x < rr; ++x, p += 3) {
            p[0] = bl;
            p[1] = g;
            p[2] = rd;
        }
    }
}

void Canvas::CopyAreaTo(int x, int y, Bitmap24& dst) const {
    const Bitmap24& src = *bmp_;
    // With x = -3 the first three columns of dst have no source: x0 is 3, and column 3 of dst
    // takes column 0 of this canvas.
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(dst.Width(), src.Width() - x), y1 = std::min(dst.Height(), src.Height() - y);
    if (x1 <= x0) return;
    for (int dy = y0; dy < y1; ++dy)
        std::copy_n(src.Row(dy + y) + (x0 + x) * 3, static_cast<size_t>(x1 - x0) * 3, dst.Row(dy) + x0 * 3);
}

void Canvas::CopyFrom(const Bitmap24& src, int x, int y) {
    Bitmap24& dst = *bmp_;
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(src.Width(), dst.Width() - x), y1 = std::min(src.Height(), dst.Height() - y);
    // A negative width cast to size_t would become a huge count, so a copy that misses the bitmap
    // sideways ends here; one that misses it vertically just never enters the loop.
    if (x1 <= x0) return;
    for (int sy = y0; sy < y1; ++sy)
        std::copy_n(src.Row(sy) + x0 * 3, static_cast<size_t>(x1 - x0) * 3, dst.Row(sy + y) + (x0 + x) * 3);
}

void Canvas::Draw(int x, int y, const Picture& pic) {
    Bitmap24& dst = *bmp_;
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(pic.width, dst.Width() - x), y1 = std::min(pic.height, dst.Height() - y);
    for (int sy = y0; sy < y1; ++sy) {
        uint8_t* d = dst.Row(sy + y) + (x0 + x) * 3;
        for (int sx = x0; sx < x1; ++sx, d += 3) {
            const uint8_t* s = pic.Px(sx, sy);
            const int a = pic.has_alpha ? s[3] : 255;
            // Adding 127 rounds to the nearest value: s = 200 over d = 100 at a = 128 gives 38427
            // / 255 = 150. An alpha of 255 yields s exactly, and 0 leaves d.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
        }
    }
}

void Canvas::StretchDraw(const Rect& r, const Picture& pic) {
    if (pic.Empty() || r.Width() <= 0 || r.Height() <= 0) return;
    Bitmap24& dst = *bmp_;
    const int l = std::max(0, r.left), t = std::max(0, r.top);
    const int rr = std::min(dst.Width(), r.right), b = std::min(dst.Height(), r.bottom);
    for (int y = t; y < b; ++y) {
        // Measured from r.top and not from the clipped t, so clipping doesn't shift the picture:
        // with r from -10 to 10 and a picture 10 high, row 0 reads picture row 5. The product is
        // formed in 64 bits so that it can't overflow an int.
        const int sy = static_cast<int>(static_cast<int64_t>(y - r.top) * pic.height / r.Height());
        uint8_t* d = dst.Row(y) + l * 3;
        for (int x = l; x < rr; ++x, d += 3) {
            const int sx = static_cast<int>(static_cast<int64_t>(x - r.left) * pic.width / r.Width());
            const uint8_t* s = pic.Px(sx, sy);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

} // namespace glyphorn

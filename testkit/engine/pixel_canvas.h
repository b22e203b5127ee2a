// A small drawing surface for the placeholder pictures the testkit writes: boxes, gradients and text in the
// 3 x 5 pixel alphabet, saved as TGA or BMP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "testkit/engine/font_writer.h"
#include "testkit/engine/image_builder.h"

namespace tk {

struct Rgb {
    int r, g, b;
};

// A top-down picture of 1 (palette index), 3 (B, G, R) or 4 (premultiplied B, G, R, A) bytes a pixel.
class PixelCanvas {
  public:
    PixelCanvas(int w, int h, int bytes)
        : w_(w), h_(h), n_(bytes), px_(size_t(w) * size_t(h) * size_t(bytes), 0) {}

    void Put(int x, int y, Rgb c, int a = 255) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        uint8_t* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * size_t(n_)];
        if (n_ == 1) {
            p[0] = uint8_t(c.r);
            return;
        }
        const int m = n_ == 4 ? a : 255;
        p[0] = uint8_t(c.b * m / 255);
        p[1] = uint8_t(c.g * m / 255);
        p[2] = uint8_t(c.r * m / 255);
        if (n_ == 4) p[3] = uint8_t(a);
    }
    void Fill(int x, int y, int w, int h, Rgb c, int a = 255) {
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++) Put(i, j, c, a);
    }
    // A filled box with a two-pixel border of another colour.
    void Box(int x, int y, int w, int h, Rgb face, Rgb edge, int a = 255) {
        Fill(x, y, w, h, edge, a);
        Fill(x + 2, y + 2, w - 4, h - 4, face, a);
    }
    // Text in the 3 x 5 pixel alphabet, each pixel `scale` wide, one blank column between letters.
    void Text(int x, int y, int scale, const std::string& s, Rgb c) {
        for (size_t k = 0; k < s.size(); k++) {
            const uint8_t* rows = tk::PixelAlphabetRows(uint8_t(s[k]));
            if (!rows) continue;
            for (int j = 0; j < 5; j++)
                for (int i = 0; i < 3; i++)
                    if (rows[j] & (4 >> i))
                        Fill(x + int(k) * 4 * scale + i * scale, y + j * scale, scale, scale, c);
        }
    }
    // The width of a text in the 3 x 5 pixel alphabet at `scale`.
    static int TextW(const std::string& s, int scale) {
        return s.empty() ? 0 : int(s.size()) * 4 * scale - scale;
    }
    void Centred(int x, int y, int w, int h, int scale, const std::string& s, Rgb c) {
        Text(x + (w - TextW(s, scale)) / 2, y + (h - 5 * scale) / 2, scale, s, c);
    }
    void Gradient(Rgb top, Rgb bottom) {
        for (int y = 0; y < h_; y++)
            Fill(0, y, w_, 1,
                 {top.r + (bottom.r - top.r) * y / (h_ - 1), top.g + (bottom.g - top.g) * y / (h_ - 1),
                  top.b + (bottom.b - top.b) * y / (h_ - 1)});
    }
    ImageBytes Tga() const {
        TgaSpec s;
        s.width = w_;
        s.height = h_;
        s.bits = n_ * 8;
        s.topDown = true;
        s.pixels = px_;
        return BuildTga(s);
    }
    // A BMP; an 8-bit one with a grey ramp palette (or `palette` when given).
    ImageBytes Bmp(const ImageBytes& palette = {}) const {
        BmpSpec s;
        s.width = w_;
        s.height = h_;
        s.bits = n_ * 8;
        s.pixels = px_;
        if (n_ == 1) {
            s.palette = palette;
            if (s.palette.empty())
                for (int i = 0; i < 256; i++)
                    for (int k = 0; k < 4; k++) s.palette.push_back(uint8_t(k == 3 ? 0 : i));
        }
        return BuildBmp(s);
    }

  private:
    int w_, h_, n_;
    ImageBytes px_;
};

} // namespace tk

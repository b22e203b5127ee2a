/*
 * Measures and draws text by simple arithmetic: DrawText paints an upright mask of the text, one
 * box per character, and BlitRotated turns that mask onto the target. Split and Cell serve both
 * measuring and drawing, so for unregistered text the pen's steps add up to the mask's width.
 */
#include "tools/fontcreator/synthetic_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace glyphorn {

namespace {
struct Char {
    int code;
    bool wide;
};

// A lead byte without a valid trail byte is dropped alone and the next byte is looked at afresh:
// 81 20 gives just a space.
std::vector<Char> Split(std::string_view t) {
    std::vector<Char> out;
    for (size_t i = 0; i < t.size();) {
        const uint8_t b = static_cast<uint8_t>(t[i]);
        if (b >= 0x81 && b <= 0xFE && i + 1 < t.size()) {
            const uint8_t tr = static_cast<uint8_t>(t[i + 1]);
            if (tr >= 0x40 && tr <= 0xFE && tr != 0x7F) {
                out.push_back({b << 8 | tr, true});
                i += 2;
                continue;
            }
        }
        if (b >= 0x20 && b <= 0x7E) out.push_back({b, false});
        ++i;
    }
    return out;
}

int Cell(const LogFont& f) {
    return std::min(std::abs(f.height), 4000);
}
} // namespace

void BlitRotated(const GreyImage& src, double angle, int x, int y, GreyImage& target) {
    if (angle == 0) {
        for (int sy = 0; sy < src.height; ++sy)
            for (int sx = 0; sx < src.width; ++sx)
                if (src.Row(sy)[sx]) target.Plot(x + sx, y + sy, 255);
        return;
    }
    // Screen y grows downwards, so a counter-clockwise turn maps (u, v) to (u cos + v sin, -u sin + v cos).
    const double c = std::cos(angle), s = std::sin(angle);
    // Walks the target and maps each pixel's centre back into the source, so the turned image has
    // no holes. At 90 degrees the pixel just above (x, y) has dx 0.5 and dy -0.5, giving source
    // pixel (0, 0).
    for (int ty = 0; ty < target.height; ++ty) {
        for (int tx = 0; tx < target.width; ++tx) {
            const double dx = tx + 0.5 - x, dy = ty + 0.5 - y;
            const double u = dx * c - dy * s, v = dx * s + dy * c;
            const int sx = static_cast<int>(std::floor(u)), sy = static_cast<int>(std::floor(v));
            if (sx >= 0 && sy >= 0 && sx < src.width && sy < src.height && src.Row(sy)[sx])
                target.Row(ty)[tx] = 255;
        }
    }
}

Size SyntheticBackend::TextExtent(const LogFont& font, std::string_view text) {
    if (auto e = extents_.find(text); e != extents_.end()) return e->second;
    if (auto s = samples_.find(text); s != samples_.end()) return Size{s->second.width, s->second.height};
    const int d = Cell(font);
    int w = 0;
    for (const Char& c : Split(text)) w += c.wide ? d : d / 2;
    return Size{w, d};
}

void SyntheticBackend::DrawText(const LogFont& font, std::string_view text, int x, int y, GreyImage& target) {
    // Escapement counts tenths of a degree: 900 gives pi / 2.
    const double angle = font.escapement * std::numbers::pi / 1800.0;
    if (auto s = samples_.find(text); s != samples_.end()) {
        BlitRotated(s->second, angle, x, y, target);
        return;
    }
    const Size ext = TextExtent(font, text);
    // Nothing is drawn for an empty extent or one above 2^26 pixels; at height 4000 four wide
    // characters (64,000,000) still pass, five don't.
    if (ext.cx <= 0 || ext.cy <= 0 || static_cast<int64_t>(ext.cx) * ext.cy > (int64_t{1} << 26)) return;
    GreyImage img;
    img.Reset(ext.cx, ext.cy);
    const int d = Cell(font);
    int pen = 0;
    for (const Char& c : Split(text)) {
        const int w = c.wide ? d : d / 2;
        if (c.code != 0x20) {
            // inset from 1/8 of the cell plus 0-2 samples by code, so box edges fall inside sample blocks
            const int inset = d / 8 + c.code % 3;
            // Bold widens the box sideways only, clipped to its own cell: with d = 32 and an inset
            // of 4, a wide box spans columns 2 to 29 instead of 4 to 27.
            const int bold = font.weight >= 600 ? d / 16 : 0;
            for (int yy = inset; yy < d - inset; ++yy)
                for (int xx = inset - bold; xx < w - inset + bold; ++xx)
                    if (xx >= 0 && xx < w) img.Row(yy)[pen + xx] = 255;
        }
        pen += w;
    }
    BlitRotated(img, angle, x, y, target);
}

} // namespace glyphorn

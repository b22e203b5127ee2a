// Text drawn with a system font into a caller's pixel buffer: white glyphs on a black cell, as a plain
// text-out of the window system would write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::host {

struct SystemFont {
    std::string face; // UTF-8 family name; empty picks the system's fixed-pitch font
    int height = 16;  // pixel height of the cell
    int weight = 400; // 100-900 (400 normal, 700 bold)
};

// Draws utf8 with its cell's top-left corner at (x, y) into gap-free top-down rows of 24-bit (B, G, R) or
// 32-bit (B, G, R, A) pixels: the text's cell is filled black and the glyphs white, clipped to the buffer.
// Needs the window system (Init); false for a bad buffer, depth or height, or when it is not running.
bool DrawSystemText(std::uint8_t* pixels, int width, int height, int bits, const SystemFont& font, int x,
                    int y, std::string_view utf8);

} // namespace plat::host

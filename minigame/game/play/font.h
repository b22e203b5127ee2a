// The game's double-byte font "data/font.dat": a header of the glyph count, the glyph size and each glyph's
// code, then a picture container whose first entry holds the glyphs one after another, one coverage byte per
// pixel. One glyph at a time is copied into the alpha of a texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/cz20.h"
#include "platform/d3d/d3d.h"

class CFont : public CCz20File {
  public:
    static constexpr int kErrorUnreadable = 4;
    static constexpr int kErrorBadHeader = 6;

    CFont() = default;
    ~CFont() override;

    // Reads the header, the codes and the container's entries; -1 with the error state 4 (unreadable) or 6
    // (too short, no container magic, entries or compressed data past the end).
    int Open(const std::string& path) override;
    // Open, then the glyph image decoded into pixels; 0 or -1 (an image larger than its bytes could ever
    // produce is refused). The file's bytes are let go either way.
    int Load(const std::string& path);
    // Frees the codes, the code index and the pixels.
    void Clear() override;
    // The glyph of a code into the alpha of the texture's top-left corner (A8R8G8B8, A1R5G5B5, A4R4G4B4);
    // codes outside 0x8000-0x9FFF and 0xE000-0xF0FF draw glyph 0. -1 without glyphs, when the texture cannot
    // be locked or has another format.
    int DrawGlyph(int code, plat::d3d::Texture* texture);
    // The glyph number of a code (0 for a code outside both ranges).
    int GlyphOf(int code) const;

    int32_t glyphWidth = 0;
    int32_t glyphHeight = 0;
    int32_t glyphCount = 0;
    std::vector<uint16_t> codes;
    std::vector<uint16_t> glyphOfCode = std::vector<uint16_t>(16384, 0);
    std::vector<uint8_t> pixels;
    int32_t errorState = 0;
};

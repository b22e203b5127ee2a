// Latin text in the bitmap font "tex/ASCII.cz2": a list of textured quads, each with an optional drop
// shadow, drawn in one call; and the font's glyph tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/device.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/texture.h"

class CGameContext;

struct CAsciiRect {
    int16_t left, top, right, bottom;
};
struct CAsciiMetric {
    int16_t xOffset, yOffset, advance;
};

constexpr int kAsciiFirst = 0x21;
constexpr int kAsciiGlyphs = 97; // 0x21 .. 0x81
constexpr int kAsciiTextureSize = 256;
// Rectangles in the 256 x 256 texture and placement in the 32-pixel cell, by character - 0x21.
const CAsciiRect* AsciiRects();
const CAsciiMetric* AsciiMetrics();

struct CSpriteQuad {
    float xLeft, yTop, xRight, yBottom;
    float uLeft, vTop, uRight, vBottom;
    uint32_t colourTopLeft, colourTopRight, colourBottomLeft, colourBottomRight;
    uint8_t modulate; // 0: the colour is added to the texture's
    bool shadow;
};

// Flags of PutChar.
constexpr int kTextTight = 0x01; // the glyph's own width as advance, no x offset
constexpr int kTextRightToLeft = 0x02;
constexpr int kTextDouble = 0x04;
constexpr int kTextTriple = 0x08; // ignored with kTextDouble
constexpr int kTextNoShadow = 0x10;

class CSpriteList {
  public:
    CSpriteList() = default;
    virtual ~CSpriteList();
    CSpriteList(const CSpriteList&) = delete;
    CSpriteList& operator=(const CSpriteList&) = delete;

    // The pen after the character; bytes below 0x20 and above 0x81 draw nothing and leave the pen.
    int32_t PutChar(int ch, float x, float y, uint32_t topColour, uint32_t bottomColour, uint8_t modulate,
                    int flags);
    int32_t PutText(const std::string& text, float x, float y, uint32_t topColour, uint32_t bottomColour,
                    uint8_t modulate, int flags);
    // The digits right to left from x (the last digit at x), at most 8.
    int32_t PutNumber(int32_t value, float x, float y, uint32_t topColour, uint32_t bottomColour,
                      uint8_t modulate, int flags);
    // The shadows first, then the quads; nothing without a texture or quads.
    void Draw(CD3DDevice* device);
    // 0 when "tex/ASCII.cz2" was loaded (under the context's device lock), else -1.
    int32_t LoadAsciiTexture(CGameContext* context);
    void Clear() { quads.clear(); }

    std::vector<CSpriteQuad> quads;
    CSharedHandle<CTexture> texture;
};

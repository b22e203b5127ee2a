// The game's font: a picture container of glyphs with a number and three buffers of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/cz20.h"

class CFont : public CCz20File {
  public:
    CFont() = default;
    ~CFont() override = default;

    // Loads the glyphs; -1 when they could not be read.
    int Load(const std::string& path);

    int32_t glyphValue = 0;
    std::vector<uint8_t> buffers[3];
};

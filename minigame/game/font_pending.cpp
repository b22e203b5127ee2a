// The font has no glyphs yet; replaced by the font loader and its text drawing.
#include "minigame/game/font.h"

int CFont::Load(const std::string&) {
    return -1;
}

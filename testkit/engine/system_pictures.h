// Placeholder pictures of the system screens, laid out as the screens cut them and labelled readably: the
// menu's backdrop, panel sheet (cells of three 82-row looks, the side option's cells below the menu's),
// back button and character sheet (16 x 4 cells of ASCII 32-95, digits in the second row), the lists'
// backdrops, cell sheets, page buttons, newest mark, yes/no boxes and yes/no looks, and the level meter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testkit/engine/image_builder.h"

namespace tk {

// Every picture by file name ("sys0100.tga" ... "sys0350.tga", "t0310.bmp").
std::vector<std::pair<std::string, ImageBytes>> SystemScreenPictures();

// The character sheet's cell size: 14 x 15 (a 224 x 60 sheet).
constexpr int kSystemCharW = 14;
constexpr int kSystemCharH = 15;

} // namespace tk

// The mode sheet's 32-bit page (see blit_sheet_t32.cpp).
#pragma once

#include <string>

// Draws the page onto a 32-bit image, writes it converted to 24 bits as a BMP file at out and prints its
// legend; false when the file cannot be written.
bool ThirtyTwoBitPage(const std::string& out);

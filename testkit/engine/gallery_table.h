// Gallery table files ("grp\gallery.txt") for tests, fuzz seeds and the demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// Every row the engine does not know (3-11 and 13-139), one picture number each (5000 + row).
std::string FullGalleryTable();
// Seeds: a good table, and the refused kinds (no newline, NULs, 64 KiB + 1 bytes, 40-digit numbers,
// negative rows, eleven numbers, a row given twice).
std::vector<std::vector<uint8_t>> GalleryTableSeeds();

} // namespace tk

/*
 * Generates gallery tables as plain text, one line per row with the row number first, and turns
 * them into byte vectors for use as seeds.
 */
#include "testkit/engine/gallery_table.h"

namespace tk {

std::string FullGalleryTable() {
    std::string s = "# the rows the engine does not know\n";
    for (int r = 3; r < 140; r++)
        if (r != 12) s += std::to_string(r) + " " + std::to_string(5000 + r) + "\n";
    return s;
}

std::vector<std::vector<uint8_t>> GalleryTableSeeds() {
    // Copies by length, so embedded NULs survive. The NUL seed passes its size of 8 for the same
    // reason, and its literal is split so that "\0" does not absorb the following zeros as octal
    // digits.
    auto B = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::string big(64 * 1024 + 1, ' ');
    big[0] = '3';
    big[2] = '5';
    return {
        B(FullGalleryTable()),
        B("# comment\r\n3 2000 2001\n\n139\t100200 100205 # tall\n12 5000\n"),
        B("3 2000 2001"),
        B(std::string("3 20\0"
                      "00\n",
                      8)),
        B(big),
        B("3 1234567890123456789012345678901234567890\n"),
        B("-3 2000\n"),
        B("3 1 2 3 4 5 6 7 8 9 10 11\n"),
        B("3 2000\n3 2001\n"),
    };
}

} // namespace tk

// Glyph lists of arbitrary bytes: split as the generator does, every entry checked against the bound and the
// first one or two drawn into a 38-pixel cell at one of the four qualities.
#include "fuzz/fuzz.h"
#include "tools/fontcreator/generator.h"
#include "tools/fontcreator/synthetic_backend.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > glyphorn::kMaxListBytes) return 0; // refused whole by the reader
    const std::vector<std::string> entries =
        glyphorn::SplitList(std::string_view(reinterpret_cast<const char*>(data), size));
    if (entries.size() > glyphorn::kMaxListLines) return 0;
    glyphorn::Bitmap24 cell(38, 38);
    glyphorn::SyntheticBackend backend;
    glyphorn::TAAFontEx font(&cell.GetCanvas(), &backend);
    // The generator's high quality for one input in four, whose passes and samples cost the most, and each
    // of the lower qualities for one in four as well.
    font.SetQuality(glyphorn::TAAQuality(size % 4));
    cell.GetCanvas().font.height = 38;
    uint8_t row[19];
    // A share of each input is drawn: every pass of every character costs a high-quality mask. The first
    // entry is drawn, in the generator's three passes for one input in eight (the later passes blend onto
    // ink) and once for the others, and one input in eight draws the second entry as well.
    const size_t drawn = size % 8 == 1 ? 2 : 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].size() > glyphorn::kMaxEntryBytes) __builtin_trap();
        if (i >= drawn) continue;
        glyphorn::DrawPreviewText(font, entries[i], i == 0 && size % 8 == 0 ? 3 : 1, -9, 9);
        for (int y = 0; y < 38; ++y) glyphorn::PackRow(cell, y, 19, 38, row);
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto bytes = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return {
        bytes(""),
        bytes("\xb2\xe2\n\n\xd7\xd6\r\nA\r \n"),
        bytes(std::string(200, '\xb2') + "\r\r\r"),
        bytes(std::string("\x81\x7f\x00\xff\x80\n", 6)),
        bytes(std::string(5000, '\n')),
    };
}

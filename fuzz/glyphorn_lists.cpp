// Glyph lists of arbitrary bytes: split as the generator does and the first entries drawn into a 38-pixel
// cell.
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
    font.SetQuality(glyphorn::aqHigh);
    cell.GetCanvas().font.height = 38;
    uint8_t row[19];
    size_t drawn = 0;
    for (const std::string& e : entries) {
        if (e.size() > glyphorn::kMaxEntryBytes) __builtin_trap();
        // A bounded share of each input is drawn, the first entry in the generator's three passes and the
        // others once: every pass of every character costs a high-quality mask.
        if (++drawn > 4) break;
        glyphorn::DrawPreviewText(font, e, drawn == 1 ? 3 : 1, -9, 9);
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

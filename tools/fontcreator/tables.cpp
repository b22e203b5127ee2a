/*
 * Builds both lists in memory, one LF-ended line per glyph.
 */
#include "tools/fontcreator/tables.h"
#include "engine/script/text/glyphmap.h"
#include "platform/codepage/codepage.h"

namespace glyphorn {

std::string BuildFullTable() {
    std::string out;
    out.reserve(FNT_FULL_GLYPHS * 3);
    for (int g = 0; g < FNT_FULL_GLYPHS; ++g) {
        const int code = FNT_FullGlyphCode(g);
        if (code >= 0 && plat::cp::CharOf(plat::cp::CodePage::k936, static_cast<uint32_t>(code)) >= 0) {
            out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
        }
        // Written for skipped codes too, so a line's position stays equal to its glyph number.
        out.push_back('\n');
    }
    return out;
}

std::string BuildHalfTable() {
    std::string out;
    for (int c = 0x21; c <= 0x7E; ++c) {
        out.push_back(static_cast<char>(c));
        out.push_back('\n');
    }
    // The loop starts above 0x20, so the space is added here as the last entry.
    out += " \n";
    return out;
}

} // namespace glyphorn

/*
 * Converts between text files and lists of lines without interpreting the bytes, and derives .txt
 * names; a file read and written back ends up with CR LF throughout.
 */
#include "tools/scripteditor/textfile.h"

#include <cstdint>

#include "tools/scripteditor/fileio.h"

namespace penlode {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    bool open = false; // a line has started that no break has ended yet
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            open = false;
            // Takes CR LF as one break; otherwise "a\r\n\r\nb" would give three empty lines
            // between a and b instead of one.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
            open = true;
        }
    }
    if (open) lines.push_back(cur);
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
    std::vector<uint8_t> bytes;
    // On failure the caller's lines keep their old contents.
    if (!ReadWholeFile(path, bytes)) return false;
    lines = SplitLines(std::string(bytes.begin(), bytes.end()));
    return true;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines, plat::LinkRule links) {
    std::vector<uint8_t> bytes;
    for (const std::string& l : lines) {
        bytes.insert(bytes.end(), l.begin(), l.end());
        bytes.push_back('\r');
        bytes.push_back('\n');
    }
    return WriteWholeFile(path, bytes, links);
}

std::string TxtName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // A dot before the file name belongs to a directory: in "/data/v1.2/EV_0001" the dot is at 8
    // and the name starts at 11, so ".txt" is appended.
    if (dot == std::string::npos || dot < start) return path + ".txt";
    return path.substr(0, dot) + ".txt";
}

} // namespace penlode

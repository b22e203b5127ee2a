// Font file generation: the four output files, the glyph lists and the drawing of every listed character
// into a cell packed at four bits a pixel.
#pragma once

#include "tools/fontcreator/aafont.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glyphorn {

struct FontFileItem {
    const char* file;
    int glyph_size; // d
    int outline;    // o, also the int32 header of the ".fk0" files (0: no header)
    int cell;       // square cell in pixels, d + 2o
    int half_width; // half-width cell width: d / 2 made even, plus 2o
};

inline constexpr FontFileItem kFontFiles[4] = {
    {"font16.fd0", 16, 0, 16, 8},
    {"font16.fk0", 16, 1, 18, 10},
    {"font34.fd0", 34, 0, 34, 18},
    {"font34.fk0", 34, 2, 38, 22},
};

inline constexpr const char* kFullList = "gbk.tbl";
inline constexpr const char* kHalfList = "ascii.tbl";
inline constexpr size_t kMaxListBytes = 1u << 20;
inline constexpr size_t kMaxListLines = 65536;
inline constexpr size_t kMaxEntryBytes = 16;
inline constexpr uint64_t kGenerationSeed = 0x5EEDu;

// Splits a list's bytes into entries: lines end at CR LF, LF or CR, a last line without an end counts,
// nothing is trimmed, and each entry is cut to at most kMaxEntryBytes on a character boundary of code page
// 936.
std::vector<std::string> SplitList(std::string_view bytes);
// Reads a list file (a regular file, or a link to one); false with a message naming the file when it can't
// be read or is too large.
bool ReadList(const std::string& path, std::vector<std::string>* entries, std::string* error);

// Fills the renderer canvas with its brush, then draws the text `passes` times at (x, y) with a clear brush.
void DrawPreviewText(TAAFontEx& renderer, std::string_view text, int passes, int x, int y);

// Packs the pixels of a bitmap's row into bytes: low nibble the left pixel, 15 - red / 16; columns from
// `pixels` on are padding and written 0.
void PackRow(const Bitmap24& bmp, int y, int bytes, int pixels, uint8_t* out);

// Draws the text into `cell` as DrawPreviewText does on a canvas of the cell's size: `passes` times at
// (x, y), what falls outside the cell cut off. True when some ink (a pixel that would pack to a nibble
// above 0) fell outside and was cut. `sheet` is working space for a drawing larger than the cell; the
// renderer draws on `cell`'s or `sheet`'s canvas afterwards.
bool DrawCell(TAAFontEx& renderer, std::string_view text, int passes, int x, int y, Bitmap24& cell,
              Bitmap24& sheet);

// A font height with the text offsets that go with it.
struct Placement {
    int height = 0; // a cell height: the face's ascent and descent fill it
    int dx = 0;
    int dy = 0;
    bool operator==(const Placement&) const = default;
};

inline constexpr int kMaxOffset = 9; // the offsets the window offers: -9 to 9

// The height and offsets at which every entry of the lists, drawn by the renderer in its canvas's font (at
// that height) with its effect, lies whole in its cell of the item's file: the largest height (at most the
// glyph size) at which each drawing's box fits, and the offsets that centre the boxes in the cells. An
// outline file's glyphs are those of the plain file of its size, moved by the outline width into the
// middle of the larger cell, so that the rim and the glyph it belongs to match. The canvas's font is left
// as it was; without a canvas the answer is the glyph size at offset (o, o).
Placement FittingPlacement(TAAFontEx& renderer, int item, const std::vector<std::string>& full,
                           const std::vector<std::string>& half);

inline constexpr size_t kCutNamesKept = 5;

struct GenerateResult {
    bool ok = false;
    bool declined = false;              // cut glyphs were reported before writing, and not written
    std::string message;                // shown to the user when not ok
    int cut = 0;                        // glyphs that lost ink at the cell's edge
    std::vector<std::string> cut_names; // the first kCutNamesKept of them, their list entries (936)
};

struct GenerateHooks {
    std::function<void(const std::string& text)> status; // status panel text
    std::function<void(int percent)> progress;           // after each full-width entry: j * 100 / n
    std::function<void()> pump;                          // before each entry: let the window repaint
    std::function<bool()> cancelled;                     // before each entry: true stops, writing nothing
    // Once every glyph is drawn, before the file is written, when some lost ink at the cell's edge: true
    // writes the file all the same, false leaves it unwritten (the result says declined).
    std::function<bool(const GenerateResult& cuts)> write_cut;
};

// "n个字形在格子边缘被截去：“A”“m”…" (UTF-8) for a result with cut glyphs, else "".
std::string CutReport(const GenerateResult& r);

// Writes kFontFiles[item].file into folder from the two lists there, drawing each entry `passes` times at
// offset (dx, dy) with the renderer into its cell (DrawCell): full-width entries into c x c cells,
// half-width ones into cells of the half-width width, what falls outside cut off. Glyphs that lost ink
// that way are counted and the first ones named in the result, with the final status and a debug line; the
// write_cut hook decides first whether such a file is written. The
// file is written whole (a temporary file of a fresh name, created exclusively without following links, then
// a rename); a failure leaves the old file. Two empty lists are refused, with no file.
GenerateResult GenerateFontFile(int item, const std::string& folder, TAAFontEx& renderer, int passes, int dx,
                                int dy, const GenerateHooks& hooks = {});

} // namespace glyphorn

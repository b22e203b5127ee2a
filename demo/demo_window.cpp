// The message window's pictures ("grp") and the message fonts ("fon") of the demo.
//
// sys0000.tga (32-bit): the bar behind the window buttons, 30 pixels wide and as tall as the screen.
// sys0001.tga (32-bit): the button cells, four looks of 22 pixels side by side (disabled, normal, under the
// cursor, pressed), each button's rows at its source y; rows between buttons stay clear.
// sys0010.tga and sys0011.tga (palette): the line-end and page-end key-wait icons, 30 animation cells of
// 40 x 40 side by side on palette entry 0.
// Fonts 16 and 34, variant 0, with their outline files (widths 1 and 2), made by the font tool's generator.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "demo/demo.h"
#include "platform/codepage/codepage.h"
#include "platform/system/files.h"
#include "testkit/engine/image_builder.h"
#include "tools/fontcreator/ft_backend.h"
#include "tools/fontcreator/generator.h"
#include "tools/fontcreator/tables.h"

namespace {

constexpr int kScreenHeight = 600;
constexpr int kBarWidth = 30;
constexpr int kCellWidth = 22;
constexpr int kLooks = 4;
constexpr int kIconCell = 40;
constexpr int kIconCells = 30;

struct ButtonRows {
    int y, height;
};
// Source rows of the scroll-bar knob, the two history buttons, the six switches and the slider knob.
constexpr ButtonRows kButtons[] = {{0, 30},   {36, 36},  {77, 36},  {118, 20}, {141, 20},
                                   {164, 20}, {187, 20}, {210, 20}, {233, 20}, {257, 6}};
constexpr int kButtonSheetHeight = 263;
// A 5 x 5 mark on each button face, by role: older, newer, save, load, auto, skip, hide, side option.
constexpr char kMarks[8][5][6] = {
    {"..#..", ".###.", "#.#.#", "..#..", "..#.."}, {"..#..", "..#..", "#.#.#", ".###.", "..#.."},
    {".####", "#....", ".###.", "....#", "####."}, {"#....", "#....", "#....", "#....", "#####"},
    {".###.", "#...#", "#####", "#...#", "#...#"}, {"#..#.", ".#..#", "..#..", ".#..#", "#..#."},
    {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}, {".###.", "#...#", "#...#", "#...#", ".###."}};

// Premultiplied B, G, R, A.
void PutT(tk::ImageBytes& px, int width, int x, int y, int grey, int alpha) {
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    const int c = grey * alpha / 255;
    px[at] = px[at + 1] = px[at + 2] = uint8_t(c);
    px[at + 3] = uint8_t(alpha);
}

tk::ImageBytes Bar() {
    tk::TgaSpec s;
    s.width = kBarWidth, s.height = kScreenHeight, s.bits = 32, s.topDown = true;
    s.pixels.assign(size_t(s.width) * size_t(s.height) * 4, 0);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) PutT(s.pixels, s.width, x, y, x == 0 ? 160 : 40, 176);
    return tk::BuildTga(s);
}

tk::ImageBytes Buttons() {
    tk::TgaSpec s;
    s.width = kCellWidth * kLooks, s.height = kButtonSheetHeight, s.bits = 32, s.topDown = true;
    s.pixels.assign(size_t(s.width) * size_t(s.height) * 4, 0);
    const int face[kLooks] = {70, 150, 220, 255};
    for (const ButtonRows& b : kButtons) {
        for (int y = b.y; y < b.y + b.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const int cx = x % kCellWidth, look = x / kCellWidth;
                const bool edge = cx == 0 || cx == kCellWidth - 1 || y == b.y || y == b.y + b.height - 1;
                PutT(s.pixels, s.width, x, y, edge ? face[look] / 2 : face[look], 255);
            }
        }
    }
    for (int m = 0; m < 8; ++m) {
        const ButtonRows& b = kButtons[m + 1];
        const int top = b.y + (b.height - 5) / 2;
        for (int look = 0; look < kLooks; ++look)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x)
                    if (kMarks[m][y][x] == '#')
                        PutT(s.pixels, s.width, look * kCellWidth + 8 + x, top + y, face[look] / 4, 255);
    }
    return tk::BuildTga(s);
}

// A bouncing arrow (line end) or a pulsing square (page end) in palette entries 1-3.
tk::ImageBytes Icon(bool pageEnd) {
    tk::TgaSpec s;
    s.width = kIconCell * kIconCells, s.height = kIconCell, s.bits = 8, s.type = 1, s.topDown = true;
    // Map entries of 32 bits: entry 0 (around the mark) has alpha 0, so the alpha key leaves it out and the
    // mark stands on the window rather than on a black square.
    s.mapEntryBits = 32;
    s.map.assign(256 * 4, 0);
    const uint8_t bgra[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 200, 120, 255}, {160, 96, 40, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c) s.map[size_t(i) * 4 + size_t(c)] = bgra[i][c];
    s.pixels.assign(size_t(s.width) * size_t(s.height), 0);
    for (int cell = 0; cell < kIconCells; ++cell) {
        const int phase = cell < kIconCells / 2 ? cell : kIconCells - cell; // 0 .. 15 .. 1
        for (int y = 0; y < kIconCell; ++y) {
            for (int x = 0; x < kIconCell; ++x) {
                uint8_t v = 0;
                if (pageEnd) {
                    const int half = 6 + phase / 2, dx = x - 20, dy = y - 20;
                    const int m =
                        (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
                    if (m <= half) v = m >= half - 1 ? 3 : 2;
                } else {
                    const int top = 8 + phase / 2, row = y - top;
                    if (row >= 0 && row < 14) {
                        const int half = 13 - row, dx = x - 20;
                        if ((dx < 0 ? -dx : dx) <= half) v = (dx < 0 ? -dx : dx) >= half - 1 ? 3 : 1;
                    }
                }
                s.pixels[size_t(y) * size_t(s.width) + size_t(cell * kIconCell + x)] = v;
            }
        }
    }
    return tk::BuildTga(s);
}

bool Write(const std::string& path, const tk::ImageBytes& bytes) {
    if (plat::WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

namespace {

// The demo's fonts, made by the font tool's generator from an installed CJK face: every half-width
// character (the scripts' letters, digits and signs) and the full-width letters and digits (the hero's
// names); the other full-width glyphs are left as the generator leaves an empty entry.
bool GenerateFonts(const std::filesystem::path& fon, const std::filesystem::path& work) {
    std::string full;
    for (const std::string& line : glyphorn::SplitList(glyphorn::BuildFullTable())) {
        const std::string utf8 = plat::cp::ToUtf8(plat::cp::CodePage::k936, line);
        const bool used =
            utf8.size() == 3 && ((utf8 >= "０" && utf8 <= "９") || (utf8 >= "Ａ" && utf8 <= "Ｚ") ||
                                 (utf8 >= "ａ" && utf8 <= "ｚ"));
        full += (used ? line : std::string()) + "\n";
    }
    if (!plat::WriteWholeFile((work / glyphorn::kFullList).string(), full.data(), full.size())) return false;
    const std::string half = glyphorn::BuildHalfTable();
    if (!plat::WriteWholeFile((work / glyphorn::kHalfList).string(), half.data(), half.size())) return false;

    glyphorn::FreeTypeBackend backend;
    if (!backend.Ok()) {
        std::fprintf(stderr, "make_demo: the font library does not start\n");
        return false;
    }
    glyphorn::LogFont face;
    face.face = kDemoFontFace;
    face.charset = glyphorn::kCharsetGb2312;
    if (backend.FaceInUse(face).empty()) {
        std::fprintf(stderr, "make_demo: no font is installed for \"%s\" (./dev setup installs it)\n",
                     kDemoFontFace);
        return false;
    }
    for (int item = 0; item < 4; ++item) {
        const glyphorn::FontFileItem& f = glyphorn::kFontFiles[item];
        glyphorn::Bitmap24 screen(f.cell, f.cell);
        glyphorn::TAAFontEx renderer(&screen.GetCanvas(), &backend);
        renderer.SetQuality(glyphorn::aqHigh);
        face.height = f.glyph_size;
        screen.GetCanvas().font = face;
        // The outline files hold the rim behind the letters: the glyph blurred over a few passes, at the
        // offset that centres the plain glyph in the larger cell.
        int passes = 1;
        if (f.outline > 0) {
            renderer.Effect().SetBlur(100);
            passes = 2 * f.outline + 1;
        }
        const glyphorn::GenerateResult r =
            glyphorn::GenerateFontFile(item, work.string(), renderer, passes, f.outline, f.outline);
        if (!r.ok) {
            std::fprintf(stderr, "make_demo: %s: %s\n", f.file, r.message.c_str());
            return false;
        }
        std::error_code ec;
        std::filesystem::rename(work / f.file, fon / f.file, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo: cannot write %s: %s\n", (fon / f.file).string().c_str(),
                         ec.message().c_str());
            return false;
        }
    }
    return true;
}

} // namespace

bool DEMO_WriteWindowPictures(const std::string& root) {
    if (!plat::DirectoryExists(root + "/grp") && !plat::CreateDirectory(root + "/grp")) {
        std::fprintf(stderr, "make_demo: cannot create %s/grp\n", root.c_str());
        return false;
    }
    const std::string grp = root + "/grp/";
    return Write(grp + "sys0000.tga", Bar()) && Write(grp + "sys0001.tga", Buttons()) &&
           Write(grp + "sys0010.tga", Icon(false)) && Write(grp + "sys0011.tga", Icon(true));
}

bool DEMO_WriteFonts(const std::string& root) {
    namespace fs = std::filesystem;
    const fs::path fon = fs::path(root) / "fon";
    const fs::path work = fon / ".glyphorn";
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) {
        std::fprintf(stderr, "make_demo: cannot create %s\n", work.string().c_str());
        return false;
    }
    bool ok = false;
    try {
        ok = GenerateFonts(fon, work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
    }
    fs::remove_all(work, ec);
    return ok;
}

bool DEMO_WriteWindow(const std::string& root) {
    return DEMO_WriteWindowPictures(root) && DEMO_WriteFonts(root);
}

#include "testkit/engine/system_pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "testkit/engine/pixel_canvas.h"

namespace tk {
namespace {

using Canvas = PixelCanvas;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{24, 28, 48};
// The three looks of a button or panel: normal, under the cursor, pressed.
constexpr Rgb kFace[3] = {{70, 90, 150}, {110, 140, 220}, {200, 170, 80}};
constexpr Rgb kEdge[3] = {{30, 40, 80}, {230, 240, 255}, {255, 240, 160}};

ImageBytes Backdrop(const std::string& title, Rgb top, Rgb bottom) {
    Canvas c(800, 600, 3);
    for (int y = 0; y < 600; y++) {
        const Rgb row{top.r + (bottom.r - top.r) * y / 599, top.g + (bottom.g - top.g) * y / 599,
                      top.b + (bottom.b - top.b) * y / 599};
        c.Fill(0, y, 800, 1, row);
    }
    c.Text(24, 560, 3, title, kWhite);
    return c.Tga();
}

// Panel cells of 400 x 246, two across: the menu's four, then the side option's four 492 lower.
ImageBytes PanelSheet() {
    Canvas c(800, 984, 4);
    const char* labels[8] = {"SAVE",          "LOAD",       "WINDOW OFF",   "SIDE OPTION",
                             "BAR NEAR EDGE", "BAR ALWAYS", "BAR ON HOVER", "NO BAR"};
    for (int n = 0; n < 8; n++) {
        const int i = n % 4, x = (i % 2) * 400, y = (i / 2) * 246 + (n / 4) * 492;
        for (int look = 0; look < 3; look++) {
            c.Box(x, y + look * 82, 400, 82, kFace[look], kEdge[look], 224);
            c.Centred(x, y + look * 82, 400, 82, 5, labels[n], look == 2 ? kInk : kWhite);
        }
    }
    return c.Tga();
}

// Three states of 188 x 32 side by side.
ImageBytes ButtonRow(const std::string& label, int w, int h) {
    Canvas c(w * 3, h, 4);
    for (int look = 0; look < 3; look++) {
        c.Box(look * w, 0, w, h, kFace[look], kEdge[look]);
        c.Centred(look * w, 0, w, h, 3, label, look == 2 ? kInk : kWhite);
    }
    return c.Tga();
}

// 16 x 4 cells of ASCII 32-95.
ImageBytes CharacterSheet() {
    Canvas c(16 * kSystemCharW, 4 * kSystemCharH, 4);
    for (int ch = 33; ch <= 95; ch++) {
        const int cell = ch - 32, x = (cell % 16) * kSystemCharW, y = (cell / 16) * kSystemCharH;
        const std::string s(1, char(ch));
        // Black behind the white letter, so it reads over any picture.
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) c.Text(x + 2 + dx, y + 2 + dy, 2, s, {0, 0, 0});
        c.Text(x + 2, y + 2, 2, s, kWhite);
    }
    return c.Tga();
}

// Two columns of five 380 x 74 cells at ((c div 5) x 390, (c mod 5) x 76).
ImageBytes CellSheet(bool highlighted) {
    Canvas c(770, 378, 3);
    const Rgb face = highlighted ? Rgb{120, 150, 230} : Rgb{60, 70, 110};
    const Rgb edge = highlighted ? Rgb{240, 240, 255} : Rgb{30, 34, 60};
    for (int n = 0; n < 10; n++) {
        const int x = (n / 5) * 390, y = (n % 5) * 76;
        c.Box(x, y, 380, 74, face, edge);
        c.Fill(x + 16, y + 6, 80, 60, {20, 20, 30}); // where the thumbnail goes
        c.Text(x + 24, y + 30, 2, "EMPTY", {90, 90, 110});
    }
    return c.Tga();
}

// Page buttons 130 x 32: previous at y 0, next at 32, under the cursor 64 and 96, pressed 128 and 160.
ImageBytes PageButtons() {
    Canvas c(130, 192, 4);
    for (int look = 0; look < 3; look++)
        for (int b = 0; b < 2; b++) {
            const int y = look * 64 + b * 32;
            c.Box(0, y, 130, 32, kFace[look], kEdge[look]);
            c.Centred(0, y, 130, 32, 3, b == 0 ? "< PREV" : "NEXT >", look == 2 ? kInk : kWhite);
        }
    return c.Tga();
}

ImageBytes NewestMark() {
    Canvas c(56, 30, 4);
    c.Box(0, 0, 56, 30, {220, 60, 60}, {255, 220, 220});
    c.Centred(0, 0, 56, 30, 3, "NEW", kWhite);
    return c.Tga();
}

// The box drawn at (0, 246) of the darkened screen: a frame round the picked cell's copy at (25, 271) and
// the yes and no buttons at (461, 320) and (606, 320).
ImageBytes YesNoBox(const std::string& question) {
    Canvas c(800, 120, 4);
    c.Box(10, 10, 780, 100, {40, 46, 80}, {200, 210, 255}, 230);
    c.Fill(25, 25, 369, 64, {0, 0, 0}, 0);
    c.Text(461, 40, 3, question, kWhite);
    c.Box(461, 74, 130, 32, kFace[0], kEdge[0]);
    c.Centred(461, 74, 130, 32, 3, "YES", kWhite);
    c.Box(606, 74, 130, 32, kFace[0], kEdge[0]);
    c.Centred(606, 74, 130, 32, 3, "NO", kWhite);
    return c.Tga();
}

// Yes at x 0 and no at x 130; rows y 0 normal, 32 under the cursor, 64 pressed.
ImageBytes YesNoLooks() {
    Canvas c(260, 96, 4);
    for (int look = 0; look < 3; look++)
        for (int b = 0; b < 2; b++) {
            c.Box(b * 130, look * 32, 130, 32, kFace[look], kEdge[look]);
            c.Centred(b * 130, look * 32, 130, 32, 3, b == 0 ? "YES" : "NO", look == 2 ? kInk : kWhite);
        }
    return c.Tga();
}

// The level meter: a palette picture of 256 x 14, the bar (green to red) in rows 0-6, the peak mark in the
// first four columns of rows 7-13.
ImageBytes LevelMeter() {
    BmpSpec s;
    s.width = 256;
    s.height = 14;
    s.bits = 8;
    s.topDown = true;
    s.palette.assign(256 * 4, 0);
    for (int i = 0; i < 256; i++) {
        s.palette[size_t(i) * 4 + 0] = 32;               // B
        s.palette[size_t(i) * 4 + 1] = uint8_t(255 - i); // G
        s.palette[size_t(i) * 4 + 2] = uint8_t(i);       // R
    }
    s.palette[255 * 4 + 0] = s.palette[255 * 4 + 1] = s.palette[255 * 4 + 2] = 255;
    s.pixels.assign(256 * 14, 0);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 256; x++) s.pixels[size_t(y) * 256 + size_t(x)] = uint8_t(std::min(x, 254));
    for (int y = 7; y < 14; y++)
        for (int x = 0; x < 4; x++) s.pixels[size_t(y) * 256 + size_t(x)] = 255;
    return BuildBmp(s);
}

} // namespace

std::vector<std::pair<std::string, ImageBytes>> SystemScreenPictures() {
    return {
        {"sys0100.tga", Backdrop("SYSTEM MENU", {20, 30, 70}, {60, 20, 60})},
        {"sys0101.tga", Backdrop("SIDE OPTION", {20, 60, 50}, {20, 30, 70})},
        {"sys0110.tga", PanelSheet()},
        {"sys0111.tga", ButtonRow("BACK", 188, 32)},
        {"sys0200.tga", Backdrop("SAVE", {70, 30, 30}, {30, 20, 50})},
        {"sys0201.tga", CellSheet(false)},
        {"sys0202.tga", CellSheet(true)},
        {"sys0203.tga", PageButtons()},
        {"sys0210.tga", NewestMark()},
        {"sys0230.tga", CharacterSheet()},
        {"sys0250.tga", YesNoBox("SAVE HERE?")},
        {"sys0251.tga", YesNoLooks()},
        {"sys0300.tga", Backdrop("LOAD", {30, 50, 80}, {20, 20, 40})},
        {"sys0350.tga", YesNoBox("LOAD THIS?")},
        {"t0310.bmp", LevelMeter()},
    };
}

} // namespace tk

// The scene game's pictures are drawn here from simple shapes: two backgrounds, a rule image, a standing
// character, an overlay panel, the two petal sheets and the three lens-flare discs.
#include "testkit/engine/scene_game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/system/files.h"
#include "testkit/engine/image_builder.h"

namespace tk {
namespace {

constexpr int kW = 800, kH = 600;

struct Rgb {
    int r, g, b;
};

int Mix(int a, int b, int num, int den) {
    return a + (b - a) * num / den;
}

// A 24-bit picture whose colour is given per pixel.
template <class Colour> tk::ImageBytes Picture24(int w, int h, Colour colour) {
    tk::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = 24;
    s.topDown = true;
    s.pixels.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const Rgb c = colour(x, y);
            uint8_t* p = &s.pixels[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(c.b);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.r);
        }
    return tk::BuildBmp(s);
}

// A daytime sky over a meadow.
tk::ImageBytes FirstBack() {
    return Picture24(kW, kH, [](int x, int y) {
        if (y >= 430 + (x % 200 < 100 ? x % 100 : 100 - x % 100) / 10)
            return Rgb{70, Mix(150, 110, y - 430, 170), 60};
        return Rgb{Mix(70, 190, y, 430), Mix(130, 220, y, 430), Mix(210, 245, y, 430)};
    });
}

// An evening sky behind a dark hill.
tk::ImageBytes SecondBack() {
    return Picture24(kW, kH, [](int x, int y) {
        const int dx = x - 520;
        if (y > 380 + dx * dx / 900) return Rgb{40, 30, 50};
        return Rgb{Mix(60, 250, y, 600), Mix(40, 150, y, 600), Mix(110, 80, y, 600)};
    });
}

std::vector<uint8_t> GreyPalette() {
    std::vector<uint8_t> p;
    for (int i = 0; i < 256; i++) p.insert(p.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return p;
}

// The wipe's rule image: a diagonal ramp, so the new picture sweeps in from the top left.
tk::ImageBytes RuleImage() {
    tk::BmpSpec s;
    s.width = kW;
    s.height = kH;
    s.bits = 8;
    s.topDown = true;
    s.palette = GreyPalette();
    s.pixels.resize(size_t(kW) * kH);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) s.pixels[size_t(y) * kW + x] = uint8_t((x + y * 4 / 3) * 255 / (kW * 2));
    return tk::BuildBmp(s);
}

// A full-screen character picture: a figure in the middle, transparent around it.
tk::ImageBytes Character() {
    tk::TgaSpec s;
    s.width = kW;
    s.height = kH;
    s.bits = 32;
    s.topDown = true;
    s.pixels.assign(size_t(kW) * kH * 4, 0);
    auto put = [&](int x, int y, Rgb c) {
        uint8_t* p = &s.pixels[(size_t(y) * kW + x) * 4];
        p[0] = uint8_t(c.b);
        p[1] = uint8_t(c.g);
        p[2] = uint8_t(c.r);
        p[3] = 255;
    };
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const int hx = x - 400, hy = y - 210;
            const int half = 60 + (y - 290) / 3; // the dress widens downwards
            if (hx * hx + hy * hy < 62 * 62) {
                put(x, y,
                    hy < -20 || (hy < 30 && (hx < -45 || hx > 45)) ? Rgb{90, 50, 30} : Rgb{240, 205, 185});
            } else if (y >= 270 && y < 290 && hx > -20 && hx < 20) {
                put(x, y, Rgb{240, 205, 185}); // neck
            } else if (y >= 290 && hx > -half && hx < half) {
                put(x, y, (hx + 400) % 40 < 4 ? Rgb{40, 60, 130} : Rgb{60, 90, 180});
            }
        }
    return tk::BuildTga(s);
}

// The overlay: a framed panel with a row of coloured squares.
tk::ImageBytes Panel() {
    return Picture24(240, 100, [](int x, int y) {
        if (x < 4 || y < 4 || x >= 236 || y >= 96) return Rgb{250, 250, 250};
        if (y >= 30 && y < 70 && x >= 20 && x < 220 && (x - 20) % 50 < 40) {
            static const Rgb kSquares[4] = {{230, 60, 60}, {240, 200, 40}, {60, 180, 80}, {70, 110, 230}};
            return kSquares[(x - 20) / 50];
        }
        return Rgb{20, 30, 70};
    });
}

// A petal sheet: 8-bit pink petals in the cells the weather effect cuts out, with an alpha plane (the
// engine's alpha-and-trim fields mark it).
struct Cell {
    int x, y, w, h, k;
};
tk::ImageBytes PetalSheet(int w, int h, const std::vector<Cell>& cells) {
    tk::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = 8;
    s.topDown = true;
    s.reserved1 = 1;
    s.xPels = uint32_t(w) << 16;
    s.yPels = uint32_t(h) << 16;
    s.palette.assign(256 * 4, 0);
    const uint8_t pink[2][3] = {{200, 180, 255}, {170, 140, 240}}; // blue, green, red
    for (int i = 0; i < 2; i++)
        for (int c = 0; c < 3; c++) s.palette[(i + 1) * 4 + c] = pink[i][c];
    s.pixels.assign(size_t(w) * h, 0);
    s.alpha.assign(size_t(w) * h, 0);
    for (const Cell& c : cells) {
        // The petal turns as the animation goes on: its width follows a cosine of the frame.
        const double rx = std::max(1.0, (c.w / 2.0 - 1) * std::fabs(std::cos(c.k * 0.35)));
        const double ry = c.h / 2.0 - 1;
        for (int y = c.y; y < c.y + c.h && y < h; y++)
            for (int x = c.x; x < c.x + c.w && x < w; x++) {
                const double dx = (x - c.x - c.w / 2.0 + 0.5) / rx, dy = (y - c.y - c.h / 2.0 + 0.5) / ry;
                const double d = dx * dx + dy * dy;
                if (d >= 1.0) continue;
                const size_t at = size_t(y) * w + x;
                s.pixels[at] = d > 0.6 ? 2 : 1;
                s.alpha[at] = uint8_t(d > 0.8 ? 160 : 255);
            }
    }
    return tk::BuildBmp(s);
}

int Trunc(float factor, int k) {
    return int(double(factor) * double(k));
}

// Variants 3-5 of the petals.
tk::ImageBytes SmallPetals() {
    std::vector<Cell> cells;
    for (int k = 0; k < 23; k++) cells.push_back({30 * (k % 10), 20 * (k / 10), 30, 20, k});
    for (int k = 0; k < 20; k++) cells.push_back({20 * (k % 15), 15 * (k / 15) + 60, 20, 15, k});
    for (int k = 0; k < 17; k++) cells.push_back({10 * k, 90, 10, 10, k});
    return PetalSheet(300, 100, cells);
}

// Variants 0-2.
tk::ImageBytes LargePetals() {
    std::vector<Cell> cells;
    for (int k = 0; k < 23; k++) cells.push_back({40 * (k % 10), Trunc(26.666666f, k / 10), 40, 27, k});
    for (int k = 0; k < 20; k++) cells.push_back({Trunc(26.666666f, k % 15), 20 * (k / 15) + 80, 27, 20, k});
    for (int k = 0; k < 17; k++) cells.push_back({Trunc(13.333333f, k), 120, 13, 13, k});
    return PetalSheet(400, 133, cells);
}

// A lens-flare disc: a grey ramp by the distance from the centre, index 0 (left out) outside. `ring`
// gives a bright rim instead of a bright centre.
tk::ImageBytes FlareDisc(int size, bool ring) {
    tk::BmpSpec s;
    s.width = size;
    s.height = size;
    s.bits = 8;
    s.topDown = true;
    s.palette = GreyPalette();
    s.pixels.resize(size_t(size) * size);
    const double r = size / 2.0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
            double v = 0;
            if (d < 1.0)
                v = ring ? std::max(0.0, 1.0 - std::fabs(d - 0.8) * 5) * 0.8 + 0.15 : (1 - d) * (1 - d);
            s.pixels[size_t(y) * size + x] = uint8_t(std::min(255.0, v * 255));
        }
    return tk::BuildBmp(s);
}

bool Put(const std::string& path, const tk::ImageBytes& bytes, std::string* error) {
    if (plat::WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

} // namespace

SdtBuilder SceneGameScript() {
    SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("B", {-1, kSceneFirstBack / 10, kSceneFirstBack % 10});
    b.Cmd("WaitFrame", {30});
    b.Cmd("B", {kSceneRuleWipe, kSceneSecondBack / 10, kSceneSecondBack % 10, 60});
    b.Cmd("C", {kSceneCharacter, 1, 1, 1, 0, 128, 256, 40}); // kind 1: in from the left
    b.Cmd("SetBmp", {kSceneOverlaySlot, 1, "panel.bmp", 40, -1, "", -1, -1, ""});
    b.Cmd("SetBmpMove", {kSceneOverlaySlot, 16, 16});
    b.Cmd("SetSakura", {80, 0, 0});
    b.Cmd("WaitFrame", {150});
    b.Cmd("StopSakura");
    b.Cmd("WaitFrame", {30});
    b.Cmd("LF", {0, 0, 150});
    b.Cmd("WaitFrame", {160});
    b.Cmd("Q", {0, 8, 30, 0});
    SdtLabel rest = b.NewLabel();
    b.Bind(rest);
    b.Cmd("WaitFrame", {60});
    b.Op("Goto", {rest});
    return b;
}

bool WriteSceneGame(const std::string& root, std::string* error) {
    for (const char* sub : {"", "/bak", "/grp", "/sdt"}) {
        const std::string dir = root + sub;
        if (!plat::DirectoryExists(dir) && !plat::CreateDirectory(dir)) {
            if (error) *error = "cannot create " + dir;
            return false;
        }
    }
    try {
        const std::string bak = root + "/bak/", grp = root + "/grp/";
        if (!Put(bak + "b012000.bmp", FirstBack(), error) || !Put(bak + "b020000.bmp", SecondBack(), error) ||
            !Put(grp + "f0001.bmp", RuleImage(), error) || !Put(grp + "c00100001.tga", Character(), error) ||
            !Put(grp + "panel.bmp", Panel(), error) || !Put(grp + "sakura.bmp", SmallPetals(), error) ||
            !Put(grp + "sakura2.bmp", LargePetals(), error) ||
            !Put(grp + "e0000.bmp", FlareDisc(64, false), error) ||
            !Put(grp + "e0001.bmp", FlareDisc(64, true), error) ||
            !Put(grp + "e0002.bmp", FlareDisc(16, false), error))
            return false;
        const std::string script = root + "/sdt/" + kSceneGameScript;
        if (!SceneGameScript().WriteFile(script)) {
            if (error) *error = "cannot write " + script;
            return false;
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

} // namespace tk

// The demo's pictures, drawn from simple shapes: the first background of a new game (one dark colour), the
// two scene backgrounds, and the friend in two poses.
//
// Backgrounds are 800 x 600 24-bit BMP files in "bak" named "b%03d%1d%1d%1d.bmp" (place, time of day,
// weather, variant). The character pictures are 800 x 600 32-bit TGA files in "grp" whose alpha plane
// cuts the figure out. Their colours are straight: loading weighs each by alpha / 256, so an opaque pixel
// shows one step darker than stored, and the file holds each colour of the figure one step brighter.
#include <cstdio>
#include <exception>
#include <string>

#include "demo/demo.h"
#include "platform/system/files.h"
#include "testkit/engine/image_builder.h"

namespace {

constexpr int kW = 800, kH = 600;

int Mix(int a, int b, int num, int den) {
    return a + (b - a) * num / den;
}
DemoRgb MixRgb(DemoRgb a, DemoRgb b, int num, int den) {
    return {uint8_t(Mix(a.r, b.r, num, den)), uint8_t(Mix(a.g, b.g, num, den)),
            uint8_t(Mix(a.b, b.b, num, den))};
}
bool InDisc(int x, int y, int cx, int cy, int r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
}
bool InRect(int x, int y, int x0, int y0, int w, int h) {
    return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
}

// A 24-bit picture whose colour is given per pixel.
template <class Colour> tk::ImageBytes Background(Colour colour) {
    tk::BmpSpec s;
    s.width = kW, s.height = kH, s.bits = 24, s.topDown = true;
    s.pixels.resize(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const DemoRgb c = colour(x, y);
            uint8_t* p = &s.pixels[(size_t(y) * kW + x) * 3];
            p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
    return tk::BuildBmp(s);
}

// Morning in the park: a sky brightening towards the horizon, the sun, a row of trees on the skyline,
// then the flat lawn.
tk::ImageBytes MorningBack() {
    return Background([](int x, int y) {
        if (y >= kDemoGroundTop) return kDemoMorningGround;
        const int crown = (x + 30) % 160 - 80; // a tree every 160 pixels
        if (y >= kDemoGroundTop - 40 && crown > -6 && crown < 6) return DemoRgb{96, 64, 40};
        if (InDisc(x, y, x - crown, kDemoGroundTop - 70, 46)) return DemoRgb{50, 118, 60};
        if (InDisc(x, y, 640, 110, 50)) return DemoRgb{255, 236, 170};
        return MixRgb(DemoRgb{90, 150, 225}, DemoRgb{225, 235, 245}, y, kDemoGroundTop);
    });
}

// The school corridor: a pale wall with a row of windows, a dark skirting line, then the flat floor.
tk::ImageBytes IntervalBack() {
    return Background([](int x, int y) {
        if (y >= kDemoGroundTop) return kDemoIntervalGround;
        if (y >= kDemoGroundTop - 12) return DemoRgb{80, 60, 50};
        const int pane = x % 200;
        if (y >= 80 && y < 300 && pane >= 40 && pane < 160) {
            if (pane == 99 || pane == 100 || y == 190) return DemoRgb{230, 230, 225};
            return MixRgb(DemoRgb{120, 180, 235}, DemoRgb{200, 225, 245}, y - 80, 220);
        }
        return MixRgb(DemoRgb{236, 228, 206}, DemoRgb{214, 204, 180}, y, kDemoGroundTop);
    });
}

// The stored value of a channel an opaque pixel shows as v (v * 255 / 256 rounded down gives v back).
uint8_t Brighter(uint8_t v) {
    return uint8_t(v < 255 ? v + 1 : 255);
}

// The friend: hair and face, a neck, arms at her sides (the second pose waves one), and the dress.
tk::ImageBytes Friend(DemoRgb dress, bool waving) {
    tk::TgaSpec s;
    s.width = kW, s.height = kH, s.bits = 32, s.topDown = true;
    s.pixels.assign(size_t(kW) * kH * 4, 0);
    const DemoRgb skin = {240, 205, 185}, hair = {90, 50, 30}, eyes = {40, 30, 30};
    const DemoRect& d = kDemoDress;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const DemoRgb* c = nullptr;
            if (InRect(x, y, d.x, d.y, d.w, d.h)) {
                c = &dress;
            } else if (InDisc(x, y, 400, 250, 56)) {
                const bool eye = InDisc(x, y, 380, 255, 5) || InDisc(x, y, 420, 255, 5);
                c = eye ? &eyes : y < 222 || (y < 280 && (x < 356 || x > 444)) ? &hair : &skin;
            } else if (InRect(x, y, 386, 300, 28, d.y - 300)) {
                c = &skin; // neck
            } else if (InRect(x, y, d.x - 22, d.y + 10, 22, 180)) {
                c = &skin; // left arm
            } else if (waving ? InRect(x, y, d.x + d.w, d.y - 110, 22, 120)
                              : InRect(x, y, d.x + d.w, d.y + 10, 22, 180)) {
                c = &skin; // right arm, raised in the second pose
            }
            if (!c) continue;
            uint8_t* p = &s.pixels[(size_t(y) * kW + x) * 4];
            p[0] = Brighter(c->b), p[1] = Brighter(c->g), p[2] = Brighter(c->r), p[3] = 255;
        }
    return tk::BuildTga(s);
}

bool Put(const std::string& path, const tk::ImageBytes& bytes) {
    if (plat::WriteWholeFile(path, bytes.data(), bytes.size())) return true;
    std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
    return false;
}

std::string BackName(int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "b%03d%1d%1d%1d.bmp", number / 10, 0, 0, number % 10); // morning, clear
    return name;
}
std::string CharacterName(int32_t pose) {
    char name[32];
    std::snprintf(name, sizeof name, "c%03d%05d.tga", kDemoCharacter, pose);
    return name;
}

bool MakeFolders(const std::string& root) {
    for (const char* sub : {"/bak", "/grp"}) {
        const std::string dir = root + sub;
        if (!plat::DirectoryExists(dir) && !plat::CreateDirectory(dir)) {
            std::fprintf(stderr, "make_demo: cannot create %s\n", dir.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

bool DEMO_WriteFirstBackground(const std::string& root) {
    try {
        return MakeFolders(root) &&
               Put(root + "/bak/" + BackName(0), Background([](int, int) { return kDemoFirstBackColour; }));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return false;
    }
}

bool DEMO_WritePictures(const std::string& root) {
    if (!DEMO_WriteFirstBackground(root)) return false;
    try {
        const std::string bak = root + "/bak/", grp = root + "/grp/";
        return Put(bak + BackName(kDemoMorningBack), MorningBack()) &&
               Put(bak + BackName(kDemoIntervalBack), IntervalBack()) &&
               Put(grp + CharacterName(kDemoMorningPose), Friend(kDemoMorningDress, false)) &&
               Put(grp + CharacterName(kDemoIntervalPose), Friend(kDemoIntervalDress, true));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return false;
    }
}

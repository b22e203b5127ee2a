// The demo's moving pictures: the corridor's companion sprite (a butterfly beating its wings beside the
// background) and a short streamed animation of a swinging bell that the interval plays before its text.
//
// The sprite image is a 32-bit TGA whose alpha plane cuts the three wing positions out; it is drawn
// through that plane. The bell is 8-bit frames, each with its palette, packed with the archive encoder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/system/files.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/stream_writer.h"

namespace {

constexpr int kPositions = 3;

// One wing position: two wings as ellipses either side of a thin body; `open` is 0..kPositions - 1, the
// wings narrowing as they close. Colours are stored one step brighter, as loading weighs them by alpha.
void Butterfly(std::vector<uint8_t>& pixels, int stride, int x0, int open) {
    const int s = kDemoButterflySize, c = s / 2;
    const int rx = 20 - 7 * open, ry = 18;
    for (int y = 0; y < s; y++)
        for (int x = 0; x < s; x++) {
            const int dx = std::abs(x - c), dy = y - c;
            const bool body = dx <= 1 && std::abs(dy) < 16;
            const int wx = dx - rx / 2 - 1;
            const bool wing = rx > 0 && wx * wx * ry * ry + dy * dy * rx * rx / 4 < rx * rx * ry * ry / 4;
            if (!body && !wing) continue;
            uint8_t* p = &pixels[(size_t(y) * stride + size_t(x0 + x)) * 4];
            p[0] = uint8_t(std::min(255, kDemoButterflyColour.b + 1));
            p[1] = uint8_t(std::min(255, kDemoButterflyColour.g + 1));
            p[2] = uint8_t(std::min(255, kDemoButterflyColour.r + 1));
            p[3] = 255;
        }
}

tk::ImageBytes ButterflyImage() {
    tk::TgaSpec t;
    t.width = kDemoButterflySize * kPositions;
    t.height = kDemoButterflySize;
    t.bits = 32;
    t.topDown = true;
    t.pixels.assign(size_t(t.width) * t.height * 4, 0);
    for (int i = 0; i < kPositions; i++) Butterfly(t.pixels, t.width, i * kDemoButterflySize, i);
    return tk::BuildTga(t);
}

// Patterns 0-2 show one position each at the butterfly's place; the animation opens and closes the
// wings: 0, 1, 2, 1, and the scene plays it for ever.
std::vector<uint8_t> CompanionSprite(int screenW, int screenH) {
    tk::AniSpec s;
    for (int i = 0; i < kPositions; i++) {
        tk::AniPart part;
        part.image = 0;
        part.key = -2; // through the alpha plane
        part.sx = int16_t(i * kDemoButterflySize);
        part.sy = 0;
        part.w = part.h = int16_t(kDemoButterflySize);
        part.x = int16_t(kDemoButterfly.x - screenW / 2);
        part.y = int16_t(kDemoButterfly.y - screenH / 2);
        tk::AniPattern pattern;
        pattern.parts.push_back(part);
        s.patterns.push_back(pattern);
    }
    tk::AniSeq flap;
    for (int p : {0, 1, 2, 1}) flap.ops.push_back(tk::Show(uint16_t(p), uint16_t(kDemoButterflyTicks)));
    flap.ops.push_back(tk::End());
    s.animations.push_back(flap);
    s.images = {kDemoCompanionImage};
    return tk::BuildAni(s);
}

// The bell: a disc hanging from a cord whose angle swings with the frame, on a dark blue ground.
std::vector<uint8_t> BellStream() {
    const int w = kDemoStreamRect.w, h = kDemoStreamRect.h;
    tk::StreamSpec s;
    s.width = w;
    s.height = h;
    s.rate = uint8_t(kDemoStreamFps);
    std::vector<uint8_t> palette(1024, 0);
    const auto set = [&palette](int i, DemoRgb c) {
        palette[size_t(i) * 4] = c.b;
        palette[size_t(i) * 4 + 1] = c.g;
        palette[size_t(i) * 4 + 2] = c.r;
    };
    set(0, {20, 24, 60});
    set(1, kDemoBellColour);
    set(2, {200, 200, 210});
    for (int f = 0; f < kDemoStreamFrames; f++) {
        tk::StreamFrame frame;
        frame.palette = palette;
        frame.packed = true;
        frame.indices.assign(size_t(w) * h, 0);
        const double angle = 0.6 * std::sin(2.0 * M_PI * f / kDemoStreamFrames);
        const double len = 90.0, px = w / 2.0, py = 8.0;
        const double bx = px + len * std::sin(angle), by = py + len * std::cos(angle);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const double dx = x - bx, dy = y - by;
                uint8_t& p = frame.indices[size_t(y) * w + x];
                if (dx * dx + dy * dy < 30.0 * 30.0) {
                    p = 1;
                    continue;
                }
                // The cord: points near the segment from the pivot to the bell.
                const double t = ((x - px) * (bx - px) + (y - py) * (by - py)) / (len * len);
                if (t < 0 || t > 1) continue;
                const double cx = px + t * (bx - px) - x, cy = py + t * (by - py) - y;
                if (cx * cx + cy * cy < 2.0) p = 2;
            }
        s.frames.push_back(std::move(frame));
    }
    return tk::BuildStream(s);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || !plat::WriteWholeFile(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool DEMO_WriteAnimations(const std::string& root) {
    try {
        for (const std::string& dir : {root + "/grp", root + "/mov"}) {
            if (!plat::DirectoryExists(dir) && !plat::CreateDirectory(dir)) {
                std::fprintf(stderr, "make_demo: cannot create %s\n", dir.c_str());
                return false;
            }
        }
        return Write(root + "/grp/" + kDemoCompanionImage, ButterflyImage()) &&
               Write(root + "/grp/" + kDemoCompanionSprite, CompanionSprite(800, 600)) &&
               Write(root + "/mov/" + kDemoStreamMovie, BellStream());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return false;
    }
}

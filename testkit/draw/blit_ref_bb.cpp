// The 8-bit blitter's reference, written from the rules pixel by pixel.
#include "testkit/draw/blit_ref_bb.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/display/clip.h"

namespace tk {

namespace {

// Throws on a missing image or a cell outside it, so a wrong rectangle fails loudly instead of
// touching other memory.
uint8_t& At(BmpB& b, int x, int y) {
    if (!b.pixels || x < 0 || y < 0 || x >= b.width || y >= b.height)
        throw std::out_of_range("8-bit image access at (" + std::to_string(x) + ", " + std::to_string(y) +
                                ")");
    return b.pixels[size_t(y) * b.width + x];
}
uint8_t Get(const BmpB& b, int x, int y) {
    return At(const_cast<BmpB&>(b), x, y);
}

// 128 leaves base as it is, lower values scale it towards 0, higher ones move it towards 255. Base
// 100 gives 50 at light 64 and 177 at 192.
int Light(int light, int base) {
    return light < 128 ? base * light / 128 : base + (255 - base) * (light - 128) / 128;
}
// The same curve as Light, reduced to 5 bits; dividing by 1024 is 128 and 8 in one step. c = 200
// gives 12 at v = 64 and 25 at v = 128.
int Tone5(int c, int v) {
    v = std::clamp(v, 0, 255);
    return v < 128 ? c * v / 1024 : (c + (255 - c) * (v - 128) / 128) / 8;
}
int CubeIndex(int r5, int g5, int b5) {
    return r5 * 1024 + g5 * 32 + b5;
}

} // namespace

// pal holds 256 entries of four bytes: blue, green, red and one that is not read. The cube is
// filled first because the other tables look their colours up in it.
PaletteTablesBStore BuildPaletteTablesB(const uint8_t* pal) {
    PaletteTablesBStore t;
    t.palette.assign(pal, pal + 1024);
    t.cube.resize(32768);
    for (int r = 0; r < 32; r++)
        for (int g = 0; g < 32; g++)
            for (int b = 0; b < 32; b++) {
                int best = 0, bestD = 1 << 30;
                for (int i = 0; i < 256; i++) {
                    const int db = pal[4 * i] - b * 8, dg = pal[4 * i + 1] - g * 8,
                              dr = pal[4 * i + 2] - r * 8;
                    const int d = db * db + dg * dg + dr * dr;
                    // The strict comparison keeps the lowest index when several entries are
                    // equally near.
                    if (d < bestD) bestD = d, best = i;
                }
                t.cube[CubeIndex(r, g, b)] = uint8_t(best);
            }
    auto C = [&](int i, int k) { return int(pal[4 * i + k]); }; // k: 0 B, 1 G, 2 R
    auto cube = [&](int r5, int g5, int b5) { return t.cube[CubeIndex(r5, g5, b5)]; };
    t.blend.resize(32 * 65536);
    t.add.resize(65536);
    t.sub.resize(65536);
    t.light.resize(65536);
    for (int d = 0; d < 256; d++)
        for (int s = 0; s < 256; s++) {
            for (int k = 0; k < 32; k++) {
                // The weights add up to 32, so dividing by 256 both averages and reduces to 5
                // bits: k = 16 with 200 over 100 gives 4800 / 256 = 18. The target picks the row
                // of 256 and the source the column.
                auto m = [&](int c) { return (k * C(s, c) + (32 - k) * C(d, c)) / 256; };
                t.blend[size_t(k) * 65536 + d * 256 + s] = cube(m(2), m(1), m(0));
            }
            auto a = [&](int c) { return std::min(255, C(d, c) + C(s, c)) / 8; };
            auto u = [&](int c) { return std::max(0, C(d, c) - C(s, c)) / 8; };
            auto l = [&](int c) { return Light(C(s, c), C(d, c)) / 8; };
            t.add[d * 256 + s] = cube(a(2), a(1), a(0));
            t.sub[d * 256 + s] = cube(u(2), u(1), u(0));
            t.light[d * 256 + s] = cube(l(2), l(1), l(0));
        }
    return t;
}

void RefDrawBB(BmpB& dst, const BmpB& src, const DrawParamB& p0, const PaletteTablesB& t) {
    DrawParamB p = p0;
    if (p.width <= 0 || p.height <= 0) return;
    if (p.clip.kind == DrawClip::None) {
        // Summed in 64 bits, so a large position plus a size cannot overflow.
        auto in = [](int64_t a, int64_t n, int64_t size) { return a >= 0 && a + n <= size; };
        if (!(in(p.dx, p.width, dst.width) && in(p.dy, p.height, dst.height) &&
              in(p.sx, p.width, src.width) && in(p.sy, p.height, src.height)))
            p.clip = DrawClip::Of({0, 0, dst.width, dst.height});
    }
    if (p.clip.kind != DrawClip::None && !ClipRect(&p.dx, &p.dy, dst.width, dst.height, &p.sx, &p.sy,
                                                   src.width, src.height, &p.width, &p.height, p.clip.Ptr()))
        return;
    // Comes after clipping, so a draw that is clipped away leaves the target's palette alone, but
    // before the pixel check, so images without pixels still pass it on.
    if (dst.palette && src.palette) std::memcpy(dst.palette, src.palette, 1024);
    if (!dst.pixels || !src.pixels) return;
    // The low 16 bits choose the mode and the high ones the level: 0x0080000B is mode 11 at level
    // 128.
    const int mode = int(p.modeWord & 0xFFFF), level = std::min(int(p.modeWord >> 16), 256);
    const bool tables = t.Complete();
    const bool neutral = p.r == 128 && p.g == 128 && p.b == 128;
    auto keyed = [&](int s) { return p.colourKey >= 0 && p.colourKey <= 255 && s == p.colourKey; };
    // f(target index, source index) -> new target index, or -1 to leave it; the source cell mirrored.
    auto cells = [&](uint32_t flags, auto f) {
        for (int i = 0; i < p.height; i++)
            for (int j = 0; j < p.width; j++) {
                // Mirroring reads from the far end of the clipped source: with sx = 10 and width
                // 4, column 0 comes from x = 13.
                const int x = (flags & 0x10) ? p.sx + p.width - 1 - j : p.sx + j;
                const int y = (flags & 0x20) ? p.sy + p.height - 1 - i : p.sy + i;
                uint8_t& d = At(dst, p.dx + j, p.dy + i);
                const int v = f(d, Get(src, x, y));
                if (v >= 0) d = uint8_t(v);
            }
    };
    auto copy = [&](uint32_t flags) {
        if (neutral) {
            cells(flags, [&](int, int s) { return keyed(s) ? -1 : s; });
            return;
        }
        if (t.palette && t.cube) {
            cells(flags, [&](int, int s) {
                if (keyed(s)) return -1;
                const uint8_t* e = t.palette + 4 * s;
                return int(t.cube[CubeIndex(Tone5(e[2], p.r), Tone5(e[1], p.g), Tone5(e[0], p.b))]);
            });
            return;
        }
        // Without tables the tint goes into the target's palette instead, which recolours the
        // whole image and not just the rectangle; the indices are then copied unchanged.
        if (dst.palette) {
            const int v[3] = {std::clamp(p.b, 0, 255), std::clamp(p.g, 0, 255), std::clamp(p.r, 0, 255)};
            for (int i = 0; i < 256; i++)
                for (int k = 0; k < 3; k++)
                    dst.palette[4 * i + k] = uint8_t(Light(v[k], dst.palette[4 * i + k]));
        }
        cells(flags, [&](int, int s) { return keyed(s) ? -1 : s; });
    };
    auto table = [&](const uint8_t* T) {
        // With incomplete tables this is a plain keyed copy and T is not read, which is why mode
        // 11 may pass null.
        if (!tables) {
            cells(0, [&](int, int s) { return keyed(s) ? -1 : s; });
            return;
        }
        cells(0, [&](int d, int s) { return keyed(s) ? -1 : int(T[d * 256 + s]); });
    };
    switch (mode) {
    case 1:
        table(t.add);
        return;
    case 3:
        table(t.sub);
        return;
    case 5:
        table(t.light);
        return;
    case 11:
        if (level == 0) return;
        if (level == 256) {
            copy(0);
            return;
        }
        // Level 128 picks blend table 16, an even mix. Levels 1 to 7 pick table 0, where the
        // source has no weight but the target colour still goes through the cube.
        table(tables ? t.blend + size_t(level / 8) * 65536 : nullptr);
        return;
    case 256:
        if (!neutral) return;
        // Converts source colours to the nearest index in the cube. The colour key is ignored
        // here, so every cell is written.
        cells(0, [&](int, int s) {
            if (!tables || !src.palette) return s;
            const uint8_t* e = src.palette + 4 * s;
            return int(t.cube[CubeIndex(e[2] / 8, e[1] / 8, e[0] / 8)]);
        });
        return;
    default:
        // The one path that passes the flags on; the modes above draw unmirrored.
        copy(p.flags);
        return;
    }
}

} // namespace tk

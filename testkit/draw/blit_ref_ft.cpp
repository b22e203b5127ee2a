// Reference model of the 32-bit-source blitter onto 24-bit targets.
#include "testkit/draw/blit_ref_ft.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "engine/display/tables.h"

namespace tk {

// Pixels are four bytes each, rows without padding. The test throws before a pointer is formed.
RefPixelT RefGetT(const BmpT& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) throw std::out_of_range("32-bit image read");
    const uint8_t* p = img.pixels + (size_t(y) * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Fills the image with about a third each of clear, opaque and partly transparent pixels, so tests
// meet all three alpha cases. The same seed gives the same picture.
void MixedAlphaT(BmpT* img, int w, int h, uint32_t seed, bool premultiplied) {
    IMG_CreateT(img, w, h);
    std::mt19937 g(seed);
    for (size_t i = 0; i < IMG_SizeT(img); i += 4) {
        const uint32_t kind = g() % 3;
        const int a = kind == 0 ? 0 : kind == 1 ? 255 : int(1 + g() % 254);
        // Premultiplied channels never exceed their alpha, and alpha 0 forces them to 0.
        for (int c = 0; c < 3; c++) img->pixels[i + c] = uint8_t(premultiplied ? g() % (a + 1) : g() % 256);
        img->pixels[i + 3] = uint8_t(a);
    }
}

// Recovers a straight colour from a premultiplied one: alpha 127 and value 50 give 50 * 256 / 128
// = 100. Adding 1 avoids dividing by zero, and the upper bound catches values larger than their
// alpha.
int RefUnmul(int a, int v) {
    return std::min(255, std::max(0, v * 256 / (a + 1)));
}

namespace {

int Sat(int x) {
    return std::min(x, 255);
}

bool Neutral(RefTone t) {
    return t.r == 128 && t.g == 128 && t.b == 128;
}

int LevelOf(RefTone t, int ch) {
    const int v = ch == 0 ? t.b : ch == 1 ? t.g : t.r;
    return std::clamp(v, 0, 255);
}

int Chan(const RefPixelT& s, int ch) {
    return ch == 0 ? s.b : ch == 1 ? s.g : s.r;
}

// Returns a reference, so the callers below can store a result straight into the target pixel.
uint8_t& Chan(RefPixel& d, int ch) {
    return ch == 0 ? d.b : ch == 1 ? d.g : d.r;
}

// One channel of a cell: d the target, s the source channel, a its alpha (255 for an opaque cell), l the
// brightness level, v the Mono value, L the level.
int Rule(int mode, int L, bool neutral, int l, int d, int s, int a, bool opaque, int v) {
    // A neutral tone bypasses RefLight altogether. In the Copy-like rules a neutral tone uses the
    // premultiplied channel as it is, while another tone divides alpha out, lights the colour and
    // multiplies alpha back in.
    auto lt = [&](int x) { return neutral ? x : RefLight(l, x); };
    switch (mode) {
    case 1:
        if (opaque) return Sat(d + lt(s));
        return Sat(d + (neutral ? s : RefMul(a, lt(s))));
    case 2:
        if (opaque) return RefDodge(d, lt(s));
        return RefDodge(d, neutral ? s : RefMul(a, lt(s)));
    case 3:
        if (opaque) return RefSub(d, lt(s));
        return RefSub(d, neutral ? s : RefMul(a, lt(s)));
    case 5:
        if (opaque) return RefLight(lt(s), d);
        // The light level drifts toward 128 as alpha falls: alpha 0 with a zero channel gives (256
        // - 0) >> 1 = 128.
        return RefLight(
            std::min(255, (neutral ? RefMul(a, s) : RefMul(a, lt(RefUnmul(a, s)))) + ((256 - a) >> 1)), d);
    case 9:
        if (opaque) return 255 - lt(s);
        // Inverting needs the straight colour, so alpha is divided out even with a neutral tone.
        return Sat(RefMul(255 - a, d) + RefMul(a, 255 - lt(RefUnmul(a, s))));
    case 11: {
        if (opaque) return Sat(RefMul(256 - L, d) + RefMul(L, lt(s)));
        // Level and alpha join into one weight for the target and for a toned colour. A neutral
        // premultiplied channel already holds its alpha and takes just L.
        const int a1 = RefMul(L, a);
        return Sat(RefMul(255 - a1, d) + (neutral ? RefMul(L, s) : RefMul(a1, lt(RefUnmul(a, s)))));
    }
    case 12:
        if (opaque) return lt(v);
        return Sat(RefMul(255 - a, d) + (neutral ? v : RefMul(a, lt(RefUnmul(a, v)))));
    default: // Copy and the modes drawn as Copy on the cells they select
        if (opaque) return lt(s);
        return Sat(RefMul(255 - a, d) + (neutral ? s : RefMul(a, lt(RefUnmul(a, s)))));
    }
}

// Splits the axis into bands of 16 whose steps start one later from band to band: 35 gives 2 + 3 =
// 5.
int BandStep(int v) {
    return v / 16 + v % 16;
}

} // namespace

// Settles the mode first, then clips, then walks the cells once: choose the cell, test the key,
// apply the rule. With spanOnly the dispatcher's level rules and the clip box are left out, and
// target and image alone bound the draw.
void RefDrawFT(BmpF& dst, const BmpT& src, const RefBlitFT& p, bool spanOnly) {
    int mode = p.mode;
    const int L = std::clamp(p.level, 0, 256);
    if (!spanOnly && (mode == 11 || mode == 13)) {
        if (L == 0) return;
        if (L == 256) mode = 0;
    }
    const bool spans[47] = {1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Modes without an entry in the table, and those above 40, draw as Copy.
    if (mode < 0 || mode > 40 || !spans[mode]) mode = 0;
    // The spans' own level rules.
    if ((mode == 11 || mode == 13 || mode == 14) && L == 0) return;
    // These tests repeat part of the dispatcher's rules because spanOnly bypasses those. Mono at
    // 256 has no grey left and Scatter at 0 has no offset row to use, so both turn into Copy.
    if ((mode == 11 || mode == 12 || mode == 13 || mode == 14) && L == 256) mode = 0;
    if (mode == 16 && L == 0) mode = 0;
    if (p.w <= 0 || p.h <= 0) return;

    ClipBox b = {0, 0, dst.width, dst.height};
    if (!spanOnly && p.clipKind != 1) {
        const ClipBox& c = p.clipKind == 0 ? ScreenClipBox : p.box;
        b = {std::max(b.left, c.left), std::max(b.top, c.top), std::min(b.right, c.right),
             std::min(b.bottom, c.bottom)};
    }
    const bool flipX = p.flags & 0x10, flipY = p.flags & 0x20;
    auto srcCol = [&](int j) { return flipX ? p.sx + p.w - 1 - j : p.sx + j; };
    auto srcRow = [&](int i) { return flipY ? p.sy + p.h - 1 - i : p.sy + i; };
    auto colIn = [&](int j) {
        const int x = p.dx + j, c = srcCol(j);
        return x >= b.left && x < b.right && c >= 0 && c < src.width;
    };
    auto rowIn = [&](int i) {
        const int y = p.dy + i, r = srcRow(i);
        return y >= b.top && y < b.bottom && r >= 0 && r < src.height;
    };
    // Each axis is an overlap of intervals, so the passing columns and rows form one run; the
    // scans find its start and then its end.
    int j0 = 0, i0 = 0;
    while (j0 < p.w && !colIn(j0)) j0++;
    while (i0 < p.h && !rowIn(i0)) i0++;
    if (j0 == p.w || i0 == p.h) return;
    int j1 = j0, i1 = i0;
    while (j1 < p.w && colIn(j1)) j1++;
    while (i1 < p.h && rowIn(i1)) i1++;
    const int w = j1 - j0, h = i1 - i0;

    const RefTone t = p.tone;
    const bool neutral = Neutral(t);
    auto extreme = [](int v) { return v == 0 || v == 255; };
    // Levels of 0 or 255 on all three channels make a solid fill in the tone's colour, without
    // reading the source. It comes after the level rules, so Blend at level 256 can fill as well.
    if (mode == 0 && !neutral && p.key == -1 && extreme(t.r) && extreme(t.g) && extreme(t.b)) {
        const ClipBox& s = ScreenClipBox;
        for (int i = 0; i < h; i++)
            for (int j = 0; j < w; j++) {
                const int x = p.dx + j0 + j, y = p.dy + i0 + i;
                // The fill keeps to the screen box even when clipping is switched off.
                if (x >= s.left && x < s.right && y >= s.top && y < s.bottom)
                    RefPut(dst, x, y, {uint8_t(t.b), uint8_t(t.g), uint8_t(t.r)});
            }
        return;
    }
    // A black tone leaves these three modes nothing to apply, so the target stays as it is.
    if ((mode == 1 || mode == 2 || mode == 3) && t.r == 0 && t.g == 0 && t.b == 0) return;

    // K is the threshold that band steps are compared with. Over 480 rows the steps reach at most
    // 29 + 15 = 44, so 46 exceeds them all: mode 36 at level 256 shows every such row and mode 35
    // at level 0 none.
    int K = 0;
    switch (mode) {
    case 35:
        K = (256 - L) * 46 / 256;
        break;
    case 36:
        K = L * 46 / 256;
        break;
    case 37:
        K = (256 - L) * 56 / 256;
        break;
    case 38:
        K = L * 56 / 256;
        break;
    case 39:
        K = (256 - L) * 36 / 256;
        break;
    case 40:
        K = L * 36 / 256;
        break;
    default:
        break;
    }
    // Positions count from the clipped corner, so the patterns start there and not at the
    // unclipped rectangle.
    auto selected = [&](int i, int j) {
        switch (mode) {
        case 13:
            return RefMeshDrawn(L, i, j) != 0;
        case 14:
            // L is 1..255 here, so L / 4 picks one of the tables 0 to 63, each repeated every 64
            // cells.
            return DrwTables->DitherCube[L / 4][i % 64][j % 64] != 0;
        case 35:
            return BandStep(i) >= K;
        case 36:
            return BandStep(i) < K;
        case 37:
            return BandStep(j) >= K;
        case 38:
            return BandStep(j) < K;
        case 39:
        case 40: {
            const int half = w / 2;
            if (j >= 2 * half) return false;
            // Distance from the nearer side: with w = 10, column 7 gives 9 - 7 = 2. With an odd
            // width the last column belongs to neither half and is left out above.
            const int e = j < half ? j : 2 * half - 1 - j;
            return mode == 39 ? BandStep(e) >= K : BandStep(e) < K;
        }
        default:
            return true;
        }
    };

    int r = 0; // Scatter's running byte
    for (int i = 0; i < h; i++) {
        const int y = p.dy + i0 + i;
        // Rows left out by the line pattern do not advance Scatter's running byte either.
        if (p.step > 0 && y % (p.step + 1) != p.phase) continue;
        for (int j = 0; j < w; j++) {
            if (!selected(i, j)) continue;
            const int x = p.dx + j0 + j;
            const int sc = srcCol(j0 + j), sr = srcRow(i0 + i);
            const RefPixelT s = RefGetT(src, sc, sr);
            const int value = s.b + 256 * s.g + 65536 * s.r;
            bool opaque = true, skip = false;
            // Modes 36 to 40 copy the raw colour without looking at key or alpha; mode 35 still
            // respects both.
            const bool blindsRaw = mode >= 36 && mode <= 40;
            if (blindsRaw) {
            } else if (p.key == -2) {
                skip = s.a == 0;
                opaque = s.a == 255;
            } else if (p.key != -1) {
                skip = value == p.key;
            }
            const bool mono = mode == 12;
            // Green counts twice, so the weights add up to 4 and white stays 255.
            const int g = (s.b + 2 * s.g + s.r) / 4;
            if (mode == 16) {
                const int64_t idx = int64_t(sr) * src.width + sc, total = int64_t(src.width) * src.height;
                const int64_t next = idx + (flipX ? -1 : 1);
                // Reads the third byte of the neighbour in walking direction, across row ends, and
                // takes 0 past either end of the image.
                const int rNext = next >= 0 && next < total ? src.pixels[next * 4 + 2] : 0;
                if (!skip) {
                    const int16_t* o = DrwTables->NoiseTable[std::min(L, 255)];
                    const int X = x + o[r & 255], Y = y + o[(r + 1) & 255];
                    // Landing places are tested against the target and not the clip box; those
                    // outside are dropped.
                    if (X >= 0 && Y >= 0 && X < dst.width && Y < dst.height) {
                        // Mixes with the pixel at the landing place, which an earlier cell may
                        // already have changed, so the order of cells matters.
                        RefPixel tp = RefGet(dst, X, Y);
                        for (int ch = 0; ch < 3; ch++) {
                            const int tc = Chan(tp, ch), sv = Chan(s, ch), l = LevelOf(t, ch);
                            const int lt = neutral ? sv : RefLight(l, sv);
                            int out;
                            if (opaque) {
                                out = Sat(RefMul(L, tc) + RefMul(256 - L, lt));
                            } else {
                                // Joins the source's share 256 - L with its alpha, as the target
                                // must give way by both.
                                const int a2 = RefMul(256 - L, s.a);
                                out = Sat(RefMul(255 - a2, tc) +
                                          (neutral ? RefMul(256 - L, sv)
                                                   : RefMul(a2, RefLight(l, RefUnmul(s.a, sv)))));
                            }
                            Chan(tp, ch) = uint8_t(out);
                        }
                        RefPut(dst, X, Y, tp);
                    }
                }
                if (p.key == -1)
                    r += 1 + i + (j + 1) + rNext;
                else if (p.key == -2)
                    r += (s.a != 0 ? 1 : 0) + i + (j + 1) + rNext;
                else if (!skip)
                    r += neutral ? 2 : 1;
                // Without a key or with alpha the step includes the position and the neighbour's
                // byte; with a colour key it is a fixed 1 or 2 and skipped cells add nothing. The
                // mask keeps the sum a valid index into the offset row.
                r &= 255;
                continue;
            }
            // Comes after Scatter because there skipped cells can still move the running byte.
            if (skip) continue;
            RefPixel d = RefGet(dst, x, y);
            // The band modes ignore the tone. Partial alpha in mode 35 adds the premultiplied
            // channel as it stands.
            if (mode >= 35 && mode <= 40) {
                if (blindsRaw || opaque) {
                    d = {s.b, s.g, s.r};
                } else {
                    for (int ch = 0; ch < 3; ch++)
                        Chan(d, ch) = uint8_t(Sat(RefMul(255 - s.a, Chan(d, ch)) + Chan(s, ch)));
                }
                RefPut(dst, x, y, d);
                continue;
            }
            for (int ch = 0; ch < 3; ch++) {
                // Level 0 gives the grey and higher levels bring the colour back; 256 has already
                // become Copy.
                const int v = mono ? std::min(255, RefMul(L, Chan(s, ch)) + RefMul(256 - L, g)) : 0;
                // A rule reads only the channel it replaces, so storing in place does not disturb
                // the next one.
                Chan(d, ch) =
                    uint8_t(Rule(mode, L, neutral, LevelOf(t, ch), Chan(d, ch), Chan(s, ch), s.a, opaque, v));
            }
            RefPut(dst, x, y, d);
        }
    }
}

} // namespace tk

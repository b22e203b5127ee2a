// Reference model of the palette-image blitter, written from the per-pixel rules as plain arithmetic.
#include "testkit/draw/blit_ref_fb.h"

#include "engine/blit/ripple.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace tk {

namespace {

using Colour = std::array<int, 4>; // B, G, R, fourth byte

// Pixels lie row after row with no padding, so the offset is y * w + x. The range test comes
// before the conversion to size_t, since a negative coordinate would otherwise turn into a huge
// offset.
size_t Index(int w, int h, int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) throw std::out_of_range("palette image access outside the image");
    return size_t(y) * size_t(w) + size_t(x);
}

int IndexAt(const BmpB& b, int x, int y) {
    return b.pixels[Index(b.width, b.height, x, y)];
}

// Uses the same layout as the index plane and does not test for a null plane; callers look at
// src.alpha first.
int AlphaPlaneAt(const BmpB& b, int x, int y) {
    return b.alpha[Index(b.width, b.height, x, y)];
}

// Entries are four bytes wide, so index i starts at byte 4 * i. The fourth byte serves as the
// pixel's alpha when the image has no alpha plane.
Colour OwnColour(const BmpB& b, int i) {
    if (i < 0 || i > 255) throw std::out_of_range("palette index");
    const uint8_t* e = b.palette + 4 * i;
    return {e[0], e[1], e[2], e[3]};
}

int Clamp(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

// Each channel has its own level. The fourth byte passes through unchanged because it may be read
// as alpha later.
Colour Tone(Colour c, RefTone t) {
    return {RefTonePal(t.b, c[0]), RefTonePal(t.g, c[1]), RefTonePal(t.r, c[2]), c[3]};
}

// Moves a colour toward its weighted grey (blue carries the largest weight).
Colour Grey(Colour c, int amount) {
    // An amount of 256, which Mono passes at level 0, is cut to 255, and 255 gives the pure grey;
    // 0 keeps the colour.
    const int l = Clamp(amount, 0, 255);
    // The weights add up to 256, so white stays 255. Pure blue gives 151 * 255 / 256 = 150.
    const int grey = (77 * c[2] + 28 * c[1] + 151 * c[0]) / 256;
    auto mix = [&](int v) { return (l * grey + (255 - l) * v) / 255; };
    return {mix(c[0]), mix(c[1]), mix(c[2]), c[3]};
}

// At 128 RefTonePal returns v * 128 / 128 = v, so a neutral tone lets the caller skip the palette
// pass.
bool Neutral(RefTone t) {
    return t.r == 128 && t.g == 128 && t.b == 128;
}

// One axis of the clip: the drawn indices 0..n-1 whose destination d0 + k lies in [lo, hi) and whose source
// (s0 + k, or s0 + n - 1 - k mirrored) lies in the image. Returns the first index and the count.
void AxisRange(int d0, int s0, int n, int lo, int hi, int image, bool mirrored, int* first, int* count) {
    // a and b are the first and last index that pass. Destination and source both move by one per
    // step, so the passing indices form a single run and b - a + 1 counts them. With d0 = -3, s0 =
    // 0, n = 10, box 0..8 and an image of 10, indices 3 to 9 pass: first 3, count 7. When none
    // passes, first is -1 and must not be used.
    int a = -1, b = -1;
    for (int k = 0; k < n; k++) {
        const int d = d0 + k;
        const int s = mirrored ? s0 + n - 1 - k : s0 + k;
        if (d >= lo && d < hi && s >= 0 && s < image) {
            if (a < 0) a = k;
            b = k;
        }
    }
    *first = a;
    *count = a < 0 ? 0 : b - a + 1;
}

// The mask wraps the angle, so callers may add offsets to a phase without reducing it first.
int Sine(int k) {
    // 4096 sin(2 pi k / 256), truncated toward zero.
    return int(4096.0 * std::sin(2.0 * 3.14159265358979323846 * (k & 255) / 256.0));
}

} // namespace

int RefTonePal(int level, int v) {
    const int l = Clamp(level, 0, 255);
    // Lower half: a straight scale toward black. Level 64 turns 200 into 100.
    if (l <= 128) return v * l / 128;
    // Upper half: moves v toward 255. Subtracting 127 rather than 128 makes level 255 the full
    // step of 128 / 128. Level 192 turns 100 into 100 + 155 * 65 / 128 = 178.
    return v + (255 - v) * (l - 127) / 128;
}

// Works in a fixed order: clip, settle the level cases that change the mode, build the working
// palettes, then run the mode's rule over the clipped rectangle. Modes 14 and 18 use the random
// list and cursor, mode 16 the scatter rows; the other modes do not touch rnd.
int RefDrawFB(BmpF& dst, const BmpB& src, const RefBlitFB& p, const RefRandomData& rnd) {
    // The clip: box (or the screen box) narrowed to the target; none is bounded by the target alone.
    ClipBox box = {0, 0, dst.width, dst.height};
    if (p.clipKind != 1) {
        const ClipBox c = p.clipKind == 2 ? p.box : ScreenClipBox;
        // Boxes reaching past the target are cut to it. A box whose edges end up crossed matches
        // no index in AxisRange, and the draw returns 0.
        box = {std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, dst.width),
               std::min(c.bottom, dst.height)};
    }
    // The ripple ignores the flags, also while clipping.
    const bool plain = p.mode == 20;
    // Bits 0x10 and 0x20 mirror the source, not the destination.
    const bool mx = !plain && (p.flags & 0x10), my = !plain && (p.flags & 0x20);
    int j0, w, i0, h;
    // The mirror is passed in because a cut on the left of the target then removes columns from
    // the right of the source.
    AxisRange(p.dx, p.sx, p.w, box.left, box.right, src.width, mx, &j0, &w);
    AxisRange(p.dy, p.sy, p.h, box.top, box.bottom, src.height, my, &i0, &h);
    // j0 and i0 may be -1 here, so this return has to come before the mappings below are used.
    if (w <= 0 || h <= 0) return 0;
    // Drawn pixel (i, j) of the clipped rectangle: its target place and its source pixel.
    auto tx = [&](int j) { return p.dx + j0 + j; };
    auto ty = [&](int i) { return p.dy + i0 + i; };
    // A mirrored axis counts back from the end of the full source rectangle, not of the clipped
    // one, so clipping does not shift the picture. With sx = 0, w = 10 and j0 = 3, the first drawn
    // column reads source column 6.
    auto su = [&](int j) { return mx ? p.sx + p.w - 1 - (j0 + j) : p.sx + j0 + j; };
    auto sv = [&](int i) { return my ? p.sy + p.h - 1 - (i0 + i) : p.sy + i0 + i; };

    int mode = p.mode;
    int L = p.level;
    // Level 0 leaves the target alone yet counts as drawn. Level 256 becomes Copy before the
    // palettes are built, so the colours are not scaled by the level below.
    if (mode == 11 || mode == 13) {
        L = Clamp(L, 0, 256);
        if (L == 0) return 1;
        if (L == 256) mode = 0;
    }

    // Working palettes: pal the one the spans draw with, pal2 the brightness-only colours of Blend.
    std::array<Colour, 256> pal, pal2;
    for (int i = 0; i < 256; i++) pal[i] = pal2[i] = OwnColour(src, i);
    // Modes 9, 11, 12 and 23 change the colours themselves and need this pass even with a neutral
    // tone.
    if (!Neutral(p.tone) || mode == 9 || mode == 11 || mode == 12 || mode == 23) {
        for (int i = 0; i < 256; i++) {
            const Colour own = OwnColour(src, i);
            if (mode == 12) {
                // The grey mix comes before the tone, so a coloured tone tints the grey. Level 256
                // gives amount 0 and keeps the colours.
                pal[i] = Tone(Grey(own, 256 - Clamp(L, 0, 256)), p.tone);
                continue;
            }
            pal[i] = pal2[i] = Tone(own, p.tone);
            // Inverts after the tone; the fourth byte stays as it was because it can stand for
            // alpha.
            if (mode == 9) pal[i] = {255 - pal[i][0], 255 - pal[i][1], 255 - pal[i][2], own[3]};
            // Scales by the level ahead of time. L is 1..255 here, so L >> 1 stays below 128 and
            // only darkens: L = 100 uses level 50 and turns 200 into 78. pal2 keeps the unscaled
            // colour for pixels with partial alpha.
            if (mode == 11) pal[i] = Tone(pal[i], {L >> 1, L >> 1, L >> 1});
            // Level 64 halves the colour; the tile loop of mode 23 adds this half to a weighted
            // target.
            if (mode == 23) pal[i] = Tone(pal[i], {64, 64, 64});
        }
    }

    const bool plane = src.alpha != nullptr;
    auto index = [&](int i, int j) { return IndexAt(src, su(j), sv(i)); };
    // The plane wins when there is one; otherwise alpha comes from the palette entry of the
    // pixel's index.
    auto alpha = [&](int i, int j) {
        return plane ? AlphaPlaneAt(src, su(j), sv(i)) : OwnColour(src, index(i, j))[3];
    };
    const bool alphaKey = p.key == -2 || p.key == -4;
    // The key is compared with the index, not the colour, so two entries of the same colour are
    // told apart. Negative keys and keys above 255 match nothing.
    auto keyedOut = [&](int i, int j) { return p.key >= 0 && p.key <= 255 && index(i, j) == p.key; };
    auto get = [&](int i, int j) { return RefGet(dst, tx(j), ty(i)); };
    // The casts keep the low eight bits, so a rule has to deliver values in 0..255 itself.
    auto put = [&](int i, int j, int b, int g, int r) {
        RefPut(dst, tx(j), ty(i), {uint8_t(b), uint8_t(g), uint8_t(r)});
    };
    // Per channel rule f(d, c, channel) on every drawn pixel.
    auto each = [&](auto f) {
        // Reads the target, runs the rule for the three channels and writes once. A rule returning
        // false leaves the whole pixel untouched, as nothing is stored before all channels are
        // done.
        for (int i = 0; i < h; i++)
            for (int j = 0; j < w; j++) {
                const RefPixel d = get(i, j);
                const int dd[3] = {d.b, d.g, d.r};
                int out[3];
                bool drawn = true;
                for (int ch = 0; ch < 3 && drawn; ch++) drawn = f(i, j, dd[ch], ch, &out[ch]);
                if (drawn) put(i, j, out[0], out[1], out[2]);
            }
    };
    auto colour = [&](int i, int j, int ch) { return pal[index(i, j)][ch]; };

    auto copy = [&] {
        each([&](int i, int j, int d, int ch, int* o) {
            const int c = colour(i, j, ch);
            if (keyedOut(i, j)) return false;
            // One-bit alpha: 129 and above draws the full colour, 128 and below leaves the target.
            if (p.key == -4) {
                *o = c;
                return alpha(i, j) > 128;
            }
            // Alpha 0 and 255 are handled apart from the mix, so a fully opaque pixel stores its
            // palette colour exactly.
            if (p.key == -2) {
                const int a = alpha(i, j);
                if (a == 0) return false;
                *o = a == 255 ? c : RefMul(255 - a, d) + RefMul(a, c);
                return true;
            }
            *o = c;
            return true;
        });
    };
    // Add, Dodge, Sub: the colour weighted by a partial alpha.
    auto arith = [&](auto op) {
        each([&](int i, int j, int d, int ch, int* o) {
            int c = colour(i, j, ch);
            if (keyedOut(i, j)) return false;
            // Both alpha keys behave alike here: -4 also weights the colour by alpha instead of
            // testing a threshold.
            if (alphaKey) {
                const int a = alpha(i, j);
                if (a == 0) return false;
                if (a != 255) c = RefMul(a, c);
            }
            *o = op(d, c);
            return true;
        });
    };
    // For rules that know only the index key. With an alpha key keyedOut is false throughout, so
    // all pixels of the rectangle are drawn.
    auto indexOnly = [&](auto op) {
        each([&](int i, int j, int d, int ch, int* o) {
            if (keyedOut(i, j)) return false;
            *o = op(d, colour(i, j, ch));
            return true;
        });
    };
    auto next = [&]() {
        // The cursor runs on freely and is reduced only for the lookup. Its 32-bit wrap falls on a
        // multiple of 65536, so the sequence continues without a jump.
        const int32_t v = rnd.list[*rnd.cursor % 65536u];
        ++*rnd.cursor;
        return v;
    };

    auto add = [&] { arith([](int d, int c) { return RefAdd(d, c); }); };
    switch (mode) {
    case 1:
        add();
        break;
    case 2:
        arith([](int d, int c) { return RefDodge(d, c); });
        break;
    case 3:
        arith([](int d, int c) { return RefSub(d, c); });
        break;
    case 5:
        each([&](int i, int j, int d, int ch, int* o) {
            const int c = colour(i, j, ch);
            if (keyedOut(i, j)) return false;
            *o = RefLight(c, d);
            if (!alphaKey) return true;
            const int a = alpha(i, j);
            if (a == 0) return false;
            // Partial alpha dims the colour before it is used as the light level. The target is
            // dimmed as well only when alpha comes from the palette entries.
            if (a != 255) *o = RefLight(RefLight(a, c), plane ? d : RefMul(a, d));
            return true;
        });
        break;
    case 6:
        // The arguments are the other way round from mode 5: the target is the level and the image
        // colour is what gets lit.
        indexOnly([](int d, int c) { return RefLight(d, c); });
        break;
    case 7:
        indexOnly([](int d, int c) { return std::max(d, c); });
        break;
    case 8:
        indexOnly([](int d, int c) { return std::min(d, c); });
        break;
    case 11:
        each([&](int i, int j, int d, int ch, int* o) {
            if (keyedOut(i, j)) return false;
            // Without an alpha key a pixel counts as opaque.
            const int a = alphaKey ? alpha(i, j) : 255;
            if (a == 0) return false;
            // pal already carries the level, so an opaque pixel needs a weight on the target
            // alone. Partial alpha instead joins level and alpha into m and takes pal2, or the
            // level would count twice.
            if (a == 255) {
                *o = RefMul(256 - L, d) + colour(i, j, ch);
            } else {
                const int m = RefMul(L, a);
                *o = RefMul(255 - m, d) + RefMul(m, pal2[index(i, j)][ch]);
            }
            return true;
        });
        break;
    case 13:
        each([&](int i, int j, int, int ch, int* o) {
            // The mesh is given positions within the clipped rectangle, so its pattern starts at
            // the first drawn pixel.
            if (keyedOut(i, j) || !RefMeshDrawn(L, i, j)) return false;
            *o = colour(i, j, ch);
            return true;
        });
        break;
    case 14:
    case 18:
        // With any key these modes draw nothing, leave the cursor where it is and still return 1.
        if (p.key != -1) break;
        for (int i = 0; i < h; i++)
            for (int j = 0; j < w; j++) {
                // One number is taken per pixel whether or not it is drawn, so the cursor moves by
                // w * h. The cast makes the remainder below non-negative.
                const uint32_t r = uint32_t(next());
                const Colour& c = pal[index(i, j)];
                if (mode == 14) {
                    // The low byte is 0..255, so level 0 draws no pixel and level 256 draws them
                    // all.
                    if (int(r & 255) < L) put(i, j, c[0], c[1], c[2]);
                } else {
                    // Picks a random darkening level between 128 - A and 128. Level 100 gives A =
                    // 50 and n from 78 to 128.
                    const int A = std::min(L, 256) / 2;
                    const int n = 128 - A + int(r % uint32_t(A + 1));
                    put(i, j, RefLight(n, c[0]), RefLight(n, c[1]), RefLight(n, c[2]));
                }
            }
        break;
    case 16: {
        if (L <= 0) {
            copy();
            break;
        }
        const int16_t* off = rnd.scatter[std::min(L, 255)];
        // t is carried from pixel to pixel and over row ends, so each offset depends on the pixels
        // before it and the walk must stay in this order.
        int t = 0;
        // The index byte after the pixel in the walk, by position in the image's rows; 0 outside the image.
        auto after = [&](int i, int j) {
            // The next pixel is found by position in the whole image: after column 9 of row 2 in
            // an image 10 wide comes position 30, column 0 of row 3. A mirrored walk steps back
            // instead.
            const long k = long(sv(i)) * src.width + su(j) + (mx ? -1 : 1);
            if (k < 0 || k >= long(src.width) * src.height) return 0;
            return IndexAt(src, int(k % src.width), int(k / src.width));
        };
        for (int i = 0; i < h; i++)
            for (int j = 0; j < w; j++) {
                const bool out = keyedOut(i, j);
                if (!out) {
                    const int x = tx(j) + off[t];
                    const int y = ty(i) + off[(t + 1) & 255];
                    // Tested against the target and not the clip box, so a scattered pixel may
                    // land outside the box. One that misses the target is dropped.
                    if (x >= 0 && y >= 0 && x < dst.width && y < dst.height) {
                        const Colour& c = pal[index(i, j)];
                        RefPut(dst, x, y, {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
                    }
                    // Advances for each pixel not keyed out, even when its landing place missed
                    // the target.
                    t += 1;
                }
                // The position joins the sum only without a key. The mask brings t back to 0..255
                // before it indexes the offset row again.
                t = (t + (p.key == -1 ? i + j + 1 : 0) + after(i, j)) & 255;
            }
        break;
    }
    case 17: {
        if (L <= 0) {
            add();
            break;
        }
        if (L >= 256) break;
        // Takes channel 0 of the toned colour above the threshold L; the resulting sum is added
        // equally to all three target channels.
        auto g = [&](int i, int j) { return std::max(pal[index(i, j)][0] - L, 0); };
        for (int i = 0; i < h; i++)
            for (int j = 0; j < w; j++) {
                int sum = 0;
                // The window holds 2 * L pixels, j - L to j + L - 1, and those outside the clipped
                // row count as 0 while the divisor stays the same. With L = 4 and a constant g of
                // 100, inner pixels get 100 and the first one 400 / 8 = 50.
                for (int k = j - L; k < j + L; k++)
                    if (k >= 0 && k < w) sum += g(i, k);
                const int v = sum / (2 * L);
                const RefPixel d = get(i, j);
                put(i, j, RefAdd(d.b, v), RefAdd(d.g, v), RefAdd(d.r, v));
            }
        break;
    }
    case 22:
    case 23: {
        if (mode == 22 && (L & 255) == 0) {
            copy();
            break;
        }
        // Tiles of the clipped rectangle, bounded by the shared scaled clipper, sampled nearest.
        const int tw = w / 8, th = h / 8;
        // The rectangle is cut into 8 x 8 tiles, so less than 8 pixels on either axis draws
        // nothing, and a remainder of w or h by 8 stays undrawn at the far edge.
        if (tw <= 0 || th <= 0) break;
        // The low byte of the level is the strength, the next byte the phase. Strength 255 gives a
        // sway of at most 39 columns and 29 rows.
        const int A = L & 255, P = (L >> 8) & 255;
        const int ax = A * 40 / 256, ay = A * 30 / 256;
        auto sway = [](int k, int a) { return Sine(k) * a / 4096; };
        // Subtracting the sway at the first edge pins that edge. A tile step is 32 of 256, so
        // eight tiles make a full turn and the last edge is pinned too.
        const int x0 = sway(P, ax), y0 = sway(P + 64, ay);
        const int dx = tx(0), dy = ty(0), sx = mx ? su(w - 1) : su(0), sy = my ? sv(h - 1) : sv(0);
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++) {
                const int ti = my ? 7 - i : i, tj = mx ? 7 - j : j;
                // The bottom of tile ti uses the same angle as the top of tile ti + 1, so
                // neighbouring tiles share their source edge.
                const int top = sway(P + 32 * ti + 64, ay) - y0, bottom = sway(P + 32 * ti + 96, ay) - y0;
                const int left = sway(P + 32 * tj, ax) - x0, right = sway(P + 32 * tj + 32, ax) - x0;
                const int S0 = tw + right - left, T0 = th + bottom - top;
                // A sway larger than the tile can turn its source inside out; such a tile is
                // skipped.
                if (S0 <= 0 || T0 <= 0) continue;
                int cx = sx + tj * tw + left, cy = sy + ti * th + top, cw = S0, ch = T0;
                // The scaled clipper works on the image reflected about the tile's source on a mirrored axis.
                if (mx) cx = src.width - cx - cw;
                if (my) cy = src.height - cy - ch;
                int ddx = dx + tj * tw, ddy = dy + ti * th, dw = tw, dh = th, fx = 0, fy = 0;
                if (!ClipRectZ(&cx, &cy, &cw, &ch, &ddx, &ddy, &dw, &dh, &fx, &fy, dst.width, dst.height,
                               src.width, src.height, &box))
                    continue;
                // Undoes the reflection, so cx and cy again address the image as stored.
                if (mx) cx = src.width - cx - cw;
                if (my) cy = src.height - cy - ch;
                // An exact doubling repeats each source pixel 2 x 2 from the clipped corner,
                // without the start remainders or the mirror.
                const bool twice = (p.key == -1 || p.key == -3) && mode == 22 && dw == 2 * cw && dh == 2 * ch;
                for (int y = 0; y < dh; y++)
                    for (int x = 0; x < dw; x++) {
                        int u, v;
                        if (twice) {
                            u = cx + x / 2;
                            v = cy + y / 2;
                        } else {
                            // Nearest sampling: with tw = 10, S0 = 12 and fx = 0, target column 5
                            // reads source offset 6.
                            const int du = (fx + x * S0) / tw, dv = (fy + y * T0) / th;
                            u = mx ? cx + cw - 1 - du : cx + du;
                            v = my ? cy + ch - 1 - dv : cy + dv;
                        }
                        const int idx = IndexAt(src, u, v);
                        if (p.key >= 0 && p.key <= 255 && idx == p.key) continue;
                        const int a =
                            p.key == -2 ? (plane ? AlphaPlaneAt(src, u, v) : OwnColour(src, idx)[3]) : 255;
                        if (a == 0) continue;
                        const RefPixel d = RefGet(dst, ddx + x, ddy + y);
                        const int dd[3] = {d.b, d.g, d.r};
                        int o[3];
                        for (int k = 0; k < 3; k++) {
                            // In mode 23 this colour is already halved, so an opaque pixel adds it
                            // to the target weighted by 128.
                            const int c = pal[idx][k];
                            if (mode == 22)
                                o[k] = a == 255 ? c : RefMul(255 - a, dd[k]) + RefMul(a, c);
                            else if (a == 255)
                                o[k] = RefMul(128, dd[k]) + c;
                            else
                                o[k] = RefMul(255 - RefMul(128, a), dd[k]) + RefMul(RefMul(128, a), c);
                        }
                        RefPut(dst, ddx + x, ddy + y, {uint8_t(o[0]), uint8_t(o[1]), uint8_t(o[2])});
                    }
            }
        break;
    }
    case 20: {
        // Cell rows of the coming parity; slopes of the field's clamped heights move each 2 x 2 block.
        const int parity = 1 - DRW_RippleFrameParity();
        const int FW = DRW_RippleFieldWidth(), FH = DRW_RippleFieldHeight();
        const int16_t* page = DRW_GetRippleBuf();
        auto at = [&](int r, int col) { return Clamp(page[r * DRW_RIPPLE_W + col], -256, 257); };
        // Clamped heights differ by at most 513, and 513 / 4 = 128 is then cut to 127.
        auto slope = [](int a, int b) { return Clamp((a - b) / 4, -128, 127); };
        // Leaves out the outermost cells, since each cell reads its four neighbours in the field.
        const int rows = std::min(h / 2, FH) - 2, cols = std::min(w / 2, FW) - 2;
        // Each cell copies a 2 x 2 block, and the clamps below need an upper bound of at least 0.
        if (src.width < 2 || src.height < 2) break;
        for (int r = 1; r <= rows; r++) {
            // One call draws every other cell row; the remaining rows keep their target pixels.
            if ((parity + r) % 2 == 0) continue;
            for (int col = 1; col <= cols; col++) {
                const int dy = slope(at(r - 1, col), at(r + 1, col)),
                          dx = slope(at(r, col - 1), at(r, col + 1));
                // The shifted cell is held inside the field first and the block inside the image
                // second, so steep slopes repeat edge pixels.
                const int v = Clamp(sv(0) + 2 * Clamp(r + dy, 0, FH - 1), 0, src.height - 2);
                const int u = Clamp(su(0) + 2 * Clamp(col + dx, 0, FW - 1), 0, src.width - 2);
                for (int y = 0; y < 2; y++)
                    for (int x = 0; x < 2; x++) {
                        const Colour& c = pal[IndexAt(src, u + x, v + y)];
                        put(2 * r + y, 2 * col + x, c[0], c[1], c[2]);
                    }
            }
        }
        break;
    }
    // Modes 9 and 12 end here too: their effect already sits in pal, so plain copying finishes
    // them.
    default:
        copy();
        break;
    }
    return 1;
}

} // namespace tk

// Reference model of the plain 24-bit blitter.
#include "testkit/draw/blit_ref_ff.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/system/crand.h"

namespace tk {

// The mask wraps the angle, negative values included. Angle 32 gives 2896 and angle 160 gives
// -2896, as truncation treats both signs alike.
int RefSine(int k) {
    return int(std::trunc(std::sin(2 * std::numbers::pi * (k & 255) / 256) * 4096));
}

namespace {

bool CopyMode(int mode) {
    return mode == 0 || mode == 10 || mode == 17 || mode == 21 || mode >= 47;
}

RefPixel Tone(RefTone t, RefPixel raw) {
    return {uint8_t(RefLight(t.b, raw.b)), uint8_t(RefLight(t.g, raw.g)), uint8_t(RefLight(t.r, raw.r))};
}

// The waves, written over the clipped rectangle they read from.
bool RefWave(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    const bool blend = p.mode == 27;
    // The low byte is the strength of the wave, the bits above it the phase.
    const int A = p.level & 0xFF, P = p.level >> 8;
    // A blend wave of strength 0 is a plain copy. The call back into RefDrawFFAll cannot loop,
    // because the mode is 0 by then.
    if (blend && A == 0) {
        RefBlitFF copy = p;
        copy.mode = 0;
        return RefDrawFFAll(dst, src, copy);
    }
    // Strength 255 leaves the target as it is, and true still reports the mode as handled.
    if (blend && A == 255) return true;

    // The clipped rectangle: destination columns and rows inside box, target and source image.
    ClipBox b = {0, 0, dst.width, dst.height};
    if (p.clipKind != 1) {
        const ClipBox& c = p.clipKind == 0 ? ScreenClipBox : p.box;
        b = {std::max(b.left, c.left), std::max(b.top, c.top), std::min(b.right, c.right),
             std::min(b.bottom, c.bottom)};
    }
    const bool flipX = p.flags & 0x10, flipY = p.flags & 0x20;
    auto srcCol = [&](int j) { return flipX ? p.sx + p.w - 1 - j : p.sx + j; };
    auto srcRow = [&](int i) { return flipY ? p.sy + p.h - 1 - i : p.sy + i; };
    // The ranges start inverted, so an axis on which nothing passes keeps j0 >= j1 and is caught
    // below.
    int j0 = p.w, j1 = 0, i0 = p.h, i1 = 0;
    for (int j = 0; j < p.w; j++) {
        const int x = p.dx + j, c = srcCol(j);
        if (x >= b.left && x < b.right && c >= 0 && c < src.width) j0 = std::min(j0, j), j1 = j + 1;
    }
    for (int i = 0; i < p.h; i++) {
        const int y = p.dy + i, r = srcRow(i);
        if (y >= b.top && y < b.bottom && r >= 0 && r < src.height) i0 = std::min(i0, i), i1 = i + 1;
    }
    if (j0 >= j1 || i0 >= i1) return true;
    const int w = j1 - j0, h = i1 - i0, W = src.width;
    const long long imagePixels = (long long)W * src.height;
    const int col0 = srcCol(j0);

    // The swing grows with the clipped width: 320 columns at strength 128 give 64 pixels.
    const int amp = w * A / 640;
    for (int i = 0; i < h; i++) {
        const int y = p.dy + i0 + i;
        // Goes by the target row, so the line pattern stays put when the rectangle moves or is
        // clipped.
        if (p.step > 0 && y % (p.step + 1) != p.phase) continue;
        // The wave makes 480 / 256 = 1.875 turns over the clipped height and starts a quarter turn
        // in, at its largest shift for phase 0.
        const int angle = (i * 480 / h + P + 64) % 256;
        int shift = RefSine(angle) * amp / 4096;
        // Only mode 26 turns the swing round with the mirror; mode 27 keeps its sign.
        if (!blend && flipX) shift = -shift;
        const long long t = (long long)i * W + shift;
        // Drops the whole row when the shifted span leaves a block of h rows. In row 0 a shift of
        // -5 gives t = -5 and the row is not drawn.
        if (!(0 <= t && t + w < (long long)h * W)) continue;
        // Pixel k of the read is pixel index first + k (first - k under 0x10) of the whole image, rows
        // following one another.
        const long long first = (long long)srcRow(i0 + i) * W + col0 + shift;
        // The span may run into a neighbouring image row, so its two ends are checked against the
        // image as a whole.
        const long long lo = flipX ? first - w + 1 : first, hi = flipX ? first : first + w - 1;
        if (lo < 0 || hi >= imagePixels) continue;
        for (int j = 0; j < w; j++) {
            const long long idx = flipX ? first - j : first + j;
            const RefPixel raw = RefGet(src, int(idx % W), int(idx / W));
            // The key is matched against the colour before the tone, with blue in the low byte.
            if (p.key != -1 && raw.b + 256 * raw.g + 65536 * raw.r == p.key) continue;
            const RefPixel s = Tone(p.tone, raw);
            const int x = p.dx + j0 + j;
            RefPixel out = s;
            if (blend) {
                const RefPixel d = RefGet(dst, x, y);
                // The strength is the target's share, so a stronger wave shows less of the source.
                out = {uint8_t(RefMul(A, d.b) + RefMul(256 - A, s.b)),
                       uint8_t(RefMul(A, d.g) + RefMul(256 - A, s.g)),
                       uint8_t(RefMul(A, d.r) + RefMul(256 - A, s.r))};
            }
            RefPut(dst, x, y, out);
        }
    }
    return true;
}

} // namespace

bool RefDrawFFAll(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    if (p.mode == 26 || p.mode == 27) return RefWave(dst, src, p);
    // 17 and 21 lie inside the effect range but draw as Copy, so they are let through to the
    // folding below.
    if ((p.mode >= 14 && p.mode <= 25 && p.mode != 17 && p.mode != 21) || (p.mode >= 28 && p.mode <= 46))
        return RefDrawFFEffect(dst, src, p);
    RefBlitFF q = p;
    if (CopyMode(q.mode)) q.mode = 0;
    // Levels past 256 reach the spans of Blend, Mono and Mesh, which hand them to Copy as they do 256.
    if ((q.mode == 11 || q.mode == 12 || q.mode == 13) && q.level >= 256) q.mode = 0;
    // After the folding only 0 to 13 have a rule; what is left outside, such as a negative mode,
    // is refused.
    if (q.mode < 0 || q.mode > 13) return false;
    return RefDrawFF(dst, src, q);
}

DrawParam RefParamFF(BmpF& dst, BmpF& src, const RefBlitFF& p) {
    const DrawClip clip = p.clipKind == 0   ? DrawClip::OfScreen()
                          : p.clipKind == 1 ? DrawClip::Off()
                                            : DrawClip::Of(p.box);
    // Drawn size and source size are the same pair, so the record asks for no scaling. Mode and
    // level share one word, the mode in the low 16 bits and the level above it.
    DrawParam q = DRW_MakeParamSimple(DRW_FMT_F, &dst, p.dx, p.dy, p.w, p.h, DRW_FMT_F, &src, p.sx, p.sy, p.w,
                                      p.h, p.tone.r, p.tone.g, p.tone.b, p.key, clip,
                                      uint32_t(p.mode & 0xFFFF) | uint32_t(p.level & 0xFFFF) << 16, p.flags);
    q.dstPt[1] = {p.fx, p.fy};
    q.mode2 = uint16_t(p.variant);
    q.progress = uint16_t(p.progress);
    return q;
}

// The first scope builds the tables and later ones reuse them. Putting the generator's state back
// keeps the sequence a test sees the same whether or not it was first.
ScopedBlitTables::ScopedBlitTables() : saved_(DrwTables) {
    static std::unique_ptr<DrawTables> built = [] {
        auto t = std::make_unique<DrawTables>();
        const uint32_t state = plat::CRandState();
        DRW_BuildTables(t.get());
        plat::SetCRandState(state);
        return t;
    }();
    DrwTables = built.get();
}

// Puts back the pointer found on entry, so nested scopes must end in reverse order.
ScopedBlitTables::~ScopedBlitTables() {
    DrwTables = saved_;
}

} // namespace tk

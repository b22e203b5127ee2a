// Palette files and tone curves.
#include "engine/shell/images/tone.h"

#include <algorithm>
#include <string>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/fil.h"
#include "platform/codepage/codepage.h"

namespace {

// Holds the current curve between load and free. The loader lets in only lengths 256, 768 and
// 1280, so an empty buffer means "no curve" and is what the apply calls test.
FilBuffer g_curve;

// File names are taken as code page 936 bytes and turned into UTF-8 for the debug messages; null
// gives an empty text.
std::string Shown(const char* text) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, text ? text : "");
}

// min(255, w * v >> 8) and min(255, v * 256 / (a + 1)): the drawing core's weight and divide tables.
inline int Weight(int w, int v) {
    // Weight 256 returns v unchanged, but weight 255 does not: 255 * 255 >> 8 is 254. That is why
    // ApplyTrue handles alpha 255 on its own path.
    return std::min(255, (v * w) >> 8);
}

// The weights add up to 256, so byte inputs give 0 to 255 and equal channels keep their value:
// 255, 255, 255 gives 255.
inline int Grey(int r, int g, int b) {
    return (77 * r + 28 * g + 151 * b) >> 8;
}

// The three channel maps of the current curve (red, green, blue), composed with the master for 1280 bytes.
struct Maps {
    uint8_t r[256], g[256], b[256];
};
// Needs a loaded curve: the switch takes every length other than 256 and 768 as 1280, so callers
// return on an empty buffer first.
Maps CurveMaps() {
    Maps m;
    const uint8_t* c = g_curve.data();
    for (int v = 0; v < 256; ++v) {
        switch (g_curve.size()) {
        case 256:
            m.r[v] = m.g[v] = m.b[v] = c[v];
            break;
        case 768:
            m.r[v] = c[v];
            m.g[v] = c[256 + v];
            m.b[v] = c[512 + v];
            break;
        default: // 1280
            // The channel map comes first and its result indexes the master at offset 0. With
            // c[266] = 40, red 10 becomes c[40].
            m.r[v] = c[c[256 + v]];
            m.g[v] = c[c[512 + v]];
            m.b[v] = c[c[768 + v]];
            break;
        }
    }
    return m;
}

// Grey step of T and F on one B, G, R triple.
inline void GreyStep(uint8_t* p, int level) {
    const int g = Grey(p[2], p[1], p[0]);
    // Same result as the general path, where Weight(256, g) is g and Weight(0, p[k]) is 0.
    if (level == 0) {
        p[0] = p[1] = p[2] = uint8_t(g);
        return;
    }
    // Each term is rounded down by itself, so the sum can be one lower than in CurveStep: level
    // 128 with grey and channel both 101 gives 50 + 50 = 100, where CurveStep gives 101.
    const int gw = Weight(256 - level, g);
    for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255, gw + Weight(level, p[k])));
}

// Grey and curve of H and B on one channel triple (r, g, b).
inline void CurveStep(int* c, int level, const Maps& m) {
    if (level != 256) {
        // Taken before the loop, because the loop overwrites the channels it is made from.
        const int g = Grey(c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k) c[k] = std::clamp((g * (256 - level) + level * c[k]) >> 8, 0, 255);
    }
    // The curve is applied to the greyed values, which must lie in 0 to 255 to index the maps.
    c[0] = m.r[c[0]];
    c[1] = m.g[c[1]];
    c[2] = m.b[c[2]];
}

} // namespace

int IMG_Exists(const char* name) {
    return FIL_DataExists(IMG_GetGrpDir(), name);
}

int IMG_LoadPalette(uint8_t* palette, const char* name) {
    if (!palette) return 0;
    FilBuffer buf;
    const int n = FIL_LoadData(IMG_GetGrpDir(), name, buf);
    if (n <= 0 || n > 768) return 0;
    // Whole entries only: a 100-byte file fills 33 entries, its last byte is ignored and entries
    // 33 to 255 keep their old colours.
    for (int i = 0; i < n / 3; ++i) {
        palette[i * 4 + 2] = buf[size_t(i) * 3];
        palette[i * 4 + 1] = buf[size_t(i) * 3 + 1];
        palette[i * 4 + 0] = buf[size_t(i) * 3 + 2];
    }
    return 1;
}

int IMG_LoadPaletteB(BmpB* bmp, const char* name) {
    return bmp ? IMG_LoadPalette(bmp->palette, name) : 0;
}

int IMG_SavePalette(const uint8_t* palette, const char* path) {
    if (!palette) return 0;
    uint8_t out[768];
    for (int i = 0; i < 256; ++i) {
        out[i * 3] = palette[i * 4 + 2];
        out[i * 3 + 1] = palette[i * 4 + 1];
        out[i * 3 + 2] = palette[i * 4];
    }
    // A partly written file counts as a failure. The path goes to FIL_WriteFile as given, while
    // loading looks in the graphics folder.
    return FIL_WriteFile(path, out, int(sizeof out)) == int(sizeof out) ? 1 : 0;
}

int IMG_SavePaletteB(const BmpB* bmp, const char* path) {
    return bmp ? IMG_SavePalette(bmp->palette, path) : 0;
}

int IMG_LoadToneCurve(const char* name) {
    // Freed before anything can fail, so a null name, a missing file or a wrong length leaves no
    // curve rather than the previous one.
    IMG_FreeToneCurve();
    if (!name) return 0;
    FilBuffer buf;
    const int n = FIL_LoadData(IMG_GetGrpDir(), name, buf);
    if (n <= 0) {
        DBG_Print("トーンカーブファイル[%s]がありません", Shown(name).c_str());
        return 0;
    }
    if (n == 256 || n == 768 || n == 1280) {
        g_curve = std::move(buf);
        return n;
    }
    DBG_Warning(0, "サイズが違います。本当にトーンカーブファイルかチェックしてください[%s]",
                Shown(name).c_str());
    return 0;
}

void IMG_FreeToneCurve() {
    g_curve.Free();
}

// The pointer refers to the module buffer itself, so do not keep it across a load, a free or an
// apply call.
const uint8_t* IMG_ToneCurve(int* length) {
    if (length) *length = int(g_curve.size());
    return g_curve.empty() ? nullptr : g_curve.data();
}

namespace {

// The shared body of T and F: pixel bytes B, G, R (+ A when step is 4).
int ApplyTrue(uint8_t* px, size_t count, size_t step, const char* curve, int level) {
    // Keeps both level and 256 - level from going negative in the weights.
    level = std::clamp(level, 0, 256);
    IMG_LoadToneCurve(curve);
    // Runs before the check for a curve, so an image can be greyed with no curve at all; the call
    // then still returns 0.
    if (px && level != 256)
        for (size_t i = 0; i < count; ++i) GreyStep(px + i * step, level);
    if (g_curve.empty()) return 0;
    if (px) {
        const Maps m = CurveMaps();
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = px + i * step;
            // Three-byte pixels have no alpha and count as opaque.
            const int a = step == 4 ? p[3] : 255;
            if (a == 255) {
                p[0] = m.b[p[0]];
                p[1] = m.g[p[1]];
                p[2] = m.r[p[2]];
            } else if (a != 0) {
                // Divides the alpha out so the curve sees the full colour, and Weight multiplies
                // it back in. With alpha 127, a stored 64 becomes 64 * 256 / 128 = 128; an
                // unchanged 128 goes back as 63, so rounding can cost a step. The limit of 255
                // keeps the map index valid when a colour exceeds its alpha.
                auto undo = [a](int v) { return std::min(255, v * 256 / (a + 1)); };
                p[0] = uint8_t(Weight(a, m.b[undo(p[0])]));
                p[1] = uint8_t(Weight(a, m.g[undo(p[1])]));
                p[2] = uint8_t(Weight(a, m.r[undo(p[2])]));
            }
        }
    }
    IMG_FreeToneCurve();
    return 1;
}

} // namespace

int IMG_ApplyToneT(BmpT* bmp, const char* curve, int level) {
    // A null bitmap passes no pixels, yet the curve is still loaded and freed, and the result
    // still tells whether there was one.
    return ApplyTrue(bmp ? bmp->pixels : nullptr, bmp ? IMG_SizeT(bmp) / 4 : 0, 4, curve, level);
}

int IMG_ApplyToneF(BmpF* bmp, const char* curve, int level) {
    return ApplyTrue(bmp ? bmp->pixels : nullptr, bmp ? IMG_SizeF(bmp) / 3 : 0, 3, curve, level);
}

int IMG_ApplyToneH(BmpH* bmp, const char* curve, int level) {
    level = std::clamp(level, 0, 256);
    IMG_LoadToneCurve(curve);
    // Leaves before any pixel is touched, so unlike T and F the level has no effect without a
    // curve.
    if (g_curve.empty()) return 0;
    const Maps m = CurveMaps();
    if (bmp && bmp->pixels) {
        const size_t n = IMG_PixelsH(bmp);
        for (size_t i = 0; i < n; ++i) {
            const uint16_t px = bmp->pixels[i];
            int c[3] = {IMG_UnpackR(px), IMG_UnpackG(px), IMG_UnpackB(px)};
            CurveStep(c, level, m);
            // Packs the channels back by dropping the low bits the format cannot hold, then moving
            // each to its position; with a loss of 3, 200 is stored as 25.
            bmp->pixels[i] =
                uint16_t(((c[0] >> FmtH.lossR) << FmtH.posR) + ((c[1] >> FmtH.lossG) << FmtH.posG) +
                         ((c[2] >> FmtH.lossB) << FmtH.posB));
        }
    }
    IMG_FreeToneCurve();
    return 1;
}

int IMG_ApplyToneB(BmpB* bmp, const char* curve, int level) {
    level = std::clamp(level, 0, 256);
    IMG_LoadToneCurve(curve);
    if (g_curve.empty()) return 0;
    const Maps m = CurveMaps();
    if (bmp && bmp->palette) {
        for (int i = 0; i < 256; ++i) {
            uint8_t* e = bmp->palette + i * 4;
            // Entries are stored B, G, R, spare; CurveStep wants R, G, B. The spare byte is not
            // written.
            int c[3] = {e[2], e[1], e[0]};
            CurveStep(c, level, m);
            e[2] = uint8_t(c[0]);
            e[1] = uint8_t(c[1]);
            e[0] = uint8_t(c[2]);
        }
    }
    IMG_FreeToneCurve();
    return 1;
}

void IMG_ResetToneForTests() {
    IMG_FreeToneCurve();
}

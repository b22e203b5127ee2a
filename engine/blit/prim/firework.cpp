// The firework burst onto 24-bit images.
#include "engine/blit/prim/prim.h"

#include <algorithm>

#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {

// Per layer: the channels it sets (bit 0 blue, 1 green, 2 red) and the pair (k, k') that advances the spark
// index after the spark in row i, column j by i * (j + 1) * k + k'.
struct Layer {
    int channels;
    int k, k2;
};
constexpr Layer kLayers[6] = {{1, 1, 2}, {4, 2, 3}, {5, 3, 4}, {2, 5, 6}, {3, 7, 8}, {6, 11, 12}};

} // namespace

int32_t PRM_DrawHanabi_F(BmpF* dst, int32_t x, int32_t y, int32_t c) {
    if (!dst || !dst->pixels || dst->width <= 0 || dst->height <= 0) {
        DBG_Print("描画領域がありません[PRM_DrawHanabi_F]\n");
        return 0;
    }
    if (c <= 0) return 1;
    c = std::min(c, 255);
    const uint8_t intensity = c <= 128 ? 255 : uint8_t(255 - 2 * (c - 128));
    const DrawTables& t = *DrwTables;
    uint8_t e = 0; // spark index, running on through every layer
    for (int n = 1; n <= 6; n++) {
        const Layer& layer = kLayers[n - 1];
        const int16_t* noise = t.NoiseTable[c * n / 12];
        for (int i = 0; i < 32; i++)
            for (int j = 0; j < 32; j++) {
                int64_t px, py;
                if (n <= 4) {
                    px = int64_t(x) + j + noise[e];
                    py = int64_t(y) + i + noise[uint8_t(e + 1)];
                } else {
                    const int64_t r = noise[e];
                    px = int64_t(x) + j + SineTable[e] * r / 4096;
                    py = int64_t(y) + i + SineTable[uint8_t(e + 64)] * r / 4096;
                }
                if (px >= 0 && px < dst->width && py >= 0 && py < dst->height) {
                    uint8_t* p = dst->pixels + (py * dst->width + px) * 3;
                    for (int ch = 0; ch < 3; ch++)
                        if (layer.channels & (1 << ch)) p[ch] = intensity;
                }
                e = uint8_t(e + i * (j + 1) * layer.k + layer.k2);
            }
    }
    return 1;
}

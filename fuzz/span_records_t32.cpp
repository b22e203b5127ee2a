// Bytes read as draw records of 100 bytes each (a short record reads 0 past the end) and drawn onto 32-bit
// targets smaller and larger than the screen: the plain, palette, scaled and four-corner dispatchers, and
// the spans other drawers call directly (plain Blend, Mesh and Blinds; the scaled mode routines, the
// half-bright palette routine and the exact double with sizes and remainders of their own).
//
// Record layout (little-endian):
//   0  what is drawn (see Kind), 1 target (low nibble) and source (high nibble), 2 screen size, 3 flags
//   4  dx, dy, w, h, sx, sy, sw, sh (int16 each)
//   20 colour key (int32), 24 r, g, b, 27 clip kind (0 screen, 1 none, 2 box), 28 box (4 x int16)
//   36 mode, level (uint16 each), 40 the four target corners, 56 the four source corners (x, y int16 each)
//   72 shake offset (int32, held to +-2^24) added to the position and to the target corners
//   76 the scaled routines' W0, H0, S0, T0, fx, fy (int32 each)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/palsrc.h"
#include "engine/blit/onto32/quad.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/clip.h"
#include "engine/display/drawparam.h"
#include "engine/display/tables.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"

namespace {

constexpr size_t kRecord = 100;
constexpr int kMaxRecords = 64;
constexpr int32_t kShakeLimit = 1 << 24;

enum Kind {
    kTT,
    kTB,
    kZoomTT,
    kZoomTB,
    kQuadTT,
    kQuadTB,
    kTTBlend,
    kTTMesh,
    kTTBlinds,
    kZoomTTRoutine,
    kZoomTBRoutine,
    kZoomTBHalf,
    kZoomTTDouble,
    kKinds
};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t U8(size_t at) const { return at < n ? p[at] : 0; }
    uint32_t U16(size_t at) const { return U8(at) | U8(at + 1) << 8; }
    int32_t I16(size_t at) const { return int16_t(U16(at)); }
    int32_t I32(size_t at) const { return int32_t(U16(at) | U16(at + 2) << 16); }
};

// The images, built once: targets of 17 x 11, 40 x 30 and 70 x 52 (and one without pixels), 32-bit sources
// (random premultiplied, one pixel, one breaking premultiplication, a tall strip, none) and palette sources
// (with and without an alpha plane, one pixel, a tall strip, none).
struct Images {
    BmpT targets[4];
    BmpT t[5];
    BmpB b[5];
    Images() {
        tk::RandomT(&targets[0], 17, 11, 1);
        tk::RandomT(&targets[1], 40, 30, 2);
        tk::RandomT(&targets[2], 70, 52, 3);
        tk::RandomT(&t[0], 13, 7, 4);
        tk::RandomT(&t[1], 1, 1, 5);
        tk::RandomT(&t[2], 13, 7, 6);
        for (size_t i = 0; i < IMG_SizeT(&t[2]); i += 4)
            t[2].pixels[i + 2] = uint8_t(255 - i); // colour > alpha
        tk::RandomT(&t[3], 3, 40, 7);
        tk::RandomB(&b[0], 13, 7, true, 8);
        tk::RandomB(&b[1], 13, 7, false, 9);
        tk::RandomB(&b[2], 1, 1, true, 10);
        tk::RandomB(&b[3], 3, 40, false, 11);
    }
};

Images& Shared() {
    static Images* images = [] {
        plat::SetDebugSink([](std::string_view) {});
        DRW_BuildTables(DrwTables);
        return new Images;
    }();
    return *images;
}

int32_t Shaken(int32_t v, int32_t shake) {
    return int32_t(int64_t(v) + shake);
}

void DrawRecord(const Reader& r, Images& im) {
    const int kind = int(r.U8(0) % kKinds);
    BmpT* dst = &im.targets[(r.U8(1) & 15) % 4];
    const int srcIndex = int(r.U8(1) >> 4) % 5;
    switch (r.U8(2) % 3) {
    case 0:
        DSP_InitSprite(40, 30);
        break;
    case 1:
        DSP_InitSprite(64, 48);
        break;
    default:
        DSP_InitSprite(7, 5);
        break;
    }
    const bool palette =
        kind == kTB || kind == kZoomTB || kind == kQuadTB || kind == kZoomTBRoutine || kind == kZoomTBHalf;
    const ImageRef src = palette ? ImageRef(&im.b[srcIndex]) : ImageRef(&im.t[srcIndex]);
    const int32_t shake = std::clamp(r.I32(72), -kShakeLimit, kShakeLimit);
    DrawClip clip = DrawClip::OfScreen();
    if (r.U8(27) % 3 == 1) clip = DrawClip::Off();
    if (r.U8(27) % 3 == 2) clip = DrawClip::Of({r.I16(28), r.I16(30), r.I16(32), r.I16(34)});
    DrawParam p = DRW_MakeParamSimple(DRW_FMT_T, dst, Shaken(r.I16(4), shake), Shaken(r.I16(6), shake),
                                      r.I16(8), r.I16(10), src.type, src, r.I16(12), r.I16(14), r.I16(16),
                                      r.I16(18), int32_t(r.U8(24)), int32_t(r.U8(25)), int32_t(r.U8(26)),
                                      r.I32(20), clip, r.U16(36) | r.U16(38) << 16, r.U8(3));
    // The warps take their corners in place of the position.
    if (kind == kQuadTT || kind == kQuadTB)
        DRW_SetParamQuad(&p, Shaken(r.I16(40), shake), Shaken(r.I16(42), shake), Shaken(r.I16(44), shake),
                         Shaken(r.I16(46), shake), Shaken(r.I16(48), shake), Shaken(r.I16(50), shake),
                         Shaken(r.I16(52), shake), Shaken(r.I16(54), shake), r.I16(56), r.I16(58), r.I16(60),
                         r.I16(62), r.I16(64), r.I16(66), r.I16(68), r.I16(70));
    const int32_t W0 = r.I32(76), H0 = r.I32(80), S0 = r.I32(84), T0 = r.I32(88), fx = r.I32(92),
                  fy = r.I32(96);

    switch (kind) {
    case kTT:
        DRW_DrawBMP_TT(p);
        return;
    case kTB:
        DRW_DrawBMP_TB(p);
        return;
    case kZoomTT:
        DRW_DrawZOOM_TT(p);
        return;
    case kZoomTB:
        DRW_DrawZOOM_TB(p);
        return;
    case kQuadTT:
        DRW_DrawQUAD_TT(p);
        return;
    case kQuadTB:
        DRW_DrawQUAD_TB(p);
        return;
    default:
        break;
    }
    // The direct callers hand over images with pixels; the plain spans also get a record clipped as the
    // two-image drawers clip theirs.
    if (!dst->pixels || (palette ? !im.b[srcIndex].pixels : !im.t[srcIndex].pixels)) return;
    if (kind == kTTBlend || kind == kTTMesh || kind == kTTBlinds) {
        if (p.clip.kind == DrawClip::None) p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
        if (p.width <= 0 || p.height <= 0 || !DRW_ClipParam(&p)) return;
        if (kind == kTTBlend) DRW_DrawBMP_TT_Blend(&p);
        if (kind == kTTMesh) DRW_DrawBMP_TT_Mesh(&p);
        if (kind == kTTBlinds) {
            p.mode = uint16_t(DRAW_BLINDS_UP + p.mode % 6);
            DRW_DrawBMP_TT_Blinds(&p);
        }
        return;
    }
    if (kind == kZoomTTRoutine) {
        DRW_ZoomSpanTT(p.mode)(&p, W0, H0, S0, T0, fx, fy);
        return;
    }
    if (kind == kZoomTTDouble) {
        DRW_DrawZOOM_TT_Double(dst, p.dstPt[0].x, p.dstPt[0].y, p.src.T(), p.srcPt[0].x, p.srcPt[0].y,
                               p.srcWidth, p.srcHeight, p.colourKey, p.colour[0].r, p.colour[0].g,
                               p.colour[0].b);
        return;
    }
    PaletteSource view = DRW_PaletteSourceOf(im.b[srcIndex]);
    uint8_t work[1024];
    DRW_PreparePalette(&view, p.mode, p.level, p.colour[0], false, work);
    if (kind == kZoomTBHalf)
        DRW_DrawZOOM_TB_Half(&p, W0, H0, S0, T0, fx, fy, view);
    else
        DRW_ZoomSpanTB(p.mode)(&p, W0, H0, S0, T0, fx, fy, view);
}

// A record the seeds start from: one kind, target and source, a position, sizes and a word.
struct Rec {
    uint8_t b[kRecord] = {};
    Rec(int kind, int target, int source) {
        b[0] = uint8_t(kind);
        b[1] = uint8_t(target | source << 4);
        b[27] = 1; // clip none unless a seed says otherwise
    }
    Rec& Put16(size_t at, int32_t v) {
        b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
        return *this;
    }
    Rec& Put32(size_t at, int32_t v) {
        return Put16(at, v & 0xFFFF).Put16(at + 2, int32_t(uint32_t(v) >> 16));
    }
    Rec& At(int32_t dx, int32_t dy, int32_t w, int32_t h) {
        return Put16(4, dx).Put16(6, dy).Put16(8, w).Put16(10, h);
    }
    Rec& From(int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
        return Put16(12, sx).Put16(14, sy).Put16(16, sw).Put16(18, sh);
    }
    Rec& Key(int32_t k) { return Put32(20, k); }
    Rec& Tone(int r, int g, int bl) {
        b[24] = uint8_t(r), b[25] = uint8_t(g), b[26] = uint8_t(bl);
        return *this;
    }
    Rec& Clip(int kind, int32_t l = 0, int32_t t = 0, int32_t rr = 0, int32_t bo = 0) {
        b[27] = uint8_t(kind);
        return Put16(28, l).Put16(30, t).Put16(32, rr).Put16(34, bo);
    }
    Rec& Word(int mode, int level) { return Put16(36, mode).Put16(38, level); }
    Rec& Flags(int f) {
        b[3] = uint8_t(f);
        return *this;
    }
    Rec& Screen(int s) {
        b[2] = uint8_t(s);
        return *this;
    }
    Rec& Corners(const int32_t (&d)[8], const int32_t (&s)[8]) {
        for (int i = 0; i < 8; i++) Put16(40 + 2 * i, d[i]).Put16(56 + 2 * i, s[i]);
        return *this;
    }
    Rec& Shake(int32_t v) { return Put32(72, v); }
    Rec& Sizes(int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy) {
        return Put32(76, W0).Put32(80, H0).Put32(84, S0).Put32(88, T0).Put32(92, fx).Put32(96, fy);
    }
};

void Append(std::vector<uint8_t>& to, const Rec& r) {
    to.insert(to.end(), r.b, r.b + kRecord);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Images& im = Shared();
    for (int i = 0; i < kMaxRecords && size_t(i) * kRecord < size; i++) {
        const size_t at = size_t(i) * kRecord;
        DrawRecord(Reader{data + at, std::min(kRecord, size - at)}, im);
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> s;
    const int32_t square[8] = {2, 1, 30, 3, 4, 25, 33, 28}, image[8] = {0, 0, 12, 0, 0, 6, 12, 6};
    // Level 65535 in every mode, through every dispatcher and the direct spans, toned and neutral, under
    // the keys -1 and -2.
    for (int kind = 0; kind < kKinds; kind++) {
        for (int mode = 0; mode < 48; mode++) {
            Rec r(kind, 1, 0);
            r.At(3, 2, 20, 14)
                .From(0, 0, 13, 7)
                .Word(mode, 65535)
                .Key(mode % 2 ? -2 : -1)
                .Corners(square, image);
            r.Sizes(20, 14, 13, 7, 5, 3);
            if (mode % 3 == 0) r.Tone(200, 90, 30);
            Append(s, r);
            if (s.size() >= kRecord * kMaxRecords) seeds.push_back(s), s.clear();
        }
    }
    if (!s.empty()) seeds.push_back(s), s.clear();
    // Scaled draws and routines with sizes of 0, negative or huge, and remainders past their sizes.
    const int32_t sizes[][6] = {{0, 5, 13, 7, 0, 0},
                                {-20, 14, 13, 7, 0, 0},
                                {20, 14, -13, 7, 0, 0},
                                {0x7FFFFFFF, 14, 13, 0x7FFFFFFF, 0, 0},
                                {20, 14, 13, 7, 0x7FFFFFFF, -0x7FFFFFFF},
                                {1, 1, 0x7FFFFFFF, 1, 0, 0}};
    for (const auto& z : sizes)
        for (const int kind : {kZoomTTRoutine, kZoomTBRoutine, kZoomTBHalf})
            Append(s, Rec(kind, 2, 0)
                          .At(-5, 3, 60, 50)
                          .From(2, 1, 9, 5)
                          .Key(-3)
                          .Word(kind == kZoomTTRoutine ? 11 : 13, 300)
                          .Sizes(z[0], z[1], z[2], z[3], z[4], z[5]));
    for (const int32_t w : {0, -7, 32767, -32768})
        for (const int kind : {kZoomTT, kZoomTB}) Append(s, Rec(kind, 2, 0).At(1, 1, w, 9).From(0, 0, 13, w));
    Append(s, Rec(kZoomTTDouble, 0, 0).At(-1, 9, 26, 14).From(-2, 5, 13, 30).Key(-3));
    Append(s, Rec(kZoomTT, 1, 0).At(0, 0, 26, 14).From(0, 0, 13, 7).Key(-3).Tone(200, 90, 30));
    seeds.push_back(s), s.clear();
    // Clip none outside both images, and mirrored draws clipped at each edge of the target, the box and
    // the image.
    for (const int kind : {kTT, kTB, kZoomTT, kZoomTB, kTTBlend, kTTMesh, kTTBlinds}) {
        Append(s, Rec(kind, 0, 0).At(-30, 40, 90, 90).From(-4, 5, 90, 90).Word(11, 128));
        Append(s, Rec(kind, 0, 2).At(10, 8, 13, 7).From(3, 2, 13, 7).Flags(0x10).Word(13, 200));
        Append(s, Rec(kind, 1, 0).At(-6, -4, 13, 7).From(0, 0, 13, 7).Flags(0x20).Clip(2, 0, 0, 40, 30));
        Append(
            s,
            Rec(kind, 1, 0).At(4, 4, 13, 7).From(0, 0, 13, 7).Flags(0x30).Clip(2, 8, 6, 12, 9).Word(35, 128));
        Append(s, Rec(kind, 1, 1).At(5, 5, 13, 7).From(-3, -2, 13, 7).Flags(0x30).Clip(0));
    }
    seeds.push_back(s), s.clear();
    // Wobble narrower than 8 and Scatter on the last image row, neutral and toned, under several keys.
    for (const int kind : {kTT, kTB})
        for (const int32_t key : {-1, -2, -4, 5}) {
            Append(s, Rec(kind, 1, 3).At(2, 2, 3, 40).From(0, 0, 3, 40).Word(22, 0x40FF).Key(key));
            Append(s, Rec(kind, 1, 3)
                          .At(2, 2, 3, 40)
                          .From(0, 0, 3, 40)
                          .Word(23, 0x4010)
                          .Key(key)
                          .Tone(200, 90, 30));
            Append(s, Rec(kind, 2, 0).At(0, 51, 13, 1).From(0, 6, 13, 1).Word(16, 65535).Key(key));
            Append(s, Rec(kind, 0, 0).At(0, 0, 13, 7).From(0, 0, 13, 7).Word(16, 639).Key(key).Flags(0x30));
        }
    // The blinds called directly at levels inside their range, keyed and partly transparent.
    for (int mode = 35; mode <= 40; mode++)
        for (const int level : {1, 64, 128, 200, 255})
            Append(s, Rec(kTTBlinds, 1, mode % 2 ? 2 : 0)
                          .At(mode - 35, level % 9, 30, 20)
                          .From(0, 0, 13, 7)
                          .Word(mode - 35, level)
                          .Key(level == 128 ? 0x112233 : -2));
    seeds.push_back(s), s.clear();
    // Corners at the int16 limits shaken by +-2^24, source corners outside the image, and lines.
    const int32_t far[8] = {-32768, -32768, 32767, -32768, -32768, 32767, 32767, 32767};
    const int32_t outside[8] = {-5, -9, 40, -1, -3, 70, 99, 99};
    const int32_t line[8] = {10, 0, 10, 0, 10, 29, 10, 29};
    for (const int kind : {kQuadTT, kQuadTB})
        for (const int32_t shake : {0, kShakeLimit, -kShakeLimit, 0x7FFFFFFF})
            for (const int mode : {0, 1, 11, 13}) {
                Append(s, Rec(kind, 2, 0).Corners(far, image).Shake(shake).Word(mode, 65535).Screen(1));
                Append(s, Rec(kind, 0, 1).Corners(square, outside).Shake(shake % 3).Word(mode, 128));
                Append(s, Rec(kind, 2, 3).Corners(line, outside).Word(mode, 16).Screen(2));
            }
    seeds.push_back(s), s.clear();
    // Images without pixels, and a short record.
    for (int kind = 0; kind < kKinds; kind++) Append(s, Rec(kind, 3, 4).At(0, 0, 5, 5).From(0, 0, 5, 5));
    seeds.push_back(s);
    seeds.push_back({2, 0x21, 1});
    return seeds;
}

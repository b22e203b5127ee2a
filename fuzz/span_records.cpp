// Bytes read as draw records of the effect, warp and two-image blitters, each drawn through the plain and
// palette 24-bit dispatchers, both four-corner warps or the 32-bit cross-fade onto small and screen-sized
// targets, after a patch of ripple heights. Every record must be refused or drawn inside the images.
//
// Record (little-endian): family u8, target u8, mode u16, level u16, tone 3 x u8, flags u8, key i32, clip
// kind u8, clip box 4 x i16, destination and source point and sizes 6 x i16, eight corners 16 x i16, second
// image point and size 4 x i16, two-image word u32, focus 2 x i16, interlace u8, then a patch of ripple
// heights: a count u8 and that many (cell u16, height i16).
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/blit/onto24/palette.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/ripple.h"
#include "engine/blit/onto32/two_image.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t U(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) {
            if (n) v |= uint32_t(*p) << (8 * i), p++, n--;
        }
        return v;
    }
    int32_t I16() { return int16_t(U(2)); }
    int32_t I32() { return int32_t(U(4)); }
};

struct Images {
    BmpF smallF, screenF, srcF, wideF;
    BmpT smallT, screenT, a, b;
    BmpB pal;
    Images() {
        tk::RandomF(&smallF, 17, 11, 1);
        tk::RandomF(&screenF, 800, 600, 2);
        tk::RandomF(&srcF, 13, 7, 3);
        tk::RandomF(&wideF, 1000, 700, 4);
        tk::RandomT(&smallT, 17, 11, 5);
        tk::RandomT(&screenT, 800, 600, 6);
        tk::RandomT(&a, 13, 7, 7);
        tk::RandomT(&b, 9, 11, 8);
        tk::RandomB(&pal, 13, 7, true, 9);
    }
};

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    DRW_BuildTables(DrwTables);
    DSP_InitSprite(800, 600);
    DRW_InitRingWave(800, 600, 400, 300);
}

// Whether the record patched ripple heights.
bool Draw(Reader& r, Images& im) {
    const int family = int(r.U(1) % 5), target = int(r.U(1) % 2);
    const uint32_t mode = r.U(2), level = r.U(2);
    const int32_t tr = int32_t(r.U(1)), tg = int32_t(r.U(1)), tb = int32_t(r.U(1));
    const uint32_t flags = r.U(1);
    const int32_t key = r.I32();
    const int clipKind = int(r.U(1) % 3);
    ClipBox box;
    box.left = r.I16(), box.top = r.I16(), box.right = r.I16(), box.bottom = r.I16();
    int32_t v[6];
    for (int32_t& x : v) x = r.I16();
    int32_t c[16];
    for (int32_t& x : c) x = r.I16();
    int32_t s2[4];
    for (int32_t& x : s2) x = r.I16();
    const uint32_t twoImage = r.U(4);
    const int32_t fx = r.I16(), fy = r.I16();
    const int32_t step = int32_t(r.U(1) % 4);
    const int patch = int(r.U(1));
    int16_t* page = DRW_GetRippleBuf();
    for (int i = 0; i < patch; i++) {
        const uint32_t cell = r.U(2) % uint32_t(DRW_RIPPLE_W * DRW_RIPPLE_H);
        page[cell] = int16_t(r.I16());
    }
    const DrawClip clip = clipKind == 0   ? DrawClip::OfScreen()
                          : clipKind == 1 ? DrawClip::Off()
                                          : DrawClip::Of(box);
    const uint32_t modeLevel = mode | level << 16;
    if (family == 4) {
        BmpT* dst = target ? &im.screenT : &im.smallT;
        DrawParam p = DRW_MakeParam(DRW_FMT_T, dst, v[0], v[1], v[2], v[3], DRW_FMT_T, &im.a, v[4], v[5],
                                    v[2], v[3], DRW_FMT_T, &im.b, s2[0], s2[1], s2[2], s2[3], tr, tg, tb, key,
                                    clip, modeLevel, twoImage, 0, flags);
        DRW_DrawBMP_TTT(p);
        return patch > 0;
    }
    BmpF* dst = target ? &im.screenF : &im.smallF;
    const bool palette = family == 1 || family == 3;
    ImageRef src = palette ? ImageRef(&im.pal) : mode == 28 ? ImageRef(&im.wideF) : ImageRef(&im.srcF);
    DrawParam p = DRW_MakeParam(DRW_FMT_F, dst, v[0], v[1], v[2], v[3], palette ? DRW_FMT_B : DRW_FMT_F, src,
                                v[4], v[5], v[2], v[3], 0, ImageRef(), 0, 0, 0, 0, tr, tg, tb, key, clip,
                                modeLevel, twoImage, 0, flags);
    p.dstPt[1] = {fx, fy};
    if (family >= 2)
        DRW_SetParamQuad(&p, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12],
                         c[13], c[14], c[15]);
    switch (family) {
    case 0:
        DRW_DrawBMP_FF(p, step);
        break;
    case 1:
        DRW_DrawBMP_FB(p, step);
        break;
    case 2:
        DRW_DrawQUAD_FF(p, step);
        break;
    default:
        DRW_DrawQUAD_FB(p, step);
        break;
    }
    return patch > 0;
}

// Little-endian encoding of one record.
struct Record {
    std::vector<uint8_t> b;
    Record& U(uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Record& I16(int32_t v) { return U(uint32_t(v), 2); }
};

Record Make(int family, int target, int mode, int level, int32_t key, int clipKind, const int32_t (&rect)[6],
            const int32_t (&corners)[16], const int32_t (&second)[4], uint32_t twoImage, int fx, int fy,
            uint32_t flags, int patch) {
    Record r;
    r.U(uint32_t(family), 1).U(uint32_t(target), 1).U(uint32_t(mode), 2).U(uint32_t(level), 2);
    r.U(128, 1).U(128, 1).U(128, 1).U(flags, 1).U(uint32_t(key), 4).U(uint32_t(clipKind), 1);
    for (int32_t v : {2, 1, 15, 10}) r.I16(v);
    for (int32_t v : rect) r.I16(v);
    for (int32_t v : corners) r.I16(v);
    for (int32_t v : second) r.I16(v);
    r.U(twoImage, 4).I16(fx).I16(fy).U(1, 1);
    r.U(uint32_t(patch), 1);
    for (int i = 0; i < patch; i++) r.U(uint32_t(401 * (i + 3)), 2).I16(i % 2 ? 32767 : -32767);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    static Images images;
    Reader r{data, size};
    bool patched = false;
    for (int calls = 0; r.n > 0 && calls < 32; ++calls) patched = Draw(r, images) || patched;
    // The ripple grid is stepped whole, which costs more than the records: only after a patch, for one input
    // in eight (picked by a hash of its bytes).
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    if (patched && h % 8 == 0) DRW_MoveRipple(0);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const int32_t rect[6] = {-2, -1, 15, 9, 0, 0}, screen[6] = {0, 0, 800, 600, 0, 0};
    const int32_t corners[16] = {-30000, 5, 30000, -30000, 3, 30000, 16, 10, 0, 0, 12, 0, 0, 6, 12, 6};
    const int32_t rotated[16] = {5, 2, 15, 4, 3, 9, 13, 11, -50, -20, 62, 0, 0, 56, 60, 50};
    const int32_t second[4] = {-3, 2, 9, 11};
    // Every effect mode of the plain blitter, at a high level, a packed word and 65535.
    for (int mode = 14; mode <= 46; mode++)
        for (int level : {128, 0x40FF, 65535}) {
            std::vector<uint8_t> s = Make(0, 0, mode, level, -1, mode % 3, rect, corners, second, 0, 5, 5,
                                          uint32_t(mode % 4) << 4, 4)
                                         .b;
            seeds.push_back(s);
        }
    // The lens pulse on the screen with a far focus under clip none, both variants.
    for (uint32_t variant : {0u, 1u})
        seeds.push_back(
            Make(0, 1, 28, 0x40FF, -1, 1, screen, corners, second, variant | 256u << 16, -5000, 9000, 0, 0)
                .b);
    // The palette ripple with extreme heights, the warps with far corners and source corners outside.
    seeds.push_back(Make(1, 0, 20, 0, -2, 0, rect, corners, second, 0, 0, 0, 0x30, 40).b);
    for (int family : {2, 3})
        for (int mode : {0, 11, 13})
            for (const auto* k : {&corners, &rotated})
                seeds.push_back(
                    Make(family, family - 2, mode, 65535, -2, 0, rect, *k, second, 0, 0, 0, 0, 0).b);
    // The cross-fade at progress 65535, with negative positions under clip none.
    for (uint32_t transition : {0u, 13u, 38u})
        seeds.push_back(
            Make(4, 0, 11, 300, -2, 1, rect, corners, second, transition | 65535u << 16, 0, 0, 0x10, 0).b);
    return seeds;
}

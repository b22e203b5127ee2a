// Bytes read as calls of the shape, line and firework primitives on targets of every depth, smaller and
// larger than the screen, with corners as composition makes them (int16 plus a shake offset up to 2^24),
// colours beyond 0..255, gradient rows at the int16 limits, clip boxes none, inverted or outside, and any
// mode word. The record layout is testkit's (testkit/engine/prim_seeds.h).
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/blit/prim/prim.h"
#include "engine/display/tables.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"
#include "testkit/engine/prim_seeds.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    // Reads little-endian, so 02 01 gives 258. Once the data runs out the missing bytes count as 0
    // and p stays put, so a record cut short still makes a complete call.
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

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    DRW_BuildTables(DrwTables);
}

// One target per size and depth, kept across inputs.
struct Targets {
    // Pixels are not cleared between calls, so each call draws over what earlier ones left.
    BmpH h[tk::kPrimFuzzTargets];
    BmpF f[tk::kPrimFuzzTargets];
    BmpT t[tk::kPrimFuzzTargets];
    Targets() {
        const int sizes[tk::kPrimFuzzTargets][2] = {{17, 11}, {20, 700}, {64, 48}, {810, 610}};
        for (int i = 0; i < tk::kPrimFuzzTargets; i++) {
            IMG_CreateH(&h[i], sizes[i][0], sizes[i][1], 0);
            IMG_CreateF(&f[i], sizes[i][0], sizes[i][1]);
            IMG_CreateT(&t[i], sizes[i][0], sizes[i][1]);
        }
    }
};

// Folds any int32 into -2^24..2^24, both ends included. The second remainder brings negative
// values into range: 0 gives -2^24, 2^24 gives 0, and -1 gives 2^24.
int32_t Shake(int32_t v) {
    const int64_t range = (int64_t(1) << 25) + 1;
    return int32_t(((int64_t(v) % range) + range) % range - (int64_t(1) << 24));
}

void Call(Reader& r, Targets& tg) {
    // The order and width of these reads are the record layout; changing one shifts every later
    // field and puts the seeds out of step. Each read is its own declaration or comma operand,
    // which fixes the order; as arguments of one call they would have none.
    const int routine = int(r.U(1) % tk::kPrimFuzzRoutines);
    const int target = int(r.U(1) % tk::kPrimFuzzTargets);
    const int clipKind = int(r.U(1) % tk::kPrimFuzzClips);
    const uint32_t mode = r.U(4);
    const int32_t sx = Shake(r.I32()), sy = Shake(r.I32());
    ClipBox box;
    box.left = r.I16(), box.top = r.I16(), box.right = r.I16(), box.bottom = r.I16();
    int32_t x[4], y[4];
    // One shake offset moves all four corners, and the gradient rows below take the same vertical
    // one. The largest sum, 32767 + 2^24, is far inside int32.
    for (int i = 0; i < 4; i++) x[i] = r.I16() + sx, y[i] = r.I16() + sy;
    const int32_t rowA = r.I16() + sy, rowB = r.I16() + sy;
    int32_t c[4][3];
    for (auto& col : c)
        for (auto& v : col) v = r.I16();
    const int32_t fx = r.I32(), fy = r.I32(), fc = r.I32();
    // Inverted has left 40 beyond right 5 and top 30 beyond bottom 2; outside starts at 2000, past
    // the largest target of 810 x 610.
    const ClipBox inverted = {40, 30, 5, 2}, outside = {2000, 2000, 3000, 3000};
    const ClipBox* clip = clipKind == 0   ? nullptr
                          : clipKind == 1 ? &box
                          : clipKind == 2 ? &inverted
                                          : &outside;

    // Routine 24 lies after the three groups of eight, so it must leave before the division below,
    // which would make it depth 3 and draw on a T target. Its position is used without the shake.
    if (routine == 24) {
        PRM_DrawHanabi_F(&tg.f[target], fx, fy, fc);
        return;
    }
    // Routine 13 gives depth 1 and fn 5, the G quad on an F target.
    const int depth = routine / 8, fn = routine % 8;
    BmpH* H = &tg.h[target];
    BmpF* F = &tg.f[target];
    BmpT* T = &tg.t[target];
#define ARGS3 x[0], y[0], x[1], y[1], x[2], y[2]
#define ARGS4 x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]
#define COL(k) c[k][0], c[k][1], c[k][2]
#define GRAD rowA, COL(0), rowB, COL(1)
#define G3 x[0], y[0], COL(0), x[1], y[1], COL(1), x[2], y[2], COL(2)
#define G4 G3, x[3], y[3], COL(3)
#define LINE_G x[0], y[0], COL(0), x[1], y[1], COL(1)
// The three variants must take the same arguments after the target. The list macros are expanded
// before they are passed on, so their commas separate real arguments.
#define PICK(fH, fF, fT, ...)                                                                                \
    (depth == 0 ? fH(H, __VA_ARGS__) : depth == 1 ? fF(F, __VA_ARGS__) : fT(T, __VA_ARGS__))
    switch (fn) {
    case 0:
        PICK(PRM_DrawFTri_H, PRM_DrawFTri_F, PRM_DrawFTri_T, ARGS3, clip, COL(0), mode);
        break;
    case 1:
        PICK(PRM_DrawFQuad_H, PRM_DrawFQuad_F, PRM_DrawFQuad_T, ARGS4, clip, COL(0), mode);
        break;
    case 2:
        PICK(PRM_DrawVTri_H, PRM_DrawVTri_F, PRM_DrawVTri_T, ARGS3, clip, GRAD, mode);
        break;
    case 3:
        PICK(PRM_DrawVQuad_H, PRM_DrawVQuad_F, PRM_DrawVQuad_T, ARGS4, clip, GRAD, mode);
        break;
    case 4:
        PICK(PRM_DrawGTri_H, PRM_DrawGTri_F, PRM_DrawGTri_T, G3, clip, mode);
        break;
    case 5:
        PICK(PRM_DrawGQuad_H, PRM_DrawGQuad_F, PRM_DrawGQuad_T, G4, clip, mode);
        break;
    case 6:
        PICK(PRM_DrawFLine_H, PRM_DrawFLine_F, PRM_DrawFLine_T, x[0], y[0], x[1], y[1], clip, COL(0), mode);
        break;
    default:
        PICK(PRM_DrawGLine_H, PRM_DrawGLine_F, PRM_DrawGLine_T, LINE_G, clip, mode);
        break;
    }
#undef PICK
#undef LINE_G
#undef G4
#undef G3
#undef GRAD
#undef COL
#undef ARGS4
#undef ARGS3
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // Built on the first input, after Setup has filled the tables, and reused from then on.
    static Targets targets;
    Reader r{data, size};
    // A call walks every edge it is given, so the count per input stays small.
    for (int calls = 0; r.n && calls < 64; ++calls) Call(r, targets);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return tk::PrimitiveFuzzSeeds();
}

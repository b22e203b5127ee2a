// Targets of every depth for the shape and line tests, a table set per 16-bit layout, and the calls that
// route a reference description to the primitive of the target's depth.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/blit/prim/prim.h"
#include "engine/display/drw.h"
#include "platform/system/crand.h"
#include "testkit/draw/blit_ref_prim.h"

namespace primtest {

// The mode sits in the low 16 bits and the level in the high 16, so Word(11, 128) is 0x0080000B.
// Casting the level before the shift keeps 65535 << 16 within unsigned range. A mode above 65535
// would spill into the level.
inline uint32_t Word(int mode, int level) {
    return uint32_t(mode) | (uint32_t(level) << 16);
}

// Installs a table set built for one 16-bit layout for the scope's lifetime.
class TablesScope {
  public:
    // The old table pointer and layout are read in the initialiser list, before the body
    // overwrites both globals. Nested scopes must end in reverse order of creation, or a stale
    // pointer is put back.
    explicit TablesScope(int layout) : saved_(DrwTables), savedKind_(FmtH.kind) {
        // The layout goes in before the build, because the tables are made for the layout then in
        // force.
        IMG_SetFormatH(uint8_t(layout));
        tables_ = std::make_unique<DrawTables>();
        // The C random state is saved and put back around the build, so the sequence a caller sees
        // does not depend on whether a scope was opened.
        const uint32_t rng = plat::CRandState();
        DRW_BuildTables(tables_.get());
        plat::SetCRandState(rng);
        DrwTables = tables_.get();
    }
    ~TablesScope() {
        // The destructor body runs before tables_ is released, so the global no longer points at
        // this set when its memory goes.
        DrwTables = saved_;
        IMG_SetFormatH(savedKind_);
    }

  private:
    DrawTables* saved_;
    uint8_t savedKind_;
    std::unique_ptr<DrawTables> tables_;
};

// Target depth: bytes per pixel and, at 2, the 16-bit layout.
struct Depth {
    const char* name;
    int bpp;
    int layout;
};
inline const Depth kDepths[] = {
    {"Bits24", 3, 0}, {"Bits32", 4, 0}, {"Bits16x555", 2, 0}, {"Bits16x565", 2, 1}};
// gtest accepts only letters, digits and underscores in a parameter name, and each must be unique
// in the suite, which limits what Depth::name may hold.
inline std::string DepthName(const ::testing::TestParamInfo<Depth>& info) {
    return info.param.name;
}

// One image of the depth, exactly w x h pixels (so ASan sees any write past it).
class Canvas {
  public:
    // One image is created, chosen by bpp, which must be 2, 3 or 4. With another value no image is
    // made and Data() returns a null pointer.
    Canvas(int bpp, int w, int h) : bpp_(bpp), w_(w), h_(h) {
        if (bpp == 2) IMG_CreateH(&h16_, w, h, 0);
        if (bpp == 3) IMG_CreateF(&f24_, w, h);
        if (bpp == 4) IMG_CreateT(&t32_, w, h);
    }
    // All three are released whatever the depth; the two that were not created reach these calls
    // still zero-initialised.
    ~Canvas() {
        IMG_FreeH(&h16_);
        IMG_FreeF(&f24_);
        IMG_FreeT(&t32_);
    }
    // A copy would hold the same pixel pointers, and both destructors would then release them.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint8_t* Data() {
        return bpp_ == 2 ? reinterpret_cast<uint8_t*>(h16_.pixels) : bpp_ == 3 ? f24_.pixels : t32_.pixels;
    }
    // Rows are counted without padding: 17 x 11 pixels take 374, 561 or 748 bytes at 2, 3 and 4
    // bytes per pixel.
    size_t Size() const { return size_t(w_) * h_ * bpp_; }
    // The source must hold at least Size() bytes, since its own length is not checked.
    void Load(const std::vector<uint8_t>& bytes) { std::memcpy(Data(), bytes.data(), Size()); }
    std::vector<uint8_t> Bytes() { return std::vector<uint8_t>(Data(), Data() + Size()); }
    // The reference draws into the caller's vector and not into this image, so both results exist
    // side by side for comparison. The vector must outlive the returned target.
    tk::RefPrimTarget Ref(std::vector<uint8_t>* bytes) const { return {bytes, bpp_, w_, h_}; }

    int bpp_, w_, h_;
    BmpH h16_{};
    BmpF f24_{};
    BmpT t32_{};
};

// Seeded start bytes for a target.
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    // The same seed and length give the same bytes on each run, so a failing case can be repeated.
    plat::CRandGenerator g(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(g.Next() >> 3);
    return v;
}

// Corner count and the vertical flag pick the primitive, then bpp_ picks its depth. The flat calls
// ignore b, yA and yB; the gradient calls tie colour a to row yA and b to yB. Whatever is left
// after the three tests is drawn as a gradient quadrilateral, so n must be 3 or 4. The primitive's
// own result is returned.
inline int DrawShape(Canvas& c, const tk::RefShape& s, const ClipBox* clip, uint32_t w) {
    const int32_t* x = s.x;
    const int32_t* y = s.y;
    const tk::RefRGB &a = s.a, &b = s.b;
    if (s.n == 3 && !s.vertical) {
        if (c.bpp_ == 2)
            return PRM_DrawFTri_H(&c.h16_, x[0], y[0], x[1], y[1], x[2], y[2], clip, a.r, a.g, a.b, w);
        if (c.bpp_ == 3)
            return PRM_DrawFTri_F(&c.f24_, x[0], y[0], x[1], y[1], x[2], y[2], clip, a.r, a.g, a.b, w);
        return PRM_DrawFTri_T(&c.t32_, x[0], y[0], x[1], y[1], x[2], y[2], clip, a.r, a.g, a.b, w);
    }
    if (s.n == 4 && !s.vertical) {
        if (c.bpp_ == 2)
            return PRM_DrawFQuad_H(&c.h16_, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, a.r, a.g,
                                   a.b, w);
        if (c.bpp_ == 3)
            return PRM_DrawFQuad_F(&c.f24_, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, a.r, a.g,
                                   a.b, w);
        return PRM_DrawFQuad_T(&c.t32_, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, a.r, a.g, a.b,
                               w);
    }
    if (s.n == 3) {
        if (c.bpp_ == 2)
            return PRM_DrawVTri_H(&c.h16_, x[0], y[0], x[1], y[1], x[2], y[2], clip, s.yA, a.r, a.g, a.b,
                                  s.yB, b.r, b.g, b.b, w);
        if (c.bpp_ == 3)
            return PRM_DrawVTri_F(&c.f24_, x[0], y[0], x[1], y[1], x[2], y[2], clip, s.yA, a.r, a.g, a.b,
                                  s.yB, b.r, b.g, b.b, w);
        return PRM_DrawVTri_T(&c.t32_, x[0], y[0], x[1], y[1], x[2], y[2], clip, s.yA, a.r, a.g, a.b, s.yB,
                              b.r, b.g, b.b, w);
    }
    if (c.bpp_ == 2)
        return PRM_DrawVQuad_H(&c.h16_, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, s.yA, a.r, a.g,
                               a.b, s.yB, b.r, b.g, b.b, w);
    if (c.bpp_ == 3)
        return PRM_DrawVQuad_F(&c.f24_, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, s.yA, a.r, a.g,
                               a.b, s.yB, b.r, b.g, b.b, w);
    return PRM_DrawVQuad_T(&c.t32_, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, s.yA, a.r, a.g, a.b,
                           s.yB, b.r, b.g, b.b, w);
}

inline int DrawGouraud(Canvas& c, const tk::RefGouraud& s, const ClipBox* clip, uint32_t w) {
    const int32_t* x = s.x;
    const int32_t* y = s.y;
    const tk::RefRGB* k = s.c;
// The first three corners, each with its colour, are shared by the triangle and quadrilateral
// calls; the latter append corner 3. It relies on the local names x, y and k, and is undefined
// again below so that it does not reach including files.
#define PRIMTEST_TRI                                                                                         \
    x[0], y[0], k[0].r, k[0].g, k[0].b, x[1], y[1], k[1].r, k[1].g, k[1].b, x[2], y[2], k[2].r, k[2].g, k[2].b
    if (s.n == 3) {
        if (c.bpp_ == 2) return PRM_DrawGTri_H(&c.h16_, PRIMTEST_TRI, clip, w);
        if (c.bpp_ == 3) return PRM_DrawGTri_F(&c.f24_, PRIMTEST_TRI, clip, w);
        return PRM_DrawGTri_T(&c.t32_, PRIMTEST_TRI, clip, w);
    }
    if (c.bpp_ == 2)
        return PRM_DrawGQuad_H(&c.h16_, PRIMTEST_TRI, x[3], y[3], k[3].r, k[3].g, k[3].b, clip, w);
    if (c.bpp_ == 3)
        return PRM_DrawGQuad_F(&c.f24_, PRIMTEST_TRI, x[3], y[3], k[3].r, k[3].g, k[3].b, clip, w);
    return PRM_DrawGQuad_T(&c.t32_, PRIMTEST_TRI, x[3], y[3], k[3].r, k[3].g, k[3].b, clip, w);
#undef PRIMTEST_TRI
}

// A flat line takes its colour from c0 and ignores c1. The argument order differs too: clip
// precedes the colour in the flat calls, but follows both coloured end points in the gradient
// calls.
inline int DrawLine(Canvas& c, const tk::RefLine& l, const ClipBox* clip, uint32_t w) {
    const tk::RefRGB &a = l.c0, &b = l.c1;
    if (!l.gradient) {
        if (c.bpp_ == 2) return PRM_DrawFLine_H(&c.h16_, l.x0, l.y0, l.x1, l.y1, clip, a.r, a.g, a.b, w);
        if (c.bpp_ == 3) return PRM_DrawFLine_F(&c.f24_, l.x0, l.y0, l.x1, l.y1, clip, a.r, a.g, a.b, w);
        return PRM_DrawFLine_T(&c.t32_, l.x0, l.y0, l.x1, l.y1, clip, a.r, a.g, a.b, w);
    }
    if (c.bpp_ == 2)
        return PRM_DrawGLine_H(&c.h16_, l.x0, l.y0, a.r, a.g, a.b, l.x1, l.y1, b.r, b.g, b.b, clip, w);
    if (c.bpp_ == 3)
        return PRM_DrawGLine_F(&c.f24_, l.x0, l.y0, a.r, a.g, a.b, l.x1, l.y1, b.r, b.g, b.b, clip, w);
    return PRM_DrawGLine_T(&c.t32_, l.x0, l.y0, a.r, a.g, a.b, l.x1, l.y1, b.r, b.g, b.b, clip, w);
}

} // namespace primtest

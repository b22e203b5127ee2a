// Composition reaches the real shape and line routines in every cell of the primitive table: a scene with
// one graphic of each shape and colour kind equals the same primitives drawn directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/blit/prim/prim.h"
#include "engine/blit/prim/rect.h"
#include "engine/display/manager/dsp_records.h"
#include "engine/display/manager/tests/dsp_fixture.h"

namespace {

using dsptest::InstallRecorder;
using dsptest::Rec;

// A screen-size target of one depth, filled with a pattern so that every mode shows.
struct Screen {
    // Takes 16, 24 or 32. It decides which one of the three images is created, and the accessors
    // below choose by it as well.
    int32_t depth;
    BmpH h{};
    BmpF f{};
    BmpT t{};
    explicit Screen(int32_t d) : depth(d) {
        if (d == 16) IMG_CreateH(&h, DSP_SCREEN_W, DSP_SCREEN_H, 0);
        if (d == 24) IMG_CreateF(&f, DSP_SCREEN_W, DSP_SCREEN_H);
        if (d == 32) IMG_CreateT(&t, DSP_SCREEN_W, DSP_SCREEN_H);
        // The bytes climb by 1 or 2 at a time: 0, 1, 2, 4, 5, 7 for the first six. Two screens of
        // one depth start out alike, and the byte comparisons in the tests rest on that.
        for (size_t i = 0; i < Size(); i++) Data()[i] = uint8_t(i * 7 / 5);
    }
    // All three frees run whatever the depth, so the two images that were not created must keep
    // their empty start from {}.
    ~Screen() {
        IMG_FreeH(&h);
        IMG_FreeF(&f);
        IMG_FreeT(&t);
    }
    // The frame renderer gets this bare pointer with a depth beside it, so both have to come from
    // the same screen.
    void* Of() { return depth == 16 ? static_cast<void*>(&h) : depth == 24 ? static_cast<void*>(&f) : &t; }
    uint8_t* Data() {
        return depth == 16 ? reinterpret_cast<uint8_t*>(h.pixels) : depth == 24 ? f.pixels : t.pixels;
    }
    // Counts rows as packed, with no padding: two, three or four bytes for each screen pixel.
    size_t Size() const { return size_t(DSP_SCREEN_W) * DSP_SCREEN_H * size_t(depth / 8); }
    std::vector<uint8_t> Bytes() { return {Data(), Data() + Size()}; }
};

// Draws one recorded call straight through the named routine of its depth, in the routines' own argument
// orders.
int32_t Direct(Screen& s, int32_t which, const DspPrimCall& c, const ClipBox* clip) {
    // Up to four corners and four colours are filled in; each routine below reads only as many as
    // its shape needs.
    const int32_t* x = c.x;
    const int32_t* y = c.y;
    const ColourTriple* k = c.colour;
    const uint32_t m = c.mode;
    BmpH* H = &s.h;
    BmpF* F = &s.f;
    BmpT* T = &s.t;
    const int d = s.depth;
    switch (which) {
    // The rectangle is the one shape here given by a corner with width and height; the others are
    // given by their corners alone.
    case DSP_PRIM_FN_RECT:
        return d == 16   ? PRM_DrawRect_H(H, x[0], y[0], c.w, c.h, clip, k[0].r, k[0].g, k[0].b, m)
               : d == 24 ? PRM_DrawRect_F(F, x[0], y[0], c.w, c.h, clip, k[0].r, k[0].g, k[0].b, m)
                         : PRM_DrawRect_T(T, x[0], y[0], c.w, c.h, clip, k[0].r, k[0].g, k[0].b, m);
    case DSP_PRIM_FN_FQUAD:
        return d == 16   ? PRM_DrawFQuad_H(H, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, k[0].r,
                                           k[0].g, k[0].b, m)
               : d == 24 ? PRM_DrawFQuad_F(F, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, k[0].r,
                                           k[0].g, k[0].b, m)
                         : PRM_DrawFQuad_T(T, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, k[0].r,
                                           k[0].g, k[0].b, m);
    case DSP_PRIM_FN_FTRI:
        return d == 16
                   ? PRM_DrawFTri_H(H, x[0], y[0], x[1], y[1], x[2], y[2], clip, k[0].r, k[0].g, k[0].b, m)
               : d == 24
                   ? PRM_DrawFTri_F(F, x[0], y[0], x[1], y[1], x[2], y[2], clip, k[0].r, k[0].g, k[0].b, m)
                   : PRM_DrawFTri_T(T, x[0], y[0], x[1], y[1], x[2], y[2], clip, k[0].r, k[0].g, k[0].b, m);
    // Colour runs by row here, not by corner: rowA goes with colour 0 and rowB with colour 1.
    case DSP_PRIM_FN_VQUAD:
        return d == 16   ? PRM_DrawVQuad_H(H, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, c.rowA,
                                           k[0].r, k[0].g, k[0].b, c.rowB, k[1].r, k[1].g, k[1].b, m)
               : d == 24 ? PRM_DrawVQuad_F(F, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, c.rowA,
                                           k[0].r, k[0].g, k[0].b, c.rowB, k[1].r, k[1].g, k[1].b, m)
                         : PRM_DrawVQuad_T(T, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], clip, c.rowA,
                                           k[0].r, k[0].g, k[0].b, c.rowB, k[1].r, k[1].g, k[1].b, m);
    case DSP_PRIM_FN_VTRI:
        return d == 16   ? PRM_DrawVTri_H(H, x[0], y[0], x[1], y[1], x[2], y[2], clip, c.rowA, k[0].r, k[0].g,
                                          k[0].b, c.rowB, k[1].r, k[1].g, k[1].b, m)
               : d == 24 ? PRM_DrawVTri_F(F, x[0], y[0], x[1], y[1], x[2], y[2], clip, c.rowA, k[0].r, k[0].g,
                                          k[0].b, c.rowB, k[1].r, k[1].g, k[1].b, m)
                         : PRM_DrawVTri_T(T, x[0], y[0], x[1], y[1], x[2], y[2], clip, c.rowA, k[0].r, k[0].g,
                                          k[0].b, c.rowB, k[1].r, k[1].g, k[1].b, m);
// Lists x, y, r, g, b for three corners in turn. The triangle passes it as it is, and the quad
// adds its fourth corner behind it, so both share one argument order.
#define DSP_TEST_GTRI                                                                                        \
    x[0], y[0], k[0].r, k[0].g, k[0].b, x[1], y[1], k[1].r, k[1].g, k[1].b, x[2], y[2], k[2].r, k[2].g, k[2].b
    case DSP_PRIM_FN_GTRI:
        return d == 16   ? PRM_DrawGTri_H(H, DSP_TEST_GTRI, clip, m)
               : d == 24 ? PRM_DrawGTri_F(F, DSP_TEST_GTRI, clip, m)
                         : PRM_DrawGTri_T(T, DSP_TEST_GTRI, clip, m);
    case DSP_PRIM_FN_GQUAD:
        return d == 16   ? PRM_DrawGQuad_H(H, DSP_TEST_GTRI, x[3], y[3], k[3].r, k[3].g, k[3].b, clip, m)
               : d == 24 ? PRM_DrawGQuad_F(F, DSP_TEST_GTRI, x[3], y[3], k[3].r, k[3].g, k[3].b, clip, m)
                         : PRM_DrawGQuad_T(T, DSP_TEST_GTRI, x[3], y[3], k[3].r, k[3].g, k[3].b, clip, m);
#undef DSP_TEST_GTRI
    case DSP_PRIM_FN_FLINE:
        return d == 16   ? PRM_DrawFLine_H(H, x[0], y[0], x[1], y[1], clip, k[0].r, k[0].g, k[0].b, m)
               : d == 24 ? PRM_DrawFLine_F(F, x[0], y[0], x[1], y[1], clip, k[0].r, k[0].g, k[0].b, m)
                         : PRM_DrawFLine_T(T, x[0], y[0], x[1], y[1], clip, k[0].r, k[0].g, k[0].b, m);
    case DSP_PRIM_FN_GLINE:
        return d == 16   ? PRM_DrawGLine_H(H, x[0], y[0], k[0].r, k[0].g, k[0].b, x[1], y[1], k[1].r, k[1].g,
                                           k[1].b, clip, m)
               : d == 24 ? PRM_DrawGLine_F(F, x[0], y[0], k[0].r, k[0].g, k[0].b, x[1], y[1], k[1].r, k[1].g,
                                           k[1].b, clip, m)
                         : PRM_DrawGLine_T(T, x[0], y[0], k[0].r, k[0].g, k[0].b, x[1], y[1], k[1].r, k[1].g,
                                           k[1].b, clip, m);
    // A number with no routine gives -1, which cannot pass for the 1 that the composed scene test
    // expects from each replayed call.
    default:
        return -1;
    }
}

// The drawing tests store no expected pixels. One screen is drawn through the module's table and
// another, filled alike, through Direct, and their bytes must agree.
class PrimCells : public dsptest::DspTest {};

// One graphic of every shape and colour kind, each in its own mode, with its own corners and colours.
void BuildScene() {
    // Width and height count for the rectangles and the frame; quads, triangles and lines leave
    // them 0 and take their shape from the points set below.
    struct G {
        int32_t prim, kind, x, y, w, h;
        // The low 16 bits hold the mode number and the bits above them its parameter: 11 | (128u
        // << 16) is mode 11 with 128.
        uint32_t mode;
    };
    // The graphics stand clear of each other, as no point lies more than 80 to the right or 95
    // below its position: the quad at 300 ends at 380 and the next begins at 400. Draw order
    // therefore cannot change the picture.
    const G scene[] = {
        {DSP_PRIM_RECT, DSP_KIND_FLAT, 10, 20, 50, 40, 0},
        {DSP_PRIM_RECT, DSP_KIND_VGRAD, 100, 20, 60, 50, 11 | (128u << 16)},
        {DSP_PRIM_RECT1, DSP_KIND_CORNERS, 200, 20, 40, 30, 1},
        {DSP_PRIM_QUAD, DSP_KIND_FLAT, 300, 20, 0, 0, 3},
        {DSP_PRIM_QUAD, DSP_KIND_VGRAD, 400, 20, 0, 0, 0},
        {DSP_PRIM_QUAD, DSP_KIND_CORNERS, 500, 20, 0, 0, 11 | (100u << 16)},
        {DSP_PRIM_TRI, DSP_KIND_FLAT, 10, 200, 0, 0, 5},
        {DSP_PRIM_TRI, DSP_KIND_VGRAD, 100, 200, 0, 0, 1},
        {DSP_PRIM_TRI, DSP_KIND_CORNERS, 200, 200, 0, 0, 0},
        {DSP_PRIM_LINE, DSP_KIND_FLAT, 300, 200, 0, 0, 11 | (200u << 16)},
        {DSP_PRIM_LINE, DSP_KIND_CORNERS, 400, 200, 0, 0, 0},
        {DSP_PRIM_FRAME, DSP_KIND_FLAT, 500, 200, 60, 40, 0},
    };
    int32_t i = 0;
    for (const G& g : scene) {
        // The creator has to come first. It puts mode and width back to 0, so a mode or size given
        // before it would be lost.
        DSP_SetPrimGraphic(i, g.kind, g.prim, 0, 1);
        DSP_SetGraphicDstRect(i, g.x, g.y, g.w, g.h);
        // Together with the position, these points make a quad with no level or upright side. For
        // the one at 300, 20 they are 370, 25 then 303, 110 then 380, 115.
        DSP_SetGraphicQuadPoint(i, 1, g.x + 70, g.y + 5);
        DSP_SetGraphicQuadPoint(i, 2, g.x + 3, g.y + 90);
        DSP_SetGraphicQuadPoint(i, 3, g.x + 80, g.y + 95);
        DSP_SetGraphicColorKey(i, 4);
        DSP_SetGraphicMode(i, int32_t(g.mode));
        // Each corner gets a different colour within 0 to 255, so nothing is clamped: corner 0 is
        // 250, 40, 90 and corner 3 is 70, 190, 93.
        for (int32_t c = 0; c < 4; c++) DSP_SetGraphicVertexColor(i, c, 250 - 60 * c, 40 + 50 * c, 90 + c);
        // The gradient rows are target rows, not offsets into the shape: a graphic at y 20 gets 30
        // and 80.
        DSP_SetGradientGraphic(i, 0, g.y + 10, 250, 10, 30);
        DSP_SetGradientGraphic(i, 1, g.y + 60, 20, 220, 90);
        DSP_GraphicRecord(i)->kind = uint8_t(g.kind); // the colour setters choose a kind of their own
        i++;
    }
}

TEST_F(PrimCells, ComposedSceneEqualsThePrimitivesDrawnDirectly) {
    for (int32_t depth : {16, 24, 32}) {
        DSP_ResetModuleForTests();
        BuildScene();
        // The real routines must be in the table for this frame, or the calls would not reach the
        // pixels.
        DSP_RestoreBlitTable();
        Screen composed(depth);
        DSP_RenderFrame(composed.Of(), depth, 0, 0, 1);

        // From here the table holds the recorder, so the same frame is noted call by call and not
        // drawn. The loop below then replays the notes through Direct, in the same order.
        InstallRecorder();
        Screen direct(depth);
        DSP_RenderFrame(direct.Of(), depth, 0, 0, 1);
        std::vector<int32_t> seen;
        for (const dsptest::PrimCall& c : Rec().prims) {
            ASSERT_EQ(c.depth, DSP_PrimDepthIndex(depth));
            // The recorder keeps the clip box by value with a flag beside it, so a call that had
            // no clip is handed on with a null one.
            EXPECT_EQ(Direct(direct, c.which, c.call, c.hasClip ? &c.clip : nullptr), 1) << c.which;
            seen.push_back(c.which);
        }
        DSP_RestoreBlitTable();
        // Equal bytes would also come out if a routine were never reached, so each of the nine has
        // to appear among the calls.
        for (int32_t which :
             {DSP_PRIM_FN_RECT, DSP_PRIM_FN_FQUAD, DSP_PRIM_FN_VQUAD, DSP_PRIM_FN_GQUAD, DSP_PRIM_FN_FTRI,
              DSP_PRIM_FN_VTRI, DSP_PRIM_FN_GTRI, DSP_PRIM_FN_FLINE, DSP_PRIM_FN_GLINE})
            EXPECT_NE(std::find(seen.begin(), seen.end(), which), seen.end()) << depth << " " << which;
        EXPECT_TRUE(composed.Bytes() == direct.Bytes()) << depth;
        EXPECT_TRUE(composed.Bytes() != Screen(depth).Bytes()) << depth; // the scene drew something
    }
}

TEST_F(PrimCells, EveryCellDrawsThroughItsRoutine) {
    DspPrimCall call;
    const int32_t xs[4] = {2, 40, 5, 45}, ys[4] = {3, 4, 30, 33};
    std::copy(xs, xs + 4, call.x), std::copy(ys, ys + 4, call.y);
    call.w = 20, call.h = 10, call.rowA = 5, call.rowB = 25;
    for (int c = 0; c < 4; c++) call.colour[c] = {200 - 40 * c, 30 + 50 * c, 90};
    // The box holds left, top, right and bottom. The corners reach from 2, 3 to 45, 33 and the
    // rectangle ends at 22, 13, so clipping takes nothing away.
    const ClipBox box = {1, 1, 60, 50};
    call.clip = &box;
    for (int32_t depth : {16, 24, 32})
        for (int32_t which = 0; which < DSP_PRIM_FN_NOP; which++) {
            Screen viaTable(depth), direct(depth);
            // Set anew each round, because viaTable is a new image each time and the one before it
            // is gone.
            call.dst = depth == 16   ? ImageRef(&viaTable.h)
                       : depth == 24 ? ImageRef(&viaTable.f)
                                     : ImageRef(&viaTable.t);
            ClearDebug();
            EXPECT_EQ(DSP_CallPrim(DSP_PrimDepthIndex(depth), which, call), 1);
            EXPECT_EQ(Debug(), "") << depth << " " << DSP_PrimName(DSP_PrimDepthIndex(depth), which);
            Direct(direct, which, call, &box);
            EXPECT_TRUE(viaTable.Bytes() == direct.Bytes()) << depth << " " << which;
            // If the cell and Direct both drew nothing, their bytes would still agree, so the
            // result is also held against an untouched screen.
            EXPECT_TRUE(viaTable.Bytes() != Screen(depth).Bytes()) << depth << " " << which;
        }
}

TEST_F(PrimCells, EmptyPrimitiveCellsOf16And32BitsReturnOneQuietly) {
    for (int32_t depth : {16, 32}) {
        Screen s(depth);
        // Apart from the target, the call keeps its defaults: the empty cell has to answer 1
        // without a shape or a colour.
        DspPrimCall call;
        call.dst = depth == 16 ? ImageRef(&s.h) : ImageRef(&s.t);
        ClearDebug();
        EXPECT_EQ(DSP_CallPrim(DSP_PrimDepthIndex(depth), DSP_PRIM_FN_NOP, call), 1);
        EXPECT_EQ(Debug(), "");
        EXPECT_TRUE(s.Bytes() == Screen(depth).Bytes());
    }
}

} // namespace

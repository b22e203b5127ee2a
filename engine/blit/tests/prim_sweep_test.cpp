// Shapes, gradients, gouraud shapes and lines against the testkit reference, byte for byte over the whole
// target, at every depth and 16-bit layout, with the MMX flag clear and set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/blit/tests/prim_fixture.h"
#include "engine/blit/onto32/from32.h"
#include "engine/display/simd.h"
#include "platform/system/debug.h"
#include "testkit/draw/mmx_flag.h"
#include "testkit/engine/scene_reset.h"

namespace {

using namespace primtest;

// Modes 11 and 13 meet all eleven levels and the other eight meet two, so Words() yields 2 * 11 +
// 8 * 2 = 38 words.
const int kModes[] = {0, 1, 3, 5, 9, 11, 12, 13, 14, 47};
const int kLevels[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
// The red values 0, 255, 128 and 200 all differ, which lets the flat test name a colour by its red
// alone in a message. Keep that true when adding one.
const tk::RefRGB kColours[] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {200, 90, 30}};

// Every mode word of the sweep: the level-driven modes at every level, the others at 128 and 65535.
std::vector<uint32_t> Words() {
    std::vector<uint32_t> out;
    for (int mode : kModes) {
        // A mode added to kModes gets the two fixed levels unless it is also named here.
        if (mode == 11 || mode == 13) {
            for (int level : kLevels) out.push_back(Word(mode, level));
        } else {
            out.push_back(Word(mode, 128));
            out.push_back(Word(mode, 65535));
        }
    }
    return out;
}

// Corners as the primitives take them (a quadrilateral top-left, top-right, bottom-left, bottom-right).
struct Geometry {
    // Only the first n entries of x and y count; for a triangle the fourth is zero and is not
    // copied into the reference description.
    const char* name;
    int n;
    int32_t x[4], y[4];
};
// The coordinates suit a 17 x 11 target. The concave quad pulls its bottom-right corner in to (7,
// 3), and the crossing quad swaps its bottom corners, so its left edge runs from x 2 to 14 while
// its right edge runs from 14 to 2. The last three have no area: a point, a row and a column.
const Geometry kGeometries[] = {
    {"triangle", 3, {2, 14, 5}, {1, 4, 9}},
    {"wide triangle", 3, {-20, 40, 3}, {-5, 3, 30}},
    {"convex quad", 4, {2, 13, 1, 15}, {1, 2, 9, 8}},
    {"concave quad", 4, {2, 14, 2, 7}, {1, 1, 9, 3}},
    {"crossing quad", 4, {2, 14, 14, 2}, {1, 1, 9, 9}},
    {"equal corners", 3, {5, 5, 5}, {5, 5, 5}},
    {"zero height", 4, {2, 12, 3, 9}, {4, 4, 4, 4}},
    {"single column", 3, {6, 6, 6}, {1, 9, 5}},
};

// Added to each corner or end point, and to the gradient rows as well, so a shape moves together
// with its shading.
struct Offset {
    const char* name;
    int dx, dy;
};
// The triangle spans x 2 to 14, so dx -7 puts it at -5 to 7 and dx 8 at 10 to 22, across the two
// side edges. With dx 30 it starts at 32, past the 17 columns, while the wide triangle's corner at
// -20 lands on 10 and still reaches into the target.
const Offset kOffsets[] = {{"inside", 0, 0},       {"across left", -7, 0},  {"across top", 0, -5},
                           {"across right", 8, 0}, {"across bottom", 0, 6}, {"outside", 30, 2}};

struct Clip {
    const char* name;
    // A separate flag is needed because an empty box is still a box; when it is set the tests pass
    // a null pointer instead of box.
    bool none;
    ClipBox box;
};
// The inverted box has left 10 beyond right 3 and top 8 beyond bottom 2. The calls must still
// return 1 for it and leave the same bytes as the reference.
const Clip kClips[] = {{"clip none", true, {}},
                       {"small box", false, {3, 2, 12, 8}},
                       {"box top > 0", false, {0, 4, 17, 11}},
                       {"box beyond target", false, {-5, -5, 40, 40}},
                       {"inverted box", false, {10, 8, 3, 2}}};

// The word is split back into its halves, so 0x0080000B reads as mode 11 level 128.
std::string Describe(const char* geo, const Offset& o, const Clip& c, uint32_t word) {
    return std::string(geo) + ", " + o.name + ", " + c.name + ", mode " + std::to_string(word & 0xFFFF) +
           " level " + std::to_string(word >> 16);
}

// Runs one call on the canvas and the reference from the same start bytes and compares every byte, the
// call drawn with the MMX flag clear and set, each with the fast paths off and on at each vector level the
// processor runs. Where the flag leaves the reference's bytes as they are, one draw with it set (at the
// processor's own level) shows that it does so for the call too. The expected bytes live in buffers kept
// from call to call, and the messages are made only for a difference.
template <class Draw, class Ref>
void Compare(Canvas& canvas, const std::vector<uint8_t>& start, Draw draw, Ref ref, const std::string& what) {
    // Each buffer is refilled by assign before the reference draws on it, so nothing carries over
    // from the previous call except the allocation.
    static std::vector<uint8_t> want[2];
    // The clear pass must come first: the set pass compares its expected bytes with those the
    // clear pass left in want[0].
    for (int mmx = 0; mmx < 2; mmx++) {
        // The flag is in place before the reference runs and stays until the end of the pass, so
        // reference and primitive see the same setting.
        const tk::ScopedMmx flag(mmx != 0);
        canvas.Load(start);
        want[mmx].assign(start.begin(), start.end());
        ref(canvas.Ref(&want[mmx]));
        // In the clear pass the left operand is 0, so want[1], which still holds an earlier case,
        // is not looked at.
        const bool same = mmx && want[1] == want[0];
        // Level -1 stands for fast paths off, and 0 upwards for fast paths on with that vector
        // limit. If the processor's level were 2, the clear pass would draw four times (-1, 0, 1,
        // 2), and the set pass either four times or, when same is true, once at 2.
        for (int32_t lv = same ? DRW_SimdDetected() : -1; lv <= DRW_SimdDetected(); lv++) {
            // The previous draw changed the pixels, so each draw needs the start bytes again.
            canvas.Load(start);
            DRW_SetFastPathsTT(lv >= 0);
            DRW_SetSimdLimit(lv < 0 ? DRW_SIMD_AVX512 : lv);
            const int r = draw();
            // Both settings go back before any assertion can leave the function, so a failure does
            // not pass a reduced vector level or disabled fast paths on to the next test.
            DRW_SetFastPathsTT(true);
            DRW_SetSimdLimit(DRW_SIMD_AVX512);
            // A matching draw leaves here, before the message is built or the pixels are copied
            // out.
            if (r == 1 && std::memcmp(canvas.Data(), want[mmx].data(), canvas.Size()) == 0) continue;
            const std::string how =
                what + (mmx ? ", MMX flag set" : ", MMX flag clear") + " vector level " + std::to_string(lv);
            // ASSERT returns from this function alone, which is why it returns void and why
            // callers check HasFatalFailure() after each call.
            ASSERT_EQ(r, 1) << how;
            ASSERT_EQ(canvas.Bytes(), want[mmx]) << how;
        }
    }
}

class PrimSweep : public ::testing::TestWithParam<Depth> {
  protected:
    void SetUp() override {
        // The scene is reset first, so the clip box set next is the one the test body sees.
        tk::ResetScene();
        ScreenClipBox = {1, 1, 15, 10}; // clip none uses this small box
    }
    // As a member it exists from before SetUp until after the test body, and so covers the whole
    // sweep.
    plat::ScopedDebugCapture quiet_;
};

// The "box top > 0" clip repeats these numbers as its right and bottom, and the shapes and octant
// lines are laid out for them, so a new size means revisiting those tables.
constexpr int kW = 17, kH = 11;

TEST_P(PrimSweep, FlatShapesMatchTheReference) {
    const Depth d = GetParam();
    // Declared before the canvas, so the layout is in force when the image is created and is
    // restored only after the image has been freed.
    TablesScope tables(d.layout);
    Canvas canvas(d.bpp, kW, kH);
    const std::vector<uint8_t> start = Noise(canvas.Size(), 7);
    int cases = 0;
    for (const Geometry& g : kGeometries)
        for (const Offset& o : kOffsets)
            for (const Clip& c : kClips)
                for (uint32_t word : Words())
                    for (const tk::RefRGB& colour : kColours) {
                        tk::RefShape s;
                        s.n = g.n;
                        for (int i = 0; i < g.n; i++) s.x[i] = g.x[i] + o.dx, s.y[i] = g.y[i] + o.dy;
                        s.a = colour;
                        const ClipBox* clip = c.none ? nullptr : &c.box;
                        // The lambdas hold references to s and clip, which is fine because Compare
                        // runs them before it returns.
                        Compare(
                            canvas, start, [&] { return DrawShape(canvas, s, clip, word); },
                            [&](tk::RefPrimTarget t) { tk::RefDrawShape(t, s, clip, word); },
                            Describe(g.name, o, c, word) + " colour " + std::to_string(colour.r));
                        // Without this return the sweep would go on after the first difference and
                        // report each further failing case.
                        if (HasFatalFailure()) return;
                        cases++;
                    }
    // The tables give 8 * 6 * 5 * 38 * 4 = 36480 cases. The bound catches a table or word list
    // that was emptied or cut down, where the loops would otherwise pass having compared little.
    EXPECT_GT(cases, 10000);
}

TEST_P(PrimSweep, GradientShapesMatchTheReference) {
    const Depth d = GetParam();
    TablesScope tables(d.layout);
    Canvas canvas(d.bpp, kW, kH);
    const std::vector<uint8_t> start = Noise(canvas.Size(), 8);
    struct Rows {
        int32_t a, b;
    };
    // The gradient runs downwards, upwards, over a single row (5, 5), and wholly above or below
    // the 11 rows before the offset is added. The equal rows matter because the span between the
    // two colours is then zero.
    const Rows kRows[] = {{2, 8}, {8, 2}, {5, 5}, {-10, -3}, {20, 30}};
    // The last pair has equal colours, so the gradient has nothing to change from row to row.
    const tk::RefRGB kPairs[][2] = {
        {{0, 0, 0}, {255, 255, 255}}, {{200, 90, 30}, {128, 128, 128}}, {{200, 90, 30}, {200, 90, 30}}};
    int cases = 0;
    for (const Geometry& g : kGeometries)
        for (const Offset& o : kOffsets)
            for (const Clip& c : kClips)
                for (uint32_t word : Words())
                    for (const Rows& rows : kRows)
                        for (const auto& pair : kPairs) {
                            tk::RefShape s;
                            s.n = g.n;
                            for (int i = 0; i < g.n; i++) s.x[i] = g.x[i] + o.dx, s.y[i] = g.y[i] + o.dy;
                            // This sends DrawShape to the gradient primitives.
                            s.vertical = true;
                            // With the "across top" offset, rows 2 and 8 become -3 and 3, so the
                            // shading starts above the target just as the shape does. The message
                            // prints the rows before the offset.
                            s.yA = rows.a + o.dy, s.yB = rows.b + o.dy;
                            s.a = pair[0], s.b = pair[1];
                            const ClipBox* clip = c.none ? nullptr : &c.box;
                            Compare(
                                canvas, start, [&] { return DrawShape(canvas, s, clip, word); },
                                [&](tk::RefPrimTarget t) { tk::RefDrawShape(t, s, clip, word); },
                                Describe(g.name, o, c, word) + " rows " + std::to_string(rows.a) + "," +
                                    std::to_string(rows.b));
                            if (HasFatalFailure()) return;
                            cases++;
                        }
    EXPECT_GT(cases, 10000);
}

TEST_P(PrimSweep, GouraudShapesMatchTheReference) {
    const Depth d = GetParam();
    TablesScope tables(d.layout);
    Canvas canvas(d.bpp, kW, kH);
    const std::vector<uint8_t> start = Noise(canvas.Size(), 9);
    // The falling set is the rising one in reverse corner order, so colour steps along the edges
    // change sign. Triangles take the first three colours of a set.
    const tk::RefRGB kSets[][4] = {
        {{0, 0, 0}, {255, 128, 0}, {30, 200, 90}, {255, 255, 255}},   // rising
        {{255, 255, 255}, {30, 200, 90}, {255, 128, 0}, {0, 0, 0}},   // falling
        {{200, 90, 30}, {200, 90, 30}, {200, 90, 30}, {200, 90, 30}}, // equal
    };
    int cases = 0;
    for (const Geometry& g : kGeometries)
        for (const Offset& o : kOffsets)
            for (const Clip& c : kClips)
                for (uint32_t word : Words())
                    for (const auto& set : kSets) {
                        tk::RefGouraud s;
                        s.n = g.n;
                        for (int i = 0; i < g.n; i++) {
                            s.x[i] = g.x[i] + o.dx, s.y[i] = g.y[i] + o.dy;
                            s.c[i] = set[i];
                        }
                        const ClipBox* clip = c.none ? nullptr : &c.box;
                        Compare(
                            canvas, start, [&] { return DrawGouraud(canvas, s, clip, word); },
                            [&](tk::RefPrimTarget t) { tk::RefDrawGouraud(t, s, clip, word); },
                            Describe(g.name, o, c, word));
                        if (HasFatalFailure()) return;
                        cases++;
                    }
    EXPECT_GT(cases, 10000);
}

TEST_P(PrimSweep, LinesMatchTheReference) {
    const Depth d = GetParam();
    TablesScope tables(d.layout);
    Canvas canvas(d.bpp, kW, kH);
    const std::vector<uint8_t> start = Noise(canvas.Size(), 10);
    struct Segment {
        const char* name;
        int32_t x0, y0, x1, y1;
    };
    // "through a corner" climbs 17 rows over 36 columns, so at x 0 it is at about y -0.17,
    // entering beside the top-left pixel.
    std::vector<Segment> segments = {{"horizontal", 2, 5, 14, 5},         {"vertical", 8, 1, 8, 9},
                                     {"45 degrees", 2, 1, 10, 9},         {"zero length", 4, 4, 4, 4},
                                     {"partly outside", -5, 2, 20, 9},    {"wholly outside", 20, 2, 30, 9},
                                     {"through a corner", -6, -3, 30, 14}};
    // Every octant from the centre, in both directions.
    const int kSteps[][2] = {{7, 2}, {2, 5}, {-2, 5}, {-7, 2}, {-7, -2}, {-2, -5}, {2, -5}, {7, -2}};
    for (const auto& st : kSteps) {
        // The same two points are used in both orders, since the end a line starts from can change
        // which pixels it takes and which way its colours run.
        segments.push_back({"octant out", 8, 5, 8 + st[0], 5 + st[1]});
        segments.push_back({"octant in", 8 + st[0], 5 + st[1], 8, 5});
    }
    // The third pair is shaded between equal colours. In the flat runs the second colour of a pair
    // is not used.
    const tk::RefRGB kEnds[][2] = {{{0, 0, 0}, {255, 128, 3}},
                                   {{255, 255, 255}, {0, 90, 30}},
                                   {{200, 90, 30}, {200, 90, 30}},
                                   {{128, 128, 128}, {7, 250, 129}}};
    int cases = 0;
    for (const Segment& sg : segments)
        for (const Offset& o : kOffsets)
            for (const Clip& c : kClips)
                for (uint32_t word : Words())
                    for (const auto& ends : kEnds)
                        for (bool gradient : {false, true}) {
                            const tk::RefLine l = {sg.x0 + o.dx, sg.y0 + o.dy, sg.x1 + o.dx, sg.y1 + o.dy,
                                                   gradient,     ends[0],      ends[1]};
                            const ClipBox* clip = c.none ? nullptr : &c.box;
                            Compare(
                                canvas, start, [&] { return DrawLine(canvas, l, clip, word); },
                                [&](tk::RefPrimTarget t) { tk::RefDrawLine(t, l, clip, word); },
                                Describe(sg.name, o, c, word) + (gradient ? " shaded" : " flat"));
                            if (HasFatalFailure()) return;
                            cases++;
                        }
    EXPECT_GT(cases, 10000);
}

// A target taller than the screen: rows below the screen's height are drawn too, and the edge tables follow
// the visible rows.
TEST_P(PrimSweep, TallTargetMatchesTheReference) {
    const Depth d = GetParam();
    TablesScope tables(d.layout);
    Canvas canvas(d.bpp, 20, 700);
    const std::vector<uint8_t> start = Noise(canvas.Size(), 11);
    // The band lies wholly below row 600, the bottom of the screen box set next, while the null
    // entry falls back to that screen box.
    const ClipBox tall = {0, 0, 20, 700}, band = {2, 610, 18, 690};
    const ClipBox* clips[] = {&tall, &band, nullptr};
    // Replaces the small box from SetUp, which would leave a null clip with just the top rows of
    // this target.
    ScreenClipBox = {0, 0, 800, 600};
    for (const ClipBox* clip : clips)
        for (uint32_t word : {Word(0, 128), Word(11, 128), Word(1, 0)}) {
            // The null clip shows as -1, which neither box uses as its top (0 and 610).
            const std::string what =
                "clip " + std::to_string(clip ? clip->top : -1) + " mode " + std::to_string(word & 0xFFFF);
            tk::RefShape s;
            s.n = 4;
            // The corners leave the target on every side: x runs from -3 to 22 over 20 columns and
            // y from -40 to 760 over 700 rows.
            const int32_t x[4] = {-3, 22, 1, 19}, y[4] = {-40, 5, 760, 690};
            std::copy(x, x + 4, s.x), std::copy(y, y + 4, s.y);
            s.a = {200, 90, 30};
            s.b = {0, 255, 10};
            for (bool vertical : {false, true}) {
                // Rows 100 and 650 place the gradient on both sides of row 600.
                s.vertical = vertical, s.yA = 100, s.yB = 650;
                Compare(
                    canvas, start, [&] { return DrawShape(canvas, s, clip, word); },
                    [&](tk::RefPrimTarget t) { tk::RefDrawShape(t, s, clip, word); }, what);
                if (HasFatalFailure()) return;
            }
            tk::RefGouraud gq;
            gq.n = 4;
            std::copy(x, x + 4, gq.x), std::copy(y, y + 4, gq.y);
            gq.c[0] = {0, 0, 0}, gq.c[1] = {255, 0, 0}, gq.c[2] = {0, 255, 0}, gq.c[3] = {0, 0, 255};
            Compare(
                canvas, start, [&] { return DrawGouraud(canvas, gq, clip, word); },
                [&](tk::RefPrimTarget t) { tk::RefDrawGouraud(t, gq, clip, word); }, what);
            if (HasFatalFailure()) return;
            for (bool gradient : {false, true}) {
                // The line falls 740 rows while moving 17 columns, starting above the target and
                // ending below it.
                const tk::RefLine l = {1, -20, 18, 720, gradient, {255, 0, 0}, {0, 0, 255}};
                Compare(
                    canvas, start, [&] { return DrawLine(canvas, l, clip, word); },
                    [&](tk::RefPrimTarget t) { tk::RefDrawLine(t, l, clip, word); }, what);
                if (HasFatalFailure()) return;
            }
        }
}

// Rows long enough for every vector step, cut at odd and even widths.
TEST_P(PrimSweep, WideRowsMatchTheReference) {
    const Depth d = GetParam();
    TablesScope tables(d.layout);
    Canvas canvas(d.bpp, 131, 3);
    const std::vector<uint8_t> start = Noise(canvas.Size(), 12);
    // An explicit box over the full canvas is passed because a null clip would use the small
    // screen box from SetUp and cut the rows short.
    const ClipBox all = {0, 0, 131, 3};
    for (uint32_t word : {Word(11, 1), Word(11, 77), Word(11, 128), Word(11, 255), Word(1, 0), Word(0, 0)})
        for (int32_t x0 : {0, 1, 2})
            for (int32_t w : {1, 15, 16, 17, 33, 63, 64, 65, 128}) {
                tk::RefShape s;
                s.n = 4;
                const int32_t x[4] = {x0, x0 + w, x0, x0 + w}, y[4] = {0, 0, 2, 2};
                std::copy(x, x + 4, s.x), std::copy(y, y + 4, s.y);
                s.a = {200, 17, 90};
                Compare(
                    canvas, start, [&] { return DrawShape(canvas, s, &all, word); },
                    [&](tk::RefPrimTarget t) { tk::RefDrawShape(t, s, &all, word); },
                    "wide row at " + std::to_string(x0) + " width " + std::to_string(w) + " mode " +
                        std::to_string(word & 0xFFFF) + " level " + std::to_string(word >> 16));
                if (HasFatalFailure()) return;
            }
}

// The six tests run once per entry of kDepths, 24 runs in all. A depth added to that table joins
// each of them, provided Canvas and the Draw functions handle its bpp.
INSTANTIATE_TEST_SUITE_P(Depths, PrimSweep, ::testing::ValuesIn(kDepths), DepthName);

} // namespace

// Which blitter or primitive composition calls for every combination, seen through a recorder in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/display/manager/tests/dsp_fixture.h"

namespace {

using dsptest::InstallRecorder;
using dsptest::Rec;

// A target record of a depth, 16 x 16.
struct Target {
    // One record of each format lives side by side, so a pointer from Of stays valid only as long
    // as the Target does.
    BmpB b;
    BmpH h;
    BmpF f;
    BmpT t;
    // The depth argument plays no part here: all four records are made each time, and Of picks one
    // of them afterwards.
    explicit Target(int32_t) {
        IMG_CreateB(&b, 16, 16, 0);
        IMG_CreateH(&h, 16, 16, 0);
        IMG_CreateF(&f, 16, 16);
        IMG_CreateT(&t, 16, 16);
    }
    // The pointer is untyped because DSP_RenderFrame takes the record together with its depth; the
    // two must agree, so callers pass the same depth to both. Any value other than 8, 16 or 24
    // yields the 32-bit record.
    void* Of(int32_t depth) {
        switch (depth) {
        case 8:
            return &b;
        case 16:
            return &h;
        case 24:
            return &f;
        default:
            return &t;
        }
    }
};

// Searched for as a substring of the captured debug output. It has to equal the module's own
// wording, or every cell that expects "message" would come back as "none". It says that the image
// and the screen mode do not match.
const char* kMismatch = "画像と画面モードが合いません。";

class Choice : public dsptest::DspTest {
  protected:
    // Composes one image graphic and returns what was called: a blitter name, "message" or "none".
    std::string ImageCall(int32_t depth, int32_t drawKind, int32_t format, int32_t mask, int32_t format2) {
        // The table test calls this many times within one test body, so SetUp alone does not
        // separate the combinations; each call starts again from a reset module.
        DSP_ResetModuleForTests();
        dsptest::SolidSlot(1, format, 4, 4, 1, 2, 3);
        dsptest::SolidSlot(2, format2, 4, 4, 1, 2, 3);
        DSP_SetBmpGraphic(0, 1, 0, 1, -1);
        DspGraphic* g = DSP_GraphicRecord(0);
        // These fields are written straight into the record after DSP_SetBmpGraphic, so that draw
        // kinds and mask modes can be combined freely, including ones expected to draw nothing,
        // such as draw kind 3. Slot 2 exists in every combination, even where the mask mode is 0.
        g->drawKind = uint8_t(drawKind);
        g->maskMode = uint8_t(mask);
        g->slot2 = 2;
        // The answer is read from the recorder and from the debug text, so both are emptied right
        // before the frame. Anything the set-up logged would otherwise count as this cell's
        // message.
        InstallRecorder();
        ClearDebug();
        Target t(depth);
        DSP_RenderFrame(t.Of(depth), depth, 0, 0, 1);
        // No row expects "several", so a second blit fails the cell instead of hiding behind the
        // first one. A recorded blit also takes precedence over a message.
        if (Rec().blits.size() > 1) return "several";
        if (Rec().blits.size() == 1) return DSP_BlitName(Rec().blits[0].which);
        return Debug().find(kMismatch) != std::string::npos ? "message" : "none";
    }
};

// One row covers four sources: the index into byFormat is also the format number given to slot 1,
// so the order of the names must follow the format constants. format2 is the format of slot 2.
struct ImageRow {
    int32_t depth, drawKind, mask, format2;
    const char* byFormat[4]; // sources B, H, F, T
};

// Masks matter only where source and frame share a format. At 24 bits an F source with mask 1 goes
// by the second slot (F gives FFF, B gives FFB), mask 2 gives FFBM and mask 3 draws nothing, while
// a T source gives FTT for each of the three masks. A wrong source format logs the message, but an
// unsupported draw kind stays silent.
TEST_F(Choice, EveryCellOfTheImageTable) {
    const ImageRow rows[] = {
        {8, 0, 0, 0, {"DRW_DrawBMP_BB", "message", "message", "message"}},
        {8, 1, 0, 0, {"none", "message", "message", "message"}},
        {8, 2, 0, 0, {"none", "message", "message", "message"}},
        {16, 0, 0, 0, {"DRW_DrawBMP_HB", "DRW_DrawBMP_HH", "message", "message"}},
        {16, 0, 1, 1, {"DRW_DrawBMP_HB", "DRW_DrawBMP_HHH", "message", "message"}},
        {16, 1, 0, 0, {"DRW_DrawZOOM_HB", "DRW_DrawZOOM_HH", "message", "message"}},
        {16, 2, 0, 0, {"DRW_DrawQUAD_HB", "DRW_DrawQUAD_HH", "message", "message"}},
        {24, 0, 0, 0, {"DRW_DrawBMP_FB", "message", "DRW_DrawBMP_FF", "DRW_DrawBMP_FT"}},
        {24, 0, 1, 2, {"DRW_DrawBMP_FB", "message", "DRW_DrawBMP_FFF", "DRW_DrawBMP_FTT"}},
        {24, 0, 1, 0, {"DRW_DrawBMP_FB", "message", "DRW_DrawBMP_FFB", "DRW_DrawBMP_FTT"}},
        {24, 0, 2, 0, {"DRW_DrawBMP_FB", "message", "DRW_DrawBMP_FFBM", "DRW_DrawBMP_FTT"}},
        {24, 0, 3, 0, {"DRW_DrawBMP_FB", "message", "none", "DRW_DrawBMP_FTT"}},
        {24, 1, 0, 0, {"DRW_DrawZOOM_FB", "message", "DRW_DrawZOOM_FF", "DRW_DrawZOOM_FT"}},
        {24, 2, 0, 0, {"DRW_DrawQUAD_FB", "message", "DRW_DrawQUAD_FF", "message"}},
        {32, 0, 0, 0, {"DRW_DrawBMP_TB", "message", "message", "DRW_DrawBMP_TT"}},
        {32, 0, 1, 3, {"DRW_DrawBMP_TB", "message", "message", "DRW_DrawBMP_TTT"}},
        {32, 1, 0, 0, {"DRW_DrawZOOM_TB", "message", "message", "DRW_DrawZOOM_TT"}},
        {32, 2, 0, 0, {"DRW_DrawQUAD_TB", "message", "message", "DRW_DrawQUAD_TT"}},
        {24, 3, 0, 0, {"none", "none", "none", "none"}},
    };
    // 19 rows by 4 source formats make 76 frames; the streamed text names the failing cell, since
    // the compared strings alone would not.
    for (const ImageRow& r : rows)
        for (int32_t f = 0; f < 4; ++f)
            EXPECT_EQ(ImageCall(r.depth, r.drawKind, f, r.mask, r.format2), r.byFormat[f])
                << "depth " << r.depth << " draw kind " << r.drawKind << " mask " << r.mask << " format "
                << f;
}

// The frame is asked for an interlace step of 2 each time; the recorder must see 2 at 24 bits and
// 0 at 16 and 32.
TEST_F(Choice, TheBlitterGetsTheInterlaceStepOnlyAt24Bits) {
    for (const int32_t depth : {16, 24, 32}) {
        DSP_ResetModuleForTests();
        // The source format follows the depth (1, 2 or 3), so that each pass reaches a blitter and
        // has a step to look at.
        dsptest::SolidSlot(1, depth == 16 ? 1 : depth == 24 ? 2 : 3, 4, 4, 1, 2, 3);
        DSP_SetBmpGraphic(0, 1, 0, 1, -1);
        InstallRecorder();
        Target t(depth);
        DSP_RenderFrame(t.Of(depth), depth, 0, 2, 1);
        ASSERT_EQ(Rec().blits.size(), 1u);
        EXPECT_EQ(Rec().blits[0].interlace, depth == 24 ? 2 : 0);
    }
}

// Number and string graphics are tried without draw kinds or masks, so depth and source format
// alone select the cell.
struct CellRow {
    int32_t depth;
    const char* byFormat[4];
};

TEST_F(Choice, NumberStringAndCaptureCells) {
    const CellRow rows[] = {
        {8, {"none", "none", "none", "none"}},
        {16, {"DRW_DrawBMP_HB", "DRW_DrawBMP_HH", "message", "message"}},
        {24, {"DRW_DrawBMP_FB", "message", "DRW_DrawBMP_FF", "DRW_DrawBMP_FT"}},
        {32, {"DRW_DrawBMP_TB", "message", "message", "DRW_DrawBMP_TT"}},
    };
    for (const CellRow& r : rows) {
        for (int32_t f = 0; f < 4; ++f) {
            for (const bool number : {true, false}) {
                DSP_ResetModuleForTests();
                // 160 pixels divide evenly into ten digit cells of 16 and into sixteen character
                // columns of 10, so one slot serves both kinds.
                dsptest::SolidSlot(1, f, 160, 16, 1, 2, 3);
                if (number)
                    DSP_SetNumberGraphic(0, 1, 0, 1, -1, 7, 0);
                else
                    DSP_SetStringGraphic(0, 1, 0, 1, -1, "A");
                InstallRecorder();
                ClearDebug();
                Target t(r.depth);
                DSP_RenderFrame(t.Of(r.depth), r.depth, 0, 0, 1);
                // Only the first blit is looked at, which is enough here: the number 7 and the
                // string "A" have one character each.
                std::string got = "none";
                if (!Rec().blits.empty())
                    got = DSP_BlitName(Rec().blits[0].which);
                else if (Debug().find(kMismatch) != std::string::npos)
                    got = "message";
                EXPECT_EQ(got, r.byFormat[f])
                    << r.depth << " format " << f << (number ? " number" : " string");
            }
        }
    }
    // A capture copies within one format, so the expected blitter has the same letter twice. The
    // 8-bit frame makes no capture blit.
    const std::pair<int32_t, const char*> capture[] = {
        {8, "none"}, {16, "DRW_DrawBMP_HH"}, {24, "DRW_DrawBMP_FF"}, {32, "DRW_DrawBMP_TT"}};
    for (const auto& [depth, name] : capture) {
        DSP_ResetModuleForTests();
        DSP_CaptureScreen(9, depth);
        InstallRecorder();
        Target t(depth);
        DSP_RenderFrame(t.Of(depth), depth, 0, 0, 1);
        const std::string got = Rec().blits.empty() ? "none" : DSP_BlitName(Rec().blits[0].which);
        EXPECT_EQ(got, name) << depth;
        if (!Rec().blits.empty()) {
            // The roles are swapped compared with drawing: the frame's target is the source and
            // slot 9 the destination. The width is the full screen although the target is 16 x 16,
            // which is harmless here because the recorder touches no pixels.
            const DrawParam& p = Rec().blits[0].p;
            EXPECT_EQ(p.src.rec, t.Of(depth));
            EXPECT_EQ(p.dst.rec, DSP_GetBmpImage(9));
            EXPECT_EQ(p.colourKey, -1);
            EXPECT_EQ(p.width, DSP_SCREEN_W);
        }
    }
}

// A primitive as the recorder saw it: the function's name and the shape's points.
struct PrimSeen {
    std::string name;
    std::vector<int32_t> values;
    // Lets EXPECT_EQ compare whole vectors, so count, order, names and points are checked at once.
    bool operator==(const PrimSeen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure output; without it a
// PrimSeen would be shown as raw bytes.
void PrintTo(const PrimSeen& p, std::ostream* os) {
    *os << p.name << "(";
    for (int32_t v : p.values) *os << v << " ";
    *os << ")";
}

// Turns the recorded calls into comparable values, in call order, and checks on the way that each
// one came from the table row of the given depth.
std::vector<PrimSeen> SeenPrims(int32_t depthIndex) {
    std::vector<PrimSeen> out;
    for (const auto& c : Rec().prims) {
        // The frame's shake borders (no clip box, colour 0) are not this graphic's.
        if (!c.hasClip) continue;
        std::string name = DSP_PrimName(c.depth, c.which);
        // For example "PRM_DrawRect_F" has 14 characters; taking 4 from position 8 leaves "Rect".
        name = name.substr(8, name.size() - 10); // "PRM_Draw" ... "_F"
        EXPECT_EQ(c.depth, depthIndex);
        // A rectangle is described by its corner and size and a Nop by its first point alone. The
        // rest list all four points, even lines and triangles, so the rows for FLine and FTri
        // carry the full set too.
        if (name == "Rect")
            out.push_back({name, {c.call.x[0], c.call.y[0], c.call.w, c.call.h}});
        else if (name == "Nop")
            out.push_back({name, {c.call.x[0], c.call.y[0]}});
        else
            out.push_back({name,
                           {c.call.x[0], c.call.y[0], c.call.x[1], c.call.y[1], c.call.x[2], c.call.y[2],
                            c.call.x[3], c.call.y[3]}});
    }
    return out;
}

TEST_F(Choice, EveryCellOfThePrimitiveTable) {
    // Position 10, 20, size 50 x 40, thickness 3; corners 1-3 at (70, 21), (11, 80), (72, 83).
    const std::vector<int32_t> q = {10, 20, 70, 21, 11, 80, 72, 83};
    // The corners derived from the rectangle, in the order top left, top right, bottom left,
    // bottom right. The right edge is 10 + 50 = 60, but the bottom row is 20 + 40 - 1 = 59.
    const std::vector<int32_t> box = {10, 20, 60, 20, 10, 59, 60, 59};
    // The outline is four filled strips: top, bottom, left, right. The bottom one starts at 20 +
    // 40 - 3 = 57 and the right one at 10 + 50 - 3 = 57.
    const std::vector<PrimSeen> frame = {{"Rect", {10, 20, 50, 3}},
                                         {"Rect", {10, 57, 50, 3}},
                                         {"Rect", {10, 20, 3, 40}},
                                         {"Rect", {57, 20, 3, 40}}};
    const std::vector<PrimSeen> message = {{"message", {}}};
    struct Row {
        int32_t prim;
        std::vector<PrimSeen> byKind[4]; // kinds 4, 5, 6, 7
    };
    const Row rows[] = {
        {0, {{{"Rect", {10, 20, 50, 40}}}, {{"VQuad", box}}, {{"GQuad", box}}, message}},
        {1, {{{"Rect", {10, 20, 50, 40}}}, {{"VQuad", box}}, {{"GQuad", box}}, message}},
        {2, {{{"FQuad", q}}, {{"VQuad", q}}, {{"GQuad", q}}, message}},
        {3, {{{"FTri", q}}, {{"VTri", q}}, {{"GTri", q}}, message}},
        {4, {{{"FLine", q}}, message, {{"GLine", q}}, message}},
        {5, {frame, frame, frame, message}},
        {6, {{}, {}, {}, {}}},
        {7, {{{"Nop", {10, 20}}}, {{"Nop", {10, 20}}}, {{"Nop", {10, 20}}}, message}},
        {8, {{}, {}, {}, {}}},
    };
    for (const int32_t depth : {8, 16, 24, 32}) {
        for (const Row& r : rows) {
            for (int32_t k = 0; k < 4; ++k) {
                DSP_ResetModuleForTests();
                DSP_SetPrimGraphic(0, 4 + k, r.prim, 0, 1);
                DSP_SetGraphicDstRect(0, 10, 20, 50, 40);
                DSP_SetGraphicQuadPoint(0, 1, 70, 21);
                DSP_SetGraphicQuadPoint(0, 2, 11, 80);
                DSP_SetGraphicQuadPoint(0, 3, 72, 83);
                // For the outline primitive the colour key carries the thickness, so this 3 is the
                // strip width in the frame rows.
                DSP_SetGraphicColorKey(0, 3);
                InstallRecorder();
                ClearDebug();
                Target t(depth);
                DSP_RenderFrame(t.Of(depth), depth, 0, 0, 1);
                std::vector<PrimSeen> want = r.byKind[k];
                // The rows describe the general case. An 8-bit frame draws no primitive and logs
                // no message, and primitive 7 does anything only at 24 bits.
                if (depth == 8 || (r.prim == 7 && depth != 24)) want.clear();
                std::vector<PrimSeen> got = SeenPrims(DSP_PrimDepthIndex(depth));
                // The message is appended as if it were a call, so a cell that both draws and
                // complains matches no row.
                if (Debug().find(kMismatch) != std::string::npos) got.push_back({"message", {}});
                EXPECT_EQ(got, want) << "depth " << depth << " prim " << r.prim << " kind " << 4 + k;
            }
        }
    }
}

// The shake (2, 3) moves rows and clip box: rows 5 and 50 become 8 and 53, and the box from (1, 2)
// with size 30 x 40 becomes 3, 5, 33, 45. Brightness 64 halves red (10 to 5, 200 to 100), 128
// leaves green alone, and 255 lifts blue toward white: 30 + 225 * 127 / 128 = 253.
TEST_F(Choice, PrimitiveColoursRowsAndClip) {
    DSP_SetPrimGraphic(0, DSP_KIND_VGRAD, DSP_PRIM_QUAD, 0, 1);
    DSP_SetGradientGraphic(0, 0, 5, 10, 20, 30);
    DSP_SetGradientGraphic(0, 1, 50, 200, 100, 0);
    DSP_SetGraphicClip(0, 1, 2, 30, 40);
    DSP_SetGraphicMode(0, 3 | (128 << 16));
    DSP_SetGlobalBright(64, 128, 255);
    DSP_SetShake(2, 3);
    InstallRecorder();
    Target t(24);
    DSP_RenderFrame(t.Of(24), 24, 0, 0, 1);
    // The shake borders are recorded as primitives as well, so the gradient is looked up by its
    // function and not by position.
    const auto it = std::find_if(Rec().prims.begin(), Rec().prims.end(),
                                 [](const dsptest::PrimCall& c) { return c.which == DSP_PRIM_FN_VQUAD; });
    ASSERT_NE(it, Rec().prims.end());
    const DspPrimCall& c = it->call;
    EXPECT_EQ(c.rowA, 8);
    EXPECT_EQ(c.rowB, 53);
    EXPECT_EQ(c.colour[0], (ColourTriple{5, 20, 253}));
    EXPECT_EQ(c.colour[1], (ColourTriple{100, 100, 253}));
    ASSERT_TRUE(it->hasClip);
    EXPECT_EQ(it->clip, (ClipBox{3, 5, 33, 45}));
    EXPECT_EQ(c.mode, uint32_t(3 | (128 << 16)));
}

} // namespace

namespace {

// Runs on the real table, with no recorder installed. The index just past the last blitter must
// give null.
TEST_F(Choice, EveryCellHoldsARealBlitterThatDraws) {
    for (int32_t i = 0; i < DSP_BLIT_COUNT; i++) EXPECT_NE(DSP_DefaultBlit(i), nullptr) << DSP_BlitName(i);
    EXPECT_EQ(DSP_DefaultBlit(DSP_BLIT_COUNT), nullptr);
    // The last two families in: a palette image onto a 16-bit frame and onto an 8-bit one.
    BmpH h;
    IMG_CreateH(&h, 4, 4, false);
    dsptest::SolidSlot(1, IMG_FORMAT_B, 4, 4, 9, 9, 9);
    DSP_SetBmpGraphic(0, 1, 0, 1, -1);
    // Cleared once before both frames, so the empty text at the end covers the 16-bit and the
    // 8-bit one.
    ClearDebug();
    DSP_RenderFrame(&h, 16, 0, 0, 1);
    EXPECT_EQ(h.pixels[0], IMG_PackH(9, 9, 9));
    BmpB b;
    IMG_CreateB(&b, 4, 4, 0);
    DSP_RenderFrame(&b, 8, 0, 0, 1);
    // The 8-bit frame receives the palette index itself, and the image's palette with it: entry 1
    // starts at byte 4, where SolidSlot put the blue value 9.
    EXPECT_EQ(b.pixels[0], 1);
    EXPECT_EQ(b.palette[4], 9);
    EXPECT_EQ(Debug(), "");
}

} // namespace

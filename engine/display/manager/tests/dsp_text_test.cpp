// Text records and debug items: their buffers and cuts, setters, the one-frame hide and how composition hands
// them to the renderer and the debug font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/manager/tests/dsp_fixture.h"
#include "engine/script/text/fnt.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/datafiles/datafile.h"
#include "testkit/engine/font_writer.h"

namespace {

using dsptest::InstallRecorder;
using dsptest::Rec;

class Texts : public dsptest::DspTest {
  protected:
    // Runs one composition onto a fresh 16 x 16 screen. The tests look at what the recorder caught
    // or at the records, not at this screen's pixels, so it can go when the helper returns.
    void Frame() {
        BmpF screen;
        IMG_CreateF(&screen, 16, 16);
        DSP_RenderFrame(&screen, 24, 0, 0, 1);
    }
};

TEST_F(Texts, SetTextReplacesTheBufferAndKeepsTheGaps) {
    DSP_SetText(1, 2, 3, 1, "%d-%s", 7, "x");
    EXPECT_STREQ(DSP_GetTextBuffer(1), "7-x");
    DSP_SetTextSpacing(1, 4, 5);
    DSP_SetTextAlpha(1, 100);
    DSP_SetTextClip(1, 0, 0, 5, 5);
    DSP_SetText(1, 2, 3, 1, "new");
    // The record pointer is taken once and read again after DSP_FormatText, so formatting must
    // rewrite the record in place.
    const DspText* t = DSP_TextRecord(1);
    EXPECT_STREQ(t->buffer, "new");
    // Only the gaps 4 and 5 outlive the second DSP_SetText; the alpha of 100 goes back to 256 and
    // both lengths to -1, meaning no limit.
    EXPECT_EQ((std::vector<int32_t>{t->charGap, t->lineGap, t->alpha, t->length, t->solidLength, t->columns}),
              (std::vector<int32_t>{4, 5, 256, -1, -1, 256}));
    EXPECT_EQ(t->clip, nullptr);
    // Formatting resets the shown length, not the alpha.
    DSP_SetTextAlpha(1, 30);
    DSP_SetTextLength(1, 2);
    DSP_FormatText(1, "%s!", "again");
    EXPECT_STREQ(t->buffer, "again!");
    EXPECT_EQ((std::vector<int32_t>{t->length, t->alpha}), (std::vector<int32_t>{-1, 30}));
    EXPECT_STREQ(DSP_AddText(1, "+"), "again!+");
    DSP_ResetText(1);
    // A reset text has nothing to append to, so the call returns null instead of starting a new
    // string.
    EXPECT_EQ(DSP_AddText(1, "x"), nullptr);
    DSP_FormatText(1, "x");
    EXPECT_EQ(DSP_GetTextLength(1), -1);
}

TEST_F(Texts, BuffersStopAt1023BytesOnACharacterBoundary) {
    const std::string two = "\x82\xa0"; // one two-byte character
    struct Row {
        size_t before;
        size_t kept;
    };
    // 1021 + 2 bytes fill the 1023 exactly. 1022 + 2 would split the pair, so both of its bytes go
    // and 1022 stay. With 2000 single bytes the cut falls at 1023 and never reaches the pair.
    for (const Row r : {Row{1021, 1023}, Row{1022, 1022}, Row{2000, 1023}}) {
        const std::string text = std::string(r.before, 'a') + two;
        DSP_SetText(0, 0, 0, 1, "%s", text.c_str());
        EXPECT_EQ(std::string(DSP_GetTextBuffer(0)).size(), r.kept) << r.before;
    }
    DSP_SetText(0, 0, 0, 1, "%s", std::string(1020, 'b').c_str());
    // Appending keeps the same limit: the first pair ends at 1022, the second would end at 1024
    // and is dropped whole.
    DSP_AddText(0, (two + two).c_str());
    EXPECT_EQ(std::string(DSP_GetTextBuffer(0)).size(), 1022u);
    EXPECT_EQ(DSP_CutCodePage("a\x82", 2, 10), 2u); // a lead byte at the very end stands alone
}

TEST_F(Texts, ClipDispAndGettersOfFreeTexts) {
    DSP_SetText(3, 0, 0, 1, "t");
    DSP_SetTextClip(3, 10, 20, 100, 50);
    ASSERT_NE(DSP_TextRecord(3)->clip, nullptr);
    // The setter takes a width and height but the record holds edges: 10 + 100 = 110 and 20 + 50 =
    // 70.
    EXPECT_EQ(*DSP_TextRecord(3)->clip, (ClipBox{10, 20, 110, 70}));
    // A negative left edge removes the clip, whatever the other values are.
    DSP_SetTextClip(3, -1, 20, 100, 50);
    EXPECT_EQ(DSP_TextRecord(3)->clip, nullptr);
    // Text 4 has no string set here: its record stores the flag, yet the getter answers 0 for a
    // text not in use.
    DSP_SetTextDisp(4, 1);
    EXPECT_EQ(DSP_TextRecord(4)->visible, 1);
    EXPECT_EQ(DSP_GetTextDisp(4), 0);
    EXPECT_EQ(DSP_GetTextDisp(3), 1);
}

TEST_F(Texts, CompositionHandsTheRecordToTheRenderer) {
    DSP_SetText(0, 0, 16, 1, "hello");
    DSP_SetTextPos(0, 3, 4);
    DSP_SetTextClip(0, 1, 2, 10, 10);
    DSP_SetTextStyle(0, 4);
    DSP_SetTextLength(0, 7);
    DSP_SetTextSolidLength(0, 2);
    DSP_SetTextAlpha(0, 200);
    DSP_SetTextEffect(0, 3);
    // The shake moves position and clip together: (3, 4) becomes (5, 3), and the box 1, 2, 11, 12
    // becomes 3, 1, 13, 11.
    DSP_SetShake(2, -1);
    InstallRecorder();
    Frame();
    ASSERT_EQ(Rec().texts.size(), 1u);
    // This refers into the recorder's list, which the measuring calls below extend, so it is read
    // before them.
    const dsptest::TextCall& c = Rec().texts[0];
    EXPECT_EQ((std::vector<int32_t>{c.x, c.y}), (std::vector<int32_t>{5, 3}));
    EXPECT_EQ(c.clip, (ClipBox{3, 1, 13, 11}));
    // size, colour, step limit, key-wait limit, alpha, shadow, keep end
    EXPECT_EQ(
        (std::vector<int32_t>{c.size, c.colour, c.stepLimit, c.keyWaitLimit, c.alpha, c.shadow, c.keepEnd}),
        (std::vector<int32_t>{16, 4, 7, 2, 200, 3, 0}));
    EXPECT_EQ(DSP_TextRecord(0)->extentW, 10);
    int32_t w = 0, h = 0;
    DSP_GetTextExtent(0, &w, &h, 1);
    EXPECT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{10, 20}));
    const dsptest::TextCall& m = Rec().texts.back();
    EXPECT_EQ(m.target, nullptr);
    // Measuring ignores the limits 7 and 2 set above and passes -1 for both, so the extent covers
    // the whole text. The final 1 given to DSP_GetTextExtent arrives as the keep-end flag.
    EXPECT_EQ((std::vector<int32_t>{m.stepLimit, m.keyWaitLimit, m.keepEnd}),
              (std::vector<int32_t>{-1, -1, 1}));
    DSP_MeasureText(0);
    const dsptest::TextCall& n = Rec().texts.back();
    // DSP_MeasureText keeps the record's alpha of 200 but replaces style 4 with plain 128 grey and
    // drops the shadow.
    EXPECT_EQ((std::vector<int32_t>{n.r, n.g, n.b, n.stepLimit, n.keyWaitLimit, n.alpha, n.shadow}),
              (std::vector<int32_t>{128, 128, 128, -1, -1, 200, 0}));
}

TEST_F(Texts, DrawnIntoASlotTheTextSkipsOneFrame) {
    DSP_CreateBmp(5, IMG_FORMAT_F, 16, 16);
    DSP_SetText(0, 0, 0, 1, "a");
    InstallRecorder();
    DSP_DrawTextToBmp(0, 5, 24);
    ASSERT_EQ(Rec().texts.size(), 1u);
    EXPECT_EQ(Rec().texts[0].target, &DSP_SlotRecord(5)->f);
    // Without this the slot draw would still be listed and the next check could not tell whether
    // the frame skipped the text.
    Rec().Clear();
    Frame();
    EXPECT_TRUE(Rec().texts.empty());
    Frame();
    EXPECT_EQ(Rec().texts.size(), 1u);
    Rec().Clear();
    // With 12 instead of 24 nothing reaches the renderer, and the display flag stays at 1.
    DSP_DrawTextToBmp(0, 5, 12);
    EXPECT_TRUE(Rec().texts.empty());
    EXPECT_EQ(DSP_GetTextDisp(0), 1);
}

// Texts through the real renderer with an 8-pixel synthetic font (every pixel of a glyph cell has ink).
class RenderedTexts : public Texts {
  protected:
    // A lookup step that serves one font name from memory and answers 0 for any other, which
    // counts as not found.
    static int FromMemory(const char*, const char* name, FilBuffer& out) {
        static const std::vector<uint8_t> font = tk::BuildFontFile({.size = 8});
        if (std::string(name) != "font08.fd0") return 0;
        out.Assign(font.data(), font.size());
        return int(out.size());
    }
    void SetUp() override {
        Texts::SetUp();
        // The step must be in place before the font is loaded, and is removed right after so that
        // later lookups don't pass through it.
        FIL_InsertLookupStep(FromMemory);
        FNT_LoadFont(8, 0);
        FIL_ResetLookupSteps();
        ASSERT_EQ(FNT_Slot(0).size, 8);
    }
};

TEST_F(RenderedTexts, DrawnTextInksOnlyItsBox) {
    struct Case {
        const char* name;
        int32_t clipRight; // < 0: no clip of its own
        int32_t style;
        int32_t inkRight;
    };
    // "AB" at (4, 6): two half-width cells of 4 x 8.
    const Case cases[] = {
        {"whole", -1, 0, 12},
        {"clipped", 8, 0, 8},
        {"red", -1, 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty slot: columns 8 to 11 left over from the first case would count
        // as 32 stray pixels in the clipped one.
        DSP_CreateBmp(5, IMG_FORMAT_F, 24, 20);
        DSP_SetText(0, 0, 8, 1, "AB");
        DSP_SetTextBox(0, 4, 6, 10, 1);
        DSP_SetTextStyle(0, c.style);
        if (c.clipRight >= 0) DSP_SetTextClip(0, 0, 0, c.clipRight, 20);
        DSP_DrawTextToBmp(0, 5, 24);
        const BmpF& f = DSP_SlotRecord(5)->f;
        int inked = 0, stray = 0, tinted = 0;
        for (int32_t y = 0; y < f.height; ++y)
            for (int32_t x = 0; x < f.width; ++x) {
                const uint8_t* p = dsptest::PixelF(f, x, y);
                if (!(p[0] | p[1] | p[2])) continue;
                const bool inside = x >= 4 && x < c.inkRight && y >= 6 && y < 14;
                ++(inside ? inked : stray);
                if (p[0] | p[1]) ++tinted;
            }
        EXPECT_EQ(stray, 0);
        // Every cell pixel has ink, so the count is exact: (12 - 4) * 8 = 64 for the whole text
        // and (8 - 4) * 8 = 32 when clipped.
        EXPECT_EQ(inked, (c.inkRight - 4) * 8);
        if (c.style == 4) {
            // Pixels are stored blue, green, red, so style 4 may leave ink in the third byte only.
            EXPECT_EQ(tinted, 0);
        }
        DSP_ResetText(0);
    }
}

TEST_F(RenderedTexts, MeasuringReturnsTheRenderersExtent) {
    const char* text = "AB\\kCD\nEFG";
    DSP_SetText(0, 0, 8, 1, "%s", text);
    DSP_SetTextBox(0, 4, 6, 10, 3);
    DSP_SetTextSpacing(0, 1, 2);
    // These limits would cut the drawn text short; the direct call below passes -1 for both, so
    // equal results show that measuring ignores them.
    DSP_SetTextLength(0, 1);
    DSP_SetTextSolidLength(0, 0);
    std::string copy = text;
    int32_t ex = -1, ey = -1;
    // The extent is where the last line ends, not the widest line: x is 4 + 3 * 5 = 19, though the
    // four characters of the first line reach 24. The height is 10 + 8 = 18.
    const int32_t height = TXT_DrawText(nullptr, 0, 4, 6, 10, 3, 1, 2, &ex, &ey, nullptr, 8, copy.data(), 0,
                                        -1, -1, 128, 128, 128, 256, 0, 0);
    // Three characters of 4 + 1 on the second line (8 + 2 below the first).
    EXPECT_EQ((std::vector<int32_t>{ex, ey, height}), (std::vector<int32_t>{19, 16, 18}));
    int32_t w = 0, h = 0;
    DSP_GetTextExtent(0, &w, &h, 0);
    EXPECT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{ex, ey}));
    EXPECT_EQ(DSP_MeasureText(0), height);
}

TEST_F(RenderedTexts, ConvertingDropsTheTags) {
    DSP_SetText(0, 0, 8, 1, "<C4x>y^z");
    // The call is given no size, so the buffer must hold the whole result; here that is four
    // characters and the terminator.
    char out[16];
    // The tag is missing from the output only, while the caret ends up as a space in the text's
    // own buffer too.
    EXPECT_EQ(DSP_ConvertTextBuffer(0, out), 1);
    EXPECT_STREQ(out, "xy z");
    EXPECT_STREQ(DSP_GetTextBuffer(0), "<C4x>y z");
}

TEST_F(Texts, DebugItems) {
    const std::string longText(40, 'Q');
    DSP_SetDebugItem(0, 1, 1, 0, longText.c_str());
    EXPECT_EQ(std::string(DSP_DebugItemRecord(0)->text), std::string(31, 'Q'));
    DSP_SetDebugItemPos(0, 10, 20);
    DSP_SetDebugItemString(0, "AB");
    DSP_SetDebugItem(1, 1, 0, 42, nullptr);
    DSP_SetDebugItemPos(1, 0, 40);
    // Switched off by its second argument, this item must add no cells to the frame.
    DSP_SetDebugItem(2, 0, 0, 7, nullptr);
    DSP_SetShake(1, 1);
    InstallRecorder();
    Frame();
    std::vector<std::vector<int32_t>> cells;
    for (const auto& c : Rec().blits) {
        EXPECT_EQ(c.which, DSP_BLIT_FB);
        cells.push_back({c.p.dstPt[0].x, c.p.dstPt[0].y, c.p.srcPt[0].x, c.p.srcPt[0].y});
    }
    // Cells are 8 pixels apart on screen, moved by the shake of (1, 1). The source fits a sheet of
    // 16 glyphs a row starting at the space: 'A' is number 33, so column 1, row 2, at (8, 16); '4'
    // is number 20, at (32, 8).
    EXPECT_EQ(cells, (std::vector<std::vector<int32_t>>{
                         {11, 21, 8, 16}, {19, 21, 16, 16}, {1, 41, 32, 8}, {9, 41, 16, 8}}));
    // Setting a number turns the string item back into a numeric one.
    DSP_SetDebugItemNumber(0, 3);
    EXPECT_EQ(DSP_DebugItemRecord(0)->isString, 0);
    DSP_ResetDebugItem(0);
    EXPECT_EQ(DSP_DebugItemRecord(0)->used, 0);
}

} // namespace

// The 32 text overlays: their formats and slots, stacking, typing one step a frame, and the three wait
// modes of "SetText" and "WaitText".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/message/tests/mes_box_fixture.h"
#include "platform/system/debug.h"

namespace {

using boxtest::BoxTest;

// Passing 0 runs no update at all, which the wait-mode table relies on for steps that test twice
// within the same frame.
void Frames(int32_t n) {
    for (int32_t i = 0; i < n; i++) MES_UpdateTexts();
}

// Overlay n draws through text record 74 + n, so overlay 3 is read back from record 77.
TEST_F(BoxTest, OverlayTextTakesItsFormat) {
    MES_SetTextFormat(3, 24, 10, 30, 500, 250, 2, 6, 1, 128, 0);
    MES_SetText(3, "ab\\kcd");
    const DspText* t = DSP_TextRecord(77);
    ASSERT_TRUE(t->used);
    EXPECT_EQ(Slot(77), "ab\\kcd");
    EXPECT_EQ(t->layer, 25);
    EXPECT_EQ(t->font, 24);
    EXPECT_EQ(t->visible, 1);
    EXPECT_EQ(t->x, 10);
    EXPECT_EQ(t->y, 30);
    // The box is given in pixels and stored in whole characters: 500 / 24 gives 20 columns and 250
    // / 24 gives 10 rows, the remainders being dropped.
    EXPECT_EQ(t->columns, 500 / 24);
    EXPECT_EQ(t->rows, 250 / 24);
    EXPECT_EQ(t->charGap, 2);
    EXPECT_EQ(t->lineGap, 6);
    EXPECT_EQ(t->effect, 1);
    EXPECT_EQ(t->alpha, 128);
    // Nothing shows right after the text is set; the length grows as MES_UpdateTexts runs.
    EXPECT_EQ(t->length, 0);
    const TextOverlay& o = TextOverlays[3];
    EXPECT_EQ(o.active, 1);
    EXPECT_EQ(o.typed, 0);
    EXPECT_EQ(o.total, 2) << "steps up to the first key wait";
    // The bottom is the measured text height plus the overlay's y (30) and its line gap (6).
    // Stacked overlays take their y from it.
    EXPECT_EQ(o.bottom, DSP_MeasureText(77) + 30 + 6);
    EXPECT_GT(DSP_MeasureText(77), 0);
}

TEST_F(BoxTest, OverlaysStackDownwardFromThePreviousBottom) {
    MES_SetTextFormat(0, 20, 10, 40, 400, 300, 0, 6, 0, -1, 2);
    const char* texts[3] = {"one", "two\\nlines", "three"};
    // What "SetTextEx" does for indexes 0, 1 and 2.
    for (int32_t k = 0; k < 3; k++) {
        // The copy takes its y from the source's bottom, and that bottom is worked out when the
        // source gets its text. So each text must be set before the next overlay copies from it.
        if (k > 0) MES_CopyTextFormat(k, k - 1);
        MES_SetText(k, texts[k]);
    }
    int32_t y = 40;
    for (int32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(TextOverlays[k].y, y);
        EXPECT_EQ(DSP_TextRecord(74 + k)->y, y);
        // The copies keep the size and width of overlay 0: 400 / 20 gives 20 columns.
        EXPECT_EQ(DSP_TextRecord(74 + k)->columns, 20);
        EXPECT_EQ(TextOverlays[k].bottom, DSP_MeasureText(74 + k) + y + 6);
        y = TextOverlays[k].bottom;
    }
    EXPECT_GT(TextOverlays[2].y - TextOverlays[1].y, TextOverlays[1].y - TextOverlays[0].y)
        << "the two-line text pushes the third further down";
    // The source need not be the overlay just before. The copy has no text yet, so its bottom
    // stays 0 while its y is already the source's bottom.
    MES_CopyTextFormat(5, 2);
    EXPECT_EQ(TextOverlays[5].bottom, 0);
    EXPECT_EQ(TextOverlays[5].y, TextOverlays[2].bottom);
}

// Each step: frames of overlay typing, then one test of IsTextDone, with or without a free click.
TEST_F(BoxTest, WaitModesHoldAsTheyShould) {
    // The frames run first, then the click is applied, then a single test is made; "done" is the
    // answer expected from that test.
    struct Step {
        int32_t frames;
        bool click;
        int32_t forWait;
        int32_t done;
    };
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<Step> steps;
    };
    // In mode 0 the first click, after 2 of 4 steps, finishes the typing and still answers 0; a
    // second click is needed to go on. Mode 1 answers 1 once the text is complete, one test after
    // a completing click. Mode 2 never holds "SetText" (forWait 0), but holds "WaitText" (forWait
    // 1) through step 3 and releases it at step 4.
    const Case cases[] = {
        {"type, then wait for the reader",
         0,
         {{2, false, 0, 0}, {0, true, 0, 0}, {0, false, 0, 0}, {0, true, 0, 1}}},
        {"typed out, still waits for a click", 0, {{4, false, 0, 0}, {3, false, 0, 0}, {0, true, 0, 1}}},
        {"typed out is enough", 1, {{3, false, 0, 0}, {1, false, 0, 1}}},
        {"a click completes the typing", 1, {{1, true, 0, 0}, {0, false, 0, 1}}},
        {"SetText goes on at once", 2, {{0, false, 0, 1}}},
        {"WaitText holds until typed", 2, {{0, false, 1, 0}, {3, true, 1, 0}, {1, false, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MES_SetTextFormat(7, 20, 0, 0, 800, 600, 0, 0, 0, -1, c.mode);
        MES_SetText(7, "abcd");
        // The frame counts in the table assume four steps; another total would shift the answers.
        ASSERT_EQ(TextOverlays[7].total, 4);
        for (const Step& s : c.steps) {
            Frames(s.frames);
            if (s.click) {
                GameInput.decide = 1;
                PointAt(400, 300, -1);
            }
            EXPECT_EQ(MES_IsTextDone(7, s.forWait), s.done);
            // Without this the click would last into the next step, and the first case needs a
            // test with no click between its two clicks.
            NoInput();
        }
        MES_ResetText(7);
    }
}

TEST_F(BoxTest, OverlayTypesOneStepAFrameAndResetKeepsTheFormat) {
    MES_SetTextFormat(3, 30, 5, 6, 300, 300, 0, 0, 0, -1, 0);
    MES_SetText(3, "abc");
    Frames(5);
    // The three letters are out after three frames, yet the counter runs on and the record's
    // length follows it. Code that asks whether typing is over must therefore compare with "at
    // least total", not "equal to total".
    EXPECT_EQ(TextOverlays[3].typed, 5) << "counts on past the total";
    EXPECT_EQ(DSP_GetTextLength(77), 5);
    EXPECT_EQ(TextOverlays[4].typed, 0);
    MES_ResetText(3);
    EXPECT_EQ(DSP_TextRecord(77)->used, 0);
    EXPECT_EQ(TextOverlays[3].active, 0);
    EXPECT_EQ(TextOverlays[3].typed, 0);
    EXPECT_EQ(TextOverlays[3].total, 0);
    // A reset clears the text and its counters but not the format, so a later MES_SetText can go
    // without a new MES_SetTextFormat.
    EXPECT_EQ(TextOverlays[3].size, 30);
    EXPECT_EQ(TextOverlays[3].x, 5);
    // An inactive overlay is not typed, so its counter stays at 0 however many frames pass.
    Frames(2);
    EXPECT_EQ(TextOverlays[3].typed, 0);
    MES_SetText(3, "x");
    MES_SetText(9, "y");
    MES_ResetTextAll();
    // Records 77 and 83 belong to overlays 3 and 9; the sum is 0 when both are free.
    EXPECT_EQ(DSP_TextRecord(77)->used + DSP_TextRecord(83)->used, 0);
}

TEST_F(BoxTest, OverlayIndexOutsideTheTableAndSizeZeroAreRefused) {
    // The overlays own records 74 to 105. Records 106 and 73 are where indexes 32 and -1 would
    // land without a range check, so their texts show whether a refused call wrote there.
    DSP_SetText(106, 1, 20, 1, "%s", "not an overlay");
    DSP_SetText(73, 1, 20, 1, "%s", "not an overlay");
    for (int32_t n : {32, -1, 1000}) {
        SCOPED_TRACE(n);
        plat::ScopedDebugCapture capture;
        MES_SetTextFormat(n, 20, 0, 0, 800, 600, 0, 0, 0, -1, 0);
        MES_SetText(n, "x");
        MES_CopyTextFormat(n, 0);
        // Both the target and the source index of a copy have to be checked.
        MES_CopyTextFormat(0, n);
        MES_ResetText(n);
        // Answering 1 keeps a script with a bad index from waiting forever.
        EXPECT_EQ(MES_IsTextDone(n, 0), 1) << "the command goes on";
        EXPECT_EQ(MES_IsTextDone(n, 1), 1);
        EXPECT_NE(capture.Text().find("MES_SetText: overlay " + std::to_string(n) + " out of range"),
                  std::string::npos);
    }
    EXPECT_EQ(Slot(106), "not an overlay");
    EXPECT_EQ(Slot(73), "not an overlay");
    for (int32_t size : {0, -8}) {
        plat::ScopedDebugCapture capture;
        // The size divides the box into columns and rows, so zero or less is replaced by 20. The
        // 800 wide box then has 800 / 20 = 40 columns, as checked below.
        MES_SetTextFormat(2, size, 0, 0, 800, 600, 0, 0, 0, -1, 0);
        EXPECT_EQ(TextOverlays[2].size, 20);
        EXPECT_NE(capture.Text().find("size"), std::string::npos);
    }
    MES_SetText(2, "x");
    EXPECT_EQ(DSP_TextRecord(76)->columns, 40);
}

} // namespace

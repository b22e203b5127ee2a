// The older message box: starting and extending messages, typing and key waits under the per-frame update,
// the message-wait rules, chip-mode messages, the eight-entry log and its view, and the wait block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/script/message/tests/mes_box_fixture.h"
#include "engine/shell/services/dbg.h"
#include "platform/host/host.h"

namespace {

using boxtest::BoxTest;

// Drives the message box directly, without the script machine, by calling its functions and then
// MES_UpdateMessageBox frame by frame. Messages go into text slot 4 and a ring of log entries; the
// tests read the results from MsgBox, the display records and the script-active flag.
// MES_WaitMessage and MES_WaitKey are the questions a waiting command asks, and they are called
// apart from the update so that the tests can show which of the two moves the state. Expected step
// counts and x positions come from the two helpers at the top, Steps and Centred.
int32_t Steps(const char* text, int32_t keyWaits) {
    std::string copy = text;
    // The count runs up to one key wait of the text: keyWaits 0 stops at the first and 1 at the
    // second. The copy gives TXT_CountChars a writable buffer.
    return TXT_CountChars(copy.data(), keyWaits);
}
int32_t Centred(int32_t m, const char* text) {
    // Each unused column moves the text 6 pixels to the right of x 20: a width of 10 in 50 columns
    // gives 40 * 24 / 4 + 20 = 260. A text wider than m is limited to m and starts at 20.
    return (m - std::min(m, TXT_MaxLineWidth(text))) * 24 / 4 + 20;
}

TEST_F(BoxTest, NewMessagePlacesSlot4ByModeAndArguments) {
    struct Case {
        const char* what;
        int32_t chip, windowUsed, y, size;
        int32_t font, x, boxY, columns, rows, lineGap, effect;
        bool clip;
    };
    const char* text = "abcd";
    // A y or size of -1 asks for the default. A chip scene has a layout of its own, but the last
    // row shows that a window in use brings back the message-box layout.
    const Case cases[] = {
        {"message box", 0, 1, -1, -1, 34, 70, 494, 25, 4, 4, 2, true},
        {"placed, size 24", 0, 1, 100, 24, 24, Centred(50, text), 100, 50, 95, 4, 2, false},
        {"placed, size 20", 0, 0, 100, 20, 20, Centred(60, text), 100, 60, 95, 4, 2, false},
        {"chip scene", 1, 0, -1, -1, 24, Centred(50, text), 404, 25, 4, 8, 0, false},
        {"chip scene, size 20", 1, 0, 300, 20, 20, Centred(60, text), 300, 25, 4, 8, 0, false},
        {"chip scene with the window in use", 1, 1, -1, -1, 34, 70, 494, 25, 4, 4, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChipBackActive = c.chip;
        MsgBox.windowUsed = uint8_t(c.windowUsed);
        // Cleared in each round, so that the check below proves that this message asked for the
        // resync and not an earlier one.
        FrameResync = 0;
        MES_SetMessageText(9, text, 0, 0, c.y, c.size);
        const DspText* t = DSP_TextRecord(4);
        EXPECT_EQ(Slot(4), text);
        EXPECT_EQ(t->layer, 27);
        EXPECT_EQ(t->visible, 1);
        EXPECT_EQ(t->font, c.font);
        EXPECT_EQ(t->x, c.x);
        EXPECT_EQ(t->y, c.boxY);
        EXPECT_EQ(t->columns, c.columns);
        EXPECT_EQ(t->rows, c.rows);
        EXPECT_EQ(t->charGap, 0);
        EXPECT_EQ(t->lineGap, c.lineGap);
        EXPECT_EQ(t->effect, c.effect);
        EXPECT_EQ(t->alpha, -1);
        EXPECT_EQ(t->length, 0);
        EXPECT_EQ(t->solidLength, 0);
        // This has to be an ASSERT, because the check inside the branch reads through clip.
        ASSERT_EQ(t->clip != nullptr, c.clip);
        if (c.clip) {
            EXPECT_EQ(*t->clip, (ClipBox{60, 492, 750, 587}));
        }
        EXPECT_EQ(MsgBox.active, 1);
        EXPECT_EQ(MsgBox.state, kBoxTyping);
        EXPECT_EQ(MsgBox.startPhase, 4);
        EXPECT_EQ(MsgBox.number, 9);
        EXPECT_EQ(MsgBox.typed, 0);
        // The total is the four characters plus a tail of 8 steps.
        EXPECT_EQ(MsgBox.total, 4 + 8);
        EXPECT_EQ(FrameResync, 1);
    }
    // Six messages with the same text make six log entries; equal texts are not merged.
    EXPECT_EQ(MsgBox.logCount, 6);
}

TEST_F(BoxTest, MessageTypesWaitsAtKeyWaitsAndFinishesUnderTheUpdate) {
    const char* text = "ab\\kcd\\kef";
    MES_OpenWindow(1);
    MES_SetMessageText(1, text, 0, 0, -1, -1);
    EXPECT_EQ(MsgBox.total, Steps(text, 0) + 8);
    for (int i = 0; i < 3; i++) EXPECT_EQ(MES_WaitMessage(), 0) << "nothing moves without the update";
    // The two key waits split the text into three parts: the first two end at a key wait, the last
    // at the finished page.
    for (int32_t part = 0; part < 3; part++) {
        SCOPED_TRACE(part);
        const uint8_t stop = part < 2 ? kBoxKeyWait : kBoxFinished;
        EXPECT_GT(RunUntil([&] { return MsgBox.state == stop; }, 200), 0);
        EXPECT_EQ(MES_WaitMessage(), 0);
        if (part < 2) {
            EXPECT_EQ(MsgBox.keyWait, part);
            EXPECT_EQ(MsgBox.flagHold, 1);
            EXPECT_EQ(DSP_TextRecord(4)->solidLength, part);
            // A condition that is never true makes this five plain frames.
            RunUntil([] { return false; }, 5);
            EXPECT_EQ(MsgBox.state, kBoxKeyWait) << "holds for the reader";
            ClickFrame();
            EXPECT_EQ(MsgBox.state, kBoxTyping);
            // The click resumes from the characters already shown, without the tail of 8 steps,
            // and the new total reaches to the next stop.
            EXPECT_EQ(MsgBox.typed, Steps(text, part));
            EXPECT_EQ(MsgBox.total, Steps(text, part + 1) + 8);
        }
    }
    // -1 stands for the whole text rather than for a count of characters.
    EXPECT_EQ(DSP_TextRecord(4)->length, -1);
    EXPECT_EQ(DSP_TextRecord(4)->solidLength, -1);
    // A text with key waits still holds its finished page for the reader.
    EXPECT_EQ(MES_WaitMessage(), 0);
    // The input goes straight to MES_WaitMessage with no update between: it is this call that
    // accepts the click and clears the counters for the next message.
    GameInput.decide = 1;
    PointAt(400, 100, -1);
    EXPECT_EQ(MES_WaitMessage(), 1);
    EXPECT_EQ(MsgBox.typed, 0);
    EXPECT_EQ(MsgBox.waitCounter, 0);
}

TEST_F(BoxTest, ClickOrInstantSpeedCompletesTheTypingAtOnce) {
    struct Case {
        const char* what;
        int32_t msgWait, instant;
        bool click;
    };
    const Case cases[] = {
        {"click", 2, 0, true}, {"instant speed", 0, 0, false}, {"instant message", 2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysConfig.msg_wait = c.msgWait;
        // In the click and instant rows the speed setting is 2, so there the click or the argument
        // must be what finishes 26 letters in the single update below.
        MES_SetMessageText(0, "abcdefghijklmnopqrstuvwxyz", c.instant, 0, -1, -1);
        if (c.click)
            ClickFrame();
        else
            MES_UpdateMessageBox();
        EXPECT_EQ(MsgBox.state, kBoxFinished);
        EXPECT_EQ(MsgBox.typed, MsgBox.total);
    }
}

TEST_F(BoxTest, StaleBoxIgnoresTheFrameAndHomeUnderAMainMessage) {
    struct Case {
        const char* what;
        void (*takeOver)();
    };
    const Case cases[] = {
        {"a main message", [] { MES_SetMessage("main message", 0); }},
        {"a part added to the box text", [] { MES_AddMessage("more", 0); }},
        {"another text in slot 4", [] { DSP_SetText(4, 27, 34, 1, "%s", "main message"); }},
        {"the same text taken over", [] { MES_ReleaseBoxText(); }},
        {"slot 4 freed", [] { DSP_ResetText(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A chip message needs no window in use. It leaves an active box, whose text the case then
        // replaces, extends, frees or releases.
        ChipBackActive = 1;
        MES_SetMessageText(0, "chip line", 0, 0, -1, -1);
        ChipBackActive = 0; // the chip scene ends with the box still active
        MES_OpenWindow(1);
        // Set by hand: in this state a click on area 0 would hide the window and home would open
        // the log, so an unwanted reaction would show.
        MsgBox.state = kBoxFinished;
        // One case releases the box's text without changing it, so the box has to go by ownership
        // and cannot just compare the strings.
        c.takeOver();
        ClickFrame(0);
        GameInput.home = 1;
        MES_UpdateMessageBox();
        NoInput();
        EXPECT_EQ(MsgBox.state, kBoxFinished);
        EXPECT_EQ(APP_IsScriptActive(), 1);
        EXPECT_EQ(DSP_GetGraphicDisp(84), 1);
        MES_CloseWindow(1);
    }
    // While the box owns its text the same click hides the window and pauses the script.
    MES_OpenWindow(1);
    MES_SetMessageText(0, "box line", 1, 0, -1, -1);
    MsgBox.state = kBoxFinished;
    ClickFrame(0);
    EXPECT_EQ(MsgBox.state, kBoxHidden);
    EXPECT_EQ(APP_IsScriptActive(), 0);
    EXPECT_EQ(DSP_GetGraphicDisp(84), 0);
    // The next click, outside the frame, brings the window back together with the state from
    // before the hiding.
    ClickFrame();
    EXPECT_EQ(MsgBox.state, kBoxFinished);
    EXPECT_EQ(APP_IsScriptActive(), 1);
    EXPECT_EQ(DSP_GetGraphicDisp(84), 1);
}

TEST_F(BoxTest, MessageWaitFramesAdvanceAfterTheCountedFrames) {
    for (int32_t keep : {0, 1}) {
        SCOPED_TRACE(keep);
        MES_SetMessageWait(10, keep);
        MES_SetMessageText(0, "a", 1, 0, -1, -1);
        MES_UpdateMessageBox();
        ASSERT_EQ(MsgBox.state, kBoxFinished);
        // The update above finishes the instant message, and the wait is counted by the updates
        // after it. With a wait of 10, the eleventh of them is the first after which
        // MES_CanAdvance answers 1.
        int32_t firedAt = 0;
        for (int32_t f = 1; f <= 20 && !firedAt; f++) {
            MES_UpdateMessageBox();
            if (MES_CanAdvance()) firedAt = f;
        }
        EXPECT_EQ(firedAt, 11);
        MsgBox.flags = 2; // hold for the reader: only the wait lets the command go on
        EXPECT_EQ(MES_WaitMessage(), 1);
        // With keep 1 the wait drops to -1 once the message goes on; with 0 the 10 stays in force
        // for the next message. The frame counter restarts either way.
        EXPECT_EQ(MsgBox.waitFrames, keep ? -1 : 10);
        EXPECT_EQ(MsgBox.waitCounter, 0);
    }
}

TEST_F(BoxTest, DemoCounterAdvancesEveryConvertedPeriodThenRestarts) {
    Play.demo_mode = 1;
    Play.demo_wait = 30;
    Play.demo_count = 0;
    // The demo wait is converted before it is compared, so the test uses the same converted period
    // instead of a fixed 30.
    const int32_t period = AVG_Frames30(30);
    // With a period of 1 the inner loop below would check nothing.
    ASSERT_GT(period, 1);
    for (int32_t round = 0; round < 2; round++) {
        // No update runs here: MES_CanAdvance does the counting itself, one step per call. Calling
        // it more than once in a frame would shorten the demo wait.
        for (int32_t call = 1; call < period; call++) ASSERT_EQ(MES_CanAdvance(), 0) << call;
        EXPECT_EQ(MES_CanAdvance(), 1);
        EXPECT_EQ(Play.demo_count, 0);
    }
    EXPECT_EQ(MES_WaitKey(), 1) << "demo mode goes past every key wait";
    // With demo mode off a key wait needs a free click: the same decide input is refused over area
    // 3 and accepted over none.
    Play.demo_mode = 0;
    EXPECT_EQ(MES_WaitKey(), 0);
    GameInput.decide = 1;
    PointAt(400, 300, 3);
    EXPECT_EQ(MES_WaitKey(), 0) << "a click on a hit area is no key";
    PointAt(400, 300, -1);
    EXPECT_EQ(MES_WaitKey(), 1);
}

TEST_F(BoxTest, ChipMessageGoesOnAtOnceAndIsTypedByTheUpdate) {
    ChipBackActive = 1;
    MES_SetMessageText(0, "abcdef", 0, 0, -1, -1);
    // A chip message does not hold the script: the answer is 1 before a character is shown, and
    // the typing goes on in the updates.
    EXPECT_EQ(MES_WaitMessage(), 1);
    EXPECT_EQ(DSP_GetTextLength(4), 0);
    MES_UpdateMessageBox();
    EXPECT_GT(DSP_GetTextLength(4), 0);
    EXPECT_GT(RunUntil([] { return MsgBox.state == kBoxFinished; }, 200), 0);
    EXPECT_EQ(DSP_GetTextLength(4), -1);
    const int32_t counted = MsgBox.waitCounter;
    // The box goes on counting after the page is finished, one step per update.
    MES_UpdateMessageBox();
    EXPECT_EQ(MsgBox.waitCounter, counted + 1);

    // A state the chip scene never gives warns once, not every frame.
    plat::host::ClearBoxScript();
    // The once-only mark is cleared here so that an earlier warning cannot hide this one, and
    // again at the end so that this test does not silence a later one.
    DBG_ResetWarningOnceForTests();
    MsgBox.state = kBoxKeyWait;
    for (int i = 0; i < 100; i++) MES_UpdateMessageBox();
    const auto boxes = plat::host::TakeBoxRecords();
    // The ASSERT keeps the index below from reading an empty list.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("チップ劇モード"), std::string::npos);
    DBG_ResetWarningOnceForTests();
}

TEST_F(BoxTest, AddMessageOnAnEmptySlotStartsANewMessage) {
    struct Case {
        int32_t newline;
        const char* text;
        const char* shown;
    };
    // Without newline the breaks at the front of the text are dropped; with it the text keeps its
    // break. These breaks are a backslash and an n, not a line feed.
    const Case cases[] = {{0, "\\n\\nhello", "hello"}, {1, "\\nhello", "\\nhello"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Slot 4 is freed in each round, because the text of the previous case would turn this
        // into a join.
        DSP_ResetText(4);
        MES_AddMessageText(6, c.text, c.newline, 0);
        EXPECT_EQ(Slot(4), c.shown);
        EXPECT_EQ(DSP_TextRecord(4)->font, 34);
        EXPECT_EQ(MsgBox.flags, 2);
        EXPECT_EQ(MsgBox.number, 6);
        EXPECT_EQ(MsgBox.typed, 0);
        EXPECT_STREQ(MsgBox.log[MsgBox.logStart], c.shown);
    }
    // Flag bit 1 holds the finished page for the reader.
    EXPECT_GT(RunUntil([] { return MsgBox.state == kBoxFinished; }, 200), 0);
    EXPECT_EQ(MES_WaitMessage(), 0);
    GameInput.decide = 1;
    PointAt(400, 100, -1);
    EXPECT_EQ(MES_WaitMessage(), 1);
}

TEST_F(BoxTest, AddMessageJoinsAtAKeyWait) {
    MES_SetMessageText(0, "ab", 0, 0, -1, -1);
    RunUntil([] { return MsgBox.state == kBoxFinished; }, 200);
    // Taken before the join, since the checks below are relative: "ab" has a total of 2 + 8 = 10,
    // so afterwards typed is 10 and total 12.
    const int16_t total = MsgBox.total;
    const int32_t height = MsgBox.logHeight[MsgBox.logStart];
    const int32_t before = DSP_MeasureText(4);
    MES_AddMessageText(0, "cd", 1, 0);
    // The join is a real line feed, asked for by newline 1, followed by the key-wait mark.
    EXPECT_EQ(Slot(4), "ab\n\\kcd");
    EXPECT_STREQ(MsgBox.log[MsgBox.logStart], "ab\n\\kcd");
    // The added part extends the newest log entry instead of making another.
    EXPECT_EQ(MsgBox.logCount, 1);
    EXPECT_EQ(MsgBox.state, kBoxTyping);
    EXPECT_EQ(MsgBox.typed, total);
    EXPECT_EQ(MsgBox.total, total + 2);
    // The entry grows by the difference in measured height plus 2, which is why the old height is
    // measured before the join.
    EXPECT_EQ(MsgBox.logHeight[MsgBox.logStart], height + DSP_MeasureText(4) - before + 2);
    EXPECT_GT(DSP_MeasureText(4), before) << "the part starts a line";
    // The join is a key wait: the reader goes on into the added part.
    EXPECT_GT(RunUntil([] { return MsgBox.state == kBoxKeyWait; }, 200), 0);
    ClickFrame();
    EXPECT_GT(RunUntil([] { return MsgBox.state == kBoxFinished; }, 200), 0);
}

TEST_F(BoxTest, JoinedTextsAreCutOnACharacterBoundary) {
    std::string first(1000, 'a');
    MES_SetMessageText(0, first.c_str(), 1, 0, -1, -1);
    std::string added;
    for (int i = 0; i < 20; i++) added += "\xA3\xB1";
    // After 1000 letters, the two-byte key-wait mark and the b, 1003 bytes are used. The 20 left
    // up to 1023 hold exactly ten of the twenty added characters, and the rest is dropped.
    MES_AddMessageText(0, ("b" + added).c_str(), 0, 0);
    const std::string slot = Slot(4);
    EXPECT_EQ(slot.size(), 1023u);
    EXPECT_EQ(slot.substr(1000, 3), "\\kb");
    // The log entry is cut at the same place as the slot, so both hold the same text.
    EXPECT_EQ(std::string(MsgBox.log[MsgBox.logStart]), slot);
    // A full slot takes nothing more, not even a single byte.
    MES_AddMessageText(0, "c", 0, 0);
    EXPECT_EQ(Slot(4).size(), 1023u);
}

TEST_F(BoxTest, TextsMayComeFromTheSlotTheyReplace) {
    MES_SetMessageText(0, "again", 1, 0, -1, -1);
    // The source pointer is the very buffer being replaced, so the text must be taken over before
    // the slot gives it up.
    MES_SetMessageText(0, DSP_GetTextBuffer(4), 1, 0, -1, -1);
    EXPECT_EQ(Slot(4), "again");
    MES_SetText(3, "overlay");
    MES_SetText(3, DSP_GetTextBuffer(77));
    EXPECT_EQ(Slot(77), "overlay");
}

TEST_F(BoxTest, LogKeepsEightTextsCountsTo256AndStaysInRange) {
    MES_SetTextFormat(10, 20, 0, 0, 800, 600, 0, 0, 0, -1, 0);
    // Overlay 10 is text slot 84. It is filled so that a measurement borrowing that slot would be
    // noticed.
    MES_SetText(10, "overlay ten");
    char line[16];
    for (int i = 0; i < 300; i++) {
        std::snprintf(line, sizeof line, "m%d", i);
        MES_LogMessage(line);
    }
    // The count stops at 256, while the ring keeps eight texts: the entries before those exist as
    // a number only.
    EXPECT_EQ(MsgBox.logCount, 256);
    for (int k = 0; k < 8; k++) {
        std::snprintf(line, sizeof line, "m%d", 299 - k);
        EXPECT_STREQ(MsgBox.log[MES_LogIndex(-k)], line) << k;
    }
    EXPECT_EQ(MsgBox.logHeight[MsgBox.logStart], 24) << "one line of 34 rounded down to 24";
    EXPECT_EQ(MsgBox.logHeight[MES_LogIndex(-1)], 48);
    EXPECT_EQ(MsgBox.knobY, 451);
    EXPECT_EQ(Slot(84), "overlay ten") << "measuring takes no text slot";
    EXPECT_EQ(TextOverlays[10].active, 1);

    // The oldest place is -(256 - 1), and a larger jump is limited to it. The text shown there is
    // the one that -255 wraps to in the ring of eight.
    MES_ScrollLog(-1000);
    EXPECT_EQ(MsgBox.scroll, -255);
    EXPECT_EQ(Slot(4), MsgBox.log[MES_LogIndex(-255)]);
    const int32_t start = MsgBox.logStart;
    MES_LogMessage("late");
    EXPECT_GE(MsgBox.logStart, 0);
    EXPECT_LT(MsgBox.logStart, 8);
    // -255 + 17 is -238, which is 2 modulo 8. A C++ remainder takes the sign of the dividend, so 8
    // is added before the second % to land in 0-7.
    EXPECT_EQ(MsgBox.logStart, ((start - 255 + 17) % 8 + 8) % 8);
    EXPECT_STREQ(MsgBox.log[(start + 1) % 8], "late");
    // Offsets of more than one turn, in either direction, must still give a valid index.
    for (int64_t off : {-255LL, -17LL, -8LL, -1LL, 0LL, 7LL, 17LL}) {
        const int32_t i = MES_LogIndex(off);
        EXPECT_TRUE(i >= 0 && i < 8) << off;
    }
}

TEST_F(BoxTest, FrameButtonsWheelAndKeysPageThroughTheLog) {
    MES_OpenWindow(1);
    for (const char* m : {"one", "two", "three"}) MES_SetMessageText(0, m, 1, 0, -1, -1);
    MES_UpdateMessageBox();
    ASSERT_EQ(MsgBox.state, kBoxFinished);
    // Paging is animated over several frames. settle runs them until the log view is reached and
    // returns 0, which fails its check, if 100 frames are not enough.
    const auto settle = [&] { return RunUntil([] { return MsgBox.state == kBoxLogView; }, 100); };

    ClickFrame(2); // one entry older
    EXPECT_EQ(MsgBox.state, kBoxToOlder);
    EXPECT_EQ(APP_IsScriptActive(), 0);
    EXPECT_GT(settle(), 0);
    EXPECT_EQ(MsgBox.scroll, -1);
    EXPECT_EQ(Slot(4), "two");
    // The neighbours are set as well: the older entry in slot 5 and the newer one in slot 7.
    EXPECT_EQ(Slot(5), "one");
    EXPECT_EQ(Slot(7), "three");
    EXPECT_EQ(DSP_GetTextStyle(4), 10) << "older entries are dimmed";
    // Three entries make two steps over the knob's travel of 82, so one step is 41.
    EXPECT_EQ(MsgBox.knobY, 451 - 41);

    MouseState.wheel = 1; // the wheel pages older again, from the log view
    MES_UpdateMessageBox();
    NoInput();
    EXPECT_GT(settle(), 0);
    EXPECT_EQ(MsgBox.scroll, -2);
    EXPECT_EQ(MsgBox.knobY, 369);

    GameInput.end = 1; // back to the newest, and the page state returns
    MES_UpdateMessageBox();
    NoInput();
    // The scroll is back at once, but the page state and the running script return with the update
    // after it.
    EXPECT_EQ(MsgBox.scroll, 0);
    MES_UpdateMessageBox();
    EXPECT_EQ(MsgBox.state, kBoxFinished);
    EXPECT_EQ(APP_IsScriptActive(), 1);
    EXPECT_EQ(Slot(4), "three");
    EXPECT_EQ(DSP_GetTextLength(4), -1);

    GameInput.home = 1; // the oldest at once
    MES_UpdateMessageBox();
    NoInput();
    // home jumps without an animation, so the log view is reached in the same frame.
    EXPECT_EQ(MsgBox.state, kBoxLogView);
    EXPECT_EQ(MsgBox.scroll, -2);
    ClickFrame(3); // one entry newer
    EXPECT_EQ(MsgBox.state, kBoxToNewer);
    EXPECT_GT(settle(), 0);
    EXPECT_EQ(MsgBox.scroll, -1);
    ClickFrame(); // a click outside the frame returns to the newest
    MES_UpdateMessageBox();
    EXPECT_EQ(MsgBox.scroll, 0);
    EXPECT_EQ(MsgBox.state, kBoxFinished) << "a log view kept while paging comes back as the page state";
}

TEST_F(BoxTest, CursorsShowAtKeyWaitsAndThePageMarkAtTheEnd) {
    MES_OpenWindow(1);
    MES_SetMessageText(0, "ab\\kcd", 0, 0, -1, -1);
    RunUntil([] { return MsgBox.state == kBoxKeyWait; }, 200);
    MES_UpdateMessageBox();
    MES_UpdateMessageBox();
    // A key wait uses both cursor graphics; the finished page further down uses 92 alone, cut from
    // the frame image 178.
    ASSERT_EQ(DSP_IsGraphic(92) + DSP_IsGraphic(93), 2);
    EXPECT_EQ(DSP_GetGraphicBmp(92), 186);
    EXPECT_EQ(DSP_GetGraphicBmp(93), 187);
    EXPECT_EQ(DSP_GetGraphicLayer(92), 28);
    EXPECT_EQ(DSP_GraphicRecord(92)->width, 40);
    int32_t x = 0, y = 0;
    DSP_GetGraphicPos(92, &x, &y);
    EXPECT_GT(x, 70 - 2) << "after the shown text";
    // The text starts at y 494 and the cursor sits 2 above it, still on the first line.
    EXPECT_EQ(y, 494 - 2);

    MES_SetMessageWait(30, 0); // a message wait shows no cursor
    MES_UpdateMessageBox();
    EXPECT_EQ(DSP_IsGraphic(92) + DSP_IsGraphic(93), 0);
    // The wait is taken back, since it would also keep the mark of the finished page from showing.
    MES_SetMessageWait(-1, 0);

    ClickFrame();
    RunUntil([] { return MsgBox.state == kBoxFinished; }, 200);
    MES_UpdateMessageBox();
    MES_UpdateMessageBox();
    EXPECT_EQ(DSP_GetGraphicBmp(92), 178);
    EXPECT_EQ(DSP_IsGraphic(93), 0);
    DSP_GetGraphicPos(92, &x, &y);
    EXPECT_EQ(x, 304);
    EXPECT_EQ(y, 464);
    EXPECT_EQ(DSP_GraphicRecord(92)->src[0].x, 192);
    // The source y steps through 144 to 147, changing every six frames: at frame 13, 13 / 6 = 2
    // gives 146.
    EXPECT_EQ(DSP_GraphicRecord(92)->src[0].y, 144 + (FrameClock.total_frames / 6) % 4);
}

TEST_F(BoxTest, WaitBlockLayout) {
    MsgBox.active = 1;
    MsgBox.windowUsed = 1;
    MsgBox.number = 7;
    MES_SetMessageWait(-2, 0x0102);
    std::strcpy(MsgBox.log[MsgBox.logStart], "hello");
    uint8_t out[300];
    // The fill shows which bytes the call writes: the first stays untouched when the buffer is one
    // byte short, and so does the one behind the block when there is room.
    std::memset(out, 0xCC, sizeof out);
    EXPECT_EQ(MES_SaveWaitState(out, kWaitStateBytes - 1), 0);
    EXPECT_EQ(out[0], 0xCC);
    ASSERT_EQ(MES_SaveWaitState(out, sizeof out), 263);
    // active, windowUsed and number take one byte each; then come waitFrames -2 and keepWait
    // 0x0102, low byte first, and the text from byte 7. Its 256 bytes end the block at 263.
    const uint8_t head[] = {1, 1, 7, 0xFE, 0xFF, 0x02, 0x01, 'h', 'e', 'l', 'l', 'o', 0};
    EXPECT_EQ(std::memcmp(out, head, sizeof head), 0);
    // The rest of the text field is zeroed, so nothing of the caller's buffer remains in the
    // block.
    for (int i = 12; i < 263; i++) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[263], 0xCC);

    // A longer entry keeps 255 bytes, not splitting a character, and stays terminated.
    std::string longText(254, 'a');
    longText += "\xA3\xB1\xA3\xB1";
    std::strcpy(MsgBox.log[MsgBox.logStart], longText.c_str());
    MES_SaveWaitState(out, sizeof out);
    EXPECT_EQ(out[kWaitStateText + 253], 'a');
    EXPECT_EQ(out[kWaitStateText + 254], 0) << "the two-byte character would pass byte 255";
    EXPECT_EQ(out[kWaitStateText + 255], 0);
}

TEST_F(BoxTest, ResetAndClearPutTheBoxBack) {
    MES_SetMessageText(4, "x", 0, 3, -1, -1);
    MES_SetMessageWait(9, 1);
    // Graphic 109 is set up by hand to show that clearing the box frees it.
    DSP_SetBmpGraphic(109, 186, 29, 1, -2);
    MES_ClearMessageBox();
    EXPECT_EQ(MsgBox.active, 0);
    EXPECT_EQ(MsgBox.state, 0);
    EXPECT_EQ(Slot(4), "(none)");
    EXPECT_EQ(DSP_IsGraphic(109), 0);
    EXPECT_EQ(MsgBox.waitFrames, 9) << "clearing keeps the wait";
    EXPECT_EQ(MsgBox.logCount, 1);
    // The reset goes further than clearing: it also drops the wait and the log.
    MES_ResetMessageBox();
    EXPECT_EQ(MsgBox.waitFrames, -1);
    EXPECT_EQ(MsgBox.keepWait, 0);
    EXPECT_EQ(MsgBox.logCount, 0);
    EXPECT_EQ(MsgBox.log[0][0], 0);
    EXPECT_EQ(MES_IsMessageBoxActive(), 0);
}

// Five logged messages, the window open and the last page finished.
void FiveMessagesOpen() {
    MES_OpenWindow(1);
    // The instant argument lets the single update finish the last page. Five entries allow scroll
    // values from 0 to -4.
    for (const char* m : {"m0", "m1", "m2", "m3", "m4"}) MES_SetMessageText(0, m, 1, 0, -1, -1);
    MES_UpdateMessageBox();
}

TEST_F(BoxTest, KnobDragScrollsToTheCursorUntilReleased) {
    FiveMessagesOpen();
    ASSERT_EQ(MsgBox.state, kBoxFinished);
    ClickFrame(4);
    EXPECT_EQ(MsgBox.state, kBoxKnobDrag);
    struct Step {
        int32_t cursorY, knobY, scroll;
    };
    // The knob is placed 10 above the cursor, its own half height, and held between 369 and 451.
    // Cursor 430 puts it at 420, and (420 - 451) * 4 / 82 is about -1.5, cut to -1. Cursor 300
    // would give 290 and is held at 369, the oldest entry.
    const Step steps[] = {{379, 369, -4}, {430, 420, -1}, {300, 369, -4}, {600 - 1, 451, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.cursorY);
        MouseState.held[0] = 1;
        PointAt(595, s.cursorY, 4);
        MES_UpdateMessageBox();
        EXPECT_EQ(MsgBox.state, kBoxKnobDrag);
        // While dragged, the knob stays with the cursor and does not snap to its entry: scroll -1
        // of five entries would otherwise put it at 431, not 420.
        EXPECT_EQ(MsgBox.knobY, s.knobY);
        EXPECT_EQ(MsgBox.scroll, s.scroll);
        int32_t x = 0, y = 0;
        DSP_GetGraphicPos(91, &x, &y);
        EXPECT_EQ(y, s.knobY);
    }
    MouseState.held[0] = 1;
    PointAt(595, 430, 4);
    MES_UpdateMessageBox();
    // With the button no longer held, the next update ends the drag and shows the entry that was
    // reached.
    NoInput(); // released
    MES_UpdateMessageBox();
    EXPECT_EQ(MsgBox.state, kBoxLogView);
    EXPECT_EQ(MsgBox.scroll, -1);
    EXPECT_EQ(Slot(4), "m3");
}

TEST_F(BoxTest, FrameButtonsLightUnderTheCursor) {
    FiveMessagesOpen();
    struct Case {
        int32_t area, read;
        int32_t graphic, srcX;
    };
    // Area n lights graphic 87 + n by moving its source 64 to the right, or 10 for the knob. Area
    // 1 lights when the message counts as read, hence its two rows.
    const Case cases[] = {
        {0, 0, 87, 1 + 64},  {1, 0, 88, 1},        {1, 1, 88, 1 + 64},
        {3, 0, 90, 33 + 64}, {4, 0, 91, 192 + 10}, {-1, 0, 87, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area * 10 + c.read);
        Play.replay_mode = c.read; // every message counts as read in a replay
        SysSaveData.message = 0;
        PointAt(20, 380, c.area);
        MES_UpdateMessageBox();
        EXPECT_EQ(DSP_GraphicRecord(c.graphic)->src[0].x, c.srcX);
    }
}

TEST_F(BoxTest, TrackPagesFourEntriesTowardTheCursor) {
    FiveMessagesOpen();
    MsgBox.logCount = 9; // older messages remain as count only
    MES_SetScrollKnob();
    // The cursor at 380 is above the knob at 451, so the click goes four entries older; four of
    // eight steps move the knob up by 41 to 410. At 460 the cursor is below it, and the next click
    // goes four newer, back to 0.
    PointAt(595, 380, 5);
    GameInput.decide = 1;
    MES_UpdateMessageBox();
    NoInput();
    EXPECT_EQ(MsgBox.state, kBoxLogView);
    EXPECT_EQ(MsgBox.scroll, -4);
    EXPECT_EQ(MsgBox.knobY, 451 - 41);
    PointAt(595, 460, 5);
    GameInput.decide = 1;
    MES_UpdateMessageBox();
    NoInput();
    EXPECT_EQ(MsgBox.scroll, 0);
    // As with the end key, the page state returns one update after the scroll has reached 0.
    MES_UpdateMessageBox();
    EXPECT_EQ(MsgBox.state, kBoxFinished);
    for (int32_t t = 5; t <= 8; t++) EXPECT_EQ(DSP_GetTextDisp(t), 0) << "the neighbours go with the view";
}

} // namespace

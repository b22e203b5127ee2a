// The choice list: entry texts, the staggered reveal, picking by mouse, arrows and digits, the limits, the
// snapshot block, the window pictures and the choice commands of the script machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/scn_save.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/input/input.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

namespace {

using tk::SdtArg;
using tk::SdtBuilder;

std::string Hex(const char* bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char* p = bytes; *p; ++p) {
        if (!out.empty()) out += ' ';
        // The cast comes first because char may be signed: 0xA3 would otherwise be negative and
        // index in front of the digit table.
        out += digits[uint8_t(*p) >> 4];
        out += digits[uint8_t(*p) & 15];
    }
    return out;
}

// Sets a known scene for each test: a message in text 4, which the list is laid out under, and a
// mouse over nothing. The helpers run the list without the main loop, so a test controls exactly
// how many frames pass and what input each one sees.
class ChoiceList : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        SysConfig.msg_wait = 2; // one typing step a frame
        MouseState.active = 1;
        MouseState.page = 0;
        // -1 means the cursor is over no hit area; the choice entries use ids from 16 up.
        MouseState.hitId = -1;
        // A one-line message at the window's place.
        DSP_SetText(4, 26, 34, 1, "%s", "\xA3\xC1\xA3\xC2");
        DSP_SetTextBox(4, 48, 50, 20, 4);
    }
    void TearDown() override { tk::ResetScene(); }
    // Adds n plain entries "A", "B", "C"... and starts the list.
    static void Start(int n) {
        // Entry i gets i and 10 + i as its two numbers and no wait tag. With a single letter, each
        // entry is three typing steps long, which the timing and width tests count on.
        for (int i = 0; i < n; ++i) {
            const char text[2] = {char('A' + i), 0};
            MES_AddSelect(text, i, 10 + i, 0);
        }
        MES_StartSelect();
    }
    // Runs frames until input is taken; returns the frames run.
    static int RevealAll() {
        int frames = 0;
        // The cap of 1000 frames turns a reveal that never ends into a failed check rather than a
        // hung test run.
        while (!MES_IsSelectIdle() && frames < 1000) {
            MES_UpdateSelect();
            ++frames;
        }
        return frames;
    }
    static void Frame(const GameInputT& input, int32_t hover) {
        GameInput = input;
        MouseState.hitId = int16_t(hover);
        MES_UpdateSelect();
        // The input is cleared after the update, so a key or click lasts one frame. The hover is
        // not cleared and stays until a test changes it.
        GameInput = GameInputT{};
    }
};

TEST_F(ChoiceList, EntriesAreNumberedWithFullWidthDigitsAndAnOptionalWaitTag) {
    struct Case {
        const char* text;
        int32_t wait;
        const char* display; // hex
    };
    // The number is the two-byte digit A3 B0 plus the entry's position, followed by the two-byte
    // space A1 A1. A nonzero wait, negative included, puts its tag in front of the number, and 0
    // leaves the tag out.
    const Case cases[] = {
        {"go", 0, "A3 B1 A1 A1 67 6F"},
        {"\xB9\xAB\xD4\xB0", 0, "A3 B2 A1 A1 B9 AB D4 B0"},
        {"", 0, "A3 B3 A1 A1"},
        {"x", 30, "3C 77 33 30 3E A3 B4 A1 A1 78"}, // "<w30>" first
        {"y", -5, "3C 77 2D 35 3E A3 B5 A1 A1 79"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        MES_AddSelect(c.text, 1, 2, c.wait);
        EXPECT_EQ(Hex(Selection.display[n]), c.display);
        // The plain text keeps what the caller passed, without number or tag; the snapshot stores
        // this one and builds the shown text again from it.
        EXPECT_STREQ(Selection.plain[n], c.text);
        ++n;
    }
    EXPECT_EQ(Selection.count, 5);
    EXPECT_EQ(Selection.scriptMode, 0);
}

TEST_F(ChoiceList, EachEntryStartsFourStepsAfterTheOneAboveAndTheAreasFollowTheLayout) {
    Start(3);
    int32_t w = 0, h = 0;
    DSP_GetTextExtent(4, &w, &h, 0);
    // Each entry is 3 steps ("１", "　", the letter); the last ends at 3 + 8 + 8 = 19.
    for (int frame = 1; frame <= 18; ++frame) {
        MES_UpdateSelect();
        SCOPED_TRACE(frame);
        ASSERT_EQ(MES_IsSelectIdle(), 0);
        for (int n = 0; n < 3; ++n) {
            // Entry n starts 4 * n frames late and holds at 0 until then. At frame 6 the three
            // lengths are 6, 2 and 0; like the overlays, an entry counts on past its own three
            // steps.
            EXPECT_EQ(DSP_GetTextLength(24 + n), std::max(frame - 4 * n, 0));
            EXPECT_EQ(DSP_GetTextAlpha(24 + n), -1);
        }
    }
    MES_UpdateSelect();
    EXPECT_EQ(MES_IsSelectIdle(), 1);
    // The first entry sits 68 pixels below the height of the message text.
    int32_t top = h + 68;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const DspText* t = DSP_TextRecord(24 + n);
        EXPECT_EQ(t->layer, 27);
        EXPECT_EQ(t->font, 34);
        EXPECT_EQ(t->effect, 2);
        EXPECT_EQ(t->ownColour, 1);
        // When the reveal ends, the alpha goes from -1 to 256 and the length from a running count
        // to -1.
        EXPECT_EQ(t->alpha, 256);
        EXPECT_EQ(t->length, -1);
        const int32_t height = DSP_MeasureText(24 + n);
        EXPECT_GT(height, 0);
        int32_t x, y, aw, ah;
        // Entry n owns hit area 16 + n on page 0, so a hovered id turns into a choice by
        // subtracting 16.
        ASSERT_EQ(SYS_GetHitAreaRect(0, 16 + n, &x, &y, &aw, &ah), 1);
        EXPECT_EQ(x, 32);
        // Each entry starts 13 pixels below the end of the one above. The loop adds the measured
        // heights to top, so entry 2 lies at the first top plus two heights plus 26.
        EXPECT_EQ(y, top + 13 * n);
        EXPECT_EQ(t->y, y);
        // The width counts typing steps, not bytes: number, space and letter make 3 * 34 = 102
        // pixels.
        EXPECT_EQ(aw, 3 * 34);
        EXPECT_EQ(ah, height);
        top += height;
    }
    // Three entries use areas 16 to 18; the next one must stay off or it could take a click.
    EXPECT_EQ(SYS_IsHitAreaOn(0, 19), 0);
}

TEST_F(ChoiceList, WithoutAMessageTheEntriesStartAtTheTopOffset) {
    // With text 4 gone the message height counts as 0, and the fixed offset of 68 is all that
    // remains.
    DSP_ResetText(4);
    Start(1);
    RevealAll();
    int32_t y = 0;
    ASSERT_EQ(SYS_GetHitAreaRect(0, 16, nullptr, &y, nullptr, nullptr), 1);
    EXPECT_EQ(y, 68);
}

TEST_F(ChoiceList, HitWidthsStopAtTwentySixSteps) {
    MES_AddSelect(std::string(40, 'w').c_str(), 0, 0, 0);
    MES_AddSelect("\xB9\xAB\xD4\xB0\xB9\xAB\xD4\xB0", 0, 0, 0);
    MES_StartSelect();
    RevealAll();
    int32_t aw = 0;
    SYS_GetHitAreaRect(0, 16, nullptr, nullptr, &aw, nullptr);
    // The first entry has 40 letters plus number and space, 42 steps or 1428 pixels; the width is
    // held at 26 * 34 = 884.
    EXPECT_EQ(aw, 884);
    SYS_GetHitAreaRect(0, 17, nullptr, nullptr, &aw, nullptr);
    // Four two-byte characters plus number and space are 6 steps, though the text alone is 8 bytes
    // long.
    EXPECT_EQ(aw, 6 * 34);
}

TEST_F(ChoiceList, PicksByClickAndDigitAndIgnoresEverythingElse) {
    GameInputT click{};
    click.decide = 1;
    GameInputT digit3{}, digit4{}, digit0{};
    digit3.digit[3] = 1;
    digit4.digit[4] = 1;
    digit0.digit[0] = 1;
    struct Case {
        const char* what;
        GameInputT input;
        int32_t hoverId; // hit id under the cursor
        int32_t result;  // -1: still choosing
    };
    // A click takes the hovered id minus 16, and a digit takes its value minus 1. The digit is
    // looked at first, so 3 picks the third entry even while the first is hovered. Digits and ids
    // that match no entry leave the list open.
    const Case cases[] = {
        {"click on the second entry", click, 17, 1},
        {"digit 3 picks the third at once", digit3, -1, 2},
        {"digit 3 beats the hover", digit3, 16, 2},
        {"digit 4 with three entries", digit4, -1, -1},
        {"digit 0", digit0, -1, -1},
        {"click outside every entry", click, -1, -1},
        {"click on a window button", click, 3, -1},
        {"click on an area past the entries", click, 19, -1},
        {"hover without decide", GameInputT{}, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MES_ResetSelect();
        // Set before each case so that the checks below can tell a pick, which clears it, from an
        // ignored input, which leaves it at 1.
        Play.skip_held = 1;
        Start(3);
        RevealAll();
        Frame(c.input, c.hoverId);
        EXPECT_EQ(MES_GetSelectResult(), c.result);
        if (c.result < 0) {
            // An ignored input must change nothing: the list still runs, the skip flag stays and
            // the entries stay on screen.
            EXPECT_EQ(MES_IsSelecting(), 1);
            EXPECT_EQ(Play.skip_held, 1);
            EXPECT_EQ(DSP_GetTextDisp(24), 1);
            continue;
        }
        EXPECT_EQ(MES_IsSelecting(), 0);
        EXPECT_EQ(Selection.count, 0);
        EXPECT_EQ(Play.skip_held, 0);
        // A pick also hides the message window and empties the list, leaving just the result for
        // the script to read.
        EXPECT_EQ(Message.visible, 0);
        // All eight places are checked, not just the three in use, so that no text or hit area is
        // left to take a later click.
        for (int n = 0; n < 8; ++n) {
            EXPECT_EQ(DSP_TextRecord(24 + n)->used, 0);
            EXPECT_EQ(SYS_IsHitAreaOn(0, 16 + n), 0);
        }
    }
}

TEST_F(ChoiceList, TheHoveredEntryIsHighlighted) {
    Start(3);
    RevealAll();
    Frame(GameInputT{}, 17);
    // Style 0 marks the hovered entry and 1 the rest. The style is set again on each update, so
    // the mark goes when the cursor leaves.
    EXPECT_EQ(DSP_GetTextStyle(24), 1);
    EXPECT_EQ(DSP_GetTextStyle(25), 0);
    EXPECT_EQ(DSP_GetTextStyle(26), 1);
    Frame(GameInputT{}, -1);
    EXPECT_EQ(DSP_GetTextStyle(25), 1);
}

TEST_F(ChoiceList, ArrowsMoveTheCursorOntoTheNeighbouringEntry) {
    GameInputT up{}, down{};
    up.up = 1;
    down.down = 1;
    struct Case {
        const char* what;
        GameInputT input;
        int32_t hoverId;
        int32_t area; // where the cursor lands, -1: it stays
    };
    // With nothing hovered, both arrows go to the first entry. At either end the cursor stays put;
    // there is no wrapping from last to first.
    const Case cases[] = {
        {"down with no hover", down, -1, 16},  {"up with no hover", up, -1, 16},
        {"down from the first", down, 16, 17}, {"up from the third", up, 18, 17},
        {"up from the first", up, 16, -1},     {"down from the last", down, 18, -1},
    };
    // One list serves all the cases, since arrows move the cursor without picking.
    Start(3);
    RevealAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cursor is parked at a known place before each case, so "it stays" can be told from a
        // move.
        plat::input::SetCursorPos(700, 5);
        Frame(c.input, c.hoverId);
        const plat::input::Point at = plat::input::CursorPos();
        if (c.area < 0) {
            EXPECT_EQ(at.x, 700);
            EXPECT_EQ(at.y, 5);
            continue;
        }
        int32_t x, y, w, h;
        SYS_GetHitAreaRect(0, c.area, &x, &y, &w, &h);
        EXPECT_EQ(at.x, x);
        // The cursor lands on the bottom row of the area. At y + h it would already be outside,
        // and the entry would not count as hovered.
        EXPECT_EQ(at.y, y + h - 1);
    }
    EXPECT_EQ(MES_GetSelectResult(), -1);
}

TEST_F(ChoiceList, ArrowsAndDigitsWaitForTheRevealToEnd) {
    Start(3);
    // One frame into a reveal of 19, the digit comes far too early and must not pick the first
    // entry.
    MES_UpdateSelect();
    GameInputT digit1{};
    digit1.digit[1] = 1;
    Frame(digit1, -1);
    EXPECT_EQ(MES_GetSelectResult(), -1);
    EXPECT_EQ(MES_IsSelectIdle(), 0);
}

TEST_F(ChoiceList, HiddenListShowsAgainWhenTheMessageWaits) {
    Start(2);
    RevealAll();
    MES_HideSelect();
    EXPECT_EQ(Selection.visible, 0);
    EXPECT_EQ(DSP_GetTextDisp(24), 0);
    GameInputT click{};
    click.decide = 1;
    // A hidden list stays hidden in message state 2 and ignores a click that would pick its first
    // entry. State 3 brings it back on the next update, without a call to MES_ShowSelect.
    Message.state = 2;
    Frame(click, 16);
    EXPECT_EQ(Selection.visible, 0);
    EXPECT_EQ(MES_GetSelectResult(), -1);
    Message.state = 3;
    MES_UpdateSelect();
    EXPECT_EQ(Selection.visible, 1);
    EXPECT_EQ(DSP_GetTextDisp(24), 1);
    EXPECT_EQ(DSP_GetTextDisp(25), 1);
}

TEST_F(ChoiceList, ShowAndHideActOnlyWhileSelecting) {
    // Adding an entry builds the list without starting it, so the show call below has no effect
    // until MES_StartSelect.
    MES_AddSelect("a", 0, 0, 0);
    MES_HideSelect();
    MES_ShowSelect();
    EXPECT_EQ(Selection.visible, 0);
    MES_StartSelect();
    EXPECT_EQ(Selection.visible, 1);
    EXPECT_EQ(DSP_GetTextDisp(4), 1);
    // -1 and a null script name stand for "nothing picked yet".
    EXPECT_EQ(MES_GetSelectResult(), -1);
    EXPECT_EQ(MES_GetSelectScript(), nullptr);
}

TEST_F(ChoiceList, LimitsRefuseANinthEntryALongScriptNameAndCutLongTexts) {
    plat::ScopedDebugCapture capture;
    for (int i = 0; i < 8; ++i) MES_AddSelect("e", i, 0, 0);
    MES_AddSelect("ninth", 99, 0, 0);
    // An accepted call would turn scriptMode on, so the 0 below shows that the refusal comes
    // before any change to the list.
    MES_AddSelectScript("ninth", "s", 99, 0);
    EXPECT_EQ(Selection.count, 8);
    EXPECT_EQ(Selection.first[7], 7);
    EXPECT_EQ(Selection.scriptMode, 0);
    EXPECT_NE(capture.Text().find("MES_AddSelect:"), std::string::npos);

    MES_ResetSelect();
    // Eight letters and the terminator need nine bytes, one more than a script name's slot of
    // eight. The seven-letter name below fits exactly.
    MES_AddSelectScript("a", "abcdefgh", 0, 0);
    EXPECT_EQ(Selection.count, 0);
    EXPECT_EQ(Selection.scriptMode, 0);
    EXPECT_NE(capture.Text().find("entry refused"), std::string::npos);
    MES_AddSelectScript("a", "abcdefg", 0, 0);
    EXPECT_EQ(Selection.count, 1);
    EXPECT_STREQ(Selection.script[0], "abcdefg");

    // 254 single bytes then a two-byte character: the character does not fit in 255 bytes.
    const std::string longText = std::string(254, 'x') + "\xB9\xAB" + "tail";
    MES_AddSelect(longText.c_str(), 0, 0, 30);
    // The cut falls before the two-byte character rather than through it, since half a character
    // would spoil the text's end.
    EXPECT_EQ(std::strlen(Selection.plain[1]), 254u);
    const size_t shown = std::strlen(Selection.display[1]);
    // The tag (5 bytes), number (2) and space (2) take 9 of the 255 bytes, so the shown text is
    // cut earlier than the plain one: 9 + 254 would be 263.
    EXPECT_LE(shown, 255u);
    EXPECT_EQ(std::string(Selection.display[1]).substr(0, 9), "<w30>\xA3\xB2\xA1\xA1");
    EXPECT_EQ(Selection.display[1][shown - 1], 'x');
}

TEST_F(ChoiceList, SnapshotBlockRoundTripsFieldByField) {
    MES_AddSelectScript("\xB9\xAB\xD4\xB0", "park", -1, 300);
    MES_AddSelectScript("home", "home01", 5, -128);
    MES_StartSelect();
    SaveState state;
    // The filler shows which bytes the save writes: 0xEE must survive just before and just after
    // the choice block.
    std::memset(state.Bytes(), 0xEE, SAVE_STATE_BYTES);
    MES_SaveSelectState(state);
    const uint8_t* p = state.Bytes();
    EXPECT_EQ(p[1351], 0xEE); // the message block's tail is left alone
    // The block runs from 1352 to 3491: three 32-bit values, eight plain texts of 256 bytes from
    // 1364, eight script names of 8 bytes from 3412, then eight single bytes each for the first
    // numbers (3476) and the second numbers (3484). Old snapshots depend on these offsets.
    EXPECT_EQ(state.GetI32(1352), 1);
    EXPECT_EQ(state.GetI32(1356), 1);
    EXPECT_EQ(state.GetI32(1360), 2);
    EXPECT_EQ(std::memcmp(p + 1364, "\xB9\xAB\xD4\xB0\0", 5), 0);
    EXPECT_EQ(std::memcmp(p + 1364 + 256, "home\0", 5), 0);
    EXPECT_EQ(p[1364 + 2 * 256], 0); // unused entries are written as zeros
    EXPECT_EQ(std::memcmp(p + 3412, "park\0\0\0\0home01\0\0", 16), 0);
    EXPECT_EQ(p[3476], 0xFF);
    EXPECT_EQ(p[3477], 5);
    // The two numbers are stored in one byte each, so 300 keeps its low byte, 300 - 256 = 44,
    // while -128 just fits as 0x80.
    EXPECT_EQ(p[3484], 300 & 0xFF);
    EXPECT_EQ(p[3485], 0x80);
    EXPECT_EQ(p[3483], 0);
    EXPECT_EQ(p[3491], 0);
    EXPECT_EQ(p[3492], 0xEE); // the weather block starts here

    MES_ResetSelect();
    // A leftover entry checks that loading replaces the list instead of adding to it.
    MES_AddSelect("stale", 0, 0, 0);
    MES_LoadSelectState(state);
    EXPECT_EQ(MES_IsSelecting(), 0); // the list comes back built, not started
    EXPECT_EQ(Selection.count, 2);
    EXPECT_EQ(Selection.scriptMode, 1);
    EXPECT_STREQ(Selection.plain[0], "\xB9\xAB\xD4\xB0");
    EXPECT_STREQ(Selection.script[1], "home01");
    // The stored bytes are read as signed: 0xFF comes back as -1 and 0x80 as -128, but 44 does not
    // turn back into 300.
    EXPECT_EQ(Selection.first[0], -1);
    EXPECT_EQ(Selection.second[0], 44);
    EXPECT_EQ(Selection.second[1], -128);
    // The block has no place for the shown text or the wait, so the text is built again from
    // position and plain text, with no tag.
    EXPECT_EQ(Hex(Selection.display[1]), "A3 B2 A1 A1 68 6F 6D 65");
}

TEST_F(ChoiceList, HostileSnapshotIsRestoredTerminated) {
    plat::ScopedDebugCapture capture; // the refused names
    SaveState state;
    state.SetI32(1352, 1);
    state.SetI32(1356, 1);
    state.SetI32(1360, 9999);
    std::memset(state.Bytes() + 1364, 'z', 2048); // no terminators
    std::memcpy(state.Bytes() + 3412, "ok", 3);   // entry 0 names a script
    std::memset(state.Bytes() + 3420, 'q', 56);   // entries 1-7: eight bytes, no terminator
    // Neither the count of 9999 nor the unterminated texts may be trusted. Entry 0 has a usable
    // script name and is kept; the names after it fill all eight bytes with no terminator and are
    // refused, which leaves a count of 1.
    MES_LoadSelectState(state);
    EXPECT_EQ(Selection.count, 1);
    EXPECT_EQ(std::strlen(Selection.plain[0]), 255u);
    EXPECT_STREQ(Selection.script[0], "ok");

    // With the script mode off the bad names no longer matter, so a count of 8 restores eight
    // entries. A negative count restores none.
    state.SetI32(1356, 0);
    state.SetI32(1360, -3);
    MES_LoadSelectState(state);
    EXPECT_EQ(Selection.count, 0);
    state.SetI32(1360, 8);
    MES_LoadSelectState(state);
    EXPECT_EQ(Selection.count, 8);
    // Each text fills its 256 bytes with no terminator, so it is cut to 255 to leave room for one.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(std::strlen(Selection.plain[n]), 255u);
}

TEST_F(ChoiceList, InitLoadsTheWindowPicturesAndClearsTheList) {
    tk::TempGameDir game;
    ASSERT_TRUE(game.MakeDir("game/grp"));
    tk::TgaSpec bar;
    bar.width = 30, bar.height = 600, bar.bits = 32;
    tk::TgaSpec cells;
    cells.width = 88, cells.height = 263, cells.bits = 32;
    tk::TgaSpec cursor;
    cursor.width = 1200, cursor.height = 40, cursor.bits = 8, cursor.type = 1;
    cursor.map.assign(256 * 3, 0x40);
    ASSERT_TRUE(game.WriteFile("game/grp/sys0000.tga", tk::BuildTga(bar)));
    ASSERT_TRUE(game.WriteFile("game/grp/sys0001.tga", tk::BuildTga(cells)));
    ASSERT_TRUE(game.WriteFile("game/grp/sys0010.tga", tk::BuildTga(cursor)));
    // The second cursor picture is made 4 pixels wider so that the two can be told apart once
    // loaded.
    cursor.width = 1200 + 4;
    ASSERT_TRUE(game.WriteFile("game/grp/sys0011.tga", tk::BuildTga(cursor)));
    // A running list gives MES_Init something to clear.
    Start(2);
    MES_Init();
    EXPECT_EQ(MES_IsSelecting(), 0);
    EXPECT_EQ(Selection.count, 0);
    EXPECT_EQ(MES_GetSelectResult(), -1);
    EXPECT_EQ(Selection.pending, -1);
    struct Slot {
        int32_t slot, format, w, h;
    };
    // The two cursor pictures load in crossed order: the 1204 wide sys0011 goes to slot 186 and
    // the 1200 wide sys0010 to 187. The 32-bit pictures come out as format 3 and the 8-bit ones as
    // format 0.
    for (const Slot& s :
         {Slot{182, 3, 30, 600}, Slot{183, 3, 88, 263}, Slot{186, 0, 1204, 40}, Slot{187, 0, 1200, 40}}) {
        SCOPED_TRACE(s.slot);
        int32_t w = 0, h = 0;
        ASSERT_EQ(DSP_IsBmp(s.slot), 1);
        EXPECT_EQ(DSP_GetBmpFormat(s.slot), s.format);
        DSP_GetBmpSize(s.slot, &w, &h);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
    }
    EXPECT_TRUE(scripttest::Boxes().empty());
    // The message snapshot asks the list whether choices show.
    Start(1);
    Message.state = 5;
    EXPECT_EQ(MES_IsWaiting(), 1);
    // The hook by which the message code asks about the list is removed, so that it does not carry
    // over to later tests.
    MES_SetSelectingTest(nullptr);
}

// ---- the choice commands ----

class ChoiceCommands : public ChoiceList {
  protected:
    void SetUp() override {
        ChoiceList::SetUp();
        SYS_ResetSysSave();
    }
    void TearDown() override {
        // The context is a member of this fixture, so it is reset and unbound while it still
        // exists; a binding left behind would point at freed memory.
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        SYS_ResetSysSave();
        ChoiceList::TearDown();
    }
    // The script's frame, then the choice list's, as the main game runs them.
    void RunFrame(const GameInputT& input = GameInputT{}, int32_t hover = -1) {
        // The script runs before the list, so a pick made in one frame reaches the script in the
        // next.
        LNG_RunFrame(&ctx);
        Frame(input, hover);
    }
    LangContext ctx;
    tk::TempGameDir game;
};

TEST_F(ChoiceCommands, SetSelectHoldsMinusOneUntilAPickAndThenGoesOn) {
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(206, {SdtArg::Text8("yes"), SdtArg::Const(-1), SdtArg::Const(-1), SdtArg::Const(-1)});
    b.Command(206, {SdtArg::Text8("no"), SdtArg::Const(4), SdtArg::Const(7), SdtArg::Const(30)});
    const int32_t select = b.Here();
    b.Command(208, {SdtArg::RegOut(4)});
    const int32_t after = b.Here();
    b.Wait(0);
    // An odd starting value shows that the command itself writes the -1 while it waits.
    ctx.reg[4] = 77;
    scripttest::Install(ctx, b);
    RunFrame();
    // The script stays on the same command and runs it again each frame until there is a pick.
    EXPECT_EQ(ctx.pc, select);
    EXPECT_EQ(ctx.reg[4], -1);
    EXPECT_EQ(Selection.first[0], -1);
    // An argument of -1 is kept as it is for the first number but becomes 0 for the second.
    EXPECT_EQ(Selection.second[0], 0);
    EXPECT_EQ(Selection.first[1], 4);
    EXPECT_EQ(Selection.second[1], 7);
    EXPECT_EQ(std::string(Selection.display[1]).substr(0, 5), "<w30>");
    EXPECT_EQ(OpFlags[208], 1);
    // The wait tag holds the second entry back: 60 wait steps and 4 characters, 4 steps late, 8 to spare.
    int frames = 1;
    while (!MES_IsSelectIdle() && frames < 200) {
        RunFrame();
        ++frames;
    }
    // 60 + 4 + 4 + 8 = 76, counting the frame run above, in which both entries were added and the
    // list was started.
    EXPECT_EQ(frames, 76);
    ASSERT_EQ(MES_IsSelectIdle(), 1);
    EXPECT_EQ(ctx.reg[4], -1);
    GameInputT digit2{};
    digit2.digit[2] = 1;
    RunFrame(digit2);
    // The digit was taken after the script's turn, so a second frame is needed before the register
    // gets the result and the script moves on.
    RunFrame();
    EXPECT_EQ(ctx.reg[4], 1);
    EXPECT_EQ(ctx.pc, after);
    EXPECT_EQ(OpFlags[208], 0);
}

TEST_F(ChoiceCommands, SetSelectExLoadsThePickedEntrysScript) {
    for (const char* name : {"left", "right"}) {
        SdtBuilder next;
        next.SetBlock(0, 0);
        // Each target script writes the first letter of its own name to register 9, so the value
        // tells which of the two really ran.
        next.MovV(9, name[0]);
        next.Wait(0);
        ASSERT_TRUE(game.WriteFile(std::string("game/sdt/") + name + ".sdt", next.Build()));
    }
    LNG_SetScriptArchive("sdt");
    SdtBuilder b;
    b.SetBlock(0, 0);
    b.Command(207, {SdtArg::Text8("go left"), SdtArg::Text8("left"), SdtArg::Const(-1), SdtArg::Const(-1)});
    b.Command(207, {SdtArg::Text8("go right"), SdtArg::Text8("right"), SdtArg::Const(-1), SdtArg::Const(-1)});
    b.Command(209, {});
    scripttest::Install(ctx, b);
    RunFrame();
    EXPECT_EQ(OpFlags[208], 1); // "SetSelectEx" holds the byte of "SetSelect"
    EXPECT_EQ(Selection.scriptMode, 1);
    for (int i = 0; i < 60 && !MES_IsSelectIdle(); ++i) RunFrame();
    GameInputT click{};
    click.decide = 1;
    RunFrame(click, 17);
    EXPECT_STREQ(MES_GetSelectScript(), "right");
    // This frame sees the pick and loads the new script; the frame after it runs that script's
    // first command, which sets register 9.
    RunFrame();
    EXPECT_EQ(OpFlags[208], 0);
    EXPECT_STREQ(LNG_LoadedFileName(), "right.sdt");
    RunFrame();
    EXPECT_EQ(ctx.reg[9], 'r');
}

} // namespace

// The speech balloon: the dialogue file, the layout of a line, the balloon's place and its quads, and the
// cue taken when its voice plays.
#include <gtest/gtest.h>

#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/message_window.h"
#include "minigame/game/tests/frame_driver.h"
#include "minigame/game/tests/game_fixture.h"
#include "testkit/platform/ogg_writer.h"
#include "demo/quillrun/quillrun_demo.h"

namespace {

using qrtest::FrameDriver;

// Builds n two-byte codes: the lead byte is 0x82 and the second runs from 0x60 to 0x79, starting
// over after 26. The result is 2n bytes long and holds no byte 10, which LayoutText would take as
// a line break.
std::vector<uint8_t> Glyphs(int n) {
    std::vector<uint8_t> t;
    for (int i = 0; i < n; ++i) {
        t.push_back(0x82);
        t.push_back(uint8_t(0x60 + i % 26));
    }
    return t;
}

class MessageWindowTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        // The dialogue table outlives a single test, and the lookup test fills it, so it is
        // emptied both before and after each test.
        ResetDialogueTableForTest();
        // Move ends the window when the lives are below zero, so the placement tests need a count
        // that is not negative.
        State().playerLives = 3;
    }
    void TearDown() override {
        ResetDialogueTableForTest();
        GameStateTest::TearDown();
    }
    CMessageWindow w;
};

TEST(Dialogue, TheFileGivesItsLinesOrLeavesEveryLineEmpty) {
    std::vector<DialogueEntry> table;
    const std::vector<uint8_t> good = tk::QrDialogueFile(tk::QrDialogueLines());
    ASSERT_TRUE(ParseDialogue(good.data(), good.size(), table));
    ASSERT_EQ(table.size(), 180u);
    EXPECT_EQ(table[5].text, tk::FullWidthText("DWESSA\nROW5"));
    EXPECT_EQ(table[5].face, 2);
    // 179 records, a record running past the end, 181 records, nothing.
    std::vector<tk::QrLine> lines = tk::QrDialogueLines();
    lines.pop_back();
    const std::vector<uint8_t> short179 = tk::QrDialogueFile(lines);
    std::vector<uint8_t> pastEnd = good;
    pastEnd.resize(pastEnd.size() - 1);
    const std::vector<uint8_t> past = pastEnd;
    lines.push_back({1, {}});
    lines.push_back({1, {}});
    const std::vector<uint8_t> long181 = tk::QrDialogueFile(lines);
    // The same table is passed in again while it still holds the 180 good lines, so a failed parse
    // has to overwrite them with empty ones and not merely return false.
    for (const std::vector<uint8_t>* bad : {&short179, &past, &long181}) {
        EXPECT_FALSE(ParseDialogue(bad->data(), bad->size(), table));
        ASSERT_EQ(table.size(), 180u);
        for (const DialogueEntry& e : table) EXPECT_TRUE(e.text.empty());
    }
    EXPECT_FALSE(ParseDialogue(nullptr, 0, table));
}

TEST_F(MessageWindowTest, LayoutPlacesOneOrTwoLinesAndStopsAt30Glyphs) {
    // The result is the glyph count of the longest line plus one: 7 gives 8, lines of 3 and 5 give
    // 6, and 30 gives 31. The balloon's width is 20 px for each of these units plus 66, which is
    // where the 226 of the next test comes from.
    EXPECT_EQ(w.LayoutText(Glyphs(7)), 8);
    EXPECT_EQ(20 * 8 + 66, 226);
    ASSERT_EQ(w.placements.size(), 7u);
    EXPECT_EQ(w.placements[0], std::make_pair(0, 12)) << "a single line sits 12 px lower";
    EXPECT_EQ(w.placements[6], std::make_pair(120, 12));

    std::vector<uint8_t> two = Glyphs(3);
    // Byte 10 starts the second line and gets no placement of its own, so index 3 is already the
    // first glyph of the second line, back at x = 0 and 23 px down.
    two.push_back(10);
    const std::vector<uint8_t> second = Glyphs(5);
    two.insert(two.end(), second.begin(), second.end());
    EXPECT_EQ(w.LayoutText(two), 6);
    EXPECT_EQ(w.placements[0], std::make_pair(0, 0));
    EXPECT_EQ(w.placements[3], std::make_pair(0, 23));

    EXPECT_EQ(w.LayoutText(Glyphs(40)), 31);
    EXPECT_EQ(w.placements.size(), 30u);
    // An odd last byte is no glyph.
    std::vector<uint8_t> odd = Glyphs(2);
    odd.push_back(0x82);
    w.LayoutText(odd);
    EXPECT_EQ(w.placements.size(), 2u);
}

TEST_F(MessageWindowTest, TheBalloonFollowsThePlayerAndItsTailMirrors) {
    struct Case {
        int px, py;
        float cx, cy;
        int flip;
    };
    // With a width of 226 the centre lies 40 + 113 px beside the player: 600 - 153 = 447 on the
    // left, 300 + 153 = 453 on the right. Vertically it is 112 px above or below the player, plus
    // 27: 111 - 112 + 27 = 26, but 110 + 112 + 27 = 249. The change of side falls between y = 110
    // and y = 111. Bit 0 of flip stands for the left side, bit 1 for below.
    const Case cases[] = {
        {600, 110, 447, 249, 3},
        {600, 111, 447, 26, 1},
        {300, 300, 453, 215, 0},
        {300, 50, 453, 189, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.px * 1000 + c.py);
        ResetPlayerHistory(c.px, c.py);
        w.width = 226;
        w.state = 2;
        w.showTimer = 100;
        w.faceCode = 0;
        w.Move(nullptr);
        EXPECT_EQ(w.centreX, c.cx);
        EXPECT_EQ(w.centreY, c.cy);
        EXPECT_EQ(w.flip, c.flip);
        // The list is portrait, middle, cap, then one quad per placed glyph, and the tail last.
        ASSERT_EQ(w.quads.size(), 4u + w.placements.size());
        const MessageQuad& tail = w.quads.back();
        // Portrait's bottom-left corner (-113, 28).
        EXPECT_EQ(tail.corners[0][0], (c.flip & 1) ? -113 + 226 - 19 : -113 - 8);
        EXPECT_EQ(tail.corners[0][1], (c.flip & 2) ? 28 - 55 - 8 : 28 - 8);
        // The tail is mirrored by swapping its texture coordinates; its corners keep their usual
        // order.
        EXPECT_EQ(tail.left > tail.right, (c.flip & 1) != 0);
        EXPECT_EQ(tail.top > tail.bottom, (c.flip & 2) != 0);
    }
    // Portrait, middle and cap of the 226-wide balloon.
    EXPECT_EQ(w.quads[0].corners[0][0], -113);
    EXPECT_EQ(w.quads[0].corners[3][0], -113 + 67);
    EXPECT_EQ(w.quads[1].corners[3][0], -113 + 67 + 141);
    EXPECT_EQ(w.quads[2].corners[3][0], -113 + 67 + 141 + 8);
    EXPECT_FLOAT_EQ(w.quads[0].left, 1 / 512.0f);
    EXPECT_FLOAT_EQ(w.quads[1].left, 171 / 256.0f);
}

TEST_F(MessageWindowTest, LivesBelowZeroFinishTheWindow) {
    w.state = 1;
    State().playerLives = -1;
    w.Move(nullptr);
    EXPECT_TRUE(w.finished);
    EXPECT_EQ(w.state, -999);
}

TEST_F(MessageWindowTest, LookupGivesTheFaceCodeOrMinusOne) {
    const std::vector<uint8_t> file = tk::QrDialogueFile(tk::QrDialogueLines());
    ParseDialogue(file.data(), file.size(), DialogueTable());
    std::vector<uint8_t> text;
    SetDialogueCue(5, 10);
    // The table stores face 2 for this row, and the lookup returns one less.
    EXPECT_EQ(w.LookupLine(text), 1);
    EXPECT_EQ(text, tk::FullWidthText("DWESSA\nROW5"));
    SetDialogueCue(18, 10);
    // Row 18 has no text. The string still holds row 5 from the call before, so the lookup must
    // clear it.
    EXPECT_EQ(w.LookupLine(text), -1);
    EXPECT_TRUE(text.empty());
}

// A game whose character 0 has voices: the stage's cue at frame 90 is shown once voice 10 plays.
class BalloonInPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetDialogueTableForTest();
        // The files have to be in place before the driver starts and asks for the game.
        for (const std::string& v : VoiceTablePaths(false, 0)) d.Write(v, Tone());
        d.Write("data/dialogue.dat", tk::QrDialogueFile(tk::QrDialogueLines()));
        d.Write("data/font.dat", tk::QrFontFile(tk::QrDialogueCodes()));
        d.Start();
        d.AskForGame();
        d.Step();
    }
    void TearDown() override { ResetDialogueTableForTest(); }
    static const std::vector<uint8_t>& Tone() {
        // Encoded once and then shared by both tests.
        static const std::vector<uint8_t> t = tk::OggTone(0.5, 44100, 1, 440.0);
        return t;
    }
    // The cast gives null when another kind of task sits in that slot, so the first test asserts
    // on it before using the window.
    CMessageWindow* Window() { return dynamic_cast<CMessageWindow*>(d.Tasks().groups[2][0].Get()); }
    FrameDriver d;
};

TEST_F(BalloonInPlay, TheCueIsTakenInTheFirstFrameItsVoicePlays) {
    ASSERT_NE(Window(), nullptr);
    int frames = 0;
    // The limit of 200 ends the loop if the cue is never taken; the assertion on the state then
    // reports it.
    while (Window()->state != 2 && frames < 200) {
        d.Step();
        ++frames;
    }
    ASSERT_EQ(Window()->state, 2);
    EXPECT_GE(frames, 90);
    EXPECT_LE(frames, 92);
    EXPECT_EQ(d.State().dialogueCueRow, -1);
    EXPECT_EQ(Window()->faceCode, 1);
    EXPECT_EQ(Window()->placements.size(), 10u) << "DWESSA / ROW5";
    // The longer line has 6 glyphs, so the width is 20 * 7 + 66 = 206 and its half, used below, is
    // 103.
    EXPECT_EQ(Window()->width, 20 * 7 + 66);
    d.Step();
    EXPECT_EQ(d.Tasks().layers[4].size(), 1u);
    EXPECT_EQ(Window()->centreX, 400 + 40 + Window()->width / 2);
    EXPECT_EQ(Window()->centreY, 400 - 112 + 27);
}

TEST_F(BalloonInPlay, WithTheOptionOffTheCueStaysPosted) {
    SetOptionFlag(false);
    // 120 frames go well past frame 90, so the cue has been posted and would have been taken by
    // now with the option on.
    d.Steps(120);
    EXPECT_EQ(Window()->state, 1);
    EXPECT_EQ(d.State().dialogueCueRow, 5);
}

} // namespace

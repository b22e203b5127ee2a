/*
 * Runs the chip scene, a scrolling background of repeated parts with moving characters, through
 * its CHR_ calls and checks the tables, graphics, message boxes and debug text they leave.
 * Registering a part or character loads its file and fills a record; ChipPartMap and ChipCharMap
 * lead from the script's number to that record, with 255 for none. Frames() then scrolls the scene
 * and places the records on graphics. Animations advance only through DSP_UpdateAnimeAll, which
 * must run before CHR_UpdateChipChars for an event to be heard. A length of 10 passed to a timed
 * call lasts 20 frames.
 */
#include <algorithm>
#include <memory>
#include <string>

#include "engine/display/manager/dsp_anime.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/media/sound.h"
#include "engine/media/sound_manager.h"
#include "platform/sound/sound.h"
#include "testkit/engine/ani_writer.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/sound_paks.h"
#include "testkit/platform/tempdir.h"
#include "testkit/platform/wave_writer.h"
#include "platform/system/gcc_restrict.h"

namespace {

using scenetest::SceneTest;

// A chip scene on map 1 at time 0 over a game folder with part files tb010NN.ani for the given numbers and
// chip character files tcNN00012.ani.
class ChipTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = std::make_unique<tk::TempGameDir>();
        // Only numbers 0 to 59 of time 0 get a file. The tests for other times and for failed
        // loads rely on 70, 80 and 81 having none here.
        for (int n = 0; n < 60; n++) WritePart(0, n);
        for (int c = 0; c < 10; c++) WriteFile("tc" + Two(c) + "00012.ani");
        CHR_SetChipBack(1, 0, 0, 0, 0);
        // Drops boxes raised during the setup, because BoxText() accepts exactly one record.
        plat::host::TakeBoxRecords();
    }
    void TearDown() override {
        dir_.reset();
        SceneTest::TearDown();
    }
    // GCC 12 reads this inlined join as an overlapping copy (see gcc_restrict.h).
    ORR_GCC_RESTRICT_OFF
    static std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
    ORR_GCC_RESTRICT_ON
    // A sprite file of one empty pattern and 64 animations (areas play the animation of their own number).
    void WriteFile(const std::string& name, int16_t event = 0) {
        // All 64 animations are the same sequence, so whichever number a part or character plays
        // exists in the file. The show op lasts two ticks and carries the event.
        tk::AniSpec s;
        s.patterns.resize(1);
        tk::AniSeq a;
        a.ops = {tk::Show(0, 2, event), tk::End()};
        s.animations.assign(64, a);
        ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, tk::BuildAni(s)));
    }
    // The digit after the map is the time: time 2 and number 70 give tb01270.ani.
    void WritePart(int t, int number) { WriteFile("tb01" + std::to_string(t) + Two(number) + ".ani"); }
    // Writes the nine drop pictures. A width of 30 gives three frames of 10 pixels side by side,
    // which the drop test reads back as source x 0, 10 and 20.
    void WriteDrops(int w, int h) {
        for (const char* n :
             {"e1000", "e1001", "e1002", "e1010", "e1011", "e1012", "e1020", "e1021", "e1022"}) {
            tk::BmpSpec s;
            s.width = w;
            s.height = h;
            s.bits = 8;
            s.palette = tk::ImageBytes(256 * 4, 0);
            s.pixels = tk::ImageBytes(size_t(w) * h, 1);
            ASSERT_TRUE(dir_->WriteFile(std::string("game/grp/") + n + ".bmp", tk::BuildBmp(s)));
        }
    }
    // A part of one graphic per repeat, 40 x 20, at map x, drawn in plain copy.
    static int32_t Part(int32_t number, int32_t x, int32_t step, int32_t count, int32_t parallax = 100) {
        // Every part gets y 10, which appears on screen at 42 because the row begins below the
        // 32-pixel top bar. The result is 1 when the part was registered and 0 when it was
        // refused.
        return CHR_SetChipParts(number, x, 10, 40, 20, step, count, parallax, 0, 0, 0, 0);
    }
    // Advances scroll, fade and part drawing, but not the sprite animations, so tests about show
    // op events tick those themselves.
    static void Frames(int32_t n) {
        for (int32_t i = 0; i < n; i++) BAK_UpdateEffects();
    }
    // Both ends of the range count. A graphic must be in use as well as visible, so a flag left on
    // a freed graphic does not add to the number.
    static int32_t ShownAmong(int32_t first, int32_t last) {
        int32_t n = 0;
        for (int32_t g = first; g <= last; g++) n += Gr(g).used && Gr(g).visible;
        return n;
    }
    // Takes the records away, so each call sees only the boxes since the last one. With none or
    // several it returns their number as text, which fails the caller's comparison and shows the
    // count.
    static std::string BoxText() {
        const auto boxes = plat::host::TakeBoxRecords();
        if (boxes.size() != 1) return "boxes: " + std::to_string(boxes.size());
        EXPECT_EQ(boxes[0].caption, "警告");
        return boxes[0].text;
    }

    std::unique_ptr<tk::TempGameDir> dir_;
};

TEST_F(ChipTest, ChipBackStartsChipModeWithItsBarsAndTone) {
    Chip.chipMode = 0;
    SceneTime.mode = 2;
    CHR_SetChipBack(7, 30, -4, 5, 6);
    EXPECT_EQ(Chip.chipMode, 1);
    EXPECT_EQ(ChipBackActive, 1); // what the frame loop and the message box read
    EXPECT_EQ(ChipBackX, 30.0f);
    EXPECT_EQ(Chip.targetY, -4.0f);
    // The tone name is built like a part's: map 7 as two digits, then time 2.
    EXPECT_EQ(SceneBack.toneName, "tb072.amp");
    struct {
        // The bars cover y 0 to 32 and 384 to 480, which leaves the row from 32 to 384 that the
        // parts are clipped to.
        int32_t g, y, h;
    } bars[] = {{133, 384, 96}, {134, 0, 32}};
    for (const auto& b : bars) {
        SCOPED_TRACE(b.g);
        EXPECT_EQ(Gr(b.g).kind, DSP_KIND_FLAT);
        EXPECT_EQ(Gr(b.g).layer, 2);
        EXPECT_TRUE(Gr(b.g).visible);
        EXPECT_EQ(Gr(b.g).corner[0].y, b.y);
        EXPECT_EQ(Gr(b.g).height, b.h);
        EXPECT_EQ(Gr(b.g).width, 640);
        EXPECT_EQ(Bright(b.g), 0);
    }
    CHR_ClearStage(0);
    EXPECT_EQ(ChipBackActive, 0);
}

TEST_F(ChipTest, GraphicsOfAPartFollowCountAndStep) {
    struct {
        // Step 0 gives one graphic whatever the count. Otherwise the count is capped at 800 / step
        // + 1, enough to span the row: step 40 caps 30 at 21, and step 800 caps 100 at 2. Count 0
        // with a step takes the whole cap (step 100: 9), and a negative count takes none.
        int32_t count, step, graphics;
    } cases[] = {{0, 0, 1}, {5, 0, 1}, {0, 100, 9}, {3, 100, 3}, {30, 40, 21}, {100, 800, 2}, {-3, 40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.step));
        // Clears the tables, so that each case's part lands in record 0 and the flag sum below
        // counts this part alone.
        CHR_SetChipBack(1, 0, 0, 0, 0);
        ASSERT_EQ(Part(4, 0, c.step, c.count), 1);
        ASSERT_EQ(ChipPartMap[4], 0);
        EXPECT_EQ(ChipParts[0].graphicCount, c.graphics);
        int32_t flags = 0;
        for (uint8_t f : ChipWorkFlags) flags += f;
        EXPECT_EQ(flags, c.graphics);
        EXPECT_EQ(ShownAmong(1, 50), 0);
        if (c.graphics > 0) {
            EXPECT_EQ(Gr(1).kind, DSP_KIND_SPRITE);
            EXPECT_EQ(Gr(1).layer, 1);
            ASSERT_NE(Gr(1).clip, nullptr);
            EXPECT_EQ(Gr(1).clip->top, 32);
            EXPECT_EQ(Gr(1).clip->bottom, 384);
        }
    }
}

TEST_F(ChipTest, RepeatsInsideTheRowAreDrawnAndOthersCulled) {
    ASSERT_EQ(Part(0, -20, 40, 30), 1);
    ASSERT_EQ(ChipParts[0].graphicCount, 21);
    // The parts take their colour from the fade's output, so this value must come back in each
    // graphic's colour.
    SceneFade.outR = 90;
    Frames(1);
    EXPECT_EQ(ShownAmong(1, 50), 21); // x = -20, 20, ..., 780
    for (int32_t k = 0; k < 21; k++) {
        // The record keeps graphic numbers from 0, while the scene's graphics start at 1.
        const DspGraphic& g = Gr(ChipParts[0].graphics[k] + 1);
        EXPECT_EQ(g.corner[0].x, -20 + 40 * k);
        EXPECT_EQ(g.corner[0].y, 42);
        EXPECT_EQ(g.width, 40);
        EXPECT_EQ(g.colour[0].r, 90);
    }
    // The row now starts at x = -120, so repeats 0 to 2 end at or before the left edge. The first
    // graphic moves on to repeat 3 at x = 0: graphics follow the visible stretch and are not tied
    // to fixed repeats, which is how 21 of them serve 30.
    CHR_SetChipScroll(100, 0, 0, 0);
    Frames(1);
    EXPECT_EQ(ShownAmong(1, 50), 20); // x = 0, ..., 760; 800 lies outside
    EXPECT_EQ(Gr(ChipParts[0].graphics[0] + 1).corner[0].x, 0);
    // A part with half parallax moves half as far; a part of count 0 is never drawn.
    ASSERT_EQ(Part(1, 20, 0, 1, 50), 1);
    ASSERT_EQ(Part(2, 0, 0, 0), 1);
    Frames(1);
    // 20 - 100 * 50 / 100 = -30; with a width of 40 the part still reaches into the screen.
    EXPECT_EQ(Gr(ChipParts[1].graphics[0] + 1).corner[0].x, -30);
    EXPECT_FALSE(Gr(ChipParts[2].graphics[0] + 1).visible);
}

TEST_F(ChipTest, FullTablesWarn) {
    // Step 0 costs one graphic per part, so 50 parts fill the part table and the graphic pool
    // exactly, and neither may warn yet.
    for (int n = 0; n < 50; n++) ASSERT_EQ(Part(n % 100, 0, 0, 5), 1);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    EXPECT_EQ(Part(55, 0, 0, 5), 0);
    EXPECT_EQ(BoxText(), "背景チップ登録数が多過ぎます。[最大50]");
    EXPECT_EQ(ChipPartMap[55], 255);

    CHR_SetChipBack(1, 0, 0, 0, 0);
    ASSERT_EQ(Part(0, 0, 40, 40), 1); // 21 graphics
    ASSERT_EQ(Part(1, 0, 40, 40), 1); // 21 more
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    // 42 of the 50 graphics are taken, so this part gets 8 of the 21 it wants. Running short of
    // graphics warns but still registers the part, unlike a full part table, which refuses it.
    EXPECT_EQ(Part(2, 0, 40, 40), 1);
    EXPECT_EQ(BoxText(), "背景チップのワーク使用数が多過ぎます。[最大50]");
    EXPECT_EQ(ChipParts[2].graphicCount, 8); // keeps the ones it got
    Frames(1);
    // The two full parts show 20 each, as their last repeat sits at x = 800. The short part's
    // eight repeats end at x = 320 and all show.
    EXPECT_EQ(ShownAmong(1, 50), 20 + 20 + 8);

    for (int c = 0; c < 8; c++) ASSERT_EQ(CHR_SetChipChar(c, "12", 0, 0, 1, 0, 0), 1);
    EXPECT_EQ(CHR_SetChipChar(9, "12", 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(BoxText(), "チップキャラクターの登録数が多過ぎます。[最大8]");
    EXPECT_EQ(ChipCharMap[9], 255);
}

TEST_F(ChipTest, PartFilesFallBackToTimeZero) {
    WritePart(2, 70);
    SceneTime.mode = 2;
    EXPECT_EQ(Part(70, 0, 0, 1), 1); // its own time's file
    EXPECT_EQ(Part(3, 0, 0, 1), 1);  // the time-0 file
    EXPECT_EQ(DSP_IsSprite(1), 1);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    plat::ScopedDebugCapture debug;
    // The message names the file of the current time, 2, although time 0 was also a candidate.
    EXPECT_EQ(Part(80, 0, 0, 1), 0);
    EXPECT_NE(debug.Text().find("ファイルが見つかりません[tb01280.ani/.bmp]"), std::string::npos);
    EXPECT_EQ(BoxText(), "ファイルが見つかりません[tb01280.ani/.bmp]");
    EXPECT_EQ(ChipPartMap[80], 255);
    // A failed load must leave its record free, or repeated failures would fill the table.
    EXPECT_EQ(ChipParts[2].used, 0);
    SceneTime.mode = 0;
    EXPECT_EQ(Part(81, 0, 0, 1), 0);
    EXPECT_EQ(BoxText(), "ファイルが見つかりません[tb01081.ani/.bmp]");
}

TEST_F(ChipTest, TimedScrollsEaseAndEndOnTheTarget) {
    struct {
        int32_t easing, kind;
        // Half way, easing 0 is at 50, easing 1 at 100 * 0.5 * 0.5 = 25 and easing 2 at 100 - 25 =
        // 75. An easing outside the table, such as 7, runs as the steady one.
        float half;
    } cases[] = {{0, 1, 50.0f}, {1, 2, 25.0f}, {2, 3, 75.0f}, {7, 1, 50.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.easing);
        // A length of 0 jumps at once, which puts each case back at the origin.
        CHR_SetChipScroll(0, 0, 0, 0);
        CHR_SetChipScroll(100, 200, 10, c.easing); // 20 frames at 60 a second
        EXPECT_EQ(CHR_IsChipScrolling(), c.kind);
        Frames(10);
        EXPECT_EQ(Chip.x, c.half);
        EXPECT_EQ(Chip.y, 2 * c.half);
        EXPECT_EQ(ChipBackX, c.half);
        Frames(10);
        EXPECT_EQ(Chip.x, 100.0f);
        // The target is reached on frame 20, but the wait ends only on frame 21. A script that
        // waits therefore resumes one frame after the picture stands still.
        EXPECT_NE(CHR_IsChipScrolling(), 0);
        Frames(1);
        EXPECT_EQ(CHR_IsChipScrolling(), 0);
        // The target fields keep the position, so the speed wait still sees a change.
        EXPECT_EQ(CHR_IsChipScrollMoving(), 1);
    }
    // This call is relative to the present position: 100 - 30 = 70 and 200 + 5 = 205.
    CHR_SetChipScroll2(-30, 5, 0, 0);
    EXPECT_EQ(Chip.x, 70.0f);
    EXPECT_EQ(Chip.y, 205.0f);
    CHR_SetChipScroll2(30, 0, 10, 0);
    Frames(21);
    EXPECT_EQ(Chip.x, 100.0f);
}

// A jump by frames 0 ends whatever scroll runs, steady or timed: the position stays where the jump put it
// and the scroll wait goes on.
TEST_F(ChipTest, AJumpByEndsTheRunningScroll) {
    struct Case {
        const char* name;
        int32_t speed, target, frames, before; // a steady speed, or a timed scroll to target over frames
    } cases[] = {{"steady", 200, 0, 0, 6}, {"timed", 0, 100, 10, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHR_SetChipScroll(0, 0, 0, 0);
        if (c.speed != 0) {
            CHR_SetChipScrollSpeed(c.speed, 0, 0);
        } else {
            CHR_SetChipScroll(c.target, 0, c.frames, 0); // 20 frames at 60 a second
        }
        Frames(3);
        // Speeds are in hundredths of a pixel per frame, so 200 makes 6 in three frames. The timed
        // scroll covers 3 / 20 of 100, which is 15.
        ASSERT_EQ(Chip.x, float(c.before));
        ASSERT_NE(CHR_IsChipScrolling(), 0);
        CHR_SetChipScroll2(100, -4, 0, 0);
        EXPECT_EQ(Chip.x, float(c.before + 100));
        EXPECT_EQ(Chip.y, -4.0f);
        EXPECT_EQ(CHR_IsChipScrolling(), 0);
        EXPECT_EQ(Chip.counter, 0);
        EXPECT_EQ(Chip.duration, 0);
        // Further frames show that no leftover speed or target pulls the position away again.
        Frames(3);
        EXPECT_EQ(Chip.x, float(c.before + 100));
        EXPECT_EQ(Chip.y, -4.0f);
        EXPECT_EQ(ChipBackX, float(c.before + 100));
    }
}

TEST_F(ChipTest, SteadySpeedKeepsTheScrollWaitWaiting) {
    CHR_SetChipScrollSpeed(150, -50, 0);
    EXPECT_EQ(CHR_IsChipScrolling(), 4);
    EXPECT_EQ(CHR_IsChipScrollMoving(), 0);
    // 1.5 * 40 = 60 and -0.5 * 40 = -20. A steady scroll has no end of its own, so the scroll wait
    // holds until the speed is set to 0; the speed wait is over at once, because no change is in
    // progress.
    Frames(40);
    EXPECT_EQ(Chip.x, 60.0f);
    EXPECT_EQ(Chip.y, -20.0f);
    EXPECT_EQ(CHR_IsChipScrolling(), 4);
    // A timed speed change passes through the speeds between.
    CHR_SetChipScrollSpeed(350, -50, 10);
    EXPECT_EQ(CHR_IsChipScrollMoving(), 1);
    Frames(10);
    // Half of the 20 frames from 1.5 to 3.5.
    EXPECT_FLOAT_EQ(Chip.speedX, 2.5f);
    Frames(11);
    EXPECT_EQ(CHR_IsChipScrollMoving(), 0);
    CHR_SetChipScrollSpeed(0, 0, 0);
    EXPECT_EQ(CHR_IsChipScrolling(), 0);
    const float x = Chip.x;
    Frames(3);
    EXPECT_EQ(Chip.x, x);
}

TEST_F(ChipTest, ChipCharactersMoveTimedAndBySpeed) {
    ASSERT_EQ(CHR_SetChipChar(3, "12", 100, 50, 1, 0, 2), 1);
    const ChipChar& c = ChipChars[0];
    // The first character record draws on graphic 68 from sprite slot 50. Its layer is 11 plus the
    // last argument, here 13.
    EXPECT_EQ(c.graphic, 68);
    EXPECT_EQ(Gr(68).kind, DSP_KIND_SPRITE);
    EXPECT_EQ(Gr(68).slot, 50);
    EXPECT_EQ(Gr(68).layer, 13);
    EXPECT_EQ(DSP_IsSprite(50), 1);
    CHR_SetChipCharMove(3, 200, 50, 10); // 20 frames
    EXPECT_EQ(CHR_IsChipCharMoving(3), 1);
    Frames(10);
    int32_t x = 0, y = 0;
    CHR_GetChipCharMove(3, &x, &y);
    // 100 + 100 * 9 / 20 = 145. The background's scroll is already at 10 of 20 after as many
    // frames, so the two must not be expected to run in step.
    EXPECT_EQ(x, 145); // the counter before the step: 9 of 20
    CHR_SetChipScroll(20, 10, 0, 0);
    Frames(11);
    EXPECT_EQ(CHR_IsChipCharMoving(3), 0);
    EXPECT_EQ(c.x, 200.0f);
    // World position less scroll: 200 - 20 = 180, and for y 50 - 10 + 32 = 72 with the top bar
    // added.
    EXPECT_EQ(Gr(68).corner[0].x, 180);
    EXPECT_EQ(Gr(68).corner[0].y, 72);

    CHR_SetChipCharMoveSpeed(3, 250, -100, 0);
    EXPECT_EQ(CHR_IsChipCharMoving(3), 4);
    Frames(4);
    CHR_GetChipCharMove(3, &x, &y);
    EXPECT_EQ(x, 210);
    EXPECT_EQ(y, 46);
    CHR_GetChipCharMoveSpeed(3, &x, &y);
    // The getter returns whole pixels per frame, so 2.5 reads as 2.
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, -1);
    CHR_SetChipCharMoveSpeed(3, 0, 0, 10); // slows down over 20 frames, then stops
    Frames(21);
    EXPECT_EQ(CHR_IsChipCharMoving(3), 0);
    CHR_SetChipCharMove2(3, 5, 5, 0);
    ASSERT_EQ(CHR_SetChipChar(4, "12", 0, 0, 1, 0, 0), 1);
    // The destination comes first: character 4 takes the position of 3, and its target fields as
    // well.
    CHR_CopyChipCharPos(4, 3);
    EXPECT_EQ(ChipChars[1].x, c.x);
    EXPECT_EQ(ChipChars[1].targetY, c.y);
    // Numbers nobody registered read as 0.
    CHR_GetChipCharMove(9, &x, &y);
    // x still held 2 from the speed query, so the 0 shows that the call writes its outputs even
    // for an unknown number.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(CHR_IsChipCharMoving(9), 0);
    EXPECT_EQ(CHR_GetChipCharAniState(9), 0);
}

TEST_F(ChipTest, OwnBrightnessFollowsTheFadeOutput) {
    ASSERT_EQ(CHR_SetChipChar(3, "12", 0, 0, 1, 0, 0), 1);
    struct {
        // Up to 128 the fade scales the character's own value: 128 * 64 / 128 = 64. Above 128 it
        // moves the value towards 255: 100 + 155 * 64 / 128 = 177, rounded down, and 0 + 255 * 127
        // / 128 = 253.
        int32_t own, fade, out;
    } cases[] = {{128, 128, 128}, {128, 64, 64}, {200, 0, 0},
                 {100, 192, 177}, {0, 255, 253}, {255, 200, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " under " + std::to_string(c.fade));
        CHR_SetChipCharBright(3, c.own, c.own, c.own);
        SceneFade.outR = SceneFade.outG = SceneFade.outB = c.fade;
        CHR_UpdateChipChars();
        EXPECT_EQ(Bright(68), c.out);
    }
    CHR_SetChipCharParam(3, SCN_ModeWord(SCN_MODE_ADD, 64));
    CHR_SetChipCharRev(3, 1);
    CHR_UpdateChipChars();
    EXPECT_EQ(Mode(68), SCN_MODE_ADD);
    EXPECT_EQ(Gr(68).flags, 0x10);
}

TEST_F(ChipTest, AShowOpsEventPlaysThroughTheCharactersSoundEvents) {
    // Replaces the silent file from SetUp, and must come before the character is registered, which
    // loads it.
    WriteFile("tc0300012.ani", 5); // the show op carries event 5
    ASSERT_EQ(CHR_SetChipChar(3, "12", 0, 0, 1, 0, 0), 1);
    CHR_SetSoundEvent(3, 5, 11, 12, 13, -1, 0);
    DSP_UpdateAnimeAll(60, 0); // the show op's first tick: event 5
    CHR_UpdateChipChars();     // pops it and plays the cycle's first entry
    // A new cycle begins at its second entry, so the update used up 12 and this call gets 13. If
    // the second tick raised the event again, the later call would return 12 instead of 11.
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 5, nullptr), 13);
    DSP_UpdateAnimeAll(60, 0); // the second tick brings no event
    CHR_UpdateChipChars();
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 5, nullptr), 11);
}

// The same event all the way out: the effect of the event's number is heard from the sound device.
TEST_F(ChipTest, AShowOpsEventIsHeardFromTheSoundDevice) {
    // A new character plays the event's own number, so event 5 needs the effect SE_0005.
    const auto effect = tk::WavePcm(1, 48000, 16, tk::Pcm16Bytes(tk::ToneSamples(0.2, 48000, 1, 440)));
    ASSERT_TRUE(tk::WriteSoundPak(dir_->GameDir(), "se", {{"SE_0005.wav", effect}}));
    ASSERT_TRUE(tk::WriteSoundPak(dir_->GameDir(), "bgm", {}));
    ASSERT_TRUE(tk::WriteSoundPak(dir_->GameDir(), "voice", {}));
    plat::sound::SetMemorySinkForTests(true);
    AVG_InitSound();
    ASSERT_NE(SND_Manager(), nullptr);
    const auto heard = [](const std::vector<int16_t>& out) {
        return std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; });
    };
    WriteFile("tc0300012.ani", 5);
    ASSERT_EQ(CHR_SetChipChar(3, "12", 0, 0, 1, 0, 0), 1);
    // Silence before the tick shows that the sound heard later comes from the event and not from
    // registering the character.
    EXPECT_FALSE(heard(SND_Manager()->Device()->Render(4800)));
    DSP_UpdateAnimeAll(60, 0);
    CHR_UpdateChipChars();
    EXPECT_TRUE(heard(SND_Manager()->Device()->Render(4800))) << "the event's effect";
    CHR_ClearStage(1);
    AVG_ReleaseSound();
    plat::sound::SetMemorySinkForTests(false);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

TEST_F(ChipTest, SoundEventsCycleOrPickAtRandom) {
    ASSERT_EQ(CHR_SetChipChar(3, "12", 0, 0, 1, 0, 0), 1);
    // A new character plays the event code itself at full volume.
    int32_t volume = 0;
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 7, &volume), 7);
    EXPECT_EQ(volume, 255);
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 0, nullptr), -1);

    CHR_SetSoundEvent(3, 7, 11, 12, 13, -1, 0);
    // Channel -1 sets all entries' volumes. The next call then changes only entry 2, the one that
    // plays 13.
    CHR_SetSoundEventVolume(3, 7, -1, 100);
    CHR_SetSoundEventVolume(3, 7, 2, 50);
    // The entry number advances before it is used, so the first play gives 12 and 11 comes third.
    const int32_t cycle[][2] = {{12, 100}, {13, 50}, {11, 100}, {12, 100}};
    for (const auto& want : cycle) {
        EXPECT_EQ(CHR_PlayChipCharEvent(3, 7, &volume), want[0]);
        EXPECT_EQ(volume, want[1]);
    }

    CHR_SetSoundEvent(3, 7, 11, 12, 13, -1, 1);
    plat::SetCRandState(77);
    // A second generator with the same seed foretells the picks. This holds only while each play
    // draws exactly one number.
    plat::CRandGenerator gen(77);
    for (int i = 0; i < 6; i++) EXPECT_EQ(CHR_PlayChipCharEvent(3, 7, nullptr), 11 + gen.Next() % 3);

    // Entry 0 plays the code itself; an entry -1 plays nothing; with no entries nothing plays.
    CHR_SetSoundEvent(3, 8, 40, 0, -1, -1, 0);
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 8, nullptr), 8);
    CHR_SetSoundEvent(3, 9, 1, 2, 3, 4, 0); // four entries for every event from now on
    // Setting event 9 also restarted the cycle for event 8: its second entry, 0, plays again, and
    // the wider count then reaches the third, -1.
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 8, nullptr), 8);
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 8, nullptr), -1);
    // The list ends at the first -1, so a leading -1 leaves no entries and the 2, 3 and 4 behind
    // it do not count.
    CHR_SetSoundEvent(3, 9, -1, 2, 3, 4, 0);
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 9, nullptr), -1);
}

TEST_F(ChipTest, NumbersOutsideTheTablesAreRefused) {
    ASSERT_EQ(CHR_SetChipChar(3, "12", 0, 0, 1, 0, 0), 1);
    plat::ScopedDebugCapture debug;
    EXPECT_EQ(CHR_SetChipParts(100, 0, 0, 40, 20, 0, 1, 100, 0, 0, 0, 0), 0);
    EXPECT_EQ(CHR_SetChipChar(-1, "12", 0, 0, 1, 0, 0), 0);
    CHR_SetSoundEvent(3, 1000, 1, 2, 3, 4, 0);
    CHR_SetSoundEventVolume(3, 7, 4, 10);
    EXPECT_EQ(CHR_PlayChipCharEvent(3, 5000, nullptr), -1);
    CHR_SetChipCharMove(100, 0, 0, 0);
    for (const char* line : {"CHR_SetChipParts: chip part 100", "CHR_SetChipChar: chip character -1",
                             "CHR_SetSoundEvent: event 1000", "CHR_SetSoundEventVolume: channel 4",
                             "CHR_PlayChipCharEvent: event 5000", "CHR_SetChipCharMove: chip character 100"})
        EXPECT_NE(debug.Text().find(line), std::string::npos) << line;
    // Channel 4 lies just past the last of the four, so the neighbouring volume must be untouched.
    EXPECT_EQ(ChipChars[0].volumes[7][3], 255);
    // A file number that is not a number does not load.
    EXPECT_EQ(CHR_SetChipChar(5, "a.ani", 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(ChipChars[1].used, 0);
}

TEST_F(ChipTest, SettingANumberInUseReplacesThatCharacter) {
    ASSERT_EQ(CHR_SetChipChar(3, "12", 10, 10, 1, 0, 0), 1);
    ASSERT_EQ(CHR_SetChipChar(5, "12", 0, 0, 1, 0, 0), 1);
    CHR_SetChipCharMove(3, 90, 90, 10);
    ASSERT_EQ(CHR_SetChipChar(3, "12", 20, 30, 1, 0, 1), 1);
    int32_t used = 0;
    for (const ChipChar& c : ChipChars) used += c.used;
    // Two and not three: the second registration of 3 gave up the old record, together with its
    // unfinished move.
    EXPECT_EQ(used, 2);
    const ChipChar& c = ChipChars[ChipCharMap[3]];
    EXPECT_EQ(c.x, 20.0f);
    EXPECT_EQ(c.motion, 0);
    EXPECT_EQ(Gr(c.graphic).layer, 12);
    // A character whose file does not load is not created, and a later one keeps its own record.
    EXPECT_EQ(CHR_SetChipChar(6, "99", 0, 0, 1, 0, 0), 0);
    ASSERT_EQ(CHR_SetChipChar(7, "12", 70, 0, 1, 0, 0), 1);
    // Character 7 may now hold the record that the failed 6 was tried on. If 6 were still mapped
    // to it, this move would send 7 to x = 0.
    CHR_SetChipCharMove(6, 0, 0, 0);
    EXPECT_EQ(ChipChars[ChipCharMap[7]].x, 70.0f);
    CHR_ResetChipChar(7);
    EXPECT_EQ(ChipCharMap[7], 255);
    CHR_SetChipCharPos(5, 44, 55); // nothing in the engine calls it
    EXPECT_EQ(ChipChars[ChipCharMap[5]].targetX, 44.0f);
}

TEST_F(ChipTest, DropEffectMakesCountMinusOneDrops) {
    WriteDrops(30, 10);
    // The limit of 1000 turns an effect that never ends into a failed count instead of a hang.
    int32_t frames = 0;
    while (CHR_SetPotaPota(2, 5, 128) == 0 && frames < 1000) frames++;
    EXPECT_EQ(frames, 1 + 127 + 0); // loading, 127 drops, then the frame that clears returns 1
    EXPECT_EQ(ChipDropState.state, 0);
    EXPECT_EQ(DSP_IsBmp(76), 0);
    EXPECT_EQ(ShownAmong(223, 322), 0);

    struct {
        int32_t kind, pictures;
    } kinds[] = {{5, 9}, {-1, 3}, {1, 6}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // The first call only loads the pictures. The seed is set after it, so that the numbers
        // drawn below start with the first drop.
        CHR_SetPotaPota(k.kind, 5, 128);
        plat::SetCRandState(9);
        plat::CRandGenerator gen(9);
        for (int d = 0; d < 3; d++) {
            CHR_SetPotaPota(k.kind, 5, 128);
            // Each drop draws three numbers in the order picture, y, x; a change of that order in
            // the engine would fail here.
            const int32_t pick = gen.Next() % k.pictures;
            const int32_t y0 = gen.Next() % 600 - 5;
            const int32_t x0 = gen.Next() % 800 - 5;
            const DspGraphic& g = Gr(223 + d);
            EXPECT_EQ(g.slot, 76 + pick);
            EXPECT_EQ(g.corner[0].x, x0);
            EXPECT_EQ(g.corner[0].y, y0);
            EXPECT_EQ(g.width, 10);
        }
        EXPECT_EQ(Gr(223).src[0].x, 20); // two drops later: the third frame
        EXPECT_EQ(Gr(224).src[0].x, 10);
        EXPECT_EQ(Gr(225).src[0].x, 0);
        // Forces the last state, so the next call clears up and returns 1, and the following kind
        // starts by loading its own pictures.
        ChipDropState.state = 3;
        EXPECT_EQ(CHR_SetPotaPota(k.kind, 5, 128), 1);
    }
}

TEST_F(ChipTest, ClearStageKeepsThePause) {
    ASSERT_EQ(Part(0, 0, 0, 1), 1);
    ASSERT_EQ(CHR_SetChipChar(3, "12", 0, 0, 1, 0, 0), 1);
    Frames(1);
    CHR_PoseChipBack();
    EXPECT_EQ(ShownAmong(1, 75), 0);
    CHR_SetChipBack(1, 0, 0, 0, 0);
    // A new background empties the tables but leaves the pause on, so the part registered below
    // stays hidden until CHR_PlayChipBack.
    EXPECT_EQ(ChipPaused, 1);
    EXPECT_EQ(ChipParts[0].used, 0);
    EXPECT_EQ(ChipPartMap[0], 255);
    ASSERT_EQ(Part(0, 0, 0, 1), 1);
    Frames(2);
    EXPECT_EQ(ShownAmong(1, 50), 0);
    CHR_PlayChipBack();
    Frames(1);
    EXPECT_EQ(ShownAmong(1, 50), 1);
}

TEST_F(ChipTest, MatrixValueTurnsThePartsTranslucent) {
    ASSERT_EQ(CHR_SetChipParts(0, 0, 0, 40, 20, 0, 1, 100, 0, 0, 0, SCN_ModeWord(SCN_MODE_ADD, 99)), 1);
    struct {
        // Value 0 leaves the part its own mode and level. Any other value replaces both with a
        // blend, whose level stays within 0 to 256.
        int32_t value, mode, level;
    } cases[] = {{0, SCN_MODE_ADD, 99},
                 {1, SCN_MODE_BLEND, 32},
                 {50, SCN_MODE_BLEND, 128},
                 {200, SCN_MODE_BLEND, 256},
                 {-10, SCN_MODE_BLEND, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        MatrixValue = c.value;
        Frames(1);
        EXPECT_EQ(Mode(1), c.mode);
        EXPECT_EQ(Level(1), c.level);
    }
}

TEST_F(ChipTest, RevealWithNoFramesShowsTheSceneNextFrame) {
    ASSERT_EQ(Part(0, 0, 0, 1), 1);
    CHR_ShowChipBack(1, 0);
    EXPECT_TRUE(Gr(423).visible);
    EXPECT_EQ(Gr(423).slot, 0);
    // The old screen's picture on graphic 423 stands in for one frame, so parts, characters and
    // bars must all be hidden beneath it.
    EXPECT_EQ(ShownAmong(1, 83), 0);
    EXPECT_FALSE(Gr(133).visible);
    EXPECT_EQ(BAK_IsBackChanging(), 1);
    Frames(1);
    EXPECT_EQ(BAK_IsBackChanging(), 0);
    EXPECT_FALSE(Gr(423).used);
    EXPECT_EQ(DSP_IsBmp(0), 0);
    EXPECT_EQ(ShownAmong(1, 50), 1);
    EXPECT_TRUE(Gr(133).visible);
    EXPECT_TRUE(Gr(134).visible);
}

TEST_F(ChipTest, RevealBlendsTheSceneOverTheOldScreen) {
    ASSERT_EQ(Part(0, 0, 0, 1), 1);
    // A colour other than the neutral 128, which the last reveal below has to fade away from.
    SceneFade.r = SceneFade.g = SceneFade.b = 60;
    struct {
        int32_t kind, oldLayer, newLayer;
    } cases[] = {{1, 1, 2}, {13, 2, 1}, {9, -1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CHR_ShowChipBack(c.kind, 10); // 20 frames
        // A layer of -1 in the table marks a kind that uses no second picture.
        if (c.oldLayer < 0) {
            EXPECT_FALSE(Gr(424).used);
        } else {
            EXPECT_EQ(Gr(424).slot, 1);
            EXPECT_EQ(Gr(424).layer, c.oldLayer);
        }
        EXPECT_EQ(Gr(423).layer, c.newLayer);
        Frames(5);
        if (c.kind == 1) {
            // 256 * 5 / 20 = 64.
            EXPECT_EQ(Gr(423).mode, SCN_ModeWord(SCN_MODE_BLEND, 64));
        }
        if (c.kind == 13) {
            // After 5 of 20 frames 15 / 20 of 256 remain, so t starts from 192, and 192 * 192 /
            // 256 = 144.
            EXPECT_EQ(Gr(424).zoom, 144 - 256); // t - 256 for t = 192 * 192 / 256
        }
        Frames(15);
        EXPECT_EQ(BAK_IsBackChanging(), 0);
        EXPECT_EQ(ShownAmong(1, 50), 1);
    }
    // Kind 0 over a colour doubles its length and ends on the neutral colour.
    CHR_ShowChipBack(0, 10);
    EXPECT_FALSE(Gr(423).visible);
    // A length of 10 makes 20 frames, doubled to 40; the reveal is still running after 39.
    Frames(39);
    EXPECT_EQ(BAK_IsBackChanging(), 1);
    Frames(1);
    EXPECT_EQ(BAK_IsBackChanging(), 0);
    EXPECT_EQ(SceneFade.r, 128);
}

TEST_F(ChipTest, PlainFadeLeavesGraphicOneToTheChipScene) {
    ASSERT_EQ(Part(0, 0, 0, 1), 1);
    Frames(1);
    DSP_SetBmpGraphic(523, 0, 30, 1, -1);
    // While the scene runs it colours its own parts from the fade output, which would hide whether
    // the plain fade had touched graphic 1.
    CHR_PoseChipBack(); // the parts stay as they are
    BAK_SetFade(0, 0, 0, 10);
    Frames(10);
    EXPECT_EQ(Bright(1), 128);
    // Half way through 20 frames from 128 to 0.
    EXPECT_EQ(Bright(523), 64);
    CHR_PlayChipBack();
    Frames(1);
    EXPECT_EQ(Bright(1), SceneFade.outR); // the chip scene colours its own parts
}

TEST_F(ChipTest, StandingCharacterRemovalResumesTheChipScene) {
    tk::TgaSpec s;
    s.width = 8;
    s.height = 8;
    s.bits = 32;
    s.pixels.assign(8 * 8 * 4, 255);
    ASSERT_TRUE(dir_->WriteFile("game/grp/c00100001.tga", tk::BuildTga(s)));
    ASSERT_EQ(Part(0, 0, 0, 1), 1);
    CHR_SetChar(1, 1, 1, 0, -1, 128, 256, 0);
    CHR_PoseChipBack();
    CHR_ResetChar(1, 0, 2);
    // The removal takes several updates and lifts the pause itself when it finishes. The limit of
    // 60 lets a pause that never lifts fail below instead of looping forever.
    for (int i = 0; i < 60 && ChipPaused; i++) CHR_UpdateChars();
    EXPECT_EQ(ChipPaused, 0);
    // 8 is the answer for a character that is no longer there.
    EXPECT_EQ(CHR_FindChar(1), 8);
    Frames(1);
    EXPECT_EQ(ShownAmong(1, 50), 1);
}

} // namespace

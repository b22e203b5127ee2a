/*
 * Drives the CHR_ functions on small made-up pictures and checks what they leave behind: the
 * CharSlots records, the display graphics from 76 up and the pixels painted into the background.
 * The fixture writes the pictures into a temporary game directory before a test body runs. A test
 * then shows characters, lets time pass by calling CHR_UpdateChars once per frame, and reads the
 * records. Slots are taken in order of showing, not by character number, so slot 0 and graphic 76
 * belong to whichever character came first. Tests that look at painted pixels need Background()
 * before they show a character.
 */
#include <memory>

#include "engine/scenes/scn_save.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/message/mes_text.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

constexpr int32_t kW = 800, kH = 600;

// An 800 x 600 character picture: opaque `bgr` in columns [x0, x1), transparent elsewhere.
tk::ImageBytes CharPicture(uint8_t b, uint8_t g, uint8_t r, int32_t x0, int32_t x1) {
    tk::TgaSpec s;
    s.width = kW;
    s.height = kH;
    s.bits = 32;
    s.topDown = true;
    s.pixels.assign(size_t(kW) * kH * 4, 0);
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = x0; x < x1; x++) {
            // Four bytes per pixel, blue first and alpha last. Column 100 of row 1 starts at byte
            // (800 + 100) * 4 = 3600.
            uint8_t* p = &s.pixels[(size_t(y) * kW + x) * 4];
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    return tk::BuildTga(s);
}

class ChrTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = std::make_unique<tk::TempGameDir>();
        // Character 1 red over columns 100-399, character 2 green over 0-199 (shown at x 200: 200-399).
        // The pictures are built once for all the tests.
        static const tk::ImageBytes red = CharPicture(0, 0, 255, 100, 400),
                                    blue = CharPicture(255, 0, 0, 100, 400),
                                    green = CharPicture(0, 255, 0, 0, 200), dark = CharPicture(9, 9, 9, 0, 1);
        ASSERT_TRUE(dir_->WriteFile("game/grp/c00100001.tga", red));
        ASSERT_TRUE(dir_->WriteFile("game/grp/c00100002.tga", blue));
        ASSERT_TRUE(dir_->WriteFile("game/grp/c00200001.tga", green));
        // The number goes into the name without padding, so this works for single digits only.
        // Nine characters are needed because there are eight slots and one test asks for one more.
        for (int c = 3; c <= 9; c++)
            ASSERT_TRUE(dir_->WriteFile("game/grp/c00" + std::to_string(c) + "00001.tga", dark));
    }
    void TearDown() override {
        dir_.reset();
        SceneTest::TearDown();
    }
    static void Run(int32_t frames) {
        for (int32_t i = 0; i < frames; i++) CHR_UpdateChars();
    }
    // Slot n is drawn by graphic 76 + n, so X(1) reads graphic 77.
    static int32_t X(int32_t slot) { return Gr(76 + slot).corner[0].x; }
    // Background picture of one colour in slot 0 (and its clean copy in 8) shown by graphic 1.
    static void Background() {
        DSP_CreateBmp(0, IMG_FORMAT_F, kW, kH);
        DSP_SetBmpGraphic(1, 0, 1, 1, -1);
        // The copy has to be taken while the picture is still empty: bitmap 8 is the source from
        // which bitmap 0 is restored once a painted character moves.
        DSP_CopyBmp(8, 0);
        SceneBack.shown = 1;
    }
    // Three bytes per pixel, blue first, so index 2 of the result is red. Rows are taken to follow
    // one another without padding.
    static const uint8_t* Pixel(int32_t slot, int32_t x, int32_t y) {
        const BmpSlot* s = DSP_SlotRecord(slot);
        return s->f.pixels + (size_t(y) * s->f.width + x) * 3;
    }
    std::unique_ptr<tk::TempGameDir> dir_;
};

// The slides ease by cubes. Halfway, at c = 2 of 4, (64 - 8) / 64 of the 600 pixels are covered,
// which is 525: a slide in from the left stands at -75 and a slide out to the left at -525. The
// fades are linear.
TEST_F(ChrTest, ShowAndRemoveByKind) {
    // frames 2 at effect speed 2: N = 4, so c = 0, 2, 4 on updates 1, 3, 5; the fifth completes.
    struct Case {
        const char* name;
        bool show;
        int32_t kind, alpha;
        int32_t x[3];     // graphic x at c = 0, N/2, N (locate 1: x 0)
        int32_t level[3]; // Blend level
    } cases[] = {
        {"fade in opaque", true, 0, 256, {0, 0, 0}, {0, 128, 256}},
        {"fade in half", true, 0, 128, {0, 0, 0}, {0, 64, 128}},
        {"slide in from the left", true, 1, 256, {-600, -75, 0}, {256, 256, 256}},
        {"slide in from the right", true, 2, 256, {600, 75, 0}, {256, 256, 256}},
        {"fade out opaque", false, 0, 256, {0, 0, 0}, {256, 128, 256}},
        {"fade out half", false, 0, 128, {0, 0, 0}, {128, 64, 128}},
        {"slide out to the left", false, 1, 256, {0, -525, -600}, {256, 256, 256}},
        {"slide out to the right", false, 2, 256, {0, 525, 600}, {256, 256, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets are needed between cases, so that character 1 gets slot 0 and graphic 76
        // again.
        CHR_ClearChars();
        DSP_ResetGraphicAll();
        if (c.show) {
            CHR_SetChar(1, 1, 1, 0, c.kind, 128, c.alpha, 2);
        } else {
            // Kind -1 with 0 frames puts the character up at once, which leaves the removal as the
            // only timed change.
            CHR_SetChar(1, 1, 1, 0, -1, 128, c.alpha, 0);
            CHR_ResetChar(1, c.kind, 2);
        }
        EXPECT_EQ(CHR_IsCharBusy(1), 1);
        for (int step = 0; step < 3; step++) {
            Run(step == 0 ? 1 : 2);
            // By the last step a removal has taken the graphic away, so the third x and level in
            // the removal rows are never compared.
            if (c.show || step < 2) {
                EXPECT_EQ(X(0), c.x[step]) << "step " << step;
            }
            if (c.kind == 1 && c.show) Compose(std::string("slide_") + std::to_string(step));
            if (c.show || step < 2) {
                EXPECT_EQ(Mode(76), 11);
                EXPECT_EQ(Level(76), c.level[step]) << "step " << step;
            }
        }
        EXPECT_EQ(CHR_IsCharBusy(1), 0);
        // 8, the number of slots, is the answer for a character that is not shown.
        EXPECT_EQ(CHR_FindChar(1), c.show ? 0 : 8);
        EXPECT_EQ(DSP_IsGraphic(76), c.show ? 1 : 0);
    }
}

TEST_F(ChrTest, PoseChangeWithAKindIgnoresTheOtherValues) {
    CHR_SetChar(1, 1, 1, 0, -1, 128, 256, 0);
    CHR_SetChar(1, 2, 4, 3, 0, 64, 100, 10);
    const CharSlot& c = CharSlots[0];
    EXPECT_EQ(c.state, 3);
    EXPECT_EQ(c.pose, 2);
    EXPECT_EQ(c.locate, 1);
    EXPECT_EQ(c.layer, 0);
    EXPECT_EQ(c.bright, 128);
    EXPECT_EQ(c.alpha, 256);
    EXPECT_EQ(c.image, 1);
    // During the change two pictures are held: the new pose in bitmap 21 and the old one in 20,
    // named as the second source.
    EXPECT_EQ(Gr(76).slot, 21);
    EXPECT_EQ(Gr(76).maskMode, 1);
    EXPECT_EQ(Gr(76).slot2, 20);
    // 10 frames give N = 20, and c runs from 0 to 20, which takes 21 updates. The last one also
    // releases the old picture.
    Run(21);
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(Gr(76).maskMode, 0);
    EXPECT_EQ(DSP_IsBmp(20), 0);
    EXPECT_EQ(DSP_IsBmp(21), 1);
}

TEST_F(ChrTest, IdenticalShowDoesNothing) {
    CHR_SetChar(1, 1, 1, 0, -1, 128, 256, 0);
    HalfToneState = 1; // a shown half tone would be cleared by a real change
    // Kind and frames differ from the first call, but they do not make the call a change.
    CHR_SetChar(1, 1, 1, 0, 0, 128, 256, 10);
    EXPECT_EQ(CharSlots[0].state, 0);
    EXPECT_EQ(HalfToneState, 1);
    HalfToneState = 0;
}

TEST_F(ChrTest, NinthCharacterWarnsAndChangesNothing) {
    for (int c = 1; c <= 8; c++) CHR_SetChar(c, 1, 1, 0, -1, 128, 256, 0);
    // Empties the record of message boxes, so that the count below belongs to the ninth character
    // alone.
    plat::host::TakeBoxRecords();
    CHR_SetChar(9, 1, 1, 0, -1, 128, 256, 0);
    const auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].text, "これ以上、キャラクターを登録出来ません");
    EXPECT_EQ(CHR_FindChar(9), 8);
}

// The two kinds of bad value are treated differently. A layer outside 0-4 raises a box and is
// clamped, so 99 is stored as 4. A locate of 10 or -1 is refused with a debug text, and the slot
// stays unused or keeps its old locate.
TEST_F(ChrTest, LayersAreClampedAndLocatesRefused) {
    CHR_SetChar(1, 1, 1, 0, -1, 128, 256, 0);
    plat::host::TakeBoxRecords();
    struct {
        int32_t given, used;
    } layers[] = {{5, 4}, {-1, 0}};
    for (const auto& l : layers) {
        CHR_SetCharLayer(1, l.given);
        const auto boxes = plat::host::TakeBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  "キャラクターのレイヤは、0～4の間に収めてください[" + std::to_string(l.given) + "]");
        EXPECT_EQ(CharSlots[0].layer, l.used);
        EXPECT_EQ(Gr(76).layer, 18 + l.used);
    }
    CHR_SetChar(2, 1, 1, 99, -1, 128, 256, 0);
    EXPECT_EQ(CharSlots[1].layer, 4);
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 1u);

    plat::ScopedDebugCapture debug;
    CHR_SetChar(3, 1, 10, 0, -1, 128, 256, 0);
    CHR_SetChar(3, 1, -1, 0, -1, 128, 256, 0);
    EXPECT_EQ(CHR_FindChar(3), 8);
    CHR_SetCharLocate(1, 10, 0);
    EXPECT_EQ(CharSlots[0].locate, 1);
    EXPECT_EQ(CharSlots[0].state, 0);
    EXPECT_NE(debug.Text().find("CHR_SetChar: locate 10"), std::string::npos);
    EXPECT_NE(debug.Text().find("CHR_SetCharLocate: locate 10"), std::string::npos);
}

TEST_F(ChrTest, KindThreeWaitsHiddenUntilTheCharactersAreCarried) {
    Background();
    CHR_SetChar(1, 1, 1, 0, 3, 128, 256, 0);
    EXPECT_EQ(CharSlots[0].state, 7);
    EXPECT_EQ(DSP_IsGraphic(76), 0);
    Run(5);
    EXPECT_EQ(CharSlots[0].state, 7);
    // The waiting character keeps the characters as a whole from being idle, yet is not busy
    // itself. Updates alone never end state 7 here; the drawing into the background below does.
    EXPECT_EQ(CHR_IsCharsIdle(), 0);
    EXPECT_EQ(CHR_IsCharBusy(1), 0);
    CHR_DrawCharsIntoBack(0, 0, 1);
    EXPECT_EQ(CharSlots[0].state, 0);
    EXPECT_EQ(CharSlots[0].backState, 1);
    EXPECT_EQ(CHR_IsCharsIdle(), 1);
    EXPECT_NEAR(Pixel(0, 200, 10)[2], 255, 1);
}

TEST_F(ChrTest, PaintingIntoTheBackgroundFollowsTheLayers) {
    Background();
    CHR_SetChar(1, 1, 1, 0, -1, 128, 256, 0); // red, x 100-399
    CHR_SetChar(2, 1, 2, 1, -1, 128, 256, 0); // green at x 200: 200-399, above
    CHR_DrawCharsIntoBack(0, 0, 1);
    struct {
        int32_t x;
        uint8_t b, g, r;
    } px[] = {{50, 0, 0, 0}, {150, 0, 0, 255}, {300, 0, 255, 0}, {500, 0, 0, 0}};
    for (const auto& p : px) {
        const uint8_t* q = Pixel(0, p.x, 300);
        // Brightness 128 keeps a channel within one step.
        EXPECT_NEAR(q[0], p.b, 1) << p.x;
        EXPECT_NEAR(q[1], p.g, 1) << p.x;
        EXPECT_NEAR(q[2], p.r, 1) << p.x;
    }
    EXPECT_EQ(Pixel(8, 150, 300)[2], 0); // the clean copy keeps no character
    // Idle characters stay painted and their graphics hidden.
    Run(1);
    EXPECT_EQ(DSP_GetGraphicDisp(76), 0);
    EXPECT_EQ(DSP_GetGraphicDisp(77), 0);
}

TEST_F(ChrTest, MovingCharacterRestoresTheCleanPictureAndRepaintsTheOthers) {
    Background();
    CHR_SetChar(2, 1, 8, 0, -1, 128, 256, 0); // slot 0, green at x 500-699
    CHR_SetChar(1, 1, 1, 0, -1, 128, 256, 0); // slot 1, red at x 100-399
    Run(1);
    ASSERT_NEAR(Pixel(0, 150, 300)[2], 255, 1);
    ASSERT_NEAR(Pixel(0, 600, 300)[1], 255, 1);
    // Character 1 sits in slot 1, so its graphic is 77. The move takes it out of the painted
    // picture, and since that restores the whole clean copy, the idle character has to be painted
    // again.
    CHR_SetCharLocate(1, 2, 10);
    Run(1);
    EXPECT_EQ(Pixel(0, 150, 300)[2], 0);        // the moving character is no longer in the picture
    EXPECT_NEAR(Pixel(0, 600, 300)[1], 255, 1); // the idle one was painted again
    EXPECT_EQ(DSP_GetGraphicDisp(77), 1);
    EXPECT_EQ(CharSlots[1].backState, 0);
    EXPECT_EQ(CharSlots[0].backState, 1);
}

TEST_F(ChrTest, LongSlideIsExact) {
    // 1500^3 is 3,375,000,000, more than a signed 32-bit number holds, so this length fails if the
    // easing is computed in 32 bits.
    CHR_SetChar(1, 1, 1, 0, 1, 128, 256, 750); // N = 1500
    Run(1001);                                 // c = 1000
    // -600 + 600 * (1500^3 - 500^3) / 1500^3 = -600 + 577
    EXPECT_EQ(X(0), -23);
}

TEST_F(ChrTest, CaptureWritesOnlyTheSevenArrays) {
    for (int i = 0; i < 8; i++) {
        CharSlot& c = CharSlots[i];
        // The values are given by position, so a change in the order of CharSlot's fields must be
        // followed here. The plain 9s mark fields that must not reach the save state.
        c = CharSlot{1 + i,   1, 2,       3,       100 + i, 1,       9, 9, 200 + i,
                     300 + i, 9, 400 + i, 500 + i, 9,       600 + i, 9, 1};
    }
    SaveState state;
    std::memset(state.Bytes(), 0xEE, SAVE_STATE_BYTES);
    CHR_CaptureChars(state);
    // Seven arrays of eight 32-bit values fill bytes 84 to 84 + 7 * 32 - 1 = 307. The 0xEE filling
    // must survive everywhere else.
    for (int32_t o = 0; o < SAVE_STATE_BYTES; o++)
        if (o < 84 || o >= 308) {
            ASSERT_EQ(state.Bytes()[o], 0xEE) << o;
        }
    const int32_t base[7] = {0, 100, 200, 300, 400, 500, 600};
    // Array 2, slot 3 is at 84 + 64 + 12 = 160 and holds 203. The first array holds character
    // numbers, which start at 1, hence the extra one.
    for (int a = 0; a < 7; a++)
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(state.GetI32(84 + 32 * a + 4 * i), base[a] + i + (a == 0 ? 1 : 0));
    // The low byte comes first: the 1 of slot 0 is in byte 84 and its high byte in 87 is 0.
    EXPECT_EQ(state.Bytes()[84], 1);
    EXPECT_EQ(state.Bytes()[87], 0);
}

} // namespace

// Sprite areas: loads, refused and inconsistent files, failing and surplus images, copies and resets.
#include "engine/display/manager/tests/sprite_fixture.h"

namespace {

using spritetest::SpriteTest;

// Checks sprite areas by building animation files in memory, writing them to the game folder,
// loading them and reading back the area records, the shared table of sprite images and the
// message boxes. An area refers to its pictures by index into that table, with -1 for a picture
// that could not be loaded. Many checks rest on which index is handed out, because a new image
// takes the first free record, so a leaked or late-freed image shifts the numbers. Boxes() also
// empties the list it returns, so a test calls it to discard earlier messages.
class Sprites : public SpriteTest {};

TEST_F(Sprites, BmpNamesLoadNothingAndSucceed) {
    // The name alone decides, whatever the case of its extension: no such file was written, yet
    // the result is 1 and the area stays empty.
    EXPECT_EQ(DSP_LoadSprite(1, "a.BMP", -1, nullptr, 256), 1);
    EXPECT_EQ(DSP_IsSprite(1), 0);
    EXPECT_EQ(DSP_LoadSprite(256, "x.ani", -1, nullptr, 256), 0);
    EXPECT_EQ(DSP_LoadSprite(-1, "x.ani", -1, nullptr, 256), 0);
}

TEST_F(Sprites, ALoadFillsTheAreaAndAReloadFreesTheOldOneFirst) {
    Image8("a.bmp");
    tk::AniSpec s = TwoPatterns({tk::Show(0, 3), tk::End()});
    s.tickRate = 30;
    Put("s.ani", tk::BuildAni(s));
    ASSERT_EQ(DSP_LoadSprite(4, "s.ani", -1, nullptr, 256), 1);
    const AnimeStruct* a = DSP_AnimeStructRecord(4);
    EXPECT_EQ(a->tickRate, 30);
    ASSERT_EQ(a->patterns.size(), 2u);
    EXPECT_EQ(a->patterns[1].parts[0].key, 101);
    ASSERT_EQ(a->animations[0].ops.size(), 2u);
    EXPECT_EQ(a->animations[0].ops[0].ticks, 3);
    EXPECT_EQ(a->images[0], 0);
    EXPECT_EQ(a->images[1], 1);
    EXPECT_EQ(DSP_SpriteImageRecord(0)->format, IMG_FORMAT_B);
    ASSERT_EQ(DSP_LoadSprite(4, "s.ani", -1, nullptr, 256), 1);
    // Records 0 and 1 are used again because the old images are freed before the new ones load. In
    // the other order the new ones would land in 2 and 3. The pointer a stays good, as the area's
    // record is refilled in place.
    EXPECT_EQ(a->images[0], 0);
    EXPECT_EQ(a->images[1], 1);
    EXPECT_EQ(DSP_SpriteImageRecord(2)->used, 0);
    DSP_ResetSprite(4);
    EXPECT_EQ(DSP_IsSprite(4), 0);
    EXPECT_EQ(DSP_SpriteImageRecord(0)->used, 0);
}

TEST_F(Sprites, AnItemCountOfZeroHoldsOneOp) {
    // The only op is the end marker, and the empty image list means that no picture file is
    // needed.
    tk::AniSpec s = TwoPatterns({tk::End()}, {});
    Put("s.ani", tk::BuildAni(s));
    ASSERT_EQ(DSP_LoadSprite(2, "s.ani", -1, nullptr, 256), 1);
    EXPECT_EQ(DSP_AnimeStructRecord(2)->animations[0].ops.size(), 1u);
}

// Each spec breaks one thing in an otherwise loadable file. Refusal has to be complete: result 0,
// exactly one message, no area and no image left in the table.
TEST_F(Sprites, ReversedMagicAndInconsistentFilesAreRefused) {
    Image8("a.bmp");
    std::vector<tk::AniSpec> bad;
    tk::AniSpec s = TwoPatterns({tk::Show(0, 1), tk::End()});
    // The letters in the opposite order to the INAS that begins the short file at the end of this
    // test.
    s.magic[0] = 'S', s.magic[1] = 'A', s.magic[2] = 'N', s.magic[3] = 'I';
    bad.push_back(s);
    s = TwoPatterns({tk::Show(0, 1), tk::End()});
    s.patternCount = -1 - 1;
    bad.push_back(s);
    s = TwoPatterns({tk::Show(0, 1), tk::End()});
    // Far more parts than the file has bytes for, so the count must be checked against the data
    // before it is used.
    s.patterns[1].partCount = 1000000;
    bad.push_back(s);
    s = TwoPatterns({tk::Show(0, 1), tk::End()});
    // The largest int32; adding one to it, or multiplying it by an item size, would overflow.
    s.animations[0].itemCount = 0x7FFFFFFF;
    bad.push_back(s);
    s = TwoPatterns({tk::Show(0, 1), tk::End()});
    s.animationCount = 3;
    bad.push_back(s);
    // One above the 32 images per file that The257thImageIsOneTooMany loads successfully.
    s = TwoPatterns({tk::Show(0, 1), tk::End()}, std::vector<std::string>(33, "a.bmp"));
    bad.push_back(s);
    s = TwoPatterns({tk::Show(0, 1), tk::End()});
    // The last animation lacks its end marker, so playing it would run past its ops.
    s.terminateLast = false;
    bad.push_back(s);
    for (size_t i = 0; i < bad.size(); ++i) {
        std::vector<uint8_t> bytes = tk::BuildAni(bad[i]);
        // Writes the little-endian int32 0xFFFFFFFE, which is -2, straight into the bytes of the
        // second case.
        if (i == 1) bytes[24] = 0xFE, bytes[25] = 0xFF, bytes[26] = 0xFF, bytes[27] = 0xFF;
        Put("bad.ani", bytes);
        EXPECT_EQ(DSP_LoadSprite(3, "bad.ani", -1, nullptr, 256), 0) << i;
        EXPECT_EQ(Boxes(), std::vector<std::string>{"未知のフォーマットです。[bad.ani]"}) << i;
        EXPECT_EQ(DSP_IsSprite(3), 0) << i;
        EXPECT_EQ(DSP_SpriteImageRecord(0)->used, 0) << i;
    }
    // The magic is right but the file stops after it, so the rest of the header cannot be read.
    std::vector<uint8_t> tiny = {'I', 'N', 'A', 'S'};
    Put("tiny.ani", tiny);
    EXPECT_EQ(DSP_LoadSprite(3, "tiny.ani", -1, nullptr, 256), 0);
}

TEST_F(Sprites, AFailingImageLeavesMinusOneAndItsPartsDrawNothing) {
    Put("s.ani", tk::BuildAni(TwoPatterns({tk::Show(0, 1), tk::End()}, {"gone.bmp", "..\\x.bmp"})));
    Boxes();
    // A picture that fails does not fail the sprite: the load returns 1, shows a message for each
    // bad name and stores -1 in the picture's place.
    ASSERT_EQ(DSP_LoadSprite(2, "s.ani", -1, nullptr, 256), 1);
    const std::vector<std::string> boxes = Boxes();
    // Searched for instead of compared as a whole list, so other boxes may appear beside these.
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "スプライトファイルの読み込みに失敗しました[gone.bmp]"),
              boxes.end());
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "スプライトファイルの読み込みに失敗しました[..\\x.bmp]"),
              boxes.end());
    EXPECT_EQ(DSP_AnimeStructRecord(2)->images[0], -1);
    // The recorder notes blitter calls, so an empty list proves that the part was skipped and did
    // not merely draw something invisible.
    dsptest::InstallRecorder();
    const int32_t c = DSP_CreateAnimeControl(2, 0, 1, 1, 1, 0);
    BmpF target;
    IMG_CreateF(&target, 8, 8);
    DSP_DrawAnime(&target, 24, c, 0, 0, 128, 128, 128, nullptr, 0, 0, 0);
    EXPECT_TRUE(dsptest::Rec().blits.empty());
}

TEST_F(Sprites, The257thImageIsOneTooMany) {
    Image8("a.bmp");
    Put("s.ani", tk::BuildAni(TwoPatterns({tk::End()}, std::vector<std::string>(32, "a.bmp"))));
    // Eight areas of 32 images fill all 256 records. Using the same file each time does not help,
    // since each load takes a record of its own.
    for (int32_t area = 0; area < 8; ++area) ASSERT_EQ(DSP_LoadSprite(area, "s.ani", -1, nullptr, 256), 1);
    Boxes();
    Put("one.ani", tk::BuildAni(TwoPatterns({tk::End()}, {"a.bmp"})));
    EXPECT_EQ(DSP_LoadSprite(9, "one.ani", -1, nullptr, 256), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"スプライトが多過ぎます"});
    // With the table full the area still loads, but its picture is marked -1, just as for an
    // unreadable file.
    EXPECT_EQ(DSP_AnimeStructRecord(9)->images[0], -1);
    EXPECT_EQ(DSP_LoadSpriteImage("a.bmp", nullptr, 256), -1);
}

TEST_F(Sprites, CopiesToneTheirImagesAndFreeTheirDestination) {
    Image8("a.bmp", 200, 200, 200);
    Put("s.ani", tk::BuildAni(TwoPatterns({tk::Show(0, 5), tk::End()}, {"a.bmp"})));
    ASSERT_EQ(DSP_LoadSprite(10, "s.ani", -1, nullptr, 256), 1);
    DSP_CopySprite(11, 10, nullptr, 256, 64, 64, 64);
    ASSERT_EQ(DSP_IsSprite(11), 1);
    const int16_t copy = DSP_AnimeStructRecord(11)->images[0];
    ASSERT_EQ(copy, 1);
    // Level 64 is half of the neutral 128, so 200 * 64 / 128 = 100. The next check shows that the
    // source image keeps its 200.
    EXPECT_EQ(DSP_SpriteImageRecord(copy)->b.palette[4], 100);
    EXPECT_EQ(DSP_SpriteImageRecord(0)->b.palette[4], 200);
    // The copy draws darker.
    BmpF target;
    IMG_CreateF(&target, 8, 8);
    DSP_DrawAnime(&target, 24, DSP_CreateAnimeControl(10, 0, 1, 1, 1, 0), 0, 0, 128, 128, 128, nullptr, 0, 0,
                  0);
    // Kept in a variable because the second draw writes over the same pixel.
    const uint8_t plain = target.pixels[0];
    DSP_DrawAnime(&target, 24, DSP_CreateAnimeControl(11, 0, 1, 1, 1, 0), 0, 0, 128, 128, 128, nullptr, 0, 0,
                  0);
    EXPECT_EQ(plain, 200);
    EXPECT_EQ(target.pixels[0], 100);
    // Onto itself: nothing; onto a loaded area: that one is freed first.
    DSP_CopySprite(11, 11, nullptr, 256, 64, 64, 64);
    // Freeing the destination first would destroy the source here, so a copy onto itself must
    // leave before that step.
    EXPECT_EQ(DSP_AnimeStructRecord(11)->images[0], copy);
    DSP_CopySprite(11, 10, nullptr, 256, 128, 128, 128);
    // The same index again: the old image is freed before the copy is made, so record 1 is reused
    // and record 2 stays free.
    EXPECT_EQ(DSP_AnimeStructRecord(11)->images[0], copy);
    EXPECT_EQ(DSP_SpriteImageRecord(2)->used, 0);
    DSP_CopySprite(11, 300, nullptr, 256, 128, 128, 128);
    // Area 300 is no usable source, and this is noticed before the destination is freed, so area
    // 11 survives.
    EXPECT_EQ(DSP_IsSprite(11), 1);
}

TEST_F(Sprites, ImageCopiesCheckTheirSlots) {
    ClearDebug();
    EXPECT_EQ(DSP_CopySpriteImage(-1, nullptr, 256, 128, 128, 128), -1);
    EXPECT_NE(Debug().find("SPBMP領域エラー[SRC=-1]"), std::string::npos);
    EXPECT_EQ(DSP_CopySpriteImage(3, nullptr, 256, 128, 128, 128), -1);
    EXPECT_NE(Debug().find("ソースの無い画像コピーを実行しました"), std::string::npos);
    // Marks the whole table as taken without giving any record pixels. Record 3 now passes as a
    // source, and the copy fails for want of a free destination instead.
    for (int32_t i = 0; i < DSP_SPRITE_IMAGES; ++i) DSP_SpriteImageRecord(i)->used = 1;
    EXPECT_EQ(DSP_CopySpriteImage(3, nullptr, 256, 128, 128, 128), -1);
    EXPECT_NE(Debug().find("SPBMP領域エラー[DST=-1]"), std::string::npos);
    // Undone at once, because these records claim to be in use but hold no image.
    for (int32_t i = 0; i < DSP_SPRITE_IMAGES; ++i) DSP_SpriteImageRecord(i)->used = 0;
    EXPECT_EQ(DSP_CacheSprite("x.ani", nullptr, 256, 0), 0);
    EXPECT_EQ(DSP_ResetSpriteCache(), 0);
}

TEST_F(Sprites, DeeperImagesKeepTheirFormat) {
    Image24("f.bmp");
    BmpSlot s;
    // The result is the format of the loaded image, not an index, and the record belongs to the
    // caller instead of the shared table.
    EXPECT_EQ(DSP_LoadSpriteImageFile(&s, "f.bmp", nullptr, 256), IMG_FORMAT_F);
    EXPECT_EQ(DSP_LoadSpriteImageFile(&s, "none.bmp", nullptr, 256), -1);
    // The record still held the first picture, so a failed load also clears what was there.
    EXPECT_EQ(s.used, 0);
}

} // namespace

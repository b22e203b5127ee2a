/*
 * Checks the script's picture slots by setting, changing, saving and restoring them and comparing
 * the places that must agree. Slot i has a record in SetBmpSlots, an image in image slot 106 + i
 * and a graphic 523 + i, so slot 3 uses image 109 and graphic 526. The record keeps script
 * coordinates while the graphic holds screen coordinates. Saving turns the record into a fixed
 * byte layout, and restoring rebuilds image and graphic from those bytes alone. The last tests
 * cover refused arguments, waits and movie channels that borrow a slot's graphic.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/scene_util.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

tk::ImageBytes Solid(int32_t w, int32_t h, uint8_t v) {
    tk::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = 24;
    s.topDown = true;
    s.pixels.assign(size_t(w) * h * 3, v);
    return tk::BuildBmp(s);
}
// A curve that maps every value to v.
tk::ImageBytes Flat(uint8_t v) {
    // Since the curve ignores its input, the value of a pixel after toning tells which curve file
    // was applied.
    return tk::ToneCurveFile({tk::ImageBytes(256, v)});
}

// Fixture with a temporary game folder that already holds pic.bmp, 40 x 30 in grey 200, so a pixel
// of 200 means that no tone curve was applied.
class BmpTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = std::make_unique<tk::TempGameDir>();
        Grp("pic.bmp", Solid(40, 30, 200));
    }
    void TearDown() override {
        // Message boxes are collected globally, so leftovers are dropped here before they can
        // reach the next test.
        plat::host::TakeBoxRecords();
        dir_.reset();
        SceneTest::TearDown();
    }
    void Grp(const std::string& name, const tk::ImageBytes& bytes) {
        ASSERT_TRUE(dir_->WriteFile("game/grp/" + name, bytes));
    }
    // The common starting point: layer 7, no colour key, tone kind 5 without a tone file, level
    // 256, brightness 128 and the default folder.
    static void Picture(int32_t slot) {
        BAK_SetBmp(slot, IMG_FORMAT_F, "pic.bmp", 7, -1, 5, "", 256, 128, "");
    }
    // Goes through the real record writer, so comparing two results compares the fields a save
    // file would hold.
    static std::vector<uint8_t> Saved(int32_t slot) {
        std::vector<uint8_t> out(SETBMP_BYTES);
        BAK_WriteBmpRecord(SetBmpSlots[slot], out.data());
        return out;
    }
    // The first pixel of an image slot's 24-bit picture (its blue byte).
    static int32_t Pixel(int32_t image) {
        // -1 cannot be mistaken for a byte value, so a missing slot or an empty image fails a
        // comparison with a clear number.
        const BmpSlot* s = DSP_SlotRecord(image);
        return s && s->f.pixels ? s->f.pixels[0] : -1;
    }
    // Warning boxes and debug lines together (a repeated warning goes to the debug output).
    static std::string Said(const plat::ScopedDebugCapture& debug) {
        // This empties the box list, so a second call returns just the debug text. Callers keep
        // the result in a variable when they need it more than once.
        std::string text = debug.Text();
        for (const auto& b : plat::host::TakeBoxRecords()) text += b.text;
        return text;
    }
    std::unique_ptr<tk::TempGameDir> dir_;
};

TEST_F(BmpTest, RecordFieldsLandAtTheirOffsetsAndParseBack) {
    SetBmpSlot s;
    // 31 characters and the terminator fill the 32-byte name field completely.
    std::strcpy(s.name, "abcdefghijklmnopqrstuvwxyz01234");
    s.toneKind = 0x01020304;
    std::strcpy(s.toneName, "tone.amp");
    std::strcpy(s.folder, "grp2");
    s.used = 1;
    s.visible = 2;
    s.kind = 10;
    // The top bit is set and the four bytes differ, so a swapped byte or a sign error shows in the
    // comparison.
    s.mode = int32_t(0x80090A0B);
    s.flips = 0x30;
    s.toneLevel = -2;
    s.grey = 0x5A;
    s.r = 0x11;
    s.g = 0x22;
    s.b = 0x33;
    s.format = 3;
    s.loops = 9;
    s.layer = 63;
    s.key = -5;
    s.x = 0x0102, s.y = -3, s.w = 0x0304, s.h = 0x0506;
    s.sx = 0x0708, s.sy = 0x090A, s.sw = 0x0B0C, s.sh = 0x0D0E;
    s.zoom = 0x0F10, s.zoomX = 0x1112, s.zoomY = -0x1314;
    s.animeLink = 0x21222324;
    uint8_t out[SETBMP_BYTES];
    // A non-zero filler: the writer must itself clear the gaps between fields, because the
    // expected record has zeros there.
    std::memset(out, 0xEE, sizeof out);
    BAK_WriteBmpRecord(s, out);

    std::vector<uint8_t> want(SETBMP_BYTES, 0);
    std::memcpy(&want[0], s.name, 31);
    std::memcpy(&want[36], "tone.amp", 8);
    std::memcpy(&want[68], "grp2", 4);
    // Multi-byte numbers are little-endian and negative ones are two's complement: -3 as 16 bits
    // is FD FF, and -0x1314 is 0xECEC. Changing an offset here would make existing saves
    // unreadable.
    const struct {
        size_t at;
        std::vector<uint8_t> bytes;
    } fields[] = {
        {32, {4, 3, 2, 1}},
        {76, {1, 2, 10}},
        {80, {0x0B, 0x0A, 0x09, 0x80}},
        {84, {0x30, 0, 0, 0}},
        {88, {0xFE, 0xFF}},
        {90, {0x5A, 0x11, 0x22, 0x33, 3, 9, 63}},
        {100, {0xFB, 0xFF, 0xFF, 0xFF}},
        {104, {2, 1, 0xFD, 0xFF, 4, 3, 6, 5}},
        {112, {8, 7, 0x0A, 9, 0x0C, 0x0B, 0x0E, 0x0D}},
        {120, {0x10, 0x0F}},
        {124, {0x12, 0x11, 0xEC, 0xEC}},
        {128, {0x24, 0x23, 0x22, 0x21}},
    };
    for (const auto& f : fields) std::memcpy(&want[f.at], f.bytes.data(), f.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(out, out + SETBMP_BYTES), want);

    SetBmpSlot back;
    ASSERT_EQ(BAK_ReadBmpRecord(out, back), 1);
    // The reader drops the link, so it is cleared in the source as well before the two records are
    // written again and compared.
    s.animeLink = 0; // a saved link means nothing to a later session
    uint8_t again[SETBMP_BYTES];
    BAK_WriteBmpRecord(back, again);
    BAK_WriteBmpRecord(s, out);
    EXPECT_EQ(std::memcmp(out, again, SETBMP_BYTES), 0);
    EXPECT_STREQ(back.folder, "grp2");
    EXPECT_EQ(back.zoomY, -0x1314);
}

TEST_F(BmpTest, ReaderRejectsRecordsNoSlotCanHold) {
    const struct {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"unterminated name", 31, 'x'},
        {"unterminated tone name", 67, 'x'},
        {"unterminated folder", 75, 'x'},
        {"format 4", 94, 4},
        {"layer 64", 96, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t rec[SETBMP_BYTES] = {};
        // The three strings are filled to their longest valid length of 31, 31 and 7, which leaves
        // the zero at offsets 31, 67 and 75 as the one terminator of each. Overwriting that byte
        // makes the string run out of its field.
        std::memset(rec, 'a', 31);
        std::memset(rec + 36, 'b', 31);
        std::memset(rec + 68, 'c', 7);
        SetBmpSlot s;
        // The record must be accepted before the change, so the later refusal can come only from
        // the one altered byte.
        ASSERT_EQ(BAK_ReadBmpRecord(rec, s), 1);
        rec[c.at] = c.value;
        EXPECT_EQ(BAK_ReadBmpRecord(rec, s), 0);
        // Even after a refusal the slot's strings stay terminated, so code that prints or compares
        // them does not run past the arrays.
        EXPECT_EQ(s.name[31], 0);
        EXPECT_EQ(s.folder[7], 0);
    }
}

TEST_F(BmpTest, PictureFillsItsRecordAndGraphic) {
    SetBmpSlots[3].mode = 99; // left over: cleared by the set
    BAK_SetBmp(3, IMG_FORMAT_F, "pic.bmp", 7, 0x123, 5, "", 200, 100, "");
    const SetBmpSlot& s = SetBmpSlots[3];
    EXPECT_STREQ(s.name, "pic.bmp");
    EXPECT_EQ(s.toneKind, 5);
    EXPECT_STREQ(s.toneName, "");
    // An empty folder argument is replaced by "grp" in the record, so a later restore names the
    // folder explicitly.
    EXPECT_STREQ(s.folder, "grp");
    EXPECT_EQ(s.used, 1);
    EXPECT_EQ(s.visible, 1);
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.mode, 0);
    // 200 was passed, but without a tone file the level is not used and the neutral 256 is
    // recorded.
    EXPECT_EQ(s.toneLevel, 256);
    EXPECT_EQ(s.grey, 100);
    EXPECT_EQ(s.r + s.g + s.b, 3 * 128);
    EXPECT_EQ(s.format, IMG_FORMAT_F);
    EXPECT_EQ(s.layer, 7);
    EXPECT_EQ(s.key, 0x123);
    EXPECT_EQ(s.x + s.y + s.sx + s.sy + s.zoom, 0);
    // The drawn size and the source size both start from the loaded file, here 40 x 30.
    EXPECT_EQ(s.w, 40);
    EXPECT_EQ(s.sw, 40);
    EXPECT_EQ(s.h, 30);
    EXPECT_EQ(s.sh, 30);
    EXPECT_EQ(DSP_IsBmp(109), 1);
    EXPECT_EQ(Gr(526).used, 1);
    EXPECT_EQ(Gr(526).slot, 109);
    EXPECT_EQ(Gr(526).layer, 7);
    EXPECT_EQ(Gr(526).visible, 1);
    EXPECT_EQ(Gr(526).key, 0x123);

    // A file that is not there still takes the slot, with an empty image.
    BAK_SetBmp(4, IMG_FORMAT_F, "none.bmp", 1, -1, 5, "", 256, 128, "grp");
    EXPECT_EQ(SetBmpSlots[4].used, 1);
    EXPECT_STREQ(SetBmpSlots[4].name, "none.bmp");
    EXPECT_EQ(DSP_SlotRecord(110)->f.pixels, nullptr);
    EXPECT_EQ(Gr(527).used, 1);

    // An animation that does not open frees the slot again.
    BAK_SetBmpAnime(3, IMG_FORMAT_F, "anim.bmn", 2, 7, -1);
    EXPECT_EQ(SetBmpSlots[3].used, 0);
    EXPECT_EQ(SetBmpSlots[3].kind, 0);
    EXPECT_EQ(Gr(526).used, 0);
    EXPECT_EQ(DSP_IsBmp(109), 0);
    BAK_ResetBmp(4);
    EXPECT_EQ(Gr(527).used, 0);
    EXPECT_EQ(SetBmpSlots[4].name[0], 0);
}

TEST_F(BmpTest, SettersScaleFromScriptSpaceAndRecordScriptValues) {
    Picture(3);
    // Script space is 640 x 448 and the screen 800 x 600, so x scales by 800 / 640 and y by 600 /
    // 448: 320 becomes 400 and 224 becomes 300. The record keeps the unscaled values, which avoids
    // rounding a second time on restore.
    BAK_SetBmpMove(3, 320, 224);
    EXPECT_EQ(Gr(526).corner[0].x, 400);
    EXPECT_EQ(Gr(526).corner[0].y, 300);
    EXPECT_EQ(SetBmpSlots[3].x, 320);
    EXPECT_EQ(SetBmpSlots[3].y, 224);

    // The size applies to both source and target, so the picture is drawn without scaling. The
    // source offset is scaled too: 32 becomes 40 and 56 becomes 75.
    BAK_SetBmpPos(3, 64, 112, 32, 56, 320, 224);
    EXPECT_EQ(Gr(526).drawKind, DSP_DRAW_PLAIN);
    EXPECT_EQ(Gr(526).corner[0].x, 80);
    EXPECT_EQ(Gr(526).corner[0].y, 150);
    EXPECT_EQ(Gr(526).src[0].x, 40);
    EXPECT_EQ(Gr(526).src[0].y, 75);
    EXPECT_EQ(Gr(526).width, 400);
    EXPECT_EQ(Gr(526).height, 300);
    const SetBmpSlot& s = SetBmpSlots[3];
    EXPECT_EQ(s.x, 64);
    EXPECT_EQ(s.sx, 32);
    EXPECT_EQ(s.sy, 56);
    EXPECT_EQ(s.w, 320);
    EXPECT_EQ(s.sw, 320);
    EXPECT_EQ(s.sh, 224);

    BAK_SetBmpZoom(3, 0, 0, 64, 448);
    EXPECT_EQ(Gr(526).drawKind, DSP_DRAW_SCALED);
    EXPECT_EQ(Gr(526).width, 80);
    EXPECT_EQ(Gr(526).height, 600);
    EXPECT_EQ(s.w, 64);
    EXPECT_EQ(s.h, 448);
    EXPECT_EQ(s.sw, 320); // the zoom keeps the source size

    // The centre is scaled to screen space, 640 to 800 and 448 to 600, while the factor 512 passes
    // through unchanged.
    BAK_SetBmpZoom2(3, 640, 448, 512);
    EXPECT_EQ(Gr(526).zoom, 512);
    EXPECT_EQ(Gr(526).zoomCx, 800);
    EXPECT_EQ(Gr(526).zoomCy, 600);
    EXPECT_EQ(s.zoom, 512);
    EXPECT_EQ(s.zoomX, 640);
    EXPECT_EQ(s.zoomY, 448);

    BAK_SetBmpDisp(3, 0);
    BAK_SetBmpLayer(3, 40);
    BAK_SetBmpParam(3, 0x00400000 | SCN_MODE_BLEND);
    BAK_SetBmpRevParam(3, 0x20);
    // Channels are limited to 0..255 before they are recorded: 300 becomes 255 and -4 becomes 0.
    BAK_SetBmpBright(3, 300, -4, 90);
    EXPECT_EQ(Gr(526).visible, 0);
    EXPECT_EQ(Gr(526).layer, 40);
    EXPECT_EQ(Gr(526).mode, 0x00400000 | SCN_MODE_BLEND);
    EXPECT_EQ(Gr(526).flags, 0x20);
    EXPECT_EQ(Gr(526).colour[0].g, 0);
    EXPECT_EQ(s.visible, 0);
    EXPECT_EQ(s.layer, 40);
    EXPECT_EQ(s.mode, 0x00400000 | SCN_MODE_BLEND);
    EXPECT_EQ(s.flips, 0x20);
    EXPECT_EQ(s.r, 255);
    EXPECT_EQ(s.g, 0);
    EXPECT_EQ(s.b, 90);
}

// The saved sizes decide how a picture comes back. Equal drawn and source sizes give a plain draw,
// 40 script units being 50 pixels. A differing width gives a scaled draw, 320 being 400 pixels. A
// non-zero zoom factor scales about a centre and leaves the width at 50.
TEST_F(BmpTest, RestoreRebuildsPlainZoomedAndCentreZoomedPictures) {
    const struct {
        const char* what;
        int16_t w, h, sw, sh, zoom;
        int32_t drawKind, width;
    } cases[] = {
        {"equal sizes restore plain", 40, 30, 40, 30, 0, DSP_DRAW_PLAIN, 50},
        {"a different width zooms", 320, 224, 40, 30, 0, DSP_DRAW_SCALED, 400},
        {"a zoom factor zooms about the centre", 40, 30, 40, 30, 384, DSP_DRAW_SCALED, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture(2);
        SetBmpSlot r = SetBmpSlots[2];
        r.x = 64, r.y = 112, r.w = c.w, r.h = c.h, r.sw = c.sw, r.sh = c.sh;
        if (c.zoom != 0) r.zoom = c.zoom, r.zoomX = 320, r.zoomY = 224;
        // Values unlike the defaults in each field, so a setting that the restore forgets shows up
        // in the checks.
        r.visible = 0, r.mode = 0x00800000 | SCN_MODE_BLEND, r.flips = 0x10, r.r = 10, r.g = 20, r.b = 30;
        uint8_t saved[SETBMP_BYTES];
        BAK_WriteBmpRecord(r, saved);
        // Releases image and graphic first, so what is checked afterwards can come only from the
        // saved bytes.
        BAK_ResetBmp(2);

        BAK_RestoreBmpSlot(2, saved);
        EXPECT_EQ(DSP_IsBmp(108), 1);
        const DspGraphic& g = Gr(525);
        EXPECT_EQ(g.drawKind, c.drawKind);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.corner[0].x, 80);
        EXPECT_EQ(g.corner[0].y, 150);
        EXPECT_EQ(g.zoom, c.zoom);
        EXPECT_EQ(g.visible, 0);
        EXPECT_EQ(g.mode, 0x00800000 | SCN_MODE_BLEND);
        EXPECT_EQ(g.flags, 0x10);
        EXPECT_EQ(g.colour[0].b, 30);
        // The slot's record is again the saved one, so a second save and restore gives the same picture.
        EXPECT_EQ(Saved(2), std::vector<uint8_t>(saved, saved + SETBMP_BYTES));
    }
}

TEST_F(BmpTest, RestoreRefusesRecordsItCannotRebuild) {
    const struct {
        const char* what;
        size_t at, count;
        uint8_t value;
        bool debugLine;
    } cases[] = {
        {"not in use", 76, 1, 0, false},
        {"kind 3", 78, 1, 3, true},
        {"format 200", 94, 1, 200, true},
        {"layer 255", 96, 1, 255, true},
        {"unterminated name", 0, 32, 'x', true},
        {"unterminated folder", 68, 8, 'g', true},
        // An animation that no longer opens: its saved position and colours are not written into the free
        // slot.
        {"an animation that does not open", 78, 1, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The slot is occupied before the restore, so the checks also prove that a refused record
        // leaves the slot empty instead of keeping the old picture.
        Picture(5);
        std::vector<uint8_t> rec = Saved(5);
        // Overwriting the whole field, 32 bytes of name or 8 of folder, removes its terminator.
        // The other cases change a single byte.
        std::memset(rec.data() + c.at, c.value, c.count);
        plat::ScopedDebugCapture debug;
        BAK_RestoreBmpSlot(5, rec.data());
        EXPECT_EQ(SetBmpSlots[5].used, 0);
        EXPECT_EQ(Saved(5), std::vector<uint8_t>(SETBMP_BYTES, 0));
        EXPECT_EQ(Gr(528).used, 0);
        EXPECT_EQ(DSP_IsBmp(111), 0);
        // Records that could not have been saved from a slot are reported. An unused slot is a
        // normal thing to find in a save and stays silent.
        EXPECT_EQ(debug.Text().find("BAK_RestoreBmpSlot") != std::string::npos, c.debugLine) << debug.Text();
    }
    plat::ScopedDebugCapture debug;
    // The temporary vector lives until the end of this statement, so the pointer stays valid
    // during the call.
    BAK_RestoreBmpSlot(32, Saved(5).data());
    EXPECT_NE(debug.Text().find("BAK_RestoreBmpSlot: slot 32"), std::string::npos);
}

// The colour effect is the time mode divided by 4: mode 8 gives effect 2 (nega), and override 16
// gives effect 4 (blue, level 128). An override of -1 means none. Kind 0 looks at the background's
// mode, and kind 1 first at the character override and the background's own curve. Other kinds use
// the tone file passed in, where the text "NULL" counts as no file.
TEST_F(BmpTest, ToneKindChoosesTheCurve) {
    Grp("nega.amp", Flat(30));
    Grp("blue.amp", Flat(40));
    Grp("night.amp", Flat(50));
    Grp("b001100.amp", Flat(60));
    Grp("evening.amp", Flat(70));
    Grp("mine.amp", Flat(80));
    const struct {
        const char* what;
        int32_t toneKind;
        const char* toneName;
        int32_t mode, backOverride, charOverride;
        const char* backTone;
        int32_t pixel, level;
        const char* stored;
    } cases[] = {
        {"kind 0 by the time mode", 0, "x.amp", 8, -1, -1, "", 30, 256, ""},
        {"kind 0 by the background override", 0, "", 8, 16, -1, "", 40, 128, ""},
        {"kind 0 plain", 0, "", 1, -1, -1, "", 200, 256, ""},
        {"kind 1 override 2 takes the night curve", 1, "", 1, -1, 2, "b001100.amp", 50, 256, ""},
        {"kind 1 takes the background's curve", 1, "x.amp", 1, -1, -1, "b001100.amp", 60, 256, ""},
        {"kind 1 without the background's curve", 1, "", 1, -1, -1, "b009100.amp", 70, 256, ""},
        {"kind 1 then the colour effect", 1, "", 9, -1, -1, "", 30, 256, ""},
        // Level 77 greys the picture (by one step: it is grey already).
        {"kind 1 beyond the effects keeps the level passed", 1, "", 48, -1, -1, "", 199, 77, ""},
        {"another kind with its tone file", 5, "mine.amp", 2, -1, -1, "", 80, 77, "mine.amp"},
        {"another kind without a tone file", 5, "NULL", 2, -1, -1, "", 200, 256, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneTime.mode = c.mode;
        SceneTime.backOverride = c.backOverride;
        SceneTime.charOverride = c.charOverride;
        SceneBack.toneName = c.backTone;
        BAK_SetBmp(6, IMG_FORMAT_F, "pic.bmp", 0, -1, c.toneKind, c.toneName, 77, 128, "");
        EXPECT_EQ(Pixel(112), c.pixel);
        EXPECT_EQ(SetBmpSlots[6].toneLevel, c.level);
        // The tone name is kept only where it was used; kinds 0 and 1 discard the "x.amp" passed
        // to them.
        EXPECT_STREQ(SetBmpSlots[6].toneName, c.stored);
    }
    // The missing b009100.amp falls back to the evening curve without a message box.
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());

    // The name "back" without a tone file copies the shown background picture.
    DSP_CreateBmp(0, IMG_FORMAT_F, 16, 8);
    std::memset(DSP_SlotRecord(0)->f.pixels, 90, 16 * 8 * 3);
    BAK_SetBmp(6, IMG_FORMAT_F, "back", 0, -1, 5, "", 256, 128, "");
    EXPECT_EQ(Pixel(112), 90);
    EXPECT_EQ(SetBmpSlots[6].w, 16);
    EXPECT_EQ(SetBmpSlots[6].h, 8);
    EXPECT_STREQ(SetBmpSlots[6].name, "back");
}

TEST_F(BmpTest, RefusedNamesAndSlotsLeaveTheTablesUnchanged) {
    // One character too long: the 32-byte field needs its last byte for the terminator. The
    // 8-character folder below fails for the same reason.
    const std::string longName(32, 'a');
    const struct {
        const char* what;
        int32_t slot;
        std::string name, tone, folder;
        bool warns;
    } cases[] = {
        {"a 32-character name", 2, longName, "", "", true},
        {"a path name", 2, "..\\x.bmp", "", "", true},
        {"a name in a sub-folder", 2, "sub\\pic.bmp", "", "", true},
        {"a path folder", 2, "pic.bmp", "", "a\\b", true},
        {"an 8-character folder", 2, "pic.bmp", "", "grpgrpgr", true},
        {"a path tone file", 2, "pic.bmp", "../t.amp", "", true},
        {"slot 32", 32, "pic.bmp", "", "", false},
        {"slot -1", -1, "pic.bmp", "", "", false},
    };
    Picture(2);
    const std::vector<uint8_t> before = Saved(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::ScopedDebugCapture debug;
        BAK_SetBmp(c.slot, IMG_FORMAT_F, c.name.c_str(), 3, -1, 5, c.tone.c_str(), 256, 128,
                   c.folder.c_str());
        const std::string said = Said(debug);
        // A refused name raises the warning for a file that cannot be opened, while a slot number
        // out of range gives just a debug line.
        EXPECT_EQ(said.find("ファイルが開けません") != std::string::npos, c.warns) << said;
        if (!c.warns) {
            EXPECT_NE(said.find("BAK_SetBmp: slot"), std::string::npos) << said;
        }
        EXPECT_EQ(Saved(2), before);
        // The refused call asked for layer 3; layer 7 shows that the arguments were checked before
        // the graphic was touched.
        EXPECT_EQ(Gr(525).layer, 7);
        EXPECT_EQ(DSP_IsBmp(108), 1);
        for (int32_t i = 0; i < SETBMP_SLOTS; i++)
            if (i != 2) {
                // Each refusal must also leave the other slots free, including the ones next to
                // the bad index.
                EXPECT_EQ(SetBmpSlots[i].used + Gr(523 + i).used, 0) << i;
            }
    }
}

TEST_F(BmpTest, AnimationWaitsAskTheirSlotAndFreeSlotsAreDone) {
    plat::ScopedDebugCapture debug;
    EXPECT_EQ(BAK_IsBmpAnimeDone(-1), 1);
    EXPECT_EQ(BAK_IsBmpAnimeDone(31), 1);
    // Slot 31 is the last valid one, so this also covers the upper end of the graphic range, 523 +
    // 31 = 554.
    Picture(31);
    EXPECT_EQ(BAK_IsBmpAnimeDone(-1), 1); // a picture has nothing to wait for
    EXPECT_EQ(debug.Text().find("BAK_IsBmpAnimeDone"), std::string::npos);
    BAK_ResetBmp(-1);
    EXPECT_EQ(SetBmpSlots[31].used, 0);
    EXPECT_EQ(Gr(554).used, 0);
    // Slots out of range answer "done" and leave a debug line, so a script that waits on a wrong
    // number goes on instead of waiting forever.
    EXPECT_EQ(BAK_IsBmpAnimeDone(-2), 1);
    EXPECT_EQ(BAK_IsBmpAnimeDone(32), 1);
    EXPECT_NE(debug.Text().find("BAK_IsBmpAnimeDone: slot -2"), std::string::npos);
    EXPECT_NE(debug.Text().find("BAK_IsBmpAnimeDone: slot 32"), std::string::npos);
}

TEST_F(BmpTest, AviChannelsBorrowASlotsGraphic) {
    EXPECT_EQ(BAK_IsAviDone(2), 1); // never started
    // Channel 2 shows its movie through the graphic and image of picture slot 5, that is 528 and
    // 111. Both are set up even though op.avi does not exist; the channel then counts as done and
    // stays in use until it is reset.
    BAK_SetAvi(2, 5, 0, 0, "op.avi");
    EXPECT_EQ(AviLayers[2].used, 1);
    EXPECT_EQ(AviLayers[2].slot, 5);
    const DspGraphic& g = Gr(528);
    EXPECT_EQ(g.used, 1);
    EXPECT_EQ(g.slot, 111);
    EXPECT_EQ(g.layer, 56);
    EXPECT_EQ(g.visible, 1);
    EXPECT_EQ(g.key, -1);
    EXPECT_EQ(g.corner[0].x + g.corner[0].y, 0);
    EXPECT_EQ(BAK_IsAviDone(2), 1); // the file does not exist: the binding stays free
    EXPECT_EQ(AviLayers[2].playing, -1);
    BAK_ResetAvi(2);
    EXPECT_EQ(AviLayers[2].used, 0);
    EXPECT_EQ(Gr(528).used, 0);

    plat::ScopedDebugCapture debug;
    // Channel 4, slot 32 and channel -1 are all out of range. None of these calls may take graphic
    // 528 or mark channel 0 as used, and each has to name the bad number in its debug line.
    BAK_SetAvi(4, 5, 0, 0, "op.avi");
    BAK_SetAvi(0, 32, 0, 0, "op.avi");
    BAK_ResetAvi(-1);
    EXPECT_EQ(BAK_IsAviDone(4), 1);
    EXPECT_EQ(Gr(528).used + AviLayers[0].used, 0);
    for (const char* line : {"BAK_SetAvi: channel 4", "BAK_SetAvi: slot 32", "BAK_ResetAvi: channel -1",
                             "BAK_IsAviDone: channel 4"})
        EXPECT_NE(debug.Text().find(line), std::string::npos) << line;
}

} // namespace

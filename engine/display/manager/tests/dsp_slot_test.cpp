// Image slots: conversion, copies, loads with baked brightness and mirroring, premultiplying, the "buf"
// copies, captures, restores and slots bound to outside pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/manager/tests/dsp_fixture.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/grpdir.h"
#include "platform/system/files.h"
#include "testkit/engine/image_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

// Checks the image slots by calling the DSP_ functions on numbered slots and reading the results
// back through DSP_SlotRecord. SetUp prepares the picture folder that named loads read from, Put
// writes pictures into it, and Strip24 supplies a small picture whose pixels all differ. Slots are
// filled by solid colours, file loads, copies, captures or outside memory; a test then compares
// pixel bytes, formats and pointers, since a differing pointer shows that a copy is deep. Expected
// colours are written in byte order B, G, R, while brightness arguments come in the order R, G, B
// with 128 as neutral.
class Slots : public dsptest::DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        FIL_ResetLookupSteps();
        // Loads that pass nullptr as their folder look in this one. The code under test reaches it
        // as "grp", while game_ addresses the same folder as "game/grp".
        IMG_SetGrpDir("grp");
        ASSERT_TRUE(plat::CreateDirectory("grp"));
    }
    // ASSERT_TRUE returns only from this helper, so after a failed write the test is marked failed
    // but its body goes on.
    void Put(const std::string& name, const tk::ImageBytes& b) {
        ASSERT_TRUE(game_.WriteFile("game/grp/" + name, b));
    }
    // A 3 x 1 24-bit picture: pixel x has bytes x+1, x+2, x+3 (B, G, R).
    static tk::ImageBytes Strip24() {
        tk::BmpSpec s;
        s.width = 3;
        s.height = 1;
        // The three triples differ, so a mirror by pixels (3, 4, 5 first) can be told from a
        // reversal of single bytes (5, 4, 3 first).
        s.pixels = {1, 2, 3, 2, 3, 4, 3, 4, 5};
        return tk::BuildBmp(s);
    }
    // gtest builds a new fixture object for each test, so no test sees files that another one
    // wrote.
    tk::TempGameDir game_;
};

// Converting to 24 bits depends on the alpha flag as well as the format: slots without alpha end
// as F, slots with alpha as T, and palette images stay B.
TEST_F(Slots, ConvertAllTo24Bits) {
    dsptest::SolidSlot(1, IMG_FORMAT_B, 2, 2, 10, 20, 30);
    dsptest::SolidSlot(2, IMG_FORMAT_H, 2, 2, 80, 160, 240);
    dsptest::SolidSlot(3, IMG_FORMAT_H, 2, 2, 80, 160, 240);
    DSP_SlotRecord(3)->alpha = 1;
    IMG_CreateH(&DSP_SlotRecord(3)->h, 2, 2, 1);
    dsptest::SolidSlot(4, IMG_FORMAT_F, 2, 2, 1, 2, 3);
    dsptest::SolidSlot(5, IMG_FORMAT_T, 2, 2, 1, 2, 3);
    DSP_SlotRecord(5)->alpha = 1;
    dsptest::SolidSlot(6, IMG_FORMAT_T, 2, 2, 7, 8, 9);
    ClearDebug();
    EXPECT_EQ(DSP_ConvertBmpAll(2), 1);
    EXPECT_NE(Debug().find("24BITに変換成功\n"), std::string::npos);
    // Indexed by slot number, so entry 0 is padding. Slots 3 and 5 carry alpha and end as T, while
    // slot 6, a T without alpha, drops to F.
    const int32_t want[] = {0,           IMG_FORMAT_B, IMG_FORMAT_F, IMG_FORMAT_T, IMG_FORMAT_F, IMG_FORMAT_T,
                            IMG_FORMAT_F};
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(DSP_GetBmpFormat(i), want[i]) << i;
    EXPECT_NE(DSP_SlotRecord(2)->f.pixels, nullptr);
    // The 16-bit image is gone after conversion; a slot holds pixels only in the member that
    // matches its format.
    EXPECT_EQ(DSP_SlotRecord(2)->h.pixels, nullptr);
    EXPECT_EQ(DSP_SlotRecord(6)->f.pixels[0], 7);
    EXPECT_NE(DSP_SlotRecord(5)->t.pixels, nullptr);

    // A slot without pixels fails and keeps its format.
    DSP_CreateBmp(7, IMG_FORMAT_H, 0, 0);
    ClearDebug();
    // One failing slot turns the result for the whole run into 0, and the success line is not
    // logged.
    EXPECT_EQ(DSP_ConvertBmpAll(2), 0);
    EXPECT_NE(Debug().find("変換失敗[7]\n"), std::string::npos);
    EXPECT_EQ(Debug().find("BITに変換成功"), std::string::npos);
    EXPECT_EQ(DSP_GetBmpFormat(7), IMG_FORMAT_H);
    EXPECT_EQ(DSP_ConvertBmp(8, 2), 0); // free slot
    // Slot 4 holds a proper 24-bit image, so the refusal comes from the target 0 and not from the
    // source.
    EXPECT_EQ(DSP_ConvertBmp(4, 0), 0);
}

TEST_F(Slots, CopiesBetweenSlots) {
    dsptest::SolidSlot(1, IMG_FORMAT_F, 3, 2, 5, 6, 7);
    // Trim and logical size are set to values unlike the 3 x 2 image, so the check below shows
    // they are copied from the record and not worked out from the pixels.
    DSP_SlotRecord(1)->trimX = 4;
    DSP_SlotRecord(1)->logicalW = 40;
    DSP_CopyBmp(2, 1);
    const BmpSlot* d = DSP_SlotRecord(2);
    EXPECT_EQ((std::vector<int32_t>{d->used, d->format, d->trimX, d->logicalW, d->f.width}),
              (std::vector<int32_t>{1, IMG_FORMAT_F, 4, 40, 3}));
    EXPECT_NE(d->f.pixels, DSP_SlotRecord(1)->f.pixels);
    ClearDebug();
    // Slot 9 is free. The copy logs this and leaves the destination free too.
    DSP_CopyBmp(3, 9);
    EXPECT_NE(Debug().find("ソースの無い画像コピーを実行しました"), std::string::npos);
    EXPECT_EQ(DSP_IsBmp(3), 0);

    // With tone from an 8-bit source: a deep copy with its palette toned.
    dsptest::SolidSlot(4, IMG_FORMAT_B, 2, 2, 100, 100, 100);
    DSP_CopyBmpTone(5, 4, nullptr, 256, 255, 128, 0);
    const BmpSlot* t = DSP_SlotRecord(5);
    ASSERT_NE(t->b.pixels, nullptr);
    EXPECT_NE(t->b.pixels, DSP_SlotRecord(4)->b.pixels);
    // Bytes 4 to 6 are B, G, R of palette entry 1, all 100 in the source. Blue at level 0 gives 0,
    // green at 128 stays 100, and red at 255 goes up to 255.
    EXPECT_EQ((std::vector<int>{t->b.palette[4], t->b.palette[5], t->b.palette[6]}),
              (std::vector<int>{0, 100, 255}));
    // The source palette must keep its 100, which fails if both slots share one palette.
    EXPECT_EQ(DSP_SlotRecord(4)->b.palette[4], 100);

    // With tone from a 24-bit source: drawn through the brightness.
    DSP_CopyBmpTone(6, 1, nullptr, 256, 0, 128, 128);
    // The source pixel is 5, 6, 7. Blue at the neutral 128 stays 5, and red at level 0 turns 7
    // into 0.
    EXPECT_EQ((std::vector<int>{DSP_SlotRecord(6)->f.pixels[0], DSP_SlotRecord(6)->f.pixels[2]}),
              (std::vector<int>{5, 0}));
}

TEST_F(Slots, RestoreCopiesTheCallersPixels) {
    BmpSlot saved;
    saved.used = 1;
    saved.format = IMG_FORMAT_F;
    saved.logicalW = 2;
    saved.logicalH = 1;
    IMG_CreateF(&saved.f, 2, 1);
    saved.f.pixels[0] = 42;
    // The record belongs to the caller, so the slot must take its own copy of the pixels; the
    // pointer checks here and for the 8-bit record prove it.
    DSP_RestoreBmp(3, saved);
    EXPECT_EQ(DSP_SlotRecord(3)->f.pixels[0], 42);
    EXPECT_NE(DSP_SlotRecord(3)->f.pixels, saved.f.pixels);
    BmpSlot saved8;
    saved8.used = 1;
    saved8.format = IMG_FORMAT_B;
    IMG_CreateB(&saved8.b, 2, 2, 0);
    saved8.b.pixels[3] = 9;
    DSP_RestoreBmp(4, saved8);
    EXPECT_EQ(DSP_SlotRecord(4)->b.pixels[3], 9);
    EXPECT_NE(DSP_SlotRecord(4)->b.pixels, saved8.b.pixels);
    for (const int32_t format : {IMG_FORMAT_H, IMG_FORMAT_T}) {
        BmpSlot rec;
        rec.used = 1;
        rec.format = format;
        if (format == IMG_FORMAT_H) {
            IMG_CreateH(&rec.h, 2, 1, 1);
            rec.h.pixels[1] = 0x1234;
        } else {
            IMG_CreateT(&rec.t, 2, 1);
            rec.t.pixels[5] = 77;
        }
        DSP_RestoreBmp(5, rec);
        const BmpSlot* d = DSP_SlotRecord(5);
        if (format == IMG_FORMAT_H) {
            EXPECT_EQ(d->h.pixels[1], 0x1234);
            // The record's alpha flag is not set, and the restored slot has no alpha plane even
            // though the image was created with the last argument 1.
            EXPECT_EQ(d->h.alpha, nullptr);
        } else {
            EXPECT_EQ(d->t.pixels[5], 77);
        }
    }
}

TEST_F(Slots, LoadExNeutralIsLoadAndFlagsMirror) {
    Put("s.bmp", Strip24());
    ASSERT_EQ(DSP_LoadBmp(1, 2, "s.bmp", nullptr, 256, nullptr), 1);
    // Levels of 128 with mode 0 and flags 0 change nothing, so both loads must agree in all 9
    // bytes.
    ASSERT_EQ(DSP_LoadBmpEx(2, 2, "s.bmp", nullptr, 256, 128, 128, 128, 0, 0, nullptr), 1);
    const BmpSlot* a = DSP_SlotRecord(1);
    const BmpSlot* b = DSP_SlotRecord(2);
    EXPECT_EQ(std::vector<uint8_t>(a->f.pixels, a->f.pixels + 9),
              std::vector<uint8_t>(b->f.pixels, b->f.pixels + 9));
    ASSERT_EQ(DSP_LoadBmpEx(3, 2, "s.bmp", nullptr, 256, 128, 128, 128, 0, 0x10, nullptr), 1);
    const BmpSlot* m = DSP_SlotRecord(3);
    // The pixels swap places while the bytes inside each keep their order: 1,2,3 | 2,3,4 | 3,4,5
    // becomes 3,4,5 | 2,3,4 | 1,2,3.
    EXPECT_EQ(std::vector<uint8_t>(m->f.pixels, m->f.pixels + 9),
              (std::vector<uint8_t>{3, 4, 5, 2, 3, 4, 1, 2, 3}));
    EXPECT_EQ((std::vector<int32_t>{m->used, m->format, m->logicalW}), (std::vector<int32_t>{1, 2, 3}));
    // A missing file: 0, and the slot unchanged for the Ex form, free for the plain one.
    EXPECT_EQ(DSP_LoadBmpEx(3, 2, "missing.bmp", nullptr, 256, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(DSP_IsBmp(3), 1);
    EXPECT_EQ(DSP_LoadBmp(3, 2, "missing.bmp", nullptr, 256, nullptr), 0);
    EXPECT_EQ(DSP_IsBmp(3), 0);
}

TEST_F(Slots, ThirtyTwoBitLoadsArePremultipliedWhateverTheFormatArgument) {
    tk::BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bits = 32;
    s.pixels = {200, 100, 50, 128, 255, 255, 255, 255};
    Put("a.bmp", tk::BuildBmp(s));
    for (const int32_t format : {3, 2}) {
        ASSERT_EQ(DSP_LoadBmp(1, format, "a.bmp", nullptr, 256, nullptr), 1);
        const BmpSlot* t = DSP_SlotRecord(1);
        ASSERT_EQ(t->format, IMG_FORMAT_T);
        // The values fit colour * alpha / 256 rounded down: 200 * 128 / 256 = 100, and 255 * 255 /
        // 256 = 254, so even opaque white loses one step. Alpha itself is kept.
        EXPECT_EQ(std::vector<uint8_t>(t->t.pixels, t->t.pixels + 8),
                  (std::vector<uint8_t>{100, 50, 25, 128, 254, 254, 254, 255}))
            << format;
    }
}

TEST_F(Slots, BufCopyIsMadeOnceAndNeverOverwritten) {
    Put("s.bmp", Strip24());
    ASSERT_EQ(DSP_LoadBmp(1, 2, "s.bmp", nullptr, 256, nullptr), 1);
    EXPECT_FALSE(plat::DirectoryExists("grp/buf")); // no folder is created
    ASSERT_TRUE(plat::CreateDirectory("grp/buf"));
    // The same load as before, but now the "buf" folder exists, so a byte-for-byte copy of the
    // file is written there.
    ASSERT_EQ(DSP_LoadBmp(1, 2, "s.bmp", nullptr, 256, nullptr), 1);
    const std::string first = game_.ReadFile("game/grp/buf/s.bmp");
    EXPECT_EQ(first, game_.ReadFile("game/grp/s.bmp"));
    tk::BmpSpec other;
    other.width = 1;
    other.height = 1;
    // The source is replaced by a different picture of the same name; the next load must leave the
    // older copy in "buf" as it was.
    Put("s.bmp", tk::BuildBmp(other));
    ASSERT_EQ(DSP_LoadBmp(1, 2, "s.bmp", nullptr, 256, nullptr), 1);
    EXPECT_EQ(game_.ReadFile("game/grp/buf/s.bmp"), first);
    // With a folder of its own, the copy goes below that folder.
    ASSERT_TRUE(game_.WriteFile("game/ev/e.bmp", Strip24()));
    ASSERT_TRUE(plat::CreateDirectory("ev/buf"));
    ASSERT_EQ(DSP_LoadBmp(2, 2, "e.bmp", nullptr, 256, "ev"), 1);
    EXPECT_TRUE(plat::FileExists("ev/buf/e.bmp"));
}

TEST_F(Slots, OneCaptureSlot) {
    BmpF screen;
    IMG_CreateF(&screen, 8, 8);
    std::memset(screen.pixels, 33, IMG_SizeF(&screen));
    DSP_CaptureScreen(1, 24);
    // The second request replaces the first, so only slot 2 is pending.
    DSP_CaptureScreen(2, 24);
    EXPECT_EQ(DSP_PendingCapture(), 2);
    // The slot already has an image, but it is still black: the request only reserves it, and the
    // screen is copied during DSP_RenderFrame.
    EXPECT_EQ(dsptest::PixelF(DSP_SlotRecord(2)->f, 0, 0)[0], 0);
    DSP_RenderFrame(&screen, 24, 0, 0, 1);
    EXPECT_EQ(dsptest::PixelF(DSP_SlotRecord(2)->f, 0, 0)[0], 33);
    EXPECT_EQ(dsptest::PixelF(DSP_SlotRecord(1)->f, 0, 0)[0], 0);
}

TEST_F(Slots, BoundSlotsNeverFreeTheirOwnersPixels) {
    std::vector<uint8_t> pixels(4 * 4 * 3, 61);
    Put("s.bmp", Strip24());
    using Op = void (*)(int32_t);
    // Each operation replaces or drops what the slot holds, and so reaches the point where the old
    // pixels would be released. The lambdas capture nothing, which lets them convert to the plain
    // function pointer Op.
    const std::pair<const char*, Op> ops[] = {
        {"reset", [](int32_t s) { DSP_ResetBmp(s); }},
        {"convert", [](int32_t s) { EXPECT_EQ(DSP_ConvertBmp(s, 3), 1); }},
        {"load", [](int32_t s) { EXPECT_EQ(DSP_LoadBmp(s, 2, "s.bmp", nullptr, 256, nullptr), 1); }},
        {"copy",
         [](int32_t s) {
             dsptest::SolidSlot(9, IMG_FORMAT_F, 1, 1, 0, 0, 0);
             DSP_CopyBmp(s, 9);
         }},
        {"create", [](int32_t s) { DSP_CreateBmp(s, IMG_FORMAT_F, 2, 2); }},
        {"rebind", [](int32_t s) { DSP_BindBmp(s, nullptr, 0, 0, 24, nullptr); }},
    };
    for (const auto& [name, op] : ops) {
        // Bound afresh for each operation, because the one before has removed the binding.
        DSP_BindBmp(1, pixels.data(), 4, 4, 24, nullptr);
        const BmpSlot* s = DSP_SlotRecord(1);
        ASSERT_EQ(s->f.pixels, pixels.data());
        EXPECT_TRUE(s->f.borrowed);
        op(1);
        EXPECT_NE(DSP_SlotRecord(1)->f.pixels, pixels.data()) << name;
        // The vector still owns its memory and must be readable and unchanged after the slot has
        // let go of it.
        EXPECT_EQ(pixels[0], 61) << name;
    }
    // Bound depths.
    std::vector<uint16_t> h(4);
    DSP_BindBmp(2, h.data(), 2, 2, 16, nullptr);
    EXPECT_EQ(DSP_GetBmpFormat(2), IMG_FORMAT_H);
    // The palette takes 1024 bytes, 256 entries of 4, and the slot points at the caller's array
    // instead of copying it.
    std::vector<uint8_t> b(4), pal(1024);
    DSP_BindBmp(3, b.data(), 2, 2, 8, pal.data());
    EXPECT_EQ(DSP_GetBmpFormat(3), IMG_FORMAT_B);
    EXPECT_EQ(DSP_SlotRecord(3)->b.palette, pal.data());
    // Slots 2 and 3 point into vectors local to this test, so the bindings are dropped before
    // those vectors are destroyed.
    DSP_ResetBmpAll();
}

TEST_F(Slots, ScreenRecordForgetsPixelsThatGoAway) {
    // A frame rendered into a slot leaves the screen record on that slot's pixels; resetting the slot must
    // not leave a copy of the screen reading freed memory.
    DSP_RenderToBmp(4, 24);
    EXPECT_EQ(DSP_ScreenSlot()->f.pixels, DSP_SlotRecord(4)->f.pixels);
    DSP_ResetBmp(4);
    EXPECT_EQ(DSP_ScreenSlot()->f.pixels, nullptr);
    ClearDebug();
    // Source -1 means the screen record. Its pixels are now null, so the copy leaves slot 5 free.
    DSP_CopyBmp(5, -1);
    EXPECT_EQ(DSP_IsBmp(5), 0);
    // Copying the screen into the slot that holds it changes nothing.
    DSP_RenderToBmp(6, 24);
    uint8_t* before = DSP_SlotRecord(6)->f.pixels;
    DSP_CopyBmp(6, -1);
    // Source and destination share one buffer here, so freeing the destination first would destroy
    // the source; the unchanged pointer shows that this does not happen.
    EXPECT_EQ(DSP_SlotRecord(6)->f.pixels, before);
}

} // namespace

namespace {

TEST_F(Slots, ATonedMirroredEightBitLoadKeepsTheIndicesUnderATonedPalette) {
    // A true-colour desktop has no game-palette tables: the brightness goes into the palette.
    tk::BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bits = 8;
    // The three channels follow different curves, so a brightness level applied to the wrong
    // channel shows up.
    for (int i = 0; i < 256; i++)
        s.palette.insert(s.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    s.pixels = {1, 2, 3, 4, 5, 6};
    Put("p.bmp", tk::BuildBmp(s));
    ASSERT_EQ(DSP_LoadBmpEx(4, 0, "p.bmp", nullptr, 256, 200, 90, 30, 0, 0x10, nullptr), 1);
    const BmpSlot* m = DSP_SlotRecord(4);
    ASSERT_EQ(m->format, IMG_FORMAT_B);
    // Each row is reversed on its own and the rows stay in order. The numbers are palette indices,
    // so toning must not alter them.
    EXPECT_EQ(std::vector<uint8_t>(m->b.pixels, m->b.pixels + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    for (const int i : {0, 3, 128, 255}) {
        // The levels arrive as R 200, G 90, B 30 but the palette is stored B, G, R. For i = 3 the
        // file's entry is 3, 252, 1, looked up in the tables for 30, 90 and 200 in turn.
        EXPECT_EQ(m->b.palette[4 * i], DrwTables->LightTable[30][i]) << i;
        EXPECT_EQ(m->b.palette[4 * i + 1], DrwTables->LightTable[90][255 - i]) << i;
        EXPECT_EQ(m->b.palette[4 * i + 2], DrwTables->LightTable[200][i / 2]) << i;
    }
    EXPECT_EQ(Debug().find("未実装"), std::string::npos);
}

} // namespace

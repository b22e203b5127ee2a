// The demo's data: the window pictures and fonts land in the slots the message window draws from, and the
// game folder holds every file under the name and in the format the engine looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/text/fnt.h"
#include "engine/script/text/glyphmap.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_select.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/message/mes_update.h"
#include "engine/shell/services/config.h"
#include "engine/shell/images/img.h"
#include "engine/shell/images/imgsave.h"
#include "engine/shell/services/input.h"
#include "engine/shell/datafiles/pak.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "platform/codepage/codepage.h"
#include "platform/host/host.h"
#include "platform/system/files.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/platform/tempdir.h"

namespace {

class DemoData : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        for (const char* sub : {"game/grp", "game/fon", "game/sdt"}) ASSERT_TRUE(game.MakeDir(sub));
        ASSERT_TRUE(DEMO_WriteWindowPictures(game.GameDir()));
        DRW_InitBlendTables();
        DSP_ResetAll();
        FNT_ReleaseAll();
        FNT_SetFontArchive("fon");
        LNG_SetScriptArchive("sdt");
        LNG_ResetCommandHandlers();
        LNG_ClearOpFlags();
    }
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        LNG_ClearOpFlags();
        MES_ResetSelect();
        MES_ClearAll();
        FNT_ReleaseAll();
        DSP_ResetAll();
        tk::ResetScene();
    }
    tk::TempGameDir game;
    LangContext ctx;
};

TEST_F(DemoData, WindowPicturesAndFontsLoadWhereTheWindowDrawsFrom) {
    ASSERT_TRUE(DEMO_WriteFonts(game.GameDir()));
    MES_Init();
    struct Picture {
        int32_t slot, format, width, height;
    };
    const Picture pictures[] = {
        {182, 3, 30, 600},  // the bar behind the buttons
        {183, 3, 88, 263},  // four looks of 22 pixels, rows down to the slider knob
        {186, 0, 1200, 40}, // 30 cells of 40 x 40
        {187, 0, 1200, 40},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.slot);
        ASSERT_EQ(DSP_IsBmp(p.slot), 1);
        EXPECT_EQ(DSP_GetBmpFormat(p.slot), p.format);
        int32_t w = 0, h = 0;
        DSP_GetBmpSize(p.slot, &w, &h);
        EXPECT_EQ(w, p.width);
        EXPECT_EQ(h, p.height);
    }
    FNT_LoadFont(16, 0);
    FNT_LoadFont(34, 0);
    EXPECT_EQ(FNT_Slot(0).size, 16);
    EXPECT_EQ(FNT_Slot(0).outline, 1);
    EXPECT_EQ(FNT_Slot(1).size, 34);
    EXPECT_EQ(FNT_Slot(1).outline, 2);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());

    // Three choices under a one-line message, revealed and drawn in the size-34 font onto the frame.
    DSP_SetText(4, 26, 34, 1, "%s", "Where to?");
    DSP_SetTextBox(4, 48, 50, 20, 4);
    for (const char* text : {"The park", "The sea", "Stay home"}) MES_AddSelect(text, -1, 0, 0);
    MES_StartSelect();
    for (int frame = 0; frame < 200 && !MES_IsSelectIdle(); ++frame) MES_UpdateSelect();
    ASSERT_EQ(MES_IsSelectIdle(), 1);
    BmpF frame{};
    ASSERT_TRUE(IMG_CreateF(&frame, DSP_SCREEN_W, DSP_SCREEN_H));
    DSP_RenderFrame(&frame, 24, 0, 0, 0);
    if (const char* dir = std::getenv("ORR_SCENE_FRAMES"))
        IMG_SaveBmpF((std::string(dir) + "/demo_choices.bmp").c_str(), &frame);
    auto lit = [&frame](int32_t x0, int32_t y0, int32_t w, int32_t h) {
        int n = 0;
        for (int32_t y = y0; y < y0 + h; ++y)
            for (int32_t x = x0; x < x0 + w; ++x) {
                const uint8_t* p = frame.pixels + (size_t(y) * size_t(frame.width) + size_t(x)) * 3;
                n += p[0] + p[1] + p[2] > 96 ? 1 : 0;
            }
        return n;
    };
    for (int32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        int32_t x, y, w, h;
        ASSERT_EQ(SYS_GetHitAreaRect(0, 16 + n, &x, &y, &w, &h), 1);
        EXPECT_GT(lit(x, y, 34, h), 34) << "the full-width digit";
        EXPECT_GT(lit(x + 68, y, w - 68, h), 68) << "the entry's text";
        EXPECT_EQ(lit(x + w + 34, y, 68, h), 0) << "nothing right of the entry";
    }
    IMG_FreeF(&frame);
}

// The demo's fonts come from the font tool's generator: a demo line laid out at the engine's half-width
// advance has every letter whole inside its own cell, so no two letters overlap; the full-width letters of
// the hero's name are drawn, and a character the demo does not use is an empty glyph.
TEST_F(DemoData, TheGeneratedFontsKeepEveryLetterOfALineInItsOwnCell) {
    ASSERT_TRUE(DEMO_WriteFonts(game.GameDir()));
    for (const std::pair<int, int>& font :
         {std::pair{16, 0}, std::pair{34, 0}, std::pair{16, 1}, std::pair{34, 2}}) {
        const int size = font.first, outline = font.second; // named, not bound: the lambdas below take them
        SCOPED_TRACE(std::to_string(size) + (outline ? " outline" : ""));
        char name[32];
        std::snprintf(name, sizeof name, "game/fon/font%02d.%s0", size, outline ? "fk" : "fd");
        const auto read = plat::ReadWholeFile(game.Join(name));
        ASSERT_TRUE(read);
        const std::vector<uint8_t>& data = *read;
        ASSERT_EQ(int64_t(data.size()), FNT_FileSize(size, outline));
        const int rows = FNT_FullCellSize(size, outline), row = FNT_HalfRowBytes(size, outline);
        const int shown = FNT_HalfCellWidth(size, outline);
        // Ink columns of a half-width glyph, [left, right); left > right when it has none.
        auto ink = [&](char ch, int* left, int* right) {
            const int64_t at = FNT_HalfGlyphOffset(size, outline, FNT_HalfGlyphNo(uint8_t(ch)));
            *left = row * 2, *right = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < row * 2; ++x)
                    if ((data[size_t(at + y * row + x / 2)] >> (x % 2 * 4)) & 15) {
                        *left = std::min(*left, x);
                        *right = std::max(*right, x + 1);
                    }
        };
        const std::string line = "Good morning  the first day of spring is here";
        int previousRight = -1;
        for (size_t i = 0; i < line.size(); ++i) {
            int left = 0, right = 0;
            ink(line[i], &left, &right);
            if (line[i] == ' ') {
                EXPECT_GT(left, right) << "ink in the space";
                continue;
            }
            ASSERT_LT(left, right) << "no ink for '" << line[i] << "'";
            EXPECT_LE(right, shown) << "'" << line[i] << "' reaches past its cell";
            const int x = int(i) * shown; // where the engine puts it
            EXPECT_GT(x + left, previousRight - 1) << "'" << line[i] << "' overlaps the letter before it";
            previousRight = x + right;
        }
        // The hero's name is full-width; a character no demo text uses is left empty.
        auto fullInk = [&](const char* utf8) {
            const std::string gbk = plat::cp::FromUtf8(plat::cp::CodePage::k936, utf8);
            const int g = FNT_FullGlyphNo(uint16_t(uint8_t(gbk[0]) << 8 | uint8_t(gbk[1])));
            const int64_t at = FNT_FullGlyphOffset(size, outline, g);
            int n = 0;
            for (int64_t b = 0; b < FNT_FullGlyphBytes(size, outline); ++b) n += data[size_t(at + b)] != 0;
            return n;
        };
        EXPECT_GT(fullInk("Ｐ"), 0);
        EXPECT_GT(fullInk("ａ"), 0);
        EXPECT_EQ(fullInk("测"), 0);
    }
}

// The folder DEMO_WriteGame writes: every picture under the name the engine builds for it, in the format
// and size it is drawn at, the event scripts and the sound archives' members.
TEST_F(DemoData, GameFolderHoldsWhatTheEngineLooksFor) {
    const std::string root = "demo"; // below the current folder, made by the writer
    ASSERT_TRUE(DEMO_WriteGame(root));
    struct Picture {
        const char* folder;
        const char* name;
        int32_t format;
    };
    const Picture pictures[] = {
        {"bak", "b000000.bmp", IMG_FORMAT_F},   // a new game's first background
        {"bak", "b010000.bmp", IMG_FORMAT_F},   // kDemoMorningBack
        {"bak", "b020000.bmp", IMG_FORMAT_F},   // kDemoIntervalBack
        {"grp", "c00100001.tga", IMG_FORMAT_T}, // character 1, pose 1
        {"grp", "c00100002.tga", IMG_FORMAT_T}, // pose 2
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::string folder = root + "/" + p.folder;
        ASSERT_EQ(DSP_LoadBmp(200, p.format, p.name, nullptr, 256, folder.c_str()), 1);
        EXPECT_EQ(DSP_GetBmpFormat(200), p.format);
        int32_t w = 0, h = 0;
        DSP_GetBmpSize(200, &w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
    }
    for (const char* script : {kDemoMorningScript, kDemoIntervalScript})
        EXPECT_TRUE(plat::FileExists(root + "/sdt/" + script)) << script;
    for (const char* font : {"font16.fd0", "font16.fk0", "font34.fd0", "font34.fk0"})
        EXPECT_TRUE(plat::FileExists(root + "/fon/" + font)) << font;
    PakArchive archive;
    struct Member {
        const char* pak;
        const char* name;
    };
    const Member members[] = {
        {"bgm", "BGM_000_a.ogg"},
        {"bgm", "BGM_000_b.ogg"},
        {"voice", "0001_001.ogg"},          // "SV" of character 1, number 1
        {"voice", "K010301000_002001.ogg"}, // the volume dialog's voice test
        {"se", "SE_9002.wav"},
        {"se", "SE_9104.wav"},
        {"se", "SE_9108.wav"},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        const int volume = archive.Open((root + "/" + m.pak).c_str());
        ASSERT_GE(volume, 0);
        EXPECT_GE(archive.Find(volume, m.name, 0), 0);
    }
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

} // namespace

// The demo's data: the window pictures and fonts land in the slots the message window draws from, and the
// game folder holds every file under the name and in the format the engine looks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/text/fnt.h"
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
#include "platform/host/host.h"
#include "platform/system/files.h"
#include "testkit/tempdir.h"

namespace {

class DemoData : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::host::ClearBoxScript();
        for (const char* sub : {"game/grp", "game/fon", "game/sdt"}) ASSERT_TRUE(game.MakeDir(sub));
        ASSERT_TRUE(DEMO_WriteWindowPictures(game.GameDir()));
        DRW_InitBlendTables();
        DSP_ResetAll();
        FNT_ReleaseAll();
        FNT_SetFontArchive("fon");
        LNG_SetScriptArchive("sdt");
        LNG_ResetCommandHandlers();
        LNG_ClearOpFlags();
        SYS_ResetSysSave();
        savedConfig_ = SysConfig;
        savedPlay_ = Play;
    }
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        LNG_ClearOpFlags();
        SYS_ResetSysSave();
        GameInput = GameInputT{};
        SysConfig = savedConfig_;
        Play = savedPlay_;
        MES_ResetSelect();
        MES_ClearAll();
        FNT_ReleaseAll();
        DSP_ResetAll();
    }
    testkit::TempGameDir game;
    LangContext ctx;
    SysConfigT savedConfig_;
    PlaySwitches savedPlay_;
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

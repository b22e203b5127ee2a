// The demo's message data: the window pictures and fonts land in the slots the message window draws from,
// and the start script greets the hero by name, offers three choices and answers each pick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "engine/display/dsp.h"
#include "engine/display/tables.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/fnt.h"
#include "engine/script/lng.h"
#include "engine/script/mes_select.h"
#include "engine/script/mes_text.h"
#include "engine/script/mes_update.h"
#include "engine/shell/config.h"
#include "engine/shell/img.h"
#include "engine/shell/imgsave.h"
#include "engine/shell/input.h"
#include "engine/shell/state.h"
#include "engine/shell/syssave.h"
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
        ASSERT_TRUE(DEMO_WriteScripts(game.GameDir()));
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

// The backlog's entries, oldest first.
std::vector<std::string> Backlog() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < MessageLog.count; ++i)
        out.push_back(MessageLog.text[(MessageLog.writeIndex - MessageLog.count + i + kBackLogEntries) %
                                      kBackLogEntries]);
    return out;
}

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

// Runs the start script with the message steps of the main game's frame, skip mode on, pressing the digit
// while the choices wait for input.
TEST_F(DemoData, StartScriptAnswersEachOfTheThreeChoices) {
    const std::string names = "\xA3\xD0\xA3\xE1\xA3\xEC\xA3\xF3\xA3\xF4\xA3\xEF "
                              "\xA3\xCA\xA3\xE1\xA3\xF2\xA3\xF6\xA3\xE5\xA3\xEC";
    const std::string nick = "\xA3\xC5\xA3\xFA\xA3\xED\xA3\xEF";
    const char* answers[] = {"Then off to the park", "The sea it is", "A quiet day at home"};
    for (int digit = 1; digit <= 3; ++digit) {
        SCOPED_TRACE(digit);
        MES_ClearAll();
        MES_ResetMessageControl();
        MES_ResetHeroNames();
        MES_Init();
        SysConfig.msg_cut_optin = 1;
        Play.skip_mode = 1;
        LNG_BindContext(&ctx);
        ASSERT_EQ(LNG_LoadScript("EV_0301MORNING.sdt"), 1);
        int choicesSeen = 0, picked = -1;
        for (int frame = 0; frame < 400 && std::strcmp(LNG_LoadedFileName(), "EV_0301NOON.sdt") != 0;
             ++frame) {
            GameInput = GameInputT{};
            if (MES_IsSelecting() && MES_IsSelectIdle()) {
                choicesSeen = Selection.count;
                GameInput.digit[digit] = 1;
            }
            picked = ctx.reg[3];
            LNG_RunFrame(&ctx);
            MES_Update();
            MES_UpdateHalfTone();
            MES_UpdateTexts();
            MES_UpdateMessageBox();
            MES_UpdateSelect();
        }
        EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301NOON.sdt");
        EXPECT_EQ(choicesSeen, 3);
        EXPECT_EQ(picked, digit - 1);
        const std::vector<std::string> lines = Backlog();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_NE(lines[0].find(names), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("<C2coloured>"), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find("<Rruby|small text>"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find(nick), std::string::npos) << lines[2];
        EXPECT_NE(lines[2].find("  pick one of the three"), std::string::npos) << lines[2]; // the added part
        EXPECT_NE(lines[3].find(answers[digit - 1]), std::string::npos) << lines[3];
    }
}

TEST_F(DemoData, DamagedCopyOfTheStartScriptIsRefused) {
    LNG_BindContext(&ctx);
    EXPECT_EQ(LNG_LoadScript("EV_0301BROKEN.sdt"), 0);
    const auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "スクリプトファイルではありません。");
}

} // namespace

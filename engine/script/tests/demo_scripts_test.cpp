// The demo's scripts run through the machine and the message control as the engine runs them, with skip
// mode on and the digit 1 pressed while a choice list shows: messages in order, the chain into the second
// script, the choice, and the damaged copy refused with a warning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/message/mes_update.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/state.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/services/syssave.h"
#include "platform/codepage/codepage.h"
#include "testkit/engine/sdt_samples.h"
#include "testkit/platform/tempdir.h"

namespace {

class DemoScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        ASSERT_TRUE(game.MakeDir("game/sdt"));
        ASSERT_TRUE(tk::DemoStartScript().WriteFile(game.Join("game/sdt/EV_0301MORNING.sdt")));
        ASSERT_TRUE(tk::DemoNextScript().WriteFile(game.Join("game/sdt/EV_0301NOON.sdt")));
        LNG_BindContext(&ctx);
    }
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        tk::ResetScene();
    }
    // One frame of the script and the message steps in the main game's order; the first entry is picked
    // while choices show.
    void Frame() {
        std::memset(&GameInput, 0, sizeof GameInput);
        if (MES_IsSelecting()) GameInput.digit[1] = 1;
        LNG_RunFrame(&ctx);
        MES_Update();
        MES_UpdateHalfTone();
        MES_UpdateTexts();
        MES_UpdateMessageBox();
        MES_UpdateSelect();
    }
    tk::TempGameDir game;
    LangContext ctx;
};

// The backlog's entries, oldest first, as UTF-8.
std::vector<std::string> MessageLines() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < MessageLog.count; i++) {
        const int32_t entry =
            (MessageLog.writeIndex - MessageLog.count + i + kBackLogEntries) % kBackLogEntries;
        out.push_back(plat::cp::ToUtf8(plat::cp::CodePage::k936, MessageLog.text[entry]));
    }
    return out;
}

TEST_F(DemoScripts, ShowTheirLinesInOrderChainAndTakeTheFirstChoice) {
    ASSERT_EQ(LNG_LoadScript("EV_0301MORNING.sdt"), 1);
    SysConfig.msg_cut_optin = 1;
    Play.skip_mode = 1;
    for (int frame = 0; frame < 400; frame++) Frame();
    EXPECT_EQ(MessageLines(),
              (std::vector<std::string>{"早上好。这是演示脚本的第一行。", "今天天气很好，我们出去走走吧。",
                                        "接下来读入下一个脚本。", "这是第二个脚本。你想去哪里？",
                                        "你选择了去公园。", "演示到此结束。寄存器会继续计数。"}));
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301NOON.sdt");
    EXPECT_EQ(ctx.reg[3], 0);
    EXPECT_GT(ctx.reg[1], 0); // counting on
    EXPECT_EQ(ScriptFlags[5], 1);
    EXPECT_EQ(ScriptFlags[6], 1);
    EXPECT_TRUE(scripttest::Boxes().empty());
}

TEST_F(DemoScripts, DamagedCopyIsRefusedWithAWarning) {
    std::vector<uint8_t> cut = tk::DemoStartScript().Build();
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(game.WriteFile("game/sdt/EV_0301BROKEN.sdt", cut));
    EXPECT_EQ(LNG_LoadScript("EV_0301BROKEN.sdt"), 0);
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(scripttest::Boxes(), std::vector<std::string>{"スクリプトファイルではありません。"});
    LNG_RunFrame(&ctx); // nothing runs, nothing breaks
}

} // namespace

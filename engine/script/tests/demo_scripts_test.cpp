// The demo's scripts run through the machine as the engine runs them: messages in order, the chain into
// the second script, the choice, and the damaged copy refused with a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/cmd_dispatch.h"
#include "engine/script/lng.h"
#include "engine/script/tests/script_fixture.h"
#include "engine/shell/syssave.h"
#include "platform/system/debug.h"
#include "testkit/sdt_samples.h"
#include "testkit/tempdir.h"

namespace {

class DemoScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::host::ClearBoxScript();
        LNG_ResetCommandHandlers();
        LNG_ClearOpFlags();
        SYS_ResetSysSave();
        ASSERT_TRUE(game.MakeDir("game/sdt"));
        ASSERT_TRUE(testkit::DemoStartScript().WriteFile(game.Join("game/sdt/EV_0301MORNING.sdt")));
        ASSERT_TRUE(testkit::DemoNextScript().WriteFile(game.Join("game/sdt/EV_0301NOON.sdt")));
        LNG_SetScriptArchive("sdt");
        LNG_BindContext(&ctx);
    }
    void TearDown() override {
        LNG_ResetContext(&ctx);
        LNG_BindContext(nullptr);
        LNG_ClearOpFlags();
        SYS_ResetSysSave();
        ScriptFlags[5] = ScriptFlags[6] = 0;
    }
    testkit::TempGameDir game;
    LangContext ctx;
};

std::vector<std::string> MessageLines(const std::string& printed) {
    std::vector<std::string> out;
    const std::string mark = "MES_SetMessage(0) ";
    for (size_t at = printed.find(mark); at != std::string::npos; at = printed.find(mark, at + 1))
        out.push_back(printed.substr(at + mark.size(), printed.find('\n', at) - at - mark.size()));
    return out;
}

TEST_F(DemoScripts, ShowTheirLinesInOrderChainAndTakeTheFirstChoice) {
    ASSERT_EQ(LNG_LoadScript("EV_0301MORNING.sdt"), 1);
    plat::ScopedDebugCapture capture;
    for (int frame = 0; frame < 400; frame++) LNG_RunFrame(&ctx);
    EXPECT_EQ(MessageLines(capture.Text()),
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
    std::vector<uint8_t> cut = testkit::DemoStartScript().Build();
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(game.WriteFile("game/sdt/EV_0301BROKEN.sdt", cut));
    EXPECT_EQ(LNG_LoadScript("EV_0301BROKEN.sdt"), 0);
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(scripttest::Boxes(), std::vector<std::string>{"スクリプトファイルではありません。"});
    LNG_RunFrame(&ctx); // nothing runs, nothing breaks
}

} // namespace

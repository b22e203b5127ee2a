// The stand-in title and main game carry a script from the first frame to its end, and the main game's
// frames end the scene waits a script starts.
#include <string>

#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/lng.h"
#include "engine/shell/app.h"
#include "engine/shell/input.h"
#include "engine/shell/syssave.h"
#include "platform/input/input.h"
#include "testkit/sdt_samples.h"
#include "testkit/tempdir.h"

namespace {

using scenetest::SceneTest;

class MainGameTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        LNG_ClearOpFlags();
        SYS_ResetSysSave();
        ASSERT_TRUE(game.MakeDir("game/sdt"));
        ASSERT_TRUE(testkit::DemoStartScript().WriteFile(game.Join("game/sdt/EV_0301MORNING.sdt")));
        ASSERT_TRUE(testkit::DemoNextScript().WriteFile(game.Join("game/sdt/EV_0301NOON.sdt")));
        LNG_SetScriptArchive("sdt");
        savedMode_ = GameMode;
        plat::input::Reset();
        SYS_InitMouse(DSP_SCREEN_W, DSP_SCREEN_H);
        MenuBlockCount = 0;
        plat::input::FeedPointer(100, 580);
    }
    void TearDown() override {
        APP_StopScript();
        APP_SetScriptActive(0);
        GameMode = savedMode_;
        LNG_ClearOpFlags();
        SYS_ResetSysSave();
        ScriptFlags[5] = ScriptFlags[6] = 0;
        plat::input::Reset();
        SceneTest::TearDown();
    }
    // One pass of the engine's update: the polls, the script's frame, then the game mode's.
    static void Frame() {
        SYS_PollKeyboard(1);
        SYS_PollMouse(nullptr, 1);
        const int32_t result = APP_IsScriptActive() ? LNG_RunFrame(&MainContext) : 0;
        APP_DispatchMode(result);
    }
    testkit::TempGameDir game;
    int32_t savedMode_ = 0;
};

TEST_F(MainGameTest, TitleStartsTheFirstScriptAndTheMainGameRunsItThrough) {
    GameMode = 1;
    APP_SetScriptActive(1);
    Frame();
    EXPECT_EQ(GameMode, 3);
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301MORNING.sdt");
    // The scene waits of an event, all running while the script goes on.
    CHR_SetChar(1, 1, 1, 0, 1, 128, 256, 20);
    BAK_SetFade(0, 0, 0, 2);
    ASSERT_EQ(BAK_SetShake(7, 2, 2, 0, 256), 1);
    // The demo shows six lines across its two scripts, then counts on for ever; 400 frames are plenty
    // with the reader pressing Return and the digit 1 (the first choice) every 20 frames.
    plat::ScopedDebugCapture capture;
    for (int frame = 1; frame < 400; frame++) {
        const bool press = frame % 20 == 0;
        if (press) {
            plat::input::FeedKey(plat::input::vk::Return, true);
            plat::input::FeedKey(plat::input::vk::Digit0 + 1, true);
        }
        Frame();
        if (press) {
            plat::input::FeedKey(plat::input::vk::Return, false);
            plat::input::FeedKey(plat::input::vk::Digit0 + 1, false);
        }
    }
    // The message window holds the demo's last line, "演示到此结束。寄存器会继续计数。" in code page 936.
    EXPECT_STREQ(DSP_GetTextBuffer(4),
                 "\xD1\xDD\xCA\xBE\xB5\xBD\xB4\xCB\xBD\xE1\xCA\xF8\xA1\xA3\xBC\xC4\xB4\xE6"
                 "\xC6\xF7\xBB\xE1\xBC\xCC\xD0\xF8\xBC\xC6\xCA\xFD\xA1\xA3")
        << "the demo stopped on a wait";
    EXPECT_STREQ(LNG_LoadedFileName(), "EV_0301NOON.sdt");
    EXPECT_EQ(GameMode, 3);
    EXPECT_EQ(BAK_IsFading(), 0);
    EXPECT_EQ(BAK_IsShakeWaiting(), 0);
    EXPECT_EQ(CHR_IsCharsIdle(), 1);
    EXPECT_EQ(ScriptFlags[6], 1);
    EXPECT_GT(MainContext.reg[1], 0);
}

} // namespace

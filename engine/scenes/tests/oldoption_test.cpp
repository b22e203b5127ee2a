// The older option and settings screens and the gradient bar, which nothing in the game opens: each opens,
// takes a choice, and closes back to the page it came from.
#include "engine/media/sound.h"
#include "engine/scenes/scn_oldoption.h"
#include "engine/scenes/tests/system_screen_fixture.h"
#include "engine/shell/services/config.h"

namespace {

using scenetest::Actions;
using scenetest::SystemScreenTest;

using OlderScreensTest = SystemScreenTest;

// The return value tells the stage: -1 with no screen open, 1 while it opens, 2 while it takes
// choices, 0 on the call that closes it. Page 3 is the third argument and goes back to 0 at the
// end.
TEST_F(OlderScreensTest, TheOptionScreenSwitchesSettingsAndClosesToItsPage) {
    SysConfig.msg_wait = 2;
    SysConfig.CharVoiceFlag[3] = 1;
    EXPECT_EQ(SCN_RunOldOption(), -1);
    SCN_OpenOldOption(40, 300, 3, 0);
    EXPECT_EQ(SYS_GetHitPage(), 3);
    int32_t r = 0;
    // The bound of 20 keeps a screen that never finishes opening from hanging the test; r would
    // still be 1 and fail the check below.
    for (int i = 0; i < 20 && (r = SCN_RunOldOption()) == 1; i++) {
    }
    EXPECT_EQ(r, 2);
    Press({9, true}); // text speed 3
    EXPECT_EQ(SCN_RunOldOption(), 2);
    EXPECT_EQ(SysConfig.msg_wait, 3);
    Press({27, true}); // the voice of character 3
    SCN_RunOldOption();
    EXPECT_EQ(SysConfig.CharVoiceFlag[3], 0);
    Press({-1, false, true});
    SCN_RunOldOption();
    NoInput();
    for (int i = 0; i < 20 && (r = SCN_RunOldOption()) != 0; i++) {
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(SCN_RunOldOption(), -1);
    EXPECT_FALSE(DSP_IsGraphic(300));
    EXPECT_EQ(SYS_GetHitPage(), 0);
    SysConfig.CharVoiceFlag[3] = 1;
}

TEST_F(OlderScreensTest, TheSettingsScreenMarksAndSetsEachRow) {
    SysConfig.wait = 1;
    SysConfig.msg_font = 0;
    SCN_OpenSettings(40, 300, 3, 0);
    // A choice's index is not its value: effect speed 1 is index 1, but speed 4, pressed below, is
    // index 3. A row that does not exist gives -1.
    EXPECT_EQ(SCN_SettingsChoice(2), 1) << "effect speed 1 is the second choice";
    EXPECT_EQ(SCN_SettingsChoice(9), -1);
    EXPECT_EQ(Gr(300 + 10 + 4 * 2 + 1).src[0].y, 80) << "the current choice is marked";
    Press({4 * 2 + 3, true}); // effect speed 4
    EXPECT_EQ(SCN_RunSettings(), 2);
    EXPECT_EQ(SysConfig.wait, 4);
    EXPECT_EQ(SCN_SettingsChoice(2), 3);
    Press({4 * 7 + 2, true}); // font 2
    SCN_RunSettings();
    EXPECT_EQ(SysConfig.msg_font, 2);
    Press({40, true}); // back
    EXPECT_EQ(SCN_RunSettings(), 0);
    EXPECT_EQ(SCN_RunSettings(), -1);
    EXPECT_FALSE(DSP_IsGraphic(300));
    EXPECT_EQ(SYS_GetHitPage(), 0);
}

TEST_F(OlderScreensTest, TheGradientBarIsTwoHalves) {
    // An odd height gives its spare row to the lower half: 41 splits into 20 and 21, so the second
    // graphic starts at 20 + 20 = 40. The second colour ends the upper half and starts the lower
    // one.
    SCN_SetGradientBar(400, 30, 10, 20, 100, 41, 0xFF0000, 0x0000FF);
    EXPECT_EQ(Gr(400).corner[0].y, 20);
    EXPECT_EQ(Gr(401).corner[0].y, 40);
    EXPECT_EQ(Gr(400).height, 20);
    EXPECT_EQ(Gr(401).height, 21);
    EXPECT_EQ(Gr(400).colour[0].r, 255);
    EXPECT_EQ(Gr(400).colour[1].b, 255);
    EXPECT_EQ(Gr(401).colour[0].b, 255);
    Compose("gradient_bar");
    SCN_FreeGradientBar(400);
    EXPECT_FALSE(DSP_IsGraphic(400));
    EXPECT_FALSE(DSP_IsGraphic(401));
}

} // namespace

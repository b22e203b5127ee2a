// The scene modules a running event waits on answer as idle modules, and the event's frame order ends every
// wait while the screens still to come stand in.
#include "engine/scenes/bak_bmp.h"
#include "engine/scenes/bak_effect.h"
#include "engine/scenes/chip.h"
#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/scn_movie.h"
#include "engine/scenes/scn_sysmenu.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/message/mes.h"
#include "engine/shell/services/input.h"

namespace {

using scenetest::SceneTest;

// The calls run in table order while the array is being initialised, so the answers are all
// collected before the first comparison. A new placeholder needs only a row with its name, its
// call and the answer that means "nothing is running", which is 0 for most "is active" questions
// and 1 for "is done" ones.
TEST_F(SceneTest, PlaceholdersGiveIdleAnswers) {
    struct {
        const char* name;
        int32_t got, want;
    } answers[] = {
        {"SCN_IsMapChoosing", SCN_IsMapChoosing(), 0},
        {"SCN_IsMoviePlaying", SCN_IsMoviePlaying(), 0},
        {"BAK_FinishWeather", BAK_FinishWeather(), 1},
        {"AVG_IsWeatherActive", AVG_IsWeatherActive(), 0},
        {"BAK_IsWarpActive", BAK_IsWarpActive(), 0},
        {"BAK_IsWavEffectDone", BAK_IsWavEffectDone(), 1},
        {"BAK_IsRippleActive", BAK_IsRippleActive(), 0},
        {"BAK_IsScreenFading", BAK_IsScreenFading(), 0},
        {"BAK_IsBmpAnimeDone", BAK_IsBmpAnimeDone(-1), 1},
        {"BAK_IsAviDone", BAK_IsAviDone(0), 1},
        {"CHR_IsChipScrolling", CHR_IsChipScrolling(), 0},
        {"CHR_IsChipCharMoving", CHR_IsChipCharMoving(3), 0},
        {"CHR_IsChipCharRepeating", CHR_IsChipCharRepeating(3), 0},
        {"MES_GetWindowState", MES_GetWindowState(), 0},
        {"MES_GetHalfToneLevel", MES_GetHalfToneLevel(), SysConfig.half_tone},
        {"BAK_WaitBackCScope", BAK_WaitBackCScope(), 1},
        {"BAK_IsNoiseSteady", BAK_IsNoiseSteady(), 1},
        {"CHR_IsCharsIdle", CHR_IsCharsIdle(), 1},
        {"CHR_FindChar", CHR_FindChar(5), 8},
        {"CHR_GetCharLocate", CHR_GetCharLocate(5), -1},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names each wrong
    // answer.
    for (const auto& a : answers) EXPECT_EQ(a.got, a.want) << a.name;
    // Operations nothing calls yet are built all the same.
    BAK_SetBackScrollQuad(0, 0, 800, 0, 0, 600, 800, 600, 10, 1);
    // The scroll call is checked through the kind it leaves in the shared scroll state; the two
    // character calls below only have to link and return.
    EXPECT_EQ(SceneScroll.kind, 7);
    CHR_ShowChars();
    CHR_SetCharsState(1);
}

// Each row starts from chosen demo, request and auto values, runs the key check once and compares
// the three Play fields. For example, Ctrl turns request 1 and auto 1 into 0 and 0 with held at 1,
// while Shift turns request 0 into 1 and leaves auto at 1.
TEST_F(SceneTest, EventKeysSwitchSkippingAndAutoMode) {
    struct {
        const char* why;
        int32_t GameInputT::*action;     // nullptr: none
        int32_t demo, request, autoMode; // before
        int32_t wantHeld, wantRequest, wantAuto;
    } cases[] = {
        {"nothing pressed", nullptr, 0, 1, 1, 0, 1, 1},
        {"Ctrl held", &GameInputT::skipHeld, 0, 1, 1, 1, 0, 0},
        {"Shift flips the latch", &GameInputT::skipToggle, 0, 0, 1, 0, 1, 1},
        {"decide stops skipping", &GameInputT::decide, 0, 1, 1, 0, 0, 1},
        {"cancel stops both", &GameInputT::cancel, 0, 1, 1, 0, 0, 0},
        {"page up stops both", &GameInputT::pageUp, 0, 1, 1, 0, 0, 0},
        {"End stops skipping", &GameInputT::end, 0, 1, 1, 0, 0, 1},
        {"demo mode stops skipping", nullptr, 1, 1, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Input is wiped for each row, so the key of the row before cannot act again.
        GameInput = GameInputT{};
        if (c.action) GameInput.*c.action = 1;
        Play.demo_mode = c.demo;
        Play.skip_request = c.request;
        Play.auto_mode = c.autoMode;
        // Held starts at 1 in each row, so a wanted 0 proves that the check clears an old value
        // instead of leaving it.
        Play.skip_held = 1;
        SCN_CheckSystemMenuKey();
        EXPECT_EQ(Play.skip_held, c.wantHeld);
        EXPECT_EQ(Play.skip_request, c.wantRequest);
        EXPECT_EQ(Play.auto_mode, c.wantAuto);
    }
    // GameInput is global, so the last row's state is not left behind for later code.
    GameInput = GameInputT{};
}

// The argument decides how far clearing goes: 0 frees graphic 1 but keeps 76 and 530, and 1 frees
// 530 as well.
TEST_F(SceneTest, ClearStageFreesTheStageAndKeepsTheCharacters) {
    DSP_SetBmpGraphic(1, 0, 1, 1, -1);
    DSP_SetBmpGraphic(51, 0, 5, 1, -1);
    DSP_SetBmpGraphic(76, 0, 18, 1, -1);
    DSP_SetBmpGraphic(530, 0, 30, 1, -1);
    SceneBack.shown = 1;
    CHR_ClearStage(0);
    EXPECT_FALSE(Gr(1).used);
    EXPECT_TRUE(Gr(76).used);
    EXPECT_TRUE(Gr(530).used);
    EXPECT_EQ(SceneBack.shown, 0);
    CHR_ClearStage(1);
    EXPECT_FALSE(Gr(530).used);
    EXPECT_EQ(ChipBackActive, 0);
}

TEST_F(SceneTest, EventFramesOverThePlaceholdersEndEveryWait) {
    CHR_SetChar(1, 1, 1, 0, 3, 128, 256, 0);
    BAK_SetFade(0, 0, 0, 2);
    // The shake has to start, or the loop below would end without having waited for one.
    ASSERT_EQ(BAK_SetShake(7, 2, 2, 0, 256), 1);
    CHR_ResetChar(1, 0, 2);
    int frames = 0;
    // The three waits run together, and the cap of 100 frames turns a wait that never ends into a
    // failed check below instead of a hang.
    while ((BAK_IsFading() || BAK_IsShakeWaiting() || !CHR_IsCharsIdle()) && frames < 100) {
        SCN_RunEventFrame();
        frames++;
    }
    EXPECT_LT(frames, 100);
    EXPECT_EQ(SCN_RunMainGame(0), 3);
}

} // namespace

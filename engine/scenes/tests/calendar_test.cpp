// The event calendar: from the date, the period and the calendar flags to the next event script, the free
// time of the map screen or a new day with its calendar view.
#include <set>
#include <string>

#include "engine/scenes/scn_game.h"
#include "engine/scenes/scn_map.h"
#include "engine/scenes/tests/scene_fixture.h"
#include "engine/script/lng.h"
#include "engine/script/main_script.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/dbg.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using scenetest::SceneTest;

constexpr int32_t kNoJump = 0;

struct CalendarCase {
    const char* what;
    int32_t m, d, p, flag3 = -1, flag4 = 1, flag6 = 0, flag9 = 0;
    int32_t jumpMonth = kNoJump, jumpDay = 0; // the date-jump target set before (month 0 none)
    // Expected.
    int32_t result;
    const char* script;  // "" when none starts
    int32_t newFlags[5]; // flags 0-4 afterwards
    int32_t newFlag6 = 0, newFlag7 = 5;
    int32_t debugLines = 0; // reports of a period without an event, over two runs of the schedule
};

// Flag 7 (the clock slot) is 5 before every case: a new day puts it back to 0.
const CalendarCase kCases[] = {
    // Month ends after the night.
    {.what = "3/31 night",
     .m = 3,
     .d = 31,
     .p = 6,
     .result = 2,
     .script = "EV_0401MORNING.sdt",
     .newFlags = {4, 1, 0, -1, 0},
     .newFlag7 = 0},
    {.what = "4/30 night",
     .m = 4,
     .d = 30,
     .p = 6,
     .result = 2,
     .script = "EV_0501MORNING.sdt",
     .newFlags = {5, 1, 0, -1, 0},
     .newFlag7 = 0},
    {.what = "5/31 night",
     .m = 5,
     .d = 31,
     .p = 6,
     .result = 2,
     .script = "EV_0532MORNING.sdt",
     .newFlags = {5, 32, 0, -1, 0},
     .newFlag7 = 0},
    // Free time by weekday: 3/1 a Monday, 3/7 a Sunday, 4/12 a Monday and 4/11 a Sunday (4/1 a
    // Thursday), 5/1 a Saturday and 5/2 a Sunday. Free time leaves flags 3 and 4 to the map screen.
    {.what = "3/1 Monday", .m = 3, .d = 1, .p = 4, .result = 1, .script = "", .newFlags = {3, 1, 5, -1, 1}},
    {.what = "3/7 Sunday",
     .m = 3,
     .d = 7,
     .p = 4,
     .result = 0,
     .script = "EV_0307NIGHT.sdt",
     .newFlags = {3, 7, 6, -1, 0}},
    {.what = "4/12 Monday",
     .m = 4,
     .d = 12,
     .p = 4,
     .result = 1,
     .script = "",
     .newFlags = {4, 12, 5, -1, 1}},
    {.what = "4/11 Sunday",
     .m = 4,
     .d = 11,
     .p = 4,
     .result = 0,
     .script = "EV_0411NIGHT.sdt",
     .newFlags = {4, 11, 6, -1, 0}},
    {.what = "5/1 Saturday",
     .m = 5,
     .d = 1,
     .p = 3,
     .flag3 = 5,
     .result = 1,
     .script = "",
     .newFlags = {5, 1, 5, 5, 1}},
    {.what = "5/2 Sunday",
     .m = 5,
     .d = 2,
     .p = 4,
     .result = 0,
     .script = "EV_0502NIGHT.sdt",
     .newFlags = {5, 2, 6, -1, 0}},
    // Holidays and the spring break turn free time into night.
    {.what = "3/20 holiday",
     .m = 3,
     .d = 20,
     .p = 4,
     .result = 0,
     .script = "EV_0320NIGHT.sdt",
     .newFlags = {3, 20, 6, -1, 0}},
    {.what = "4/29 holiday",
     .m = 4,
     .d = 29,
     .p = 4,
     .result = 0,
     .script = "EV_0429NIGHT.sdt",
     .newFlags = {4, 29, 6, -1, 0}},
    {.what = "5/3 holiday",
     .m = 5,
     .d = 3,
     .p = 4,
     .result = 0,
     .script = "EV_0503NIGHT.sdt",
     .newFlags = {5, 3, 6, -1, 0}},
    {.what = "5/5 holiday",
     .m = 5,
     .d = 5,
     .p = 4,
     .result = 0,
     .script = "EV_0505NIGHT.sdt",
     .newFlags = {5, 5, 6, -1, 0}},
    {.what = "5/6 after the holidays",
     .m = 5,
     .d = 6,
     .p = 4,
     .result = 1,
     .script = "",
     .newFlags = {5, 6, 5, -1, 1}},
    {.what = "3/24 before the break",
     .m = 3,
     .d = 24,
     .p = 4,
     .result = 1,
     .script = "",
     .newFlags = {3, 24, 5, -1, 1}},
    {.what = "3/25 break",
     .m = 3,
     .d = 25,
     .p = 4,
     .result = 0,
     .script = "EV_0325NIGHT.sdt",
     .newFlags = {3, 25, 6, -1, 0}},
    {.what = "4/1 break",
     .m = 4,
     .d = 1,
     .p = 4,
     .result = 0,
     .script = "EV_0401NIGHT.sdt",
     .newFlags = {4, 1, 6, -1, 0}},
    {.what = "4/7 break",
     .m = 4,
     .d = 7,
     .p = 4,
     .result = 0,
     .script = "EV_0407NIGHT.sdt",
     .newFlags = {4, 7, 6, -1, 0}},
    {.what = "4/8 after the break",
     .m = 4,
     .d = 8,
     .p = 4,
     .result = 1,
     .script = "",
     .newFlags = {4, 8, 5, -1, 1}},
    // Periods in turn, and flag 3 choosing the next one.
    {.what = "morning to interval",
     .m = 3,
     .d = 1,
     .p = 0,
     .result = 0,
     .script = "EV_0301INTERVAL.sdt",
     .newFlags = {3, 1, 1, -1, 0}},
    {.what = "jump to after school",
     .m = 3,
     .d = 2,
     .p = 1,
     .flag3 = 4,
     .result = 0,
     .script = "EV_0302AFTER_SCHOOL.sdt",
     .newFlags = {3, 2, 4, -1, 0}},
    {.what = "flag 3 of 7 starts the next day",
     .m = 3,
     .d = 2,
     .p = 1,
     .flag3 = 7,
     .result = 2,
     .script = "EV_0303MORNING.sdt",
     .newFlags = {3, 3, 0, -1, 0},
     .newFlag7 = 0},
    // A new day without the calendar view when flag 6 is set; flag 6 then clears.
    {.what = "skip the calendar",
     .m = 3,
     .d = 2,
     .p = 6,
     .flag6 = 1,
     .result = 0,
     .script = "EV_0303MORNING.sdt",
     .newFlags = {3, 3, 0, -1, 0},
     .newFlag7 = 0},
    // The date jump replaces the day's increment, with the month-end rule.
    {.what = "date jump",
     .m = 3,
     .d = 10,
     .p = 6,
     .jumpMonth = 4,
     .jumpDay = 15,
     .result = 2,
     .script = "EV_0415MORNING.sdt",
     .newFlags = {4, 15, 0, -1, 0},
     .newFlag7 = 0},
    {.what = "date jump past March",
     .m = 3,
     .d = 10,
     .p = 6,
     .jumpMonth = 3,
     .jumpDay = 32,
     .result = 2,
     .script = "EV_0401MORNING.sdt",
     .newFlags = {4, 1, 0, -1, 0},
     .newFlag7 = 0},
    {.what = "date jump waits for the day change",
     .m = 3,
     .d = 10,
     .p = 2,
     .jumpMonth = 4,
     .jumpDay = 15,
     .result = 0,
     .script = "EV_0310SCHOOL_HOURS.sdt",
     .newFlags = {3, 10, 3, -1, 0}},
    // The override starts its script whatever the date and leaves the flags.
    {.what = "override",
     .m = 4,
     .d = 20,
     .p = 6,
     .flag9 = 1,
     .result = 0,
     .script = "999999999.sdt",
     .newFlags = {4, 20, 6, -1, 1}},
    // Without the advance flag the current event starts again.
    {.what = "restart",
     .m = 3,
     .d = 10,
     .p = 2,
     .flag4 = 0,
     .result = 0,
     .script = "EV_0310LUNCH_BREAK.sdt",
     .newFlags = {3, 10, 2, -1, 0}},
    // Periods outside the table start nothing and are reported once.
    {.what = "period 9",
     .m = 3,
     .d = 10,
     .p = 9,
     .flag4 = 0,
     .result = 0,
     .script = "",
     .newFlags = {3, 10, 9, -1, 0},
     .debugLines = 1},
    {.what = "flag 3 of -5",
     .m = 3,
     .d = 10,
     .p = 2,
     .flag3 = -5,
     .result = 0,
     .script = "",
     .newFlags = {3, 10, -5, -1, 0},
     .debugLines = 1},
    // Days a script wrote near the int32 limit go on without overflowing.
    {.what = "day at the limit",
     .m = 5,
     .d = 2147483647,
     .p = 6,
     .result = 2,
     .script = "EV_052147483647MORNING.sdt",
     .newFlags = {5, 2147483647, 0, -1, 0},
     .newFlag7 = 0},
};

tk::TempGameDir* g_game = nullptr;

class EventCalendarTest : public SceneTest {
  protected:
    // One tiny script under every name a case starts.
    static void SetUpTestSuite() {
        g_game = new tk::TempGameDir("orr-calendar");
        tk::SdtBuilder b;
        b.StartBlock(0);
        b.End();
        ASSERT_TRUE(g_game->MakeDir("game/sdt"));
        std::set<std::string> names;
        for (const auto& c : kCases)
            if (*c.script) names.insert(c.script);
        for (const auto& n : names) ASSERT_TRUE(b.WriteFile(g_game->Join("game/sdt/" + n)));
    }
    static void TearDownTestSuite() {
        delete g_game;
        g_game = nullptr;
    }
    void SetUp() override {
        SceneTest::SetUp();
        DBG_ResetWarningOnceForTests();
        APP_SetScriptActive(0);
    }
    // Each case from no script, no flags and no events, through the modules' own resets.
    static void Reset() {
        APP_ResetMainScriptForTests();
        LNG_ResetMachineForTests();
        SCN_ResetGameForTests();
        SCN_ResetMapForTests();
        APP_SetScriptActive(0);
    }
};

TEST_F(EventCalendarTest, DatePeriodAndFlagsNameTheNextEvent) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Reset();
        plat::host::ClearBoxScript();
        ScriptFlags[0] = c.m;
        ScriptFlags[1] = c.d;
        ScriptFlags[2] = c.p;
        ScriptFlags[3] = c.flag3;
        ScriptFlags[4] = c.flag4;
        ScriptFlags[6] = c.flag6;
        ScriptFlags[7] = 5;
        ScriptFlags[9] = c.flag9;
        SCN_SkipDate(c.jumpMonth, c.jumpDay);
        GameMapEvents.count = 3;
        APP_SetScriptActive(1);
        plat::ScopedDebugCapture capture;
        EXPECT_EQ(SCN_NextEvent(0), c.result);
        EXPECT_STREQ(LNG_LoadedFileName(), c.script);
        EXPECT_EQ(MainContext.state != 0, *c.script != 0);
        for (int i = 0; i < 5; i++) EXPECT_EQ(ScriptFlags[i], c.newFlags[i]) << "flag " << i;
        EXPECT_EQ(ScriptFlags[6], c.newFlag6);
        EXPECT_EQ(ScriptFlags[7], c.newFlag7);
        const bool newDay = c.newFlag7 == 0;
        EXPECT_EQ(GameMapEvents.count, newDay ? 0 : 3) << "map events go with the day";
        EXPECT_EQ(GameSkipDate.month, newDay ? 0 : c.jumpMonth) << "the date jump is used by the day change";
        if (!*c.script && c.result == 0) SCN_NextEvent(0); // the same flags again
        size_t lines = 0;
        for (size_t at = capture.Text().find("SCN_NextEvent"); at != std::string::npos;
             at = capture.Text().find("SCN_NextEvent", at + 1))
            lines++;
        EXPECT_EQ(lines, size_t(c.debugLines));
        EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    }
}

TEST_F(EventCalendarTest, ARunningScriptOrAPausedScheduleStartsNothing) {
    ScriptFlags[0] = 3;
    ScriptFlags[1] = 1;
    ScriptFlags[4] = 1;
    ScriptFlags[3] = -1;
    APP_SetScriptActive(1);
    EXPECT_EQ(SCN_NextEvent(LNG_STATE_RUNNING), 0);
    APP_SetScriptActive(0);
    EXPECT_EQ(SCN_NextEvent(0), 0);
    EXPECT_STREQ(LNG_LoadedFileName(), "");
    EXPECT_EQ(ScriptFlags[2], 0);
    EXPECT_EQ(ScriptFlags[4], 1);
}

TEST_F(EventCalendarTest, AnUnknownPeriodIsReportedAgainOnceTheFlagsChange) {
    ScriptFlags[0] = 3;
    ScriptFlags[1] = 10;
    ScriptFlags[3] = -1;
    APP_SetScriptActive(1);
    ScriptFlags[2] = 2; // a known event first: nothing is left reported
    SCN_NextEvent(0);
    APP_StopScript();
    plat::ScopedDebugCapture capture;
    for (int32_t p : {9, 9, -7, -7, 99}) {
        ScriptFlags[2] = p;
        SCN_NextEvent(0);
    }
    EXPECT_EQ(capture.Text(), "SCN_NextEvent: no event for 3/10 period 9\n"
                              "SCN_NextEvent: no event for 3/10 period -7\n"
                              "SCN_NextEvent: no event for 3/10 period 99\n");
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

} // namespace

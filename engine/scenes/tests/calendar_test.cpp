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
#include "testkit/sdt_builder.h"
#include "testkit/tempdir.h"

namespace {

using scenetest::SceneTest;

constexpr int32_t kNoJump = 0;

struct CalendarCase {
    const char* what;
    int32_t m, d, p, flag3, flag4, flag6, flag9;
    int32_t jumpMonth, jumpDay; // the date-jump target set before (month 0 none)
    int32_t result;
    const char* script;  // "" when none starts
    int32_t newFlags[5]; // flags 0-4 afterwards
    int32_t newFlag6, newFlag7;
    int32_t debugLines; // reports of a period without an event, over two runs of the schedule
};

// Flag 7 (the clock slot) is 5 before every case: a new day puts it back to 0.
const CalendarCase kCases[] = {
    // Month ends after the night.
    {"3/31 night", 3, 31, 6, -1, 1, 0, 0, kNoJump, 0, 2, "EV_0401MORNING.sdt", {4, 1, 0, -1, 0}, 0, 0, 0},
    {"4/30 night", 4, 30, 6, -1, 1, 0, 0, kNoJump, 0, 2, "EV_0501MORNING.sdt", {5, 1, 0, -1, 0}, 0, 0, 0},
    {"5/31 night", 5, 31, 6, -1, 1, 0, 0, kNoJump, 0, 2, "EV_0532MORNING.sdt", {5, 32, 0, -1, 0}, 0, 0, 0},
    // Free time by weekday: 3/1 a Monday, 3/7 a Sunday, 4/12 a Monday and 4/11 a Sunday (4/1 a
    // Thursday), 5/1 a Saturday and 5/2 a Sunday. Free time leaves flags 3 and 4 to the map screen.
    {"3/1 Monday", 3, 1, 4, -1, 1, 0, 0, kNoJump, 0, 1, "", {3, 1, 5, -1, 1}, 0, 5, 0},
    {"3/7 Sunday", 3, 7, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0307NIGHT.sdt", {3, 7, 6, -1, 0}, 0, 5, 0},
    {"4/12 Monday", 4, 12, 4, -1, 1, 0, 0, kNoJump, 0, 1, "", {4, 12, 5, -1, 1}, 0, 5, 0},
    {"4/11 Sunday", 4, 11, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0411NIGHT.sdt", {4, 11, 6, -1, 0}, 0, 5, 0},
    {"5/1 Saturday", 5, 1, 3, 5, 1, 0, 0, kNoJump, 0, 1, "", {5, 1, 5, 5, 1}, 0, 5, 0},
    {"5/2 Sunday", 5, 2, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0502NIGHT.sdt", {5, 2, 6, -1, 0}, 0, 5, 0},
    // Holidays and the spring break turn free time into night.
    {"3/20 holiday", 3, 20, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0320NIGHT.sdt", {3, 20, 6, -1, 0}, 0, 5, 0},
    {"4/29 holiday", 4, 29, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0429NIGHT.sdt", {4, 29, 6, -1, 0}, 0, 5, 0},
    {"5/3 holiday", 5, 3, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0503NIGHT.sdt", {5, 3, 6, -1, 0}, 0, 5, 0},
    {"5/5 holiday", 5, 5, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0505NIGHT.sdt", {5, 5, 6, -1, 0}, 0, 5, 0},
    {"5/6 after the holidays", 5, 6, 4, -1, 1, 0, 0, kNoJump, 0, 1, "", {5, 6, 5, -1, 1}, 0, 5, 0},
    {"3/24 before the break", 3, 24, 4, -1, 1, 0, 0, kNoJump, 0, 1, "", {3, 24, 5, -1, 1}, 0, 5, 0},
    {"3/25 break", 3, 25, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0325NIGHT.sdt", {3, 25, 6, -1, 0}, 0, 5, 0},
    {"4/1 break", 4, 1, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0401NIGHT.sdt", {4, 1, 6, -1, 0}, 0, 5, 0},
    {"4/7 break", 4, 7, 4, -1, 1, 0, 0, kNoJump, 0, 0, "EV_0407NIGHT.sdt", {4, 7, 6, -1, 0}, 0, 5, 0},
    {"4/8 after the break", 4, 8, 4, -1, 1, 0, 0, kNoJump, 0, 1, "", {4, 8, 5, -1, 1}, 0, 5, 0},
    // Periods in turn, and flag 3 choosing the next one.
    {"morning to interval",
     3,
     1,
     0,
     -1,
     1,
     0,
     0,
     kNoJump,
     0,
     0,
     "EV_0301INTERVAL.sdt",
     {3, 1, 1, -1, 0},
     0,
     5,
     0},
    {"jump to after school",
     3,
     2,
     1,
     4,
     1,
     0,
     0,
     kNoJump,
     0,
     0,
     "EV_0302AFTER_SCHOOL.sdt",
     {3, 2, 4, -1, 0},
     0,
     5,
     0},
    {"flag 3 of 7 starts the next day",
     3,
     2,
     1,
     7,
     1,
     0,
     0,
     kNoJump,
     0,
     2,
     "EV_0303MORNING.sdt",
     {3, 3, 0, -1, 0},
     0,
     0,
     0},
    // A new day without the calendar view when flag 6 is set; flag 6 then clears.
    {"skip the calendar",
     3,
     2,
     6,
     -1,
     1,
     1,
     0,
     kNoJump,
     0,
     0,
     "EV_0303MORNING.sdt",
     {3, 3, 0, -1, 0},
     0,
     0,
     0},
    // The date jump replaces the day's increment, with the month-end rule.
    {"date jump", 3, 10, 6, -1, 1, 0, 0, 4, 15, 2, "EV_0415MORNING.sdt", {4, 15, 0, -1, 0}, 0, 0, 0},
    {"date jump past March",
     3,
     10,
     6,
     -1,
     1,
     0,
     0,
     3,
     32,
     2,
     "EV_0401MORNING.sdt",
     {4, 1, 0, -1, 0},
     0,
     0,
     0},
    {"date jump waits for the day change",
     3,
     10,
     2,
     -1,
     1,
     0,
     0,
     4,
     15,
     0,
     "EV_0310SCHOOL_HOURS.sdt",
     {3, 10, 3, -1, 0},
     0,
     5,
     0},
    // The override starts its script whatever the date and leaves the flags.
    {"override", 4, 20, 6, -1, 1, 0, 1, kNoJump, 0, 0, "999999999.sdt", {4, 20, 6, -1, 1}, 0, 5, 0},
    // Without the advance flag the current event starts again.
    {"restart", 3, 10, 2, -1, 0, 0, 0, kNoJump, 0, 0, "EV_0310LUNCH_BREAK.sdt", {3, 10, 2, -1, 0}, 0, 5, 0},
    // Periods outside the table start nothing and are reported once.
    {"period 9", 3, 10, 9, -1, 0, 0, 0, kNoJump, 0, 0, "", {3, 10, 9, -1, 0}, 0, 5, 1},
    {"flag 3 of -5", 3, 10, 2, -5, 1, 0, 0, kNoJump, 0, 0, "", {3, 10, -5, -1, 0}, 0, 5, 1},
    // Days a script wrote near the int32 limit go on without overflowing.
    {"day at the limit",
     5,
     2147483647,
     6,
     -1,
     1,
     0,
     0,
     kNoJump,
     0,
     2,
     "EV_052147483647MORNING.sdt",
     {5, 2147483647, 0, -1, 0},
     0,
     0,
     0},
};

testkit::TempGameDir* g_game = nullptr;

class EventCalendarTest : public SceneTest {
  protected:
    // One tiny script under every name a case starts.
    static void SetUpTestSuite() {
        g_game = new testkit::TempGameDir("orr-calendar");
        testkit::SdtBuilder b;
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
        LNG_SetScriptArchive("sdt");
        DBG_WarningOnceReset();
        Reset();
    }
    void TearDown() override {
        Reset();
        SceneTest::TearDown();
    }
    static void Reset() {
        APP_StopScript();
        APP_SetScriptActive(0);
        LNG_SetLoadedFileName("");
        for (auto& f : ScriptFlags) f = 0;
        GameSkipDate = SkipDateTarget{};
        GameMapEvents = MapEvents{};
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

// Start-up as pure functions: the command line, the window position clamp and the caption date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/app.h"

namespace {

struct CommandLineCase {
    std::vector<const char*> args; // after the program name
    int32_t game_mode;
    const char* script;
    int32_t title_skip;
    int32_t debug;
};

TEST(StartUp, CommandLineTable) {
    const CommandLineCase cases[] = {
        {{}, 1, "EV_0301MORNING.sdt", 0, 0},
        {{"/t", "extra"}, 1, "EV_0301MORNING.sdt", 1, 1},
        {{"/T"}, 1, "EV_0301MORNING.sdt", 1, 1},
        {{"/d"}, 0, "EV_0301MORNING.sdt", 0, 1},
        {{"/D"}, 0, "EV_0301MORNING.sdt", 0, 1},
        {{"scripts\\sub/EV_0401NIGHT.sdt"}, 3, "EV_0401NIGHT.sdt", 0, 1},
        {{"EV_0501.sdt"}, 3, "EV_0501.sdt", 0, 1},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"Orrisen"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        StartParams p;
        const int32_t nonEmpty = APP_ReadCommandLine(static_cast<int>(argv.size()), argv.data(), p);
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(nonEmpty, c.args.empty() ? 0 : 1) << label;
        EXPECT_EQ(p.game_mode, c.game_mode) << label;
        EXPECT_EQ(p.script, c.script) << label;
        EXPECT_EQ(p.title_skip, c.title_skip) << label;
        EXPECT_EQ(p.debug, c.debug) << label;
    }
}

TEST(StartUp, LongScriptNameIsKeptWhole) {
    const std::string name = std::string(400, 'x') + ".sdt";
    const std::string word = "dir\\" + name;
    const char* argv[] = {"Orrisen", word.c_str()};
    StartParams p;
    APP_ReadCommandLine(2, argv, p);
    EXPECT_EQ(p.script, name);
}

TEST(StartUp, WindowPositionClamp) {
    struct Case {
        int32_t stored;
        int have;
        int32_t full;
        int32_t size;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 1024, 800, 112},                             // missing x: centred
        {0, 0, 768, 600, 84},                               // missing y: centred
        {-50, 1, 1024, 800, 0},                             // left of the work area
        {5000, 1, 1024, 800, 224},                          // right of it
        {5000, 1, 768, 600, 168},                           // below it
        {300, 1, 1024, 800, 224},                           // not below full - size: moved to it
        {100, 1, 1024, 800, 100},  {50, 1, 700, 800, -100}, // a work area narrower than the window
    };
    for (const auto& c : cases)
        EXPECT_EQ(APP_ClampWindowPos(c.stored, c.have, c.full, c.size), c.expected)
            << c.stored << " " << c.have << " " << c.full;
}

// Seconds since 1970 of a UTC civil time (test helper, independent of the code under test).
int64_t Utc(int y, int mo, int d, int h, int mi) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t days = 0;
    for (int yy = 1970; yy < y; ++yy) days += (yy % 4 == 0 && (yy % 100 != 0 || yy % 400 == 0)) ? 366 : 365;
    days += before[mo - 1] + d - 1;
    if (mo > 2 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) ++days;
    return days * 86400 + h * 3600 + mi * 60;
}

TEST(StartUp, CaptionDateInUtcPlusNine) {
    struct Case {
        int64_t t;
        const char* caption;
    };
    const Case cases[] = {
        {Utc(2024, 3, 4, 19, 7), "Date: 3/5 04:07"},
        {Utc(2024, 3, 31, 20, 0), "Date: 4/1 05:00"},
        {Utc(2023, 12, 31, 15, 0), "Date: 1/1 00:00"},
        {Utc(2024, 2, 28, 16, 30), "Date: 2/29 01:30"},
        {Utc(2023, 2, 28, 16, 30), "Date: 3/1 01:30"},
        {Utc(2100, 2, 28, 16, 30), "Date: 3/1 01:30"}, // 2100 is no leap year
    };
    for (const auto& c : cases) EXPECT_EQ(APP_CaptionDate(c.t), c.caption) << c.t;
}

TEST(StartUp, ScriptNumber) {
    EXPECT_EQ(APP_ScriptNumber("EV_0301MORNING.sdt"), 301);
    EXPECT_EQ(APP_ScriptNumber("abc.sdt"), 0);
    EXPECT_EQ(APP_ScriptNumber("99999999999.sdt"), 1215752191);
    EXPECT_EQ(APP_ScriptNumber("A1B2.5x9"), 12); // digits after the first '.' are not read
    EXPECT_EQ(APP_ScriptNumber(""), 0);
}

} // namespace

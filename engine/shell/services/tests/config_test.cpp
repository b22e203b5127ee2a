/*
 * Checks how settings travel between CONFIG.ini and the global records SysConfig and DebugConfig.
 * Each test starts with a temporary game folder and a scene reset; the usual path is to write the
 * file's text, call SYS_LoadConfig and compare the records, or to set the records, call
 * SYS_SaveConfig and compare the file. The records are globals that outlive a load, so tests that
 * load repeatedly put them back to SysConfigT{} or DebugConfigT{} in between. The opening movies
 * belong to this too, because the loaded mov_lv depends on the processor clock and on which movie
 * files are present.
 */
#include "engine/shell/services/config.h"

#include "engine/shell/services/cpu.h"
#include "platform/system/debug.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// A game folder as the current folder, settings back at their compiled-in values.
class ConfigTest : public ::testing::Test {
  protected:
    // dir is a member, so the game folder has been made before this reset runs.
    void SetUp() override { tk::ResetScene(); }
    void WriteConfig(const std::string& text) { ASSERT_TRUE(dir.WriteFile("game/CONFIG.ini", text)); }
    // The file holds one byte, which is enough for the load to set OpeningMovieExists[level] to 1.
    // The level is used directly as an index into kOpeningMovieNames.
    void AddMovie(int level) {
        ASSERT_TRUE(dir.WriteFile(std::string("game/mov/") + kOpeningMovieNames[level], "x"));
    }
    std::string ReadConfig() { return dir.ReadFile("game/CONFIG.ini"); }

    tk::TempGameDir dir;
};

// Compares the encoded bytes, the form in which the Debug key stores the record, so padding inside
// the structs cannot make two equal records differ.
bool SameDebug(const DebugConfigT& a, const DebugConfigT& b) {
    uint8_t ra[kDebugConfigBytes], rb[kDebugConfigBytes];
    SYS_EncodeDebugConfig(a, ra);
    SYS_EncodeDebugConfig(b, rb);
    return std::memcmp(ra, rb, sizeof ra) == 0;
}

// The member pointer lets one table check different fields. A case may watch a field its text does
// not set: "wait=4" is paired with frame, which must stay 60.
struct LoadCase {
    const char* text;
    int32_t SysConfigT::*field;
    int32_t expected;
};

TEST_F(ConfigTest, IntegerValuesAsTheFileHoldsThem) {
    // Blanks before the number are skipped and reading stops at the first character that is no
    // digit, so "12a" gives 12, "abc" gives 0 and "0x1F" gives 0. An empty value gives the default
    // instead, as frame= does with 60. Section and key names match in either case, and a key under
    // another section does not count.
    const LoadCase cases[] = {
        {"[DEFAULT]\r\nframe=30\r\n", &SysConfigT::frame, 30},
        {"[DEFAULT]\r\nwait=4\r\n", &SysConfigT::frame, 60},
        {"[DEFAULT]\r\nframe=30\r\n", &SysConfigT::wait, 2},
        {"[DEFAULT]\r\nhalf_tone= -5\r\n", &SysConfigT::half_tone, -5},
        {"[DEFAULT]\r\nhalf_tone= 12\r\n", &SysConfigT::half_tone, 12},
        {"[DEFAULT]\r\nhalf_tone=12a\r\n", &SysConfigT::half_tone, 12},
        {"[DEFAULT]\r\nhalf_tone=abc\r\n", &SysConfigT::half_tone, 0},
        {"[DEFAULT]\r\nframe=\r\n", &SysConfigT::frame, 60},
        {"[DEFAULT]\r\nhalf_tone=0x1F\r\n", &SysConfigT::half_tone, 0},
        {"[default]\nFRAME=30\n", &SysConfigT::frame, 30},
        {"[Other]\nframe=30\n", &SysConfigT::frame, 60},
        {"[DEFAULT]\nCharVoiceFlag_10=0\n", &SysConfigT::auto_page, 240},
        {"[DEFAULT]\nauto_page=600\nOverLay=0\n", &SysConfigT::auto_page, 600},
        {"[DEFAULT]\nOverLay=0\n", &SysConfigT::OverLay, 0},
        {"[DEFAULT]\nbgm_vol=999\n", &SysConfigT::bgm_vol, 999}, // past what the dialog sets: kept
    };
    for (const LoadCase& c : cases) {
        // Without this a value loaded by the case before could stand in for the one expected here.
        SysConfig = SysConfigT{};
        WriteConfig(c.text);
        SYS_LoadConfig();
        EXPECT_EQ(SysConfig.*c.field, c.expected) << c.text;
    }
    // The array has no member pointer of the table's type, so its flags are checked apart. Flag 0
    // is not in the file and shows the default, 1.
    WriteConfig("[DEFAULT]\nCharVoiceFlag_10=0\nCharVoiceFlag_3=7\nCharVoiceFlag_4=0\n");
    SysConfig = SysConfigT{};
    SYS_LoadConfig();
    EXPECT_EQ(SysConfig.CharVoiceFlag[10], 0);
    EXPECT_EQ(SysConfig.CharVoiceFlag[4], 0);
    EXPECT_EQ(SysConfig.CharVoiceFlag[3], 7); // any value other than 0 is on
    EXPECT_EQ(SysConfig.CharVoiceFlag[0], 1);
}

// A value is kept as the file holds it, also one no menu or dialog sets; only a value that would pick past a
// table, divide by zero or overflow what is made from it gives the default, with a debug line.
TEST_F(ConfigTest, ValuesAreKeptUnlessTheyWouldCrash) {
    struct RangeCase {
        const char* line;
        int32_t SysConfigT::*field;
        int32_t expected;
        // True when the load must also print the "is outside its range" line; for a kept value
        // that line must be absent.
        bool refused;
    };
    // Kept and refused values stand on both sides of a limit. For wait the limit is exact, 65535
    // kept and 65536 refused; for screen it lies somewhere from 16 to 20, for msg_font from 3 to
    // 5. A refused value gives the field's default, not the nearest allowed number: wait=65536
    // loads as 2.
    const RangeCase cases[] = {
        {"frame=50", &SysConfigT::frame, 50, false},
        {"frame=31", &SysConfigT::frame, 31, false},
        {"wait=3", &SysConfigT::wait, 3, false},
        {"mov_lv=7", &SysConfigT::mov_lv, 7, false},
        {"bgm_vol=300", &SysConfigT::bgm_vol, 300, false},
        {"auto_key=30", &SysConfigT::auto_key, 30, false},
        {"half_tone=200", &SysConfigT::half_tone, 200, false},
        {"msg_wait=4", &SysConfigT::msg_wait, 4, false},
        {"msg_cut_optin=4", &SysConfigT::msg_cut_optin, 4, false},
        {"pcm_fmt=6", &SysConfigT::pcm_fmt, 6, false},
        {"side_option=4", &SysConfigT::side_option, 4, false},
        {"se_vol=-1", &SysConfigT::se_vol, -1, false},
        {"OverLay=2", &SysConfigT::OverLay, 2, false},
        {"wheel=-1", &SysConfigT::wheel, -1, false},
        {"bgm=9", &SysConfigT::bgm, 9, false},
        {"screen=16", &SysConfigT::screen, 16, false},
        {"msg_font=3", &SysConfigT::msg_font, 3, false},
        {"wait=65535", &SysConfigT::wait, 65535, false},
        // A table index, a division, a product past its integer.
        {"screen=20", &SysConfigT::screen, 0, true},
        {"screen=-1", &SysConfigT::screen, 0, true},
        {"screen=2147483647", &SysConfigT::screen, 0, true},
        {"msg_font=5", &SysConfigT::msg_font, 0, true},
        {"msg_font=-5", &SysConfigT::msg_font, 0, true},
        {"frame=0", &SysConfigT::frame, 60, true},
        {"frame=-30", &SysConfigT::frame, 60, true},
        {"wait=65536", &SysConfigT::wait, 2, true},
        {"voice_vol=-2147483648", &SysConfigT::voice_vol, 256, true},
        {"auto_page=2000000000", &SysConfigT::auto_page, 240, true},
    };
    for (const RangeCase& c : cases) {
        SysConfig = SysConfigT{};
        WriteConfig(std::string("[DEFAULT]\n") + c.line + "\n");
        // Made anew for each case, so the text searched below holds no line from an earlier one.
        plat::ScopedDebugCapture debug;
        SYS_LoadConfig();
        EXPECT_EQ(SysConfig.*c.field, c.expected) << c.line;
        EXPECT_EQ(debug.Text().find("is outside its range") != std::string::npos, c.refused)
            << c.line << ": " << debug.Text();
    }
    // SYS_SettingInRange answers 1 for a value that may be kept. A voice flag takes 2, as any
    // value other than 0 is on, and a key it does not know as a number is never refused.
    EXPECT_EQ(SYS_SettingInRange("CharVoiceFlag_10", 2), 1);
    EXPECT_EQ(SYS_SettingInRange("homepage", -7), 1); // not a numbered setting
}

// A number that does not fit 32 bits is out of range for every key, one that takes any value too.
TEST_F(ConfigTest, NumbersThatDoNotFit32BitsGiveTheDefault) {
    // One past the largest int32_t, 2^32 + 100, one below the smallest, and a number too long for
    // 64 bits as well. The second would look like a harmless 100 if only its low 32 bits were
    // kept.
    const char* const numbers[] = {"2147483648", "4294967396", "-2147483649",
                                   "123456789012345678901234567890"};
    for (const char* n : numbers) {
        for (const char* key : {"bgm_vol", "mov_lv", "frame"}) {
            SysConfig = SysConfigT{};
            // 1000 MHz lies between the limits 900 and 1400, which gives level 1, and with movie 1
            // present the pick stays there.
            g_CpuInfo.clockMHz = 1000; // mov_lv's default: 1
            AddMovie(1);
            WriteConfig(std::string("[DEFAULT]\n") + key + "=" + n + "\n");
            plat::ScopedDebugCapture debug;
            SYS_LoadConfig();
            // Just one of the three keys is in the file on each pass. The other two are checked as
            // well, so a bad number must not disturb its neighbours.
            EXPECT_EQ(SysConfig.bgm_vol, 176) << key << "=" << n;
            EXPECT_EQ(SysConfig.mov_lv, 1) << key << "=" << n;
            EXPECT_EQ(SysConfig.frame, 60) << key << "=" << n;
            EXPECT_NE(debug.Text().find(std::string("CONFIG.ini: ") + key + "="), std::string::npos)
                << key << "=" << n << ": " << debug.Text();
        }
    }
}

// A file edited by hand: what it loads and what the save writes back.
TEST_F(ConfigTest, TheSaveWritesTheKeptValuesBack) {
    WriteConfig("[DEFAULT]\r\nscreen=20\r\nframe=50\r\nwait=3\r\nmsg_font=5\r\nbgm_vol=300\r\nmov_lv=7\r\n"
                "auto_key=30\r\nhalf_tone=200\r\n");
    // Loading already replaces the refused screen=20 and msg_font=5 by 0. The save writes from
    // SysConfig, so the zeros take the place of the numbers in the file, while odd but kept values
    // such as wait=3 come back unchanged.
    SYS_LoadConfig();
    EXPECT_EQ(SysConfig.screen, 0);
    EXPECT_EQ(SysConfig.frame, 50);
    EXPECT_EQ(SysConfig.wait, 3);
    EXPECT_EQ(SysConfig.msg_font, 0);
    EXPECT_EQ(SysConfig.bgm_vol, 300);
    EXPECT_EQ(SysConfig.mov_lv, 7);
    EXPECT_EQ(SysConfig.auto_key, 30);
    EXPECT_EQ(SysConfig.half_tone, 200);
    SYS_SaveConfig();
    const std::string saved = ReadConfig();
    // The line end in each pattern closes the number; without it "frame=50" would also be found in
    // "frame=500".
    for (const char* line : {"screen=0\r\n", "frame=50\r\n", "wait=3\r\n", "msg_font=0\r\n",
                             "bgm_vol=300\r\n", "mov_lv=7\r\n", "auto_key=30\r\n", "half_tone=200\r\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
}

// Counts the times the file is opened while `run` runs.
template <typename Run> int CountOpens(const std::string& path, Run run) {
    // Non-blocking, because the loop below reads until nothing is left: read then returns -1 and
    // ends the loop, where a blocking descriptor would wait for ever.
    const int fd = inotify_init1(IN_NONBLOCK);
    if (fd < 0) return -1;
    // Failing to set up the watch gives -1, which no caller expects, so the test fails instead of
    // passing unmeasured.
    if (inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
        close(fd);
        return -1;
    }
    run();
    int opens = 0;
    // The buffer is read as inotify_event records below and so needs their alignment.
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_OPEN) ++opens;
            // Records vary in size: len bytes of name may follow the fixed part, and the next
            // record starts behind both.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    close(fd);
    return opens;
}

TEST_F(ConfigTest, TheFileIsReadOnceForAWholeLoadAndWrittenOnceForASave) {
    WriteConfig("[DEFAULT]\nframe=30\nCharVoiceFlag_10=0\n");
    const std::string path = dir.Join("game/CONFIG.ini");
    EXPECT_EQ(CountOpens(path, [] { SYS_LoadConfig(); }), 1);
    EXPECT_EQ(SysConfig.frame, 30);
    EXPECT_EQ(SysConfig.CharVoiceFlag[10], 0);
    // The save reads the old text once and replaces the file by a rename.
    EXPECT_EQ(CountOpens(path, [] { SYS_SaveConfig(); }), 1);
}

TEST_F(ConfigTest, NoFileKeepsEveryDefault) {
    g_CpuInfo.clockMHz = 1000;
    AddMovie(1);
    SYS_LoadConfig();
    // A default-built record is what the load must give, apart from mov_lv, which comes from the
    // clock when no file sets it.
    SysConfigT expected;
    expected.mov_lv = 1;
    // Compares the whole record at once, so a field added to SysConfigT is covered without a
    // change here.
    EXPECT_EQ(std::memcmp(&SysConfig, &expected, sizeof expected), 0);
    EXPECT_TRUE(SameDebug(DebugConfig, DebugConfigT{}));
    EXPECT_EQ(OpeningMovieExists[0], 0);
    EXPECT_EQ(OpeningMovieExists[1], 1);
    EXPECT_EQ(OpeningMovieExists[2], 0);
    EXPECT_STREQ(SYS_GetIniFile(), ".\\CONFIG.ini");
}

TEST_F(ConfigTest, MovieLevelFromClockThenAnExistingMovie) {
    struct ClockCase {
        int32_t mhz, level;
    };
    // Both limits are tested from each side: 900 gives 0 and 901 gives 1, 1400 gives 1 and 1401
    // gives 2. A clock of 0 gives level 0.
    for (ClockCase c : {ClockCase{901, 1}, {1400, 1}, {1401, 2}, {900, 0}, {0, 0}}) {
        EXPECT_EQ(SYS_MovieLevelForClock(c.mhz), c.level) << c.mhz;
    }

    struct PickCase {
        const char* file; // CONFIG.ini text
        int movie;        // the one movie present, -1 none
        int32_t expected;
    };
    // A level from 0 to 2 whose movie is missing moves to one that exists: stored 1 with only
    // movie 2 gives 2. With no movie at all there is nowhere to move, and the stored level stays.
    const PickCase cases[] = {
        {"[DEFAULT]\nmov_lv=1\n", 2, 2},
        {"[DEFAULT]\nmov_lv=2\n", 0, 0},
        {"[DEFAULT]\nmov_lv=0\n", 2, 2},
        // A level outside 0-2 stays as it is, whatever movies exist.
        {"[DEFAULT]\nmov_lv=7\n", 2, 7},
        {"[DEFAULT]\nmov_lv=2\n", -1, 2},
        {"[DEFAULT]\nmov_lv=-1\n", 1, -1},
    };
    for (const PickCase& c : cases) {
        // A folder for each case, so that the movie of one case is not found by the next.
        tk::TempGameDir game;
        ASSERT_TRUE(game.WriteFile("game/CONFIG.ini", c.file));
        if (c.movie >= 0) {
            ASSERT_TRUE(game.WriteFile(std::string("game/mov/") + kOpeningMovieNames[c.movie], "x"));
        }
        SysConfig = SysConfigT{};
        SYS_LoadConfig();
        EXPECT_EQ(SysConfig.mov_lv, c.expected) << c.file << " movie " << c.movie;
    }
    // The walk's order when several exist: level 0 tries 1 before 2, level 2 tries 1 before 0.
    const int32_t onlyOneAndTwo[3] = {0, 1, 1}, onlyZeroAndOne[3] = {1, 1, 0}, all[3] = {1, 1, 1};
    EXPECT_EQ(SYS_PickMovieLevel(0, onlyOneAndTwo), 1);
    EXPECT_EQ(SYS_PickMovieLevel(2, onlyZeroAndOne), 1);
    EXPECT_EQ(SYS_PickMovieLevel(1, all), 1);
}

// Builds the stored form of a record by hand, damages it in four ways and checks that the load
// then ignores it whole; the undamaged text is loaded last to show that the form itself is right.
TEST_F(ConfigTest, DamagedDebugRecordLeavesTheViewsAlone) {
    DebugConfigT stored;
    stored.value_view = 2;
    uint8_t rec[kDebugConfigBytes];
    SYS_EncodeDebugConfig(stored, rec);
    std::string good;
    {
        static const char kHex[] = "0123456789ABCDEF";
        unsigned sum = 0;
        // Each byte becomes two upper-case hex digits, high half first, so 0x2A is written "2A".
        // The low 8 bits of the sum of all bytes follow in the same way: a sum of 0x1FF ends the
        // text with "FF".
        for (uint8_t b : rec) {
            good += kHex[b >> 4];
            good += kHex[b & 15];
            sum += b;
        }
        good += kHex[(sum >> 4) & 15];
        good += kHex[sum & 15];
    }
    std::string withG = good;
    withG[10] = 'G';
    std::string wrongSum = good;
    // Swaps the last checksum digit for one that is sure to differ, whatever the sum was.
    wrongSum.back() = wrongSum.back() == '0' ? '1' : '0';
    // In turn: one digit short, a character that is no hex digit, a checksum that does not match,
    // and no text at all.
    for (const std::string& bad : {good.substr(1), withG, wrongSum, std::string()}) {
        DebugConfig = DebugConfigT{};
        // A mark that is neither the default nor the stored value. It survives only if the load
        // leaves the record untouched; the good record below sets it to 0.
        DebugConfig.flag_view = 5;
        WriteConfig("[DEFAULT]\r\nDebug=" + bad + "\r\n");
        SYS_LoadConfig();
        DebugConfigT expected;
        expected.flag_view = 5;
        EXPECT_TRUE(SameDebug(DebugConfig, expected)) << bad;
    }
    WriteConfig("[DEFAULT]\r\nDebug=" + good + "\r\n");
    SYS_LoadConfig();
    EXPECT_EQ(DebugConfig.value_view, 2);
    EXPECT_EQ(DebugConfig.flag_view, 0);
}

TEST_F(ConfigTest, DebugRecordFromAnEarlierRunRestoresTheViewsWithEmptySlots) {
    DebugConfig.debug = 1;
    DebugConfig.game_flag_view = 1;
    DebugConfig.reg_view = 2;
    DebugConfig.value[15] = -7;
    DebugConfig.text_slot[0] = 0x1234; // a reference from this run: written as 0
    SYS_SaveConfig();
    DebugConfig = DebugConfigT{};
    SYS_LoadConfig();
    EXPECT_EQ(DebugConfig.debug, 1);
    EXPECT_EQ(DebugConfig.game_flag_view, 1);
    EXPECT_EQ(DebugConfig.reg_view, 2);
    EXPECT_EQ(DebugConfig.value[15], -7);
    for (int32_t slot : DebugConfig.text_slot) EXPECT_EQ(slot, 0);

    // Slots set in the stored record are emptied on loading as well.
    uint8_t withSlots[kDebugConfigBytes] = {};
    // Fields are four bytes, low byte first. Byte 96 is the low byte of field 24, the first slot,
    // and byte 111 is the high byte of field 27, the last one, so both ends of the array are
    // tried.
    withSlots[24 * 4] = 0x55;
    withSlots[27 * 4 + 3] = 0x80;
    // The helper writes to the current ini file, which is CONFIG.ini after a load. It must report
    // success, or the zeros below would prove nothing.
    ASSERT_EQ(SYS_IniWriteStruct("Debug", withSlots, kDebugConfigBytes, "DEFAULT"), 0);
    SYS_LoadConfig();
    for (int32_t slot : DebugConfig.text_slot) EXPECT_EQ(slot, 0);
}

TEST_F(ConfigTest, FreshSaveWritesTheGoldenFile) {
    // With no file there yet, the save writes all keys in its own order. Changing a default,
    // adding a key or moving one changes this text, so the golden text has to change with it.
    SYS_SaveConfig();
    const std::string golden =
        "[DEFAULT]\r\n"
        "Debug=" +
        // 28 little-endian fields: field 1 (debug) 0, field 2 (frame-rate view) 1, the rest 0; checksum 01.
        std::string("00000000") + "01000000" +
        [] {
            std::string z;
            for (int i = 0; i < 26; ++i) z += "00000000";
            return z;
        }() +
        "01\r\n" +
        "screen=0\r\nframe=60\r\nwait=2\r\nwheel=1\r\nmsg_cut_optin=1\r\nmsg_page=0\r\nmsg_wait=2\r\n"
        "msg_font=0\r\nvoice=1\r\nhalf_tone=64\r\nbgm_vol=176\r\nse_vol=256\r\nvoice_vol=256\r\nsound=1\r\n"
        "bgm=1\r\nse=1\r\nse_buf=0\r\npcm_fmt=0\r\nside_option=0\r\nmov_lv=0\r\nOverLay=1\r\ntx_pdwon=1\r\n"
        "tx_lbtrg=0\r\nauto_key=120\r\nauto_page=240\r\n"
        "CharVoiceFlag_0=1\r\nCharVoiceFlag_1=1\r\nCharVoiceFlag_2=1\r\nCharVoiceFlag_3=1\r\n"
        "CharVoiceFlag_4=1\r\nCharVoiceFlag_5=1\r\nCharVoiceFlag_6=1\r\nCharVoiceFlag_7=1\r\n"
        "CharVoiceFlag_8=1\r\nCharVoiceFlag_9=1\r\nCharVoiceFlag_10=1\r\n";
    EXPECT_EQ(ReadConfig(), golden);
}

TEST_F(ConfigTest, SavingOverAnOldFileKeepsWhatItDoesNotOwn) {
    WriteConfig("; written by hand\r\n[DEFAULT]\r\nframe=30\r\nmystery=5\r\n\r\n[Extra]\r\nframe=1\r\n");
    SYS_LoadConfig();
    EXPECT_EQ(SysConfig.frame, 30);
    SysConfig.half_tone = 100;
    SYS_SaveConfig();
    const std::string text = ReadConfig();
    // rfind with position 0 can match only at the very start, which makes this a test of how the
    // file begins. A key the file already has keeps its line; Debug, which it lacked, comes after
    // the unknown key mystery.
    EXPECT_EQ(text.rfind("; written by hand\r\n[DEFAULT]\r\nframe=30\r\nmystery=5\r\nDebug=", 0), 0u) << text;
    EXPECT_NE(text.find("half_tone=100\r\n"), std::string::npos);
    // New keys go at the end of their own section, ahead of the blank line, and the frame key of
    // [Extra] is not taken for the one in [DEFAULT].
    EXPECT_NE(text.find("CharVoiceFlag_10=1\r\n\r\n[Extra]\r\nframe=1\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("frame=60"), std::string::npos);
}

// A CONFIG.ini that is a link to a file outside the folder (a folder unpacked from an archive may carry
// one): the settings are read through it, and the save puts a file of the folder's own in its place, the
// file it named left as it was.
TEST_F(ConfigTest, ALinkInTheFilesPlaceIsReplacedNotWrittenThrough) {
    const std::string outside = "[DEFAULT]\r\nframe=30\r\n[Other]\r\nkept=1\r\n";
    ASSERT_TRUE(dir.WriteFile("outside.ini", outside));
    ASSERT_EQ(symlink(dir.Join("outside.ini").c_str(), dir.Join("game/CONFIG.ini").c_str()), 0);
    SYS_LoadConfig();
    EXPECT_EQ(SysConfig.frame, 30);
    SysConfig.half_tone = 100;
    SYS_SaveConfig();
    EXPECT_EQ(dir.ReadFile("outside.ini"), outside);
    struct stat st;
    // lstat looks at the entry itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(lstat(dir.Join("game/CONFIG.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::string text = ReadConfig();
    EXPECT_NE(text.find("half_tone=100\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Other]\r\nkept=1\r\n"), std::string::npos) << text;
}

TEST_F(ConfigTest, LoadSaveLoadGivesTheSameRecordsAndResetsTheRunTimeFields) {
    SysConfig.screen = 3;
    SysConfig.frame = 30;
    SysConfig.auto_key = 300;
    SysConfig.CharVoiceFlag[4] = 0;
    SysConfig.pcm_fmt = 5;
    SysConfig.mov_lv = 2;
    DebugConfig.value_view = 1;
    // These three have no key in the file. They are 0 when saved and must still be 1 after the
    // load.
    SysConfig.level = SysConfig.win_eff = SysConfig.win_bld = 0;
    SYS_SaveConfig();

    SysConfig = SysConfigT{};
    DebugConfig = DebugConfigT{};
    SYS_LoadConfig(); // no movie: mov_lv stays as stored
    // Kept to compare with a second save and load: once loaded, the records must come through
    // another round without any change.
    const SysConfigT first = SysConfig;
    const DebugConfigT firstDebug = DebugConfig;
    EXPECT_EQ(first.screen, 3);
    EXPECT_EQ(first.frame, 30);
    EXPECT_EQ(first.auto_key, 300);
    EXPECT_EQ(first.CharVoiceFlag[4], 0);
    EXPECT_EQ(first.pcm_fmt, 5);
    EXPECT_EQ(first.mov_lv, 2);
    EXPECT_EQ(first.level, 1);
    EXPECT_EQ(first.win_eff, 1);
    EXPECT_EQ(first.win_bld, 1);

    SYS_SaveConfig();
    SysConfig = SysConfigT{};
    DebugConfig = DebugConfigT{};
    SYS_LoadConfig();
    EXPECT_EQ(std::memcmp(&SysConfig, &first, sizeof first), 0);
    EXPECT_TRUE(SameDebug(DebugConfig, firstDebug));
}

TEST_F(ConfigTest, IniHelpersOnTheCurrentFile) {
    // Starts at a value that is neither answer, so a call that leaves it unset is noticed.
    int32_t canRead = -1;
    SYS_SetIniFile("sub", "Tool", &canRead);
    EXPECT_EQ(canRead, 0);
    EXPECT_STREQ(SYS_GetIniFile(), "sub\\Tool.ini");
    ASSERT_TRUE(dir.MakeDir("game/sub"));
    EXPECT_EQ(SYS_IniWriteInt("n", -12, "S"), 0);
    // The file was written as Tool.ini; asking for "tool" must find the same file, as names match
    // without regard to case.
    SYS_SetIniFile("sub", "tool", &canRead);
    EXPECT_EQ(canRead, 1);
    EXPECT_EQ(SYS_IniReadInt("N", 0, "s"), -12);

    ASSERT_EQ(SYS_IniWriteString("name", "hello", "S"), 0);
    // A string is stored with "_" in front, and SYS_IniReadString takes it off again. Its result
    // is 0 when the key was found and 1 when the default was used.
    EXPECT_NE(dir.ReadFile("game/sub/Tool.ini").find("name=_hello\r\n"), std::string::npos);
    char out[16];
    EXPECT_EQ(SYS_IniReadString("name", out, sizeof out, "def", "S"), 0);
    EXPECT_STREQ(out, "hello");
    EXPECT_EQ(SYS_IniReadString("none", out, sizeof out, "def", "S"), 1);
    EXPECT_STREQ(out, "def");

    char list[64];
    // Names are packed one after another, each with its own end byte, and an extra zero closes the
    // list: "n" at 0, "name" at 2 to 6, the closing zero at 7.
    EXPECT_EQ(SYS_IniListKeys("s", list, sizeof list), 0);
    EXPECT_STREQ(list, "n");
    EXPECT_STREQ(list + 2, "name");
    EXPECT_EQ(list[7], '\0');
    EXPECT_EQ(SYS_IniListKeys("empty", list, sizeof list), 1);
    EXPECT_EQ(SYS_IniListSections(list, sizeof list), 0);
    EXPECT_STREQ(list, "S");
    EXPECT_EQ(SYS_IniDeleteKey("n", "S"), 0);
    EXPECT_EQ(SYS_IniReadInt("n", 77, "S"), 77);
    EXPECT_EQ(SYS_IniDeleteSection("S"), 0);
    EXPECT_EQ(SYS_IniListSections(list, sizeof list), 1);

    // Without any path set by the program the helpers use "default.ini"; a given file wins over both.
    EXPECT_EQ(SYS_IniWriteInt("k", 1, "S", "other.ini"), 0);
    EXPECT_EQ(SYS_IniReadInt("k", 0, "S", "OTHER.INI"), 1);
}

TEST_F(ConfigTest, UnwritableFolderLosesTheSettingsQuietly) {
    SysConfig.frame = 30;
    ASSERT_TRUE(dir.MakeDir("game/CONFIG.ini")); // a folder in the file's place cannot be replaced
    SYS_SaveConfig();
    SysConfig = SysConfigT{};
    // Nothing was saved and the folder cannot be read as a file, so the load gives the default 60,
    // not the 30 set before.
    SYS_LoadConfig();
    EXPECT_EQ(SysConfig.frame, 60);
}

TEST_F(ConfigTest, ClearDebugZeroesAllFields) {
    DebugConfig.value[3] = 9;
    // Cleared is not the same as default: the default record has the frame-rate view at 1, while
    // here every encoded byte must be 0.
    SYS_ClearDebugConfig();
    uint8_t rec[kDebugConfigBytes];
    SYS_EncodeDebugConfig(DebugConfig, rec);
    for (uint8_t b : rec) EXPECT_EQ(b, 0);
}

} // namespace

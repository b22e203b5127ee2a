#include "engine/shell/services/syssave.h"

#include "engine/shell/services/state.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "platform/system/deferred_write.h"
#include "platform/system/files.h"
#include "testkit/platform/syssave_builder.h"
#include "testkit/platform/tempdir.h"
#include "testkit/engine/scene_reset.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using tk::SysSaveBuilder;

// Lifts a limit on the free space however the test goes.
struct FreeSpaceLifted {
    ~FreeSpaceLifted() { plat::SetFreeSpaceForTest(-1); }
};

class SysSaveTest : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); }
    void TearDown() override { tk::ResetScene(); }

    void LoadAll() {
        SYS_LoadViewFlags();
        SYS_LoadReplayNos();
        SYS_LoadGameFlags();
        SYS_LoadReadFlags();
    }
    std::vector<uint8_t> File(const char* name = "game/Sys.sav") {
        std::string s = dir.ReadFile(name);
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    void Store(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(dir.WriteFile("game/Sys.sav", bytes)); }

    tk::TempGameDir dir;
};

TEST_F(SysSaveTest, LayoutSizes) {
    EXPECT_EQ(kSysSaveFileSize, 93112);
    EXPECT_EQ(kSysSaveReplayOffset, kSysSaveViewOffset + kSysSaveViewSize);
    EXPECT_EQ(kSysSaveFlagOffset, kSysSaveReplayOffset + kSysSaveReplaySize);
    EXPECT_EQ(kSysSaveReadOffset, kSysSaveFlagOffset + kSysSaveFlagSize);
}

TEST_F(SysSaveTest, FirstStartBuildsAZeroFile) {
    LoadAll();
    EXPECT_EQ(File(), std::vector<uint8_t>(93112, 0));
    EXPECT_EQ(SYS_GetGameFlag(83), 0);
    EXPECT_EQ(SYS_GetReplayNo(15), 0);
    EXPECT_EQ(SYS_GetViewFlag(1, 99999), 0);
    EXPECT_EQ(SYS_IsMessageRead(), 0);
}

TEST_F(SysSaveTest, AShortFileKeepsItsViewFlagsAndGrowsByZeros) {
    SysSaveBuilder b;
    b.ViewFlag(0, 5).ViewFlag(1, 99999).GameFlag(3, 7);
    Store(b.Truncated(25000));
    LoadAll();
    EXPECT_EQ(SYS_GetViewFlag(0, 5), 1);
    EXPECT_EQ(SYS_GetViewFlag(1, 99999), 1);
    EXPECT_EQ(SYS_GetGameFlag(3), 0);
    SysSaveBuilder expected;
    expected.ViewFlag(0, 5).ViewFlag(1, 99999);
    EXPECT_EQ(File(), expected.Bytes());

    // A region cut short keeps zeros beyond what was read.
    SYS_ResetSysSave();
    SysSaveBuilder half;
    half.GameFlag(0, 5).GameFlag(1000, 9);
    Store(half.Truncated(25016 + 8));
    LoadAll();
    EXPECT_EQ(SYS_GetGameFlag(0), 5);
    EXPECT_EQ(SYS_GetGameFlag(1000), 0);
}

TEST_F(SysSaveTest, LoadingNormalisesFlagsAndReplays) {
    struct FlagCase {
        int flag;
        int32_t stored, loaded;
    };
    const FlagCase cases[] = {
        {80, 12, 0}, {80, 10, 0}, {80, 9, 9}, {80, -3, -3}, {21, 2, 0}, {23, 2, 2},
        {168, 5, 0}, {169, 5, 5}, {81, 1, 1}, {87, -1, 0},  {95, 3, 0}, {99, 1, 1},
        {128, 2, 0}, {127, 2, 2}, {20, 1, 1}, {22, 7, 0},
    };
    SysSaveBuilder b;
    for (const FlagCase& c : cases) {
        SYS_ResetSysSave();
        b.GameFlag(c.flag, c.stored);
        Store(b.Bytes());
        SYS_LoadGameFlags();
        EXPECT_EQ(SYS_GetGameFlag(c.flag), c.loaded) << "flag " << c.flag << " stored " << c.stored;
    }
    b.Replay(0, 2).Replay(1, 1).Replay(2, 255);
    Store(b.Bytes());
    SYS_LoadReplayNos();
    EXPECT_EQ(SYS_GetReplayNo(0), 0);
    EXPECT_EQ(SYS_GetReplayNo(1), 1);
    EXPECT_EQ(SYS_GetReplayNo(2), 0);
    // Normalising changes memory only; the file keeps what it held.
    EXPECT_EQ(File()[25000], 2);
}

TEST_F(SysSaveTest, SettersRewriteTheirRegionAtTheFixedOffsets) {
    LoadAll();
    SYS_SetViewFlag(1, 9);
    EXPECT_EQ(File()[12501], 0x40);
    SYS_SetGameFlag(83, 1);
    std::vector<uint8_t> f = File();
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 25348, f.begin() + 25352), (std::vector<uint8_t>{1, 0, 0, 0}));
    SYS_SetGameFlag(1023, -2);
    SYS_SetReplayNo(15);
    f = File();
    EXPECT_EQ(f.size(), 93112u);
    EXPECT_EQ(f[25015], 1);
    EXPECT_EQ(SysSaveBuilder::ReadGameFlag(f, 1023), -2);

    SysSaveBuilder expected;
    expected.ViewFlag(1, 9).GameFlag(83, 1).GameFlag(1023, -2).Replay(15);
    EXPECT_EQ(f, expected.Bytes());
}

TEST_F(SysSaveTest, OutOfRangeNumbersAreRefusedWithoutWriting) {
    LoadAll();
    const std::vector<uint8_t> before = File();
    plat::ScopedDebugCapture debug;
    SYS_SetGameFlag(1024, 1);
    SYS_SetGameFlag(-1, 1);
    SYS_SetViewFlag(2, 0);
    SYS_SetViewFlag(0, 100000);
    SYS_SetViewFlag(-1, 5);
    SYS_SetReplayNo(16);
    SYS_SetReplayNo(-1);
    EXPECT_EQ(SYS_GetGameFlag(1024), 0);
    EXPECT_EQ(SYS_GetViewFlag(0, -1), 0);
    EXPECT_EQ(SYS_GetReplayNo(16), 0);
    EXPECT_EQ(File(), before);
    EXPECT_NE(debug.Text().find("SYS_SetGameFlag: flag 1024"), std::string::npos) << debug.Text();
    EXPECT_NE(debug.Text().find("SYS_SetViewFlag: picture 100000"), std::string::npos);
    EXPECT_NE(debug.Text().find("SYS_SetReplayNo: replay 16"), std::string::npos);
}

TEST_F(SysSaveTest, AReadOnlyFileKeepsItsBytesWhileMemoryChanges) {
    LoadAll();
    SYS_FlushSysSave(); // the loaders' zero regions are on disk
    ASSERT_EQ(chmod(dir.Join("game/Sys.sav").c_str(), 0444), 0);
    if (access(dir.Join("game/Sys.sav").c_str(), W_OK) == 0) GTEST_SKIP() << "running with override rights";
    SYS_SetGameFlag(5, 9);
    EXPECT_EQ(SYS_GetGameFlag(5), 9);
    EXPECT_EQ(File(), std::vector<uint8_t>(93112, 0));
    SYS_FlushSysSave();
    EXPECT_EQ(plat::host::TakeBoxRecords().size(), 1u); // the failure is said once
}

// Each way "Sys.sav" cannot be written is said once in a box naming the file and the system's reason; play
// goes on with memory changed, and the next failures go to the debug line only.
TEST_F(SysSaveTest, TheFirstFailedWriteIsSaidOnceWithTheReason) {
    struct Case {
        const char* what;
        int error;
        void (*breakIt)(const tk::TempGameDir& d);
    };
    const Case cases[] = {
        {"a read-only file", EACCES,
         [](const tk::TempGameDir& d) { ASSERT_EQ(chmod(d.Join("game/Sys.sav").c_str(), 0444), 0); }},
        {"a folder in its place", EISDIR,
         [](const tk::TempGameDir& d) {
             ASSERT_EQ(unlink(d.Join("game/Sys.sav").c_str()), 0);
             ASSERT_TRUE(d.MakeDir("game/Sys.sav"));
         }},
        {"a full disk", ENOSPC, [](const tk::TempGameDir&) { plat::SetFreeSpaceForTest(1000); }},
        // Never opened, so nothing waits for a reader at its other end; and never replaced.
        {"a FIFO in its place", EACCES,
         [](const tk::TempGameDir& d) {
             ASSERT_EQ(unlink(d.Join("game/Sys.sav").c_str()), 0);
             ASSERT_EQ(mkfifo(d.Join("game/Sys.sav").c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FreeSpaceLifted lifted;
        tk::TempGameDir game("orr-syssave");
        SYS_ResetSysSave();
        plat::host::ClearBoxScript();
        LoadAll();
        SYS_FlushSysSave();
        c.breakIt(game);
        plat::ScopedDebugCapture debug;
        SYS_SetGameFlag(5, 9);
        SYS_FlushSysSave();
        const auto boxes = plat::host::TakeBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(game.Join("game/Sys.sav")), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(plat::ErrorText(c.error)), std::string::npos) << boxes[0].text;
        EXPECT_EQ(SYS_GetGameFlag(5), 9);
        SYS_SetGameFlag(6, 1);
        SYS_EnterReadScript(ScriptIdTable[0]);
        SYS_SetReadMessage(4);
        SYS_FlushSysSave();
        EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
        EXPECT_NE(debug.Text().find("Sys.sav: not written (" + plat::ErrorText(c.error) + ")"),
                  std::string::npos)
            << debug.Text();
        plat::SetFreeSpaceForTest(-1);
        struct stat st;
        EXPECT_EQ(lstat(game.Join("game/Sys.sav").c_str(), &st), 0);
        EXPECT_EQ(c.error == EACCES && S_ISFIFO(st.st_mode), std::string(c.what) == "a FIFO in its place");
        const auto names = plat::ListDirectory(".");
        ASSERT_TRUE(names);
        for (const auto& e : *names) EXPECT_NE(e.name.back(), '~') << e.name; // no temporary file left
        chmod(game.Join("game/Sys.sav").c_str(), 0644);
        SYS_ResetSysSave();
    }
}

// A "Sys.sav" that is a link to a file outside the folder: read through it, but written as a file of the
// folder's own in its place; the file it named stays as it was.
TEST_F(SysSaveTest, ALinkInTheFilesPlaceIsReplacedNotWrittenThrough) {
    SysSaveBuilder b;
    b.GameFlag(3, 33);
    ASSERT_TRUE(dir.WriteFile("outside.sav", b.Bytes()));
    ASSERT_EQ(symlink(dir.Join("outside.sav").c_str(), dir.Join("game/Sys.sav").c_str()), 0);
    LoadAll();
    EXPECT_EQ(SYS_GetGameFlag(3), 33);
    SYS_SetGameFlag(4, 44);
    SYS_FlushSysSave();
    EXPECT_EQ(File("outside.sav"), b.Bytes());
    struct stat st;
    ASSERT_EQ(lstat(dir.Join("game/Sys.sav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::vector<uint8_t> file = File();
    ASSERT_EQ(file.size(), 93112u);
    EXPECT_EQ(file[kSysSaveFlagOffset + 4 * 3], 33);
    EXPECT_EQ(file[kSysSaveFlagOffset + 4 * 4], 44);
}

// The loaders take a FIFO in the file's place for a missing file without waiting on it.
TEST_F(SysSaveTest, AFifoInItsPlaceIsNotWaitedOn) {
    ASSERT_EQ(mkfifo(dir.Join("game/Sys.sav").c_str(), 0600), 0);
    plat::StopDeferredWriter(); // the child of the fork starts its own
    EXPECT_EXIT(
        {
            alarm(20); // a loader that waits on the FIFO ends here
            plat::host::ClearBoxScript();
            LoadAll();
            SYS_FlushSysSave();
            _exit(SYS_GetGameFlag(0) == 0 && plat::host::TakeBoxRecords().size() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A full disk that refused a write in play: once there is room again, the next change of any region takes
// the refused one along, so nothing set during the shortage is lost.
TEST_F(SysSaveTest, WhatAFullDiskRefusedIsWrittenWithTheNextChange) {
    LoadAll();
    SYS_FlushSysSave();
    plat::SetDeferredWriteInterval(1);
    const FreeSpaceLifted lifted;
    plat::SetFreeSpaceForTest(1000);
    SYS_SetViewFlag(1, 9);
    for (int i = 0; i < 30000 && !plat::HasDeferredWriteFailures(); ++i) usleep(1000);
    SYS_PollSysSave();
    const auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(plat::ErrorText(ENOSPC)), std::string::npos) << boxes[0].text;
    plat::SetFreeSpaceForTest(-1);
    SYS_SetGameFlag(7, 70);
    SYS_FlushSysSave();
    plat::SetDeferredWriteInterval(plat::kDeferredWriteIntervalMs);
    const std::vector<uint8_t> file = File();
    ASSERT_EQ(file.size(), 93112u);
    EXPECT_EQ(file[12501], 0x40); // picture 9 of the second series
    EXPECT_EQ(file[kSysSaveFlagOffset + 4 * 7], 70);
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
}

// The writer thread shows nothing itself: a failure waits for the window thread's poll.
TEST_F(SysSaveTest, AFailedWriteIsSaidOnThePollingThread) {
    LoadAll();
    SYS_FlushSysSave();
    plat::SetBeforeRenameHook([](const char*, const char*) { return false; });
    plat::SetDeferredWriteInterval(0);
    const uint8_t flag[4] = {1, 0, 0, 0};
    plat::DeferFileRegion(kSysSaveName, kSysSaveFlagOffset, flag, sizeof flag);
    for (int i = 0; i < 30000 && !plat::HasDeferredWriteFailures(); ++i) usleep(1000);
    plat::SetBeforeRenameHook(nullptr);
    plat::SetDeferredWriteInterval(plat::kDeferredWriteIntervalMs);
    ASSERT_TRUE(plat::HasDeferredWriteFailures());
    EXPECT_TRUE(plat::host::TakeBoxRecords().empty());
    SYS_PollSysSave();
    const auto boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(plat::ErrorText(EIO)), std::string::npos) << boxes[0].text;
    // As it was (read without the flush, which would write the refused region again, now that it can).
    EXPECT_EQ(plat::ReadWholeFile(kSysSaveName), std::vector<uint8_t>(93112, 0));
}

// A writer that dies between writing its temporary file and the rename leaves the old file whole.
TEST_F(SysSaveTest, AWriterKilledBeforeTheRenameLeavesTheOldFileWhole) {
    SysSaveBuilder b;
    b.GameFlag(3, 33).ReadMessage(2, 7);
    const std::vector<uint8_t> old = b.Bytes();
    Store(old);
    plat::StopDeferredWriter(); // the child of the fork starts its own
    EXPECT_EXIT(
        {
            LoadAll();
            SYS_EnterReadScript(ScriptIdTable[2]);
            for (int m = 1; m < 100; ++m) SYS_SetReadMessage(m);
            SYS_SetGameFlag(3, 44);
            plat::SetBeforeRenameHook([](const char*, const char*) -> bool { _exit(9); });
            SYS_FlushSysSave();
            _exit(0);
        },
        ::testing::ExitedWithCode(9), "");
    EXPECT_EQ(File(), old);
}

// Marks set in a burst reach the file in a few whole writes, every one of them.
TEST_F(SysSaveTest, ABurstOfMarksIsWrittenInFewReplacements) {
    LoadAll();
    SYS_FlushSysSave();
    static std::atomic<int> renames;
    renames = 0;
    plat::SetBeforeRenameHook([](const char*, const char*) {
        ++renames;
        return true;
    });
    SYS_EnterReadScript(ScriptIdTable[9]);
    for (int m = 1; m < kSysSaveMessages; ++m) SYS_SetReadMessage(m);
    SYS_SetReadMessage(-1);
    SYS_FlushSysSave();
    plat::SetBeforeRenameHook(nullptr);
    EXPECT_GE(renames.load(), 1);
    EXPECT_LE(renames.load(), 3);
    const std::vector<uint8_t> file = File();
    for (int m = 0; m < kSysSaveMessages; ++m)
        ASSERT_EQ(SYS_GetBits(file.data() + kSysSaveReadOffset + 9 * kSysSaveReadRowBytes, 1, m), 1) << m;
}

TEST_F(SysSaveTest, ReadTextTracking) {
    LoadAll();
    const int32_t s = ScriptIdTable[5];
    SYS_EnterReadScript(s);
    SYS_SetReadMessage(3);
    SYS_SetReadMessage(5);
    const uint8_t* row = SysSaveData.read + 5 * kSysSaveReadRowBytes;
    EXPECT_EQ(SYS_GetBits(row, 1, 0), 1); // entering made message 0 current
    EXPECT_EQ(SYS_GetBits(row, 1, 3), 1);
    EXPECT_EQ(SYS_GetBits(row, 1, 5), 0);
    EXPECT_EQ(SysSaveData.message, 5);
    EXPECT_EQ(File()[29112 + 5 * 64], 0x90); // bits 0 and 3

    SYS_EnterReadScript(3); // not a script of the table: s stays current, its numbering goes on
    EXPECT_EQ(SYS_GetBits(row, 1, 5), 1);
    EXPECT_EQ(SysSaveData.script, s);
    EXPECT_EQ(SysSaveData.message, 5);
    EXPECT_EQ(SYS_IsMessageRead(), 1);

    SYS_EnterReadScript(0); // a name without digits: row 790
    EXPECT_EQ(SysSaveData.script, 0);
    EXPECT_EQ(SYS_ScriptRow(0), 790);
    SYS_SetReadMessage(511);
    SYS_SetReadMessage(-1);
    EXPECT_EQ(SYS_GetBits(SysSaveData.read + 790 * 64, 1, 511), 1);
    EXPECT_EQ(SYS_IsMessageRead(), 0); // no current message
    SYS_SetReadMessage(7);             // -1 is not recorded
    EXPECT_EQ(SysSaveData.message, 7);
    EXPECT_EQ(SYS_IsMessageRead(), 0);
}

TEST_F(SysSaveTest, MessageNumbersOutOfRangeAreRefused) {
    LoadAll();
    SYS_EnterReadScript(ScriptIdTable[0]);
    SYS_SetReadMessage(4);
    const std::vector<uint8_t> before = File();
    SYS_SetReadMessage(512);
    EXPECT_EQ(SysSaveData.message, 4);
    std::vector<plat::host::BoxRecord> boxes = plat::host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].text, "ちょぉいと文章が多過ぎやしませんか？[512]");
    plat::ScopedDebugCapture debug;
    SYS_SetReadMessage(-2);
    EXPECT_EQ(SysSaveData.message, 4);
    EXPECT_NE(debug.Text().find("SYS_SetReadMessage: message -2"), std::string::npos);
    EXPECT_EQ(File(), before);
}

TEST_F(SysSaveTest, ReplayModeReadsEveryCurrentMessageAsRead) {
    LoadAll();
    SYS_EnterReadScript(ScriptIdTable[100]);
    SYS_SetReadMessage(40);
    EXPECT_EQ(SYS_IsMessageRead(), 0);
    Play.replay_mode = 1;
    EXPECT_EQ(SYS_IsMessageRead(), 1);
    SYS_SetReadMessage(-1);
    EXPECT_EQ(SYS_IsMessageRead(), 0);
}

TEST_F(SysSaveTest, EnteringAKnownScriptResetsTheVoiceOverride) {
    static int resets;
    resets = 0;
    SYS_SetVoiceIdResetHook([] { ++resets; });
    SYS_EnterReadScript(3);
    EXPECT_EQ(resets, 0);
    SYS_EnterReadScript(ScriptIdTable[1]);
    EXPECT_EQ(resets, 1);
    SYS_SetVoiceIdResetHook(nullptr);
}

TEST(SysSaveBits, PackingForEachWidth) {
    uint8_t data[4] = {};
    EXPECT_EQ(SYS_SetBits(data, 1, 9, 1), 1);
    EXPECT_EQ(data[1], 0x40);
    EXPECT_EQ(SYS_SetBits(data, 2, 1, 3), 1); // bits 5-4 of byte 0
    EXPECT_EQ(data[0], 0x30);
    EXPECT_EQ(SYS_SetBits(data, 4, 5, 0x1A), 1); // low nibble of byte 2, low 4 bits of the value
    EXPECT_EQ(data[2], 0x0A);
    EXPECT_EQ(SYS_GetBits(data, 4, 5), 0xA);
    EXPECT_EQ(SYS_GetBits(data, 2, 1), 3);
    EXPECT_EQ(SYS_GetBits(data, 1, 9), 1);
    EXPECT_EQ(SYS_SetBits(data, 2, 1, 0), 1);
    EXPECT_EQ(data[0], 0x00);
    for (int w : {0, 3, 8, -1}) {
        EXPECT_EQ(SYS_SetBits(data, w, 0, 0xFF), 0) << w;
        EXPECT_EQ(SYS_GetBits(data, w, 0), 0) << w;
    }
    EXPECT_EQ(data[0], 0x00);
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(SysSaveScripts, TableIsPinned) {
    int64_t sum = 0;
    for (int i = 0; i < 790; ++i) {
        if (i > 0) {
            EXPECT_LT(ScriptIdTable[i - 1], ScriptIdTable[i]) << i;
        }
        sum += ScriptIdTable[i];
    }
    for (int i = 790; i < 1000; ++i) EXPECT_EQ(ScriptIdTable[i], 0) << i;
    EXPECT_EQ(ScriptIdTable[0], 10301000);
    EXPECT_EQ(ScriptIdTable[789], 999999040);
    EXPECT_EQ(sum, 82654975990LL);
    uint8_t bytes[4000];
    for (int i = 0; i < 1000; ++i) {
        const auto v = static_cast<uint32_t>(ScriptIdTable[i]);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    EXPECT_EQ(Crc32(bytes, sizeof bytes), 0x4E1B8E69u);
}

TEST_F(SysSaveTest, TheMiniGameReadsTheFlagsFromItsOwnFolder) {
    LoadAll();
    const int flags[] = {83, 84, 85, 86, 88, 89, 90, 93};
    for (int n : flags) SYS_SetGameFlag(n, n == 86 ? 0 : 1);
    ASSERT_TRUE(dir.MakeDir("game/minigame"));
    // The mini-game opens "../sys.sav" from its folder; the resolver finds the engine's "Sys.sav".
    const std::string minigame = dir.Join("game/minigame");
    SYS_FlushSysSave(); // the writer's half second has passed when the mini-game starts
    ASSERT_EQ(chdir(minigame.c_str()), 0);
    std::optional<std::vector<uint8_t>> file = plat::ReadWholeFile("../sys.sav");
    ASSERT_EQ(chdir(dir.GameDir().c_str()), 0);
    ASSERT_TRUE(file);
    for (int n : flags) EXPECT_EQ(SysSaveBuilder::ReadGameFlag(*file, n), n == 86 ? 0 : 1) << n;
}

} // namespace

/*
 * Checks the text, caption, flags, owner and answer of the DBG_ message boxes and what the debug
 * printing puts out. No box waits for a user: the host layer records each one and takes its answer
 * from a queue, and a test then fetches the records with TakeBoxRecords, which also empties the
 * list. Debug output is collected by a ScopedDebugCapture, which has to exist before the call
 * being tested. The fixture starts the host layer, resets the scene and sets a message owner
 * before each test.
 */
#include "engine/shell/services/dbg.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "engine/shell/services/state.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"

namespace host = plat::host;

namespace {

// True when text is valid UTF-8 (no character split at its end).
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0xE3 shifted by 4 is 14, so three bytes.
        // A continuation byte such as 0x80 fits none of the patterns and gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also catches a text that stops inside its last character, which is what a careless cut
        // leaves.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

class DbgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        tk::ResetScene();
        // An arbitrary number that shows up again as the owner of boxes opened with owner 0.
        APP_SetMessageOwner(42);
    }
    void TearDown() override { tk::ResetScene(); }
};

TEST_F(DbgTest, WarningShowsFormattedTextUnderWarningCaption) {
    EXPECT_EQ(DBG_Warning(0, "file [%s] no %d", "bg01.bmp", 3), DBG_IDOK);
    const auto boxes = host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "警告");
    EXPECT_EQ(boxes[0].text, "file [bg01.bmp] no 3");
    EXPECT_EQ(boxes[0].flags, uint32_t(host::kBoxForeground));
    EXPECT_EQ(boxes[0].owner, 42u); // none means the main window
}

TEST_F(DbgTest, ArgumentTextIsNeverFormattedAgain) {
    // The argument holds format signs of its own. If the finished text went through formatting
    // once more, %s and %n would read arguments that were never passed, and "%%" would shrink to
    // "%".
    DBG_Warning(0, "%s", "%s%n");
    DBG_MessageBox(0, DBG_MB_OK, "c", "%s", "%d%x");
    DBG_ConfirmBox(0, "c", "%s", "%%");
    const auto boxes = host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "%s%n");
    EXPECT_EQ(boxes[1].text, "%d%x");
    EXPECT_EQ(boxes[2].text, "%%");
    plat::ScopedDebugCapture capture;
    DBG_Print("%s", "%s%n\n");
    EXPECT_EQ(capture.Text(), "%s%n\n");
}

TEST_F(DbgTest, BoxFlagsOwnersAndAnswers) {
    // Answers are used up in order, one for each box. Three are queued for four boxes, and the
    // last one, the movie warning, returns OK without any.
    host::QueueBoxAnswers({host::BoxAnswer::No, host::BoxAnswer::Yes, host::BoxAnswer::Cancel});
    EXPECT_EQ(DBG_MessageBox(7, DBG_MB_YESNO | DBG_MB_ICONQUESTION, "終了", "可以结束吗？"), DBG_IDNO);
    EXPECT_EQ(DBG_MessageBox(0, DBG_MB_YESNO, "終了", "again"), DBG_IDYES);
    EXPECT_EQ(DBG_ConfirmBox(0, "確認", "go %d", 1), DBG_IDCANCEL);
    EXPECT_EQ(DBG_AviWarning(0, "movie"), DBG_IDOK);
    const auto boxes = host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].owner, 7u);
    EXPECT_EQ(boxes[0].flags, uint32_t(host::kBoxYesNo | host::kBoxIconQuestion | host::kBoxForeground));
    EXPECT_EQ(boxes[0].text, "可以结束吗？");
    EXPECT_EQ(boxes[2].caption, "確認");
    EXPECT_EQ(boxes[2].flags, uint32_t(host::kBoxOkCancel | host::kBoxForeground));
    EXPECT_EQ(boxes[3].caption, "警告");
    EXPECT_EQ(boxes[3].owner, host::kNoWnd); // the movie player's boxes have no owner by default
}

TEST_F(DbgTest, LongTextsAreCutOnCharacterBoundaries) {
    std::string line;
    while (line.size() < 2000) line += "あ"; // three bytes each: 1023 is not a boundary + 1
    line += "b";
    plat::ScopedDebugCapture capture;
    DBG_Print("x%s", line.c_str());
    // The two limits work together: the text must not pass the maximum, and it may fall short only
    // by about one three-byte character, so cutting far too early fails too.
    EXPECT_LE(capture.Text().size(), DBG_LINE_TEXT_MAX);
    EXPECT_GE(capture.Text().size(), DBG_LINE_TEXT_MAX - 3);
    EXPECT_TRUE(ValidUtf8(capture.Text()));

    DBG_Warning(0, "%s", line.c_str());
    const auto boxes = host::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_LE(boxes[0].text.size(), DBG_BOX_TEXT_MAX);
    EXPECT_GE(boxes[0].text.size(), DBG_BOX_TEXT_MAX - 3);
    EXPECT_TRUE(ValidUtf8(boxes[0].text));

    EXPECT_EQ(DBG_CutUtf8("abcdef", 4), "abcd");
    // The last letter takes two bytes. A limit of 2 falls inside it and drops it whole; a limit of
    // 3 holds the full text.
    EXPECT_EQ(DBG_CutUtf8("aé", 2), "a");
    EXPECT_EQ(DBG_CutUtf8("aé", 3), "aé");
}

TEST_F(DbgTest, WarningOnceShowsOneBoxUntilCleared) {
    plat::ScopedDebugCapture capture;
    // The first call shows the box; the other four only print the formatted text as a debug line.
    for (int frame = 0; frame < 5; frame++) DBG_WarningOnce(0, "画面モードが異常です %d", 12);
    EXPECT_EQ(host::TakeBoxRecords().size(), 1u);
    std::string repeats;
    for (int i = 0; i < 4; i++) repeats += "画面モードが異常です 12\n";
    EXPECT_EQ(capture.Text(), repeats);
    // Another text has its own box; clearing brings the first back once.
    DBG_WarningOnce(0, "other");
    // Clearing takes the same format and argument as the warning. Of the next two calls the first
    // shows its box again, while "other" was not cleared and stays quiet, which makes two boxes
    // with the earlier "other".
    DBG_WarningOnceClear("画面モードが異常です %d", 12);
    DBG_WarningOnce(0, "画面モードが異常です %d", 12);
    DBG_WarningOnce(0, "other");
    EXPECT_EQ(host::TakeBoxRecords().size(), 2u);
}

TEST_F(DbgTest, PrintLastErrorUsesSystemText) {
    plat::ScopedDebugCapture capture;
    DBG_PrintLastError(ENOENT);
    EXPECT_EQ(capture.Text(), "err:" + plat::ErrorText(ENOENT) + "\n");
}

} // namespace

// The class menu as plain data, and the Qt bar that mirrors it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/tests/window_fixture.h"
#include "engine/shell/menus/commands.h"

namespace {

using Entry = plat::host::MenuEntry;

// One line per row: "[" popup "]" and "-" separators; items "command caption" with "*" marked, "~" greyed.
std::vector<std::string> Rows() {
    // Flattens the shared model into strings, so one vector comparison covers order, nesting,
    // captions, alignment and states together. Popups are not indented; nesting shows only through
    // the balance of "[" and "]" rows.
    std::vector<std::string> out;
    for (const Entry& e : MNU_Entries()) {
        switch (e.kind) {
        case Entry::PopupBegin:
            // A popup row has no command number, and " >" is added only for a right-aligned one,
            // which gives "[帮助 >" for the help menu.
            out.push_back("[" + e.text + (e.right_aligned ? " >" : ""));
            break;
        case Entry::PopupEnd:
            out.push_back("]");
            break;
        case Entry::Separator:
            out.push_back("-");
            break;
        case Entry::Item:
            // The check mark comes before the grey mark, so an item with both states ends in " *
            // ~". An expected string has to use the same order and the same single spaces.
            out.push_back(std::to_string(e.command) + " " + e.text + (e.checked ? " *" : "") +
                          (e.grayed ? " ~" : ""));
            break;
        }
    }
    return out;
}

// The row of an item as Rows() writes it.
std::string Item(int32_t command, const std::string& rest) {
    // Adds no marks of its own: a state belongs in `rest`, as in "跳读文字 *", which expects that item
    // to be checked after loading.
    return std::to_string(command) + " " + rest;
}

TEST(MenuModel, Menu101ItemByItem) {
    // The model is global, so each test loads it again before relying on its contents; edits left
    // by an earlier test would otherwise show up here.
    MNU_Load();
    const std::vector<std::string> expected = {
        "[画面模式",
        Item(kCmdFullScreen, "全屏模式"),
        Item(kCmdWindowed, "窗口模式"),
        "]",
        "[环境设定",
        "[音频管理",
        Item(kCmdVolume, "音量调节"),
        Item(kCmdBgm, "播放背景音乐"),
        Item(kCmdSe, "播放效果音"),
        Item(kCmdVoices, "角色语音分别设定"),
        "]",
        "[特效表现速度",
        Item(kCmdEffectInstant, "瞬间表示"),
        Item(kCmdEffectFast, "高速"),
        Item(kCmdEffectNormal, "普通"),
        Item(kCmdEffectSmooth, "顺滑"),
        "]",
        "[文本显示速度",
        Item(kCmdAutoMode, "自动模式设定"),
        Item(kCmdTextInstant, "瞬间表示"),
        Item(kCmdTextFast, "高速"),
        Item(kCmdTextNormal, "普通"),
        Item(kCmdTextSmooth, "顺滑"),
        "]",
        "[文本跳读设定",
        Item(kCmdSkipRead, "只跳读已读文章"),
        Item(kCmdSkipAll, "跳读所有文章"),
        "]",
        "[文本显示设定",
        Item(kCmdHistoryButton, "「历史·显示」按键"),
        Item(kCmdLeftButton, "按下鼠标左键时"),
        "]",
        "[鼠标滚轮设定",
        Item(kCmdWheelHides, "隐藏／显示文字"),
        Item(kCmdWheelSkips, "跳读文字 *"),
        "]",
        "[动画设定",
        Item(kCmdMovieLow, "低分辨率"),
        Item(kCmdMovieHigh, "高分辨率"),
        Item(kCmdMovieBest, "最高质量"),
        Item(kCmdOverlay, "使用overlay"),
        "]",
        "[系统速度",
        Item(kCmdSystem60, "60fps"),
        Item(kCmdSystem30, "30fps(只是在部分机器上发生声音和画面不同步和爆音的时候使用)"),
        "]",
        "]",
        "[系统",
        Item(kCmdExit, "结束"),
        Item(kCmdBackToTitle, "返回标题"),
        "]",
        "[帮助 >",
        Item(kCmdVersion, "版本信息"),
        Item(kCmdEnvInfo, "环境信息"),
        "-",
        Item(kCmdHomePage, "打开Brindel主页（仅限在线时）"),
        "]",
    };
    // Whole vectors are compared, so an extra, missing or moved row fails just as a wrong caption
    // does. An unexpected check or grey mark fails too, since it lengthens the row.
    EXPECT_EQ(Rows(), expected);
}

TEST(MenuModel, CommandsWithoutAnItemKeepTheirStateInTheModel) {
    MNU_Load();
    // Precondition for the rest: the command has no row, so the states read back below cannot come
    // from an entry in the table.
    EXPECT_FALSE(MNU_HasItem(kCmdSkip));
    MNU_Check(kCmdSkip, true);
    MNU_Grey(kCmdSkip, true);
    EXPECT_TRUE(MNU_IsChecked(kCmdSkip));
    EXPECT_TRUE(MNU_IsGreyed(kCmdSkip));
    EXPECT_FALSE(MNU_SetText(kCmdSkip, "x")); // no item to rename
    // Loading again drops the check set above, so a state kept without an item lasts only until
    // the next load.
    MNU_Load();
    EXPECT_FALSE(MNU_IsChecked(kCmdSkip));
}

TEST(MenuModel, ItemEditsKeepTheTableWellFormed) {
    MNU_Load();
    // Replacing changes the number and the caption together: the old command stops being found and
    // the new one answers with the new text.
    EXPECT_TRUE(MNU_Replace(kCmdBackToTitle, kCmdUnusedFirst, "返回"));
    EXPECT_FALSE(MNU_HasItem(kCmdBackToTitle));
    EXPECT_EQ(MNU_Text(kCmdUnusedFirst).value_or(""), "返回");
    // A command number may occur once in the table, so a replacement that would create a second
    // kCmdExit is refused.
    EXPECT_FALSE(MNU_Replace(kCmdUnusedFirst, kCmdExit, "clash")); // kCmdExit exists already
    EXPECT_TRUE(MNU_InsertBefore(kCmdExit, kCmdUnusedLast, "前"));
    // The first argument is the item to insert in front of; with no such item the call returns
    // false.
    EXPECT_FALSE(MNU_InsertBefore(12345, kCmdUnusedFirst + 1, "nowhere"));
    EXPECT_TRUE(MNU_Delete(kCmdUnusedLast));
    // The first deletion removed the item, so repeating it reports false.
    EXPECT_FALSE(MNU_Delete(kCmdUnusedLast));
    // Running nesting level: "环境设定" raises it to 1, "音频管理" inside it to 2, and each end row lowers
    // it by one. A negative value means an end without a beginning; a nonzero final value means a
    // popup left open.
    int depth = 0;
    for (const Entry& e : MNU_Entries()) {
        depth += e.kind == Entry::PopupBegin ? 1 : e.kind == Entry::PopupEnd ? -1 : 0;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

// Adds nothing to the fixture; it only gives these tests their own suite name on top of a real
// window.
class MenuBar : public wintest::ShellWindow {};

TEST_F(MenuBar, TheBarMirrorsTheModelAndAChosenItemReachesTheCommand) {
    namespace h = plat::host;
    const auto captions = h::MenuBarCaptions(MainWindow);
    // Asserted rather than expected, because indexes 0 and 3 are read next and a shorter list
    // would be read out of bounds.
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0], std::make_pair(std::string("画面模式"), false));
    EXPECT_EQ(captions[3], std::make_pair(std::string("帮助"), true)); // at the right end
    for (const Entry& e : MNU_Entries()) {
        if (e.kind != Entry::Item) continue;
        // Items are looked up by command, not position. The "?" fallback turns an item absent from
        // the bar into a text mismatch, and the streamed number tells which one failed.
        EXPECT_EQ(h::MenuItemText(MainWindow, e.command).value_or("?"), e.text) << e.command;
        EXPECT_EQ(h::IsMenuItemChecked(MainWindow, e.command), e.checked) << e.command;
    }

    // These edits go to the model alone, and the bar is queried right after without draining
    // messages, so they must reach it immediately.
    MNU_Check(kCmdBgm, true);
    MNU_Grey(kCmdBackToTitle, true);
    MNU_SetText(kCmdBackToTitle, "返回标题画面");
    EXPECT_TRUE(h::IsMenuItemChecked(MainWindow, kCmdBgm));
    EXPECT_FALSE(h::IsMenuItemEnabled(MainWindow, kCmdBackToTitle));
    EXPECT_EQ(h::MenuItemText(MainWindow, kCmdBackToTitle).value_or(""), "返回标题画面");

    // A structural change rebuilds the bar.
    ASSERT_TRUE(MNU_InsertPopupBefore(kCmdWindowed, "全屏模式", {{kCmdScreenItemFirst, "60 hz (标准)"}}));
    // The new popup takes over the caption of the plain item, which is then removed. It was placed
    // in front of kCmdWindowed, so deleting kCmdFullScreen does not take away its anchor.
    ASSERT_TRUE(MNU_Delete(kCmdFullScreen));
    EXPECT_EQ(h::MenuItemText(MainWindow, kCmdScreenItemFirst).value_or(""), "60 hz (标准)");
    EXPECT_FALSE(h::MenuItemText(MainWindow, kCmdFullScreen).has_value());
    EXPECT_TRUE(h::IsMenuItemChecked(MainWindow, kCmdBgm)); // states survive the rebuild

    // A click on "30fps": the command runs, the marks follow, and the game input stays blocked after the
    // menu.
    ASSERT_TRUE(h::ChooseMenuItem(MainWindow, kCmdSystem30));
    // The results are read only after the messages of the choice have been worked through.
    Drain();
    EXPECT_EQ(SysConfig.frame, 30);
    // The two speeds act as a pair: marking 30 must clear 60. The model is checked for both, the
    // bar for the newly marked one.
    EXPECT_TRUE(MNU_IsChecked(kCmdSystem30));
    EXPECT_FALSE(MNU_IsChecked(kCmdSystem60));
    EXPECT_TRUE(h::IsMenuItemChecked(MainWindow, kCmdSystem30));
    EXPECT_EQ(MenuBlockCount, 3);
}

} // namespace

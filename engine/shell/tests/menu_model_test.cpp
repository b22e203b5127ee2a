// The class menu as plain data, and the Qt bar that mirrors it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/tests/window_fixture.h"

namespace {

using Entry = plat::host::MenuEntry;

// One line per row: "[" popup "]" and "-" separators; items "command caption" with "*" marked, "~" greyed.
std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const Entry& e : MNU_Entries()) {
        switch (e.kind) {
        case Entry::PopupBegin:
            out.push_back("[" + e.text + (e.right_aligned ? " >" : ""));
            break;
        case Entry::PopupEnd:
            out.push_back("]");
            break;
        case Entry::Separator:
            out.push_back("-");
            break;
        case Entry::Item:
            out.push_back(std::to_string(e.command) + " " + e.text + (e.checked ? " *" : "") +
                          (e.grayed ? " ~" : ""));
            break;
        }
    }
    return out;
}

TEST(MenuModel, Menu101ItemByItem) {
    MNU_Load();
    const std::vector<std::string> expected = {
        "[画面模式",
        "40004 全屏模式",
        "40005 窗口模式",
        "]",
        "[环境设定",
        "[音频管理",
        "40045 音量调节",
        "40069 播放背景音乐",
        "40070 播放效果音",
        "40082 角色语音分别设定",
        "]",
        "[特效表现速度",
        "40016 瞬间表示",
        "40017 高速",
        "40018 普通",
        "40019 顺滑",
        "]",
        "[文本显示速度",
        "40085 自动模式设定",
        "40009 瞬间表示",
        "40010 高速",
        "40011 普通",
        "40012 顺滑",
        "]",
        "[文本跳读设定",
        "40062 只跳读已读文章",
        "40063 跳读所有文章",
        "]",
        "[文本显示设定",
        "40074 「历史·显示」按键",
        "40075 按下鼠标左键时",
        "]",
        "[鼠标滚轮设定",
        "40053 隐藏／显示文字",
        "40055 跳读文字 *",
        "]",
        "[动画设定",
        "40077 低分辨率",
        "40078 高分辨率",
        "40079 最高质量",
        "40088 使用overlay",
        "]",
        "[系统速度",
        "40092 60fps",
        "40093 30fps(只是在部分机器上发生声音和画面不同步和爆音的时候使用)",
        "]",
        "]",
        "[系统",
        "40006 结束",
        "40076 返回标题",
        "]",
        "[帮助 >",
        "40035 版本信息",
        "40047 环境信息",
        "-",
        "40036 打开Brindel主页（仅限在线时）",
        "]",
    };
    EXPECT_EQ(Rows(), expected);
}

TEST(MenuModel, CommandsWithoutAnItemKeepTheirStateInTheModel) {
    MNU_Load();
    EXPECT_FALSE(MNU_HasItem(40014));
    MNU_Check(40014, true);
    MNU_Grey(40014, true);
    EXPECT_TRUE(MNU_IsChecked(40014));
    EXPECT_TRUE(MNU_IsGreyed(40014));
    EXPECT_FALSE(MNU_SetText(40014, "x")); // no item to rename
    MNU_Load();
    EXPECT_FALSE(MNU_IsChecked(40014));
}

TEST(MenuModel, ItemEditsKeepTheTableWellFormed) {
    MNU_Load();
    EXPECT_TRUE(MNU_Replace(40076, 40090, "返回"));
    EXPECT_FALSE(MNU_HasItem(40076));
    EXPECT_EQ(MNU_Text(40090).value_or(""), "返回");
    EXPECT_FALSE(MNU_Replace(40090, 40006, "clash")); // 40006 exists already
    EXPECT_TRUE(MNU_InsertBefore(40006, 40091, "前"));
    EXPECT_FALSE(MNU_InsertBefore(12345, 40094, "nowhere"));
    EXPECT_TRUE(MNU_Delete(40091));
    EXPECT_FALSE(MNU_Delete(40091));
    int depth = 0;
    for (const Entry& e : MNU_Entries()) {
        depth += e.kind == Entry::PopupBegin ? 1 : e.kind == Entry::PopupEnd ? -1 : 0;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

class MenuBar : public wintest::ShellWindow {};

TEST_F(MenuBar, TheBarMirrorsTheModelAndAChosenItemReachesTheCommand) {
    namespace h = plat::host;
    const auto captions = h::MenuBarCaptions(MainWindow);
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0], std::make_pair(std::string("画面模式"), false));
    EXPECT_EQ(captions[3], std::make_pair(std::string("帮助"), true)); // at the right end
    for (const Entry& e : MNU_Entries()) {
        if (e.kind != Entry::Item) continue;
        EXPECT_EQ(h::MenuItemText(MainWindow, e.command).value_or("?"), e.text) << e.command;
        EXPECT_EQ(h::IsMenuItemChecked(MainWindow, e.command), e.checked) << e.command;
    }

    MNU_Check(40069, true);
    MNU_Grey(40076, true);
    MNU_SetText(40076, "返回标题画面");
    EXPECT_TRUE(h::IsMenuItemChecked(MainWindow, 40069));
    EXPECT_FALSE(h::IsMenuItemEnabled(MainWindow, 40076));
    EXPECT_EQ(h::MenuItemText(MainWindow, 40076).value_or(""), "返回标题画面");

    // A structural change rebuilds the bar.
    ASSERT_TRUE(MNU_InsertPopupBefore(40005, "全屏模式", {{41000, "60 hz (标准)"}}));
    ASSERT_TRUE(MNU_Delete(40004));
    EXPECT_EQ(h::MenuItemText(MainWindow, 41000).value_or(""), "60 hz (标准)");
    EXPECT_FALSE(h::MenuItemText(MainWindow, 40004).has_value());
    EXPECT_TRUE(h::IsMenuItemChecked(MainWindow, 40069)); // states survive the rebuild

    // A click on "30fps": the command runs, the marks follow, and the game input stays blocked after the
    // menu.
    ASSERT_TRUE(h::ChooseMenuItem(MainWindow, 40093));
    Drain();
    EXPECT_EQ(SysConfig.frame, 30);
    EXPECT_TRUE(MNU_IsChecked(40093));
    EXPECT_FALSE(MNU_IsChecked(40092));
    EXPECT_TRUE(h::IsMenuItemChecked(MainWindow, 40093));
    EXPECT_EQ(MenuBlockCount, 3);
}

} // namespace

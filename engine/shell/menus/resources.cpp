/*
 * Builds the main menu and the accelerator table as constant data and registers both with the
 * host. Four small helpers each make one kind of row, and the order of the rows alone gives the
 * menu its structure. Both tables are built on the first call and then shared by reference. The
 * menu model copies the rows from here, at its start and whenever it is reset, so changes made
 * while running do not reach this table.
 */
#include "engine/shell/menus/resources.h"
#include "engine/shell/menus/commands.h"

#include "platform/input/input.h"

namespace host = plat::host;
using Entry = host::MenuEntry;

namespace {

// Opens a popup: the rows that follow belong to it until the matching End().
Entry Popup(const char* text, bool right = false) {
    Entry e;
    e.kind = Entry::PopupBegin;
    e.text = text;
    e.right_aligned = right;
    return e;
}
// Closes the innermost open popup, so it needs no name or command.
Entry End() {
    Entry e;
    e.kind = Entry::PopupEnd;
    return e;
}
Entry Item(int command, const char* text, bool checked = false) {
    Entry e;
    e.kind = Entry::Item;
    e.command = command;
    e.text = text;
    e.checked = checked;
    return e;
}
Entry Separator() {
    Entry e;
    e.kind = Entry::Separator;
    return e;
}

} // namespace

const std::vector<host::MenuEntry>& APP_MainMenuTable() {
    // Each Popup needs its own End, or the rows after it would land one level too deep. The
    // settings popup holds further popups, which is why two End rows follow the 30fps item: one
    // for the system speed, one for the settings.
    static const std::vector<host::MenuEntry> table = {
        Popup("画面模式"),
        Item(kCmdFullScreen, "全屏模式"),
        Item(kCmdWindowed, "窗口模式"),
        End(),
        Popup("环境设定"),
        Popup("音频管理"),
        Item(kCmdVolume, "音量调节"),
        Item(kCmdBgm, "播放背景音乐"),
        Item(kCmdSe, "播放效果音"),
        Item(kCmdVoices, "角色语音分别设定"),
        End(),
        Popup("特效表现速度"),
        Item(kCmdEffectInstant, "瞬间表示"),
        Item(kCmdEffectFast, "高速"),
        Item(kCmdEffectNormal, "普通"),
        Item(kCmdEffectSmooth, "顺滑"),
        End(),
        Popup("文本显示速度"),
        Item(kCmdAutoMode, "自动模式设定"),
        Item(kCmdTextInstant, "瞬间表示"),
        Item(kCmdTextFast, "高速"),
        Item(kCmdTextNormal, "普通"),
        Item(kCmdTextSmooth, "顺滑"),
        End(),
        Popup("文本跳读设定"),
        Item(kCmdSkipRead, "只跳读已读文章"),
        Item(kCmdSkipAll, "跳读所有文章"),
        End(),
        Popup("文本显示设定"),
        Item(kCmdHistoryButton, "「历史·显示」按键"),
        Item(kCmdLeftButton, "按下鼠标左键时"),
        End(),
        Popup("鼠标滚轮设定"),
        Item(kCmdWheelHides, "隐藏／显示文字"),
        Item(kCmdWheelSkips, "跳读文字", true),
        End(),
        Popup("动画设定"),
        Item(kCmdMovieLow, "低分辨率"),
        Item(kCmdMovieHigh, "高分辨率"),
        Item(kCmdMovieBest, "最高质量"),
        Item(kCmdOverlay, "使用overlay"),
        End(),
        Popup("系统速度"),
        Item(kCmdSystem60, "60fps"),
        Item(kCmdSystem30, "30fps(只是在部分机器上发生声音和画面不同步和爆音的时候使用)"),
        End(),
        End(),
        Popup("系统"),
        Item(kCmdExit, "结束"),
        Item(kCmdBackToTitle, "返回标题"),
        End(),
        Popup("帮助", true),
        Item(kCmdVersion, "版本信息"),
        Item(kCmdEnvInfo, "环境信息"),
        Separator(),
        Item(kCmdHomePage, "打开Brindel主页（仅限在线时）"),
        End(),
    };
    return table;
}

// The toggle command has no row in the menu table, so a mark or grey state set for it lands in the
// menu model's map of loose commands.
const std::vector<host::Accelerator>& APP_AcceleratorTable() {
    static const std::vector<host::Accelerator> table = {
        {plat::input::vk::Return, host::kModAlt, kCmdToggleScreen},
    };
    return table;
}

void APP_RegisterResources() {
    // Registers the table as built here, without any edits made in the menu model; those reach a
    // window through MNU_Bind.
    host::RegisterMenu(kMenuMain, APP_MainMenuTable());
    host::RegisterAccelerators(kAccelMain, APP_AcceleratorTable());
}

#include "engine/shell/menus/resources.h"

#include "platform/input/input.h"

namespace host = plat::host;
using Entry = host::MenuEntry;

namespace {

Entry Popup(const char* text, bool right = false) {
    Entry e;
    e.kind = Entry::PopupBegin;
    e.text = text;
    e.right_aligned = right;
    return e;
}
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
    static const std::vector<host::MenuEntry> table = {
        Popup("画面模式"),
        Item(40004, "全屏模式"),
        Item(40005, "窗口模式"),
        End(),
        Popup("环境设定"),
        Popup("音频管理"),
        Item(40045, "音量调节"),
        Item(40069, "播放背景音乐"),
        Item(40070, "播放效果音"),
        Item(40082, "角色语音分别设定"),
        End(),
        Popup("特效表现速度"),
        Item(40016, "瞬间表示"),
        Item(40017, "高速"),
        Item(40018, "普通"),
        Item(40019, "顺滑"),
        End(),
        Popup("文本显示速度"),
        Item(40085, "自动模式设定"),
        Item(40009, "瞬间表示"),
        Item(40010, "高速"),
        Item(40011, "普通"),
        Item(40012, "顺滑"),
        End(),
        Popup("文本跳读设定"),
        Item(40062, "只跳读已读文章"),
        Item(40063, "跳读所有文章"),
        End(),
        Popup("文本显示设定"),
        Item(40074, "「历史·显示」按键"),
        Item(40075, "按下鼠标左键时"),
        End(),
        Popup("鼠标滚轮设定"),
        Item(40053, "隐藏／显示文字"),
        Item(40055, "跳读文字", true),
        End(),
        Popup("动画设定"),
        Item(40077, "低分辨率"),
        Item(40078, "高分辨率"),
        Item(40079, "最高质量"),
        Item(40088, "使用overlay"),
        End(),
        Popup("系统速度"),
        Item(40092, "60fps"),
        Item(40093, "30fps(只是在部分机器上发生声音和画面不同步和爆音的时候使用)"),
        End(),
        End(),
        Popup("系统"),
        Item(40006, "结束"),
        Item(40076, "返回标题"),
        End(),
        Popup("帮助", true),
        Item(40035, "版本信息"),
        Item(40047, "环境信息"),
        Separator(),
        Item(40036, "打开Brindel主页（仅限在线时）"),
        End(),
    };
    return table;
}

const std::vector<host::Accelerator>& APP_AcceleratorTable() {
    static const std::vector<host::Accelerator> table = {
        {plat::input::vk::Return, host::kModAlt, 40080},
    };
    return table;
}

void APP_RegisterResources() {
    host::RegisterMenu(kMenuMain, APP_MainMenuTable());
    host::RegisterAccelerators(kAccelMain, APP_AcceleratorTable());
}

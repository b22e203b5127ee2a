/*
 * Describes the engine's modal dialogs as control tables and runs them, and gathers the device and
 * processor report that one of them shows. An opening function passes a table number and a
 * procedure to Run, and the host then drives that procedure with Init, scroll, edit, command and
 * close messages. Init copies settings into the controls and OK writes them back. The procedures
 * get no user data, so slider positions and the chosen warning slot live in variables here, and a
 * dialog must not be open twice at once. Device names are readable only after their enumeration
 * has filled the list.
 */
#include "engine/shell/dialog.h"

#include <cstdarg>
#include <cstdio>
#include <map>

#include "engine/media/sound.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/app.h"
#include "engine/shell/services/config.h"
#include "engine/shell/services/cpu.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/menus/menu.h"
#include "engine/shell/menus/resources.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/sysutil.h"
#include "platform/codepage/codepage.h"
#include "platform/sound/sound.h"

namespace host = plat::host;
using host::CtlKind;
using host::Dlg;
using host::DlgMsg;

namespace {

host::DialogControl C(int id, CtlKind kind, const char* text) {
    return host::DialogControl{id, kind, text};
}
// Labels all share the id -1, so a procedure cannot address a single one; text that must change
// while the dialog is open needs a control with its own id.
host::DialogControl Label(const char* text) {
    return host::DialogControl{-1, CtlKind::Static, text};
}

// Each entry holds the number, the title, the controls in order and a list of group sizes. The
// sizes count controls from the front: the volume table's 4, 5, 5, 2 cover its sixteen controls as
// BGM, effects, voice and buttons. Adding or removing a control there means changing the matching
// size, or every later group shifts by one. The list may stop early, as in the version table, or
// be empty.
std::map<int32_t, host::DialogTemplate> BuildTemplates() {
    std::map<int32_t, host::DialogTemplate> t;
    t[kDlgHighColorWarning] = {kDlgHighColorWarning,
                               "警告",
                               {Label("现在WINDOWS运行于高彩模式(16BIT)"
                                      "。\n高彩模式会影响游戏的画质和速度，\n推荐使用真彩模式(24,"
                                      "32BIT)来进行游戏。"),
                                C(kCtlDepthDontShow, CtlKind::CheckBox, "以后不再显示此消息"),
                                C(kIdOk, CtlKind::DefaultButton, "OK")},
                               {}};
    t[kDlg256ColorWarning] = {kDlg256ColorWarning,
                              "警告",
                              {Label("现在WINDOWS运行于256色模式。\n256色模式无法正常显示游戏的画"
                                     "面。\n请设置到高彩色模式(16,24,32BIT)以上。"),
                               C(kIdOk, CtlKind::DefaultButton, "OK")},
                              {}};
    t[kDlgEnvInfo] = {kDlgEnvInfo,
                      "环境信息",
                      {C(kCtlEnvText, CtlKind::ReadOnlyText, ""), C(kIdOk, CtlKind::DefaultButton, "OK")},
                      {}};
    t[kDlgCrash] = {kDlgCrash,
                    "Skelda",
                    {C(kCtlCrashIcon, CtlKind::Icon, "error"),
                     Label("此程序进行了非法操作将被强行关闭。\n\n如无法关闭， "
                           "请联系程序制作者。"),
                     C(kIdOk, CtlKind::DefaultButton, "关闭(&C)"),
                     C(kIdCancel, CtlKind::Button, "详细(&D)>>")},
                    {2, 2}};
    t[kDlgVolume] = {kDlgVolume,
                     "音量管理",
                     {Label("ＢＧＭ"), Label("MIN"), C(kCtlVolBgm, CtlKind::Trackbar, ""), Label("MAX"),
                      Label("效果音"), Label("MIN"), C(kCtlVolSe, CtlKind::Trackbar, ""), Label("MAX"),
                      C(kCtlVolSeTest, CtlKind::Button, "测试"), Label("声音"), Label("MIN"),
                      C(kCtlVolVoice, CtlKind::Trackbar, ""), Label("MAX"),
                      C(kCtlVolVoiceTest, CtlKind::Button, "测试"), C(kIdOk, CtlKind::DefaultButton, "OK"),
                      C(kIdCancel, CtlKind::Button, "取消")},
                     {4, 5, 5, 2}};
    t[kDlgVersion] = {kDlgVersion,
                      "",
                      {C(kIconMain, CtlKind::Icon, ""), Label("Velquor Fulvane 简体中文版 GBK Ver."),
                       Label("Copyright (C) Brindel. All rights reserved."),
                       Label("----------------------------------------------------"),
                       C(kIdOk, CtlKind::DefaultButton, "OK")},
                      {2}};
    t[kDlgName] = {
        kDlgName,
        "请输入主人公的名字",
        {Label("姓"), C(kCtlNameFamily, CtlKind::Edit, ""), Label("名"), C(kCtlNameGiven, CtlKind::Edit, ""),
         Label("读音"), C(kCtlNameFamilyReading, CtlKind::Edit, ""), Label("读音"),
         C(kCtlNameGivenReading, CtlKind::Edit, ""), Label("昵称"), C(kCtlNameNick, CtlKind::Edit, ""),
         C(kIdOk, CtlKind::DefaultButton, "OK"), C(kCtlNameStandard, CtlKind::Button, "标准")},
        {4, 4, 2, 2}};
    t[kDlgVoices] = {
        kDlgVoices,
        "声音设定",
        {C(kCtlVoiceDwessa, CtlKind::CheckBox, "Ｄｗｅｓｓａ"),
         C(kCtlVoiceCavrel, CtlKind::CheckBox, "Ｃａｖｒｅｌ"),
         C(kCtlVoiceHesmor, CtlKind::CheckBox, "Ｈｅｓｍｏｒ"),
         C(kCtlVoiceJorva, CtlKind::CheckBox, "Ｊｏｒｖａ"),
         C(kCtlVoiceLomva, CtlKind::CheckBox, "Ｌｏｍｖａ"), C(kCtlVoiceNevu, CtlKind::CheckBox, "Ｎｅｖｕ"),
         C(kCtlVoiceIrvu, CtlKind::CheckBox, "Ｉｒｖｕ"), C(kCtlVoiceAmvi, CtlKind::CheckBox, "Ａｍｖｉ"),
         C(kCtlVoiceZelbo, CtlKind::CheckBox, "Ｚｅｌｂｏ"),
         C(kCtlVoiceEklune, CtlKind::CheckBox, "Ｅｋｌｕｎｅ"), C(kCtlVoiceOther, CtlKind::CheckBox, "其他"),
         C(kCtlVoiceAll, CtlKind::CheckBox, "全员"), C(kIdOk, CtlKind::DefaultButton, "OK"),
         C(kIdCancel, CtlKind::Button, "取消")},
        {3, 3, 3, 3, 2}};
    t[kDlgAutoMode] = {kDlgAutoMode,
                       "自动模式设定",
                       {Label("文字等待"), Label("１秒"), C(kCtlAutoMessageWait, CtlKind::Trackbar, ""),
                        Label("　５秒"), Label("换页文字"), Label("２秒"),
                        C(kCtlAutoPageWait, CtlKind::Trackbar, ""), Label("１０秒"),
                        C(kIdOk, CtlKind::DefaultButton, "OK"), C(kIdCancel, CtlKind::Button, "取消")},
                       {4, 4, 2}};
    return t;
}

// Blocks until the procedure calls EndDialog. The user pointer is null, so whatever a procedure
// needs to know must be in a variable before this call.
int Run(int32_t id, host::DlgProc proc) {
    return host::RunDialog(MainWindow, APP_DialogTemplate(id), proc, nullptr);
}

// ---- state of the open dialogs ----
int32_t g_depthSlot = 0;
// Slider steps 0 to 16 in the order BGM, effects, voice. They hold the unsaved values until OK
// stores them times 16.
int32_t g_volPos[3] = {};
// Slider steps 0 to 10, message wait first and page wait second.
int32_t g_autoPos[2] = {};

// The defaults are written in full-width letters, two bytes each in code page 936. The family and
// given names have six letters and so fill the 12-byte limit of APP_NameTo936 exactly; a longer
// default would be cut.
constexpr const char* kDefaultFamily = "Ｐａｌｓｔｏ";
constexpr const char* kDefaultGiven = "Ｊａｒｖｅｌ";
constexpr const char* kDefaultNick = "Ｅｚｍｏ";
// The five names the player enters, each with its edit box; the message window's names are what the name
// codes print and what a save slot keeps.
constexpr int kEnteredNames = kNameDefaultNick;
constexpr int kNameBoxes[kEnteredNames] = {kCtlNameFamily, kCtlNameFamilyReading, kCtlNameGiven,
                                           kCtlNameGivenReading, kCtlNameNick}; // by HeroName

// The last enumerated names. The name getters return pointers into these strings, so such a
// pointer holds only until the next enumeration or reset.
std::vector<std::string> g_video;
std::vector<std::string> g_sound;
std::function<std::vector<std::string>()> g_videoSource;
std::function<std::vector<std::string>()> g_soundSource;

} // namespace

void APP_ResetDialogsForTests() {
    g_depthSlot = 0;
    for (int32_t& p : g_volPos) p = 0;
    for (int32_t& p : g_autoPos) p = 0;
    g_video.clear();
    g_sound.clear();
    // With null sources the next enumeration asks the system again.
    g_videoSource = nullptr;
    g_soundSource = nullptr;
}

const host::DialogTemplate& APP_DialogTemplate(int32_t id) {
    // Built at the first call and not changed afterwards, so the returned references stay valid
    // for the rest of the run.
    static const std::map<int32_t, host::DialogTemplate> templates = BuildTemplates();
    static const host::DialogTemplate none;
    auto it = templates.find(id);
    return it == templates.end() ? none : it->second;
}

// ---- depth warnings ----

void APP_DepthWarnDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    if (msg == DlgMsg::Command && control == kIdOk) {
        const int32_t v = host::IsChecked(dlg, kCtlDepthDontShow) ? 1 : 0;
        // Slot 0 writes Check256 and any other slot writes CheckHighColor. Only OK stores the
        // value; closing the window leaves both settings as they were.
        if (g_depthSlot == 0)
            Check256 = v;
        else
            CheckHighColor = v;
        host::EndDialog(dlg, kIdOk);
    } else if (msg == DlgMsg::Close) {
        host::EndDialog(dlg, 0);
    }
}

void APP_DepthWarnDialog(int32_t slot) {
    // Must be set before Run, because the procedure reads it while Run is still blocking.
    g_depthSlot = slot;
    Run(slot == 0 ? kDlg256ColorWarning : kDlgHighColorWarning, APP_DepthWarnDlgProc);
}

// ---- volume ----

void APP_VolumeDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    SysConfigT& c = SysConfig;
    switch (msg) {
    case DlgMsg::Init:
        // Volumes of 0 to 256 map to 17 slider steps, rounding down. A stored 200 shows as step
        // 12, and OK then writes back 12 * 16 = 192.
        g_volPos[0] = c.bgm_vol / 16;
        g_volPos[1] = c.se_vol / 16;
        g_volPos[2] = c.voice_vol / 16;
        APP_SetupTrackbar(dlg, kCtlVolBgm, 0, 16, 1, 1, 4, g_volPos[0]);
        APP_SetupTrackbar(dlg, kCtlVolSe, 0, 16, 1, 1, 4, g_volPos[1]);
        APP_SetupTrackbar(dlg, kCtlVolVoice, 0, 16, 1, 1, 4, g_volPos[2]);
        break;
    case DlgMsg::HScroll:
        if (control == kCtlVolBgm) {
            g_volPos[0] = host::TrackbarPos(dlg, kCtlVolBgm);
            AVG_ApplyBgmVolume(g_volPos[0] * 16);
        } else if (control == kCtlVolSe) {
            g_volPos[1] = host::TrackbarPos(dlg, kCtlVolSe);
            AVG_ApplySeVolume(g_volPos[1] * 16);
        } else if (control == kCtlVolVoice) {
            g_volPos[2] = host::TrackbarPos(dlg, kCtlVolVoice);
            AVG_ApplyVoiceVolume(g_volPos[2] * 16);
        }
        break;
    case DlgMsg::Command:
        if (control == kCtlVolSeTest) {
            // The volume argument is scaled from 0..16 to 0..255. Multiplying before dividing
            // keeps the precision: step 8 gives 8 * 255 / 16 = 127 and step 16 gives the full 255.
            AVG_PlaySEStream(8025, 0, g_volPos[1] * 255 / 16, 1);
        } else if (control == kCtlVolVoiceTest) {
            // The voice call takes no slider value here, so the unsaved volume is put into the
            // config just for the call. Restoring it afterwards keeps a test followed by Cancel
            // from changing the setting.
            const int32_t saved = c.voice_vol;
            c.voice_vol = g_volPos[2] * 16;
            AVG_PlayVoice(0, 1, 10301000, 2, 256, 0, 0, 1);
            c.voice_vol = saved;
        } else if (control == kIdOk) {
            c.bgm_vol = g_volPos[0] * 16;
            c.se_vol = g_volPos[1] * 16;
            c.voice_vol = g_volPos[2] * 16;
            host::EndDialog(dlg, kIdOk);
        } else if (control == kIdCancel) {
            host::EndDialog(dlg, kIdCancel);
        }
        break;
    case DlgMsg::Close:
        host::EndDialog(dlg, kIdCancel);
        break;
    default:
        break;
    }
}

void APP_VolumeDialog() {
    Run(kDlgVolume, APP_VolumeDlgProc);
}

// ---- voices ----

namespace {
// Box of each character flag 0..10.
int VoiceBox(int flag) {
    // Flags 0 to 8 are added to the first box's id, so those nine ids must be consecutive and in
    // flag order. The last two are mapped by hand because flag 9 is the box for the others and
    // flag 10 is Eklune, the reverse of their order in the dialog.
    return flag <= 8 ? kCtlVoiceDwessa + flag : flag == 9 ? kCtlVoiceOther : kCtlVoiceEklune;
}
void EnableVoiceBoxes(Dlg dlg, bool on) {
    // Walks the ids rather than the flags: a new character box must have its id inside this range
    // to be switched together with the rest.
    for (int id = kCtlVoiceDwessa; id <= kCtlVoiceOther; ++id) host::EnableItem(dlg, id, on);
}
} // namespace

// The box for all voices is a master switch: it greys the character boxes but does not alter their
// ticks, so turning it back on brings the earlier choice back.
void APP_VoiceDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    SysConfigT& c = SysConfig;
    switch (msg) {
    case DlgMsg::Init:
        for (int f = 0; f < kCharVoiceCount; ++f) host::SetChecked(dlg, VoiceBox(f), c.CharVoiceFlag[f] != 0);
        host::SetChecked(dlg, kCtlVoiceAll, c.voice != 0);
        // The character's name stays hidden behind question marks until game flag 95 is set. The
        // table holds the real name, so the caption has to be set at each opening.
        host::SetItemText(dlg, kCtlVoiceZelbo, SYS_GetGameFlag(95) ? "Ｚｅｌｂｏ" : "？？？");
        EnableVoiceBoxes(dlg, c.voice != 0);
        break;
    case DlgMsg::Command:
        if (control == kCtlVoiceAll) {
            EnableVoiceBoxes(dlg, host::IsChecked(dlg, kCtlVoiceAll));
        } else if (control == kIdOk) {
            // The character flags are stored even when the master switch is off, so the selection
            // is still there when voices are enabled again.
            for (int f = 0; f < kCharVoiceCount; ++f)
                c.CharVoiceFlag[f] = host::IsChecked(dlg, VoiceBox(f)) ? 1 : 0;
            AVG_SetVoiceEnable(host::IsChecked(dlg, kCtlVoiceAll) ? 1 : 0);
            host::EndDialog(dlg, kIdOk);
        } else if (control == kIdCancel) {
            host::EndDialog(dlg, kIdCancel);
        }
        break;
    case DlgMsg::Close:
        host::EndDialog(dlg, kIdCancel);
        break;
    default:
        break;
    }
}

void APP_VoiceDialog() {
    Run(kDlgVoices, APP_VoiceDlgProc);
}

// ---- auto mode ----

void APP_AutoModeDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    SysConfigT& c = SysConfig;
    switch (msg) {
    case DlgMsg::Init:
        // Inverse of the formula used on OK: waits of 60 to 300 become steps 0 to 10. Against the
        // labels of 1 and 5 seconds that is 60 units to the second. Division truncates, so a
        // stored 100 gives (100 - 60) / 24 = step 1, which OK writes back as 84.
        g_autoPos[0] = (c.auto_key - 60) / 24;
        // The page wait runs from 120 to 600, labelled 2 to 10 seconds, in steps of 48; a stored
        // 360 gives step 5.
        g_autoPos[1] = (c.auto_page - 120) / 48;
        APP_SetupTrackbar(dlg, kCtlAutoMessageWait, 0, 10, 1, 1, 4, g_autoPos[0]);
        APP_SetupTrackbar(dlg, kCtlAutoPageWait, 0, 10, 1, 1, 4, g_autoPos[1]);
        break;
    case DlgMsg::HScroll:
        if (control == kCtlAutoMessageWait) g_autoPos[0] = host::TrackbarPos(dlg, kCtlAutoMessageWait);
        if (control == kCtlAutoPageWait) g_autoPos[1] = host::TrackbarPos(dlg, kCtlAutoPageWait);
        break;
    case DlgMsg::Command:
        if (control == kIdOk) {
            c.auto_key = 60 + 24 * g_autoPos[0];
            c.auto_page = 120 + 48 * g_autoPos[1];
            host::EndDialog(dlg, kIdOk);
        } else if (control == kIdCancel) {
            host::EndDialog(dlg, kIdCancel);
        }
        break;
    case DlgMsg::Close:
        host::EndDialog(dlg, kIdCancel);
        break;
    default:
        break;
    }
}

void APP_AutoModeDialog() {
    Run(kDlgAutoMode, APP_AutoModeDlgProc);
}

// ---- name entry ----

std::string APP_NameTo936(const std::string& utf8) {
    const std::string bytes = plat::cp::FromUtf8(plat::cp::CodePage::k936, utf8);
    std::size_t n = 0;
    while (n < bytes.size()) {
        const std::size_t w = plat::cp::CharSize(plat::cp::CodePage::k936, bytes, n);
        // A width of 0 also ends the loop, since n would otherwise never advance.
        if (w == 0 || n + w > 12) break;
        n += w;
    }
    return bytes.substr(0, n);
}

// Half-width letters and digits in their full-width forms (U+FF10-FF19, U+FF21-FF3A, U+FF41-FF5A); every
// other character stays.
std::string APP_FullWidthLetters(const std::string& utf8) {
    std::string out;
    // Works byte by byte on UTF-8. Bytes of multi-byte characters are 0x80 or above, so they never
    // match the ASCII ranges and are copied unchanged.
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'), digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            out.push_back(ch);
            continue;
        }
        const unsigned cp = 0xFF00u + (c - 0x20u); // '0' -> U+FF10, 'A' -> U+FF21, 'a' -> U+FF41
        // Writes the code point as three UTF-8 bytes: 'A' is 0x41, becomes U+FF21 and is written
        // as EF BC A1.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

namespace {
// Characters of 936 text (a lead byte with its trail counts once).
std::size_t CharCount(const std::string& bytes) {
    std::size_t count = 0;
    // Needs text in which every character has a non-zero width, or the loop would not end. Output
    // of APP_NameTo936 meets this, because that function stops at a zero width.
    for (std::size_t i = 0; i < bytes.size(); ++count)
        i += plat::cp::CharSize(plat::cp::CodePage::k936, bytes, i);
    return count;
}
// A null name counts as empty text.
std::string ToUtf8(const char* bytes) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, bytes ? bytes : "");
}
} // namespace

// Nothing is stored until all five names pass the checks on OK; a failed check warns and leaves
// the dialog open with the typed text intact. There is no Cancel button, so closing the window is
// the way to leave without changes.
void APP_NameDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    switch (msg) {
    case DlgMsg::Init:
        for (int i = 0; i < kEnteredNames; ++i) host::SetItemText(dlg, kNameBoxes[i], ToUtf8(HeroNames[i]));
        // The input method is turned on for the time of this dialog only. Both ways out turn it
        // off again, and a new exit would have to do the same.
        host::SetInputMethodEnabled(MainWindow, true);
        break;
    case DlgMsg::Edit: {
        // The names take full-width characters only: letters and digits typed half-width turn full-width as
        // they are typed.
        const std::string typed = host::ItemText(dlg, control);
        const std::string wide = APP_FullWidthLetters(typed);
        // Writes back only on a difference. If setting the text raises another Edit message, the
        // second pass finds nothing left to convert and the exchange ends.
        if (wide != typed) host::SetItemText(dlg, control, wide);
        break;
    }
    case DlgMsg::Command:
        // Only fills the boxes; the names still go through the checks and are stored on OK.
        if (control == kCtlNameStandard) {
            host::SetItemText(dlg, kCtlNameFamily, kDefaultFamily);
            host::SetItemText(dlg, kCtlNameFamilyReading, kDefaultFamily);
            host::SetItemText(dlg, kCtlNameGiven, kDefaultGiven);
            host::SetItemText(dlg, kCtlNameGivenReading, kDefaultGiven);
            host::SetItemText(dlg, kCtlNameNick, kDefaultNick);
        } else if (control == kIdOk) {
            std::string texts[kEnteredNames];
            for (int i = 0; i < kEnteredNames; ++i)
                texts[i] = APP_NameTo936(host::ItemText(dlg, kNameBoxes[i]));
            // A name made only of two-byte characters has exactly twice as many bytes as
            // characters. Three characters with one half-width among them take 5 bytes instead of
            // 6 and are refused. A character that 936 lacks turns into a single-byte "?" and is
            // refused in the same way.
            bool empty = false, half = false;
            for (const std::string& t : texts) {
                if (t.empty())
                    empty = true;
                else if (t.size() != 2 * CharCount(t))
                    half = true;
            }
            // An empty name is reported first, so only one warning appears per press of OK.
            if (empty) {
                DBG_Warning(0, "有未输入的名字");
                break;
            }
            if (half) {
                DBG_Warning(0, "名字含有半角");
                break;
            }
            for (int i = 0; i < kEnteredNames; ++i) MES_SetHeroName(i, texts[i].c_str());
            // The defaults pass through the same conversion and cut as the typed names, so both
            // sides of the comparison are 936 bytes.
            const std::string family = APP_NameTo936(kDefaultFamily), given = APP_NameTo936(kDefaultGiven),
                              nick = APP_NameTo936(kDefaultNick);
            const int32_t isDefault = texts[kNameFamily] == family && texts[kNameFamilyReading] == family &&
                                              texts[kNameGiven] == given &&
                                              texts[kNameGivenReading] == given && texts[kNameNick] == nick
                                          ? 1
                                          : 0;
            // The same result is kept in three places, which must agree: the shell's flag, the
            // play state and script flag 5.
            DefaultNameFlag = isDefault;
            Play.name_default = isDefault;
            ScriptFlags[5] = isDefault;
            host::SetInputMethodEnabled(MainWindow, false);
            host::EndDialog(dlg, kIdOk);
        }
        break;
    case DlgMsg::Close:
        host::SetInputMethodEnabled(MainWindow, false);
        host::EndDialog(dlg, kIdCancel);
        break;
    default:
        break;
    }
}

void APP_NameDialog() {
    Run(kDlgName, APP_NameDlgProc);
}

// ---- version ----

void APP_VersionDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    if ((msg == DlgMsg::Command && control == kIdOk) || msg == DlgMsg::Close) host::EndDialog(dlg, kIdOk);
}

void APP_VersionDialog() {
    Run(kDlgVersion, APP_VersionDlgProc);
}

// ---- environment report ----

void APP_AppendLine(std::string* buffer, const char* format, ...) {
    // With a null buffer or format nothing is appended, not even the line end.
    if (!buffer || !format) return;
    va_list args;
    va_start(args, format);
    *buffer += DBG_FormatV(1023, format, args);
    va_end(args);
    *buffer += "\r\n";
}

void APP_SetDeviceSources(std::function<std::vector<std::string>()> video,
                          std::function<std::vector<std::string>()> sound) {
    // The new sources count from the next enumeration; lists already built stay as they are.
    g_videoSource = std::move(video);
    g_soundSource = std::move(sound);
}

// Asks the installed source, or else takes the GL renderer as the one device. The list is cleared
// first, which invalidates pointers handed out earlier. When no name is found a message box
// appears and the result is 0.
int32_t APP_EnumDDrawDevices() {
    g_video.clear();
    std::vector<std::string> names;
    if (g_videoSource) {
        names = g_videoSource();
    } else {
        const std::string gl = host::GlRendererName();
        if (!gl.empty()) names.push_back(gl);
    }
    for (const std::string& n : names) {
        // Names past the limit of kMaxDevices are dropped without notice.
        if (g_video.size() >= static_cast<std::size_t>(kMaxDevices)) break;
        g_video.push_back(n);
    }
    if (g_video.empty())
        DBG_MessageBox(0, DBG_MB_OK | DBG_MB_ICONERROR, "DirectDraw Sample", "No devices to enumerate.");
    return static_cast<int32_t>(g_video.size());
}

// An index out of range, or a call before any enumeration, gives an empty string and never null.
const char* APP_GetDDrawDeviceName(int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(g_video.size()) ? g_video[static_cast<std::size_t>(i)].c_str()
                                                              : "";
}

// Works like the video enumeration, except that an empty result shows no message and each name is
// shortened before it is kept.
int32_t APP_EnumDSoundDevices() {
    g_sound.clear();
    const std::vector<std::string> names =
        g_soundSource ? g_soundSource() : plat::sound::Device::DeviceNames();
    for (const std::string& n : names) {
        if (g_sound.size() >= static_cast<std::size_t>(kMaxDevices)) break;
        g_sound.push_back(DBG_CutUtf8(n, 255));
    }
    return static_cast<int32_t>(g_sound.size());
}

const char* APP_GetDSoundDeviceName(int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(g_sound.size()) ? g_sound[static_cast<std::size_t>(i)].c_str()
                                                              : "";
}

// Enumerates both kinds of device anew while it builds the text. With no video device, the message
// box of APP_EnumDDrawDevices therefore appears in the middle of this call, before the report is
// shown.
std::string APP_EnvironmentText() {
    const CpuInfo& cpu = g_CpuInfo;
    auto Has = [](int32_t f) { return f ? "有" : "无"; };
    std::string text;
    APP_AppendLine(&text, "VenderID %s", cpu.vendor);
    APP_AppendLine(&text, "TypeID %d, FamilyID %d, ModelID %d, SteppingID %d", cpu.type, cpu.family,
                   cpu.model, cpu.stepping);
    // The processor's own text is passed as an argument and not as the format, so a percent sign
    // in it is not read as a conversion.
    APP_AppendLine(&text, "%s", cpu.brand);
    APP_AppendLine(&text, "CpuClock实测值 %dMHz", cpu.clockMHz);
    APP_AppendLine(&text, "MMX  %s", Has(cpu.mmx));
    APP_AppendLine(&text, "SSE  %s", Has(cpu.sse));
    APP_AppendLine(&text, "SSE2  %s", Has(cpu.sse2));
    APP_AppendLine(&text, "SSE3  %s", Has(cpu.sse3));
    APP_AppendLine(&text, "3DNow!  %s", Has(cpu.now3d));
    APP_AppendLine(&text, "e3DNow!  %s", Has(cpu.now3dExt));
    // An empty argument leaves just the line end, which makes a blank line between the sections.
    APP_AppendLine(&text, "%s", "");
    const int32_t video = APP_EnumDDrawDevices();
    // Indices start at 0 but the report counts from 1.
    for (int32_t i = 0; i < video; ++i)
        APP_AppendLine(&text, "VideoCard(%d) %s", i + 1, APP_GetDDrawDeviceName(i));
    const int32_t sound = APP_EnumDSoundDevices();
    for (int32_t i = 0; i < sound; ++i)
        APP_AppendLine(&text, "SoundCard(%d) %s", i + 1, APP_GetDSoundDeviceName(i));
    APP_AppendLine(&text, "%s", "");
    APP_AppendLine(&text, "OS %s", SYS_GetOsName());
    return text;
}

void APP_EnvInfoDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    if (msg == DlgMsg::Init)
        host::SetItemText(dlg, kCtlEnvText, APP_EnvironmentText());
    else if ((msg == DlgMsg::Command && control == kIdOk) || msg == DlgMsg::Close)
        host::EndDialog(dlg, kIdOk);
}

void APP_EnvInfoDialog() {
    Run(kDlgEnvInfo, APP_EnvInfoDlgProc);
}

// ---- crash report ----

void APP_CrashDlgProc(Dlg dlg, DlgMsg msg, int control, void*) {
    // Both buttons end the dialog; the details button differs only in the result, kIdCancel
    // instead of kIdOk.
    if ((msg == DlgMsg::Command && (control == kIdOk || control == kIdCancel)) || msg == DlgMsg::Close)
        host::EndDialog(dlg, control == kIdCancel ? kIdCancel : kIdOk);
}

// Only displays a text and returns to the caller. Despite what the message says, nothing here ends
// the program.
void APP_ShowCrashDialog() {
    if (APP_WinNT5()) {
        DBG_MessageBox(0, DBG_MB_OK | DBG_MB_ICONWARNING, "アプリケーション エラー", "%s",
                       "エラーが発生したため、Tulmor.exe "
                       "を終了します。プログラムをもう一度開始す\nる必要があります。"
                       "\n\nエラー ロクを作成しています。");
        return;
    }
    Run(kDlgCrash, APP_CrashDlgProc);
}

// ---- helpers ----

void APP_SetupTrackbar(Dlg dlg, int32_t control, int32_t minimum, int32_t maximum, int32_t page, int32_t line,
                       int32_t ticks, int32_t pos) {
    // The range goes in before the position, so the position is set against the right limits. In
    // the parameter list page comes before line; both are plain integers, so swapping them
    // compiles without complaint.
    host::SetTrackbarRange(dlg, control, minimum, maximum);
    host::SetTrackbarPos(dlg, control, pos);
    host::SetTrackbarPage(dlg, control, page);
    host::SetTrackbarLine(dlg, control, line);
    host::SetTrackbarTicks(dlg, control, ticks);
}

void APP_SetupTrackbarPaged(Dlg dlg, int32_t control, int32_t maximum, int32_t page, int32_t pos) {
    // A page of 10, for example, passes 20 as the tick frequency.
    APP_SetupTrackbar(dlg, control, 0, maximum, page, 1, 2 * page, pos);
}

// Returns the number of selected items. The vector may be null when only the count is wanted;
// otherwise its old contents are replaced.
int32_t APP_GetListSelection(Dlg dlg, int32_t control, std::vector<int32_t>* indices) {
    const std::vector<int> sel = host::SelectedListItems(dlg, control);
    if (indices) indices->assign(sel.begin(), sel.end());
    return static_cast<int32_t>(sel.size());
}

// This and the three helpers below ignore the window argument and act on the one menu by command
// number. A null text is passed on as an empty one.
void APP_SetMenuText(host::Wnd, int32_t command, const char* text) {
    MNU_SetText(command, text ? text : "");
}

void APP_ReplaceMenuItem(host::Wnd, int32_t command, int32_t newCommand, const char* text) {
    MNU_Replace(command, newCommand, text ? text : "");
}

void APP_InsertMenuItem(host::Wnd, int32_t before, int32_t newCommand, const char* text) {
    MNU_InsertBefore(before, newCommand, text ? text : "");
}

void APP_DeleteMenuItem(host::Wnd, int32_t command) {
    MNU_Delete(command);
}

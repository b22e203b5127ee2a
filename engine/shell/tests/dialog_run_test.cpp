// The engine's dialogs built from their control tables and driven by scripted actions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/script/lng.h"
#include "engine/script/message/mes.h"
#include "engine/script/message/mes_text.h"
#include "engine/shell/services/cpu.h"
#include "engine/shell/dialog.h"
#include "engine/shell/services/state.h"
#include "engine/shell/services/syssave.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/tests/window_fixture.h"
#include "engine/shell/menus/commands.h"
#include "engine/shell/menus/resources.h"
#include "platform/codepage/codepage.h"
#include "platform/system/gcc_restrict.h"

namespace {

namespace h = plat::host;
using A = h::DialogAction;
namespace act = plat::host::act;

// Accepted names and settings go into globals such as HeroNames, ScriptFlags, DefaultNameFlag and
// SysConfig, so SetUp resets the name state and installs fake devices before each test. A test
// queues a script, starts the dialog by its command or through RunDialog, and then reads the
// record the host kept of it.
class Dialogs : public wintest::ShellWindow {
  protected:
    void SetUp() override {
        wintest::ShellWindow::SetUp();
        MES_ResetHeroNames();
        std::memset(ScriptFlags, 0, sizeof(int32_t) * kScriptFlagCount);
        DefaultNameFlag = 0;
        APP_SetDeviceSources([]() { return std::vector<std::string>{"Fake GL"}; },
                             []() { return std::vector<std::string>{"Speakers"}; });
    }
    void TearDown() override {
        APP_SetDeviceSources({}, {});
        wintest::ShellWindow::TearDown();
    }
    // The record of the one dialog that ran.
    static h::DialogRecord Only() {
        // Taking the records empties the list, so each run must be followed by one call; a record
        // left behind would make the next count 2.
        auto records = h::TakeDialogRecords();
        // EXPECT and not ASSERT, because gtest's fatal checks return without a value and cannot
        // stand in a function that returns a record.
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? h::DialogRecord{} : records[0];
    }
    // The result points into r.controls, so the record must outlive it; that is why the tests keep
    // the record in a variable first. An id that the dialog does not have gives nullptr.
    static const h::DialogControlState* Control(const h::DialogRecord& r, int id) {
        for (const auto& c : r.controls)
            if (c.id == id) return &c;
        return nullptr;
    }
    // HeroNames holds code page 936 bytes while the dialog records hold UTF-8, so expected names
    // pass through here before they are compared with HeroNames.
    static std::string In936(const char* utf8) { return plat::cp::FromUtf8(plat::cp::CodePage::k936, utf8); }
};

// What one dialog must show. The lists name the least that has to be there: a further control or
// text in the dialog does not fail the test.
struct Expect {
    int dialog;
    const char* caption;
    std::vector<std::pair<int, h::CtlKind>> controls;
    std::vector<const char*> texts; // texts that appear among the controls
};

TEST_F(Dialogs, EachOpensFromItsControlTable) {
    using K = h::CtlKind;
    const Expect rows[] = {
        {kDlgHighColorWarning,
         "警告",
         {{kIdOk, K::DefaultButton}, {kCtlDepthDontShow, K::CheckBox}},
         {"以后不再显示此消息"}},
        {kDlg256ColorWarning,
         "警告",
         {{kIdOk, K::DefaultButton}},
         {"现在WINDOWS运行于256色模式。\n256色模式无法正常显示游戏的画面。\n请设置到高彩色模式(16,24,32BIT)"
          "以上。"}},
        {kDlgEnvInfo, "环境信息", {{kIdOk, K::DefaultButton}, {kCtlEnvText, K::ReadOnlyText}}, {"OK"}},
        {kDlgCrash,
         "Skelda",
         {{kIdOk, K::DefaultButton}, {kIdCancel, K::Button}, {kCtlCrashIcon, K::Icon}},
         {"关闭(&C)", "详细(&D)>>"}},
        {kDlgVolume,
         "音量管理",
         {{kIdOk, K::DefaultButton},
          {kIdCancel, K::Button},
          {kCtlVolBgm, K::Trackbar},
          {kCtlVolSe, K::Trackbar},
          {kCtlVolVoice, K::Trackbar},
          {kCtlVolSeTest, K::Button},
          {kCtlVolVoiceTest, K::Button}},
         {"ＢＧＭ", "效果音", "声音", "MIN", "MAX", "测试", "取消"}},
        {kDlgVersion,
         "",
         {{kIdOk, K::DefaultButton}, {kIconMain, K::Icon}},
         {"Velquor Fulvane 简体中文版 GBK Ver.", "Copyright (C) Brindel. All rights reserved."}},
        {kDlgName,
         "请输入主人公的名字",
         {{kCtlNameFamily, K::Edit},
          {kCtlNameGiven, K::Edit},
          {kCtlNameFamilyReading, K::Edit},
          {kCtlNameGivenReading, K::Edit},
          {kCtlNameNick, K::Edit},
          {kIdOk, K::DefaultButton},
          {kCtlNameStandard, K::Button}},
         {"姓", "名", "读音", "昵称", "标准"}},
        {kDlgVoices,
         "声音设定",
         {{kIdOk, K::DefaultButton},
          {kIdCancel, K::Button},
          {kCtlVoiceDwessa, K::CheckBox},
          {kCtlVoiceEklune, K::CheckBox},
          {kCtlVoiceOther, K::CheckBox},
          {kCtlVoiceAll, K::CheckBox}},
         {"Ｄｗｅｓｓａ", "Ｅｋｌｕｎｅ", "其他", "全员"}},
        {kDlgAutoMode,
         "自动模式设定",
         {{kIdOk, K::DefaultButton},
          {kIdCancel, K::Button},
          {kCtlAutoMessageWait, K::Trackbar},
          {kCtlAutoPageWait, K::Trackbar}},
         {"文字等待", "１秒", "　５秒", "换页文字", "２秒", "１０秒"}},
    };
    for (const Expect& e : rows) {
        SCOPED_TRACE(e.dialog);
        const h::DialogTemplate& t = APP_DialogTemplate(e.dialog);
        // A lookup that fails gives a template with id 0, as the check on 999 below shows, so this
        // stops the test before a wrong template runs.
        ASSERT_EQ(t.id, e.dialog);
        // No script is queued and the procedure does nothing, so the record shows what the control
        // table itself gives, before any dialog code fills it in.
        h::RunDialog(
            MainWindow, t, [](h::Dlg, h::DlgMsg, int, void*) {}, nullptr);
        const h::DialogRecord r = Only();
        EXPECT_EQ(r.caption, e.caption);
        EXPECT_EQ(r.font_family, "宋体");
        EXPECT_EQ(r.font_points, 9);
        EXPECT_FALSE(r.ended_by_procedure); // the script ran out: closed for it
        for (const auto& [id, kind] : e.controls) {
            const auto* c = Control(r, id);
            ASSERT_NE(c, nullptr) << id;
            EXPECT_EQ(c->kind, kind) << id;
        }
        for (const char* text : e.texts) {
            bool found = false;
            for (const auto& c : r.controls) found = found || c.text == text;
            EXPECT_TRUE(found) << text;
        }
    }
    EXPECT_EQ(APP_DialogTemplate(999).id, 0);
    EXPECT_FALSE(h::DialogFontFamily().empty());
}

TEST_F(Dialogs, LayoutLinesUpTheVolumeRowsAndDrawsTheVersionRule) {
    h::RunDialog(
        MainWindow, APP_DialogTemplate(kDlgVolume), [](h::Dlg, h::DlgMsg, int, void*) {}, nullptr);
    const h::DialogRecord volume = Only();
    const auto* bgm = Control(volume, kCtlVolBgm);
    ASSERT_NE(bgm, nullptr);
    for (int id : {kCtlVolSe, kCtlVolVoice}) {
        const auto* t = Control(volume, id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->x, bgm->x) << id;
        EXPECT_EQ(t->w, bgm->w) << id;
        EXPECT_GT(t->y, bgm->y) << id;
    }
    EXPECT_EQ(Control(volume, kCtlVolSeTest)->x, Control(volume, kCtlVolVoiceTest)->x);
    // OK and Cancel beneath the trackbars, at the right.
    EXPECT_GT(Control(volume, kIdOk)->y, Control(volume, kCtlVolVoice)->y);
    EXPECT_GT(Control(volume, kIdCancel)->x, Control(volume, kIdOk)->x);

    h::SetCaption(MainWindow, kProductTitle);
    h::RunDialog(
        MainWindow, APP_DialogTemplate(kDlgVersion), [](h::Dlg, h::DlgMsg, int, void*) {}, nullptr);
    const h::DialogRecord version = Only();
    EXPECT_EQ(version.caption, "");
    EXPECT_EQ(version.title, kProductTitle); // no caption of its own: the window's
    const h::DialogControlState* rule = nullptr;
    const h::DialogControlState* rights = nullptr;
    for (const auto& c : version.controls) {
        if (c.text.find("----") == 0) rule = &c;
        if (c.text.find("Copyright") == 0) rights = &c;
    }
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(rights, nullptr);
    EXPECT_LE(rule->h, 4) << "the rule is drawn as text";
    EXPECT_GE(rule->w, rights->w);
    EXPECT_GT(rule->y, rights->y);
}

// A volume runs from 0 to 256 and a position from 0 to 16, one step being 16. Opening divides and
// drops the remainder, and OK multiplies back: 250 / 16 gives position 15, so OK without any
// movement stores 15 * 16 = 240.
TEST_F(Dialogs, VolumePositionsAreSixteenthsAndOkStoresThem) {
    struct Case {
        int32_t bgm, se, voice;
        std::vector<A> script;
        // Positions at the time the dialog closed, so a bar that the script moved shows its new
        // place even if the dialog was cancelled.
        int32_t bgmPos, sePos;
        int32_t bgmAfter, seAfter, voiceAfter;
    };
    // In the second row position 4 stores 64 and position 16 stores 256. In the last row position
    // 3 stands for 48 during the voice test, so the final 200 shows that the borrowed volume was
    // given back.
    const Case cases[] = {
        {176, 250, 256, {act::Press(kIdOk)}, 11, 15, 176, 240, 256},
        {176,
         250,
         256,
         {act::Move(kCtlVolBgm, 4), act::Move(kCtlVolSe, 16), act::Press(kIdOk)},
         4,
         16,
         64,
         256,
         256},
        {176, 250, 256, {act::Move(kCtlVolBgm, 4), act::Press(kIdCancel)}, 4, 15, 176, 250, 256},
        {176, 250, 256, {act::Move(kCtlVolBgm, 4), act::CloseWindow()}, 4, 15, 176, 250, 256},
        // The voice test plays at the trackbar's volume and gives voice_vol back.
        {0,
         0,
         200,
         {act::Move(kCtlVolVoice, 3), act::Press(kCtlVolVoiceTest), act::Press(kCtlVolSeTest),
          act::Press(kIdCancel)},
         0,
         0,
         0,
         0,
         200},
    };
    for (const Case& c : cases) {
        SysConfig.bgm_vol = c.bgm;
        SysConfig.se_vol = c.se;
        SysConfig.voice_vol = c.voice;
        // The script has to be queued first: Command runs the dialog to its end, so nothing can be
        // pressed after it returns.
        h::QueueDialogScript(kDlgVolume, c.script);
        Command(kCmdVolume);
        const h::DialogRecord r = Only();
        // OK, Cancel and closing the window must each reach the dialog procedure; false would mean
        // that the script ran out with the dialog still open.
        EXPECT_TRUE(r.ended_by_procedure);
        const auto* bgm = Control(r, kCtlVolBgm);
        ASSERT_NE(bgm, nullptr);
        EXPECT_EQ(bgm->trackbar.pos, c.bgmPos);
        EXPECT_EQ(bgm->trackbar.minimum, 0);
        EXPECT_EQ(bgm->trackbar.maximum, 16);
        EXPECT_EQ(bgm->trackbar.ticks, 4);
        EXPECT_EQ(bgm->trackbar.page, 1);
        EXPECT_EQ(Control(r, kCtlVolSe)->trackbar.pos, c.sePos);
        EXPECT_EQ(SysConfig.bgm_vol, c.bgmAfter);
        EXPECT_EQ(SysConfig.se_vol, c.seAfter);
        EXPECT_EQ(SysConfig.voice_vol, c.voiceAfter);
    }
}

// The message wait is 60 + 24 * position and the page wait 120 + 48 * position, with positions
// from 0 to 10. Opening rounds down: (120 - 60) / 24 is 2.5 and gives 2, as does (240 - 120) / 48,
// so a plain OK turns 120 into 108 and 240 into 216.
TEST_F(Dialogs, AutoModeStepsOfOneAndTwoSeconds) {
    SysConfig.auto_key = 120;
    SysConfig.auto_page = 240;
    h::QueueDialogScript(kDlgAutoMode, {act::Press(kIdOk)});
    Command(kCmdAutoMode);
    h::DialogRecord r = Only();
    EXPECT_EQ(Control(r, kCtlAutoMessageWait)->trackbar.pos, 2);
    EXPECT_EQ(Control(r, kCtlAutoPageWait)->trackbar.pos, 2);
    EXPECT_EQ(Control(r, kCtlAutoMessageWait)->trackbar.maximum, 10);
    EXPECT_EQ(SysConfig.auto_key, 108); // 60 + 24 * 2
    EXPECT_EQ(SysConfig.auto_page, 216);

    h::QueueDialogScript(kDlgAutoMode, {act::Move(kCtlAutoMessageWait, 10), act::Move(kCtlAutoPageWait, 0),
                                        act::Press(kIdOk)});
    Command(kCmdAutoMode);
    // The record is not looked at but has to be taken, or the next Only() would find two.
    Only();
    // The ends of the ranges: 60 + 24 * 10 = 300 for the last message position, 120 for the first
    // page position.
    EXPECT_EQ(SysConfig.auto_key, 300);
    EXPECT_EQ(SysConfig.auto_page, 120);
    h::QueueDialogScript(kDlgAutoMode, {act::Move(kCtlAutoMessageWait, 3), act::Press(kIdCancel)});
    Command(kCmdAutoMode);
    Only();
    // Position 3 would have stored 132; Cancel leaves the 300 from the run before.
    EXPECT_EQ(SysConfig.auto_key, 300);
}

TEST_F(Dialogs, VoiceBoxesFollowTheCharacterFlags) {
    for (int i = 0; i < kCharVoiceCount; ++i) SysConfig.CharVoiceFlag[i] = 0;
    SysConfig.CharVoiceFlag[9] = 1;  // box kCtlVoiceOther
    SysConfig.CharVoiceFlag[10] = 0; // box kCtlVoiceEklune
    SysConfig.voice = 0;
    // Voices off: the character boxes are grey, a tick there does nothing; "全员" enables them at once.
    h::QueueDialogScript(kDlgVoices,
                         {act::Tick(kCtlVoiceEklune, 1), act::Tick(kCtlVoiceAll, 1),
                          act::Tick(kCtlVoiceEklune, 1), act::Tick(kCtlVoiceOther, 0), act::Press(kIdOk)});
    // The script plays in order: the first tick meets a grey box, kCtlVoiceAll then enables the
    // others, and the last two ticks count when OK stores them.
    Command(kCmdVoices);
    h::DialogRecord r = Only();
    // This label depends on game flag 95: question marks while it is 0, the name once it is 1, as
    // the second run checks.
    EXPECT_EQ(Control(r, kCtlVoiceZelbo)->text, "？？？");
    EXPECT_TRUE(Control(r, kCtlVoiceDwessa)->enabled);
    EXPECT_EQ(SysConfig.voice, 1);
    EXPECT_EQ(SysConfig.CharVoiceFlag[10], 1);
    EXPECT_EQ(SysConfig.CharVoiceFlag[9], 0);
    EXPECT_EQ(SysConfig.CharVoiceFlag[0], 0);

    SYS_SetGameFlag(95, 1);
    h::QueueDialogScript(kDlgVoices, {act::Tick(kCtlVoiceDwessa, 1), act::Press(kIdCancel)});
    Command(kCmdVoices);
    r = Only();
    EXPECT_EQ(Control(r, kCtlVoiceZelbo)->text, "Ｚｅｌｂｏ");
    EXPECT_TRUE(Control(r, kCtlVoiceEklune)->checked);
    EXPECT_EQ(SysConfig.CharVoiceFlag[0], 0); // cancelled
    SYS_SetGameFlag(95, 0);

    // Without any script the dialog opens and closes: greyed boxes while voices are off.
    SysConfig.voice = 0;
    Command(kCmdVoices);
    r = Only();
    // Walks the ids as a range, so the character boxes must keep consecutive ids from
    // kCtlVoiceDwessa to kCtlVoiceOther. kCtlVoiceAll stays enabled, as it is the way to switch
    // the voices on again.
    for (int id = kCtlVoiceDwessa; id <= kCtlVoiceOther; ++id) EXPECT_FALSE(Control(r, id)->enabled) << id;
    EXPECT_TRUE(Control(r, kCtlVoiceAll)->enabled);
}

// OK checks the texts before it stores them: a refusal shows a message box, leaves the dialog open
// and keeps the stored nickname.
TEST_F(Dialogs, NameEntryRefusesEmptyAndHalfWidthNames) {
    auto Fill = [](const char* family, const char* given, const char* fr, const char* gr, const char* nick) {
        return std::vector<A>{act::Type(kCtlNameFamily, family),    act::Type(kCtlNameGiven, given),
                              act::Type(kCtlNameFamilyReading, fr), act::Type(kCtlNameGivenReading, gr),
                              act::Type(kCtlNameNick, nick),        act::Press(kIdOk)};
    };
    struct Case {
        const char* name;
        std::vector<A> script;
        const char* box; // nullptr: accepted
    };
    // Letters widen as they are typed, so it is the other character that fails: the hyphen in
    // "Ez-mo" and the space in "戊 a" stay half-width. A character that 936 lacks turns into a
    // half-width "?" in the conversion, and so it draws the same message.
    const Case cases[] = {
        {"empty reading", Fill("甲", "乙", "", "丁", "戊"), "有未输入的名字"},
        {"half-width mark", Fill("甲", "乙", "丙", "丁", "Ez-mo"), "名字含有半角"},
        {"outside 936", Fill("甲", "乙", "丙", "丁", "한"), "名字含有半角"},
        {"half-width space", Fill("甲", "乙", "丙", "丁", "戊 a"), "名字含有半角"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stores a known nickname, so that a refused entry which still wrote something would show.
        // The temporary string lives until the call returns, long enough for its c_str().
        MES_SetHeroName(kNameNick, In936("旧").c_str());
        h::QueueDialogScript(kDlgName, c.script);
        Command(kCmdNames);
        const h::DialogRecord r = Only();
        EXPECT_EQ(r.result, kIdCancel); // stayed open after OK; closed when the script ran out
        const auto boxes = h::TakeBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(std::string(HeroNames[kNameNick]), In936("旧")); // earlier texts kept
        EXPECT_FALSE(h::InputMethodEnabled(MainWindow));
    }
}

// Letters and digits typed half-width turn full-width in the box as they are typed, so the name is taken.
TEST_F(Dialogs, HalfWidthLettersAndDigitsTurnFullWidthAsTheyAreTyped) {
    struct Case {
        const char* typed;
        const char* shown; // what the box holds, and what the name becomes
    };
    const Case cases[] = {
        {"Ann", "Ａｎｎ"}, {"Ezmo", "Ｅｚｍｏ"}, {"戊a", "戊ａ"}, {"R2d2", "Ｒ２ｄ２"}, {"Ｚｏｅ", "Ｚｏｅ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Types into the nickname box alone. The other four keep the stored names the dialog opens
        // with, which SetUp reset, so OK does not refuse them as empty.
        h::QueueDialogScript(kDlgName, {act::Type(kCtlNameNick, c.typed), act::Press(kIdOk)});
        Command(kCmdNames);
        const h::DialogRecord r = Only();
        EXPECT_TRUE(r.ended_by_procedure) << "taken";
        // Type replaces what the box held: the stored nickname it opened with is not part of the
        // result.
        EXPECT_EQ(Control(r, kCtlNameNick)->text, c.shown);
        EXPECT_EQ(std::string(HeroNames[kNameNick]), In936(c.shown));
        EXPECT_TRUE(h::TakeBoxRecords().empty());
        // Each accepted OK sets the flag anew, to 1 when the names match the standard ones and to
        // 0 otherwise, so "Ezmo" gives 1 and the "戊a" after it gives 0.
        EXPECT_EQ(DefaultNameFlag, std::string(c.typed) == "Ezmo" ? 1 : 0) << "the standard nickname";
    }
    // Typed "Ezmo" after "标准" is the standard nickname once it is full-width.
    h::QueueDialogScript(kDlgName,
                         {act::Press(kCtlNameStandard), act::Type(kCtlNameNick, "Ezmo"), act::Press(kIdOk)});
    Command(kCmdNames);
    Only();
    // The last case above ended with the flag at 0, so this 1 comes from the run just made.
    EXPECT_EQ(DefaultNameFlag, 1);
}

// Follows the flag both ways: the standard names set it, and a later OK with another nickname
// clears it. ScriptFlags[5] carries the same value each time.
TEST_F(Dialogs, TheStandardNamesSetTheDefaultNameFlag) {
    h::QueueDialogScript(kDlgName, {act::Press(kCtlNameStandard), act::Press(kIdOk)});
    Command(kCmdNames);
    EXPECT_TRUE(Only().ended_by_procedure);
    EXPECT_EQ(DefaultNameFlag, 1);
    EXPECT_EQ(ScriptFlags[5], 1);
    EXPECT_EQ(std::string(HeroNames[kNameFamily]), In936("Ｐａｌｓｔｏ"));
    EXPECT_EQ(std::string(HeroNames[kNameGivenReading]), In936("Ｊａｒｖｅｌ"));
    EXPECT_EQ(std::string(HeroNames[kNameNick]), In936("Ｅｚｍｏ"));
    EXPECT_FALSE(h::InputMethodEnabled(MainWindow));

    // The dialog opens with the stored texts; one changed character clears the flag.
    h::QueueDialogScript(kDlgName, {act::Type(kCtlNameNick, "Ｅｚｍａ"), act::Press(kIdOk)});
    Command(kCmdNames);
    const h::DialogRecord r = Only();
    EXPECT_EQ(Control(r, kCtlNameFamily)->text, "Ｐａｌｓｔｏ");
    EXPECT_EQ(DefaultNameFlag, 0);
    EXPECT_EQ(ScriptFlags[5], 0);
}

// A name has at most 12 bytes, and a two-byte character is dropped whole rather than split. Seven
// such characters need 14 bytes and lose the last; 11 letters and one such character need 13 and
// keep the 11 letters.
TEST_F(Dialogs, NamesAreCutToTwelveBytesOnACharacterBoundary) {
    EXPECT_EQ(APP_NameTo936("一二三四五六七"), In936("一二三四五六"));
    EXPECT_EQ(APP_NameTo936("abcdefghijk一"), "abcdefghijk"); // the two-byte character would not fit
    EXPECT_EQ(APP_NameTo936("😀"), "?");
    MES_SetHeroName(kNameFamily, "abcdefghijk\xB0\xA1");
    EXPECT_STREQ(HeroNames[kNameFamily], "abcdefghijk");
    MES_SetHeroName(7, "x"); // out of range: nothing
    // The setter ignores this index too, although HeroNames has an entry there.
    MES_SetHeroName(kNameDefaultNick, "x");
    EXPECT_STREQ(HeroNames[kNameDefaultNick], In936("Ｅｚｍｏ").c_str()) << "the fixed nickname stays";
}

// The report is built from g_CpuInfo, the device sources and the OS name. The test sets the first
// two and asks SYS_GetOsName for the third, as it differs between machines.
TEST_F(Dialogs, EnvironmentReportLines) {
    // Zeroes every field first, so the features not set below print as 无.
    g_CpuInfo = CpuInfo{};
    std::strcpy(g_CpuInfo.vendor, "GenuineFake");
    std::strcpy(g_CpuInfo.brand, "Fake CPU 3000");
    g_CpuInfo.type = 0;
    g_CpuInfo.family = 6;
    g_CpuInfo.model = 15;
    g_CpuInfo.stepping = 2;
    g_CpuInfo.clockMHz = 2400;
    g_CpuInfo.mmx = 1;
    g_CpuInfo.sse = 1;
    g_CpuInfo.sse2 = 1;
    APP_SetDeviceSources([]() { return std::vector<std::string>{"Fake GL"}; },
                         []() {
                             return std::vector<std::string>{"Speakers", "Headphones"};
                         });
    const std::string expected = std::string("VenderID GenuineFake\r\n") +
                                 "TypeID 0, FamilyID 6, ModelID 15, SteppingID 2\r\n" + "Fake CPU 3000\r\n" +
                                 "CpuClock实测值 2400MHz\r\n" + "MMX  有\r\n" + "SSE  有\r\n" +
                                 "SSE2  有\r\n" + "SSE3  无\r\n" + "3DNow!  无\r\n" + "e3DNow!  无\r\n" +
                                 "\r\n" + "VideoCard(1) Fake GL\r\n" + "SoundCard(1) Speakers\r\n" +
                                 "SoundCard(2) Headphones\r\n" + "\r\n" + "OS " + SYS_GetOsName() + "\r\n";
    EXPECT_EQ(APP_EnvironmentText(), expected);
    Command(kCmdEnvInfo);
    const h::DialogRecord r = Only();
    // GCC 12 reads the inlined replace below as an overlapping copy (see gcc_restrict.h).
    ORR_GCC_RESTRICT_OFF
    EXPECT_EQ(Control(r, kCtlEnvText)->text, [&] {
        std::string t = expected; // the edit box shows line ends as the host's own
        // Each round shortens one CR LF to LF and searches again from the start, so the loop ends
        // when no pair is left.
        for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.replace(p, 2, "\n");
        return t;
    }());
    ORR_GCC_RESTRICT_ON

    // 40 sound devices list 32; no video device gives the box and no line.
    APP_SetDeviceSources([]() { return std::vector<std::string>{}; },
                         []() {
                             std::vector<std::string> v;
                             for (int i = 0; i < 40; ++i) v.push_back("Dev " + std::to_string(i));
                             return v;
                         });
    const std::string text = APP_EnvironmentText();
    EXPECT_NE(text.find("SoundCard(32) Dev 31\r\n"), std::string::npos);
    EXPECT_EQ(text.find("SoundCard(33)"), std::string::npos);
    EXPECT_EQ(text.find("VideoCard"), std::string::npos);
    const auto boxes = h::TakeBoxRecords();
    // The empty video list raises this one box; the long sound list is cut without a message.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "DirectDraw Sample");
    EXPECT_EQ(boxes[0].text, "No devices to enumerate.");
    EXPECT_EQ(boxes[0].flags & h::kBoxIconMask, h::kBoxIconError);
}

// One function with two forms: a message box under the fixture's setting, and the template dialog
// once the NT5 switch is 0. The quit request must still be off after both.
TEST_F(Dialogs, CrashReportIsABoxOrTheOldDialogAndNothingEnds) {
    APP_ShowCrashDialog();
    auto boxes = h::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "アプリケーション エラー");
    EXPECT_EQ(boxes[0].flags & h::kBoxIconMask, h::kBoxIconWarning);
    EXPECT_TRUE(h::TakeDialogRecords().empty());
    APP_SetWinNT5ForTests(0);
    h::QueueDialogScript(kDlgCrash, {act::Press(kIdCancel)});
    APP_ShowCrashDialog();
    const h::DialogRecord r = Only();
    EXPECT_EQ(r.result, kIdCancel);
    EXPECT_FALSE(APP_IsQuitRequested());
}

TEST_F(Dialogs, TrackbarAndListHelpers) {
    struct Seen {
        h::TrackbarInfo paged;
        std::vector<int32_t> selected;
    } seen;
    h::DialogTemplate t{900, "t", {{10, h::CtlKind::Trackbar, ""}, {11, h::CtlKind::MultiList, ""}}, {}};
    h::QueueDialogScript(900, {act::Pick(11, 2), act::Pick(11, 0), act::Press(12)});
    h::RunDialog(
        MainWindow, t,
        [](h::Dlg dlg, h::DlgMsg msg, int, void* user) {
            // RunDialog hands &seen back as user with the messages. seen sits on the test's stack,
            // which is enough because RunDialog returns after the dialog has ended.
            auto* s = static_cast<Seen*>(user);
            if (msg == h::DlgMsg::Init) {
                APP_SetupTrackbarPaged(dlg, 10, 40, 5, 12);
                s->paged = h::Trackbar(dlg, 10);
                for (const char* item : {"a", "b", "c"}) h::AddListItem(dlg, 11, item);
            } else if (msg == h::DlgMsg::Close) {
                // The selection is read on Close, before EndDialog, while the list is still there.
                APP_GetListSelection(dlg, 11, &s->selected);
                h::EndDialog(dlg, 0);
            }
        },
        &seen);
    h::TakeDialogRecords();
    EXPECT_EQ(seen.paged.minimum, 0);
    EXPECT_EQ(seen.paged.maximum, 40);
    EXPECT_EQ(seen.paged.page, 5);
    EXPECT_EQ(seen.paged.line, 1);
    EXPECT_EQ(seen.paged.ticks, 10);
    EXPECT_EQ(seen.paged.pos, 12);
    // Picked in the order 2, 0 but returned in list order.
    EXPECT_EQ(seen.selected, (std::vector<int32_t>{0, 2}));
}

TEST_F(Dialogs, AppendLineAddsCrLf) {
    std::string buf = "a\r\n";
    APP_AppendLine(&buf, "%s %d", "x", 5);
    EXPECT_EQ(buf, "a\r\nx 5\r\n");
}

} // namespace

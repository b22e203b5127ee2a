// Menu commands, the first frame's menu set-up, full screen by Alt+Enter and maximize, and the window
// procedure's mouse, menu and key handling.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "engine/shell/services/registry.h"
#include "engine/shell/tests/window_fixture.h"
#include "engine/shell/menus/commands.h"
#include "platform/system/debug.h"

namespace {

namespace h = plat::host;
using wintest::Modes;

class WindowCommand : public wintest::ShellWindow {};

// One row of the exclusive settings: sending `command` must store `value` in the SysConfig field
// that `field` points to, and must leave `command` as the one marked id of `group`. The pointer to
// member lets a single loop check settings of different names.
struct GroupRow {
    int32_t command;
    int32_t SysConfigT::*field;
    int32_t value;
    std::vector<int32_t> group;
};

// Rows run one after another on the same menu without a reset, so each row also shows that the
// mark left by an earlier row of its group has gone.
TEST_F(WindowCommand, GroupCommandsSetTheirFieldAndMarkOnlyTheChosenItem) {
    // The order inside a list has no effect, because the check compares ids: `blend` starts with
    // kCmdWindowBlend1 although that item stores 1, not 0.
    const std::vector<int32_t> level{kCmdEffectsFull, kCmdEffectsLight},
        text{kCmdTextInstant, kCmdTextFast, kCmdTextNormal, kCmdTextSmooth},
        effect{kCmdEffectInstant, kCmdEffectFast, kCmdEffectNormal, kCmdEffectSmooth},
        blend{kCmdWindowBlend1, kCmdWindowBlend0, kCmdWindowBlend2},
        rate{kCmdFrames15, kCmdFrames20, kCmdFrames30, kCmdFrames45, kCmdFrames60},
        font{kCmdFont0, kCmdFont1, kCmdFont2, kCmdFont3}, wheel{kCmdWheelHides, kCmdWheelSkips},
        skip{kCmdSkipRead, kCmdSkipAll, kCmdSkipToChoice, kCmdSkipThroughChoices},
        movie{kCmdMovieLow, kCmdMovieHigh, kCmdMovieBest}, fps{kCmdSystem60, kCmdSystem30};
    // A stored value is not the item's place in its group. kCmdEffectSmooth stands fourth in
    // `effect` and stores 4, while kCmdTextSmooth stands fourth in `text` and stores 3. The
    // kCmdFrames and kCmdSystem rows write the same field, `frame`, but each is checked against
    // the marks of its own group.
    const GroupRow rows[] = {
        {kCmdEffectsLight, &SysConfigT::level, 0, level},
        {kCmdEffectsFull, &SysConfigT::level, 1, level},
        {kCmdTextInstant, &SysConfigT::msg_wait, 0, text},
        {kCmdTextSmooth, &SysConfigT::msg_wait, 3, text},
        {kCmdEffectInstant, &SysConfigT::wait, 0, effect},
        {kCmdEffectSmooth, &SysConfigT::wait, 4, effect},
        {kCmdEffectNormal, &SysConfigT::wait, 2, effect},
        {kCmdWindowBlend0, &SysConfigT::win_bld, 0, blend},
        {kCmdWindowBlend2, &SysConfigT::win_bld, 2, blend},
        {kCmdWindowBlend1, &SysConfigT::win_bld, 1, blend},
        {kCmdFrames15, &SysConfigT::frame, 15, rate},
        {kCmdFrames20, &SysConfigT::frame, 20, rate},
        {kCmdFrames30, &SysConfigT::frame, 30, rate},
        {kCmdFrames45, &SysConfigT::frame, 45, rate},
        {kCmdFrames60, &SysConfigT::frame, 60, rate},
        {kCmdFont3, &SysConfigT::msg_font, 3, font},
        {kCmdFont1, &SysConfigT::msg_font, 1, font},
        {kCmdWheelHides, &SysConfigT::wheel, 0, wheel},
        {kCmdWheelSkips, &SysConfigT::wheel, 1, wheel},
        {kCmdSkipThroughChoices, &SysConfigT::msg_cut_optin, 3, skip},
        {kCmdSkipRead, &SysConfigT::msg_cut_optin, 0, skip},
        {kCmdMovieBest, &SysConfigT::mov_lv, 2, movie},
        {kCmdMovieLow, &SysConfigT::mov_lv, 0, movie},
        {kCmdSystem30, &SysConfigT::frame, 30, fps},
        {kCmdSystem60, &SysConfigT::frame, 60, fps},
    };
    for (const GroupRow& r : rows) {
        // Set again before each command so that a text speed row has something to clear. Without
        // it the check for msg_page 0 below could pass on a value left by an earlier row.
        SysConfig.msg_page = 1;
        Command(r.command);
        EXPECT_EQ(SysConfig.*(r.field), r.value) << r.command;
        for (int32_t c : r.group) EXPECT_EQ(MNU_IsChecked(c), c == r.command) << r.command << " group " << c;
        if (r.field == &SysConfigT::msg_wait) {
            EXPECT_EQ(SysConfig.msg_page, 0);
        }
    }
}

// Sends each switch twice. The first pass must flip the value and the second must bring back the
// one it had at the start, so the rows leave the settings as they found them.
TEST_F(WindowCommand, SwitchesToggleAndKeepTheirMark) {
    struct Row {
        int32_t command;
        int32_t* value;
        bool markedWhenOne; // kCmdWindowEffect is marked while its value is 0
    };
    // The rows hold the addresses of the live settings, so reading through `value` after a command
    // gives the new state, not a copy made when the table was built.
    const Row rows[] = {
        {kCmdWindowEffect, &SysConfig.win_eff, false},
        {kCmdHistoryButton, &SysConfig.tx_pdwon, true},
        {kCmdLeftButton, &SysConfig.tx_lbtrg, true},
        {kCmdOverlay, &SysConfig.OverLay, true},
        {kCmdSkip, &Play.skip_request, true},
        {kCmdBgm, &SysConfig.bgm, true},
        {kCmdSe, &SysConfig.se, true},
    };
    for (const Row& r : rows) {
        const int32_t before = *r.value;
        for (int pass = 1; pass <= 2; ++pass) {
            Command(r.command);
            const int32_t now = *r.value;
            // With a starting value of 1, pass 1 expects 0 and pass 2 expects 1. With 0 it is the
            // other way round.
            EXPECT_EQ(now, pass == 1 ? (before ? 0 : 1) : before) << r.command << " pass " << pass;
            // The mark follows the value, inverted for kCmdWindowEffect: after that command has
            // stored 0 its item must be marked, and after 1 it must not.
            EXPECT_EQ(MNU_IsChecked(r.command), r.markedWhenOne ? now == 1 : now == 0) << r.command;
        }
    }
    // Sound is a pair of commands, not a toggle: each stores its own fixed value, and the mark
    // moves between the two items.
    Command(kCmdSoundOff);
    EXPECT_EQ(SysConfig.sound, 0);
    EXPECT_TRUE(MNU_IsChecked(kCmdSoundOff));
    EXPECT_FALSE(MNU_IsChecked(kCmdSoundOn));
    Command(kCmdSoundOn);
    EXPECT_EQ(SysConfig.sound, 1);
    EXPECT_TRUE(MNU_IsChecked(kCmdSoundOn));
}

// The same command is sent twice: going from 0 to 1 puts up one warning box, and going back to 0
// puts up none. Taking the records in between empties them, so the last check sees just the second
// command.
TEST_F(WindowCommand, MoreSoundBuffersWarnOnlyWhenSwitchedOn) {
    Command(kCmdSoundBuffer);
    EXPECT_EQ(SysConfig.se_buf, 1);
    EXPECT_TRUE(MNU_IsChecked(kCmdSoundBuffer));
    auto boxes = h::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "警告");
    // rfind with position 0 can match only at the start, so this checks how the text begins and
    // leaves the rest of the message open.
    EXPECT_EQ(boxes[0].text.rfind("调用更多的声音缓冲，在某些系统下能解决噪音问题\n", 0), 0u);
    Command(kCmdSoundBuffer);
    EXPECT_EQ(SysConfig.se_buf, 0);
    EXPECT_TRUE(h::TakeBoxRecords().empty());
}

TEST_F(WindowCommand, UnknownCommandsChangeNothing) {
    // A copy of the whole settings struct, compared byte by byte afterwards, so a change to a
    // field that this test does not name would show as well.
    const SysConfigT before = SysConfig;
    // Besides ids from the unused range, this takes the neighbours of the handled ones, one below
    // kCmdFullScreen and one above kCmdScreenItemLast, where a range check that is off by one
    // would show.
    for (int32_t c : {kCmdUnusedFirst, kCmdUnusedFirst + 1, kCmdUnusedLast, kCmdFullScreen - 1,
                      kCmdScreenItemLast + 1, 0})
        Command(c);
    EXPECT_EQ(std::memcmp(&before, &SysConfig, sizeof before), 0);
    EXPECT_FALSE(APP_IsQuitRequested());
}

// Goes through the ways to quit, first with the debug switch off, where the exit command and the
// close button ask, then with it on, where the exit command and Esc quit without a box.
TEST_F(WindowCommand, ExitAsksUnlessTheDebugSwitchIsOn) {
    // The answer has to be queued before the command, because the box is put up and answered while
    // Command runs.
    h::QueueBoxAnswers({h::BoxAnswer::No});
    Command(kCmdExit);
    EXPECT_FALSE(APP_IsQuitRequested());
    auto boxes = h::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "结束");
    EXPECT_EQ(boxes[0].text, "可以结束Velquor Fulvane吗？");
    // The mask keeps just the button set and the modality, so other flags of the box, such as its
    // icon, do not affect the comparison.
    EXPECT_EQ(boxes[0].flags & (h::kBoxButtonsMask | h::kBoxSystemModal), h::kBoxYesNo | h::kBoxSystemModal);

    // Esc does nothing without the debug switch; the close button asks.
    h::Send(MainWindow, h::Msg::KeyDown, plat::input::vk::Escape);
    EXPECT_TRUE(h::TakeBoxRecords().empty());
    h::QueueBoxAnswers({h::BoxAnswer::Yes});
    h::Send(MainWindow, h::Msg::Close);
    EXPECT_TRUE(APP_IsQuitRequested());
    EXPECT_EQ(h::TakeBoxRecords().size(), 1u);

    // The close above has already requested quitting. Without this reset the next check would pass
    // whether or not Esc did anything, and the same holds for the resets further down.
    APP_ResetFrameForTests();
    DebugConfig.debug = 1;
    h::Send(MainWindow, h::Msg::KeyDown, plat::input::vk::Escape);
    EXPECT_TRUE(APP_IsQuitRequested());
    APP_ResetFrameForTests();
    Command(kCmdExit);
    EXPECT_TRUE(APP_IsQuitRequested());
    // The records were last taken after the close button, so this covers both the Esc and the exit
    // command sent with the debug switch on.
    EXPECT_TRUE(h::TakeBoxRecords().empty());
    APP_ResetFrameForTests();
    Command(kCmdQuitNow);
    EXPECT_TRUE(APP_IsQuitRequested());
}

// A full-window movie that records its close.
struct FakeMovie : MoviePlayer {
    // Points to a counter that belongs to the test, so the count can still be read after the
    // player itself has gone.
    int32_t* closed;
    explicit FakeMovie(int32_t* c) : closed(c) {}
    int32_t Step() override { return 0; }
    void Present() override {}
    void Close() override { ++*closed; }
    void Restore() override {}
    // The movie does not end by itself, so when the player disappears it is because a command
    // stopped it.
    int32_t AtEnd() const override { return 0; }
};

// While a movie plays, the screen commands must leave both the setting and the window alone. The
// commands in the second loop must instead close the movie, clear the player and reset
// MovieRunning before the test goes on.
TEST_F(WindowCommand, ScreenCommandsWaitForTheMovieAndDialogCommandsStopIt) {
    APP_SyncMenu();
    int32_t closed = 0;
    MovieWindowPlayer = new FakeMovie(&closed);
    MovieRunning = 1;
    for (int32_t c : {kCmdFullScreen, kCmdToggleScreen, kCmdScreenItemFirst}) Command(c);
    EXPECT_EQ(SysConfig.screen, 0);
    EXPECT_FALSE(h::IsFullScreen(MainWindow));

    Command(kCmdNames); // the name entry leaves the movie running
    EXPECT_NE(MovieWindowPlayer, nullptr);
    for (int32_t c : {kCmdVersion, kCmdVolume, kCmdEnvInfo, kCmdVoices, kCmdAutoMode}) {
        // The first pass uses the player created at the top, which kCmdNames left in place. Each
        // command then removes its player, so the later passes need a new one, with MovieRunning
        // set again to match.
        if (!MovieWindowPlayer) {
            MovieWindowPlayer = new FakeMovie(&closed);
            MovieRunning = 1;
        }
        Command(c);
        EXPECT_EQ(MovieWindowPlayer, nullptr) << c;
        EXPECT_EQ(MovieRunning, 0) << c;
    }
    // One close for each of the five commands in the loop. A higher count would mean that a player
    // was closed twice or that kCmdNames had closed one too.
    EXPECT_EQ(closed, 5);
    std::vector<int> opened;
    for (const auto& r : h::TakeDialogRecords()) opened.push_back(r.id);
    // Six ids against five closed movies, because the records also include the name entry opened
    // before the loop.
    EXPECT_EQ(opened, (std::vector<int>{129, 125, 119, 113, 130, 131}));
}

TEST_F(WindowCommand, HomePageOpensOnlyAWebAddressAndHelpOpensItsFile) {
    // Reduces the recorded boxes to their texts and empties the record as it does so. Each call
    // therefore reports just the boxes put up since the one before.
    auto boxes = [] {
        std::vector<std::string> out;
        for (const auto& b : h::TakeBoxRecords()) out.push_back(b.text);
        return out;
    };
    // Drops whatever was recorded before the first command, so that the exact comparison below is
    // not upset by it.
    h::TakeBoxRecords();
    Command(kCmdHomePage); // no address set: nothing opens, and the box says so
    EXPECT_TRUE(h::TakeOpenedTargets().empty());
    EXPECT_EQ(boxes(), std::vector<std::string>{"没有设定主页的地址"});
    ASSERT_TRUE(dir.WriteFile("game/CONFIG.ini", "[DEFAULT]\nhomepage=file:///etc/passwd\n"));
    // A file address is refused: no target is opened, and the box quotes the address in brackets.
    Command(kCmdHomePage);
    EXPECT_TRUE(h::TakeOpenedTargets().empty());
    EXPECT_EQ(boxes(), std::vector<std::string>{"无法打开主页[file:///etc/passwd]"});
    // The file is rewritten between two commands with no restart or reload in the test, so the
    // command has to pick up the address that is in the file when it runs.
    ASSERT_TRUE(dir.WriteFile("game/CONFIG.ini", "[DEFAULT]\nhomepage=https://example.org/velquor\n"));
    Command(kCmdHomePage);
    EXPECT_EQ(h::TakeOpenedTargets(), std::vector<std::string>{"https://example.org/velquor"});
    EXPECT_EQ(boxes(), std::vector<std::string>{});

    Command(kCmdHelp); // no help file: nothing, no box
    EXPECT_TRUE(h::TakeOpenedTargets().empty());
    ASSERT_TRUE(dir.WriteFile("game/help/help.html", "<html></html>"));
    Command(kCmdHelp);
    const auto opened = h::TakeOpenedTargets();
    ASSERT_EQ(opened.size(), 1u);
    // Just the file name is looked for, since the folder in front of it depends on where the
    // test's game folder lies.
    EXPECT_NE(opened[0].find("help.html"), std::string::npos);
    EXPECT_TRUE(h::TakeBoxRecords().empty());
}

// ---- the first frame's menu set-up ----

TEST_F(WindowCommand, SyncMenuSetsEveryMarkFromTheSettings) {
    // The settings are written directly and no command is sent, so the marks checked below come
    // from APP_SyncMenu. Most groups get a value other than their first item's, so a menu that
    // merely marks first items would fail.
    SysConfigT& c = SysConfig;
    c.screen = 0;
    // This one field decides two groups: 30 marks both kCmdFrames30 and kCmdSystem30.
    c.frame = 30;
    c.level = 0;
    c.wait = 4;
    c.win_eff = 0;
    c.wheel = 0;
    c.msg_cut_optin = 3;
    c.msg_wait = 1;
    c.msg_font = 2;
    c.win_bld = 2;
    c.sound = 0;
    c.bgm = 0;
    c.se = 1;
    c.tx_pdwon = 0;
    c.tx_lbtrg = 1;
    c.mov_lv = 1;
    c.OverLay = 0;
    c.se_buf = 1;
    // Greys kCmdMovieBest, the item that stores mov_lv 2. The two lower movie items must stay
    // available.
    OpeningMovieExists[2] = 0;
    APP_SyncMenu();
    const std::vector<int32_t> marked = {
        kCmdWindowed,     kCmdFrames30,     kCmdEffectsLight,       kCmdEffectSmooth,
        kCmdWindowEffect, kCmdWheelHides,   kCmdSkipThroughChoices, kCmdTextFast,
        kCmdFont2,        kCmdWindowBlend2, kCmdSoundOff,           kCmdSe,
        kCmdLeftButton,   kCmdMovieHigh,    kCmdSystem30,           kCmdSoundBuffer};
    const std::vector<int32_t> unmarked = {
        kCmdFrames15,     kCmdFrames60, kCmdEffectsFull, kCmdEffectInstant,  kCmdWheelSkips,
        kCmdSkipRead,     kCmdSkipAll,  kCmdTextInstant, kCmdFont0,          kCmdWindowBlend1,
        kCmdWindowBlend0, kCmdSoundOn,  kCmdBgm,         kCmdHistoryButton,  kCmdMovieLow,
        kCmdMovieBest,    kCmdOverlay,  kCmdSystem60,    kCmdScreenItemFirst};
    for (int32_t id : marked) EXPECT_TRUE(MNU_IsChecked(id)) << id;
    for (int32_t id : unmarked) EXPECT_FALSE(MNU_IsChecked(id)) << id;
    // kCmdWindowed is both marked and greyed, because it is the screen mode already in use.
    for (int32_t id : {kCmdWindowed, kCmdBackToTitle, kCmdMovieBest}) EXPECT_TRUE(MNU_IsGreyed(id)) << id;
    for (int32_t id : {kCmdMovieLow, kCmdMovieHigh, kCmdScreenItemFirst})
        EXPECT_FALSE(MNU_IsGreyed(id)) << id;
    // The bar shows the same.
    EXPECT_TRUE(h::IsMenuItemChecked(MainWindow, kCmdSystem30));
    EXPECT_FALSE(h::IsMenuItemEnabled(MainWindow, kCmdWindowed));
}

// Each case feeds a table of display modes (width, height, colour depth, rate) to the menu set-up
// and compares the captions that come out. Items keep the order of the table, and 60 Hz gets the
// extra word in its caption.
TEST_F(WindowCommand, RefreshFilterBuildsTheFullScreenItems) {
    struct Case {
        const char* name;
        std::vector<DisplayModeRec> modes;
        std::vector<std::string> captions;
        int32_t item60;
    };
    // Seventeen usable modes with the rates 61 to 77, one more than the sixteen items the menu can
    // hold.
    std::vector<DisplayModeRec> many;
    for (int i = 0; i < 17; ++i) many.push_back({800, 600, 24, 61 + i});
    // Of these modes just the 24-bit 75 Hz one may become an item. The 32-bit mode counts only
    // when there is no 24-bit one, as the "32-bit only" case shows, and the 1024x768 mode has the
    // wrong size.
    std::vector<DisplayModeRec> mixed = Modes({60}, 32);
    mixed.push_back({800, 600, 24, 75});
    mixed.push_back({1024, 768, 24, 60});
    mixed.push_back({0, 0, 0, 0});
    mixed.push_back({800, 600, 24, 70}); // after the end record: never read
    // The last value is the index of the 60 Hz item, counted from 0: in "32-bit only" 60 Hz comes
    // second, which gives 1. It is also 0 when there is no such item, as in "24-bit wanted", so 0
    // alone does not prove that 60 Hz is offered.
    const Case cases[] = {
        {"five", Modes({60, 70, 72, 75, 85}), {"60 hz (标准)", "70 hz", "72 hz", "75 hz", "85 hz"}, 0},
        {"out of range", Modes({56, 100}), {}, 0},
        {"32-bit only", Modes({75, 60}, 32), {"75 hz", "60 hz (标准)"}, 1},
        {"24-bit wanted", mixed, {"75 hz"}, 0},
        {"seventeen", many, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs a fresh menu, because the set-up replaces the plain full screen item
        // with the popup and the next case has to start from the plain one again.
        APP_ResetWindowForTests();
        desktop.modes = k.modes;
        APP_SyncMenu();
        std::vector<std::string> got;
        // Runs one id past the limit, so that a seventeenth item would be collected and would
        // break the count of 16.
        for (int i = 0; i < kMaxScreenItems + 1; ++i)
            if (auto t = MNU_Text(kCmdScreenItemFirst + i)) got.push_back(*t);
        if (std::string(k.name) == "seventeen") {
            EXPECT_EQ(got.size(), 16u);
            EXPECT_EQ(ScreenItemCount, 16);
        } else {
            EXPECT_EQ(got, k.captions);
        }
        EXPECT_EQ(ScreenItem60, k.item60);
        EXPECT_FALSE(MNU_HasItem(kCmdFullScreen)); // replaced by the popup, before kCmdWindowed
        const auto& rows = MNU_Entries();
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[1].kind, h::MenuEntry::PopupBegin);
        EXPECT_EQ(rows[1].text, "全屏模式");
    }
}

// The screen's own mode (the display mode never changes) is offered at whatever rate the monitor runs.
TEST_F(WindowCommand, TheScreensFixedModeIsOfferedAtAnyRate) {
    // One rate above and one below those that the refresh filter accepts: that test drops 100 and
    // 56, yet here both 144 and 50 must give an item.
    for (int32_t rate : {144, 50}) {
        SCOPED_TRACE(rate);
        APP_ResetWindowForTests();
        desktop.modes = Modes({rate});
        desktop.fixedMode = true;
        APP_SyncMenu();
        std::vector<std::string> got;
        for (int i = 0; i < kMaxScreenItems; ++i)
            if (auto t = MNU_Text(kCmdScreenItemFirst + i)) got.push_back(*t);
        EXPECT_EQ(got, std::vector<std::string>{std::to_string(rate) + " hz"});
        ASSERT_EQ(ScreenItemCount, 1);
        EXPECT_EQ(ScreenItemRate[0], rate);
        Command(kCmdScreenItemFirst);
        EXPECT_TRUE(h::IsFullScreen(MainWindow));
        EXPECT_EQ(SysConfig.screen, 1);
        EXPECT_TRUE(MNU_IsChecked(kCmdScreenItemFirst));
        Command(kCmdWindowed);
        EXPECT_FALSE(h::IsFullScreen(MainWindow));
    }
    // Without a stand-in the table is the screen's own.
    APP_SetDesktopSource({});
    ASSERT_NE(APP_ListDisplayModes(), nullptr);
    EXPECT_EQ(APP_DisplayModeFixed(), 1);
}

TEST_F(WindowCommand, OlderSystemsKeepThePlainFullScreenItem) {
    // Has to come before APP_SyncMenu, which chooses between the plain item and the popup of
    // refresh rates when it builds the menu.
    APP_SetWinNT5ForTests(0);
    // With the plain item, a saved 2 still marks it although there is no second item. Switching to
    // full screen by command later stores 1.
    SysConfig.screen = 2;
    APP_SyncMenu();
    EXPECT_TRUE(MNU_HasItem(kCmdFullScreen));
    EXPECT_TRUE(MNU_IsChecked(kCmdFullScreen));
    EXPECT_FALSE(MNU_HasItem(kCmdScreenItemFirst));
    Command(kCmdWindowed);
    EXPECT_EQ(SysConfig.screen, 0);
    Command(kCmdToggleScreen); // Alt+Enter goes through kCmdFullScreen here
    EXPECT_EQ(SysConfig.screen, 1);
    EXPECT_TRUE(MNU_IsChecked(kCmdFullScreen));
    EXPECT_TRUE(MNU_IsGreyed(kCmdFullScreen));
    EXPECT_TRUE(h::IsFullScreen(MainWindow));
    Command(kCmdToggleScreen);
    EXPECT_FALSE(h::IsFullScreen(MainWindow));
}

// Screen number n stands for item n - 1, so 3 would be the third item while this menu has one.
// Nothing is marked, yet the command made from the number still switches to full screen and keeps
// the saved 3.
TEST_F(WindowCommand, ASavedScreenBeyondTheItemsMarksNothing) {
    SysConfig.screen = 3;
    APP_SyncMenu(); // one item only
    EXPECT_FALSE(MNU_IsChecked(kCmdScreenItemFirst));
    Command(MNU_ScreenCommand(3)); // the first frame's command: full screen at any rate
    EXPECT_TRUE(h::IsFullScreen(MainWindow));
    EXPECT_EQ(SysConfig.screen, 3);
}

TEST_F(WindowCommand, AnyScreenNumberMarksNothingAndStaysInTheItemRange) {
    // Sixteen accepted rates fill every item, so a wrong mark would have an item to land on
    // whichever index it came from.
    desktop.modes = Modes({60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75});
    APP_SyncMenu();
    ASSERT_EQ(ScreenItemCount, kMaxScreenItems);
    // The two extremes would overflow if they were simply added to an item id. 17 is one past the
    // last valid number, and -1 lies below 0, the number for windowed.
    for (int32_t screen : {INT32_MAX, INT32_MIN, 17, -1}) {
        SysConfig.screen = screen;
        APP_SyncMenu(); // no item number past the int range
        for (int i = 0; i < ScreenItemCount; ++i)
            EXPECT_FALSE(MNU_IsChecked(kCmdScreenItemFirst + i)) << screen << " item " << i;
    }
}

// ---- full screen, maximize, the menu bar ----

TEST_F(WindowCommand, AltEnterGoesFullScreenAndBack) {
    // 75 Hz is listed first on purpose: Alt+Enter must find the 60 Hz item, here screen 2, and not
    // just take the first one.
    desktop.modes = Modes({75, 60});
    APP_SyncMenu();
    SYS_SetRegKey("SoftWare\\Brindel\\Velquor Fulvane");
    // A position that is easy to recognise. It must be written to the registry on the way into
    // full screen and be restored on the way back.
    ASSERT_TRUE(h::MoveWindow(MainWindow, 64, 48));
    h::Message alt{MainWindow, h::Msg::SysKeyDown, static_cast<h::WParam>(plat::input::vk::Return), 0,
                   h::kModAlt};
    ASSERT_EQ(APP_DispatchOne(alt), 1);
    EXPECT_EQ(SysConfig.screen, 2); // the 60 Hz item is the second
    EXPECT_TRUE(h::IsFullScreen(MainWindow));
    EXPECT_TRUE(MNU_IsChecked(kCmdScreenItemFirst + 1));
    EXPECT_TRUE(MNU_IsGreyed(kCmdScreenItemFirst + 1));
    EXPECT_FALSE(MNU_IsGreyed(kCmdScreenItemFirst));
    EXPECT_FALSE(MNU_IsGreyed(kCmdWindowed));
    int32_t x = 0, y = 0;
    // A return value of 0 means that the value was found and read.
    ASSERT_EQ(SYS_RegReadInt("pos_x", &x), 0);
    ASSERT_EQ(SYS_RegReadInt("pos_y", &y), 0);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(y, 48);

    // The same message again: the switch depends on the current state of the window, not on
    // anything in the key press.
    ASSERT_EQ(APP_DispatchOne(alt), 1);
    EXPECT_EQ(SysConfig.screen, 0);
    EXPECT_FALSE(h::IsFullScreen(MainWindow));
    EXPECT_TRUE(MNU_IsChecked(kCmdWindowed));
    EXPECT_TRUE(MNU_IsGreyed(kCmdWindowed));
    EXPECT_FALSE(MNU_IsChecked(kCmdScreenItemFirst + 1));
    int wx = 0, wy = 0;
    ASSERT_TRUE(h::GetWindowPos(MainWindow, &wx, &wy));
    EXPECT_EQ(wx, 64);
    EXPECT_EQ(wy, 48);
    EXPECT_TRUE(h::TakeBoxRecords().empty());
}

// The setting and the mark are those of a successful switch even though the host refused it. The
// only sign of the failure is the one box.
TEST_F(WindowCommand, AFullScreenTheHostRefusesIsReportedAndTheMarksStand) {
    APP_SyncMenu();
    h::FailFullScreenForTest(true);
    Command(kCmdScreenItemFirst);
    h::FailFullScreenForTest(false);
    EXPECT_EQ(SysConfig.screen, 1);
    EXPECT_TRUE(MNU_IsChecked(kCmdScreenItemFirst));
    auto boxes = h::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "变更画面模式失败 (显卡不支持此模式)");
}

TEST_F(WindowCommand, MaximizeGoesFullScreenExceptWhenMinimized) {
    APP_SyncMenu();
    // Minimizing sets WindowMinimized, and while it is set a maximize command is ignored. The test
    // clears it with a mouse move and then sends the same command again, which now goes full
    // screen.
    h::Send(MainWindow, h::Msg::SysCommand, static_cast<h::WParam>(h::SysCmd::Minimize));
    EXPECT_EQ(WindowMinimized, 1);
    h::Send(MainWindow, h::Msg::SysCommand, static_cast<h::WParam>(h::SysCmd::Maximize));
    EXPECT_EQ(SysConfig.screen, 0);
    h::Send(MainWindow, h::Msg::MouseMove, 0, 0); // a mouse move clears the flag
    EXPECT_EQ(WindowMinimized, 0);
    h::Send(MainWindow, h::Msg::SysCommand, static_cast<h::WParam>(h::SysCmd::Maximize));
    EXPECT_EQ(SysConfig.screen, 1);
    EXPECT_TRUE(h::IsFullScreen(MainWindow));
}

TEST_F(WindowCommand, TheTopBandShowsTheBarInFullScreenUntilThePointerLeavesIt) {
    APP_SyncMenu();
    // Moves at client pixels, as the window procedure gets them (in frame pixels).
    auto Move = [](int cx, int cy) {
        int fx = cx, fy = cy;
        h::ClientToFrame(MainWindow, cx, cy, &fx, &fy);
        h::Send(MainWindow, h::Msg::MouseMove, 0,
                static_cast<h::LParam>(h::MakeLong(static_cast<uint32_t>(fx), static_cast<uint32_t>(fy))));
    };
    Move(10, 0);
    EXPECT_EQ(MenuBarShown, 0); // a window keeps its bar anyway
    Command(kCmdScreenItemFirst);
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(h::GetPictureRect(MainWindow, &px, &py, &pw, &ph));
    // The band is as high as the empty strip above the picture or as the menu bar with its border,
    // whichever is larger. With no strip (py = 0) the menu height decides. Row band - 1 is the
    // last one inside.
    const int band =
        std::max(py, h::SystemMetric(h::Metric::MenuHeight) + h::SystemMetric(h::Metric::BorderY));
    int cw = 0, chgt = 0;
    h::GetClientSize(MainWindow, &cw, &chgt);
    // Well below the band, so the bar must still be hidden. This shows that entering full screen
    // does not bring it up by itself.
    Move(10, band + 40);
    EXPECT_EQ(MenuBarShown, 0);
    Move(10, band - 1);
    EXPECT_EQ(MenuBarShown, 1);
    EXPECT_TRUE(h::IsMenuBarOverlayShown(MainWindow));
    // Moves inside the band keep it, across the whole width: no toggling.
    for (int x : {0, 10, cw / 2, cw - 1}) {
        Move(x, band / 2);
        EXPECT_EQ(MenuBarShown, 1) << x;
        Move(x, 0);
        EXPECT_EQ(MenuBarShown, 1) << x;
    }
    Move(10, band + 40); // down into the picture
    EXPECT_EQ(MenuBarShown, 0);
    EXPECT_FALSE(h::IsMenuBarOverlayShown(MainWindow));
    // A menu of the bar open: the bar stays until the menu has closed.
    Move(cw - 1, 0);
    ASSERT_EQ(MenuBarShown, 1);
    h::Send(MainWindow, h::Msg::InitMenu);
    Move(10, band + 40);
    EXPECT_EQ(MenuBarShown, 1);
    h::Send(MainWindow, h::Msg::ExitMenuLoop);
    // The pointer was already outside the band while the menu was open, so another move is sent
    // after the close to let the bar go.
    Move(10, band + 41);
    EXPECT_EQ(MenuBarShown, 0);
}

TEST_F(WindowCommand, MenusBlockTheGameInputAndTheWheelFeedsTheAccumulator) {
    Command(kCmdSystem60); // a command discards the mouse buttons of the next poll
    EXPECT_EQ(MouseState.discardOnce, 1);
    h::Send(MainWindow, h::Msg::InitMenu);
    // Opening a menu sets the count to 4 and closing it takes off one. Each input update then
    // takes off one more, so the game's input stays blocked for three updates after the menu has
    // closed: 4, 3, 2, 1, 0.
    EXPECT_EQ(MenuBlockCount, 4);
    h::Send(MainWindow, h::Msg::ExitMenuLoop);
    EXPECT_EQ(MenuBlockCount, 3);
    for (int i = 0; i < 3; ++i) SYS_UpdateGameInput();
    EXPECT_EQ(MenuBlockCount, 0);

    // The wheel distance travels in the high 16 bits as a signed value: -120 is cut to 0xFF88
    // there and must be read back as -120.
    h::Send(MainWindow, h::Msg::MouseWheel, h::MakeLong(0, static_cast<uint32_t>(-120)), 0);
    EXPECT_EQ(MouseState.wheelAcc, -120);
    Play.demo_mode = 1;
    h::Send(MainWindow, h::Msg::MouseWheel, h::MakeLong(0, 120), 0);
    // In demo mode the wheel is ignored. Had the second turn been counted, -120 + 120 would have
    // given 0.
    EXPECT_EQ(MouseState.wheelAcc, -120);
}

} // namespace

namespace {

// An opening player whose playback release is counted.
struct FakeOpening : DShowPlayer {
    explicit FakeOpening(int* released) {
        // The lambda copies the pointer, not the count, so the test's counter must outlive the
        // player.
        SetRelease([released]() { ++*released; });
    }
    int32_t IsComplete() override { return 0; }
};

class WindowOpening : public wintest::ShellWindow {};

// Checks the release from both sides: a player released by hand must not be released again when it
// is deleted, and one that was not must be released by the deletion.
TEST_F(WindowOpening, ExitDeletesTheOpeningPlayerWhichReleasesItsPlaybackOnce) {
    int released = 0;
    OpeningPlayer = new FakeOpening(&released);
    OpeningPlayer->Release();
    EXPECT_EQ(released, 1);
    // The answer is No, so the program goes on, and still the opening player has to be gone after
    // the command.
    plat::host::QueueBoxAnswers({plat::host::BoxAnswer::No});
    Command(kCmdExit);
    EXPECT_EQ(OpeningPlayer, nullptr);
    EXPECT_EQ(released, 1); // the destructor found it released
    // This player is not released by hand, so the count can reach 2 only through its deletion.
    // With the debug switch on, the exit command asks nothing and needs no queued answer.
    OpeningPlayer = new FakeOpening(&released);
    DebugConfig.debug = 1;
    Command(kCmdExit);
    EXPECT_EQ(OpeningPlayer, nullptr);
    EXPECT_EQ(released, 2);
}

} // namespace

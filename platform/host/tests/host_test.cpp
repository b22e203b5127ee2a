#include "platform/host/host.h"
#include "platform/host/host_window.h"
#include "platform/host/tests/screen_pixels.h"
#include "platform/input/input.h"
#include "platform/system/deferred_write.h"
#include "platform/system/instance.h"
#include "testkit/platform/tempdir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QAction>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QScreen>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace h = plat::host;
namespace in = plat::input;

namespace {

h::Msg operator+(h::Msg m, int n) {
    return static_cast<h::Msg>(static_cast<std::uint32_t>(m) + n);
}

struct Call {
    h::Wnd wnd;
    h::Msg kind;
    h::WParam wparam;
    h::LParam lparam;
};
std::vector<Call> g_calls;

// Records every message; User+1 sends a nested message from inside the procedure; Close goes to default
// handling.
h::LResult TestProc(h::Wnd wnd, h::Msg kind, h::WParam wp, h::LParam lp) {
    g_calls.push_back({wnd, kind, wp, lp});
    if (kind == h::Msg::User + 1) h::Send(wnd, h::Msg::User + 2, 7, 0);
    if (kind == h::Msg::Close) return h::DefaultHandling(wnd, kind, wp, lp);
    if (kind == h::Msg::Destroy) h::DestroyWindow(wnd); // told again while being destroyed: no recursion
    return 0;
}

std::vector<h::Msg> Kinds() {
    std::vector<h::Msg> out;
    for (auto& c : g_calls) out.push_back(c.kind);
    return out;
}

// Takes and dispatches everything queued now (a pass per message, as the main loop does).
void Drain() {
    h::Message m;
    while (h::Peek(&m) && m.kind != h::Msg::Quit) {
        ASSERT_TRUE(h::Get(&m));
        h::Dispatch(m);
    }
}

// Menu of the shape the engine's main menu has: nested popups, a separator, a right-aligned popup.
h::MenuEntry Popup(const char* text, bool right = false) {
    h::MenuEntry e;
    e.kind = h::MenuEntry::PopupBegin;
    e.text = text;
    e.right_aligned = right;
    return e;
}
h::MenuEntry End() {
    h::MenuEntry e;
    e.kind = h::MenuEntry::PopupEnd;
    return e;
}
h::MenuEntry Sep() {
    h::MenuEntry e;
    e.kind = h::MenuEntry::Separator;
    return e;
}
h::MenuEntry Item(int command, const char* text, bool checked = false, bool grayed = false) {
    h::MenuEntry e;
    e.command = command;
    e.text = text;
    e.checked = checked;
    e.grayed = grayed;
    return e;
}

std::vector<h::MenuEntry> TestMenu() {
    return {
        Popup("画面模式"),
        Item(40004, "全屏模式"),
        Item(40005, "窗口模式"),
        End(),
        Popup("环境设定"),
        Popup("鼠标滚轮设定"),
        Item(40053, "隐藏／显示文字"),
        Item(40055, "跳读文字", true),
        End(),
        End(),
        Popup("帮助", true),
        Item(40035, "版本信息"),
        Sep(),
        Item(40036, "主页", false, true),
        End(),
    };
}

class HostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
    }
    void SetUp() override {
        g_calls.clear();
        in::Reset();
        h::ClearBoxScript();
        h::ClearFileDialogScript();
        h::RegisterMenu(101, TestMenu());
        ASSERT_NE(h::RegisterClass({"Test Class", TestProc, 109, 101, true}), 0);
        wnd = h::CreateWindow("Test Class", "Caption", 10, 20, 800, 600);
        ASSERT_NE(wnd, h::kNoWnd);
        h::ShowWindow(wnd, true);
        Drain();
        g_calls.clear();
    }
    void TearDown() override {
        h::Shutdown();
        in::Reset();
    }
    QWidget* Client() { return h::detail::FindHostWindow(wnd)->client; }
    h::Wnd wnd = h::kNoWnd;
};

TEST_F(HostTest, ClassAndWindowBasics) {
    EXPECT_EQ(h::RegisterClass({"Test Class", TestProc}), 0); // twice
    EXPECT_EQ(h::RegisterClass({"", TestProc}), 0);
    EXPECT_EQ(h::RegisterClass({"Other", nullptr}), 0);
    EXPECT_EQ(h::CreateWindow("No Such Class", "x", 0, 0, 10, 10), h::kNoWnd);

    int w = 0, hgt = 0;
    h::GetClientSize(wnd, &w, &hgt);
    EXPECT_EQ(w, 800); // exact, with a menu bar above
    EXPECT_EQ(hgt, 600);
    EXPECT_EQ(h::Caption(wnd), "Caption");
    h::SetCaption(wnd, "Date: 3/5 04:07");
    EXPECT_EQ(h::FindWindowByTitle("Test Class", "Date: 3/5 04:07"), wnd);
    EXPECT_EQ(h::FindWindowByTitle("", "Date: 3/5 04:07"), wnd);
    EXPECT_EQ(h::FindWindowByTitle("Other", "Date: 3/5 04:07"), h::kNoWnd);
    EXPECT_EQ(h::FindWindowByTitle("", "Caption"), h::kNoWnd);

    h::SetInputMethodEnabled(wnd, false);
    EXPECT_FALSE(h::InputMethodEnabled(wnd));
    h::SetInputMethodEnabled(wnd, true);
    EXPECT_TRUE(h::InputMethodEnabled(wnd));

    ASSERT_TRUE(h::MoveWindow(wnd, 112, 84));
    int x = -1, y = -1;
    ASSERT_TRUE(h::GetWindowPos(wnd, &x, &y));
    EXPECT_EQ(x, 112);
    EXPECT_EQ(y, 84);

    h::OverrideWorkArea(1024, 768);
    EXPECT_EQ(h::SystemMetric(h::Metric::WorkWidth), 1024);
    EXPECT_EQ(h::SystemMetric(h::Metric::WorkHeight), 768);
    h::OverrideWorkArea(0, 0);
    EXPECT_GT(h::SystemMetric(h::Metric::WorkWidth), 0);

    h::DestroyWindow(wnd);
    EXPECT_FALSE(h::IsWindow(wnd));
    EXPECT_EQ(Kinds(), std::vector<h::Msg>{h::Msg::Destroy});
    EXPECT_EQ(h::Send(wnd, h::Msg::User), 0); // a dead window answers nothing
}

TEST_F(HostTest, OneMessagePerPassInOrderAndSendRunsAtOnce) {
    h::Post(wnd, h::Msg::User + 1, 1, 0);
    h::Post(wnd, h::Msg::User + 3, 2, 0);
    h::PostQuit(5);
    h::Post(wnd, h::Msg::User + 4, 3, 0); // posted after the quit, still taken before it

    h::Message m;
    ASSERT_TRUE(h::Peek(&m));
    EXPECT_EQ(m.kind, h::Msg::User + 1);
    EXPECT_EQ(h::QueueLength(), 3u); // peek leaves it queued
    ASSERT_TRUE(h::Get(&m));
    h::Dispatch(m);
    // The nested send ran inside the first dispatch, before anything queued.
    EXPECT_EQ(Kinds(), (std::vector<h::Msg>{h::Msg::User + 1, h::Msg::User + 2}));
    EXPECT_EQ(g_calls[1].wparam, 7u);

    ASSERT_TRUE(h::Get(&m));
    EXPECT_EQ(m.kind, h::Msg::User + 3);
    ASSERT_TRUE(h::Get(&m));
    EXPECT_EQ(m.kind, h::Msg::User + 4);
    ASSERT_TRUE(h::Peek(&m));
    EXPECT_EQ(m.kind, h::Msg::Quit);
    EXPECT_FALSE(h::Get(&m));
    EXPECT_EQ(m.wparam, 5u);
    EXPECT_FALSE(h::PopIfAny(&m));
}

TEST_F(HostTest, CloseIsPostedAndDefaultHandlingDestroys) {
    QCloseEvent ev;
    QCoreApplication::sendEvent(h::detail::FindHostWindow(wnd), &ev);
    EXPECT_FALSE(ev.isAccepted());
    EXPECT_TRUE(h::IsWindow(wnd)); // the program decides
    Drain();
    EXPECT_EQ(Kinds(), (std::vector<h::Msg>{h::Msg::Close, h::Msg::Destroy}));
    EXPECT_FALSE(h::IsWindow(wnd));
}

TEST_F(HostTest, WindowManagerStateChangesBecomeSystemCommands) {
    auto* w = h::detail::FindHostWindow(wnd);
    w->setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized); // fixed size: put back at once
    w->setWindowState(Qt::WindowMinimized);
    std::vector<h::WParam> sys;
    h::Message m;
    while (h::PopIfAny(&m))
        if (m.kind == h::Msg::SysCommand) sys.push_back(m.wparam);
    EXPECT_EQ(sys, (std::vector<h::WParam>{static_cast<h::WParam>(h::SysCmd::Maximize),
                                           static_cast<h::WParam>(h::SysCmd::Minimize)}));
}

// The Return of Alt+Return is the window's command: whichever key is let go first, the game's keys never
// see it, no character is posted and its repeat is no second command; a Return on its own is a key again.
TEST_F(HostTest, AnAcceleratorsKeyNeverReachesTheGamesKeys) {
    h::RegisterAccelerators(121, {{in::vk::Return, h::kModAlt, 40080}});
    for (const bool altFirst : {false, true}) {
        SCOPED_TRACE(altFirst ? "Alt let go first" : "Return let go first");
        h::Message m;
        while (h::PopIfAny(&m)) {
        }
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r", true);
        QKeyEvent retUpWithAlt(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
        QKeyEvent retUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        for (QKeyEvent* e : {&alt, &ret, &repeat}) QCoreApplication::sendEvent(Client(), e);
        EXPECT_FALSE(in::IsKeyDown(in::vk::Return));
        if (altFirst) {
            QCoreApplication::sendEvent(Client(), &altUp);
            QCoreApplication::sendEvent(Client(), &retUp);
        } else {
            QCoreApplication::sendEvent(Client(), &retUpWithAlt);
            QCoreApplication::sendEvent(Client(), &altUp);
        }
        EXPECT_FALSE(in::QueryKey(in::vk::Return).tapped);
        EXPECT_FALSE(in::QueryKey(in::vk::Return).down);
        int presses = 0, chars = 0;
        while (h::PopIfAny(&m)) {
            presses +=
                (m.kind == h::Msg::SysKeyDown || m.kind == h::Msg::KeyDown) && m.wparam == in::vk::Return;
            chars += m.kind == h::Msg::Char;
        }
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(chars, 0);
    }
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(Client(), &plain);
    EXPECT_TRUE(in::QueryKey(in::vk::Return).down);
}

// A held key repeats as a release and a press stamped with one time; when the press comes in after the
// release was handled, the window system flags neither. Such a press is a repeat all the same: Alt+Return
// held is one command, a plain Return held stays down with its further downs marked as repeats. A press at a
// later time, or after other keys in between (Alt let go and pressed again), is a fresh one.
TEST_F(HostTest, AnUnflaggedRepeatOfAHeldKeyIsNoFreshPress) {
    h::RegisterAccelerators(121, {{in::vk::Return, h::kModAlt, 40080}});
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        unsigned long again; // the time of the press after the first release
        bool altAgain;       // Alt let go and pressed again between them
        int presses;         // fresh downs of Return (no repeat bit)
    };
    const Case cases[] = {
        {"Alt+Return held", Qt::AltModifier, 760, false, 1},
        {"Alt+Return pressed twice", Qt::AltModifier, 790, false, 2},
        {"Alt+Return let go and pressed again at once", Qt::AltModifier, 760, true, 2},
        {"Return held", Qt::NoModifier, 760, false, 1},
        {"Return pressed twice", Qt::NoModifier, 790, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in::Reset();
        h::Message m;
        while (h::PopIfAny(&m)) {
        }
        auto send = [&](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods, unsigned long time) {
            QKeyEvent e(type, key, mods, type == QEvent::KeyPress && key == Qt::Key_Return ? "\r" : "");
            e.setTimestamp(time);
            QCoreApplication::sendEvent(Client(), &e);
        };
        const bool alt = c.mods & Qt::AltModifier;
        if (alt) send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, 90);
        send(QEvent::KeyPress, Qt::Key_Return, c.mods, 100);
        send(QEvent::KeyRelease, Qt::Key_Return, c.mods, 760);
        if (c.altAgain) {
            send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, 760);
            send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, 760);
        }
        send(QEvent::KeyPress, Qt::Key_Return, c.mods, c.again);
        EXPECT_EQ(in::IsKeyDown(in::vk::Return), !alt) << "held after the second press";
        send(QEvent::KeyRelease, Qt::Key_Return, c.mods, 900);
        if (alt) send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, 910);
        EXPECT_FALSE(in::IsKeyDown(in::vk::Return));
        int presses = 0, commands = 0;
        while (h::PopIfAny(&m)) {
            const bool down = m.kind == h::Msg::SysKeyDown || m.kind == h::Msg::KeyDown;
            if (!down || m.wparam != in::vk::Return) continue;
            presses += (m.lparam & h::kKeyRepeatBit) == 0;
            commands += h::TranslateAccelerator(wnd, 121, m);
        }
        EXPECT_EQ(presses, c.presses);
        EXPECT_EQ(commands, alt ? c.presses : 0);
    }
}

// With a menu of the bar open the accelerator still reaches the window: the menu closes, the key goes to
// the window as its key message, and the game's keys never see it.
TEST_F(HostTest, AnAcceleratorInAnOpenMenuClosesItAndIsTheWindows) {
    h::RegisterAccelerators(121, {{in::vk::Return, h::kModAlt, 40080}});
    h::detail::HostWindow* w = h::detail::FindHostWindow(wnd);
    ASSERT_FALSE(w->top_menus.empty());
    QMenu* menu = w->top_menus.front();
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(menu->isVisible());
    h::Message m;
    while (h::PopIfAny(&m)) {
    }
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
    QKeyEvent retUp(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
    QCoreApplication::sendEvent(menu, &ret);
    EXPECT_FALSE(menu->isVisible());
    QCoreApplication::sendEvent(menu, &retUp);
    QCoreApplication::sendEvent(Client(), &retUp);
    EXPECT_FALSE(in::QueryKey(in::vk::Return).Any());
    bool translated = false;
    while (h::PopIfAny(&m))
        if (m.kind == h::Msg::SysKeyDown) translated = translated || h::TranslateAccelerator(wnd, 121, m);
    EXPECT_TRUE(translated);
}

// Alt held in an open popup leaves it open, so that the key pressed with Alt still reaches it (the popup
// holds the keyboard): Alt+Return then closes it as the window's command; Alt let go alone closes it too.
TEST_F(HostTest, AltHeldInAnOpenMenuKeepsItOpenForTheKeyPressedWithIt) {
    h::RegisterAccelerators(121, {{in::vk::Return, h::kModAlt, 40080}});
    h::detail::HostWindow* w = h::detail::FindHostWindow(wnd);
    ASSERT_FALSE(w->top_menus.empty());
    QMenu* menu = w->top_menus.front();
    for (const bool withReturn : {true, false}) {
        SCOPED_TRACE(withReturn ? "Alt+Return" : "Alt alone");
        menu->popup(QPoint(0, 0));
        ASSERT_TRUE(menu->isVisible());
        h::Message m;
        while (h::PopIfAny(&m)) {
        }
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
        QCoreApplication::sendEvent(menu, &alt);
        EXPECT_TRUE(menu->isVisible()) << "closed while Alt is held";
        if (withReturn) {
            QCoreApplication::sendEvent(menu, &ret);
            EXPECT_FALSE(menu->isVisible());
            QCoreApplication::sendEvent(Client(), &altUp);
        } else {
            QCoreApplication::sendEvent(menu, &altUp);
            EXPECT_FALSE(menu->isVisible());
        }
        int commands = 0;
        while (h::PopIfAny(&m))
            if (m.kind == h::Msg::SysKeyDown) commands += h::TranslateAccelerator(wnd, 121, m);
        EXPECT_EQ(commands, withReturn ? 1 : 0);
    }
}

// The menu bar has the keyboard once a popup of it closed (by a click on the bar, or by Alt): an accelerator
// pressed then is the window's command too.
TEST_F(HostTest, AnAcceleratorWhileTheMenuBarHasTheKeyboardIsTheWindows) {
    h::RegisterAccelerators(121, {{in::vk::Return, h::kModAlt, 40080}});
    h::detail::HostWindow* w = h::detail::FindHostWindow(wnd);
    h::Message m;
    while (h::PopIfAny(&m)) {
    }
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
    QKeyEvent retUp(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
    QCoreApplication::sendEvent(w->menuBar(), &ret);
    QCoreApplication::sendEvent(w->menuBar(), &retUp);
    EXPECT_FALSE(in::QueryKey(in::vk::Return).Any());
    bool translated = false;
    while (h::PopIfAny(&m))
        if (m.kind == h::Msg::SysKeyDown) translated = translated || h::TranslateAccelerator(wnd, 121, m);
    EXPECT_TRUE(translated);
}

TEST_F(HostTest, AltReturnIsTranslatedIntoItsCommand) {
    h::RegisterAccelerators(121, {{in::vk::Return, h::kModAlt, 40080}});
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier, "\r");
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(Client(), &alt);
    QCoreApplication::sendEvent(Client(), &ret);
    QCoreApplication::sendEvent(Client(), &plain);
    EXPECT_TRUE(in::IsKeyDown(in::vk::Alt));
    EXPECT_TRUE(in::QueryKey(in::vk::Return).tapped);

    std::vector<bool> translated;
    h::Message m;
    while (h::PopIfAny(&m)) {
        if (m.kind != h::Msg::KeyDown && m.kind != h::Msg::SysKeyDown) continue;
        translated.push_back(h::TranslateAccelerator(wnd, 121, m));
    }
    // Alt itself, Alt+Return (taken), Return alone.
    EXPECT_EQ(translated, (std::vector<bool>{false, true, false}));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, h::Msg::Command);
    EXPECT_EQ(h::LoWord(g_calls[0].wparam), 40080);
    EXPECT_EQ(h::HiWord(g_calls[0].wparam), h::kFromAccelerator);
    EXPECT_FALSE(
        h::TranslateAccelerator(wnd, 999, h::Message{wnd, h::Msg::KeyDown, in::vk::Return, 0, h::kModAlt}));
}

TEST_F(HostTest, KeyAndMouseEventsPostPackedMessagesAndFeedInput) {
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent kp(QEvent::KeyPress, Qt::Key_3, Qt::KeypadModifier, "3");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(-3, 599), QPointF(-3, 599), Qt::LeftButton,
                      Qt::LeftButton, Qt::ShiftModifier);
    QWheelEvent wheel(QPointF(5, 6), QPointF(5, 6), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Client(), &a);
    QCoreApplication::sendEvent(Client(), &kp);
    QCoreApplication::sendEvent(Client(), &press);
    QCoreApplication::sendEvent(Client(), &wheel);

    std::vector<h::Message> got;
    h::Message m;
    while (h::PopIfAny(&m)) got.push_back(m);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].kind, h::Msg::KeyDown);
    EXPECT_EQ(got[0].wparam, static_cast<h::WParam>(in::vk::A));
    EXPECT_EQ(got[0].lparam & 0xFFFF, 1);
    EXPECT_EQ(got[1].kind, h::Msg::Char);
    EXPECT_EQ(got[1].wparam, static_cast<h::WParam>('a'));
    EXPECT_EQ(got[2].wparam, static_cast<h::WParam>(in::vk::Numpad0 + 3));
    EXPECT_EQ(got[4].kind, h::Msg::LButtonDown);
    EXPECT_EQ(got[4].wparam, h::kMouseLeft | h::kMouseShift);
    EXPECT_EQ(h::SignedLoWord(got[4].lparam), -3);
    EXPECT_EQ(h::SignedHiWord(got[4].lparam), 599);
    EXPECT_EQ(got[5].kind, h::Msg::MouseWheel);
    EXPECT_EQ(h::SignedHiWord(got[5].wparam), -120);
    EXPECT_EQ(h::LoWord(got[5].lparam), 5);

    EXPECT_TRUE(in::IsKeyDown(in::vk::A));
    EXPECT_TRUE(in::IsKeyDown(in::vk::LButton));
    EXPECT_EQ(in::CursorPos().x, -3);
    EXPECT_EQ(in::CursorPos().y, 599);
}

TEST_F(HostTest, QtsOwnButtonsReadInChinese) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } cases[] = {{QMessageBox::Yes, "是"},
                 {QMessageBox::No, "否"},
                 {QMessageBox::Cancel, "取消"},
                 {QMessageBox::Ok, "确定"}};
    for (const auto& c : cases) {
        ASSERT_NE(box.button(c.button), nullptr);
        EXPECT_TRUE(box.button(c.button)->text().startsWith(QString::fromUtf8(c.text)))
            << box.button(c.button)->text().toStdString();
    }
}

TEST_F(HostTest, TheRightAlignedPopupShowsAtStartAndOnlySwitchesShowCheckMarks) {
    QApplication::processEvents();
    h::detail::HostWindow* w = h::detail::FindHostWindow(wnd);
    ASSERT_NE(w->right_bar, nullptr);
    EXPECT_TRUE(w->right_bar->isVisible());
    // Laid out at the bar's right end, wide enough for its caption, clear of the left popups.
    const QRect corner = w->right_bar->geometry();
    EXPECT_GT(corner.width(), 20);
    EXPECT_GE(corner.height(), 10);
    EXPECT_LE(corner.right(), w->menuBar()->width());
    EXPECT_GT(corner.left(), w->menuBar()->width() / 2);
    // An action shows no box; a switch is checkable while it is checked.
    EXPECT_FALSE(w->items.at(40035)->isCheckable());
    EXPECT_TRUE(w->items.at(40055)->isCheckable());
    ASSERT_TRUE(h::SetMenuItemChecked(wnd, 40055, false));
    EXPECT_FALSE(w->items.at(40055)->isCheckable());
    EXPECT_FALSE(h::IsMenuItemChecked(wnd, 40055));
    ASSERT_TRUE(h::SetMenuItemChecked(wnd, 40004, true));
    EXPECT_TRUE(w->items.at(40004)->isCheckable());
    EXPECT_TRUE(h::IsMenuItemChecked(wnd, 40004));
}

TEST_F(HostTest, ChoosingAMenuItemGivesInitCommandExit) {
    EXPECT_TRUE(h::IsMenuItemChecked(wnd, 40055));
    EXPECT_FALSE(h::IsMenuItemChecked(wnd, 40053));
    EXPECT_FALSE(h::IsMenuItemEnabled(wnd, 40036));
    EXPECT_EQ(h::MenuItemText(wnd, 40053), "隐藏／显示文字");
    EXPECT_EQ(h::MenuItemText(wnd, 1), std::nullopt);
    EXPECT_EQ(h::MenuBarCaptions(wnd), (std::vector<std::pair<std::string, bool>>{
                                           {"画面模式", false}, {"环境设定", false}, {"帮助", true}}));

    ASSERT_TRUE(h::ChooseMenuItem(wnd, 40053));
    Drain();
    // Popups take the activation for a moment; only the menu messages matter here.
    std::erase_if(g_calls, [](const Call& c) { return c.kind == h::Msg::Activate; });
    ASSERT_EQ(Kinds(), (std::vector<h::Msg>{h::Msg::InitMenu, h::Msg::Command, h::Msg::ExitMenuLoop}));
    EXPECT_EQ(h::LoWord(g_calls[1].wparam), 40053);
    EXPECT_EQ(h::HiWord(g_calls[1].wparam), h::kFromMenu);
    // The click does not move check marks; the program does.
    EXPECT_FALSE(h::IsMenuItemChecked(wnd, 40053));
    EXPECT_TRUE(h::IsMenuItemChecked(wnd, 40055));
    ASSERT_TRUE(h::SetMenuItemChecked(wnd, 40053, true));
    EXPECT_TRUE(h::IsMenuItemChecked(wnd, 40053));

    EXPECT_FALSE(h::ChooseMenuItem(wnd, 40036)); // greyed
    EXPECT_FALSE(h::ChooseMenuItem(wnd, 12345));
    ASSERT_TRUE(h::SetMenuItemText(wnd, 40035, "X"));
    EXPECT_EQ(h::MenuItemText(wnd, 40035), "X");
}

TEST_F(HostTest, MessageBoxesAnswerFromTheScript) {
    h::QueueBoxAnswers({h::BoxAnswer::No, h::BoxAnswer::Cancel});
    const std::uint32_t yesno = h::kBoxYesNo | h::kBoxSystemModal | h::kBoxForeground;
    EXPECT_EQ(h::MessageBox(wnd, "结束", "可以结束Velquor Fulvane吗？", yesno), h::BoxAnswer::No);
    // An answer the box does not offer gives its first button.
    EXPECT_EQ(h::MessageBox(wnd, "结束", "again", yesno), h::BoxAnswer::Yes);
    // Queue empty: first button.
    EXPECT_EQ(h::MessageBox(h::kNoWnd, "警告", "w", h::kBoxOkCancel), h::BoxAnswer::Ok);
    auto rec = h::TakeBoxRecords();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].owner, wnd);
    EXPECT_EQ(rec[0].caption, "结束");
    EXPECT_EQ(rec[0].text, "可以结束Velquor Fulvane吗？");
    EXPECT_EQ(rec[0].flags, yesno);
    EXPECT_EQ(rec[2].owner, h::kNoWnd);
    EXPECT_EQ(rec[2].answer, h::BoxAnswer::Ok);
    EXPECT_TRUE(h::TakeBoxRecords().empty());
}

TEST_F(HostTest, FileDialogsAnswerFromTheScript) {
    h::QueueFileDialogAnswers({std::string("/tmp/a.sdt"), std::nullopt});
    h::FileDialogRequest req;
    req.title = "打开";
    req.filter = "Scripts (*.sdt)";
    EXPECT_EQ(h::OpenFileDialog(req), "/tmp/a.sdt");
    EXPECT_EQ(h::SaveFileDialog(req), std::nullopt);
    EXPECT_EQ(h::FolderDialog(req), std::nullopt); // nothing queued: cancelled
    auto rec = h::TakeFileDialogRecords();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].kind, h::FileDialogKind::Open);
    EXPECT_EQ(rec[1].kind, h::FileDialogKind::Save);
    EXPECT_EQ(rec[2].kind, h::FileDialogKind::Folder);
    EXPECT_EQ(rec[0].request.title, "打开");
}

// A 2x2 picture (blue, green / red, white) scaled to the 800x600 client area.
TEST_F(HostTest, PresentedImageIsScaledAndRepaintedOnExpose) {
    const std::uint8_t bgr[2 * 6] = {255, 0, 0, 0, 255, 0, /**/ 0, 0, 255, 255, 255, 255};
    EXPECT_FALSE(h::Present(wnd, bgr, 2, 2, 5)); // stride too small
    EXPECT_FALSE(h::Present(wnd, nullptr, 2, 2, 6));
    ASSERT_TRUE(h::Present(wnd, bgr, 2, 2, 6));
    EXPECT_EQ(h::PresentCount(wnd), 1u);

    auto check = [&]() {
        std::vector<std::uint8_t> px;
        int w = 0, hgt = 0;
        ASSERT_TRUE(h::GrabClient(wnd, &px, &w, &hgt));
        ASSERT_EQ(w, 800);
        ASSERT_EQ(hgt, 600);
        auto at = [&](int x, int y) {
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * 800 + x) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        EXPECT_EQ(at(10, 10), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(at(790, 10), (std::vector<int>{0, 255, 0}));
        EXPECT_EQ(at(10, 590), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(at(790, 590), (std::vector<int>{255, 255, 255}));
    };
    check();
    // While a modal dialog runs Qt's loop, the window still paints the last image.
    QDialog dlg;
    QTimer::singleShot(0, &dlg, [&]() {
        check();
        dlg.reject();
    });
    dlg.exec();

    h::ClearPresented(wnd);
    std::vector<std::uint8_t> px;
    int w = 0, hgt = 0;
    ASSERT_TRUE(h::GrabClient(wnd, &px, &w, &hgt));
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[px.size() - 1], 0);
}

// A host image is shown as it stands at each paint, converted into the window's picture without a copy:
// one to one when the sizes agree, sampled nearest to fill the client area otherwise; the window's picture
// and a grab of the widget agree, and an image that goes away leaves black.
TEST_F(HostTest, AHostImageIsShownAsItStandsAtEachPaint) {
    const h::ImageHandle frame = h::CreateImage(800, 600, 24);
    std::uint8_t* px = h::ImagePixels(frame);
    for (std::size_t i = 0; i < 800u * 600u * 3u; ++i) px[i] = std::uint8_t(i * 7 + i / 2400);
    const std::uint64_t before = h::PresentCount(wnd);
    ASSERT_TRUE(h::PresentImage(wnd, frame, 800, 600));
    EXPECT_EQ(h::PresentCount(wnd), before + 1);
    const std::vector<std::uint8_t> want(px, px + 800 * 600 * 3);
    std::vector<std::uint8_t> grabbed;
    int w = 0, hgt = 0;
    ASSERT_TRUE(h::GrabClient(wnd, &grabbed, &w, &hgt));
    EXPECT_EQ(grabbed, want);
    EXPECT_EQ(ScreenPixels(wnd), want);

    // Drawn into after the hand-over: the next paint shows the new pixels.
    px[0] = 1, px[1] = 2, px[2] = 3;
    Client()->repaint();
    EXPECT_EQ((std::vector<int>{ScreenPixels(wnd)[0], ScreenPixels(wnd)[1], ScreenPixels(wnd)[2]}),
              (std::vector<int>{1, 2, 3}));

    // A smaller part of a larger image fills the client area by nearest samples.
    const h::ImageHandle small = h::CreateImage(40, 30, 24);
    std::uint8_t* sp = h::ImagePixels(small);
    for (std::size_t i = 0; i < 40u * 30u * 3u; ++i) sp[i] = std::uint8_t(1 + i % 250);
    ASSERT_TRUE(h::PresentImage(wnd, small, 20, 10));
    const std::vector<std::uint8_t> screen = ScreenPixels(wnd);
    ASSERT_TRUE(h::GrabClient(wnd, &grabbed, &w, &hgt));
    EXPECT_EQ(grabbed, screen);
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 5) {
            const std::uint8_t* got = &screen[(std::size_t(y) * 800 + std::size_t(x)) * 3];
            const std::uint8_t* src = sp + (std::size_t(y * 10 / 600) * 40 + std::size_t(x * 20 / 800)) * 3;
            ASSERT_TRUE(std::equal(src, src + 3, got)) << x << "," << y;
        }

    // Refused: no image, an image of another depth, a part larger than the image.
    const h::ImageHandle deep = h::CreateImage(4, 4, 32);
    EXPECT_FALSE(h::PresentImage(wnd, 0, 4, 4));
    EXPECT_FALSE(h::PresentImage(wnd, deep, 4, 4));
    EXPECT_FALSE(h::PresentImage(wnd, small, 41, 30));
    EXPECT_FALSE(h::PresentImage(h::kNoWnd, small, 40, 30));
    h::DestroyImage(deep);

    h::DestroyImage(small);
    Client()->repaint();
    ASSERT_TRUE(h::GrabClient(wnd, &grabbed, &w, &hgt));
    EXPECT_EQ(grabbed, std::vector<std::uint8_t>(800 * 600 * 3, 0));
    h::DestroyImage(frame);
}

// In full screen a frame-sized host image is sampled nearest into the picture rectangle, between black bars,
// in the window's picture as in a grab.
TEST_F(HostTest, InFullScreenAHostImageIsSampledIntoThePictureBetweenBlackBars) {
    const h::Wnd small = h::CreateWindow("Test Class", "Small", 0, 0, 40, 30);
    h::ShowWindow(small, true);
    ASSERT_TRUE(h::SetFullScreen(small, true, false));
    Drain();
    int cw = 0, ch = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    h::GetClientSize(small, &cw, &ch);
    ASSERT_TRUE(h::GetPictureRect(small, &rx, &ry, &rw, &rh));
    if (cw == 40 && ch == 30) GTEST_SKIP() << "the screen is the frame's size";
    const h::ImageHandle frame = h::CreateImage(40, 30, 24);
    std::uint8_t* px = h::ImagePixels(frame);
    // The second frame repaints only the picture (the bars stay from the first): both show whole.
    for (int n = 0; n < 2; ++n) {
        for (std::size_t i = 0; i < 40u * 30u * 3u; ++i) px[i] = std::uint8_t(1 + (i + 97 * n) % 251);
        ASSERT_TRUE(h::PresentImage(small, frame, 40, 30));
        const std::vector<std::uint8_t> screen = ScreenPixels(small);
        std::vector<std::uint8_t> grabbed;
        int w = 0, hgt = 0;
        ASSERT_TRUE(h::GrabClient(small, &grabbed, &w, &hgt));
        ASSERT_EQ((std::vector<int>{w, hgt}), (std::vector<int>{cw, ch}));
        EXPECT_EQ(grabbed, screen);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const std::uint8_t* got = &screen[(std::size_t(y) * std::size_t(cw) + std::size_t(x)) * 3];
                const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
                const std::uint8_t black[3] = {0, 0, 0};
                const std::uint8_t* want =
                    inside ? px + (std::size_t((y - ry) * 30 / rh) * 40 + std::size_t((x - rx) * 40 / rw)) * 3
                           : black;
                ASSERT_TRUE(std::equal(want, want + 3, got)) << x << "," << y << " frame " << n;
            }
    }
    h::DestroyImage(frame);
}

TEST_F(HostTest, RunningWindowCommandArrivesAsSentCommand) {
    tk::TempDir dir("orr-host");
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    {
        plat::CommandListener listener;
        ASSERT_TRUE(listener.Listen("Test Class"));
        h::AttachRunningWindowCommands(wnd, &listener);
        // Two minutes' patience for a loaded machine: both waits end as soon as the command has come.
        auto sent = std::async(std::launch::async,
                               [] { return plat::SendWindowCommand("Test Class", 40073, 120000); });
        h::Message m;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (g_calls.empty() && std::chrono::steady_clock::now() < end) {
            h::Peek(&m);
            if (g_calls.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(sent.get(), plat::SendResult::kDone);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].kind, h::Msg::Command);
        EXPECT_EQ(h::LoWord(g_calls[0].wparam), 40073);
        EXPECT_EQ(h::QueueLength(), 0u); // sent, not posted
        h::AttachRunningWindowCommands(h::kNoWnd, nullptr);
    }
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(HostTest, CursorRequestsReachTheWindow) {
    in::ShowCursor(false);
    h::Message m;
    h::Peek(&m);
    EXPECT_EQ(Client()->cursor().shape(), Qt::BlankCursor);
    in::ShowCursor(true);
    h::Peek(&m);
    EXPECT_EQ(Client()->cursor().shape(), Qt::ArrowCursor);
    in::SetCursorPos(3, 4);
    h::Peek(&m);
    in::Point p;
    EXPECT_FALSE(in::TakeCursorMove(&p)); // taken by the host
}

// A display number that no X server on this machine holds: none has its socket or its lock file. Servers
// that pick their own number take the lowest free one, so a high number stays free while the test runs.
std::string AbsentDisplay() {
    for (int n = 2000;; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (access(socket.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0)
            return ":" + std::to_string(n);
    }
}

// Each case runs in a fresh process, before any Qt object exists: no display at all, and a display that is
// named but not there. Both say why on stderr and end with code 1 instead of aborting.
TEST(HostStart, MissingDisplayIsReportedWithExitCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string absent = AbsentDisplay();
    struct {
        const char* display;
        const char* says;
    } cases[] = {{nullptr, "no display"}, {absent.c_str(), "cannot start the window system"}};
    for (auto& c : cases) {
        EXPECT_EXIT(
            {
                unsetenv("QT_QPA_PLATFORM");
                unsetenv("WAYLAND_DISPLAY");
                if (c.display)
                    setenv("DISPLAY", c.display, 1);
                else
                    unsetenv("DISPLAY");
                std::string why;
                const bool ok = h::Init(&why);
                std::cerr << why << "\n";
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(1), c.says)
            << (c.display ? c.display : "(unset)");
    }
}

// An X server of its own that the test can take away: Xvfb on the display number it picks itself; 0 when
// none could be started. The server tells the number and then its newline in two writes, and ends when the
// second one finds the pipe closed: the whole line is read.
pid_t StartXvfb(std::string* display) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string told;
    char buf[32];
    while (pid > 0 && told.find('\n') == std::string::npos) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        told.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    const std::size_t end = told.find('\n');
    if (end == std::string::npos || end == 0) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return 0;
    }
    *display = ":" + told.substr(0, end);
    return pid;
}

// When the X server goes away under a running program, the process ends at once with code 1 and says so:
// no exit handler runs into what the other threads still use, and what the deferred writer still held is
// on disk.
TEST(HostStart, ALostDisplayEndsTheProcessAtOnceWithTheWritesLanded) {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The folder and the X server are the parent's, which checks that the server answers; the child that the
    // death test starts anew finds both in its environment, and takes the server away.
    std::optional<tk::TempDir> dir;
    pid_t server = 0;
    if (!std::getenv("ORR_LOST_DISPLAY_DIR")) {
        std::string display;
        server = StartXvfb(&display);
        if (!server) GTEST_SKIP() << "no X server that answers could be started";
        dir.emplace();
        setenv("ORR_LOST_DISPLAY_DIR", dir->Path().c_str(), 1);
        setenv("ORR_LOST_DISPLAY", display.c_str(), 1);
        setenv("ORR_LOST_DISPLAY_SERVER", std::to_string(server).c_str(), 1);
    }
    const std::string folder = std::getenv("ORR_LOST_DISPLAY_DIR");
    const std::string display = std::getenv("ORR_LOST_DISPLAY");
    const pid_t serverOfParent = pid_t(std::atol(std::getenv("ORR_LOST_DISPLAY_SERVER")));
    EXPECT_EXIT(
        {
            if (chdir(folder.c_str()) != 0) std::exit(2);
            setenv("DISPLAY", display.c_str(), 1);
            // The X server's platform over the headless one: this child's display is the one taken away.
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            std::string why;
            if (!h::Init(&why)) {
                std::cerr << why << "\n";
                std::exit(4);
            }
            std::atexit([] { std::fputs("exit handlers ran\n", stderr); });
            plat::DeferFileRegion("lost.bin", 0, "a", 1);
            plat::FlushDeferredWrites();
            plat::SetDeferredWriteInterval(600000);
            plat::DeferFileRegion("lost.bin", 1, "b", 1); // held back for ten minutes
            // The server's sockets close as it dies; the parent reaps it.
            kill(serverOfParent, SIGKILL);
            for (int i = 0; i < 120000; ++i) {
                h::Peek(nullptr);
                usleep(1000);
            }
            std::exit(5);
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::HasSubstr("the connection to the display was lost"),
                         ::testing::Not(::testing::HasSubstr("exit handlers ran"))));
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    for (const char* name : {"ORR_LOST_DISPLAY_DIR", "ORR_LOST_DISPLAY", "ORR_LOST_DISPLAY_SERVER"})
        unsetenv(name);
    EXPECT_EQ(dir->ReadFile("lost.bin"), "ab");
}

} // namespace

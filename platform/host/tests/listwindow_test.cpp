/*
 * Drives list windows through their host functions and checks the messages their procedure
 * receives. Proc appends what it gets to g_seen, answers Create by moving the window and answers
 * Close by destroying it, unless a test has cleared g_closeDestroys. The fixture resets both
 * globals and fills one spec, from which the tests create their windows. Host start-up runs once
 * for the suite, before the first window.
 */
#include "platform/host/listwindow.h"
#include "platform/host/dialog.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace h = plat::host;

namespace {

std::vector<h::Msg> g_seen;
bool g_closeDestroys = true;

h::LResult Proc(h::Wnd wnd, h::Msg kind, h::WParam, h::LParam) {
    // Recorded before it is acted on, so a Destroy that arrives while Close is being handled
    // stands after it.
    g_seen.push_back(kind);
    if (kind == h::Msg::Create) h::MoveListWindow(wnd, 40, 30);
    if (kind == h::Msg::Close && g_closeDestroys) h::DestroyListWindow(wnd);
    return 0;
}

class ListWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
    }
    void SetUp() override {
        g_seen.clear();
        g_closeDestroys = true;
        spec.caption = "脚本进行管理";
        // Width and height are dialog units, not pixels; the first test converts the same 122 by
        // 467 for its comparison.
        spec.width = 122;
        spec.height = 467;
        spec.listId = 1032;
        spec.listWidth = 120;
        spec.listHeight = 428;
    }
    h::ListWindowSpec spec;
};

TEST_F(ListWindow, LivesFromCreateToDestroy) {
    h::Wnd w = h::CreateListWindow(spec, Proc);
    ASSERT_NE(w, h::kNoWnd);
    EXPECT_TRUE(h::IsListWindow(w));
    // Create has been delivered by the time CreateListWindow returns, so the position set in Proc
    // can be read at once.
    EXPECT_EQ(g_seen, std::vector<h::Msg>{h::Msg::Create});
    int x = 0, y = 0;
    ASSERT_TRUE(h::GetListWindowPos(w, &x, &y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    int cw = 0, ch = 0, pw = 0, ph = 0;
    h::GetListWindowSize(w, &cw, &ch);
    h::DialogUnitsToPixels(122, 467, &pw, &ph);
    EXPECT_EQ(cw, pw);
    // As tall as its dialog units ask, but never taller than the screen's free area under a title bar.
    const int room = QGuiApplication::primaryScreen()->availableGeometry().height() - 40;
    EXPECT_EQ(ch, std::min(ph, room));
    // A view beside the game: showing it leaves the keyboard where it was.
    int views = 0;
    // The window is found by its caption, which the spec gives as UTF-8.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QString::fromUtf8("脚本进行管理") && top->isVisible()) {
            ++views;
            EXPECT_TRUE(top->testAttribute(Qt::WA_ShowWithoutActivating));
            EXPECT_TRUE(top->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        }
    // Also proves that the checks in the loop ran: with no match they would be skipped silently.
    EXPECT_EQ(views, 1);
    h::DestroyListWindow(w);
    EXPECT_FALSE(h::IsListWindow(w));
    // The outer parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(g_seen, (std::vector<h::Msg>{h::Msg::Create, h::Msg::Destroy}));
    EXPECT_EQ(h::ListAddLine(w, 1032, "x"), -1);
}

TEST_F(ListWindow, UserCloseGoesToTheProcedure) {
    g_closeDestroys = false;
    h::Wnd w = h::CreateListWindow(spec, Proc);
    h::RequestCloseListWindow(w);
    EXPECT_TRUE(h::IsListWindow(w)); // the procedure did not destroy it
    g_closeDestroys = true;
    h::RequestCloseListWindow(w);
    EXPECT_FALSE(h::IsListWindow(w));
    // Two requests give two Close messages, but Destroy comes once, after the one that Proc acted
    // on.
    EXPECT_EQ(g_seen, (std::vector<h::Msg>{h::Msg::Create, h::Msg::Close, h::Msg::Close, h::Msg::Destroy}));
}

TEST_F(ListWindow, LinesAreConvertedFrom936AndTheTopItemIsKept) {
    h::Wnd w = h::CreateListWindow(spec, Proc);
    EXPECT_EQ(h::ListAddLine(w, 1032, "SetFlag( 5, 1 )"), 0);
    // Four bytes in, two characters of two bytes each; ListLines gives them back as UTF-8. The
    // result is the new line's index.
    EXPECT_EQ(h::ListAddLine(w, 1032, "\xC4\xE3\xBA\xC3"), 1); // 你好
    EXPECT_EQ(h::ListAddLine(w, 7, "x"), -1);
    EXPECT_EQ(h::ListLines(w, 1032), (std::vector<std::string>{"SetFlag( 5, 1 )", "你好"}));
    // 28 more lines after the first two make 30, with indices 0 to 29.
    for (int i = 2; i < 30; i++) h::ListAddLine(w, 1032, std::to_string(i));
    EXPECT_EQ(h::ListCount(w, 1032), 30);
    EXPECT_TRUE(h::ListSetTopItem(w, 1032, 6));
    EXPECT_EQ(h::ListTopItem(w, 1032), 6);
    h::ListSetTopItem(w, 1032, 99); // limited to the last item
    EXPECT_EQ(h::ListTopItem(w, 1032), 29);
    h::ListSetTopItem(w, 1032, -24);
    EXPECT_EQ(h::ListTopItem(w, 1032), 0);
    h::DestroyListWindow(w);
}

TEST_F(ListWindow, DialogUnitsFollowTheDialogFont) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    h::DialogUnitsToPixels(4, 8, &x1, &y1);
    // 100 times the units above, so rounding in the conversion would show as a result that is not
    // an exact multiple.
    h::DialogUnitsToPixels(400, 800, &x2, &y2);
    EXPECT_GT(x1, 0);
    EXPECT_GT(y1, 0);
    EXPECT_EQ(x2, 100 * x1); // one average character width per 4 units
    EXPECT_EQ(y2, 100 * y1); // one character height per 8 units
    // The width unit is the Latin letters' mean advance, not the CJK face's full-width average.
    const QFontMetrics cjk(QFont(QString::fromStdString(h::DialogFontFamily()), 9));
    EXPECT_LT(x1, cjk.horizontalAdvance(QStringLiteral("中")));
}

} // namespace

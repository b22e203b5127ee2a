/*
 * Checks how a window's fixed-size frame is fitted to the screen, how pointer positions map back
 * to it, and how the menu bar can lie over it. The fitting is tested first as plain arithmetic;
 * the fixture tests then switch real windows with SetFullScreen, pump the queue, and read back
 * sizes, Qt window state, messages or pixels. Messages that reach Proc collect in g_seen, which
 * must be cleared before the action under test.
 */
#include "platform/host/host.h"
#include "platform/host/host_window.h"
#include "platform/host/tests/screen_pixels.h"
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QWindow>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

namespace h = plat::host;

namespace {

// Shared by the tests in this file; SetUp empties it after the window is shown, so messages from
// its creation are not counted.
std::vector<h::Message> g_seen;

h::LResult Proc(h::Wnd wnd, h::Msg kind, h::WParam wp, h::LParam lp) {
    g_seen.push_back({wnd, kind, wp, lp, 0});
    return 0;
}

h::MenuEntry E(h::MenuEntry::Kind kind, int command, const char* text, bool right = false) {
    h::MenuEntry e;
    e.kind = kind;
    e.command = command;
    e.text = text;
    e.right_aligned = right;
    return e;
}

class FullScreenTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
    }
    void SetUp() override {
        // The menu is a flat list in which begin and end entries enclose a popup's items. The
        // class registered next refers to it by its number, 101.
        h::RegisterMenu(101,
                        {E(h::MenuEntry::PopupBegin, 0, "画面模式"), E(h::MenuEntry::Item, 40005, "窗口模式"),
                         E(h::MenuEntry::PopupEnd, 0, ""), E(h::MenuEntry::PopupBegin, 0, "帮助", true),
                         E(h::MenuEntry::Item, 40035, "版本信息"), E(h::MenuEntry::PopupEnd, 0, "")});
        ASSERT_NE(h::RegisterClass({"FS", Proc, 0, 101, true}), 0);
        wnd = h::CreateWindow("FS", "FS", 10, 20, 400, 300);
        ASSERT_NE(wnd, h::kNoWnd);
        h::ShowWindow(wnd, true);
        Pump();
        g_seen.clear();
    }
    void TearDown() override {
        // Undone here as well as set in a test, so that a forced failure does not reach the next
        // one, even when an assertion ends the test early.
        h::FailFullScreenForTest(false);
        h::Shutdown();
        plat::input::Reset();
    }
    static void Pump() {
        h::Message m;
        while (h::Peek(&m) && h::PopIfAny(&m)) {
        }
    }
    h::Wnd wnd = h::kNoWnd;
};

// The smaller of the two scales decides. For 1280 x 720 they are 1.6 and 1.2, so the picture is
// 960 x 720 with bars of (1280 - 960) / 2 = 160; for 1280 x 1024 the width decides and bars of 32
// remain.
TEST(FitPicture, LargestCentredRectangleAndItsMappings) {
    struct Case {
        int cw, ch, x, y, w, hgt;
    } cases[] = {
        {1280, 720, 160, 0, 960, 720}, // wide screen: bars left and right
        {1920, 1080, 240, 0, 1440, 1080},
        {800, 600, 0, 0, 800, 600},     // the frame's own size
        {1280, 1024, 0, 32, 1280, 960}, // tall screen: bars above and below
    };
    for (const Case& c : cases) {
        const QRect r = h::detail::FitPicture(c.cw, c.ch, 800, 600);
        EXPECT_EQ(r, QRect(c.x, c.y, c.w, c.hgt)) << c.cw << "x" << c.ch;
    }
    const QRect r = h::detail::FitPicture(1280, 720, 800, 600);
    EXPECT_EQ(h::detail::MapToFrame(r, 800, 600, QPoint(160, 0)), QPoint(0, 0));
    // The last picture pixel: 1119 - 160 = 959, and 959 * 800 / 960 = 799.2, rounded down to 799.
    EXPECT_EQ(h::detail::MapToFrame(r, 800, 600, QPoint(1119, 719)), QPoint(799, 599));
    // One pixel into the bar is -0.83 of a frame pixel. Cutting towards zero would give 0 and pass
    // the bar off as the frame's first column; rounding down gives -1.
    EXPECT_EQ(h::detail::MapToFrame(r, 800, 600, QPoint(159, 0)), QPoint(-1, 0)); // unclamped, floor
    EXPECT_EQ(h::detail::MapToFrame(r, 800, 600, QPoint(0, 0)), QPoint(-134, 0));
    EXPECT_EQ(h::detail::MapToFrame(r, 800, 600, QPoint(1279, 0)), QPoint(932, 0));
    // Mapping out and back must return the same frame pixel. Column 1 begins 1.2 client pixels
    // into the picture: client x 161 would map back to column 0, while 162 maps to 1.
    for (int fx : {0, 1, 399, 799}) {
        const QPoint c = h::detail::MapToClient(r, 800, 600, QPoint(fx, 300));
        EXPECT_EQ(h::detail::MapToFrame(r, 800, 600, c), QPoint(fx, 300)) << fx;
    }
}

TEST_F(FullScreenTest, EnterShowsNoFrameNorBarAndLeavingRestoresTheClient) {
    EXPECT_FALSE(h::IsFullScreen(wnd));
    EXPECT_FALSE(h::ShowMenuBarOverlay(wnd, true)); // only in full screen
    // Kept across both switches, so the host window object must survive them along with its native
    // window.
    auto* w = h::detail::FindHostWindow(wnd);
    // One native window throughout: a new one would lose its place in a window manager's frame.
    const WId native = w->winId();
    ASSERT_TRUE(h::SetFullScreen(wnd, true, true));
    Pump();
    EXPECT_TRUE(h::IsFullScreen(wnd));
    EXPECT_EQ(w->winId(), native);
    // No frame: the window is in the full-screen state, above the others.
    EXPECT_TRUE(w->windowState() & Qt::WindowFullScreen);
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_TRUE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->menuBar()->isHidden());
    // The frame keeps its own 400 x 300 while the client area grows to the screen; code that draws
    // or hit-tests must not mix the two sizes.
    int fw = 0, fh = 0;
    h::GetFrameSize(wnd, &fw, &fh);
    EXPECT_EQ(fw, 400);
    EXPECT_EQ(fh, 300);
    int cw = 0, ch = 0;
    h::GetClientSize(wnd, &cw, &ch);
    EXPECT_EQ(cw, h::SystemMetric(h::Metric::ScreenWidth));
    EXPECT_EQ(ch, h::SystemMetric(h::Metric::ScreenHeight));

    // The bar lies over the client area: the client keeps its size.
    ASSERT_TRUE(h::ShowMenuBarOverlay(wnd, true));
    EXPECT_TRUE(h::IsMenuBarOverlayShown(wnd));
    h::GetClientSize(wnd, &cw, &ch);
    EXPECT_EQ(ch, h::SystemMetric(h::Metric::ScreenHeight));
    ASSERT_TRUE(h::ShowMenuBarOverlay(wnd, false));
    EXPECT_FALSE(h::IsMenuBarOverlayShown(wnd));

    ASSERT_TRUE(h::SetFullScreen(wnd, false, false));
    Pump();
    EXPECT_FALSE(h::IsFullScreen(wnd));
    EXPECT_EQ(w->winId(), native);
    EXPECT_FALSE(w->windowState() & Qt::WindowFullScreen);
    // Leaving must also drop the stay-on-top flag set on entry, or the ordinary window would
    // remain above the others.
    EXPECT_FALSE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->menuBar()->isHidden());
    h::GetClientSize(wnd, &cw, &ch);
    EXPECT_EQ(cw, 400);
    EXPECT_EQ(ch, 300);
}

TEST_F(FullScreenTest, PointerPositionsArriveInFramePixels) {
    ASSERT_TRUE(h::SetFullScreen(wnd, true, false));
    Pump();
    g_seen.clear();
    auto* w = h::detail::FindHostWindow(wnd);
    // Taken from the window because the bars depend on the shape of the screen the test runs on.
    const QRect r = h::detail::PictureRect(w);
    const QPoint at(r.x() + r.width() / 2, r.y() + r.height() / 2); // centre of the picture
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->client->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Delivered to the client widget at once, but the host turns it into a queued message: Proc
    // sees it only after Get and Dispatch.
    QApplication::sendEvent(w->client, &move);
    h::Message m;
    // Asserted first, so an empty queue fails the test before Get is called.
    ASSERT_TRUE(h::Peek(&m));
    ASSERT_TRUE(h::Get(&m));
    h::Dispatch(m);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().kind, h::Msg::MouseMove);
    // The x position travels in the low word and y in the high word. The picture's centre is 200,
    // 150 in a 400 x 300 frame, whatever the screen size.
    EXPECT_EQ(h::SignedLoWord(static_cast<std::uintptr_t>(g_seen.back().lparam)), 200);
    EXPECT_EQ(h::SignedHiWord(static_cast<std::uintptr_t>(g_seen.back().lparam)), 150);
}

// Frames handed over with the menu laid over the picture leave the menu on top; once it is gone they fill
// the client area again: the window shows what the widget and its children render, each time. (A square
// frame, so that on a square screen the picture reaches the top where the menu lies.)
TEST_F(FullScreenTest, FramesHandedOverLeaveTheOverlaidMenuOnTop) {
    const h::Wnd square = h::CreateWindow("FS", "Square", 0, 0, 300, 300);
    h::ShowWindow(square, true);
    ASSERT_TRUE(h::SetFullScreen(square, true, false));
    Pump();
    const h::ImageHandle frame = h::CreateImage(300, 300, 24);
    std::uint8_t* px = h::ImagePixels(frame);
    // Covers a frame without the menu, one as it opens, one while it stays open, and one after it
    // closes.
    for (bool menu : {false, true, true, false}) {
        // Bytes run from 1 to 8. Adding the menu state makes the frame differ whenever the menu
        // changes, so an old picture left on the screen would not match.
        for (std::size_t i = 0; i < 300u * 300u * 3u; ++i) px[i] = std::uint8_t(1 + i % 7 + menu);
        ASSERT_TRUE(h::ShowMenuBarOverlay(square, menu));
        Pump();
        // The test does not pump between this call and the comparison, so the frame has to reach
        // the screen without its help.
        ASSERT_TRUE(h::PresentImage(square, frame, 300, 300));
        std::vector<std::uint8_t> rendered;
        int gw = 0, gh = 0;
        ASSERT_TRUE(h::GrabClient(square, &rendered, &gw, &gh));
        EXPECT_EQ(ScreenPixels(square), rendered) << "menu " << menu;
        EXPECT_EQ(h::IsMenuBarOverlayShown(square), menu);
    }
    // The image belongs to the caller, and is released once the last frame has been compared.
    h::DestroyImage(frame);
    h::DestroyWindow(square);
}

TEST_F(FullScreenTest, AWindowSystemThatCannotGoFullScreenIsReported) {
    h::FailFullScreenForTest(true);
    // A refused switch must return false and leave the window out of full screen, not halfway in.
    EXPECT_FALSE(h::SetFullScreen(wnd, true, true));
    EXPECT_FALSE(h::IsFullScreen(wnd));
    EXPECT_FALSE(h::SetFullScreen(h::kNoWnd, true, true));
}

} // namespace

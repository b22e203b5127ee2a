// Child views: a picture handed over from another thread shows in its rectangle, stretched by nearest
// sample, while the rest of the client area keeps the last presented image.
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace h = plat::host;

namespace {

h::LResult Proc(h::Wnd wnd, h::Msg kind, h::WParam wp, h::LParam lp) {
    return h::DefaultHandling(wnd, kind, wp, lp);
}

class ChildViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(h::Init(&why)) << why;
    }
    // Paints the whole client area 0x40 grey. The child pictures below use other byte values, so a
    // pixel that reads 0x40 shows the presented image and one that does not shows a child view.
    void SetUp() override {
        ASSERT_NE(h::RegisterClass({"CV", Proc, 0, 0, true}), 0);
        wnd = h::CreateWindow("CV", "CV", 10, 20, 80, 60);
        ASSERT_NE(wnd, h::kNoWnd);
        h::ShowWindow(wnd, true);
        std::vector<uint8_t> grey(80 * 60 * 3, 0x40);
        ASSERT_TRUE(h::Present(wnd, grey.data(), 80, 60, 80 * 3));
        Pump();
    }
    void TearDown() override { h::Shutdown(); }
    // Takes queued messages and drops them without a Dispatch; the loop stops once either call
    // reports nothing left.
    static void Pump() {
        h::Message m;
        while (h::Peek(&m) && h::PopIfAny(&m)) {
        }
    }
    h::Wnd wnd = h::kNoWnd;
};

// A 3 x 2 picture whose pixels are all told apart: B = x, G = y, R = 0x80.
std::vector<uint8_t> SmallPicture() {
    // Rows run top to bottom with no padding: 3 pixels of 3 bytes make 9 bytes a row, which is the
    // stride passed with this picture, and 18 bytes in all.
    std::vector<uint8_t> p;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) p.insert(p.end(), {uint8_t(x), uint8_t(y), 0x80});
    return p;
}

TEST_F(ChildViewTest, APictureFromAnotherThreadFillsTheAreaByNearestSample) {
    // The view spans the full client width and covers client rows 10 to 49 of 60.
    const h::ChildView view = h::CreateChildView(wnd, 0, 10, 80, 40);
    ASSERT_NE(view, 0u);
    int x, y, w, hgt;
    ASSERT_TRUE(h::GetChildViewRect(view, &x, &y, &w, &hgt));
    EXPECT_EQ(std::vector<int>({x, y, w, hgt}), std::vector<int>({0, 10, 80, 40}));

    const std::vector<uint8_t> pic = SmallPicture();
    // The join ends the other thread before anything is read back, and keeps the captured locals
    // alive for as long as it runs.
    std::thread([&] { EXPECT_TRUE(h::SetChildViewPicture(view, pic.data(), 3, 2, 9)); }).join();
    Pump();
    EXPECT_EQ(h::ChildViewPictureCount(view), 1u);

    std::vector<uint8_t> shown;
    ASSERT_TRUE(h::GrabChildView(view, &shown, &w, &hgt));
    ASSERT_EQ(w, 80);
    ASSERT_EQ(hgt, 40);
    std::vector<uint8_t> client;
    int cw, ch;
    ASSERT_TRUE(h::GrabClient(wnd, &client, &cw, &ch));
    ASSERT_EQ(cw, 80);
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 80; ++i) {
            // Integer division picks the source pixel. Column 26 gives 78 / 80 = 0 and column 27
            // gives 81 / 80 = 1; row 19 gives 38 / 40 = 0 and row 20 gives 1.
            const uint8_t want[3] = {uint8_t(i * 3 / 80), uint8_t(j * 2 / 40), 0x80};
            const uint8_t* a = &shown[size_t(j * 80 + i) * 3];
            // The same pixel seen through the window lies 10 rows lower, so j = 39 reads client
            // row 49.
            const uint8_t* b = &client[size_t((j + 10) * 80 + i) * 3];
            ASSERT_TRUE(a[0] == want[0] && a[1] == want[1] && a[2] == want[2]) << i << "," << j;
            ASSERT_TRUE(b[0] == want[0] && b[1] == want[1] && b[2] == want[2]) << i << "," << j;
        }
    // Above and below the area the presented image stays.
    for (int j : {0, 9, 50, 59}) EXPECT_EQ(client[size_t(j * 80 + 5) * 3], 0x40) << j;

    // From here the view's number is stale: handing over a picture or grabbing through it must
    // return false.
    h::DestroyChildView(view);
    EXPECT_FALSE(h::SetChildViewPicture(view, pic.data(), 3, 2, 9));
    EXPECT_FALSE(h::GrabChildView(view, &shown, &w, &hgt));
    Pump();
    ASSERT_TRUE(h::GrabClient(wnd, &client, &cw, &ch));
    // Row 20 lies inside the former area, where the blue byte at column 5 was 0 while the view
    // existed. Reading 0x40 means the presented image was kept underneath.
    EXPECT_EQ(client[size_t(20 * 80 + 5) * 3], 0x40); // gone with its view
}

TEST_F(ChildViewTest, InFullScreenTheAreaIsScaledWithTheFrame) {
    const h::ChildView view = h::CreateChildView(wnd, 0, 10, 80, 40);
    ASSERT_NE(view, 0u);
    const std::vector<uint8_t> red = {0, 0, 0xF0};
    // Handed over before the switch and not again after it, so the picture must be scaled anew
    // from what the host kept. One pixel fills the whole area.
    ASSERT_TRUE(h::SetChildViewPicture(view, red.data(), 1, 1, 3));
    ASSERT_TRUE(h::SetFullScreen(wnd, true, true));
    Pump();
    int px, py, pw, ph;
    ASSERT_TRUE(h::GetPictureRect(wnd, &px, &py, &pw, &ph));
    std::vector<uint8_t> client;
    int cw, ch;
    ASSERT_TRUE(h::GrabClient(wnd, &client, &cw, &ch));
    auto at = [&](int fx, int fy) { // the client pixel that shows frame pixel (fx, fy)
        // The last term moves to the middle of the enlarged frame pixel, away from rounding at its
        // edges. With a picture 960 wide at x 160, fx = 40 gives 160 + 480 + 6 = 646.
        const int cx = px + fx * pw / 80 + pw / 160, cy = py + fy * ph / 60 + ph / 120;
        return &client[(size_t(cy) * size_t(cw) + size_t(cx)) * 3];
    };
    for (auto [fx, fy] : {std::pair{0, 10}, {40, 30}, {79, 49}})
        EXPECT_EQ(at(fx, fy)[2], 0xF0) << fx << "," << fy;
    // Rows 9 and 50 are the frame rows just outside the area; the loop above takes its first and
    // last pixels.
    for (auto [fx, fy] : {std::pair{40, 9}, {40, 50}}) EXPECT_EQ(at(fx, fy)[2], 0x40) << fx << "," << fy;
    ASSERT_TRUE(h::SetFullScreen(wnd, false, false));
    h::DestroyChildView(view);
}

TEST_F(ChildViewTest, RefusesBadWindowsSizesAndPictures) {
    EXPECT_EQ(h::CreateChildView(h::kNoWnd, 0, 0, 10, 10), 0u);
    EXPECT_EQ(h::CreateChildView(wnd, 0, 0, 0, 10), 0u);
    const h::ChildView view = h::CreateChildView(wnd, 0, 0, 10, 10);
    ASSERT_NE(view, 0u);
    std::vector<uint8_t> shown;
    int w, hgt;
    ASSERT_TRUE(h::GrabChildView(view, &shown, &w, &hgt));
    EXPECT_EQ(shown, std::vector<uint8_t>(10 * 10 * 3, 0)); // black before the first picture
    const std::vector<uint8_t> pic = SmallPicture();
    EXPECT_FALSE(h::SetChildViewPicture(view, nullptr, 3, 2, 9));
    EXPECT_FALSE(h::SetChildViewPicture(view, pic.data(), 3, 2, 8)); // stride shorter than a row
    EXPECT_FALSE(h::SetChildViewPicture(view, pic.data(), 0, 2, 9));
    EXPECT_EQ(h::ChildViewPictureCount(view), 0u);
    // Compared as a difference, so other live views do not disturb the check.
    const size_t live = h::LiveChildViewCount();
    h::DestroyChildView(view);
    EXPECT_EQ(h::LiveChildViewCount(), live - 1);
}

} // namespace

// The program's WinMain in this process on the demo folder, under SDL's dummy video driver and the memory
// sink: the title, a game with its display, the balloon, and the saves at the close.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "minigame/framework/file.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/app.h"
#include "platform/gamehost/gamehost.h"
#include "platform/input/input.h"
#include "platform/sound/sound.h"
#include "minigame/game/tests/game_watch.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace gh = plat::gamehost;

struct Shown {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; }
    // Pixels of the rectangle that are not the colour.
    int Differing(int x0, int y0, int x1, int y1, uint32_t colour) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) != colour;
        return n;
    }
};

// Waits (real time) until a newly shown frame passes the check.
template <class F> bool WaitForFrame(HWND hwnd, F check, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint64_t serial = 0;
    Shown s;
    while (std::chrono::steady_clock::now() < end) {
        gh::WaitFrameShown(hwnd, serial, 200);
        if (gh::ShownFrame(hwnd, &s.px, &s.w, &s.h, &serial) && s.w == 800 && s.h == 600 && check(s))
            return true;
    }
    return false;
}

TEST(QuillrunInProcess, TitleMenuAndSelectThenAGameWithItsBalloonThenTheSaves) {
    tk::TempGameDir dir;
    RefreshCurrentDirectory();
    ASSERT_TRUE(tk::WriteQuillrunDemo(dir.GameDir()));
    plat::sound::SetMemorySinkForTests(true);
    gh::EnableFrameReadback(true);
    qrtest::GameWatch watch;
    std::thread program([] { WinMain(0, nullptr); });
    HWND hwnd = nullptr;
    const auto found =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(qrtest::kProgramPatienceMs);
    while (!hwnd && std::chrono::steady_clock::now() < found) {
        for (const CWindowRegistry::Entry& e : CWindowRegistry::Instance()->Entries())
            if (e.app && e.app->IsMainWindow()) hwnd = e.app->GetHwnd();
        if (!hwnd) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(hwnd, nullptr);
    const uint32_t sky = 0x5589D0;
    // The title: the clear colour and the name written in the middle.
    EXPECT_TRUE(WaitForFrame(
        hwnd, [&](const Shown& s) { return s.At(5, 5) == sky && s.Differing(272, 284, 528, 320, sky) > 50; },
        qrtest::kProgramPatienceMs));
    EXPECT_TRUE(watch.WaitFor([](const qrtest::GameWatch::Seen& s) { return s.music; }))
        << "the title's music plays";

    // Space skips the title's intro, opens its menu and takes its first entry, the 3-minute game; on
    // character select it takes Dwessa, and her game follows three seconds later.
    plat::input::FeedFocus(true);
    for (int i = 0; i < 4; ++i) watch.Tap(plat::input::vk::Space, 6, 54);
    EXPECT_TRUE(watch.WaitFor([](const qrtest::GameWatch::Seen& s) { return s.recording; }))
        << "the game runs and records";
    EXPECT_EQ(watch.Now().highScore, 160000);
    // The balloon above the player at (400, 400), its portrait in Dwessa's colour.
    EXPECT_TRUE(WaitForFrame(
        hwnd, [&](const Shown& s) { return s.At(450, 300) == 0xE05050; }, qrtest::kProgramPatienceMs));

    gh::PostMessage(hwnd, gh::WM_CLOSE, 0, 0);
    program.join();
    gh::EnableFrameReadback(false);
    plat::sound::SetMemorySinkForTests(false);
    plat::input::Reset();
    CFile f;
    EXPECT_EQ(f.Load("system.sav"), 0);
    EXPECT_EQ(f.Load("ranking.dat"), 0);
    SetCurrentDirectoryPath("");
}

} // namespace

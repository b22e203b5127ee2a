// The demo folder's demonstrations on the first stage's ground: each one, played back in the demo scene with
// nothing but its own input, shoots items out of the ground's supply boxes and picks up enough of them to
// reach the top power within the first half minute.
#include <gtest/gtest.h>

#include <set>

#include "minigame/actors/effects.h"
#include "minigame/game/game_app.h"
#include "minigame/game/tests/frame_driver.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_formation.h"

namespace {

class DemonstrationPower : public ::testing::TestWithParam<int> {};

TEST_P(DemonstrationPower, EachDemonstrationReachesPower3ByItself) {
    const int character = GetParam();
    qrtest::FrameDriver d;
    tk::QrFiles files;
    tk::AddQrStageFiles(files);
    for (const auto& [name, bytes] : files) ASSERT_TRUE(d.Write(name, bytes)) << name;
    ASSERT_TRUE(d.Write("data/corps.bin", tk::QrDemoFormation()));
    ASSERT_TRUE(d.Write(DemoFiles[character], tk::QrDemoReplay(character)));
    d.StartDemonstration(character);
    ASSERT_TRUE(d.State().playback);
    ASSERT_EQ(d.State().character, character);
    ASSERT_EQ(d.State().playerPower, 0);

    // Half a minute of play; no game event is pushed from here, so every step of power is an item picked up.
    constexpr int kFrames = 1800;
    // Items are told apart by their serials: a new item may take the memory of one that went the same frame.
    std::set<uint64_t> falling;
    int items = 0, frame = 0;
    for (; frame < kFrames && d.State().playback && d.State().playerPower < 3; ++frame) {
        d.Step();
        std::set<uint64_t> now;
        for (int g = 0; g < CTaskManager::kGroups; ++g)
            for (auto& h : d.Tasks().groups[g])
                if (const auto* item = dynamic_cast<CItemTask*>(h.Get())) now.insert(item->Serial());
        for (uint64_t item : now) items += !falling.count(item);
        falling = now;
    }
    EXPECT_EQ(d.State().playerPower, 3) << "after " << frame << " frames";
    EXPECT_TRUE(d.State().playback) << "the demonstration still plays";
    EXPECT_GE(items, 3) << "shot out of the ground";
}

INSTANTIATE_TEST_SUITE_P(AllTen, DemonstrationPower, ::testing::Range(0, 10));

} // namespace

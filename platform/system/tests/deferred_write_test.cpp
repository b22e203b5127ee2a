// The deferred writer: regions land in order in one replacement, a flush waits for the disk, failures
// wait for the caller with the system's error, and callers on several threads all land.
#include "platform/system/deferred_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/files.h"
#include "testkit/platform/tempdir.h"

namespace {

// Lifts a limit on the free space however the test goes.
struct FreeSpaceLifted {
    ~FreeSpaceLifted() { plat::SetFreeSpaceForTest(-1); }
};

TEST(DeferredWrite, RegionsLandInOrderWhenFlushed) {
    tk::TempGameDir dir;
    plat::DeferFileRegion("prime.bin", 0, "p", 1); // a write just now: the next ones wait and are batched
    ASSERT_TRUE(plat::FlushDeferredWrites());
    plat::SetDeferredWriteInterval(60000);
    ASSERT_TRUE(dir.WriteFile("game/a.bin", "0123456789"));
    plat::DeferFileRegion("a.bin", 2, "xy", 2);
    plat::DeferFileRegion("a.bin", 12, "zz", 2); // past the end: zeros up to it
    plat::DeferFileRegion("a.bin", 3, "abc", 3); // over the first one, after it
    plat::DeferFileRegion("a.bin", 2, "XY", 2);  // the place of the first, written after the second
    EXPECT_TRUE(plat::FlushDeferredWrites());
    EXPECT_EQ(dir.ReadFile("game/a.bin"), std::string("01XYbc6789\0\0zz", 14));
    EXPECT_FALSE(plat::HasDeferredWriteFailures());
    plat::SetDeferredWriteInterval(plat::kDeferredWriteIntervalMs);
}

TEST(DeferredWrite, AFailureWaitsForTheCallerWithItsError) {
    tk::TempGameDir dir;
    plat::TakeDeferredWriteFailures();
    plat::DeferFileRegion("missing/x.bin", 0, "x", 1);
    EXPECT_FALSE(plat::FlushDeferredWrites());
    ASSERT_TRUE(plat::HasDeferredWriteFailures());
    const std::vector<plat::DeferredWriteFailure> failures = plat::TakeDeferredWriteFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, dir.GameDir() + "/missing/x.bin");
    EXPECT_EQ(failures[0].error, ENOENT);
    EXPECT_FALSE(plat::HasDeferredWriteFailures());
    EXPECT_TRUE(plat::FlushDeferredWrites()); // nothing left to write
}

// A timed write that the full disk fails keeps its regions: once there is room, the next region handed over
// for the file takes them along, and nothing is tried meanwhile.
TEST(DeferredWrite, WhatAFullDiskRefusedGoesWithTheNextWrite) {
    tk::TempGameDir dir;
    plat::TakeDeferredWriteFailures();
    ASSERT_TRUE(dir.WriteFile("game/s.bin", "0123456789"));
    plat::SetDeferredWriteInterval(1);
    const FreeSpaceLifted lifted;
    plat::SetFreeSpaceForTest(4);
    plat::DeferFileRegion("s.bin", 2, "ab", 2);
    for (int i = 0; i < 30000 && !plat::HasDeferredWriteFailures(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<plat::DeferredWriteFailure> failures = plat::TakeDeferredWriteFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].error, ENOSPC);
    const auto kept = plat::ReadWholeFile("s.bin"); // read without a flush, which would try again
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "0123456789");
    EXPECT_EQ(plat::ListDirectory(".")->size(), 1u); // no temporary file left

    plat::SetFreeSpaceForTest(-1);
    plat::DeferFileRegion("s.bin", 6, "cd", 2);
    EXPECT_TRUE(plat::FlushDeferredWrites());
    EXPECT_EQ(dir.ReadFile("game/s.bin"), "01ab45cd89");

    // A flush that fails gives up: the next flush has nothing left.
    plat::SetFreeSpaceForTest(0);
    plat::DeferFileRegion("s.bin", 0, "z", 1);
    EXPECT_FALSE(plat::FlushDeferredWrites());
    plat::SetFreeSpaceForTest(-1);
    EXPECT_TRUE(plat::FlushDeferredWrites());
    EXPECT_EQ(dir.ReadFile("game/s.bin"), "01ab45cd89");
    plat::TakeDeferredWriteFailures();
    plat::SetDeferredWriteInterval(plat::kDeferredWriteIntervalMs);
}

TEST(DeferredWrite, CallersOnSeveralThreadsAllLand) {
    tk::TempGameDir dir;
    plat::SetDeferredWriteInterval(1);
    constexpr int kThreads = 4, kEach = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const char c = char('a' + t);
                plat::DeferFileRegion("many.bin", uint64_t(t * kEach + i), &c, 1);
                if (i % 50 == 0) plat::FlushDeferredWrites();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_TRUE(plat::FlushDeferredWrites());
    plat::SetDeferredWriteInterval(plat::kDeferredWriteIntervalMs);
    std::string want;
    for (int t = 0; t < kThreads; ++t) want += std::string(kEach, char('a' + t));
    EXPECT_EQ(dir.ReadFile("game/many.bin"), want);
}

} // namespace

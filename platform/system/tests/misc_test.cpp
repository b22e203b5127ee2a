/*
 * Checks the shared random sequence, debug and error output, the kernel version parser and the CPU
 * source. The random state, debug sink and CPU source are process-wide, so the random tests put
 * the saved state back, and the capture and CPU scopes undo themselves when they end. Exact CPU
 * readings come from a fake with a set table.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/system/cpu.h"
#include "platform/system/crand.h"
#include "platform/system/debug.h"
#include "platform/system/osver.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/fakecpu.h"

namespace {

TEST(CRand, FollowsTheRunTimeRuleFromStateOne) {
    uint32_t saved = plat::CRandState();
    plat::SetCRandState(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected) EXPECT_EQ(plat::CRand(), e);
    plat::CRandGenerator g;
    for (int e : expected) EXPECT_EQ(g.Next(), e);
    EXPECT_EQ(g.State(), plat::CRandState());
    plat::SetCRandState(saved);
}

TEST(CRand, IsOneSequenceAcrossThreads) {
    uint32_t saved = plat::CRandState();
    plat::SetCRandState(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) plat::CRand();
        });
    // The state after a run of draws depends on their number, not on who drew, so 4 x 1000 shared
    // draws must end where 4000 private ones do. A step lost between threads would leave it
    // behind.
    for (auto& t : threads) t.join();
    plat::CRandGenerator g;
    for (int i = 0; i < 4000; ++i) g.Next();
    EXPECT_EQ(plat::CRandState(), g.State());
    plat::SetCRandState(saved);
}

TEST(Debug, SinkCapturesAndRestores) {
    {
        plat::ScopedDebugCapture outer;
        plat::DebugOutput("one\n");
        {
            plat::ScopedDebugCapture inner;
            plat::DebugOutput("two");
            EXPECT_EQ(inner.Text(), "two");
        }
        // The length is given because a plain C string would end at the zero byte. The outer
        // capture collects again: 4 + 6 = 10 bytes, without "two".
        plat::DebugOutput(std::string_view("th\0ree", 6));
        EXPECT_EQ(outer.Text(), std::string("one\nth\0ree", 10));
    }
    plat::SetLastErrorCode(ENOENT);
    EXPECT_EQ(plat::LastErrorCode(), ENOENT);
    EXPECT_FALSE(plat::ErrorText(ENOENT).empty());
    EXPECT_NE(plat::ErrorText(ENOENT), plat::ErrorText(EACCES));
}

TEST(OsVersion, ReadsTheKernelRelease) {
    // Reading stops at the first part that is not a number, so "x.1" gives minor 0, not 1. A
    // number too large for 32 bits becomes the maximum and the parts after it are still read.
    struct Case {
        const char* release;
        uint32_t major, minor, patch;
    } cases[] = {{"6.1.0-13-amd64", 6, 1, 0},
                 {"5.15.133.1-microsoft-standard", 5, 15, 133},
                 {"4.19", 4, 19, 0},
                 {"", 0, 0, 0},
                 {"x.1", 0, 0, 0},
                 {"99999999999.2.3", 0xFFFFFFFFu, 2, 3}};
    for (const Case& c : cases) {
        uint32_t a = 9, b = 9, p = 9;
        plat::ParseKernelRelease(c.release, a, b, p);
        EXPECT_EQ(a, c.major) << c.release;
        EXPECT_EQ(b, c.minor) << c.release;
        EXPECT_EQ(p, c.patch) << c.release;
    }
    plat::OsVersion v;
    ASSERT_TRUE(plat::GetOsVersion(v));
    EXPECT_EQ(v.sysname, "Linux");
    EXPECT_GE(v.major, 2u);
    EXPECT_FALSE(v.version.empty());
}

TEST(Cpu, FakeSourceAnswersFromItsTable) {
    tk::FakeCpu none;
    {
        plat::ScopedCpuSource scope(&none);
        EXPECT_FALSE(plat::CurrentCpu().HasCpuid());
        plat::CpuidRegs r = plat::CurrentCpu().Cpuid(0);
        EXPECT_EQ(r.eax | r.ebx | r.ecx | r.edx, 0u);
        EXPECT_EQ(plat::CurrentCpu().ReadTsc(), 0u);
    }
    EXPECT_EQ(&plat::CurrentCpu(), &plat::HostCpu());

    tk::FakeCpu cpu;
    cpu.SetVendor("TestVendorXY", 1);
    cpu.SetSignature(0, 6, 8, 3);
    cpu.SetFeatures(1u << 23, 1u);
    cpu.SetBrand("Made-up Processor 1000");
    plat::CpuidRegs v = cpu.Cpuid(0);
    char vendor[13] = {};
    // CPUID spreads the vendor text over ebx, edx, ecx, low byte first: i = 5 takes bits 8 to 15
    // of edx, an 'e'.
    uint32_t words[3] = {v.ebx, v.edx, v.ecx};
    for (int i = 0; i < 12; ++i) vendor[i] = static_cast<char>(words[i / 4] >> (8 * (i % 4)));
    EXPECT_STREQ(vendor, "TestVendorXY");
    EXPECT_EQ(cpu.Cpuid(1).eax, 0x683u);
    EXPECT_EQ(cpu.Cpuid(0x80000000u).eax, 0x80000004u);
    EXPECT_EQ(cpu.Cpuid(0x80000002u).eax, 0x6564614Du); // "Made"
    EXPECT_EQ(cpu.Cpuid(0x12345u).eax, 0u);

    cpu.SetTsc(1000, 10);
    EXPECT_EQ(cpu.ReadTsc(), 1000u);
    EXPECT_EQ(cpu.ReadTsc(), 1010u);
    tk::InstalledManualClock clock(0);
    // The counter now follows the manual clock, which Sleep moves on by 500 ms: 5 + 500 * 700000 =
    // 350000005.
    cpu.TieTscToClock(5, 700000);
    plat::Sleep(500);
    EXPECT_EQ(cpu.ReadTsc(), 5u + 500u * 700000u);
}

TEST(Cpu, HostSourceOnThisMachine) {
    plat::CpuSource& host = plat::HostCpu();
#if defined(__x86_64__)
    EXPECT_TRUE(host.HasCpuid());
    // Leaf 0 returns the highest basic leaf in eax.
    EXPECT_GE(host.Cpuid(0).eax, 1u);
    uint64_t a = host.ReadTsc();
    EXPECT_GE(host.ReadTsc(), a);
#else
    EXPECT_FALSE(host.HasCpuid());
#endif
}

} // namespace

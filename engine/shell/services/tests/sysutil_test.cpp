/*
 * Checks the shell's system helpers, mostly against tables of inputs and expected results, from
 * number parsing to processor detection. SYS_NextToken remembers its place between calls, so the
 * token checks depend on their order. The processor tests swap in a fake CPU, a manual clock and a
 * debug capture for the length of a scope, then run detection and read the result from the global
 * g_CpuInfo.
 */
#include "engine/shell/services/sysutil.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/shell/services/cpu.h"
#include "platform/system/cpu.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/fakecpu.h"

namespace {

// A character that is neither a digit nor a leading minus turns the whole result to 0, so "12a"
// does not give 12. A leading zero does not mean octal. Too many digits wrap modulo 2^32 instead
// of saturating: 99999999999 - 23 * 4294967296 = 1215752191.
TEST(Numbers, ParseInt) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"-12", -12},
                 {"12a", 0},
                 {"-", 0},
                 {"", 0},
                 {"0301", 301},
                 {"+5", 0},
                 {"99999999999", 1215752191},
                 {"-2147483648", INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(SYS_ParseInt(c.text), c.value) << c.text;
    EXPECT_EQ(SYS_ParseInt(nullptr), 0);
}

TEST(Numbers, ClampAndPingPong) {
    EXPECT_EQ(SYS_Clamp(5, 10, 0), 5);
    EXPECT_EQ(SYS_Clamp(-3, 10, 0), 0);
    EXPECT_EQ(SYS_Clamp(12, 0, 10), 10);
    const int wave[] = {0, 1, 2, 3, 2, 1, 0, 1};
    // The wave repeats every 2 * 3 = 6 steps and runs backwards in the second half, so k = 5 gives
    // 6 - 5 = 1.
    for (int k = 0; k < 8; k++) EXPECT_EQ(SYS_PingPong(k, 3), wave[k]) << k;
    EXPECT_EQ(SYS_PingPong(5, 0), 0);
    EXPECT_EQ(SYS_PingPong(INT_MAX, INT_MAX), INT_MAX);
}

TEST(Numbers, EnvelopeShapes) {
    // start 0, end 100, ramps of 10 steps, height 100.
    const struct {
        // Kind 0 is linear. Kind 1 squares the ramp, so step 3 of 10 gives 100 * 9 / 100 = 9, and
        // kind 2 is its mirror, 100 - 25 = 75 halfway. Kind 3 rises like 2 and falls like 1, kind
        // 4 the reverse. Position 95 is 5 steps from the end, and positions outside 0 to 100 give
        // 0.
        int position, kind, value;
    } cases[] = {{-1, 0, 0},  {0, 0, 0},   {5, 0, 50}, {10, 0, 100}, {50, 0, 100}, {95, 0, 50},
                 {100, 0, 0}, {101, 0, 0}, {5, 1, 25}, {5, 2, 75},   {95, 1, 25},  {95, 2, 75},
                 {5, 3, 75},  {95, 3, 25}, {5, 4, 25}, {95, 4, 75},  {3, 1, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(SYS_Envelope(c.position, 0, 100, 10, 100, c.kind), c.value) << c.position << " " << c.kind;
    EXPECT_EQ(SYS_Envelope(5, 0, 100, 0, 100, 0), 0);
    EXPECT_EQ(SYS_Envelope(5, 0, 100, 10, 0, 0), 0);
}

TEST(Numbers, TakAndLagrange) {
    // With x <= y the result is y, here 5, and not z as in another common form of this function.
    // The next call recurses through tak(1, 0, 2) to tak(0, 2, 1), which gives 2.
    EXPECT_EQ(SYS_Tak(3, 5, 1), 5);
    EXPECT_EQ(SYS_Tak(2, 1, 0), 2);
    const SysPoint square[] = {{0, 0}, {1, 1}, {2, 4}};
    // The second argument is the degree, one less than the number of points: three points on y = x
    // * x give back 9 at 3.
    EXPECT_DOUBLE_EQ(SYS_Lagrange(3.0, 2, square), 9.0);
    EXPECT_DOUBLE_EQ(SYS_Lagrange(0.5, 2, square), 0.25);
    // Both points have x = 1, so the interpolation would divide by 1 - 1 = 0; the expected answer
    // is 0.
    const SysPoint same[] = {{1, 1}, {1, 2}};
    EXPECT_DOUBLE_EQ(SYS_Lagrange(0.0, 1, same), 0.0);
}

TEST(Texts, CaseSearchAndTokens) {
    char out[32];
    SYS_StrToLower(out, "AbC.SDT");
    EXPECT_STREQ(out, "abc.sdt");
    SYS_StrToUpper(out, "abc.sdt");
    EXPECT_STREQ(out, "ABC.SDT");
    EXPECT_EQ(SYS_StartsWith("EV_0301", "EV_"), 0);
    EXPECT_NE(SYS_StartsWith("EV", "EV_"), 0);
    EXPECT_EQ(SYS_Contains("abcdef", "cde"), 1);
    EXPECT_EQ(SYS_Contains("abcdef", "x"), 0);
    EXPECT_EQ(SYS_StrCmpNoCase("Grp", "gRP"), 0);

    // The return value is the token's length in bytes, 0 for an empty token and -1 when none are
    // left. A null text carries on in the string of the last call; a null output skips a token
    // without copying it, here the empty one between two commas.
    EXPECT_EQ(SYS_NextToken(out, "a,bc,,d", ','), 1);
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(SYS_NextToken(out, nullptr, ','), 2);
    EXPECT_STREQ(out, "bc");
    EXPECT_EQ(SYS_NextToken(nullptr, nullptr, ','), 0);
    EXPECT_EQ(SYS_NextToken(out, nullptr, ','), 1);
    EXPECT_STREQ(out, "d");
    EXPECT_EQ(SYS_NextToken(out, nullptr, ','), -1);
    // A two-byte delimiter, and a trail byte equal to a one-byte delimiter is not one.
    EXPECT_EQ(SYS_NextToken(out,
                            "ab\x81\x40"
                            "cd",
                            0x8140),
              2);
    EXPECT_EQ(SYS_NextToken(out, nullptr, 0x8140), 2);
    EXPECT_STREQ(out, "cd");
    EXPECT_EQ(SYS_NextToken(out,
                            "\x83\x5C"
                            "x\\y",
                            '\\'),
              3);
    EXPECT_STREQ(out, "\x83\x5C"
                      "x");

    EXPECT_STREQ(SYS_Spaces(3), "   ");
    EXPECT_EQ(std::strlen(SYS_Spaces(40)), 15u);
    // The second argument picks zeros (1) or spaces (0) as padding and the third is the width;
    // width 0 adds none.
    EXPECT_STREQ(SYS_FormatNumber(42, 1, 16), "0000000000000042");
    EXPECT_STREQ(SYS_FormatNumber(42, 0, 16), "              42");
    EXPECT_STREQ(SYS_FormatNumber(-7, 0, 0), "-7");
    EXPECT_STREQ(SYS_FormatNumber2(5, 1, 2), "05");
    EXPECT_STREQ(SYS_FormatNumber2(5, 0, 2), " 5");
    // Digit d is the Shift-JIS pair 82, 4F + d, so 1 is 82 50 and 9 is 82 58; letters pass through
    // unchanged.
    EXPECT_STREQ(SYS_AsciiToWideDigits("12a"), "\x82\x50\x82\x51"
                                               "a");
    EXPECT_STREQ(SYS_WideDigitsToAscii("\x82\x50\x82\x58\x82\x4F"
                                       "x"),
                 "190x");
}

TEST(Texts, FillMemoryUnits) {
    uint8_t buf[12];
    // The filler shows whether a fill runs past its end: three 3-byte units cover bytes 0 to 8,
    // and byte 9 must still be EE.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(SYS_FillMemory(buf, 3, 3, 0x00332211), 1);
    const uint8_t three[] = {0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0xEE};
    EXPECT_EQ(std::memcmp(buf, three, sizeof three), 0);
    // Units are written low byte first, so the buffer starts with D4 and its twelfth byte is A1.
    EXPECT_EQ(SYS_FillMemory(buf, 3, 4, 0xA1B2C3D4), 1);
    EXPECT_EQ(buf[0], 0xD4);
    EXPECT_EQ(buf[11], 0xA1);
    EXPECT_EQ(SYS_FillMemory(buf, 3, 5, 1), 0);
    EXPECT_EQ(SYS_FillMemory(buf, 2, 1, 0x1FF), 1);
    EXPECT_EQ(buf[1], 0xFF);
}

// The version alone does not decide the name: 4.0 is NT4.0 on platform 2 but Windows 95 on
// platform 1.
TEST(System, OsNameFormats) {
    const struct {
        uint32_t major, minor, build, platform;
        const char* expected;
    } cases[] = {
        {6, 1, 12, 3, "Linux 6.1 (Build:12) #1 SMP "},
        {4, 0, 1381, 2, "Windows NT4.0 (Build:1381) #1 SMP "},
        {5, 0, 2195, 2, "Windows 2000 5.0 (Build:2195) #1 SMP "},
        {5, 1, 2600, 2, "Windows XP 5.1 (Build:2600) #1 SMP "},
        {6, 0, 6000, 2, "Windows XP以降 6.0 (Build:6000) #1 SMP "},
        {4, 0, 950, 1, "Windows 95 4.0 (Build:950) #1 SMP "},
        {4, 10, 1998, 1, "Windows 98 4.10 (Build:1998) #1 SMP "},
        {4, 90, 3000, 1, "Windows ME 4.90 (Build:3000) #1 SMP "},
        {3, 10, 0, 0, "Windows 3.10 (Build:0) #1 SMP "},
    };
    for (const auto& c : cases) {
        SysOsVersion v;
        v.major = c.major;
        v.minor = c.minor;
        v.build = c.build;
        v.platformId = c.platform;
        v.servicePack = "#1 SMP";
        EXPECT_EQ(SYS_FormatOsName(v), c.expected);
    }
    EXPECT_EQ(std::string(SYS_GetOsName()).rfind("Linux ", 0), 0u);
    EXPECT_EQ(SYS_GetOsCode(), 3);
    EXPECT_EQ(SYS_IsWinNT5(), 1);
}

TEST(System, TimeIsTheInjectableClock) {
    // Starts 16 ms before the 32-bit counter wraps: FFFFFFF0 + 20 hex is 1 00000010, of which 10
    // hex remains.
    tk::InstalledManualClock clock(0xFFFFFFF0u);
    EXPECT_EQ(SYS_GetTime(), 0xFFFFFFF0u);
    clock.Advance(0x20);
    EXPECT_EQ(SYS_GetTime(), 0x10u);
}

TEST(Cpu, NoCpuidLeavesEveryFlagAndClockZero) {
    tk::FakeCpu cpu;
    plat::ScopedCpuSource use(&cpu);
    tk::InstalledManualClock clock;
    // A stale value, so that the zero checked below has to come from detection.
    g_CpuInfo.clockMHz = 1234;
    plat::ScopedDebugCapture capture;
    SYS_DetectCpu();
    const CpuInfo zero{};
    EXPECT_EQ(std::memcmp(&g_CpuInfo, &zero, sizeof zero), 0);
    EXPECT_EQ(clock.SleepCalls(), 0u); // no measurement without a counter
}

// Start-up measures the clock over the time it takes anyway: nothing waits when 100 ms have passed, and the
// clock comes out as a full measurement gives it.
TEST(Cpu, StartUpMeasuresTheClockOverItsOwnTime) {
    tk::FakeCpu cpu;
    cpu.SetVendor("GenuineTestr", 1);
    cpu.SetFeatures(1u << 4, 0); // TSC
    const struct {
        uint32_t passed;      // ms of start-up before the clock is asked for
        uint32_t extraSleeps; // 1 ms sleeps the question waits
    } cases[] = {{300, 0}, {100, 0}, {700, 0}, {30, 70}, {0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passed);
        tk::InstalledManualClock clock(5000);
        cpu.TieTscToClock(0, 1800000); // 1800 MHz
        plat::ScopedCpuSource use(&cpu);
        plat::ScopedDebugCapture capture;
        SYS_StartCpuDetection();
        EXPECT_EQ(g_CpuInfo.tsc, 1);
        clock.Advance(c.passed);
        // Taken after the simulated start-up, so only the sleeps of the question itself count:
        // with 30 ms gone, 100 - 30 = 70 remain.
        const uint32_t before = clock.SleepCalls();
        EXPECT_EQ(SYS_CpuClockMHz(), 1800);
        EXPECT_EQ(clock.SleepCalls() - before, c.extraSleeps);
        EXPECT_EQ(SYS_CpuClockMHz(), 1800); // measured once
        SYS_FinishCpuDetection();
        EXPECT_NE(capture.Text().find("CpuClock 1800MHz\n"), std::string::npos);
    }
    // Without a counter there is nothing to measure.
    tk::FakeCpu plain;
    plain.SetVendor("GenuineTestr", 1);
    tk::InstalledManualClock clock;
    plat::ScopedCpuSource use(&plain);
    plat::ScopedDebugCapture capture;
    SYS_StartCpuDetection();
    EXPECT_EQ(SYS_CpuClockMHz(), 0);
    EXPECT_EQ(clock.SleepCalls(), 0u);
}

TEST(Cpu, FakeProcessorGivesReportAndFlags) {
    tk::FakeCpu cpu;
    cpu.SetVendor("GenuineTestr", 1);
    cpu.SetSignature(0, 6, 8, 3);
    // FPU, TSC, MSR, CMOV, MMX, SSE, SSE2; SSE3.
    cpu.SetFeatures((1u << 0) | (1u << 4) | (1u << 5) | (1u << 15) | (1u << 23) | (1u << 25) | (1u << 26),
                    1u);
    // Bit 31 is 3DNow!. Bits 30 and 22 stay clear, so the 3DNow! Ext and SSE_INT flags come out 0
    // even though SSE is set.
    cpu.SetExtended(0x80000004u, (1u << 31));
    std::string brand = "Test Processor 2000";
    // CPUID delivers the brand text as three blocks of 16 bytes, 48 in all. The report keeps the
    // trailing spaces, so the expected text uses the padded string too.
    brand.resize(48, ' ');
    cpu.SetBrand(brand);
    tk::InstalledManualClock clock(1000);
    cpu.TieTscToClock(0, 2000000); // 2000 MHz
    plat::ScopedCpuSource use(&cpu);
    plat::ScopedDebugCapture capture;
    SYS_DetectCpu();

    EXPECT_STREQ(g_CpuInfo.vendor, "GenuineTestr");
    EXPECT_EQ(g_CpuInfo.family, 6);
    EXPECT_EQ(g_CpuInfo.model, 8);
    EXPECT_EQ(g_CpuInfo.stepping, 3);
    EXPECT_EQ(g_CpuInfo.mmx, 1);
    EXPECT_EQ(g_CpuInfo.sse, 1);
    EXPECT_EQ(g_CpuInfo.sseInt, 0); // the extended function's bit 22 replaces the standard one
    EXPECT_EQ(g_CpuInfo.now3d, 1);
    EXPECT_EQ(g_CpuInfo.now3dExt, 0);
    EXPECT_EQ(g_CpuInfo.sse2, 1);
    EXPECT_EQ(g_CpuInfo.sse3, 1);
    EXPECT_EQ(g_CpuInfo.clockMHz, 2000);

    const std::string expected = "VenderID  GenuineTestr\n"
                                 "CpuName   " +
                                 brand +
                                 "\n"
                                 "TypeID 0, FamilyID 6, ModelID 8, SteppingID 3\n"
                                 "CpuClock 2000MHz\n"
                                 "\n"
                                 "CPUID       1\n"
                                 "CPUIDMax    1\n"
                                 "CPUIDExtMax 80000004\n"
                                 "FPU    1\n"
                                 "TSC    1\n"
                                 "MSR    1\n"
                                 "CMOV   1\n"
                                 "MMX    1\n"
                                 "3DNow! 1\n"
                                 "SSE_INT    0\n"
                                 "SSE_FP     1\n"
                                 "3DNow! Ext 0\n"
                                 "FCMOV      1\n";
    EXPECT_EQ(capture.Text(), expected);
}

} // namespace

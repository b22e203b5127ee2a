// The processor description: CPUID results and the time-stamp counter's clock, read through the
// platform's injectable processor source.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

struct CpuInfo {
    uint32_t maxStd; // highest standard function number
    uint32_t maxExt; // highest extended function number
    char vendor[13]; // 12 characters and a terminating zero
    char brand[49];  // 48 characters and a terminating zero
    int32_t type;
    int32_t family;
    int32_t model;
    int32_t stepping;
    int32_t cpuid; // flags 0/1
    int32_t fpu;
    int32_t tsc;
    int32_t msr;
    int32_t cmov;
    int32_t mmx;
    int32_t now3d; // 3DNow!
    int32_t sseInt;
    int32_t sse;
    int32_t now3dExt; // 3DNow! extended
    int32_t sse2;
    int32_t sse3;
    int32_t clockMHz;
};

// Zero until SYS_DetectCpu has run.
extern CpuInfo g_CpuInfo;
// g_CpuInfo zero and no clock measurement running.
SYS_TEST_RESET(SYS_RESET_SERVICES + 2, SYS_ResetCpuForTests);

// Clears g_CpuInfo (clock included) and fills its CPUID fields from the processor source (all 0 without
// CPUID).
void SYS_ReadCpuid();
// With TSC: counts the time-stamp counter over 500 ms of the clock; clockMHz = low 32 bits of the
// difference / 500000. Without TSC the clock stays 0.
void SYS_MeasureCpuClock();
// SYS_ReadCpuid, SYS_MeasureCpuClock, then the report (SYS_ReportCpu).
void SYS_DetectCpu();
// The report of g_CpuInfo through DBG_Print.
void SYS_ReportCpu();

// Start-up's form of SYS_DetectCpu, whose 500 ms would hold up the window: SYS_StartCpuDetection reads CPUID
// and notes the counter and the time; the first SYS_CpuClockMHz measures the clock over the time since
// (waiting until 100 ms have passed, scaled to the full span), later ones give it as measured. Without a
// counter the clock is 0. SYS_FinishCpuDetection completes the measurement and writes the report.
void SYS_StartCpuDetection();
int32_t SYS_CpuClockMHz();
void SYS_FinishCpuDetection();

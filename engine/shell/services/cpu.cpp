// The processor description from CPUID and the time-stamp counter.
#include "engine/shell/services/cpu.h"

#include <cstring>

#include "engine/shell/services/dbg.h"
#include "engine/shell/services/sysutil.h"
#include "platform/system/clock.h"
#include "platform/system/cpu.h"

CpuInfo g_CpuInfo;

namespace {

int Bit(uint32_t v, int n) {
    return static_cast<int>((v >> n) & 1u);
}

// Four register bytes in memory order (little-endian), as CPUID's texts are laid out.
void PutRegister(char* out, uint32_t r) {
    for (int i = 0; i < 4; i++) out[i] = static_cast<char>((r >> (8 * i)) & 0xFF);
}

// Span of the clock measurement, in milliseconds.
constexpr uint32_t kMeasureMs = 500;

} // namespace

void SYS_ReadCpuid() {
    CpuInfo& c = g_CpuInfo;
    std::memset(&c, 0, sizeof c);
    plat::CpuSource& src = plat::CurrentCpu();
    if (!src.HasCpuid()) return;
    c.cpuid = 1;

    const plat::CpuidRegs r0 = src.Cpuid(0);
    c.maxStd = r0.eax;
    PutRegister(c.vendor, r0.ebx);
    PutRegister(c.vendor + 4, r0.edx);
    PutRegister(c.vendor + 8, r0.ecx);

    if (c.maxStd >= 1) {
        const plat::CpuidRegs r1 = src.Cpuid(1);
        c.stepping = int32_t(r1.eax & 0xF);
        c.model = int32_t((r1.eax >> 4) & 0xF);
        c.family = int32_t((r1.eax >> 8) & 0xF);
        c.type = int32_t((r1.eax >> 12) & 0x3);
        c.fpu = Bit(r1.edx, 0);
        c.tsc = Bit(r1.edx, 4);
        c.msr = Bit(r1.edx, 5);
        c.cmov = Bit(r1.edx, 15);
        c.mmx = Bit(r1.edx, 23);
        c.sseInt = Bit(r1.edx, 25);
        c.sse = Bit(r1.edx, 25);
        c.sse2 = Bit(r1.edx, 26);
        c.sse3 = Bit(r1.ecx, 0);
    }

    c.maxExt = src.Cpuid(0x80000000u).eax;
    if (c.maxExt >= 0x80000001u) {
        const uint32_t edx = src.Cpuid(0x80000001u).edx;
        c.sseInt = Bit(edx, 22);
        c.now3dExt = Bit(edx, 30);
        c.now3d = Bit(edx, 31);
    }
    if (c.maxExt >= 0x80000004u) {
        for (uint32_t f = 0; f < 3; f++) {
            const plat::CpuidRegs r = src.Cpuid(0x80000002u + f);
            char* out = c.brand + 16 * f;
            PutRegister(out, r.eax);
            PutRegister(out + 4, r.ebx);
            PutRegister(out + 8, r.ecx);
            PutRegister(out + 12, r.edx);
        }
    }
}

void SYS_MeasureCpuClock() {
    if (!g_CpuInfo.tsc) return;
    plat::CpuSource& src = plat::CurrentCpu();
    const uint64_t t0 = src.ReadTsc();
    const uint32_t start = SYS_GetTime();
    // Wait in 1 ms sleeps rather than spinning; the counter spans the whole measured interval either way
    // (and a manual clock advances on sleep).
    while (uint32_t(SYS_GetTime() - start) < kMeasureMs) plat::Sleep(1);
    const uint64_t t1 = src.ReadTsc();
    g_CpuInfo.clockMHz = static_cast<int32_t>(static_cast<uint32_t>(t1 - t0) / 500000u);
}

namespace {

// The clock measurement that start-up leaves running: the counter and the time when it began.
struct RunningMeasure {
    bool running = false;
    uint64_t tsc = 0;
    uint32_t ms = 0;
};
RunningMeasure g_measure;

// Shortest span a running measurement is cut at; the counter runs at a fixed rate, so a tenth of a second
// gives the clock to well within a percent.
constexpr uint32_t kShortestMeasureMs = 100;

} // namespace

void SYS_StartCpuDetection() {
    SYS_ReadCpuid();
    g_measure = RunningMeasure{};
    if (!g_CpuInfo.tsc) return;
    g_measure.running = true;
    g_measure.tsc = plat::CurrentCpu().ReadTsc();
    g_measure.ms = SYS_GetTime();
}

int32_t SYS_CpuClockMHz() {
    if (g_measure.running) {
        g_measure.running = false;
        while (uint32_t(SYS_GetTime() - g_measure.ms) < kShortestMeasureMs) plat::Sleep(1);
        const uint64_t ticks = plat::CurrentCpu().ReadTsc() - g_measure.tsc;
        const uint32_t ms = SYS_GetTime() - g_measure.ms;
        // What the counter gains over the full span, taken in its low 32 bits as a full measurement is.
        const uint64_t full = ticks * kMeasureMs / ms;
        g_CpuInfo.clockMHz = static_cast<int32_t>(static_cast<uint32_t>(full) / 500000u);
    }
    return g_CpuInfo.clockMHz;
}

void SYS_FinishCpuDetection() {
    SYS_CpuClockMHz();
    SYS_ReportCpu();
}

void SYS_DetectCpu() {
    g_measure.running = false;
    SYS_ReadCpuid();
    SYS_MeasureCpuClock();
    SYS_ReportCpu();
}

void SYS_ReportCpu() {
    const CpuInfo& c = g_CpuInfo;
    DBG_Print("VenderID  %s\n", c.vendor);
    DBG_Print("CpuName   %s\n", c.brand);
    DBG_Print("TypeID %d, FamilyID %d, ModelID %d, SteppingID %d\n", c.type, c.family, c.model, c.stepping);
    DBG_Print("CpuClock %dMHz\n", c.clockMHz);
    DBG_Print("\n");
    DBG_Print("CPUID       %d\n", c.cpuid);
    DBG_Print("CPUIDMax    %x\n", c.maxStd);
    DBG_Print("CPUIDExtMax %x\n", c.maxExt);
    DBG_Print("FPU    %d\n", c.fpu);
    DBG_Print("TSC    %d\n", c.tsc);
    DBG_Print("MSR    %d\n", c.msr);
    DBG_Print("CMOV   %d\n", c.cmov);
    DBG_Print("MMX    %d\n", c.mmx);
    DBG_Print("3DNow! %d\n", c.now3d);
    DBG_Print("SSE_INT    %d\n", c.sseInt);
    DBG_Print("SSE_FP     %d\n", c.sse);
    DBG_Print("3DNow! Ext %d\n", c.now3dExt);
    DBG_Print("FCMOV      %d\n", (c.fpu && c.cmov) ? 1 : 0);
}

void SYS_ResetCpuForTests() {
    g_CpuInfo = CpuInfo{};
    g_measure = RunningMeasure{};
}

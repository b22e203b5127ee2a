/*
 * Answers CPUID and time-stamp reads from the installed source or, with none, from the machine,
 * using the x86 instructions only where they are compiled in.
 */
#include "platform/system/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define ORR_HAVE_CPUID 1
#else
#define ORR_HAVE_CPUID 0
#endif

namespace plat {
namespace {

class MachineCpu : public CpuSource {
  public:
    bool HasCpuid() override { return ORR_HAVE_CPUID != 0; }
    CpuidRegs Cpuid(uint32_t function) override {
        CpuidRegs r;
#if ORR_HAVE_CPUID
        unsigned a = 0, b = 0, c = 0, d = 0;
        // Some functions also select by ECX, so it is set to 0 rather than left to chance.
        __cpuid_count(function, 0, a, b, c, d);
        r.eax = a;
        r.ebx = b;
        r.ecx = c;
        r.edx = d;
#else
        (void)function;
#endif
        return r;
    }
    uint64_t ReadTsc() override {
#if ORR_HAVE_CPUID
        return __rdtsc();
#else
        return 0;
#endif
    }
};

std::atomic<CpuSource*> g_source{nullptr};

} // namespace

CpuSource& HostCpu() {
    static MachineCpu cpu;
    return cpu;
}

CpuSource& CurrentCpu() {
    // One load serves both the test and the use, so a concurrent SetCpuSource cannot turn the
    // pointer null in between.
    CpuSource* s = g_source.load(std::memory_order_acquire);
    return s ? *s : HostCpu();
}

CpuSource* SetCpuSource(CpuSource* source) {
    return g_source.exchange(source, std::memory_order_acq_rel);
}

} // namespace plat

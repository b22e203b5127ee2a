// Processor identification (CPUID) and the time-stamp counter, behind a replaceable source so tests can
// describe any processor. On x86-64 the host source uses the compiler's <cpuid.h>; elsewhere it reports no
// CPUID and a counter of 0.
#pragma once

#include <cstdint>

namespace plat {

struct CpuidRegs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

class CpuSource {
  public:
    virtual ~CpuSource() = default;
    // Whether the CPUID instruction exists.
    virtual bool HasCpuid() = 0;
    // Registers after CPUID with the given function number (sub-function 0). Zeros without CPUID.
    virtual CpuidRegs Cpuid(uint32_t function) = 0;
    // The time-stamp counter (0 without one).
    virtual uint64_t ReadTsc() = 0;
};

// The machine's own processor.
CpuSource& HostCpu();
// The source callers use: the installed one, else the host's.
CpuSource& CurrentCpu();
// Installs a source (nullptr restores the host); returns the one installed before (nullptr for the host).
CpuSource* SetCpuSource(CpuSource* source);

class ScopedCpuSource {
  public:
    explicit ScopedCpuSource(CpuSource* source) : previous_(SetCpuSource(source)) {}
    ~ScopedCpuSource() { SetCpuSource(previous_); }
    ScopedCpuSource(const ScopedCpuSource&) = delete;
    ScopedCpuSource& operator=(const ScopedCpuSource&) = delete;

  private:
    CpuSource* previous_;
};

} // namespace plat

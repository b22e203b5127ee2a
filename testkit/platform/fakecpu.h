// A processor made up by a test: CPUID answers from a table, a time-stamp counter that the test drives.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "platform/system/cpu.h"

namespace tk {

class FakeCpu : public plat::CpuSource {
  public:
    // A processor without CPUID (every answer 0, counter 0).
    FakeCpu() = default;

    bool HasCpuid() override { return hasCpuid_; }
    plat::CpuidRegs Cpuid(uint32_t function) override;
    uint64_t ReadTsc() override;

    // Sets a raw answer (turns CPUID on).
    void SetLeaf(uint32_t function, plat::CpuidRegs regs);

    // Builders over the table (each turns CPUID on and keeps the other fields):
    // function 0: highest standard function and the 12-byte vendor text (EBX, EDX, ECX).
    void SetVendor(std::string_view vendor12, uint32_t maxStandard = 1);
    // function 1: EAX from type, family, model, stepping; EDX and ECX as given.
    void SetSignature(uint32_t type, uint32_t family, uint32_t model, uint32_t stepping);
    void SetFeatures(uint32_t edx1, uint32_t ecx1);
    // 0x80000000 and 0x80000001 (EDX), and the 48-byte brand text over 0x80000002..4 (maxExtended set to
    // 0x80000004 when a brand is given).
    void SetExtended(uint32_t maxExtended, uint32_t edxExt1);
    void SetBrand(std::string_view brand48);

    // Counter: starts at start and advances by perRead on each reading; with ticksPerMs non-zero it instead
    // follows the current clock (start + NowMs * ticksPerMs).
    void SetTsc(uint64_t start, uint64_t perRead = 0) {
        tsc_ = start;
        perRead_ = perRead;
    }
    void TieTscToClock(uint64_t start, uint64_t ticksPerMs) {
        tsc_ = start;
        ticksPerMs_ = ticksPerMs;
    }

  private:
    bool hasCpuid_ = false;
    std::map<uint32_t, plat::CpuidRegs> leaves_;
    uint64_t tsc_ = 0;
    uint64_t perRead_ = 0;
    uint64_t ticksPerMs_ = 0;
};

} // namespace tk

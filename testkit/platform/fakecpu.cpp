/*
 * Answers CPUID from a map of register sets and runs a made-up time-stamp counter. The setters
 * edit shared entries in place, so calls add up and the later one wins where two write the same
 * register. SetExtended replaces the highest extended function while SetBrand only raises it, so
 * the brand goes last.
 */
#include "testkit/platform/fakecpu.h"

#include <cstring>

#include "platform/system/clock.h"

namespace tk {
namespace {
uint32_t Word(std::string_view text, size_t at) {
    // Bytes past the end of the text stay zero, so a short vendor or brand is zero-padded. The
    // first character lands in the low byte: "Genu" gives 0x756E6547.
    uint8_t b[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i)
        if (at + i < text.size()) b[i] = static_cast<uint8_t>(text[at + i]);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
} // namespace

plat::CpuidRegs FakeCpu::Cpuid(uint32_t function) {
    if (!hasCpuid_) return {};
    auto it = leaves_.find(function);
    return it == leaves_.end() ? plat::CpuidRegs{} : it->second;
}

uint64_t FakeCpu::ReadTsc() {
    if (ticksPerMs_) return tsc_ + static_cast<uint64_t>(plat::NowMs()) * ticksPerMs_;
    // Returns the value before the step: start 100 and step 10 read as 100, 110, 120.
    uint64_t v = tsc_;
    tsc_ += perRead_;
    return v;
}

void FakeCpu::SetLeaf(uint32_t function, plat::CpuidRegs regs) {
    hasCpuid_ = true;
    leaves_[function] = regs;
}

void FakeCpu::SetVendor(std::string_view vendor12, uint32_t maxStandard) {
    hasCpuid_ = true;
    plat::CpuidRegs& r = leaves_[0];
    r.eax = maxStandard;
    r.ebx = Word(vendor12, 0);
    r.edx = Word(vendor12, 4);
    r.ecx = Word(vendor12, 8);
}

void FakeCpu::SetSignature(uint32_t type, uint32_t family, uint32_t model, uint32_t stepping) {
    hasCpuid_ = true;
    // Family 6, model 7, stepping 3 give 0x673; higher bits of each argument are dropped.
    leaves_[1].eax = (stepping & 0xF) | ((model & 0xF) << 4) | ((family & 0xF) << 8) | ((type & 0x3) << 12);
}

void FakeCpu::SetFeatures(uint32_t edx1, uint32_t ecx1) {
    hasCpuid_ = true;
    leaves_[1].edx = edx1;
    leaves_[1].ecx = ecx1;
}

void FakeCpu::SetExtended(uint32_t maxExtended, uint32_t edxExt1) {
    hasCpuid_ = true;
    leaves_[0x80000000u].eax = maxExtended;
    leaves_[0x80000001u].edx = edxExt1;
}

void FakeCpu::SetBrand(std::string_view brand48) {
    hasCpuid_ = true;
    if (leaves_[0x80000000u].eax < 0x80000004u) leaves_[0x80000000u].eax = 0x80000004u;
    for (uint32_t k = 0; k < 3; ++k) {
        plat::CpuidRegs& r = leaves_[0x80000002u + k];
        r.eax = Word(brand48, k * 16 + 0);
        r.ebx = Word(brand48, k * 16 + 4);
        r.ecx = Word(brand48, k * 16 + 8);
        r.edx = Word(brand48, k * 16 + 12);
    }
}

} // namespace tk

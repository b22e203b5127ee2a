// Sets the processor description's MMX flag, which selects the packed paths of the blitters onto 32-bit
// targets and of the primitives, for the lifetime of the object.
#pragma once

#include <cstdint>

#include "engine/shell/services/cpu.h"

namespace tk {

class ScopedMmx {
  public:
    explicit ScopedMmx(bool on) : saved_(g_CpuInfo.mmx) { g_CpuInfo.mmx = on ? 1 : 0; }
    ~ScopedMmx() { g_CpuInfo.mmx = saved_; }
    ScopedMmx(const ScopedMmx&) = delete;
    ScopedMmx& operator=(const ScopedMmx&) = delete;

  private:
    int32_t saved_;
};

} // namespace tk

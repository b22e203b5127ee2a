// A module laid out as the scene records are: its record is defined in one object file (trf_records.cpp) and
// its reset in another (trf_reset.cpp) that no code calls. Both sit in a static library of their own.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

extern int32_t TrfValue;

// Tests: TrfValue back to 0.
SYS_TEST_RESET(SYS_RESET_SERVICES + 99, TRF_ResetForTests);

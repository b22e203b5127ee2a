// Message window state the shell reads.
#pragma once

#include <cstdint>

// 1 while message skipping is in force, else 0.
int32_t MES_IsSkipping();

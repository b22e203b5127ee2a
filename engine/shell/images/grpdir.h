// The graphics data folder in which pictures are looked up.
#pragma once

#include "engine/shell/services/test_reset.h"

void IMG_SetGrpDir(const char* name);
const char* IMG_GetGrpDir();
// Tests: the folder a new game looks in, "grp".
SYS_TEST_RESET(SYS_RESET_IMAGES, IMG_ResetGrpDirForTests);

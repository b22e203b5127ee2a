// The graphics data folder in which pictures are looked up.
#pragma once

void IMG_SetGrpDir(const char* name);
const char* IMG_GetGrpDir();

// The graphics data folder.
#include "engine/shell/images/grpdir.h"

#include <string>

#include "engine/shell/services/trace.h"

namespace {
std::string g_grpDir;
}

void IMG_SetGrpDir(const char* name) {
    APP_Trace("IMG_SetGrpDir");
    g_grpDir = name ? name : "";
}
// The pointer refers to g_grpDir's own storage, so a later IMG_SetGrpDir may invalidate it; copy
// the text to keep it.
const char* IMG_GetGrpDir() {
    return g_grpDir.c_str();
}
void IMG_ResetGrpDirForTests() {
    IMG_SetGrpDir("grp");
}

// Stand-in until the image files and tone curves land: the graphics folder is only remembered.
#include <string>

#include "engine/shell/grpdir.h"
#include "engine/shell/trace.h"

namespace {
std::string g_grpDir;
}

void IMG_SetGrpDir(const char* name) {
    APP_Trace("IMG_SetGrpDir");
    g_grpDir = name ? name : "";
}
const char* IMG_GetGrpDir() {
    return g_grpDir.c_str();
}

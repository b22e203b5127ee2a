// The movie layers' folder.
#include <string>

#include "engine/display/manager/dsp_avi.h"
#include "engine/shell/services/trace.h"

namespace {
std::string g_movieFolder;
}

void DSP_SetMovieFolder(const char* folder) {
    APP_Trace("DSP_SetMovieFolder");
    g_movieFolder = folder ? folder : "";
}
const char* DSP_GetMovieFolder() {
    return g_movieFolder.c_str();
}

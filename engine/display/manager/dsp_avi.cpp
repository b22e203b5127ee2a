// Stand-in until the movie layers and the animation control land: the movie folder is only remembered and
// the per-frame animation step does nothing.
#include <string>

#include "engine/display/manager/dsp.h"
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

void DSP_SetAnimeLevel(int32_t) {}
void DSP_UpdateAnimeAll(int32_t, int32_t) {}

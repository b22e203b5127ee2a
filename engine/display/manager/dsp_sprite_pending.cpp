// Replaced by the sprite files and sprite areas.
#include <cstring>
#include <strings.h>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_sprite.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/trace.h"

// Until then an area is only marked loaded: a load succeeds when its file exists in the graphics folder (or
// is a ".bmp" picture) and keeps an empty area, a copy marks dst loaded when src is (the brightness and tone
// are not applied to an empty area), and sprite graphics draw nothing.
namespace {
uint8_t Loaded[DSP_SPRITE_AREAS];

bool InRange(int32_t area) {
    return area >= 0 && area < DSP_SPRITE_AREAS;
}
bool IsBmpName(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".bmp") == 0;
}
} // namespace

int32_t DSP_LoadSprite(int32_t area, const char* name, int32_t, const char*, int32_t) {
    if (!InRange(area) || name == nullptr) return 0;
    Loaded[area] = 0;
    if (!IsBmpName(name) && !FIL_DataExists(IMG_GetGrpDir(), name)) return 0;
    Loaded[area] = 1;
    return 1;
}
void DSP_CopySprite(int32_t dst, int32_t src, const char*, int32_t, int32_t, int32_t, int32_t) {
    if (!InRange(dst) || !InRange(src)) return;
    Loaded[dst] = Loaded[src];
}
void DSP_ResetSprite(int32_t area) {
    if (InRange(area)) Loaded[area] = 0;
}
int32_t DSP_IsSprite(int32_t area) {
    return InRange(area) ? Loaded[area] : 0;
}
void DSP_ResetSpriteAll() {
    APP_Trace("DSP_ResetSpriteAll");
    for (int32_t a = 0; a < DSP_SPRITE_AREAS; ++a) DSP_ResetSprite(a);
}

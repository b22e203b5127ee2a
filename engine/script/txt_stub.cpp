// Stand-in until the text renderer lands: nothing is drawn and every text measures 0 x 0; stripping the
// tags copies the text as it is.
#include <cstring>

#include "engine/script/txt.h"

int32_t TXT_DrawText(void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t* outW,
                     int32_t* outH, const ClipBox*, int32_t, const char*, int32_t, int32_t, int32_t, int32_t,
                     int32_t, int32_t, int32_t, int32_t, int32_t) {
    if (outW) *outW = 0;
    if (outH) *outH = 0;
    return 0;
}

void TXT_StripTags(const char* text, char* out) {
    if (!out) return;
    if (!text) {
        *out = 0;
        return;
    }
    std::memmove(out, text, std::strlen(text) + 1);
}

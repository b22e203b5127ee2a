// The tagged text renderer's entry points that the display manager's text records call.
#pragma once

#include <cstdint>

#include "engine/display/clip.h"

// Lays a tagged text out (an outline pass with the effect, then the plain pass) and draws it into target (an
// image record of `bpp` bits), or only measures it when target is null. Writes the laid-out width and height
// to *outW and *outH; returns the second pass's result.
int32_t TXT_DrawText(void* target, int32_t bpp, int32_t x, int32_t y, int32_t columns, int32_t rows,
                     int32_t charGap, int32_t lineGap, int32_t* outW, int32_t* outH, const ClipBox* clip,
                     int32_t font, const char* text, int32_t style, int32_t shownLength, int32_t solidLength,
                     int32_t r, int32_t g, int32_t b, int32_t alpha, int32_t effect, int32_t last);
// Writes the text without its markup tags into out (which holds at least as many bytes as text).
void TXT_StripTags(const char* text, char* out);

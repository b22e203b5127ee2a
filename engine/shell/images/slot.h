// An image slot: one picture in one of the four record formats, with its place inside a larger logical
// picture. The slot operations of the display manager build on this record; the file loader fills it.
#pragma once

#include <cstdint>

#include "engine/shell/images/img.h"

// Slot formats.
constexpr int32_t IMG_FORMAT_B = 0; // 8-bit palette
constexpr int32_t IMG_FORMAT_H = 1; // 16-bit
constexpr int32_t IMG_FORMAT_F = 2; // 24-bit
constexpr int32_t IMG_FORMAT_T = 3; // 32-bit

struct BmpSlot {
    int32_t used = 0;   // 1 when the slot holds an image
    int32_t format = 0; // IMG_FORMAT_*
    int32_t alpha = 0;  // 1 when the image carries alpha (a plane for B and H, the fourth byte for T)
    int32_t trimX = 0;  // place of the stored image inside the logical picture
    int32_t trimY = 0;
    int32_t logicalW = 0; // size of the logical picture
    int32_t logicalH = 0;
    BmpT t; // the image when the format is 3
    BmpF f; // 2
    BmpH h; // 1
    BmpB b; // 0
};

// Frees every record of the slot (a borrowed record is detached) and clears its fields.
inline void IMG_ClearSlot(BmpSlot* s) {
    IMG_FreeT(&s->t);
    IMG_FreeF(&s->f);
    IMG_FreeH(&s->h);
    IMG_FreeB(&s->b);
    s->used = s->format = s->alpha = 0;
    s->trimX = s->trimY = s->logicalW = s->logicalH = 0;
}

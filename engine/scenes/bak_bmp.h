// SetBmp slots (32 script-placed pictures, graphics 523-554) and the four AVI layers.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

constexpr int SETBMP_SLOTS = 32;
constexpr int SETBMP_BYTES = 132; // one slot in the save block
constexpr int AVI_LAYERS = 4;

// SetBmpSlot.kind
constexpr uint8_t BAK_BMP_PICTURE = 0;
constexpr uint8_t BAK_BMP_ANIMATION = 10;

// A script-placed picture or animation, in the field order of its saved form.
struct SetBmpSlot {
    char name[32] = {};
    int32_t toneKind = 0; // 0 the background's colour effect, 1 the characters' tone, else toneName
    char toneName[32] = {};
    char folder[8] = {}; // "grp" when none was given
    uint8_t used = 0, visible = 0;
    uint8_t kind = BAK_BMP_PICTURE; // BAK_BMP_PICTURE or BAK_BMP_ANIMATION
    uint8_t pad0 = 0;
    int32_t mode = 0;  // draw mode low 16 bits, level high 16 bits
    int32_t flips = 0; // 0x10 left-right, 0x20 upside down
    int16_t toneLevel = 0;
    uint8_t grey = 0;
    uint8_t r = 0, g = 0, b = 0; // 128, 128, 128 once in use
    uint8_t format = 0;          // 0 8-bit palette, 1 16-bit, 2 24-bit, 3 32-bit
    uint8_t loops = 0;
    uint8_t layer = 0;
    uint8_t pad1[3] = {};
    int32_t key = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;
    int16_t sx = 0, sy = 0, sw = 0, sh = 0;
    int16_t zoom = 0; // 1/256 steps, 0 = none
    int16_t pad2 = 0;
    int16_t zoomX = 0, zoomY = 0;
    int32_t animeLink = 0;
};
struct AviLayer {
    int32_t used = 0;
    int32_t slot = 0;
    int32_t playing = 0; // what the display manager last reported
    int32_t unused[4] = {};
};
extern SetBmpSlot SetBmpSlots[SETBMP_SLOTS];
extern AviLayer AviLayers[AVI_LAYERS];

void BAK_SetBmp(int32_t slot, int32_t format, const char* name, int32_t layer, int32_t key, int32_t toneKind,
                const char* toneName, int32_t level, int32_t grey, const char* folder);
void BAK_SetBmpAnime(int32_t slot, int32_t format, const char* name, int32_t loops, int32_t layer,
                     int32_t key);
void BAK_ResetBmp(int32_t slot);
int32_t BAK_IsBmpAnimeDone(int32_t slot);
void BAK_SetBmpDisp(int32_t slot, int32_t on);
void BAK_SetBmpLayer(int32_t slot, int32_t layer);
void BAK_SetBmpParam(int32_t slot, int32_t modeWord);
void BAK_SetBmpRevParam(int32_t slot, int32_t flags);
void BAK_SetBmpBright(int32_t slot, int32_t r, int32_t g, int32_t b);
void BAK_SetBmpMove(int32_t slot, int32_t x, int32_t y);
void BAK_SetBmpPos(int32_t slot, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h);
void BAK_SetBmpZoom(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h);
void BAK_SetBmpZoom2(int32_t slot, int32_t cx, int32_t cy, int32_t zoom);
// record: a saved slot record as stored in the snapshot (SETBMP_BYTES bytes). The slot is reset first; a
// record not in use, of another kind than the two, or one the reader rejects leaves it free.
void BAK_RestoreBmpSlot(int32_t slot, const uint8_t* record);
// Frees every slot still in use, each with the warning "SetBmpの解除し忘れ(%d)%s" (slot, file name).
void BAK_ReleaseLeftBmps();
void BAK_SetAvi(int32_t channel, int32_t slot, int32_t width, int32_t height, const char* name);
void BAK_ResetAvi(int32_t channel);
int32_t BAK_IsAviDone(int32_t channel);

// The saved form of one slot, field by field, little-endian. The writer writes the animation link as held
// and zeros in the padding; the reader fills every field but the link (0) and returns 1 when the record is
// one a slot can hold (its three names zero-terminated inside their fields, format 0-3, layer 0-63), else 0.
void BAK_WriteBmpRecord(const SetBmpSlot& slot, uint8_t out[SETBMP_BYTES]);
int32_t BAK_ReadBmpRecord(const uint8_t in[SETBMP_BYTES], SetBmpSlot& slot);

// Tests: every overlay picture slot and AVI layer at its start value.
SYS_TEST_RESET(SYS_RESET_STORY + 5, BAK_ResetBmpForTests);

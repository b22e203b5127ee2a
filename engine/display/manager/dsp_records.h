// The display registries' records: graphics, texts and debug items, with the registry sizes.
#pragma once

#include <cstdint>

#include "engine/display/clip.h"

constexpr int32_t DSP_LAYERS = 64;
constexpr int32_t DSP_GRAPHICS = 768;
constexpr int32_t DSP_TEXTS = 128;
constexpr int32_t DSP_BMPS = 256;
constexpr int32_t DSP_DEBUG_ITEMS = 32;
constexpr int32_t DSP_TEXT_BUFFER = 1024;
constexpr int32_t DSP_DEBUG_TEXT = 32;

// The screen the engine composes: the screen image and the screen clip box have this size.
constexpr int32_t DSP_SCREEN_W = 800;
constexpr int32_t DSP_SCREEN_H = 600;

// GraphicKind.
constexpr uint8_t DSP_KIND_IMAGE = 0;
constexpr uint8_t DSP_KIND_SPRITE = 1;
constexpr uint8_t DSP_KIND_NUMBER = 2;
constexpr uint8_t DSP_KIND_STRING = 3;
constexpr uint8_t DSP_KIND_FLAT = 4;
constexpr uint8_t DSP_KIND_VGRAD = 5;
constexpr uint8_t DSP_KIND_CORNERS = 6;

// DrawKind of image graphics.
constexpr uint8_t DSP_DRAW_PLAIN = 0;
constexpr uint8_t DSP_DRAW_SCALED = 1;
constexpr uint8_t DSP_DRAW_QUAD = 2;

// PrimKind of primitives.
constexpr uint8_t DSP_PRIM_RECT = 0;
constexpr uint8_t DSP_PRIM_RECT1 = 1;
constexpr uint8_t DSP_PRIM_QUAD = 2;
constexpr uint8_t DSP_PRIM_TRI = 3;
constexpr uint8_t DSP_PRIM_LINE = 4;
constexpr uint8_t DSP_PRIM_FRAME = 5;
constexpr uint8_t DSP_PRIM_NOP = 7;

struct DspPoint16 {
    int16_t x, y;
};

struct DspRgb {
    uint8_t r, g, b;
};

// One registered graphic. All fields 0 is a free graphic; positions, sizes and corners are stored
// truncated to 16 bits.
struct DspGraphic {
    uint8_t used;
    uint8_t visible;
    uint8_t layer;
    uint8_t kind;
    uint8_t drawKind; // DrawKind, or PrimKind for primitives
    uint8_t slot;     // image slot; sprite area of a sprite graphic
    uint8_t maskMode; // 0 one image, 1 a second image, 2 a second and a third image
    uint8_t slot2;
    uint8_t slot3;
    int16_t anime; // AnimeControl index + 1, 0 none
    DspRgb colour[4];
    uint8_t ownBright;
    int32_t mode;   // draw mode low 16 bits, level high 16 bits
    int32_t paramA; // two-image mode low, progress high
    int32_t paramB; // softness low
    int32_t flags;  // 0x10 mirror left-right, 0x20 upside down
    int32_t key;    // colour key; line thickness of a frame primitive
    DspPoint16 corner[4];
    int16_t width, height;
    DspPoint16 src[4];
    int16_t srcWidth, srcHeight;
    int16_t src2Width, src2Height;
    int16_t zoom;
    int16_t zoomCx, zoomCy;
    int16_t pendingShow;
    char* string;     // own copy of a string graphic's text
    ClipBox* clip;    // null: the screen clip box
    int16_t clipLink; // sprite graphic number + 1, 0 none
};

// One registered text; the buffer of DSP_TEXT_BUFFER bytes is owned by the record.
struct DspText {
    uint8_t used;
    uint8_t visible;
    uint8_t layer;
    uint8_t font;
    char* buffer;
    uint8_t style;
    uint8_t ownColour;
    int16_t alpha;
    uint8_t effect;
    int16_t length;
    int16_t x, y;
    int16_t columns, rows;
    int16_t charGap, lineGap;
    int32_t extentW, extentH; // where the last draw ended (x, y)
    int16_t solidLength;
    int16_t pendingShow;
    ClipBox* clip;
};

// A number or a short string in the debug font, drawn after all layers.
struct DebugItem {
    int32_t used;
    int32_t visible;
    int32_t x, y;
    int32_t isString;
    int32_t value;
    char text[DSP_DEBUG_TEXT];
    int32_t mode;
};

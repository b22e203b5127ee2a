// The graphics registry: start-up and resets of every display registry, the five creators, the setters and
// getters of a graphic, and the display-wide brightness and shake.
#include <algorithm>
#include <cstring>

#include "engine/blit/ripple.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/display/manager/dsp_state.h"
#include "engine/display/tables.h"
#include "engine/shell/images/bmpanime.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"

namespace dsp {
// One State serves the whole module: creators and setters write its records and the renderer in
// dsp_render.cpp reads them once a frame. Being local to the function, it is built on the first
// call, so code that runs before main can use it too.
State& S() {
    static State state;
    return state;
}
} // namespace dsp

using dsp::GraphicOk;
using dsp::S;

namespace {

constexpr const char* kZoomBelowZero = "０％以下にズームできません";

// Null for a number GraphicOk refuses, which turns the setters into no-ops and lets the value
// getters answer 0. It does not look at `used`, so a setter also writes to a free graphic.
DspGraphic* G(int32_t g) {
    return GraphicOk(g) ? &S().graphics[g] : nullptr;
}

// Keeps the low 16 bits, so 65541 becomes 5 and 40000 becomes -25536. Going through unsigned types
// makes the cut explicit instead of clamping.
int16_t T16(int32_t v) {
    return int16_t(uint16_t(uint32_t(v)));
}

// The result belongs to the record and is released with delete[] by DSP_ResetGraphic or
// DSP_SetGraphicString. Null gives an empty string, and the zero-filled buffer already holds the
// terminator that memcpy leaves out.
char* CopyString(const char* s) {
    const size_t n = s ? std::strlen(s) : 0;
    char* copy = new char[n + 1]();
    if (n) std::memcpy(copy, s, n);
    return copy;
}

// The slot's logical size, 0, 0 for a slot outside the registry.
void LogicalSize(int32_t slot, int32_t* w, int32_t* h) {
    *w = *h = 0;
    DSP_GetBmpSize(slot, w, h);
}

// What every creator sets.
void CreatorCommon(DspGraphic* g, int32_t layer, int32_t visible) {
    // Fields not named here keep what the record held, so a creator that wants a clean record has
    // to call DSP_ResetGraphic before this.
    g->used = 1;
    g->visible = uint8_t(visible);
    g->layer = uint8_t(layer);
    // 128 is the neutral level: with the display-wide brightness also at 128, DSP_CombineBright
    // gives 128 back.
    g->colour[0] = {128, 128, 128};
    g->ownBright = 0;
    g->mode = 0;
    g->corner[0] = {0, 0};
    g->pendingShow = 0;
    // Without a box of its own the graphic is clipped to the screen box when it is drawn.
    g->clip = nullptr;
}

uint8_t Limit255(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

} // namespace

// The live record, not a copy; the drawers in dsp_render.cpp reach their graphic through this.
DspGraphic* DSP_GraphicRecord(int32_t graphic) {
    return G(graphic);
}

// ---- start-up and resets ----------------------------------------------------------------------------

void DSP_Init(int32_t graphics, int32_t texts, int32_t bmps, int32_t layers) {
    APP_Trace("DSP_Init");
    // The counts are compared with the fixed registry sizes for the warnings and size nothing. A
    // count equal to the limit already warns: 768 graphics do, 767 do not.
    if (layers >= DSP_LAYERS) DBG_Warning(0, "レイヤーの数が多すぎます");
    if (graphics >= DSP_GRAPHICS) DBG_Warning(0, "登録グラフィックの数が多すぎます");
    if (texts >= DSP_TEXTS) DBG_Warning(0, "登録テキストの数が多すぎます");
    if (bmps >= DSP_BMPS) DBG_Warning(0, "登録BMPの数が多すぎます");
    DSP_ResetAll();
    IMG_InitBmpAnime();
    // The ring wave gets the screen size and its centre, 400, 300.
    DRW_InitRingWave(DSP_SCREEN_W, DSP_SCREEN_H, DSP_SCREEN_W / 2, DSP_SCREEN_H / 2);
}

// Debug items, shake, render slot and capture request are not reset here directly;
// DSP_ResetModuleForTests does that as well.
void DSP_ResetAll() {
    APP_Trace("DSP_ResetAll");
    DSP_ResetAviAll();
    // Graphics go before the sprites, so their animation controls are freed before
    // DSP_ResetSpriteAll runs.
    DSP_ResetGraphicAll();
    DSP_ResetTextAll();
    DSP_ResetBmpAll();
    DSP_ResetBmpAnimeAll();
    DSP_ResetSpriteAll();
    IMG_CloseAllBmpAnime();
    DSP_SetGlobalBright(128, 128, 128);
}

void DSP_ResetGraphicAll() {
    APP_Trace("DSP_ResetGraphicAll");
    for (int32_t i = 0; i < DSP_GRAPHICS; ++i) DSP_ResetGraphic(i);
}

// Goes further than DSP_ResetAll, so that one test leaves nothing for the next: it also covers
// Xvid movies, animation controls, debug items, clip boxes, shake, the render and capture slots
// and the dump count.
void DSP_ResetModuleForTests() {
    DSP_ResetAviAll();
    for (int32_t i = 0; i < DSP_XVID_SLOTS; ++i) DSP_ResetXvidMovie(i);
    DSP_ResetGraphicAll();
    // Comes after the graphics, because DSP_ResetGraphic frees the control its graphic holds; the
    // other way round it would free a number already released.
    DSP_FreeAnimeControlAll();
    DSP_ResetBmpAnimeAll();
    DSP_ResetSpriteAll();
    IMG_CloseAllBmpAnime();
    DSP_ResetTextAll();
    for (int32_t i = 0; i < DSP_DEBUG_ITEMS; ++i) DSP_ResetDebugItem(i);
    DSP_ResetBmpAll();
    dsp::State& s = S();
    // The screen slot refers to the pixels of the last frame's target, which may be gone by the
    // next test.
    dsp::ClearSlot(&s.screenSlot);
    for (ClipBox& c : s.graphicClips) c = {0, 0, 0, 0};
    for (ClipBox& c : s.textClips) c = {0, 0, 0, 0};
    s.brightR = s.brightG = s.brightB = 128;
    s.shakeX = s.shakeY = 0;
    // -1 makes DSP_RenderFrame draw into the target it is given.
    s.renderSlot = -1;
    s.captureSlot = -1;
    s.capturePending = 0;
    s.dumpCount = 0;
}

// ---- creators ---------------------------------------------------------------------------------------

void DSP_ResetGraphic(int32_t graphic) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // The field holds the control's index plus 1, so that an all-zero record means no control:
    // control 4 is stored as 5.
    if (g->anime) DSP_FreeAnimeControl(g->anime - 1);
    // The text is the record's own copy and must go before the record is cleared, or its pointer
    // would be lost.
    delete[] g->string;
    *g = DspGraphic{};
}

void DSP_SetAnimeGraphic(int32_t graphic, int32_t area, int32_t animation, int32_t layer, int32_t visible,
                         int32_t loop, int32_t repeat, int32_t param) {
    if (!GraphicOk(graphic)) return;
    // Frees the control and text of the graphic that was here before. It has to come before
    // CreatorCommon, because it clears `used` as well.
    DSP_ResetGraphic(graphic);
    DspGraphic* g = G(graphic);
    CreatorCommon(g, layer, visible);
    g->kind = DSP_KIND_SPRITE;
    g->drawKind = 0;
    g->slot = uint8_t(area);
    // A result of -1 would be stored as 0, which the rest of the code reads as no control.
    g->anime = T16(DSP_CreateAnimeControl(area, animation, 1, loop, repeat, param) + 1);
}

// The drawn and source sizes are taken from the slot at this moment. Loading another image into
// the slot later does not change them; DSP_SetGraphicPosFull measures again.
void DSP_SetBmpGraphic(int32_t graphic, int32_t slot, int32_t layer, int32_t visible, int32_t key) {
    if (!GraphicOk(graphic)) return;
    DSP_ResetGraphic(graphic);
    DspGraphic* g = G(graphic);
    CreatorCommon(g, layer, visible);
    g->kind = DSP_KIND_IMAGE;
    g->drawKind = DSP_DRAW_PLAIN;
    g->slot = uint8_t(slot);
    g->key = key;
    int32_t w, h;
    LogicalSize(slot, &w, &h);
    g->src[0] = {0, 0};
    g->width = g->srcWidth = T16(w);
    g->height = g->srcHeight = T16(h);
}

// Unlike the other creators this one does not reset the record, so corners 1 to 3, colours 1 to 3
// and the gradient rows set earlier stay in place.
void DSP_SetPrimGraphic(int32_t graphic, int32_t kind, int32_t primKind, int32_t layer, int32_t visible) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    CreatorCommon(g, layer, visible);
    g->kind = uint8_t(kind);
    g->drawKind = uint8_t(primKind);
    // A frame reads its line thickness from the key field, so it starts one pixel thick.
    if (primKind == DSP_PRIM_FRAME) g->key = 1;
    // A rectangle or frame covers nothing until a size is set, for example with
    // DSP_SetGraphicDstRect.
    g->width = g->height = g->srcWidth = g->srcHeight = 0;
}

void DSP_SetNumberGraphic(int32_t graphic, int32_t slot, int32_t layer, int32_t visible, int32_t key,
                          int32_t value, int32_t digits) {
    if (!GraphicOk(graphic)) return;
    DSP_ResetGraphic(graphic);
    DspGraphic* g = G(graphic);
    CreatorCommon(g, layer, visible);
    g->kind = DSP_KIND_NUMBER;
    g->drawKind = 0;
    g->slot = uint8_t(slot);
    g->key = key;
    // Corner 1 is free in a number graphic, so it carries the value in x and the digit count in y.
    // A negative count asks for leading zeros: 42 with -5 is drawn as 00042.
    g->corner[1] = {T16(value), T16(digits)};
    int32_t w, h;
    LogicalSize(slot, &w, &h);
    g->src[0] = {0, 0};
    // The sizes are those of the whole digit strip. DSP_DrawNumberGraphic divides them by 10, so a
    // strip 640 wide has cells of 64.
    g->width = g->srcWidth = T16(w);
    g->height = g->srcHeight = T16(h);
}

void DSP_SetStringGraphic(int32_t graphic, int32_t slot, int32_t layer, int32_t visible, int32_t key,
                          const char* string) {
    if (!GraphicOk(graphic)) return;
    DSP_ResetGraphic(graphic);
    DspGraphic* g = G(graphic);
    CreatorCommon(g, layer, visible);
    g->kind = DSP_KIND_STRING;
    g->drawKind = 0;
    g->slot = uint8_t(slot);
    g->key = key;
    int32_t w, h;
    LogicalSize(slot, &w, &h);
    g->src[0] = {0, 0};
    // The font sheet has 16 columns and 4 rows. `width` is one cell and also the step between
    // characters, while `srcWidth` stays the whole sheet: a 256 by 128 sheet gives width 16,
    // srcWidth 256 and height 32.
    g->width = T16(w / 16);
    g->srcWidth = T16(w);
    g->height = g->srcHeight = T16(h / 4);
    // With its own copy the graphic does not depend on how long the caller keeps the string.
    g->string = CopyString(string);
}

// ---- setters ----------------------------------------------------------------------------------------

void DSP_SetGraphicNumber(int32_t graphic, int32_t value) {
    // The value shares its place with the x of corner 1, so on a quad or triangle this call moves
    // that corner.
    if (DspGraphic* g = G(graphic)) g->corner[1].x = T16(value);
}

void DSP_SetGraphicString(int32_t graphic, const char* string) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // The old copy is freed before the new string is read, so the argument must not point into
    // this record's own text.
    delete[] g->string;
    g->string = CopyString(string);
}

void DSP_SetGraphicMask(int32_t graphic, int32_t slot2, int32_t level, int32_t paramB) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->maskMode = 1;
    g->slot2 = uint8_t(slot2);
    // The low half is the two-image mode, the high half the progress, held to 0..256. Level 128
    // gives 128 * 65536 + 11 = 8388619.
    g->paramA = int32_t(uint32_t(11) | (uint32_t(std::clamp(level, 0, 256)) << 16));
    // The second image is read from its top left corner over the full size its slot has now.
    g->src[1] = {0, 0};
    int32_t w, h;
    LogicalSize(slot2, &w, &h);
    g->src2Width = T16(w);
    g->src2Height = T16(h);
    DSP_SetGraphicParamB(graphic, paramB);
}

// The third image goes to the blitter as the mask. The rectangle measured below is that of slot2,
// and paramB keeps its earlier value.
void DSP_SetGraphicMask2(int32_t graphic, int32_t slot2, int32_t slot3, int32_t level) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->maskMode = 2;
    g->slot2 = uint8_t(slot2);
    g->slot3 = uint8_t(slot3);
    g->paramA = int32_t(uint32_t(11) | (uint32_t(std::clamp(level, 0, 256)) << 16));
    g->src[1] = {0, 0};
    int32_t w, h;
    LogicalSize(slot2, &w, &h);
    g->src2Width = T16(w);
    g->src2Height = T16(h);
}

void DSP_ResetGraphicMask(int32_t graphic) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // maskMode 0 is what makes the drawer choose a one-image blit; the second image's rectangle
    // and paramB stay in the record.
    g->maskMode = g->slot2 = g->slot3 = 0;
    g->paramA = 0;
}

void DSP_SetGraphicParamB(int32_t graphic, int32_t value) {
    if (DspGraphic* g = G(graphic)) g->paramB = value;
}
void DSP_SetGraphicBmp(int32_t graphic, int32_t slot) {
    if (DspGraphic* g = G(graphic)) {
        // The kind and the slot change, but the source rectangle and sizes stay those of the
        // former image. Call DSP_SetGraphicPosFull or DSP_SetGraphicSrcRect when the new image has
        // another size.
        g->kind = DSP_KIND_IMAGE;
        g->slot = uint8_t(slot);
    }
}
void DSP_SetGraphicDisp(int32_t graphic, int32_t visible) {
    DspGraphic* g = G(graphic);
    if (!g || !g->used) return;
    g->visible = uint8_t(visible);
    // An explicit choice cancels a pending show; otherwise the end of the next frame would bring
    // back a graphic that was just hidden.
    g->pendingShow = 0;
}
void DSP_SetGraphicLayer(int32_t graphic, int32_t layer) {
    if (DspGraphic* g = G(graphic)) g->layer = uint8_t(layer);
}
void DSP_SetGraphicColorKey(int32_t graphic, int32_t key) {
    if (DspGraphic* g = G(graphic)) g->key = key;
}
// The record has a single key, so this writes the same field as DSP_SetGraphicColorKey.
void DSP_SetGraphicColorKey2(int32_t graphic, int32_t key) {
    DSP_SetGraphicColorKey(graphic, key);
}
void DSP_SetGraphicMode(int32_t graphic, int32_t mode) {
    if (DspGraphic* g = G(graphic)) g->mode = mode;
}
// Replaces both halves, the two-image mode and the progress that DSP_SetGraphicMask packs into
// this field.
void DSP_SetGraphicParamA(int32_t graphic, int32_t value) {
    if (DspGraphic* g = G(graphic)) g->paramA = value;
}
void DSP_SetGraphicKind(int32_t graphic, int32_t kind) {
    if (DspGraphic* g = G(graphic)) g->kind = uint8_t(kind);
}
// Nonzero takes the graphic out of the display-wide brightness: its colour is then used as stored.
void DSP_SetGraphicOwnBright(int32_t graphic, int32_t flag) {
    if (DspGraphic* g = G(graphic)) g->ownBright = uint8_t(flag);
}
void DSP_SetGraphicBright(int32_t graphic, int32_t r, int32_t g, int32_t b) {
    DSP_SetGraphicVertexColor(graphic, 0, r, g, b);
}
void DSP_SetGraphicGrey(int32_t graphic, int32_t value) {
    DSP_SetGraphicVertexColor(graphic, 0, value, value, value);
}
void DSP_SetGraphicVertexColor(int32_t graphic, int32_t index, int32_t r, int32_t g, int32_t b) {
    DspGraphic* gr = G(graphic);
    if (!gr) return;
    // An index outside 1..3 means corner 0. Values are clamped below, so 300 is stored as 255 and
    // -5 as 0.
    const int32_t i = (index >= 1 && index <= 3) ? index : 0;
    gr->colour[i] = {Limit255(r), Limit255(g), Limit255(b)};
}
void DSP_SetGradientGraphic(int32_t graphic, int32_t end, int32_t row, int32_t r, int32_t g, int32_t b) {
    DspGraphic* gr = G(graphic);
    if (!gr) return;
    gr->kind = DSP_KIND_VGRAD;
    // End 1 is the second end of the gradient and other values the first. The rows sit in src[0].y
    // and src[1].y, and the drawer passes them on as rowA and rowB.
    const int32_t i = end == 1 ? 1 : 0;
    gr->src[i].y = T16(row);
    gr->colour[i] = {uint8_t(r), uint8_t(g), uint8_t(b)};
}
void DSP_SetGraphicX(int32_t graphic, int32_t x) {
    if (DspGraphic* g = G(graphic)) g->corner[0].x = T16(x);
}
void DSP_SetGraphicY(int32_t graphic, int32_t y) {
    if (DspGraphic* g = G(graphic)) g->corner[0].y = T16(y);
}
void DSP_SetGraphicPos(int32_t graphic, int32_t x, int32_t y) {
    if (DspGraphic* g = G(graphic)) g->corner[0] = {T16(x), T16(y)};
}
// Moves the graphic and also goes back to showing its whole image, measured again from the slot.
void DSP_SetGraphicPosFull(int32_t graphic, int32_t x, int32_t y) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->corner[0] = {T16(x), T16(y)};
    g->src[0] = {0, 0};
    int32_t w, h;
    LogicalSize(g->slot, &w, &h);
    g->width = g->srcWidth = T16(w);
    g->height = g->srcHeight = T16(h);
}
void DSP_SetGraphicSize(int32_t graphic, int32_t w, int32_t h) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // The drawn and the source size change together, which keeps the scale at 1:1;
    // DSP_SetGraphicDstRect changes the drawn size alone.
    g->width = g->srcWidth = T16(w);
    g->height = g->srcHeight = T16(h);
}
void DSP_SetGraphicSrcPos(int32_t graphic, int32_t x, int32_t y) {
    if (DspGraphic* g = G(graphic)) g->src[0] = {T16(x), T16(y)};
}
void DSP_SetGraphicSrcRect(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h, int32_t drawKind) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->src[0] = {T16(x), T16(y)};
    // -1 keeps the draw kind the record already has.
    if (drawKind != -1) g->drawKind = uint8_t(drawKind);
    g->srcWidth = T16(w);
    g->srcHeight = T16(h);
    // This tests the kind just stored. A plain draw does not scale, so its drawn size has to
    // follow the source size; scaled and quad draws keep theirs.
    if (g->drawKind == DSP_DRAW_PLAIN) {
        g->width = T16(w);
        g->height = T16(h);
    }
}
void DSP_SetGraphicRev(int32_t graphic, int32_t flags) {
    if (DspGraphic* g = G(graphic)) g->flags = flags;
}
void DSP_SetGraphicRect(int32_t graphic, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->drawKind = DSP_DRAW_PLAIN;
    g->corner[0] = {T16(x), T16(y)};
    g->src[0] = {T16(sx), T16(sy)};
    g->width = g->srcWidth = T16(w);
    g->height = g->srcHeight = T16(h);
}
void DSP_SetGraphicZoomRect(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                            int32_t sy, int32_t sw, int32_t sh) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->drawKind = DSP_DRAW_SCALED;
    g->corner[0] = {T16(x), T16(y)};
    g->width = T16(w);
    g->height = T16(h);
    g->src[0] = {T16(sx), T16(sy)};
    g->srcWidth = T16(sw);
    g->srcHeight = T16(sh);
    // With equal sizes there is nothing to scale, so the plain blit is chosen instead.
    if (w == sw && h == sh) g->drawKind = DSP_DRAW_PLAIN;
}
void DSP_SetGraphicZoom(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->drawKind = DSP_DRAW_SCALED;
    g->corner[0] = {T16(x), T16(y)};
    g->width = T16(w);
    g->height = T16(h);
    // The source is the whole image of the slot, so the caller gives just the rectangle it should
    // fill.
    int32_t lw, lh;
    LogicalSize(g->slot, &lw, &lh);
    g->src[0] = {0, 0};
    g->srcWidth = T16(lw);
    g->srcHeight = T16(lh);
    if (w == lw && h == lh) g->drawKind = DSP_DRAW_PLAIN;
}
void DSP_SetGraphicZoomRatio(int32_t graphic, int32_t x, int32_t y, int32_t key, int32_t numerator,
                             int32_t denominator) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // Checked before the first write, so a refused call leaves the record as it was.
    if (denominator == 0) {
        DBG_Print("DSP_SetGraphicZoomRatio: denominator 0\n");
        return;
    }
    g->drawKind = DSP_DRAW_SCALED;
    g->key = key;
    g->corner[0] = {T16(x), T16(y)};
    int32_t lw, lh;
    LogicalSize(g->slot, &lw, &lh);
    g->src[0] = {0, 0};
    g->srcWidth = T16(lw);
    g->srcHeight = T16(lh);
    // Multiplying in 64 bits keeps large ratios from overflowing before the division. With 3 over
    // 2, an image 320 wide is drawn 480 wide.
    g->width = T16(int32_t(int64_t(numerator) * lw / denominator));
    g->height = T16(int32_t(int64_t(numerator) * lh / denominator));
}
void DSP_SetGraphicZoomCenter(int32_t graphic, int32_t cx, int32_t cy, int32_t zoom) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // Zoom is the difference from 256: 0 is full size, 128 is one and a half times, -128 is half
    // and -256 is nothing. Anything below that would turn the picture inside out, so it is held at
    // -256.
    if (zoom < -256) {
        DBG_Print("%s", kZoomBelowZero);
        zoom = -256;
    }
    // The drawer tests `zoom` itself, so it has to be cleared along with the draw kind. The centre
    // is left alone because it plays no part at zoom 0.
    if (zoom == 0) {
        g->drawKind = DSP_DRAW_PLAIN;
        g->zoom = 0;
        return;
    }
    g->drawKind = DSP_DRAW_SCALED;
    // Position and size are stored unzoomed. DSP_DrawBmpGraphic applies the zoom at each draw, so
    // a later move is scaled about this centre too.
    g->zoom = T16(zoom);
    g->zoomCx = T16(cx);
    g->zoomCy = T16(cy);
}
void DSP_SetGraphicZoomPercent(int32_t graphic, int32_t cx, int32_t cy, int32_t percent) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    if (percent < 0) {
        DBG_Print("%s", kZoomBelowZero);
        // A negative percentage leaves the record unchanged, while DSP_SetGraphicZoomCenter holds
        // its value at the lower limit.
        return;
    }
    if (percent == 100) {
        g->drawKind = DSP_DRAW_PLAIN;
        g->zoom = 0;
        return;
    }
    g->drawKind = DSP_DRAW_SCALED;
    // Converts to the difference from 256: 150 percent gives 384 - 256 = 128, and 50 percent gives
    // -128.
    g->zoom = T16(int32_t(int64_t(percent) * 256 / 100 - 256));
    g->zoomCx = T16(cx);
    g->zoomCy = T16(cy);
}
// Turns the source rectangle about cx, cy and hands the four corners to DSP_SetGraphicQuad in the
// order top left, top right, bottom left, bottom right. A full turn is 256 steps, and zoom has the
// scale of DSP_SetGraphicZoomCenter.
void DSP_SetGraphicRotate(int32_t graphic, int32_t cx, int32_t cy, int32_t zoom, int32_t angle, int32_t sx,
                          int32_t sy, int32_t sw, int32_t sh) {
    if (!GraphicOk(graphic)) return;
    // Half sizes past 2^40 only arise from absurd arguments; holding them there keeps the products in range.
    constexpr int64_t kHalfMax = int64_t(1) << 40;
    const int64_t hw = std::clamp(((int64_t(zoom) + 256) * sw / 256) / 2, -kHalfMax, kHalfMax);
    const int64_t hh = std::clamp(((int64_t(zoom) + 256) * sh / 256) / 2, -kHalfMax, kHalfMax);
    // The mask wraps the angle, negative ones included: -64 reads entry 192. The cosine is the
    // sine a quarter turn, 64 steps, further on.
    const int64_t s = SineTable[uint32_t(angle) & 255];
    const int64_t c = SineTable[(uint32_t(angle) + 64) & 255];
    // Corners beyond 32 bits wrap as the stored 16-bit values do.
    auto W = [](int64_t v) { return int32_t(uint32_t(uint64_t(v))); };
    // The sine values are scaled by 4096, which is divided out here. `d` is -1 on right and bottom
    // corners because a corner names the last pixel: a 64 by 32 image with sine 0 and cosine 4096
    // runs from cx - 32 to cx + 31 and from cy - 16 to cy + 15.
    auto X = [&](int64_t v, int64_t d) { return W(cx + v / 4096 + d); };
    auto Y = [&](int64_t v, int64_t d) { return W(cy + v / 4096 + d); };
    // The right and bottom source coordinates are inclusive as well: sx 0 with sw 64 ends at 63.
    const int64_t x = sx, y = sy, r = x + sw - 1, b = y + sh - 1;
    DSP_SetGraphicQuad(graphic, X(s * hh - c * hw, 0), Y(-s * hw - c * hh, 0), X(s * hh + c * hw, -1),
                       Y(s * hw - c * hh, 0), X(-s * hh - c * hw, 0), Y(-s * hw + c * hh, -1),
                       X(-s * hh + c * hw, -1), Y(s * hw + c * hh, -1), sx, sy, W(r), sy, sx, W(b), W(r),
                       W(b));
}
void DSP_SetGraphicQuad(int32_t graphic, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, int32_t x3, int32_t y3, int32_t sx0, int32_t sy0, int32_t sx1,
                        int32_t sy1, int32_t sx2, int32_t sy2, int32_t sx3, int32_t sy3) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    g->drawKind = DSP_DRAW_QUAD;
    const int32_t xs[4] = {x0, x1, x2, x3}, ys[4] = {y0, y1, y2, y3};
    const int32_t sxs[4] = {sx0, sx1, sx2, sx3}, sys[4] = {sy0, sy1, sy2, sy3};
    int32_t lw, lh;
    LogicalSize(g->slot, &lw, &lh);
    for (int i = 0; i < 4; ++i) {
        g->corner[i] = {T16(xs[i]), T16(ys[i])};
        // Source corners are held inside the slot's image. The inner max keeps the upper bound
        // from falling below 0, where std::clamp is undefined.
        g->src[i] = {T16(std::clamp(sxs[i], 0, std::max(lw, 0))),
                     T16(std::clamp(sys[i], 0, std::max(lh, 0)))};
    }
}
void DSP_SetGraphicDstRect(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // The draw kind and the source rectangle stay as they are; for a rectangle or frame primitive
    // this is its whole geometry.
    g->corner[0] = {T16(x), T16(y)};
    g->width = T16(w);
    g->height = T16(h);
}
void DSP_SetGraphicQuadPoint(int32_t graphic, int32_t index, int32_t x, int32_t y) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    const int32_t i = (index >= 1 && index <= 3) ? index : 0;
    g->corner[i] = {T16(x), T16(y)};
}
void DSP_SetGraphicClip(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h) {
    DspGraphic* g = G(graphic);
    if (!g) return;
    // A negative x removes the box, and the graphic falls back to the screen box.
    if (x < 0) {
        g->clip = nullptr;
        return;
    }
    // The box lives in the shared state, one per graphic, so the pointer kept in the record stays
    // valid after this call.
    ClipBox& box = S().graphicClips[graphic];
    // Stored as edges: 10, 20 with size 100 by 50 becomes 10, 20, 110, 70. A graphic with a clip
    // link has this box replaced when the frame is drawn.
    box = {x, y, int32_t(int64_t(x) + w), int32_t(int64_t(y) + h)};
    g->clip = &box;
}
void DSP_SetGraphicClipLink(int32_t graphic, int32_t link) {
    // Stored plus 1, so -1 gives 0 and unlinks. The link is followed again in each frame, because
    // the linked sprite's rectangle can change.
    if (DspGraphic* g = G(graphic)) g->clipLink = T16(link + 1);
}

// ---- getters ----------------------------------------------------------------------------------------

int32_t DSP_IsGraphic(int32_t graphic) {
    // A free graphic answers 0 here just like a refused number.
    const DspGraphic* g = G(graphic);
    return g ? g->used : 0;
}
int32_t DSP_GetGraphicDisp(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->visible : 0;
}
int32_t DSP_GetGraphicLayer(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->layer : 0;
}
int32_t DSP_GetGraphicKind(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->kind : 0;
}
int32_t DSP_GetGraphicColorKey(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->key : 0;
}
int32_t DSP_GetGraphicMode(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->mode : 0;
}
int32_t DSP_GetGraphicParamA(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->paramA : 0;
}
int32_t DSP_GetGraphicOwnBright(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->ownBright : 0;
}
int32_t DSP_GetGraphicBmp(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    return g ? g->slot : 0;
}
void DSP_GetGraphicBmpSize(int32_t graphic, int32_t* w, int32_t* h) {
    const DspGraphic* g = G(graphic);
    // A refused number leaves the outputs unwritten, so the caller should set them beforehand; the
    // getters of brightness and position do the same.
    if (!g) return;
    DSP_GetBmpSize(g->slot, w, h);
}
void* DSP_GetGraphicImage(int32_t graphic) {
    const DspGraphic* g = G(graphic);
    // In a sprite graphic `slot` is a sprite area, so it must not be looked up as an image slot.
    if (!g || g->kind != DSP_KIND_IMAGE) return nullptr;
    return DSP_GetBmpImage(g->slot);
}
void DSP_GetGraphicBright(int32_t graphic, int32_t* r, int32_t* g, int32_t* b) {
    const DspGraphic* gr = G(graphic);
    if (!gr) return;
    // This is the stored colour of corner 0, before the display-wide brightness is applied.
    if (r) *r = gr->colour[0].r;
    if (g) *g = gr->colour[0].g;
    if (b) *b = gr->colour[0].b;
}
void DSP_GetGraphicPos(int32_t graphic, int32_t* x, int32_t* y) {
    const DspGraphic* g = G(graphic);
    if (!g) return;
    if (x) *x = g->corner[0].x;
    if (y) *y = g->corner[0].y;
}

// ---- display-wide -----------------------------------------------------------------------------------

void DSP_SetGlobalBright(int32_t r, int32_t g, int32_t b) {
    // Stored without a clamp. DSP_CombineBright expects 0..256: 0 is black, 128 leaves colours as
    // they are and 256 is white.
    S().brightR = r;
    S().brightG = g;
    S().brightB = b;
}
void DSP_GetGlobalBright(int32_t* r, int32_t* g, int32_t* b) {
    if (r) *r = S().brightR;
    if (g) *g = S().brightG;
    if (b) *b = S().brightB;
}
void DSP_SetShake(int32_t x, int32_t y) {
    // Stored as given; DSP_RenderFrame limits the offset when it reads it.
    S().shakeX = x;
    S().shakeY = y;
}
void DSP_GetShake(int32_t* x, int32_t* y) {
    if (x) *x = S().shakeX;
    if (y) *y = S().shakeY;
}

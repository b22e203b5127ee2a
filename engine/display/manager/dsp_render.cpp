// Frame composition: the twelve steps of a frame and the per-kind drawers that turn a registered graphic,
// text or debug item into calls of the blitter table and the text renderer.
//
// Every position is moved by the frame's shake offset; every blitter and primitive clips against the
// target as well as the clip box, so targets smaller than the screen are safe. Nothing is allocated here.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_anime.h"
#include "engine/display/manager/dsp_avi.h"
#include "engine/display/manager/dsp_blit.h"
#include "engine/display/manager/dsp_bmpanime.h"
#include "engine/display/manager/dsp_state.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/imgsave.h"

using dsp::S;

namespace {

// Printed when a graphic's kind does not fit its shape, or its image formats do not fit the screen
// depth; the draw is then skipped.
constexpr const char* kMismatch = "画像と画面モードが合いません。";

// Offsets and thicknesses far beyond any target are held here, so position arithmetic cannot overflow.
constexpr int64_t kFar = int64_t(1) << 24;
// Held to 16777216 either way, so the sum of a few such values still fits in 32 bits.
int32_t Near(int64_t v) {
    return int32_t(v < -kFar ? -kFar : v > kFar ? kFar : v);
}

// Refers to the slot's image in the format the slot was loaded with; without a record the
// reference is empty.
ImageRef SlotRef(int32_t slot) {
    BmpSlot* s = DSP_SlotRecord(slot);
    return s ? dsp::SlotImageRef(s, s->format) : ImageRef();
}

// The clip of a draw: the record's box moved by the offset, or the screen box.
DrawClip ClipOf(const ClipBox* box, int32_t ox, int32_t oy) {
    // The screen box stays put under a shake, while a box of the graphic's own moves along with
    // what it clips.
    if (!box) return DrawClip::Of({0, 0, DSP_SCREEN_W, DSP_SCREEN_H});
    return DrawClip::Of({Near(int64_t(box->left) + ox), Near(int64_t(box->top) + oy),
                         Near(int64_t(box->right) + ox), Near(int64_t(box->bottom) + oy)});
}

// Corner i's colour after the display-wide brightness, or as stored when the graphic keeps its
// own.
ColourTriple Combined(const DspGraphic& g, int32_t i) {
    const bool own = g.ownBright != 0;
    const dsp::State& s = S();
    return {DSP_CombineBright(g.colour[i].r, s.brightR, own),
            DSP_CombineBright(g.colour[i].g, s.brightG, own),
            DSP_CombineBright(g.colour[i].b, s.brightB, own)};
}

// One blit of a chosen cell; a mismatch prints its line.
void CallChoice(int32_t choice, const DrawParam& p, int32_t interlace) {
    // Tested first because it has a line to print; other negative choices mean there is nothing to
    // draw and pass silently.
    if (choice == DSP_CHOICE_MISMATCH) {
        DBG_Print("%s", kMismatch);
        return;
    }
    if (choice >= 0) DSP_CallBlit(choice, p, interlace);
}

void DrawGraphicByKind(void* target, int32_t ox, int32_t oy, int32_t i, int32_t bpp, int32_t interlace) {
    // Kinds without a case of their own, the flat and gradient ones among them, go to the
    // primitive drawer, which prints the mismatch line for a kind its shape does not know.
    switch (S().graphics[i].kind) {
    case DSP_KIND_IMAGE:
        DSP_DrawBmpGraphic(target, ox, oy, i, bpp, interlace);
        break;
    case DSP_KIND_SPRITE:
        DSP_DrawAnimeGraphic(target, ox, oy, i, bpp);
        break;
    case DSP_KIND_NUMBER:
        DSP_DrawNumberGraphic(target, ox, oy, i, bpp);
        break;
    case DSP_KIND_STRING:
        DSP_DrawStringGraphic(target, ox, oy, i, bpp);
        break;
    default:
        DSP_DrawPrimGraphic(target, ox, oy, i, bpp);
        break;
    }
}

// One number or string cell.
void DrawCell(void* target, int32_t bpp, const DspGraphic& g, int32_t dx, int32_t dy, int32_t w, int32_t h,
              int32_t sx, int32_t sy, int32_t sw, int32_t sh, const DrawClip& clip, const ColourTriple& c) {
    // The slot number has 8 bits and the registry 256 slots, so the record is used without a null
    // check.
    BmpSlot* s = DSP_SlotRecord(g.slot);
    const int32_t choice = DSP_ChooseCellBlit(bpp, s->format);
    if (choice == DSP_CHOICE_NONE) return;
    const DrawParam p =
        DRW_MakeParam(bpp / 8 - 1, dsp::TargetRef(target, bpp), dx, dy, w, h, s->format, SlotRef(g.slot), sx,
                      sy, sw, sh, 0, ImageRef(), 0, 0, 0, 0, c.r, c.g, c.b, g.key, clip, uint32_t(g.mode),
                      uint32_t(g.paramA), uint32_t(g.paramB), uint32_t(g.flags));
    // Cells are one-image draws, so the second image above is empty, and they are not interlaced.
    CallChoice(choice, p, 0);
}

// Presents the frame's target as an image slot, so that the screen itself can serve as a source
// image. The pixel pointers are taken over without a copy, which is why this is repeated each
// frame.
void FillScreenSlot(void* target, int32_t bpp) {
    BmpSlot& s = S().screenSlot;
    s.used = 1;
    // The format number follows from the depth: 8 gives 0, 16 gives 1, 24 gives 2 and 32 gives 3.
    // The caller has already ruled out other depths.
    s.format = bpp / 8 - 1;
    s.alpha = 0;
    s.trimX = s.trimY = 0;
    s.logicalW = DSP_SCREEN_W;
    s.logicalH = DSP_SCREEN_H;
    const ImageRef t = dsp::TargetRef(target, bpp);
    if (!t.rec) {
        IMG_ClearSlot(&s); // no target: the record refers to nothing
        s.used = 0;
        return;
    }
    if (BmpB* b = t.B()) IMG_BorrowB(&s.b, b->pixels, b->alpha, b->palette, b->width, b->height);
    if (BmpH* h = t.H()) IMG_BorrowH(&s.h, h->pixels, h->alpha, h->width, h->height);
    if (BmpF* f = t.F()) IMG_BorrowF(&s.f, f->pixels, f->width, f->height);
    if (BmpT* x = t.T()) IMG_BorrowT(&s.t, x->pixels, x->width, x->height);
}

void ShakeBorders(void* target, int32_t bpp, int32_t sx, int32_t sy) {
    const int32_t d = DSP_PrimDepthIndex(bpp);
    if (d < 0) return;
    const int32_t W = DSP_SCREEN_W, H = DSP_SCREEN_H;
    // Strips left, top, right and bottom that the shifted picture does not reach. For sx 10 and sy
    // -5 the left one is 10 by 600 and the bottom one 790 by 5 at row 595, while the other two get
    // a negative size and rely on the primitive to draw nothing.
    const int32_t rects[4][4] = {
        {0, 0, sx, H}, {sx, 0, W - sx, sy}, {W + sx, sy, -sx, H - sy}, {sx, H + sy, W - sx, -sy}};
    for (const auto& r : rects) {
        DspPrimCall c;
        c.dst = dsp::TargetRef(target, bpp);
        c.x[0] = r[0];
        c.y[0] = r[1];
        c.w = r[2];
        c.h = r[3];
        DSP_CallPrim(d, DSP_PRIM_FN_RECT, c);
    }
}

} // namespace

// Scales one component: up to 128 it fades towards black, above that towards white. 200 at 64
// gives 100, and at 192 it gives 200 + 55 * 64 / 128 = 227. Beyond 256 the result would no longer
// fit in a byte.
uint8_t DSP_CombineBright(int32_t c, int32_t g, bool own) {
    if (own) return uint8_t(c);
    if (g <= 128) return uint8_t(int64_t(c) * g / 128);
    return uint8_t(c + int64_t(255 - c) * (int64_t(g) - 128) / 128);
}

uint64_t DSP_RenderFrameCount() {
    return S().renderCount;
}
int32_t DSP_DumpCount() {
    return S().dumpCount;
}

// Runs one frame: movies, the capture, streams, the layers with graphics under texts, debug items,
// pending shows, shake borders and the optional dump. The order is part of the result, since later
// steps paint over earlier ones.
void DSP_RenderFrame(void* target, int32_t bpp, int32_t dump, int32_t interlace, int32_t speed) {
    dsp::State& s = S();
    ++s.renderCount;
    const int32_t sx = Near(s.shakeX), sy = Near(s.shakeY);
    DSP_UpdateAviAll(bpp);
    const bool depthOk = bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    // Done before the target may be redirected below, so the screen slot refers to the caller's
    // target even while a render slot is set.
    if (depthOk) FillScreenSlot(target, bpp);
    // Comes before the layers are drawn, so a capture gets what the target held when the frame
    // began.
    DSP_CaptureToBmp(target, bpp);
    // From here on the layers, borders and dump work on the slot's image instead of the caller's
    // target.
    if (s.renderSlot >= 0 && depthOk) target = dsp::RecordImage(&s.slots[s.renderSlot], bpp / 8 - 1);
    // Streams and the movie get the target before the layer walk, so whatever they draw there lies
    // under the graphics.
    DSP_UpdateBmpAnimeLinks(target, bpp, speed);
    DSP_StepXvidMovie(0, target, bpp);
    if (depthOk) {
        // The layer walk visits, layer by layer, the visible graphics in index order and then the visible
        // texts; the drawers never change which records are visible, so one sorting pass finds them all.
        static int16_t graphicOrder[DSP_GRAPHICS], textOrder[DSP_TEXTS];
        // A counting sort: counts go in one place higher, so that the running sum turns them into
        // start positions. Two graphics in layer 0 and three in layer 1 give the starts 0, 2, 5.
        int32_t graphicStart[DSP_LAYERS + 1] = {}, textStart[DSP_LAYERS + 1] = {};
        // The layer field can hold up to 255, and records in layer 64 or above are not drawn. The
        // filling loop must use the same test, or the positions would no longer match the counts.
        for (const DspGraphic& g : s.graphics)
            if (g.used && g.visible && g.layer < DSP_LAYERS) ++graphicStart[g.layer + 1];
        for (const DspText& t : s.texts)
            if (t.used && t.visible && t.layer < DSP_LAYERS) ++textStart[t.layer + 1];
        for (int32_t l = 0; l < DSP_LAYERS; ++l) {
            graphicStart[l + 1] += graphicStart[l];
            textStart[l + 1] += textStart[l];
        }
        int32_t graphicFill[DSP_LAYERS], textFill[DSP_LAYERS];
        // The filling moves its positions on, while the walk still needs the untouched starts,
        // hence the copies.
        std::memcpy(graphicFill, graphicStart, sizeof graphicFill);
        std::memcpy(textFill, textStart, sizeof textFill);
        // Going up by index keeps that order inside a layer, so of two graphics in one layer the
        // higher number is drawn on top.
        for (int32_t i = 0; i < DSP_GRAPHICS; ++i) {
            const DspGraphic& g = s.graphics[i];
            if (g.used && g.visible && g.layer < DSP_LAYERS)
                graphicOrder[graphicFill[g.layer]++] = int16_t(i);
        }
        for (int32_t i = 0; i < DSP_TEXTS; ++i) {
            const DspText& t = s.texts[i];
            if (t.used && t.visible && t.layer < DSP_LAYERS) textOrder[textFill[t.layer]++] = int16_t(i);
        }
        for (int32_t layer = 0; layer < DSP_LAYERS; ++layer) {
            for (int32_t k = graphicStart[layer]; k < graphicStart[layer + 1]; ++k) {
                const int32_t i = graphicOrder[k];
                DspGraphic& g = s.graphics[i];
                // Looked up again just before the draw, because the linked sprite's rectangle may
                // have changed; a link outside the registry gives the screen box.
                if (g.clipLink != 0)
                    g.clip =
                        dsp::GraphicOk(g.clipLink - 1) ? DSP_GetGraphicAnimeRect(g.clipLink - 1) : nullptr;
                DrawGraphicByKind(target, sx, sy, i, bpp, interlace);
            }
            // Texts come after the graphics of their layer and so lie on top of them, but under
            // the next layer.
            for (int32_t k = textStart[layer]; k < textStart[layer + 1]; ++k)
                DSP_DrawText(target, sx, sy, textOrder[k], bpp, 0);
        }
        for (int32_t i = 0; i < DSP_DEBUG_ITEMS; ++i) {
            const DebugItem& d = s.debugItems[i];
            if (d.used && d.visible) DSP_DrawDebugItem(target, sx, sy, i, bpp);
        }
    }
    // After the drawing, so a graphic hidden by DSP_DrawGraphicToBmp misses this frame and is back
    // in the next. It also runs when the depth was refused.
    for (DspGraphic& g : s.graphics) {
        if (g.pendingShow != 0) {
            g.pendingShow = 0;
            g.visible = 1;
        }
    }
    for (DspText& t : s.texts) {
        if (t.pendingShow != 0) {
            t.pendingShow = 0;
            t.visible = 1;
        }
    }
    // Painted last, to cover whatever the layers left in the strips that the shake uncovers.
    ShakeBorders(target, bpp, sx, sy);
    // Just 24-bit targets are saved, because the cast below takes the target for a BmpF. Files are
    // numbered from buf\000000.bmp, and the count goes up whatever the save does.
    if (dump && bpp == 24 && target) {
        char name[32];
        std::snprintf(name, sizeof name, "buf\\%06d.bmp", s.dumpCount);
        IMG_SaveBmpF(name, static_cast<BmpF*>(target));
        ++s.dumpCount;
    }
}

int32_t DSP_DrawBmpGraphic(void* target, int32_t sx, int32_t sy, int32_t graphic, int32_t bpp,
                           int32_t interlace) {
    DspGraphic* gp = DSP_GraphicRecord(graphic);
    if (!gp) return 1;
    const DspGraphic& g = *gp;
    // The three slot numbers have 8 bits and so a record each; an unused second or third slot is 0
    // and simply looks up slot 0.
    BmpSlot* s1 = DSP_SlotRecord(g.slot);
    BmpSlot* s2 = DSP_SlotRecord(g.slot2);
    BmpSlot* s3 = DSP_SlotRecord(g.slot3);
    int32_t dxs[4], dys[4], sxs[4], sys[4];
    for (int i = 0; i < 4; ++i) {
        dxs[i] = g.corner[i].x + sx;
        dys[i] = g.corner[i].y + sy;
        // Source positions refer to the full image, but the stored one has its left and top
        // margins trimmed off. With a trim of 12, position 20 is found at 8.
        sxs[i] = g.src[i].x - s1->trimX;
        sys[i] = g.src[i].y - s1->trimY;
    }
    const int32_t s2x = g.src[1].x - s2->trimX, s2y = g.src[1].y - s2->trimY;
    if (s1->format == IMG_FORMAT_B || s1->format == IMG_FORMAT_F || s1->format == IMG_FORMAT_T) {
        // This is a debug line and nothing more; the draw goes on.
        if (!DRW_ImageHasPixels(s1->format, SlotRef(g.slot))) DBG_Print("moke[%d] ", int(g.slot));
    }
    int32_t x0, y0, w, h;
    if (g.zoom != 0) {
        const int64_t z = g.zoom + 256, cx = g.zoomCx, cy = g.zoomCy, x = g.corner[0].x, y = g.corner[0].y;
        // Both edges are scaled about the centre and the size is their difference. Zoom 128 makes
        // z 384: with centre 400, x 300 and width 200, the left edge goes to 250 and the right to
        // 550, so the width is 300.
        x0 = int32_t(cx + (((x - cx) * z) >> 8));
        y0 = int32_t(cy + (((y - cy) * z) >> 8));
        w = int32_t(cx + (((x + g.width - cx) * z) >> 8) - x0);
        h = int32_t(cy + (((y + g.height - cy) * z) >> 8) - y0);
        // The shake is added after the scaling, so that it is not magnified with the picture.
        x0 += sx;
        y0 += sy;
    } else {
        x0 = dxs[0];
        y0 = dys[0];
        w = g.width;
        h = g.height;
    }
    const DrawClip clip = ClipOf(g.clip, sx, sy);
    const ColourTriple c = Combined(g, 0);
    DrawParam p = DRW_MakeParam(
        bpp / 8 - 1, dsp::TargetRef(target, bpp), x0, y0, w, h, s1->format, SlotRef(g.slot), sxs[0], sys[0],
        g.srcWidth, g.srcHeight, s2->format, SlotRef(g.slot2), s2x, s2y, g.src2Width, g.src2Height, c.r, c.g,
        c.b, g.key, clip, uint32_t(g.mode), uint32_t(g.paramA), uint32_t(g.paramB), uint32_t(g.flags));
    // The third image is not part of DRW_MakeParam's arguments and is set here as the mask.
    p.mask = SlotRef(g.slot3);
    (void)s3;
    // Corner 0 takes the position worked out above, the others come from the record. The corners
    // are filled in for all draw kinds; the blitter chosen below decides whether they matter.
    DRW_SetParamQuad(&p, x0, y0, dxs[1], dys[1], dxs[2], dys[2], dxs[3], dys[3], sxs[0], sys[0], sxs[1],
                     sys[1], sxs[2], sys[2], sxs[3], sys[3]);
    const int32_t choice = DSP_ChooseImageBlit(bpp, g.drawKind, s1->format, g.maskMode, s2->format);
    // Interlacing is passed on at 24 bits and switched off at the other depths.
    CallChoice(choice, p, bpp == 24 ? interlace : 0);
    return 1;
}

int32_t DSP_DrawAnimeGraphic(void* target, int32_t sx, int32_t sy, int32_t graphic, int32_t bpp) {
    DspGraphic* g = DSP_GraphicRecord(graphic);
    if (!g) return 1;
    const ColourTriple c = Combined(*g, 0);
    const DrawClip clip = ClipOf(g->clip, sx, sy);
    // A graphic without a control passes -1. The zoom goes along as the difference from 256,
    // without the centre that image graphics use.
    DSP_DrawAnime(target, bpp, g->anime - 1, g->corner[0].x + sx, g->corner[0].y + sy, c.r, c.g, c.b,
                  &clip.box, g->mode, g->flags, g->zoom);
    return 1;
}

int32_t DSP_DrawNumberGraphic(void* target, int32_t sx, int32_t sy, int32_t graphic, int32_t bpp) {
    DspGraphic* gp = DSP_GraphicRecord(graphic);
    // Numbers are not drawn on 8-bit targets.
    if (!gp || bpp == 8) return 1;
    const DspGraphic& g = *gp;
    const BmpSlot* s = DSP_SlotRecord(g.slot);
    // A negative value shows its magnitude.
    int32_t v = std::abs(int32_t(g.corner[1].x));
    // The sign of the digit count selects leading zeros and its size is the least number of
    // places.
    const int32_t d = g.corner[1].y;
    const bool zeros = d < 0;
    const int32_t want = std::abs(d);
    int32_t count = 0;
    for (int32_t t = v; t != 0; t /= 10) ++count;
    // The count is a minimum, so 12345 with 3 digits still shows all five. Zero counts no digits
    // in the loop above, hence the floor of 1 below.
    int32_t n = count > want ? count : want;
    if (n < 1) n = 1;
    const DrawClip clip = ClipOf(g.clip, sx, sy);
    const ColourTriple c = Combined(g, 0);
    // The target cell and the source cell are tenths of separate widths, so a changed drawn width
    // stretches the digits.
    const int32_t cw = g.width / 10, scw = g.srcWidth / 10;
    // Works from the last digit to the left. 42 with 5 places fills the two rightmost cells and
    // leaves three blank; with -5 those three show 0.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t digit = v % 10;
        // The test on i lets the value 0 show one digit instead of nothing.
        if (zeros || v != 0 || i == 0)
            DrawCell(target, bpp, g, g.corner[0].x + sx + cw * (n - i - 1), g.corner[0].y + sy, cw, g.height,
                     g.src[0].x - s->trimX + scw * digit, g.src[0].y - s->trimY, scw, g.srcHeight, clip, c);
        v /= 10;
    }
    return 1;
}

int32_t DSP_DrawStringGraphic(void* target, int32_t sx, int32_t sy, int32_t graphic, int32_t bpp) {
    DspGraphic* gp = DSP_GraphicRecord(graphic);
    if (!gp || bpp == 8) return 1;
    const DspGraphic& g = *gp;
    if (!g.string) return 1;
    const BmpSlot* s = DSP_SlotRecord(g.slot);
    const DrawClip clip = ClipOf(g.clip, sx, sy);
    const ColourTriple c = Combined(g, 0);
    for (int32_t i = 0; g.string[i]; ++i) {
        // Unsigned, so that bytes from 128 up do not turn negative and slip into the range test.
        const uint8_t ch = uint8_t(g.string[i]);
        // The sheet covers codes 32 to 95, so lower-case letters are not drawn. A skipped
        // character still takes its place, because the position comes from i.
        if (ch < 33 || ch > 95) continue;
        // A has code 65, which makes it cell 33: row 2, column 1.
        const int32_t cell = ch - 32, row = cell / 16, col = cell % 16;
        DrawCell(target, bpp, g, g.corner[0].x + sx + g.width * i, g.corner[0].y + sy, g.width, g.height,
                 g.src[0].x - s->trimX + (g.srcWidth / 16) * col, g.src[0].y - s->trimY + g.srcHeight * row,
                 g.srcWidth / 16, g.srcHeight, clip, c);
    }
    return 1;
}

int32_t DSP_DrawPrimGraphic(void* target, int32_t sx, int32_t sy, int32_t graphic, int32_t bpp) {
    DspGraphic* gp = DSP_GraphicRecord(graphic);
    if (!gp) return 1;
    const DspGraphic& g = *gp;
    const int32_t d = DSP_PrimDepthIndex(bpp);
    // A depth without primitives draws nothing and still answers 1.
    if (d < 0) return 1;
    DspPrimCall call;
    call.dst = dsp::TargetRef(target, bpp);
    for (int i = 0; i < 4; ++i) {
        call.x[i] = g.corner[i].x + sx;
        call.y[i] = g.corner[i].y + sy;
        call.colour[i] = Combined(g, i);
    }
    // The gradient rows move with the shake like the corners, so the gradient keeps its place on
    // the shape.
    call.rowA = g.src[0].y + sy;
    call.rowB = g.src[1].y + sy;
    const DrawClip clip = ClipOf(g.clip, sx, sy);
    call.clip = &clip.box;
    call.mode = uint32_t(g.mode);
    const int32_t X = call.x[0], Y = call.y[0], w = g.width, h = g.height, t = Near(g.key);
    const int32_t kind = g.kind;
    auto Rect = [&](int32_t x, int32_t y, int32_t rw, int32_t rh) {
        // Works on a copy, so the frame's four strips share clip, mode and colours without
        // disturbing one another.
        DspPrimCall r = call;
        r.x[0] = x;
        r.y[0] = y;
        r.w = rw;
        r.h = rh;
        DSP_CallPrim(d, DSP_PRIM_FN_RECT, r);
    };
    auto Corners = [&](DspPrimCall& r) {
        // Makes the four corners out of position and size. The bottom row is inclusive and the
        // right edge is not: 100, 50 with 200 by 40 gives x 300 and y 89.
        r.x[0] = X, r.y[0] = Y;
        r.x[1] = X + w, r.y[1] = Y;
        r.x[2] = X, r.y[2] = Y + h - 1;
        r.x[3] = X + w, r.y[3] = Y + h - 1;
    };
    auto Mismatch = [] { DBG_Print("%s", kMismatch); };
    switch (g.drawKind) {
    case DSP_PRIM_RECT:
    case DSP_PRIM_RECT1:
        if (kind == DSP_KIND_FLAT) {
            Rect(X, Y, w, h);
        } else if (kind == DSP_KIND_VGRAD || kind == DSP_KIND_CORNERS) {
            DspPrimCall r = call;
            // Gradients go through the quad functions, which need corners, while a rectangle
            // record has just a position and a size.
            Corners(r);
            DSP_CallPrim(d, kind == DSP_KIND_VGRAD ? DSP_PRIM_FN_VQUAD : DSP_PRIM_FN_GQUAD, r);
        } else {
            Mismatch();
        }
        break;
    case DSP_PRIM_QUAD:
    case DSP_PRIM_TRI: {
        // Quads and triangles use the corners stored in the record, already moved by the shake.
        const bool quad = g.drawKind == DSP_PRIM_QUAD;
        if (kind == DSP_KIND_FLAT)
            DSP_CallPrim(d, quad ? DSP_PRIM_FN_FQUAD : DSP_PRIM_FN_FTRI, call);
        else if (kind == DSP_KIND_VGRAD)
            DSP_CallPrim(d, quad ? DSP_PRIM_FN_VQUAD : DSP_PRIM_FN_VTRI, call);
        else if (kind == DSP_KIND_CORNERS)
            DSP_CallPrim(d, quad ? DSP_PRIM_FN_GQUAD : DSP_PRIM_FN_GTRI, call);
        else
            Mismatch();
        break;
    }
    case DSP_PRIM_LINE:
        // A line has a flat and a corner-coloured form; the row gradient has none and prints the
        // mismatch line.
        if (kind == DSP_KIND_FLAT)
            DSP_CallPrim(d, DSP_PRIM_FN_FLINE, call);
        else if (kind == DSP_KIND_CORNERS)
            DSP_CallPrim(d, DSP_PRIM_FN_GLINE, call);
        else
            Mismatch();
        break;
    case DSP_PRIM_FRAME:
        if (kind == DSP_KIND_FLAT || kind == DSP_KIND_VGRAD || kind == DSP_KIND_CORNERS) {
            // Top, bottom, left and right strips inside the box, so the thickness does not enlarge
            // it: with X 10, width 100 and thickness 3 the right strip starts at 107. The gradient
            // kinds use the same rectangle function.
            Rect(X, Y, w, t);
            Rect(X, Y + h - t, w, t);
            Rect(X, Y, t, h);
            Rect(X + w - t, Y, t, h);
        } else {
            Mismatch();
        }
        break;
    case DSP_PRIM_NOP:
        if (bpp != 24) break;
        if (kind == DSP_KIND_FLAT || kind == DSP_KIND_VGRAD || kind == DSP_KIND_CORNERS)
            DSP_CallPrim(d, DSP_PRIM_FN_NOP, call);
        else
            Mismatch();
        break;
    default:
        break;
    }
    return 1;
}

int32_t DSP_DrawText(void* target, int32_t sx, int32_t sy, int32_t text, int32_t bpp, int32_t last) {
    DspText* t = DSP_TextRecord(text);
    if (!t) return 1;
    const dsp::State& s = S();
    const DrawClip clip = ClipOf(t->clip, sx, sy);
    const bool own = t->ownColour != 0;
    // The text renderer is an entry of the blitter table; while it is empty, texts are skipped.
    if (!DspBlitters.text) return 1;
    // The font byte is the size, the style byte the colour number, the shown and solid lengths the step and
    // key-wait limits and the effect the shadow; a measure (no target) lays the whole text out.
    const int32_t steps = target ? t->length : -1;
    const int32_t keyWaits = target ? t->solidLength : -1;
    // The renderer writes the end position back into the record through the two extents. A text
    // with its own colour gets the neutral 128 instead of the display-wide brightness.
    DspBlitters.text(target, bpp, t->x + sx, t->y + sy, t->columns, t->rows, t->charGap, t->lineGap,
                     &t->extentW, &t->extentH, &clip.box, t->font, t->buffer, t->style, steps, keyWaits,
                     own ? 128 : s.brightR, own ? 128 : s.brightG, own ? 128 : s.brightB, t->alpha, t->effect,
                     last);
    return 1;
}

int32_t DSP_DrawDebugItem(void* target, int32_t sx, int32_t sy, int32_t item, int32_t bpp) {
    const DebugItem* d = DSP_DebugItemRecord(item);
    if (!d) return 1;
    // Debug positions are full 32-bit numbers, so they are added in 64 bits and held in range
    // before drawing.
    const int32_t x = Near(int64_t(d->x) + sx), y = Near(int64_t(d->y) + sy);
    if (d->isString)
        DRW_DrawDebugString(target, x, y, d->text, d->mode, bpp);
    else
        DRW_DrawDebugNumber(target, x, y, d->value, d->mode, bpp);
    return 1;
}

int32_t DSP_CaptureToBmp(void* target, int32_t bpp) {
    dsp::State& s = S();
    if (!s.capturePending) return 0;
    // Cleared before the checks, so a request that cannot be served is dropped instead of being
    // tried again in the next frame.
    s.capturePending = 0;
    const int32_t choice = DSP_ChooseCaptureBlit(bpp);
    if (choice < 0 || !dsp::SlotOk(s.captureSlot)) return 0;
    const int32_t fmt = bpp / 8 - 1;
    // The destination is the slot's image record of the target's own format, so the copy needs no
    // conversion of depth.
    const ImageRef dst(dsp::TargetRef(dsp::RecordImage(&s.slots[s.captureSlot], fmt), bpp));
    // A full 800 by 600 copy at the neutral brightness of 128, without a second image.
    const DrawParam p = DRW_MakeParam(
        fmt, dst, 0, 0, DSP_SCREEN_W, DSP_SCREEN_H, fmt, dsp::TargetRef(target, bpp), 0, 0, DSP_SCREEN_W,
        DSP_SCREEN_H, 0, ImageRef(), 0, 0, 0, 0, 128, 128, 128, -1, DrawClip::OfScreen(), 0, 0, 0, 0);
    return DSP_CallBlit(choice, p, 0);
}

void DSP_DrawGraphicToBmp(int32_t graphic, int32_t slot, int32_t bpp) {
    DspGraphic* g = DSP_GraphicRecord(graphic);
    BmpSlot* s = DSP_SlotRecord(slot);
    // The graphic has to be registered but not visible; a hidden one is drawn into the slot as
    // well.
    if (!g || !s || !g->used) return;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return;
    // Drawn without the shake offset, because the slot is an image and not the shaken screen.
    DrawGraphicByKind(dsp::RecordImage(s, bpp / 8 - 1), 0, 0, graphic, bpp, 0);
    // The graphic now lives in the slot's image, so it is left out of the next frame and shown
    // again at that frame's end. One that was hidden stores 0 and stays hidden.
    g->pendingShow = g->visible;
    g->visible = 0;
}

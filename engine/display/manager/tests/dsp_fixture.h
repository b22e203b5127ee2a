// Shared set-up of the display manager's tests: a fresh module state, a recorder installed in every cell of
// the blitter table, and small slots of known pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_blit.h"
#include "engine/display/tables.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"

namespace dsptest {

struct BlitCall {
    int32_t which;
    DrawParam p;
    int32_t interlace;
};
struct PrimCall {
    int32_t depth;
    int32_t which;
    DspPrimCall call; // call.clip is not kept: it points into the drawer's frame
    bool hasClip;
    ClipBox clip;
};
struct TextCall {
    void* target;
    int32_t x, y;
    std::string text;
    int32_t r, g, b;
    ClipBox clip;
    int32_t size, colour, stepLimit, keyWaitLimit, alpha, shadow, keepEnd;
};

struct Record {
    std::vector<BlitCall> blits;
    std::vector<PrimCall> prims;
    std::vector<TextCall> texts;
    // Blits by colour key ("b<key>") and texts ("t:<text>") in call order.
    std::vector<std::string> seq;
    void Clear() {
        seq.clear();
        blits.clear();
        prims.clear();
        texts.clear();
    }
};

inline Record& Rec() {
    static Record r;
    return r;
}

template <int I> int32_t RecBlit(DrawParam p, int32_t interlace) {
    Rec().blits.push_back({I, p, interlace});
    // Appended rather than joined: GCC 12 misreads the join (gcc_restrict.h) in a copy of its own, out of a
    // pragma's reach.
    Rec().seq.push_back(std::string("b").append(std::to_string(p.colourKey)));
    return 1;
}
template <int D, int I> int32_t RecPrim(const DspPrimCall& c) {
    Rec().prims.push_back({D, I, c, c.clip != nullptr, c.clip ? *c.clip : ClipBox{0, 0, 0, 0}});
    return 1;
}
// Reports an end position of (10, 20).
inline int32_t RecText(void* target, int32_t, int32_t x, int32_t y, int32_t, int32_t, int32_t, int32_t,
                       int32_t* outX, int32_t* outY, const ClipBox* clip, int32_t size, char* text,
                       int32_t colour, int32_t stepLimit, int32_t keyWaitLimit, int32_t r, int32_t g,
                       int32_t b, int32_t alpha, int32_t shadow, int32_t keepEnd) {
    Rec().seq.push_back(std::string("t:") + (text ? text : ""));
    Rec().texts.push_back({target, x, y, text ? text : "", r, g, b, clip ? *clip : ClipBox{0, 0, 0, 0}, size,
                           colour, stepLimit, keyWaitLimit, alpha, shadow, keepEnd});
    if (outX) *outX = 10;
    if (outY) *outY = 20;
    return 1;
}

template <int... I> void InstallBlits(std::integer_sequence<int, I...>) {
    ((DspBlitters.blit[I] = &RecBlit<I>), ...);
}
template <int D, int... I> void InstallPrims(std::integer_sequence<int, I...>) {
    ((DspBlitters.prim[D][I] = &RecPrim<D, I>), ...);
}

// Every cell of the table records instead of drawing.
inline void InstallRecorder() {
    Rec().Clear();
    InstallBlits(std::make_integer_sequence<int, DSP_BLIT_COUNT>());
    InstallPrims<0>(std::make_integer_sequence<int, DSP_PRIM_FN_COUNT>());
    InstallPrims<1>(std::make_integer_sequence<int, DSP_PRIM_FN_COUNT>());
    InstallPrims<2>(std::make_integer_sequence<int, DSP_PRIM_FN_COUNT>());
    DspBlitters.text = &RecText;
}

// A fresh display module with the real table, a captured debug output and no boxes queued.
class DspTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        Rec().Clear();
    }
    std::string Debug() const { return capture_.Text(); }
    void ClearDebug() { capture_.Clear(); }

    plat::ScopedDebugCapture capture_;
};

// A slot of one format filled with one colour (B, G, R; T alpha 255; B palette index 1 = that colour).
inline void SolidSlot(int32_t slot, int32_t format, int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    DSP_CreateBmp(slot, format, w, h);
    BmpSlot* s = DSP_SlotRecord(slot);
    switch (format) {
    case IMG_FORMAT_F:
        for (size_t i = 0; i < IMG_SizeF(&s->f); i += 3) {
            s->f.pixels[i] = b;
            s->f.pixels[i + 1] = g;
            s->f.pixels[i + 2] = r;
        }
        break;
    case IMG_FORMAT_T:
        for (size_t i = 0; i < IMG_SizeT(&s->t); i += 4) {
            s->t.pixels[i] = b;
            s->t.pixels[i + 1] = g;
            s->t.pixels[i + 2] = r;
            s->t.pixels[i + 3] = 255;
        }
        break;
    case IMG_FORMAT_B:
        std::memset(s->b.pixels, 1, IMG_PixelsB(&s->b));
        s->b.palette[4] = b;
        s->b.palette[5] = g;
        s->b.palette[6] = r;
        break;
    case IMG_FORMAT_H:
        for (size_t i = 0; i < IMG_PixelsH(&s->h); ++i) s->h.pixels[i] = IMG_PackH(r, g, b);
        break;
    default:
        break;
    }
}

inline const uint8_t* PixelF(const BmpF& f, int32_t x, int32_t y) {
    return f.pixels + (size_t(y) * size_t(f.width) + size_t(x)) * 3;
}

} // namespace dsptest

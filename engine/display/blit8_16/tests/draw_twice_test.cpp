// Every blitter family, every draw mode: the same record drawn twice, each time into a fresh copy of the
// same target with the drawing state put back (random cursor, ripple parity, interlace phase), must give
// the same bytes. A draw that reads memory it never wrote, keeps a table or phase from the draw before or
// reads the target it is writing shows here as two different results.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/blit/onto24/palette.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/from32.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/onto32/quad.h"
#include "engine/blit/ripple.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/two_image.h"
#include "engine/blit/onto24/two_image.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/blit8_16/bb.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/clip.h"
#include "engine/display/interlace.h"
#include "engine/display/tables.h"
#include "engine/shell/services/state.h"
#include "platform/system/crand.h"
#include "testkit/draw/blit_ref_bb.h"
#include "testkit/draw/blit_ref_fb.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

constexpr int kTW = 40, kTH = 30; // targets
constexpr int kSW = 36, kSH = 27; // sources

// The images every family draws from: one of each format with alphas of every kind, a second of each for
// the two-image families, a rule image and a mask.
struct Images {
    BmpF f, f2;
    BmpT t, t2;
    BmpB b, b2, mask;
    BmpH h, h2;
    Images() {
        tk::RandomF(&f, kSW, kSH, 1);
        tk::RandomF(&f2, kSW, kSH, 2);
        tk::MixedAlphaT(&t, kSW, kSH, 3);
        tk::MixedAlphaT(&t2, kSW, kSH, 4);
        tk::RandomB(&b, kSW, kSH, true, 5);
        tk::RandomB(&b2, kSW, kSH, false, 6);
        tk::RandomB(&mask, kSW, kSH, false, 7);
        tk::RandomH(&h, kSW, kSH, true, 8);
        tk::RandomH(&h2, kSW, kSH, true, 9);
    }
    ~Images() {
        for (BmpF* x : {&f, &f2}) IMG_FreeF(x);
        for (BmpT* x : {&t, &t2}) IMG_FreeT(x);
        for (BmpB* x : {&b, &b2, &mask}) IMG_FreeB(x);
        for (BmpH* x : {&h, &h2}) IMG_FreeH(x);
    }
};

// One draw of a case: the key, brightness and flags it rotates through.
struct Variant {
    int32_t key; // -3 stands for the family's colour key
    int r, g, b;
    uint32_t flags;
};
constexpr Variant kVariants[] = {
    {-1, 128, 128, 128, 0}, {-2, 128, 128, 128, 0x10}, {-3, 200, 90, 30, 0}, {-2, 60, 128, 255, 0x30}};

// A family: the target format it draws onto and the draw of one record into a target.
struct Family {
    const char* name;
    int32_t dstFormat;
    bool twoImages; // the mode word's level byte goes to the transition word instead
    std::function<void(ImageRef dst, Images& im, uint32_t modeLevel, const Variant& v)> draw;
};

int32_t ColourKeyOf(int32_t format, const Images& im) {
    switch (format) {
    case DRW_FMT_B:
        return 7;
    case DRW_FMT_F:
        return im.f.pixels[0] | im.f.pixels[1] << 8 | im.f.pixels[2] << 16;
    case DRW_FMT_T:
        return im.t.pixels[4] | im.t.pixels[5] << 8 | im.t.pixels[6] << 16;
    default:
        return im.h.pixels[0];
    }
}

ImageRef SourceOf(int32_t format, Images& im, bool second = false) {
    switch (format) {
    case DRW_FMT_B:
        return second ? &im.b2 : &im.b;
    case DRW_FMT_F:
        return second ? &im.f2 : &im.f;
    case DRW_FMT_T:
        return second ? &im.t2 : &im.t;
    default:
        return second ? &im.h2 : &im.h;
    }
}

// A plain record: the source's 33 x 24 rectangle from (2, 1) at (4, 3), clipped to the target.
DrawParam Plain(ImageRef dst, int32_t dstFormat, ImageRef src, int32_t srcFormat, Images& im,
                uint32_t modeLevel, const Variant& v) {
    const int32_t key = v.key == -3 ? ColourKeyOf(srcFormat, im) : v.key;
    return DRW_MakeParamSimple(dstFormat, dst, 4, 3, 33, 24, srcFormat, src, 2, 1, 33, 24, v.r, v.g, v.b, key,
                               DrawClip::Of({0, 0, kTW, kTH}), modeLevel, v.flags);
}

// A scaled record: the source's 30 x 20 rectangle onto 37 x 26 (enlarged across, reduced when mirrored
// rows are read the other way).
DrawParam Scaled(ImageRef dst, int32_t dstFormat, ImageRef src, int32_t srcFormat, Images& im,
                 uint32_t modeLevel, const Variant& v) {
    DrawParam p = Plain(dst, dstFormat, src, srcFormat, im, modeLevel, v);
    p.dstPt[0] = {1, 2};
    p.width = 37;
    p.height = 26;
    p.srcPt[0] = {3, 4};
    p.srcWidth = 30;
    p.srcHeight = 20;
    return p;
}

// A four-corner record: a tilted quadrilateral over most of the target from the whole source.
DrawParam Warped(ImageRef dst, int32_t dstFormat, ImageRef src, int32_t srcFormat, Images& im,
                 uint32_t modeLevel, const Variant& v) {
    DrawParam p = Plain(dst, dstFormat, src, srcFormat, im, modeLevel, v);
    DRW_SetParamQuad(&p, 3, 1, 36, 5, 1, 27, 38, 29, 0, 0, kSW - 1, 0, 0, kSH - 1, kSW - 1, kSH - 1);
    return p;
}

// A two-image record: image 2 read from 4 pixels right of and 1 above image 1's point, so the split has
// parts.
DrawParam TwoImages(ImageRef dst, int32_t dstFormat, ImageRef first, ImageRef second, int32_t srcFormat,
                    Images& im, uint32_t modeLevel, const Variant& v) {
    const int32_t key = v.key == -3 ? ColourKeyOf(srcFormat, im) : v.key;
    const uint32_t mode = modeLevel & 0xFFFF;
    // The mode number is the transition; the record is drawn plainly or, every other level, with Blend.
    const uint32_t progress = (modeLevel >> 16) & 0x1FF;
    const uint32_t drawMode = progress & 1 ? 11u | 160u << 16 : 0u;
    return DRW_MakeParam(dstFormat, dst, 4, 3, 30, 22, srcFormat, first, 1, 2, 30, 22, second.type, second, 5,
                         1, 30, 22, v.r, v.g, v.b, key, DrawClip::Of({0, 0, kTW, kTH}), drawMode,
                         mode | progress << 16, 24, v.flags);
}

std::vector<Family> Families() {
    using V = const Variant&;
    std::vector<Family> f;
    auto plain24 = [&](const char* name, int32_t srcFormat, int32_t (*draw)(DrawParam, int32_t)) {
        f.push_back({name, DRW_FMT_F, false, [=](ImageRef d, Images& im, uint32_t ml, V v) {
                         DRW_SetInterlacePhase(0);
                         draw(Plain(d, DRW_FMT_F, SourceOf(srcFormat, im), srcFormat, im, ml, v), 1);
                     }});
    };
    plain24("FF", DRW_FMT_F, DRW_DrawBMP_FF);
    plain24("FB", DRW_FMT_B, DRW_DrawBMP_FB);
    plain24("FT", DRW_FMT_T, DRW_DrawBMP_FT);
    auto scaled24 = [&](const char* name, int32_t srcFormat, int32_t (*draw)(DrawParam, int32_t)) {
        f.push_back({name, DRW_FMT_F, false, [=](ImageRef d, Images& im, uint32_t ml, V v) {
                         draw(Scaled(d, DRW_FMT_F, SourceOf(srcFormat, im), srcFormat, im, ml, v), 1);
                     }});
    };
    scaled24("ZOOM_FF", DRW_FMT_F, DRW_DrawZOOM_FF);
    scaled24("ZOOM_FB", DRW_FMT_B, DRW_DrawZOOM_FB);
    scaled24("ZOOM_FT", DRW_FMT_T, DRW_DrawZOOM_FT);
    auto warped24 = [&](const char* name, int32_t srcFormat, int32_t (*draw)(DrawParam, int32_t)) {
        f.push_back({name, DRW_FMT_F, false, [=](ImageRef d, Images& im, uint32_t ml, V v) {
                         draw(Warped(d, DRW_FMT_F, SourceOf(srcFormat, im), srcFormat, im, ml, v), 0);
                     }});
    };
    warped24("QUAD_FF", DRW_FMT_F, DRW_DrawQUAD_FF);
    warped24("QUAD_FB", DRW_FMT_B, DRW_DrawQUAD_FB);
    f.push_back({"FTT", DRW_FMT_F, true, [](ImageRef d, Images& im, uint32_t ml, V v) {
                     DRW_DrawBMP_FTT(TwoImages(d, DRW_FMT_F, &im.t, &im.t2, DRW_FMT_T, im, ml, v), 1);
                 }});
    f.push_back({"FFB", DRW_FMT_F, true, [](ImageRef d, Images& im, uint32_t ml, V v) {
                     DRW_DrawBMP_FFB(TwoImages(d, DRW_FMT_F, &im.f, &im.b2, DRW_FMT_F, im, ml, v), 1);
                 }});
    f.push_back({"FFBM", DRW_FMT_F, true, [](ImageRef d, Images& im, uint32_t ml, V v) {
                     DrawParam p = TwoImages(d, DRW_FMT_F, &im.f, &im.b2, DRW_FMT_F, im, ml, v);
                     p.mask = &im.mask;
                     DRW_DrawBMP_FFBM(p, 1);
                 }});
    f.push_back({"FFF", DRW_FMT_F, true, [](ImageRef d, Images& im, uint32_t ml, V v) {
                     DRW_DrawBMP_FFF(TwoImages(d, DRW_FMT_F, &im.f, &im.f2, DRW_FMT_F, im, ml, v), 1);
                 }});
    auto other = [&](const char* name, int32_t dstFormat, int32_t srcFormat, int shape,
                     int32_t (*draw)(DrawParam)) {
        f.push_back({name, dstFormat, false, [=](ImageRef d, Images& im, uint32_t ml, V v) {
                         const ImageRef s = SourceOf(srcFormat, im);
                         draw(shape == 0   ? Plain(d, dstFormat, s, srcFormat, im, ml, v)
                              : shape == 1 ? Scaled(d, dstFormat, s, srcFormat, im, ml, v)
                                           : Warped(d, dstFormat, s, srcFormat, im, ml, v));
                     }});
    };
    other("TT", DRW_FMT_T, DRW_FMT_T, 0, DRW_DrawBMP_TT);
    other("TB", DRW_FMT_T, DRW_FMT_B, 0, DRW_DrawBMP_TB);
    other("ZOOM_TT", DRW_FMT_T, DRW_FMT_T, 1, DRW_DrawZOOM_TT);
    other("ZOOM_TB", DRW_FMT_T, DRW_FMT_B, 1, DRW_DrawZOOM_TB);
    other("QUAD_TT", DRW_FMT_T, DRW_FMT_T, 2, DRW_DrawQUAD_TT);
    other("QUAD_TB", DRW_FMT_T, DRW_FMT_B, 2, DRW_DrawQUAD_TB);
    other("HH", DRW_FMT_H, DRW_FMT_H, 0, DRW_DrawBMP_HH);
    other("HB", DRW_FMT_H, DRW_FMT_B, 0, DRW_DrawBMP_HB);
    other("ZOOM_HH", DRW_FMT_H, DRW_FMT_H, 1, DRW_DrawZOOM_HH);
    other("ZOOM_HB", DRW_FMT_H, DRW_FMT_B, 1, DRW_DrawZOOM_HB);
    other("QUAD_HH", DRW_FMT_H, DRW_FMT_H, 2, DRW_DrawQUAD_HH);
    other("QUAD_HB", DRW_FMT_H, DRW_FMT_B, 2, DRW_DrawQUAD_HB);
    f.push_back({"TTT", DRW_FMT_T, true, [](ImageRef d, Images& im, uint32_t ml, V v) {
                     DRW_DrawBMP_TTT(TwoImages(d, DRW_FMT_T, &im.t, &im.t2, DRW_FMT_T, im, ml, v));
                 }});
    f.push_back({"HHH", DRW_FMT_H, true, [](ImageRef d, Images& im, uint32_t ml, V v) {
                     DRW_DrawBMP_HHH(TwoImages(d, DRW_FMT_H, &im.h, &im.h2, DRW_FMT_H, im, ml, v));
                 }});
    f.push_back({"BB", DRW_FMT_B, false, [](ImageRef d, Images& im, uint32_t ml, V v) {
                     static const tk::PaletteTablesBStore tables = tk::BuildPaletteTablesB(im.b.palette);
                     const PaletteTablesB saved = DrwPaletteTablesB;
                     DrwPaletteTablesB = tables.View();
                     DrawParamB p;
                     p.dst = d.B();
                     p.dx = 4, p.dy = 3;
                     p.src = &im.b;
                     p.sx = 2, p.sy = 1;
                     p.width = 33, p.height = 24;
                     p.colourKey = v.key == -3 ? 7 : -1;
                     p.clip = DrawClip::Of({0, 0, kTW, kTH});
                     p.r = v.r, p.g = v.g, p.b = v.b;
                     p.modeWord = ml;
                     p.flags = v.flags;
                     DRW_DrawBMP_BB(p);
                     DrwPaletteTablesB = saved;
                 }});
    return f;
}

// A fresh target of a format, always the same bytes.
struct Target {
    BmpB b;
    BmpH h;
    BmpF f;
    BmpT t;
    int32_t format;
    explicit Target(int32_t fmt) : format(fmt) {
        switch (fmt) {
        case DRW_FMT_B:
            tk::RandomB(&b, kTW, kTH, false, 50);
            break;
        case DRW_FMT_H:
            tk::RandomH(&h, kTW, kTH, false, 51);
            break;
        case DRW_FMT_F:
            tk::RandomF(&f, kTW, kTH, 52);
            break;
        default:
            tk::RandomT(&t, kTW, kTH, 53);
            break;
        }
    }
    ~Target() {
        IMG_FreeB(&b);
        IMG_FreeH(&h);
        IMG_FreeF(&f);
        IMG_FreeT(&t);
    }
    ImageRef Ref() {
        switch (format) {
        case DRW_FMT_B:
            return &b;
        case DRW_FMT_H:
            return &h;
        case DRW_FMT_F:
            return &f;
        default:
            return &t;
        }
    }
    std::vector<uint8_t> Bytes() const {
        const uint8_t* p = format == DRW_FMT_B   ? b.pixels
                           : format == DRW_FMT_H ? reinterpret_cast<const uint8_t*>(h.pixels)
                           : format == DRW_FMT_F ? f.pixels
                                                 : t.pixels;
        const size_t n = format == DRW_FMT_B   ? IMG_PixelsB(&b)
                         : format == DRW_FMT_H ? IMG_PixelsH(&h) * 2
                         : format == DRW_FMT_F ? IMG_SizeF(&f)
                                               : IMG_SizeT(&t);
        return {p, p + n};
    }
};

class DrawTwice : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::InstallPaletteBlitData();
        ScreenClipBox = {0, 0, kTW, kTH};
        DRW_InitRipple(800, 600);
        const tk::ImageBytes heights = tk::RandomBytes(size_t(DRW_RIPPLE_W) * DRW_RIPPLE_H * 2, 61);
        int16_t* page = DRW_GetRippleBuf();
        for (size_t i = 0; i < size_t(DRW_RIPPLE_W) * DRW_RIPPLE_H; i++)
            page[i] = int16_t((heights[2 * i] | heights[2 * i + 1] << 8) % 601 - 300);
        DRW_InitRingWave(kTW, kTH, 20, 15);
    }
    void TearDown() override { tk::ResetScene(); }
    // The state a draw may read or advance, the same before each of the two draws.
    static void PutStateBack() {
        RandCursor = 4242;
        plat::SetCRandState(99);
        DRW_SetRippleFrameParity(0);
        DRW_SetInterlacePhase(0);
    }
};

TEST_F(DrawTwice, EveryModeOfEveryFamilyGivesTheSameBytesOnASecondDraw) {
    Images im;
    const uint32_t crand = plat::CRandState();
    // Two levels a mode: one inside 1..255 and a word whose high byte drives the waves' and wobbles' phase
    // (Blend and Mesh count it as 256). The two-image families take the mode as the transition word.
    const uint32_t levels[] = {96, 0x40C3};
    int failures = 0;
    for (const Family& fam : Families()) {
        const int modes = fam.twoImages ? 41 : 48;
        for (int mode = 0; mode < modes && failures < 8; mode++) {
            if (fam.twoImages && mode != 0 && mode != 11 && mode != 13 && mode < 35) continue;
            for (int li = 0; li < 2; li++)
                for (int vi = 0; vi < 2; vi++) {
                    // Two of the four variants a level, every variant coming round over the modes.
                    const Variant& v = kVariants[(mode + li + 2 * vi) % 4];
                    const uint32_t level = levels[li];
                    const uint32_t word = uint32_t(mode) | (fam.twoImages ? level & 0xFF : level) << 16;
                    Target first(fam.dstFormat), second(fam.dstFormat);
                    PutStateBack();
                    fam.draw(first.Ref(), im, word, v);
                    PutStateBack();
                    fam.draw(second.Ref(), im, word, v);
                    if (first.Bytes() != second.Bytes()) {
                        const std::vector<uint8_t> a = first.Bytes(), b = second.Bytes();
                        size_t at = 0;
                        while (a[at] == b[at]) at++;
                        ADD_FAILURE()
                            << fam.name << " mode " << mode << " level 0x" << std::hex << level << std::dec
                            << " key " << v.key << " tone " << v.r << "," << v.g << "," << v.b << " flags 0x"
                            << std::hex << v.flags << std::dec << ": first difference at byte " << at << ", "
                            << int(a[at]) << " then " << int(b[at]);
                        ++failures;
                    }
                }
        }
    }
    plat::SetCRandState(crand);
    EXPECT_EQ(failures, 0);
}

} // namespace

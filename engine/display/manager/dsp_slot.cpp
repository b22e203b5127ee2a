// Image slots: load (with tone curve, and with brightness, draw mode and mirroring baked in), create,
// convert, copy, restore, tone, bind, render slot, render to slot and capture.
//
// A slot made by DSP_BindBmp wraps pixels that belong to someone else; its records are marked borrowed, so
// every reset, load, convert, copy or restore into it detaches the buffer instead of freeing it.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/display/convert.h"
#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_blit.h"
#include "engine/display/manager/dsp_state.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/imgfile.h"
#include "engine/shell/images/tone.h"
#include "engine/shell/services/trace.h"
#include "platform/system/files.h"

using dsp::S;
using dsp::SlotOk;

namespace dsp {

// Gives the address of the member that matches the format. The caller must cast it back by the
// same format. A non-null result does not mean the image has pixels; an unknown format gives null.
void* RecordImage(BmpSlot* s, int32_t format) {
    switch (format) {
    case IMG_FORMAT_B:
        return &s->b;
    case IMG_FORMAT_H:
        return &s->h;
    case IMG_FORMAT_F:
        return &s->f;
    case IMG_FORMAT_T:
        return &s->t;
    default:
        return nullptr;
    }
}

// Compares pixel pointers format by format. The null tests keep two empty images from counting as
// shared, and the screen record never counts as sharing with itself.
bool SharesScreen(const BmpSlot* s) {
    const BmpSlot& screen = S().screenSlot;
    if (s == &screen) return false;
    return (screen.b.pixels && screen.b.pixels == s->b.pixels) ||
           (screen.h.pixels && screen.h.pixels == s->h.pixels) ||
           (screen.f.pixels && screen.f.pixels == s->f.pixels) ||
           (screen.t.pixels && screen.t.pixels == s->t.pixels);
}

// Must run before the pixels of s are freed or replaced. The match is made by pointer, so
// afterwards it would fail and the screen record would keep pointing at pixels that are gone.
void ForgetScreenIf(const BmpSlot* s) {
    if (SharesScreen(s)) IMG_ClearSlot(&S().screenSlot);
}

void ClearSlot(BmpSlot* s) {
    ForgetScreenIf(s);
    IMG_ClearSlot(s);
}

// Works like RecordImage but keeps the image type in the reference, so drawing code needs no cast.
// An unknown format gives an empty reference.
ImageRef SlotImageRef(BmpSlot* s, int32_t format) {
    switch (format) {
    case IMG_FORMAT_B:
        return ImageRef(&s->b);
    case IMG_FORMAT_H:
        return ImageRef(&s->h);
    case IMG_FORMAT_F:
        return ImageRef(&s->f);
    case IMG_FORMAT_T:
        return ImageRef(&s->t);
    default:
        return ImageRef();
    }
}

// The depth alone decides the cast, so target must really point to a BmpB for 8, BmpH for 16, BmpF
// for 24 or BmpT for 32. Null or another depth gives an empty reference.
ImageRef TargetRef(void* target, int32_t bpp) {
    if (!target) return ImageRef();
    switch (bpp) {
    case 8:
        return ImageRef(static_cast<BmpB*>(target));
    case 16:
        return ImageRef(static_cast<BmpH*>(target));
    case 24:
        return ImageRef(static_cast<BmpF*>(target));
    case 32:
        return ImageRef(static_cast<BmpT*>(target));
    default:
        return ImageRef();
    }
}
} // namespace dsp

namespace {

constexpr const char* kNoSource = "ソースの無い画像コピーを実行しました";

// The range check for the slot functions below: an index that SlotOk refuses becomes null, and
// callers test for that before touching the record.
BmpSlot* Slot(int32_t s) {
    return SlotOk(s) ? &S().slots[s] : nullptr;
}

// Both results are zeroed first, so callers may pass uninitialised locals and still get defined
// values.
void ImageSize(BmpSlot* s, int32_t format, int32_t* w, int32_t* h) {
    *w = *h = 0;
    DRW_ImageSize(format, dsp::SlotImageRef(s, format), w, h);
}

// The debug copy of a loaded file into the "buf" folder below its own: never overwrites, creates no
// folder, fails silently.
void CopyToBuf(const char* folder, const char* name) {
    if (!folder || !name || !*name) return;
    // With folder "grp" and name "a.bmp", "grp\a.bmp" is copied to "grp\buf\a.bmp".
    const std::string from = std::string(folder) + "\\" + name;
    const std::string to = std::string(folder) + "\\buf\\" + name;
    plat::CopyFile(from, to, true, plat::PathMode::kConfined);
}

// A null folder stands for the graphics folder. The tone file is taken from the graphics folder
// even when the image has a folder of its own.
void LoadCopies(const char* name, const char* tone, const char* folder) {
    CopyToBuf(folder ? folder : IMG_GetGrpDir(), name);
    if (tone) CopyToBuf(IMG_GetGrpDir(), tone);
}

// Premultiplies every colour byte by its pixel's alpha through the multiply table.
void Premultiply(BmpT* t) {
    if (!t->pixels) return;
    const DrawTables& tab = *DrwTables;
    // n counts bytes, not pixels, so the loop steps by 4, with alpha in the fourth byte.
    const size_t n = IMG_SizeT(t);
    for (size_t i = 0; i < n; i += 4) {
        // Alpha picks one table row, and each colour byte is then a single lookup in it. Alpha
        // itself is left as it was.
        const uint8_t* row = tab.WeightTable[t->pixels[i + 3]];
        t->pixels[i] = row[t->pixels[i]];
        t->pixels[i + 1] = row[t->pixels[i + 1]];
        t->pixels[i + 2] = row[t->pixels[i + 2]];
    }
}

// The tone step of a load, by the loaded image's own format.
void ToneStep(BmpSlot* s, const char* tone, int32_t level) {
    switch (s->format) {
    case IMG_FORMAT_B:
        IMG_ApplyToneB(&s->b, tone, level);
        break;
    case IMG_FORMAT_H:
        IMG_ApplyToneH(&s->h, tone, level);
        break;
    case IMG_FORMAT_F:
        IMG_ApplyToneF(&s->f, tone, level);
        break;
    case IMG_FORMAT_T:
        // Premultiplying comes before the curve, so the curve sees colours already scaled by
        // alpha. It does not depend on tone, so a load without a tone name gets it too. It must
        // happen once per load: a second pass would scale the colours by alpha again.
        Premultiply(&s->t);
        IMG_ApplyToneT(&s->t, tone, level);
        break;
    default:
        break;
    }
}

// The plain copy blitter of a format: B BB, H HH, F FF, T TT.
int32_t PlainBlitOf(int32_t format) {
    switch (format) {
    case IMG_FORMAT_B:
        return DSP_BLIT_BB;
    case IMG_FORMAT_H:
        return DSP_BLIT_HH;
    case IMG_FORMAT_F:
        return DSP_BLIT_FF;
    case IMG_FORMAT_T:
        return DSP_BLIT_TT;
    default:
        return DSP_CHOICE_NONE;
    }
}

// Draws src's image of the format into dst's (same size) at 0, 0, unclipped.
int32_t DrawWhole(BmpSlot* dst, BmpSlot* src, int32_t format, int32_t r, int32_t g, int32_t b, int32_t mode,
                  int32_t flags) {
    // The source size serves for both rectangles and clipping is off, so dst must already hold an
    // image of this format at least that large, or the blitter would write past its end. Callers
    // create it from the same size first.
    int32_t w, h;
    ImageSize(src, format, &w, &h);
    const DrawParam p = DRW_MakeParam(format, dsp::SlotImageRef(dst, format), 0, 0, w, h, format,
                                      dsp::SlotImageRef(src, format), 0, 0, w, h, 0, ImageRef(), 0, 0, 0, 0,
                                      r, g, b, -1, DrawClip::Off(), uint32_t(mode), 0, 0, uint32_t(flags));
    return DSP_CallBlit(PlainBlitOf(format), p, 0);
}

// Creates the image of a format at a size (H without an alpha plane).
int32_t CreateImage(BmpSlot* s, int32_t format, int32_t w, int32_t h) {
    // Only the pixel image is made here. The record's used flag, format and logical size are up to
    // the caller.
    switch (format) {
    case IMG_FORMAT_B:
        return IMG_CreateB(&s->b, w, h, 0);
    case IMG_FORMAT_H:
        return IMG_CreateH(&s->h, w, h, 0);
    case IMG_FORMAT_F:
        return IMG_CreateF(&s->f, w, h);
    case IMG_FORMAT_T:
        return IMG_CreateT(&s->t, w, h);
    default:
        return 0;
    }
}

// Picks the copy routine by the given format, which must be the source's. The record's other
// values are not copied here; TakeValues does that.
int32_t CopyImage(BmpSlot* dst, BmpSlot* src, int32_t format) {
    switch (format) {
    case IMG_FORMAT_B:
        return IMG_CopyB(&dst->b, &src->b);
    case IMG_FORMAT_H:
        return IMG_CopyH(&dst->h, &src->h);
    case IMG_FORMAT_F:
        return IMG_CopyF(&dst->f, &src->f);
    case IMG_FORMAT_T:
        return IMG_CopyT(&dst->t, &src->t);
    default:
        return 0;
    }
}

// Copies the describing values only, no pixels. The screen record is dropped first because the
// caller is about to replace the pixels that dst holds.
void TakeValues(BmpSlot* dst, const BmpSlot* src) {
    dsp::ForgetScreenIf(dst);
    dst->used = 1;
    dst->format = src->format;
    dst->alpha = src->alpha;
    dst->trimX = src->trimX;
    dst->trimY = src->trimY;
    dst->logicalW = src->logicalW;
    dst->logicalH = src->logicalH;
}

// A deep copy of an 8-bit image through brightness (its palette toned) and a tone curve.
void CopyToneB(BmpSlot* dst, BmpSlot* src, const char* tone, int32_t level, int32_t r, int32_t g, int32_t b) {
    if (!IMG_CopyB(&dst->b, &src->b)) return;
    // The pixels are palette indices, so brightness goes into the palette entries of the copy and
    // the source stays unchanged. Without a palette, r, g and b have no effect.
    if (dst->b.palette) DRW_TonePalette(reinterpret_cast<uint32_t*>(dst->b.palette), r, g, b);
    IMG_ApplyToneB(&dst->b, tone, level);
}

} // namespace

namespace dsp {

// Opens the load's tone step to other users of the namespace. It premultiplies T images, so call
// it once on freshly loaded pixels; DSP_ToneBmp is the one for later curves.
void ToneLoaded(BmpSlot* s, const char* tone, int32_t level) {
    ToneStep(s, tone, level);
}

// Fills only the pixels of d: its used flag, format and sizes must be set beforehand, as CopySlots
// does through TakeValues. For H, F and T, brightness is applied by the blitter while it copies,
// then the curve runs on the result. T is not premultiplied here, because the load has already
// done so.
void CopyImageTone(BmpSlot* d, BmpSlot* s, const char* tone, int32_t level, int32_t r, int32_t g, int32_t b) {
    int32_t w, h;
    ImageSize(s, s->format, &w, &h);
    switch (s->format) {
    case IMG_FORMAT_B:
        CopyToneB(d, s, tone, level, r, g, b);
        break;
    case IMG_FORMAT_H:
        IMG_CreateH(&d->h, w, h, 0);
        DrawWhole(d, s, IMG_FORMAT_H, r, g, b, 0, 0);
        IMG_ApplyToneH(&d->h, tone, level);
        break;
    case IMG_FORMAT_F:
        IMG_CreateF(&d->f, w, h);
        DrawWhole(d, s, IMG_FORMAT_F, r, g, b, 0, 0);
        IMG_ApplyToneF(&d->f, tone, level);
        break;
    case IMG_FORMAT_T:
        IMG_CreateT(&d->t, w, h);
        DrawWhole(d, s, IMG_FORMAT_T, r, g, b, 0, 0);
        IMG_ApplyToneT(&d->t, tone, level);
        break;
    default:
        break;
    }
}

} // namespace dsp

// Hands out the live record, not a copy, so changes made through it reach the slot directly. A
// slot out of range gives null.
BmpSlot* DSP_SlotRecord(int32_t slot) {
    return Slot(slot);
}
const BmpSlot* DSP_ScreenSlot() {
    return &S().screenSlot;
}

// A slot out of range is ignored. Clearing goes through dsp::ClearSlot so that a screen record
// sharing these pixels is dropped as well.
void DSP_ResetBmp(int32_t slot) {
    if (BmpSlot* s = Slot(slot)) dsp::ClearSlot(s);
}

void DSP_ResetBmpAll() {
    APP_Trace("DSP_ResetBmpAll");
    for (int32_t i = 0; i < DSP_BMPS; ++i) DSP_ResetBmp(i);
}

void DSP_CreateBmp(int32_t slot, int32_t format, int32_t width, int32_t height) {
    BmpSlot* s = Slot(slot);
    if (!s) return;
    // The old image goes first, while its pixel pointers can still be compared with the screen's.
    // The fields below then describe the new image, with no trim and a logical size equal to the
    // pixel size.
    dsp::ClearSlot(s);
    s->used = 1;
    s->format = format;
    s->trimX = s->trimY = 0;
    s->logicalW = width;
    s->logicalH = height;
    s->alpha = 0;
    CreateImage(s, format, width, height);
}

// Reports the logical size, not the pixel size that ImageSize measures. Either pointer may be
// null, and for a slot out of range both targets keep their old values.
void DSP_GetBmpSize(int32_t slot, int32_t* w, int32_t* h) {
    BmpSlot* s = Slot(slot);
    if (!s) return;
    if (w) *w = s->logicalW;
    if (h) *h = s->logicalH;
}
void DSP_GetBmpRecordSize(const BmpSlot& record, int32_t* w, int32_t* h) {
    if (w) *w = record.logicalW;
    if (h) *h = record.logicalH;
}
int32_t DSP_IsBmp(int32_t slot) {
    BmpSlot* s = Slot(slot);
    return s ? s->used : 0;
}
// A slot out of range also gives 0, the same number that bits / 8 - 1 yields for an 8-bit image,
// so the result alone does not prove that a slot exists.
int32_t DSP_GetBmpFormat(int32_t slot) {
    BmpSlot* s = Slot(slot);
    return s ? s->format : 0;
}
void* DSP_GetBmpImage(int32_t slot) {
    BmpSlot* s = Slot(slot);
    return s ? dsp::RecordImage(s, s->format) : nullptr;
}
void* DSP_GetBmpRecordImage(BmpSlot* record) {
    return record ? dsp::RecordImage(record, record->format) : nullptr;
}

// Does not clear the record, so pass an empty one: DSP_LoadBmp clears its slot first and
// DSP_LoadBmpEx uses a fresh local. The fields are set before the loader gets the record, so
// whatever the loader writes there stands; callers read the format back from the record
// afterwards.
int32_t DSP_LoadImageRecord(BmpSlot* record, int32_t format, const char* name, const char* folder) {
    if (!record) return 0;
    record->used = 1;
    record->format = format;
    record->alpha = 0;
    return IMG_LoadImage(name, record, folder);
}

int32_t DSP_LoadBmp(int32_t slot, int32_t format, const char* name, const char* tone, int32_t level,
                    const char* folder) {
    BmpSlot* s = Slot(slot);
    if (!s) return 0;
    LoadCopies(name, tone, folder);
    // The slot is emptied before the load, so its old image is lost even when the load fails.
    dsp::ClearSlot(s);
    if (!DSP_LoadImageRecord(s, format, name, folder)) return 0;
    ToneStep(s, tone, level);
    return 1;
}

int32_t DSP_LoadBmpEx(int32_t slot, int32_t format, const char* name, const char* tone, int32_t level,
                      int32_t r, int32_t g, int32_t b, int32_t mode, int32_t flags, const char* folder) {
    // With brightness 128 in all three channels, mode 0 and no flags, there is nothing to bake in,
    // so the plain load does without a second image.
    if (r == 128 && g == 128 && b == 128 && mode == 0 && flags == 0)
        return DSP_LoadBmp(slot, format, name, tone, level, folder);
    BmpSlot* s = Slot(slot);
    if (!s) return 0;
    LoadCopies(name, tone, folder);
    // Loads into a temporary record, since the blitter needs separate source and destination
    // images. If this load fails, the slot keeps its old contents, unlike in DSP_LoadBmp.
    BmpSlot loaded;
    if (!DSP_LoadImageRecord(&loaded, format, name, folder)) {
        dsp::ClearSlot(&loaded);
        return 0;
    }
    int32_t w, h;
    ImageSize(&loaded, loaded.format, &w, &h);
    // Uses the format and pixel size that were really loaded. This call resets trim and alpha and
    // sets the logical size to the pixel size, so TakeValues has to follow it to bring over the
    // loaded values.
    DSP_CreateBmp(slot, loaded.format, w, h);
    TakeValues(s, &loaded);
    DrawWhole(s, &loaded, loaded.format, r, g, b, mode, flags);
    dsp::ClearSlot(&loaded);
    // The tone step comes last, so brightness, draw mode and mirroring work on T colours that are
    // not yet premultiplied.
    ToneStep(s, tone, level);
    return 1;
}

// Converts to format 1, 2 or 3 and refuses others with 0. The new image is built in a temporary
// record, so a failed conversion leaves the slot unchanged. The result may differ from the
// request: B images are left alone and count as success, and images with alpha are never turned
// into F.
int32_t DSP_ConvertBmp(int32_t slot, int32_t to) {
    BmpSlot* s = Slot(slot);
    if (!s || !s->used || to < 1 || to > 3) return 0;
    if (s->format == to || s->format == IMG_FORMAT_B) return 1;
    int32_t w, h;
    ImageSize(s, s->format, &w, &h);
    BmpSlot tmp;
    int32_t ok = 0;
    bool staysT = false;
    switch (s->format) {
    case IMG_FORMAT_H:
        if (s->alpha) {
            // An H image with alpha becomes T whichever of F or T was asked for. Changing "to"
            // matters because it is stored as the slot's format below.
            to = IMG_FORMAT_T;
            ok = IMG_CreateT(&tmp.t, w, h) && DRW_ChangeBMP_H2T(&tmp.t, &s->h, 1);
        } else if (to == IMG_FORMAT_F) {
            ok = IMG_CreateF(&tmp.f, w, h) && DRW_ChangeBMP_H2F(&tmp.f, &s->h);
        } else {
            ok = IMG_CreateT(&tmp.t, w, h) && DRW_ChangeBMP_H2T(&tmp.t, &s->h, 0);
        }
        break;
    case IMG_FORMAT_F:
        if (to == IMG_FORMAT_H)
            ok = IMG_CreateH(&tmp.h, w, h, s->alpha) && DRW_ChangeBMP_F2H(&tmp.h, &s->f);
        else
            ok = IMG_CreateT(&tmp.t, w, h) && DRW_ChangeBMP_F2T(&tmp.t, &s->f);
        break;
    case IMG_FORMAT_T:
        if (to == IMG_FORMAT_H) {
            ok = IMG_CreateH(&tmp.h, w, h, s->alpha) && DRW_ChangeBMP_T2H(&tmp.h, &s->t, s->alpha);
        } else if (s->alpha) {
            // Going to F would lose the alpha, so the image stays T and the call still reports
            // success.
            staysT = true;
            ok = 1;
        } else {
            ok = IMG_CreateF(&tmp.f, w, h) && DRW_ChangeBMP_T2F(&tmp.f, &s->t);
        }
        break;
    default:
        break;
    }
    if (!ok) {
        dsp::ClearSlot(&tmp);
        return 0;
    }
    if (staysT) return 1;
    // Compare with the screen before the frees below, while the old pixel pointers are still in
    // place.
    dsp::ForgetScreenIf(s);
    s->format = to;
    IMG_FreeH(&s->h);
    IMG_FreeF(&s->f);
    IMG_FreeT(&s->t);
    // All three are moved although the temporary holds just one image; the other two arrive empty,
    // which leaves the slot with the new format's pixels alone.
    s->h = std::move(tmp.h);
    s->f = std::move(tmp.f);
    s->t = std::move(tmp.t);
    return 1;
}

// Skips unused slots and carries on after a failure, so one bad slot does not stop the rest. The
// result is 1 only if no conversion failed, which includes the case of no used slots.
int32_t DSP_ConvertBmpAll(int32_t to) {
    bool allOk = true;
    for (int32_t i = 0; i < DSP_BMPS; ++i) {
        if (!S().slots[i].used) continue;
        if (!DSP_ConvertBmp(i, to)) {
            DBG_Print("変換失敗[%d]\n", i);
            allOk = false;
        }
    }
    // Turns the format number into a depth for the message: 1 gives 16, 2 gives 24 and 3 gives 32.
    if (allOk) DBG_Print("%dBITに変換成功\n", to * 8 + 8);
    return allOk ? 1 : 0;
}

// The two slots of a copy (src -1: the screen), with the destination's place taken from the source; false
// when there is nothing to copy.
static bool CopySlots(int32_t dst, int32_t src, BmpSlot** d, BmpSlot** s) {
    if (dst == src) return false;
    *d = Slot(dst);
    if (!*d) return false;
    *s = src == -1 ? &S().screenSlot : Slot(src);
    if (!*s) return false;
    // The latest composition drew into this slot: it already holds the frame.
    if (src == -1 && dsp::SharesScreen(*d)) return false;
    // An empty source is logged and refused before the destination is touched.
    if (!(*s)->used) {
        DBG_Print("%s", kNoSource);
        return false;
    }
    // Comes after all the checks because TakeValues can clear the screen record. With src -1 and a
    // destination sharing the screen's pixels, it would wipe the very source to be copied.
    TakeValues(*d, *s);
    return true;
}

// CopySlots has already set the destination's values, so only the pixels remain to be copied, by
// the source's format.
void DSP_CopyBmp(int32_t dst, int32_t src) {
    BmpSlot *d, *s;
    if (!CopySlots(dst, src, &d, &s)) return;
    CopyImage(d, s, s->format);
}

void DSP_CopyBmpTone(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                     int32_t b) {
    BmpSlot *d, *s;
    if (!CopySlots(dst, src, &d, &s)) return;
    dsp::CopyImageTone(d, s, tone, level, r, g, b);
}

void DSP_RestoreBmp(int32_t slot, const BmpSlot& record) {
    BmpSlot* d = Slot(slot);
    // A slot's own record is refused, as it would be both the source and the image being replaced.
    if (!d || d == &record) return;
    TakeValues(d, &record);
    // The record's buffers stay the caller's: it is only read.
    BmpSlot* src = const_cast<BmpSlot*>(&record);
    int32_t w, h;
    ImageSize(src, record.format, &w, &h);
    switch (record.format) {
    case IMG_FORMAT_B:
        IMG_CopyB(&d->b, &src->b);
        break;
    case IMG_FORMAT_H:
    case IMG_FORMAT_F:
    case IMG_FORMAT_T:
        CreateImage(d, record.format, w, h);
        // Brightness 128 with mode 0 and no flags is the neutral setting, so this draws a plain
        // copy into the image just created.
        DrawWhole(d, src, record.format, 128, 128, 128, 0, 0);
        break;
    default:
        break;
    }
}

// Applies a further curve to the pixels in place, so repeated calls add up. Unlike the load's tone
// step, it does not premultiply T images. It returns 1 for any valid slot, even if the format
// matches no case.
int32_t DSP_ToneBmp(int32_t slot, const char* tone, int32_t level) {
    BmpSlot* s = Slot(slot);
    if (!s) return 0;
    switch (s->format) {
    case IMG_FORMAT_B:
        IMG_ApplyToneB(&s->b, tone, level);
        break;
    case IMG_FORMAT_H:
        IMG_ApplyToneH(&s->h, tone, level);
        break;
    case IMG_FORMAT_F:
        IMG_ApplyToneF(&s->f, tone, level);
        break;
    case IMG_FORMAT_T:
        IMG_ApplyToneT(&s->t, tone, level);
        break;
    default:
        break;
    }
    return 1;
}

// The caller must keep the pixels alive for as long as the slot is bound to them. Trim is zero and
// the logical size equals the given size.
void DSP_BindBmp(int32_t slot, void* pixels, int32_t w, int32_t h, int32_t bits, uint8_t* palette) {
    BmpSlot* s = Slot(slot);
    if (!s) return;
    dsp::ClearSlot(s);
    s->used = 1;
    s->trimX = s->trimY = 0;
    s->logicalW = w;
    s->logicalH = h;
    s->alpha = 0;
    switch (bits) {
    case 16:
        s->format = IMG_FORMAT_H;
        IMG_BorrowH(&s->h, static_cast<uint16_t*>(pixels), nullptr, w, h);
        break;
    case 24:
        s->format = IMG_FORMAT_F;
        IMG_BorrowF(&s->f, static_cast<uint8_t*>(pixels), w, h);
        break;
    case 32:
        s->format = IMG_FORMAT_T;
        IMG_BorrowT(&s->t, static_cast<uint8_t*>(pixels), w, h);
        break;
    // Depths other than 16, 24 and 32 are taken as 8-bit; this is the one case that uses the
    // palette argument.
    default:
        s->format = IMG_FORMAT_B;
        IMG_BorrowB(&s->b, static_cast<uint8_t*>(pixels), nullptr, palette, w, h);
        break;
    }
}

// A slot out of range is ignored and the previous choice stays. To select none, call
// DSP_ResetRenderBmp, which stores -1.
void DSP_SetRenderBmp(int32_t slot) {
    if (SlotOk(slot)) S().renderSlot = slot;
}
void DSP_ResetRenderBmp() {
    S().renderSlot = -1;
}
int32_t DSP_GetRenderBmp() {
    return S().renderSlot;
}

void DSP_RenderToBmp(int32_t slot, int32_t bits) {
    BmpSlot* s = Slot(slot);
    if (!s) return;
    // The depth gives the format number: 16 / 8 - 1 is 1 and 32 / 8 - 1 is 3. The slot is rebuilt
    // in place, so s still points to its record afterwards.
    DSP_CreateBmp(slot, bits / 8 - 1, DSP_SCREEN_W, DSP_SCREEN_H);
    // The integer division would also map odd depths to a format, for example 12 to 0, so the
    // exact depth is checked before drawing.
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        DSP_RenderFrame(dsp::RecordImage(s, bits / 8 - 1), bits, 0, 0, 1);
}

// Draws nothing itself: it notes the request and prepares an empty screen-sized image in the slot.
// There is room for one request, so a second call made while one is pending replaces its slot
// number.
void DSP_CaptureScreen(int32_t slot, int32_t bits) {
    if (!SlotOk(slot)) return;
    S().captureSlot = slot;
    S().capturePending = 1;
    DSP_CreateBmp(slot, bits / 8 - 1, DSP_SCREEN_W, DSP_SCREEN_H);
}

// Gives the slot waiting for a capture, or -1 when none is pending. Asking does not clear the
// request.
int32_t DSP_PendingCapture() {
    return S().capturePending ? S().captureSlot : -1;
}

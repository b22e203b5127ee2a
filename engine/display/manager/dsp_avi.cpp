// The movie layers: the movie folder, the AVI bindings and the XviD movie slots.
#include "engine/display/manager/dsp_avi.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/display/manager/dsp.h"
#include "engine/media/mov_avi.h"
#include "engine/media/movie_header.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"
#include "platform/media/mpeg4_decoder.h"
#include "platform/system/clock.h"

namespace {

// Brings movie pictures into bitmap slots in two separate ways. An AVI binding ties a movie handle
// to a slot: DSP_OpenAvi sets it up, DSP_UpdateAviAll refreshes the slot through Bind once per
// composition, and DSP_ResetAvi closes both. An XviD slot owns its file, read buffer and decoder;
// after DSP_OpenXvidMovie, repeated calls of DSP_StepXvidMovie decode the pictures as they fall
// due into one fixed image slot. Such a slot resets itself when decoding returns 0 or that image
// no longer fits.
constexpr const char* kOpeningDir = "mov";
constexpr const char* kOpeningName = "Velquor_OP_400x224_XVID._2M.avi";
constexpr size_t kPathBytes = 260;

std::string g_movieFolder;
AviBinding g_bindings[DSP_AVI_BINDINGS];
XvidMovieSlot g_xvid[DSP_XVID_SLOTS];

// Range check alone: an unused binding is returned too, so callers test used. fn puts the calling
// function's name in the line.
AviBinding* Binding(int32_t b, const char* fn) {
    if (b < 0 || b >= DSP_AVI_BINDINGS) {
        DBG_Print("%s: AVI番号が範囲外です[%d]\n", fn, static_cast<int>(b));
        return nullptr;
    }
    return &g_bindings[b];
}

XvidMovieSlot* Xvid(int32_t s, const char* fn) {
    if (s < 0 || s >= DSP_XVID_SLOTS) {
        DBG_Print("%s: ムービー番号が範囲外です[%d]\n", fn, static_cast<int>(s));
        return nullptr;
    }
    return &g_xvid[s];
}

// Wraps the movie's current frame in the binding's slot when the slot can hold it; clears the slot
// otherwise (a frame without pixels, of 8 bits and so without a palette, or smaller than its size says).
void Bind(const AviBinding& b) {
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0, bits = 0;
    const int32_t bytes = MOV_GetAviFrame(b.movie, &pixels, &w, &h, &bits);
    const bool depthOk = bits == 16 || bits == 24 || bits == 32;
    // The byte count is checked in 64 bits before the slot is pointed at the pixels: 400 x 224 at
    // 24 bits needs 268800 bytes.
    if (pixels && depthOk && w > 0 && h > 0 && int64_t(bytes) >= int64_t(w) * h * (bits / 8)) {
        DSP_BindBmp(b.slot, pixels, w, h, bits, nullptr);
        return;
    }
    DSP_ResetBmp(b.slot);
}

// The query of a used binding's movie, -1 otherwise.
template <class F> int32_t Query(int32_t binding, const char* fn, F f) {
    // An out-of-range binding prints its line, while an unused one gives -1 silently.
    const AviBinding* b = Binding(binding, fn);
    return b && b->used ? f(b->movie) : -1;
}

} // namespace

void DSP_SetMovieFolder(const char* folder) {
    APP_Trace("DSP_SetMovieFolder");
    // Null counts as an empty folder, and DSP_OpenAvi then uses the bare file name.
    g_movieFolder = folder ? folder : "";
}
const char* DSP_GetMovieFolder() {
    // The pointer belongs to the stored string and may become invalid when the folder is set
    // again.
    return g_movieFolder.c_str();
}

int32_t DSP_OpenAvi(int32_t binding, int32_t slot, int32_t width, int32_t height, int32_t depth,
                    const char* name) {
    AviBinding* b = Binding(binding, "DSP_OpenAvi");
    if (!b) return 0;
    if (slot < 0 || slot >= DSP_BMPS) {
        DBG_Print("DSP_OpenAvi: 画像番号が範囲外です[%d]\n", static_cast<int>(slot));
        return 0;
    }
    if (!name) name = "";
    char path[kPathBytes];
    const int n = g_movieFolder.empty()
                      ? std::snprintf(path, sizeof path, "%s", name)
                      : std::snprintf(path, sizeof path, "%s\\%s", g_movieFolder.c_str(), name);
    // snprintf returns the full length without the terminator, so 260 or more means the path was
    // cut. A shortened path is refused instead of opened.
    if (n < 0 || size_t(n) >= sizeof path) {
        DBG_Print("DSP_OpenAvi: ファイル名が長すぎます\n");
        return 0;
    }
    // The new movie is opened before the old one is closed, so a failed open leaves the current
    // binding running.
    const int32_t movie = MOV_OpenAvi(path, width, height, depth);
    if (movie < 0) return 0;
    if (b->used) DSP_ResetAvi(binding);
    MOV_StartAvi(movie);
    b->used = 1;
    b->movie = int16_t(movie);
    b->slot = int16_t(slot);
    b->depth = int16_t(depth);
    // Shows the first frame at once instead of waiting for the next update.
    Bind(*b);
    return 1;
}

int32_t DSP_ResetAvi(int32_t binding) {
    AviBinding* b = Binding(binding, "DSP_ResetAvi");
    if (!b) return 0;
    // The slot wraps the movie's frame, so closing the movie and clearing the slot belong
    // together. An unused binding is simply reset, which also counts as success.
    if (b->used) {
        MOV_CloseAvi(b->movie);
        DSP_ResetBmp(b->slot);
    }
    *b = AviBinding{};
    return 1;
}

void DSP_ResetAviAll() {
    APP_Trace("DSP_ResetAviAll");
    for (int32_t i = 0; i < DSP_AVI_BINDINGS; i++) DSP_ResetAvi(i);
}

int32_t DSP_IsAviPlaying(int32_t binding) {
    return Query(binding, "DSP_IsAviPlaying", MOV_IsAviPlaying);
}
int32_t DSP_GetAviReadPos(int32_t binding) {
    return Query(binding, "DSP_GetAviReadPos", MOV_GetAviReadPos);
}
int32_t DSP_GetAviSoundPos(int32_t binding) {
    return Query(binding, "DSP_GetAviSoundPos", MOV_GetAviSoundPos);
}
int32_t DSP_GetAviLength(int32_t binding) {
    return Query(binding, "DSP_GetAviLength", MOV_GetAviLength);
}
int32_t DSP_GetAviFrameCount(int32_t binding) {
    return Query(binding, "DSP_GetAviFrameCount", MOV_GetAviFrameCount);
}

void DSP_UpdateAviAll(int32_t) {
    for (AviBinding& b : g_bindings) {
        if (!b.used) continue;
        // A slot converted to another depth gets its frames in that depth from now on.
        const BmpSlot* s = DSP_SlotRecord(b.slot);
        if (s && s->used) {
            // Format numbers count bytes per pixel from 0, so format 1 is 16 bits and format 2 is
            // 24.
            const int32_t bits = (s->format + 1) * 8;
            if (bits != b.depth) {
                // Remembering the new depth makes the decompressor reopen once per change and not
                // on every update.
                b.depth = int16_t(bits);
                MOV_OpenAviDecompressor(b.movie, 0, 0, bits, nullptr);
            }
        }
        // Once per composition: the movie services answer non-zero also when no new frame is due.
        if (MOV_UpdateAviFrame(b.movie) != 0) Bind(b);
    }
}

// ---- XviD movie slots ---------------------------------------------------------------------------------

int32_t DSP_OpenXvidMovie(int32_t* outWidth, int32_t* outHeight, int32_t depth) {
    // Takes the first free slot. DSP_XVID_SLOTS, one past the last index, is the failure value
    // throughout.
    int32_t i = 0;
    while (i < DSP_XVID_SLOTS && g_xvid[i].used) i++;
    if (i == DSP_XVID_SLOTS) return DSP_XVID_SLOTS;
    DSP_ResetXvidMovie(i);
    XvidMovieSlot& m = g_xvid[i];
    m.stream = FIL_KcapOpenStream(kOpeningDir, kOpeningName, m.file);
    if (!m.file.IsOpen()) return DSP_XVID_SLOTS;
    MovieHeader header;
    // used is still 0 here, so closing the file and clearing the stream is enough to leave the
    // slot free.
    if (!MOV_ReadMovieHeader(m.file, m.stream, &header)) {
        FIL_KcapCloseStream(m.file);
        m.stream = KcapStream{};
        return DSP_XVID_SLOTS;
    }
    m.used = 1;
    m.width = header.width;
    m.height = header.height;
    m.frameTime = header.usPerFrame;
    if (outWidth) *outWidth = m.width;
    if (outHeight) *outHeight = m.height;
    // Holds compressed data, two bytes per pixel of one picture: 179200 bytes for 400 x 224.
    m.bufferSize = m.width * m.height * 2; // at most 4096 x 4096 x 2
    m.buffer = new uint8_t[size_t(m.bufferSize)]();
    int32_t csp = 0;
    // Selects the decoder's output layout. Both 24 and 32 give three bytes per pixel; any other
    // depth leaves csp at 0, which skips the decoder's Open and leads to the warning.
    switch (depth) {
    case 15:
        csp = plat::media::csp::kRGB555, m.bytesPerPixel = 2;
        break;
    case 16:
        csp = plat::media::csp::kRGB565, m.bytesPerPixel = 2;
        break;
    case 24:
    case 32:
        csp = plat::media::csp::kBGR, m.bytesPerPixel = 3;
        break;
    default:
        m.bytesPerPixel = 3;
        break;
    }
    if (!csp || !m.decoder.Open(m.width, m.height, csp)) DBG_Warning(0, "XVIDの初期化に失敗しました");
    // The decode target, always in 24-bit format; DSP_StepXvidMovie checks before each picture
    // that it is still there and large enough.
    DSP_CreateBmp(DSP_XVID_IMAGE_SLOT, IMG_FORMAT_F, m.width, m.height);
    const int32_t got = FIL_KcapReadStream(m.file, m.stream, m.buffer, m.bufferSize);
    m.buffered = got > 0 ? got : 0;
    m.position = 0;
    // Base for all due times, taken after the first read so that loading does not count as playing
    // time.
    m.startTime = plat::NowMs();
    m.frames = 0;
    return i;
}

int32_t DSP_PlayOpeningMovie(int32_t) {
    int32_t w = 0, h = 0;
    return DSP_OpenXvidMovie(&w, &h, 24) != DSP_XVID_SLOTS ? 1 : 0;
}

int32_t DSP_IsXvidMoviePlaying(int32_t slot) {
    const XvidMovieSlot* m = Xvid(slot, "DSP_IsXvidMoviePlaying");
    return m ? m->used : 0;
}

void DSP_ResetXvidMovie(int32_t slot) {
    XvidMovieSlot* m = Xvid(slot, "DSP_ResetXvidMovie");
    if (!m) return;
    // The buffer is a raw pointer held by the record, so it must be freed before the record is
    // rebuilt. On an unused slot it is null, and delete[] accepts that.
    FIL_KcapCloseStream(m->file);
    delete[] m->buffer;
    // A fresh record, its decoder closed and zeroed.
    std::destroy_at(m);
    // The record must be constructed again at once, because the slot stays in the table and is
    // reused.
    std::construct_at(m);
}

int32_t DSP_StepXvidMovie(int32_t slot, void*, int32_t bpp) {
    XvidMovieSlot* m = Xvid(slot, "DSP_StepXvidMovie");
    if (!m || !m->used) return 0;
    // Counted from the start instead of summed per frame, so rounding does not build up: frame 24
    // at 41708 microseconds is due after 1000 ms, where adding 41 ms each time would give 984.
    const uint64_t due = uint64_t(m->startTime) + uint64_t(uint32_t(m->frames)) * m->frameTime / 1000;
    // The signed difference of 32-bit times still gives the right order when the millisecond clock
    // wraps.
    if (int32_t(plat::NowMs() - uint32_t(due)) < 0) return 0;
    // A script may have freed or replaced the image the pictures go to.
    const BmpSlot* image = DSP_SlotRecord(DSP_XVID_IMAGE_SLOT);
    if (!image || !image->used || image->format != IMG_FORMAT_F || !image->f.pixels ||
        image->f.width < m->width || image->f.height < m->height) {
        DBG_Print("DSP_StepXvidMovie: 画像255がムービーの大きさの24ビット画像ではありません\n");
        DSP_ResetXvidMovie(slot);
        return 0;
    }
    m->decoder.SetSkip(0);
    m->frames++;
    const int32_t r =
        m->decoder.Decode(m->buffer, m->buffered, &m->position, image->f.pixels, m->width * m->bytesPerPixel);
    // A result of 0 ends the movie: the slot is freed, and DSP_IsXvidMoviePlaying then answers 0.
    if (r == 0) {
        DSP_ResetXvidMovie(slot);
        return 0;
    }
    if (r == 2) {
        // A result of 2 asks for more data, which is read in behind position and limited to the
        // space left: with a 179200-byte buffer and position 9200, at most 170000 bytes.
        const int32_t want = m->bufferSize - m->position;
        const int32_t got = want > 0 && m->file.IsOpen()
                                ? FIL_KcapReadStream(m->file, m->stream, m->buffer + m->position, want)
                                : 0;
        // A failed read or a closed file counts as 0 bytes, so the next Decode is told that
        // nothing is buffered.
        m->buffered = got > 0 ? got : 0;
    }
    // Only a 24-bit composition has graphic 0 pointed at the image here; at other depths the
    // picture is just left in the image slot.
    if (bpp == 24) {
        DSP_SetBmpGraphic(0, DSP_XVID_IMAGE_SLOT, 0, 1, -1);
        DSP_SetGraphicZoom(0, 0, 76, 800, 448);
    }
    // 1 means a picture was decoded in this call; 0 also covers a picture that is not due yet.
    return 1;
}

// Out-of-range numbers give null without a debug line, unlike Binding.
const AviBinding* DSP_AviBindingRecord(int32_t binding) {
    return binding >= 0 && binding < DSP_AVI_BINDINGS ? &g_bindings[binding] : nullptr;
}
XvidMovieSlot* DSP_XvidSlotRecord(int32_t slot) {
    return slot >= 0 && slot < DSP_XVID_SLOTS ? &g_xvid[slot] : nullptr;
}

// Releases files, buffers and slots through the normal resets, so each test starts with empty
// tables.
void DSP_ResetMovieLayersForTests() {
    for (int32_t i = 0; i < DSP_AVI_BINDINGS; i++) DSP_ResetAvi(i);
    for (int32_t i = 0; i < DSP_XVID_SLOTS; i++) DSP_ResetXvidMovie(i);
    g_movieFolder.clear();
}

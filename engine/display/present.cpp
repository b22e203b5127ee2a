// Presentation: the window-side image painted into the main window's client area.
//
// A window-side image that is a host image is handed to the window as it stands: the window converts it
// into its own picture at each paint, 1:1 in a window and sampled (nearest) into the largest centred
// rectangle of the frame's shape, with black bars, in full screen, so a frame costs one pass. Any other
// image is sampled here into a client-sized back image (itself a host image) in full screen, or copied by
// the window. The interlaced path copies every (n + 1)-th row into the back image, starting at the shared
// interlace phase. An 8-bit image is expanded through its colour table first, into a host image of its own.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "engine/display/drw.h"
#include "engine/display/interlace.h"
#include "engine/display/simd.h"
#include "engine/shell/images/img.h"

namespace host = plat::host;

namespace {

struct Back {
    host::ImageHandle image = 0; // the host image behind pixels
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    // Source column (times 3) of each back column inside the picture rectangle.
    std::vector<int32_t> columns;
    // Groups of five back pixels read from one 16-byte window of the source row: the window's start and
    // the byte shuffle that picks the group's 15 bytes from it. Only the leading groups whose window and
    // 16-byte store lie inside their rows are listed.
    std::vector<int32_t> groupStart;
    std::vector<uint8_t> groupShuffle; // 16 a group
    int32_t mapSrcW = -1, mapRectW = -1;
    // The picture rectangle of the last scaling; the bars outside it are black.
    int32_t rx = -1, ry = -1, rw = -1, rh = -1;
};

Back& B() {
    static Back back;
    return back;
}

// A 24-bit host image of w x h, made anew (black) when its size changes; null when it cannot be made.
uint8_t* HostImage(host::ImageHandle* image, int32_t* iw, int32_t* ih, int32_t w, int32_t h) {
    if (*image && *iw == w && *ih == h) return host::ImagePixels(*image);
    if (*image) host::DestroyImage(*image);
    *image = host::CreateImage(w, h, 24);
    *iw = *image ? w : 0;
    *ih = *image ? h : 0;
    return host::ImagePixels(*image);
}

// Staging image of an expanded 8-bit image.
struct Staged {
    host::ImageHandle image = 0;
    int32_t w = 0, h = 0;
};
Staged& Expanded() {
    static Staged staged;
    return staged;
}

} // namespace

void DRW_ResetPresentForTests() {
    if (B().image) host::DestroyImage(B().image);
    if (Expanded().image) host::DestroyImage(Expanded().image);
    B() = Back{};
    Expanded() = Staged{};
}

namespace {

// Sizes the back image (black when its size changes); null when it cannot be made.
uint8_t* BackImage(int32_t w, int32_t h) {
    Back& b = B();
    if (b.image && b.w == w && b.h == h) return b.pixels;
    b.pixels = HostImage(&b.image, &b.w, &b.h, w, h);
    b.mapSrcW = b.mapRectW = -1;
    b.rx = b.ry = b.rw = b.rh = -1;
    return b.pixels;
}

// Shows the back image.
void PresentBack(host::Wnd wnd) {
    host::PresentImage(wnd, B().image, B().w, B().h);
}

bool ClientSize(host::Wnd wnd, int32_t* w, int32_t* h) {
    int cw = 0, ch = 0;
    host::GetClientSize(wnd, &cw, &ch);
    *w = cw;
    *h = ch;
    return cw > 0 && ch > 0 && cw <= IMG_MAX_SIDE && ch <= IMG_MAX_SIDE;
}

void PictureRect(int32_t cw, int32_t ch, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (int64_t(cw) * 3 >= int64_t(ch) * 4) {
        *h = ch;
        *w = int32_t(int64_t(ch) * 4 / 3);
    } else {
        *w = cw;
        *h = int32_t(int64_t(cw) * 3 / 4);
    }
    *x = (cw - *w) / 2;
    *y = (ch - *h) / 2;
}

const uint8_t* ScaleInto(const uint8_t* bgr, int32_t width, int32_t height, int32_t cw, int32_t ch,
                         int32_t rx, int32_t ry, int32_t rw, int32_t rh);

// own: the host image whose pixels bgr are (0 for none).
void Paint(host::Wnd wnd, const uint8_t* bgr, host::ImageHandle own, int32_t width, int32_t height,
           int32_t interlace) {
    int32_t cw, ch;
    if (!ClientSize(wnd, &cw, &ch)) return;
    if (interlace > 0) {
        const int32_t d = interlace + 1;
        const int32_t phase = DRW_GetInterlacePhase();
        uint8_t* back = BackImage(cw, ch);
        if (!back) return;
        const size_t bytes = size_t(cw < width ? cw : width) * 3;
        for (int32_t i = 0; i < ch / d; ++i) {
            const int32_t y = phase + d * i;
            if (y < 0 || y >= height || y >= ch) continue;
            std::memcpy(back + size_t(y) * size_t(cw) * 3, bgr + size_t(y) * size_t(width) * 3, bytes);
        }
        DRW_SetInterlacePhase((phase + 1) % d);
        PresentBack(wnd);
        return;
    }
    DRW_SetInterlacePhase(0);
    if (own) {
        host::PresentImage(wnd, own, width, height); // the window samples it in full screen
        return;
    }
    if (host::IsFullScreen(wnd) && (cw != width || ch != height)) {
        // The host's picture rectangle, so pointer positions map back onto the same pixels.
        int rx = 0, ry = 0, rw = 0, rh = 0;
        if (host::GetPictureRect(wnd, &rx, &ry, &rw, &rh))
            ScaleInto(bgr, width, height, cw, ch, rx, ry, rw, rh);
        else
            DRW_ScaleToClient(bgr, width, height, cw, ch);
        PresentBack(wnd);
        return;
    }
    host::Present(wnd, bgr, width, height, width * 3);
}

// The 8-bit image through its colour table into the staging image; 0 when that cannot be made.
host::ImageHandle ExpandB(const BmpB* image, int32_t width, int32_t height) {
    Staged& st = Expanded();
    uint8_t* out = HostImage(&st.image, &st.w, &st.h, width, height);
    if (!out) return 0;
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = image->palette + size_t(image->pixels[i]) * 4;
        out[i * 3] = e[0];
        out[i * 3 + 1] = e[1];
        out[i * 3 + 2] = e[2];
    }
    return st.image;
}

bool SizesFit(int32_t iw, int32_t ih, int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= iw && height <= ih;
}

} // namespace

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The listed groups of a row, five pixels a step; returns the pixels done.
__attribute__((target("ssse3"))) int32_t GatherGroups(uint8_t* row, const uint8_t* src, const Back& b) {
    const size_t n = b.groupStart.size();
    for (size_t g = 0; g < n; ++g) {
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b.groupStart[g]));
        const __m128i pick =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.groupShuffle.data() + 16 * g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 15 * g), _mm_shuffle_epi8(window, pick));
    }
    return int32_t(5 * n);
}
#endif

// Samples width x height source pixels (rows srcStride bytes apart) nearest into the rectangle (rx, ry,
// rw, rh) of the cw-wide back image, which the caller keeps inside it.
void SampleRows(const uint8_t* bgr, int32_t srcStride, int32_t width, int32_t height, uint8_t* back,
                int32_t cw, int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
    Back& b = B();
    if (b.mapSrcW != width || b.mapRectW != rw) {
        b.columns.resize(size_t(rw));
        for (int32_t x = 0; x < rw; ++x) b.columns[size_t(x)] = int32_t(int64_t(x) * width / rw) * 3;
        b.mapSrcW = width;
        b.mapRectW = rw;
        b.groupStart.clear();
        b.groupShuffle.clear();
        for (int32_t g = 0; 5 * g + 5 <= rw && 15 * g + 16 <= 3 * rw; ++g) {
            const int32_t start = b.columns[size_t(5 * g)];
            if (b.columns[size_t(5 * g + 4)] + 3 - start > 16 || start + 16 > 3 * width) break;
            b.groupStart.push_back(start);
            for (int32_t k = 0; k < 15; ++k)
                b.groupShuffle.push_back(uint8_t(b.columns[size_t(5 * g + k / 3)] - start + k % 3));
            b.groupShuffle.push_back(0x80);
        }
    }
    const size_t stride = size_t(cw) * 3;
    int32_t lastSrc = -1;
    for (int32_t y = 0; y < rh; ++y) {
        uint8_t* row = back + size_t(ry + y) * stride + size_t(rx) * 3;
        const int32_t sy = int32_t(int64_t(y) * height / rh);
        if (sy == lastSrc) {
            std::memcpy(row, row - stride, size_t(rw) * 3);
            continue;
        }
        lastSrc = sy;
        const uint8_t* src = bgr + size_t(sy) * size_t(srcStride);
        const int32_t* col = b.columns.data();
        int32_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (DRW_SimdLevel() >= DRW_SIMD_SSSE3) x = GatherGroups(row, src, b);
#endif
        // Four bytes a pixel, each store's fourth byte overwritten by the next pixel; the last pixel of the
        // row, and every pixel of the source's last row (whose fourth byte may lie past the source), three.
        if (sy + 1 < height)
            for (; x + 1 < rw; ++x) {
                uint32_t v;
                std::memcpy(&v, src + col[x], 4);
                std::memcpy(row + x * 3, &v, 4);
            }
        for (; x < rw; ++x) {
            const uint8_t* px = src + col[x];
            row[x * 3] = px[0];
            row[x * 3 + 1] = px[1];
            row[x * 3 + 2] = px[2];
        }
    }
}

const uint8_t* ScaleInto(const uint8_t* bgr, int32_t width, int32_t height, int32_t cw, int32_t ch,
                         int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
    uint8_t* back = BackImage(cw, ch);
    Back& b = B();
    if (!back || rx < 0 || ry < 0 || rw <= 0 || rh <= 0 || rx + rw > cw || ry + rh > ch || width <= 0 ||
        height <= 0)
        return back;
    if (b.rx != rx || b.ry != ry || b.rw != rw || b.rh != rh) {
        std::memset(back, 0, size_t(cw) * size_t(ch) * 3);
        b.rx = rx, b.ry = ry, b.rw = rw, b.rh = rh;
    }
    SampleRows(bgr, width * 3, width, height, back, cw, rx, ry, rw, rh);
    return back;
}

} // namespace

const uint8_t* DRW_ScaleToClient(const uint8_t* bgr, int32_t width, int32_t height, int32_t cw, int32_t ch) {
    int32_t rx, ry, rw, rh;
    PictureRect(cw, ch, &rx, &ry, &rw, &rh);
    return ScaleInto(bgr, width, height, cw, ch, rx, ry, rw, rh);
}

void DRW_PresentToWindow(host::Wnd wnd, const BmpF* image, int32_t width, int32_t height, int32_t interlace) {
    if (!wnd || !image || !image->pixels || !SizesFit(image->width, image->height, width, height)) return;
    if (width != image->width) return; // rows are gap-free at the image's own width
    Paint(wnd, image->pixels, host::FindImageByPixels(image->pixels), width, height, interlace);
}

void DRW_PresentToWindow(host::Wnd wnd, const BmpB* image, int32_t width, int32_t height, int32_t interlace) {
    if (!wnd || !image || !image->pixels || !image->palette) return;
    if (!SizesFit(image->width, image->height, width, height) || width != image->width) return;
    const host::ImageHandle staged = ExpandB(image, width, height);
    if (staged) Paint(wnd, host::ImagePixels(staged), staged, width, height, interlace);
}

void DRW_PresentBordered(host::Wnd wnd, int32_t enable, const BmpF* source, int32_t borderW, int32_t borderH,
                         int32_t srcX, int32_t srcY) {
    if (!wnd || !enable || !source || !source->pixels) return;
    int32_t cw, ch;
    if (!ClientSize(wnd, &cw, &ch)) return;
    uint8_t* back = BackImage(cw, ch);
    if (!back) return;
    const size_t stride = size_t(cw) * 3;
    for (int32_t y = 0; y < ch; ++y) {
        uint8_t* row = back + size_t(y) * stride;
        const bool band = y < borderH || y >= ch - borderH;
        for (int32_t x = 0; x < cw; ++x) {
            const bool side = x < borderW || x >= cw - borderW;
            if (band || side) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 0;
        }
    }
    for (int32_t y = borderH; y < ch; ++y) {
        const int32_t sy = srcY + (y - borderH);
        if (sy < 0 || sy >= source->height) continue;
        for (int32_t x = borderW; x < cw; ++x) {
            const int32_t sx = srcX + (x - borderW);
            if (sx < 0 || sx >= source->width) continue;
            std::memcpy(back + size_t(y) * stride + size_t(x) * 3,
                        source->pixels + (size_t(sy) * size_t(source->width) + size_t(sx)) * 3, 3);
        }
    }
    PresentBack(wnd);
}

namespace {

// A rectangle of the frame as client pixels: itself in a window, through the picture rectangle in full
// screen.
void FrameRectToClient(host::Wnd wnd, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (!host::IsFullScreen(wnd)) return;
    int fw = 0, fh = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    host::GetFrameSize(wnd, &fw, &fh);
    if (fw <= 0 || fh <= 0 || !host::GetPictureRect(wnd, &rx, &ry, &rw, &rh)) return;
    const int32_t l = rx + int32_t(int64_t(*x) * rw / fw);
    const int32_t t = ry + int32_t(int64_t(*y) * rh / fh);
    const int32_t r = rx + int32_t(int64_t(*x + *w) * rw / fw);
    const int32_t b = ry + int32_t(int64_t(*y + *h) * rh / fh);
    *x = l;
    *y = t;
    *w = r - l;
    *h = b - t;
}

} // namespace

void DRW_BlitBitmapToWindow(host::Wnd wnd, const BmpF* bitmap, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (!wnd || !bitmap || !bitmap->pixels || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    int32_t cw, ch;
    if (!ClientSize(wnd, &cw, &ch)) return;
    FrameRectToClient(wnd, &dx, &dy, &dw, &dh);
    if (dw <= 0 || dh <= 0) return;
    uint8_t* back = BackImage(cw, ch);
    if (!back) return;
    if (dx >= 0 && dy >= 0 && dx + dw <= cw && dy + dh <= ch && sx >= 0 && sy >= 0 &&
        sx + sw <= bitmap->width && sy + sh <= bitmap->height) {
        // Inside both images: whole rows by the sampling rows of the full-screen path.
        SampleRows(bitmap->pixels + (size_t(sy) * size_t(bitmap->width) + size_t(sx)) * 3, bitmap->width * 3,
                   sw, sh, back, cw, dx, dy, dw, dh);
        PresentBack(wnd);
        return;
    }
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t ty = dy + y;
        const int32_t fy = sy + int32_t(int64_t(y) * sh / dh);
        if (ty < 0 || ty >= ch || fy < 0 || fy >= bitmap->height) continue;
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t tx = dx + x;
            const int32_t fx = sx + int32_t(int64_t(x) * sw / dw);
            if (tx < 0 || tx >= cw || fx < 0 || fx >= bitmap->width) continue;
            std::memcpy(back + (size_t(ty) * size_t(cw) + size_t(tx)) * 3,
                        bitmap->pixels + (size_t(fy) * size_t(bitmap->width) + size_t(fx)) * 3, 3);
        }
    }
    PresentBack(wnd);
}

void DRW_FillWindowRect(host::Wnd wnd, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (!wnd || w <= 0 || h <= 0) return;
    int32_t cw, ch;
    if (!ClientSize(wnd, &cw, &ch)) return;
    FrameRectToClient(wnd, &x, &y, &w, &h);
    uint8_t* back = BackImage(cw, ch);
    if (!back) return;
    const uint8_t bgr[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    for (int32_t ty = y < 0 ? 0 : y; ty < y + h && ty < ch; ++ty)
        for (int32_t tx = x < 0 ? 0 : x; tx < x + w && tx < cw; ++tx)
            std::memcpy(back + (size_t(ty) * size_t(cw) + size_t(tx)) * 3, bgr, 3);
    PresentBack(wnd);
}

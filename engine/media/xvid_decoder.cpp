#include "engine/media/xvid_decoder.h"

#include <cstring>

namespace {

constexpr int32_t kMaxSide = 4096;

bool IsPicture(int32_t type) {
    return type >= 1 && type <= 4; // I, P, B and S pictures
}

// MPEG-4 start codes: 00 00 01 and the code's byte.
constexpr uint8_t kVopStart = 0xB6;
constexpr uint8_t kUserDataStart = 0xB2;
constexpr int32_t kBVop = 2; // the coding type of a B-picture in a picture header

// The next start code at or after p (its first byte), or null before end.
const uint8_t* NextStartCode(const uint8_t* p, const uint8_t* end) {
    while (end - p >= 4) {
        const void* one = std::memchr(p + 2, 1, size_t(end - p - 3));
        if (!one) return nullptr;
        const uint8_t* q = static_cast<const uint8_t*>(one) - 2;
        if (q[0] == 0 && q[1] == 0) return q;
        p = q + 1;
    }
    return nullptr;
}

const uint8_t* NextPictureHeader(const uint8_t* p, const uint8_t* end) {
    for (const uint8_t* q = NextStartCode(p, end); q; q = NextStartCode(q + 3, end))
        if (q[3] == kVopStart) return q;
    return nullptr;
}

// Whether the user data in the headers before the first picture of [p, end) marks a packed bitstream, as
// "DivX<version>b<build>p" does: each reference travels with the B-picture after it, the B-picture taking the
// place of the empty picture that follows.
bool MarksPacked(const uint8_t* p, const uint8_t* end) {
    for (const uint8_t* q = NextStartCode(p, end); q && q[3] != kVopStart; q = NextStartCode(q + 3, end)) {
        if (q[3] != kUserDataStart) continue;
        const uint8_t* t = q + 4;
        const uint8_t* stop = NextStartCode(t, end);
        if (!stop) stop = end;
        if (stop - t < 6 || std::memcmp(t, "DivX", 4) != 0) continue;
        const uint8_t* c = t + 4;
        while (c < stop && *c >= '0' && *c <= '9') ++c;
        if (c == stop || *c != 'b') continue;
        ++c;
        while (c < stop && *c >= '0' && *c <= '9') ++c;
        if (c < stop && *c == 'p') return true;
    }
    return false;
}

// Whether the next picture of [p, end) is a B-picture with no picture after it: in a packed bitstream that
// is a B-picture whose place never comes, and it is not shown.
bool UnplacedBPicture(const uint8_t* p, const uint8_t* end) {
    const uint8_t* vop = NextPictureHeader(p, end);
    if (!vop || end - vop < 5 || (vop[4] >> 6) != kBVop) return false;
    return NextPictureHeader(vop + 4, end) == nullptr;
}

int32_t BytesPerPixel(int32_t csp) {
    namespace c = plat::media::csp;
    switch (csp) {
    case c::kBGRA:
        return 4;
    case c::kBGR:
        return 3;
    case c::kYUY2:
    case c::kUYVY:
    case c::kRGB555:
    case c::kRGB565:
        return 2;
    default:
        return 1;
    }
}

} // namespace

int32_t XvidDecoder::Open(int32_t w, int32_t h, int32_t space) {
    Close();
    if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide) return 0;
    width = w;
    height = h;
    csp = space;
    bufferSize = w * h * 2;
    pictures = 0;
    consumed = 0;
    skip = 0;
    flush = 0;
    packed = 0;
    handle = plat::media::CreateMpeg4Decoder(w, h);
    if (!handle) return 0;
    refillPending = 0;
    bind = 1;
    return 1;
}

int32_t XvidDecoder::Decode(uint8_t* buffer, int32_t length, int32_t* tail, uint8_t* pixels, int32_t stride) {
    if (!handle) return 0;
    if (bind) {
        start = buffer;
        readPos = buffer;
        remaining = length;
        bind = 0;
    }
    output = pixels;
    if (refillPending) {
        remaining += length;
        refillPending = 0;
    }
    const int32_t space = skip ? plat::media::csp::kNull : csp;
    int32_t type = 0;
    if (!flush) {
        // Every pass uses bytes or ends the loop, so it ends with the data at the latest.
        while (remaining > 0) {
            if (packed && UnplacedBPicture(readPos, readPos + remaining)) {
                remaining = 0; // only the index follows: drain the reference the decoder holds
                break;
            }
            type = 0;
            const int32_t used = handle->Decode(readPos, remaining, output, stride, space, &type);
            if (used < 0 || (used == 0 && !IsPicture(type))) {
                type = 0;
                remaining = 0; // the rest cannot be decoded: drain what the decoder holds
                break;
            }
            const int32_t step = used < remaining ? used : remaining;
            if (!packed && MarksPacked(readPos, readPos + step)) packed = 1;
            readPos += step;
            consumed += step;
            remaining -= step;
            if (IsPicture(type)) break;
        }
        if (remaining <= 0) flush = 1;
    }
    if (!IsPicture(type)) {
        // Draining: one held picture a call; a call without one ends the movie.
        type = 0;
        const int32_t result = handle->Decode(nullptr, -1, output, stride, space, &type);
        if (result < 0 || !IsPicture(type)) {
            flush = 0;
            return 0;
        }
    }
    ++pictures;
    if (start && int64_t(readPos - start) > int64_t(bufferSize) * 3 / 4) {
        int32_t left = int32_t(bufferSize - (readPos - start));
        if (left < 0) left = 0;
        if (left > 0) std::memmove(start, readPos, size_t(left));
        if (tail) *tail = left;
        readPos = start;
        refillPending = 1;
        return 2;
    }
    return 1;
}

int32_t XvidDecoder::DecodeSingle(const uint8_t* bits, int32_t length, uint8_t* picture) {
    if (!handle) return 0;
    int32_t type = 0;
    const int32_t space = skip ? plat::media::csp::kNull : csp;
    return handle->Decode(bits, length, picture, width * BytesPerPixel(space), space, &type);
}

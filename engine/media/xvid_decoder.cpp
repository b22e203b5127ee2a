#include "engine/media/xvid_decoder.h"

#include <cstring>

namespace {

constexpr int32_t kMaxSide = 4096;

bool IsPicture(int32_t type) {
    return type >= 1 && type <= 4; // I, P, B and S pictures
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
            type = 0;
            const int32_t used = handle->Decode(readPos, remaining, output, stride, space, &type);
            if (used < 0 || (used == 0 && !IsPicture(type))) {
                type = 0;
                remaining = 0; // the rest cannot be decoded: drain what the decoder holds
                break;
            }
            const int32_t step = used < remaining ? used : remaining;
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

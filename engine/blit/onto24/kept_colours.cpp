#include "engine/blit/onto24/kept_colours.h"

#include "engine/blit/onto24/pair_tables.h"

#include <cstring>
#include <memory>

namespace {

// A draw seen but not kept: its picture and palette, so that a second draw in a row keeps it.
struct Seen {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    uint8_t palette[1024] = {};
};

struct Kept {
    FbKeptPicture pictures[kFbKeptPictures];
    Seen seen[kFbKeptPictures];
    int32_t nextSeen = 0;
    uint64_t draws = 0;
};

thread_local std::unique_ptr<Kept> kept;

Kept& State() {
    if (!kept) kept = std::make_unique<Kept>();
    return *kept;
}

bool SamePicture(const uint8_t* pixels, int32_t w, int32_t h, const PaletteSource& s) {
    return pixels == s.pixels && w == s.width && h == s.height;
}

int64_t BytesOf(const FbKeptPicture& p) {
    return int64_t(p.index.capacity()) + int64_t(p.colour.capacity());
}

void Release(FbKeptPicture& p) {
    p.pixels = nullptr;
    p.width = p.height = 0;
    std::vector<uint8_t>().swap(p.index);
    std::vector<uint8_t>().swap(p.colour);
}

// Starts p for s: every pixel's index and its colour through s's palette.
void Start(FbKeptPicture& p, const PaletteSource& s, size_t n) {
    p.pixels = s.pixels;
    p.width = s.width;
    p.height = s.height;
    std::memcpy(p.palette, s.palette, sizeof p.palette);
    p.index.assign(s.pixels, s.pixels + n);
    p.colour.resize(3 * n);
    pair_tables::PairTables t;
    pair_tables::BuildPairTables(s.palette, &t);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint64_t lo, hi;
        std::memcpy(&lo, s.pixels + i, 8);
        std::memcpy(&hi, s.pixels + i + 8, 8);
        pair_tables::Pack16(&p.colour[3 * i], lo, hi, t);
    }
    for (; i < n; i++) std::memcpy(&p.colour[3 * i], &t.at0[s.pixels[i]], 3);
}

} // namespace

FbKeptPicture* DRW_KeptPicture(const PaletteSource& s) {
    if (!s.pixels || !s.palette || s.width <= 0 || s.height <= 0) return nullptr;
    const size_t n = size_t(s.width) * size_t(s.height);
    if (n > size_t(kFbKeptBytes / 16)) return nullptr; // 4 bytes a pixel, a quarter of the bytes kept
    Kept& k = State();
    const uint64_t now = ++k.draws;
    FbKeptPicture* same = nullptr;
    for (FbKeptPicture& p : k.pictures)
        if (p.pixels && SamePicture(p.pixels, p.width, p.height, s)) same = &p;
    if (same && std::memcmp(same->palette, s.palette, sizeof same->palette) == 0) {
        same->drawn = now;
        return same;
    }
    // Kept when the picture's last draw had this palette too; a picture drawn through changing palettes
    // keeps nothing, and colours of a palette no longer drawn are given up.
    Seen* seen = nullptr;
    for (Seen& v : k.seen)
        if (SamePicture(v.pixels, v.width, v.height, s)) seen = &v;
    if (!seen || std::memcmp(seen->palette, s.palette, sizeof seen->palette) != 0) {
        if (!seen) {
            seen = &k.seen[k.nextSeen];
            k.nextSeen = (k.nextSeen + 1) % kFbKeptPictures;
        }
        seen->pixels = s.pixels;
        seen->width = s.width;
        seen->height = s.height;
        std::memcpy(seen->palette, s.palette, sizeof seen->palette);
        if (same) Release(*same);
        return nullptr;
    }
    seen->pixels = nullptr;
    // The picture's own place, else a free one, else the one drawn longest ago; then others drawn long ago
    // go until the bytes kept fit.
    FbKeptPicture* into = same;
    for (FbKeptPicture& p : k.pictures)
        if (!into && !p.pixels) into = &p;
    if (!into) {
        into = &k.pictures[0];
        for (FbKeptPicture& p : k.pictures)
            if (p.drawn < into->drawn) into = &p;
    }
    Release(*into);
    int64_t total = int64_t(4 * n);
    for (const FbKeptPicture& p : k.pictures) total += BytesOf(p);
    while (total > kFbKeptBytes) {
        FbKeptPicture* oldest = nullptr;
        for (FbKeptPicture& p : k.pictures)
            if (p.pixels && &p != into && (!oldest || p.drawn < oldest->drawn)) oldest = &p;
        if (!oldest) break;
        total -= BytesOf(*oldest);
        Release(*oldest);
    }
    Start(*into, s, n);
    into->drawn = now;
    return into;
}

void DRW_ResetKeptPictures() {
    kept.reset();
}

// Streamed frame files: the 32 stream slots, their timing and the frame decoder with its one shared ring.
#include "engine/shell/images/bmpanime.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/shell/images/img.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/sysutil.h"
#include "engine/shell/services/trace.h"
#include "platform/system/files.h"

namespace {

constexpr int32_t kHeaderBytes = 16;
constexpr int32_t kFrameHeaderBytes = 8;
constexpr int32_t kPaletteBytes = 1024;
constexpr int32_t kRingSize = 4096;
constexpr int32_t kRingStart = 4078;

struct BmpAnime {
    plat::SequentialFile file;
    uint8_t header[kHeaderBytes] = {};
    uint32_t nextLength = 0; // header of the next frame to read
    uint32_t nextMarker = 0;
    std::vector<uint8_t> buffer; // grows to the largest frame met, never past w * h + 1032
    int32_t position = 0;        // tenths of a frame
    int32_t state = IMG_ANIME_IDLE;
    int32_t loops = 0;
    uint32_t start = 0; // while not playing: the elapsed milliseconds
    int32_t r = 128, g = 128, b = 128;
};

BmpAnime Slots[IMG_BMPANIME_SLOTS];
uint8_t Ring[kRingSize];
BmpAnimeColourFns Colours;

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t Width(const BmpAnime& a) {
    return int32_t(U32(a.header + 8));
}
int32_t Height(const BmpAnime& a) {
    return int32_t(U32(a.header + 12));
}
int32_t Rate(const BmpAnime& a) {
    return a.header[5] < 1 ? 1 : a.header[5];
}
bool Keyed(const BmpAnime& a) {
    return a.header[6] != 0;
}
// The largest frame chunk: a raw frame and the header after it.
uint32_t MaxChunk(const BmpAnime& a) {
    return uint32_t(Width(a)) * uint32_t(Height(a)) + kPaletteBytes + kFrameHeaderBytes;
}

BmpAnime* Open(int32_t slot) {
    if (slot < 0 || slot >= IMG_BMPANIME_SLOTS || !Slots[slot].file.IsOpen()) return nullptr;
    return &Slots[slot];
}

bool ReadFrameHeader(BmpAnime& a) {
    uint8_t h[kFrameHeaderBytes];
    if (a.file.Read(h, sizeof h) != kFrameHeaderBytes) {
        a.nextLength = a.nextMarker = 0;
        return false;
    }
    a.nextLength = U32(h);
    a.nextMarker = U32(h + 4);
    return true;
}

void PackPlainH(uint16_t* table, const uint8_t* pal) {
    for (int32_t i = 0; i < 256; ++i) table[i] = IMG_PackH(pal[i * 4 + 2], pal[i * 4 + 1], pal[i * 4]);
}

// Where decoded indices go: a target of one depth, its colour table, the start row and the doubling.
struct Writer {
    int32_t depth = 0;
    uint8_t* pixels = nullptr;
    int32_t tw = 0, th = 0;
    size_t total = 0; // pixels of the target
    size_t at = 0;    // next pixel
    bool twice = false;
    int32_t movieW = 0, column = 0;
    bool keyed = false;
    uint16_t tableH[256] = {};
    alignas(4) uint8_t palette[kPaletteBytes] = {};

    void Put(size_t p, uint8_t i) {
        switch (depth) {
        case 8:
            pixels[p] = i;
            break;
        case 16:
            reinterpret_cast<uint16_t*>(pixels)[p] = tableH[i];
            break;
        case 24:
            std::memcpy(pixels + p * 3, palette + i * 4, 3);
            break;
        default:
            std::memcpy(pixels + p * 4, palette + i * 4, 4);
            break;
        }
    }
    // false once the target is full.
    bool Emit(uint8_t i) {
        if (!twice) {
            if (at >= total) return false;
            if (!(keyed && i == 255)) Put(at, i);
            ++at;
            return true;
        }
        if (at / size_t(tw) + 1 >= size_t(th)) return false;
        if (!(keyed && i == 255)) {
            Put(at, i);
            Put(at + 1, i);
            Put(at + size_t(tw), i);
            Put(at + size_t(tw) + 1, i);
        }
        at += 2;
        if (++column == movieW) {
            column = 0;
            at += size_t(tw) * 2 - size_t(movieW) * 2;
        }
        return true;
    }
};

// The target's pixels and size when it is an image record of that depth.
bool TargetOf(void* target, int32_t depth, uint8_t** pixels, uint8_t** palette, int32_t* w, int32_t* h) {
    if (!target) return false;
    *palette = nullptr;
    switch (depth) {
    case 8: {
        BmpB* t = static_cast<BmpB*>(target);
        *pixels = t->pixels;
        *palette = t->palette;
        *w = t->width;
        *h = t->height;
        break;
    }
    case 16: {
        BmpH* t = static_cast<BmpH*>(target);
        *pixels = reinterpret_cast<uint8_t*>(t->pixels);
        *w = t->width;
        *h = t->height;
        break;
    }
    case 24: {
        BmpF* t = static_cast<BmpF*>(target);
        *pixels = t->pixels;
        *w = t->width;
        *h = t->height;
        break;
    }
    case 32: {
        BmpT* t = static_cast<BmpT*>(target);
        *pixels = t->pixels;
        *w = t->width;
        *h = t->height;
        break;
    }
    default:
        return false;
    }
    return *pixels && *w > 0 && *h > 0;
}

// Reads the frame of the current header into the buffer and decodes it when its data is whole. 1 when the
// next header followed, 0 at the end of the file.
int32_t ReadAndDecode(int32_t slot, BmpAnime& a, void* target, int32_t depth, int32_t twice) {
    const uint32_t length = a.nextLength;
    if (length < kFrameHeaderBytes || length > MaxChunk(a)) return 0;
    if (a.buffer.size() < length) a.buffer.resize(length, 0);
    const int64_t got = a.file.Read(a.buffer.data(), length);
    if (got >= int64_t(length - kFrameHeaderBytes))
        IMG_DecodeBmpAnimeFrame(slot, target, depth, twice, int32_t(length - kFrameHeaderBytes));
    if (got < int64_t(length)) {
        a.nextLength = a.nextMarker = 0;
        return 0;
    }
    a.nextLength = U32(a.buffer.data() + length - 8);
    a.nextMarker = U32(a.buffer.data() + length - 4);
    return 1;
}

} // namespace

void IMG_SetBmpAnimeColourFns(const BmpAnimeColourFns& fns) {
    Colours = fns;
}

const uint8_t* IMG_BmpAnimeRingForTests() {
    return Ring + kRingStart;
}

void IMG_InitBmpAnime() {
    for (int32_t i = 0; i < IMG_BMPANIME_SLOTS; ++i) IMG_CloseBmpAnime(i);
}

void IMG_ResetBmpAnimeForTests() {
    for (int32_t i = 0; i < IMG_BMPANIME_SLOTS; ++i) {
        IMG_CloseBmpAnime(i);
        Slots[i] = BmpAnime{};
    }
    std::memset(Ring, 0, sizeof Ring);
    Colours = BmpAnimeColourFns{};
}

void IMG_CloseAllBmpAnime() {
    APP_Trace("IMG_CloseAllBmpAnime");
    for (int32_t i = 0; i < IMG_BMPANIME_SLOTS; ++i) IMG_CloseBmpAnime(i);
}

int32_t IMG_OpenBmpAnime(const char* path) {
    int32_t slot = -1;
    for (int32_t i = 0; i < IMG_BMPANIME_SLOTS && slot < 0; ++i)
        if (!Slots[i].file.IsOpen()) slot = i;
    if (slot < 0) return -1;
    if (!path) return -2;
    BmpAnime& a = Slots[slot];
    a = BmpAnime();
    if (!a.file.Open(path, plat::PathMode::kConfined)) return -2;
    const bool whole = a.file.Read(a.header, kHeaderBytes) == kHeaderBytes && ReadFrameHeader(a);
    const int32_t w = Width(a), h = Height(a);
    if (!whole || w < 1 || w > IMG_BMPANIME_MAX_SIDE || h < 1 || h > IMG_BMPANIME_MAX_SIDE) {
        a = BmpAnime();
        return -2;
    }
    a.state = IMG_ANIME_IDLE;
    a.loops = 1;
    a.start = 0;
    return slot;
}

int32_t IMG_CloseBmpAnime(int32_t slot) {
    if (slot < 0 || slot >= IMG_BMPANIME_SLOTS) return 0;
    BmpAnime& a = Slots[slot];
    if (a.file.IsOpen() && !a.file.Close()) DBG_Warning(0, "%s", "動画ファイルが閉じません");
    a = BmpAnime();
    return 1;
}

void IMG_GetBmpAnimeSize(int32_t slot, int32_t* w, int32_t* h) {
    const BmpAnime* a = Open(slot);
    if (w) *w = a ? Width(*a) : 0;
    if (h) *h = a ? Height(*a) : 0;
}
int32_t IMG_GetBmpAnimeDepth(int32_t slot) {
    const BmpAnime* a = Open(slot);
    return a ? a->header[6] : 0;
}
int32_t IMG_GetBmpAnimeState(int32_t slot) {
    const BmpAnime* a = Open(slot);
    return a ? a->state : 0;
}
int32_t IMG_GetBmpAnimeLoop(int32_t slot) {
    const BmpAnime* a = Open(slot);
    return a ? a->loops : 0;
}

int32_t IMG_RewindBmpAnime(int32_t slot, int32_t state, int32_t loops) {
    BmpAnime* a = Open(slot);
    if (!a) return 0;
    a->position = 0;
    // Stopped or ended, the stored value is the elapsed time a later resume starts from: none.
    a->start = (state == IMG_ANIME_IDLE || state == IMG_ANIME_ENDED) ? 0 : SYS_GetTime();
    a->state = state;
    a->loops = loops == -1 ? std::max(0, a->loops - 1) : loops;
    a->file.SeekTo(kHeaderBytes);
    ReadFrameHeader(*a);
    return 1;
}

int32_t IMG_SetBmpAnimeLoop(int32_t slot, int32_t loops) {
    BmpAnime* a = Open(slot);
    if (!a) return 0;
    a->loops = loops;
    return 1;
}

int32_t IMG_PlayBmpAnime(int32_t slot, int32_t loops) {
    BmpAnime* a = Open(slot);
    if (!a || a->state == IMG_ANIME_PLAYING) return 0;
    a->start = SYS_GetTime() - a->start;
    a->state = IMG_ANIME_PLAYING;
    a->loops = loops;
    return 1;
}

int32_t IMG_PauseBmpAnime(int32_t slot) {
    BmpAnime* a = Open(slot);
    if (a && a->state == IMG_ANIME_PLAYING) {
        a->state = IMG_ANIME_PAUSED;
        a->start = SYS_GetTime() - a->start;
    }
    return 0;
}

void IMG_SetBmpAnimeBright(int32_t slot, int32_t r, int32_t g, int32_t b) {
    BmpAnime* a = Open(slot);
    if (!a) return;
    a->r = r;
    a->g = g;
    a->b = b;
}

int32_t IMG_UpdateBmpAnime(int32_t slot, void* target, int32_t depth, int32_t twice, int32_t, int32_t speed) {
    BmpAnime* a = Open(slot);
    if (!a) return 0;
    if (a->state != IMG_ANIME_PLAYING) return a->state;
    const int32_t rate = Rate(*a);
    const uint32_t due = uint32_t(int64_t(a->position) * 100 / rate) + a->start;
    const int32_t late = int32_t(due - SYS_GetTime());
    if (late > 0) return a->state;
    const int64_t count = -int64_t(late) * rate / 1000 + 1;
    if (!IMG_ReadBmpAnimeFrame(slot, target, depth, twice, int32_t(std::min<int64_t>(count, INT32_MAX)),
                               speed)) {
        if (a->loops == 1)
            IMG_RewindBmpAnime(slot, IMG_ANIME_ENDED, -1);
        else
            IMG_RewindBmpAnime(slot, IMG_ANIME_PLAYING, -1);
    }
    return a->state;
}

int32_t IMG_ReadBmpAnimeFrame(int32_t slot, void* target, int32_t depth, int32_t twice, int32_t count,
                              int32_t speed) {
    BmpAnime* a = Open(slot);
    if (!a) return 0;
    const int32_t step = std::clamp(11 - speed, 1, 10);
    for (int32_t i = 0; i < count; ++i) {
        a->position += step;
        const bool marker = (a->nextMarker & 0x7FFFFFFFu) != 0;
        if (Keyed(*a) || marker || i == count - 1) {
            if (!ReadAndDecode(slot, *a, target, depth, twice)) return 0;
            if (marker || !Keyed(*a)) return 1;
            continue;
        }
        // A complete picture that does not show is passed over.
        const uint32_t length = a->nextLength;
        if (length < kFrameHeaderBytes || length > MaxChunk(*a)) return 0;
        const int64_t data = int64_t(length) - kFrameHeaderBytes;
        const int64_t from = a->file.Position();
        a->file.Seek(data);
        if (!ReadFrameHeader(*a)) {
            // The end of the file: the skipped frame was the last one, and it shows.
            a->file.SeekTo(uint64_t(from));
            a->nextLength = length;
            ReadAndDecode(slot, *a, target, depth, twice);
            return 0;
        }
    }
    return 1;
}

void IMG_DecodeBmpAnimeFrame(int32_t slot, void* target, int32_t depth, int32_t twice, int32_t length) {
    BmpAnime* a = Open(slot);
    if (!a || length < kPaletteBytes || size_t(length) > a->buffer.size()) return;
    uint8_t *pixels, *targetPalette;
    int32_t tw, th;
    if (!TargetOf(target, depth, &pixels, &targetPalette, &tw, &th)) return;
    const int32_t mw = Width(*a), mh = Height(*a);
    const uint8_t* data = a->buffer.data();
    Writer out;
    out.depth = depth;
    out.pixels = pixels;
    out.tw = tw;
    out.th = th;
    out.total = size_t(tw) * size_t(th);
    std::memcpy(out.palette, data, kPaletteBytes);
    if (depth == 8 && targetPalette) std::memcpy(targetPalette, data, kPaletteBytes);

    if (int64_t(length) == int64_t(mw) * mh + kPaletteBytes) {
        // A raw frame: as stored, without levels, key or doubling.
        if (depth == 16) (Colours.tableH ? Colours.tableH : PackPlainH)(out.tableH, data);
        const size_t n = std::min(out.total, size_t(mw) * size_t(mh));
        for (size_t p = 0; p < n; ++p) out.Put(p, data[kPaletteBytes + p]);
        return;
    }

    const bool doubled = twice != 0 && depth != 8;
    if (doubled ? tw != 2 * mw : tw != mw) {
        DBG_Print("IMG_DecodeBmpAnimeFrame: stream %d is %d wide and does not fit a target %d wide%s\n", slot,
                  mw, tw, doubled ? " at double size" : "");
        return;
    }
    const bool neutral = a->r == 128 && a->g == 128 && a->b == 128;
    if (depth == 16) {
        if (neutral || !Colours.tableHTone)
            (Colours.tableH ? Colours.tableH : PackPlainH)(out.tableH, data);
        else
            Colours.tableHTone(out.tableH, data, a->r, a->g, a->b);
    } else if (depth != 8 && !neutral && Colours.tonePalette) {
        Colours.tonePalette(reinterpret_cast<uint32_t*>(out.palette), a->r, a->g, a->b);
    }
    out.twice = doubled;
    out.movieW = mw;
    out.keyed = Keyed(*a);
    const int64_t rows = (int64_t(th) - int64_t(doubled ? 2 : 1) * mh) / 2;
    out.at = size_t(std::max<int64_t>(0, rows)) * size_t(tw);

    // LZSS over the shared ring: flags lowest bit first, 1 a literal, 0 a two-byte reference.
    std::memset(Ring, 0x20, kRingStart);
    int32_t r = kRingStart;
    const uint8_t* in = data + kPaletteBytes;
    const int32_t n = length - kPaletteBytes;
    int32_t i = 0;
    uint32_t flags = 0;
    while (i < n) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            flags = uint32_t(in[i++]) | 0xFF00;
            if (i >= n) break;
        }
        if (flags & 1) {
            const uint8_t c = in[i++];
            Ring[r] = c;
            r = (r + 1) & (kRingSize - 1);
            if (!out.Emit(c)) return;
        } else {
            if (i + 1 >= n) break;
            const int32_t from = in[i] | ((in[i + 1] & 0xF0) << 4);
            const int32_t len = (in[i + 1] & 0x0F) + 3;
            i += 2;
            for (int32_t k = 0; k < len; ++k) {
                const uint8_t c = Ring[(from + k) & (kRingSize - 1)];
                Ring[r] = c;
                r = (r + 1) & (kRingSize - 1);
                if (!out.Emit(c)) return;
            }
        }
    }
}

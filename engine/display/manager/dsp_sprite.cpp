// Sprite areas: the ".ani" reader, the sprite image slots and the copies and resets of areas.
#include "engine/display/manager/dsp_sprite.h"

#include <cstring>
#include <strings.h>

#include "engine/display/manager/dsp.h"
#include "engine/display/manager/dsp_state.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"

namespace {

// An area is filled in one go from a checked file image and refers to its pictures only by slot
// number in Images, a pool shared by all areas. Loading or copying an area takes fresh slots for
// its pictures, and freeing it gives them back, so a copy outlives its source. The flow is check,
// fill, load images, then set loaded; functions here trust the image list only once loaded is set.
AnimeStruct Areas[DSP_SPRITE_AREAS];
BmpSlot Images[DSP_SPRITE_IMAGES];

// Byte sizes of the file's records. The header comes first, then each pattern followed by its
// parts, each animation followed by its ops, and last the zero-terminated image names. Consistent
// and Fill must step by the same sizes, or the check no longer covers what Fill reads.
constexpr size_t kHeader = 36;
constexpr size_t kPattern = 24;
constexpr size_t kPart = 40;
constexpr size_t kSeq = 8;
constexpr size_t kOp = 8;

bool AreaOk(int32_t area) {
    return area >= 0 && area < DSP_SPRITE_AREAS;
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24
// as an int would reach the sign bit. FF FF FF FF reads as -1.
int32_t I32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Whether the whole file is consistent: the counts, every pattern's parts, every animation's ops and the
// image names lie inside it.
bool Consistent(const uint8_t* d, size_t n) {
    if (n < kHeader) return false;
    const int32_t patterns = I32(d + 24), animations = I32(d + 28), images = I32(d + 32);
    // Counts are signed in the file and later become vector sizes, so a negative one must stop
    // here. Images are capped at 32 because the area's list is a fixed array.
    if (patterns < 0 || animations < 0 || images < 0 || images > DSP_SPRITE_AREA_IMAGES) return false;
    uint64_t at = kHeader;
    for (int32_t i = 0; i < patterns; ++i) {
        if (at + kPattern > n) return false;
        const int32_t parts = I32(d + at + 20);
        if (parts < 0) return false;
        // The offset is 64 bits wide, so a huge part count cannot wrap past the test below. One
        // pattern with two parts ends at 36 + 24 + 2 * 40 = 140.
        at += kPattern + uint64_t(parts) * kPart;
        if (at > n) return false;
    }
    for (int32_t i = 0; i < animations; ++i) {
        if (at + kSeq > n) return false;
        const int32_t items = I32(d + at + 4);
        if (items < 0) return false;
        // A script holds one op more than its count: 3 items take 8 + 4 * 8 = 40 bytes. The count
        // is widened before the 1 is added, so the largest int32 does not overflow.
        at += kSeq + (uint64_t(items) + 1) * kOp;
        if (at > n) return false;
    }
    for (int32_t i = 0; i < images; ++i) {
        // Each name needs its terminating zero inside the file, since DSP_LoadAni later walks the
        // names with strlen.
        const void* end = at < n ? std::memchr(d + at, 0, n - at) : nullptr;
        if (!end) return false;
        at = uint64_t(static_cast<const uint8_t*>(end) - d) + 1;
    }
    return true;
}

// Bytes 5, 10, 11, 17 and 36 to 39 of the record are skipped.
AnimePart ReadPart(const uint8_t* p) {
    AnimePart q;
    q.visible = p[0];
    q.r = p[1];
    q.g = p[2];
    q.b = p[3];
    q.image = p[4];
    q.mode = U16(p + 6);
    q.levelLo = p[8];
    q.levelHi = p[9];
    q.flags = uint32_t(I32(p + 12));
    q.zoomOn = p[16];
    q.zoom = int16_t(U16(p + 18));
    q.key = I32(p + 20);
    q.sx = int16_t(U16(p + 24));
    q.sy = int16_t(U16(p + 26));
    q.w = int16_t(U16(p + 28));
    q.h = int16_t(U16(p + 30));
    q.x = int16_t(U16(p + 32));
    q.y = int16_t(U16(p + 34));
    return q;
}

// Fills the area from a consistent file; returns where the image names start.
size_t Fill(AnimeStruct& a, const uint8_t* d) {
    a.tickRate = I32(d + 20);
    const int32_t patterns = I32(d + 24), animations = I32(d + 28);
    a.imageCount = I32(d + 32);
    size_t at = kHeader;
    a.patterns.resize(size_t(patterns));
    for (AnimePattern& p : a.patterns) {
        const uint8_t* s = d + at;
        p.visible = s[0];
        p.r = s[1];
        p.g = s[2];
        p.b = s[3];
        p.mode = U16(s + 4);
        p.levelLo = s[6];
        p.levelHi = s[7];
        p.flags = uint32_t(I32(s + 8));
        p.zoomOn = s[12];
        p.zoom = int16_t(U16(s + 14));
        p.parts.resize(size_t(I32(s + 20)));
        at += kPattern;
        for (AnimePart& q : p.parts) {
            q = ReadPart(d + at);
            at += kPart;
        }
    }
    a.animations.resize(size_t(animations));
    for (AnimeSeq& seq : a.animations) {
        seq.active = I32(d + at);
        // Matches the extra op counted in Consistent, so ops has at least one entry even for a
        // count of 0.
        seq.ops.resize(size_t(I32(d + at + 4)) + 1);
        at += kSeq;
        for (AnimeOp& op : seq.ops) {
            op.op = U16(d + at);
            op.arg = U16(d + at + 2);
            op.ticks = U16(d + at + 4);
            op.event = int16_t(U16(d + at + 6));
            at += kOp;
        }
    }
    return at;
}

// Finds the lowest unused slot but does not claim it: the caller must get it marked used before
// the next search, or the same slot comes back.
int32_t FreeImageSlot() {
    for (int32_t i = 0; i < DSP_SPRITE_IMAGES; ++i)
        if (!Images[i].used) return i;
    return -1;
}

// The format selects which of the four image records is examined; an unknown format counts as
// having no pixels.
bool HasPixels(const BmpSlot& s) {
    switch (s.format) {
    case IMG_FORMAT_B:
        return s.b.pixels != nullptr;
    case IMG_FORMAT_H:
        return s.h.pixels != nullptr;
    case IMG_FORMAT_F:
        return s.f.pixels != nullptr;
    case IMG_FORMAT_T:
        return s.t.pixels != nullptr;
    default:
        return false;
    }
}

bool IsBmpName(const char* name) {
    const size_t n = std::strlen(name);
    // The length is tested first so that the pointer does not start before the name.
    return n >= 4 && strcasecmp(name + n - 4, ".bmp") == 0;
}

} // namespace

const AnimeStruct* DSP_AnimeStructRecord(int32_t area) {
    return AreaOk(area) ? &Areas[area] : nullptr;
}
BmpSlot* DSP_SpriteImageRecord(int32_t slot) {
    return slot >= 0 && slot < DSP_SPRITE_IMAGES ? &Images[slot] : nullptr;
}

int32_t DSP_LoadSprite(int32_t area, const char* name, int32_t param, const char* tone, int32_t level) {
    if (!AreaOk(area)) {
        DBG_Print("DSP_LoadSprite: area %d is not 0-255\n", area);
        return 0;
    }
    if (!name) return 0;
    // This branch leaves the area untouched, so a sprite loaded there earlier stays.
    if (IsBmpName(name)) return DSP_LoadAniBmp(area, name, param, tone, level);
    return DSP_LoadAni(area, name, tone, level);
}

int32_t DSP_LoadAniBmp(int32_t, const char*, int32_t, const char*, int32_t) {
    return 1;
}

int32_t DSP_LoadAni(int32_t area, const char* name, const char* tone, int32_t level) {
    if (!AreaOk(area) || !name) return 0;
    // Freed before the file is read: a failed load leaves the area empty, and its old image slots
    // are available to the new images.
    DSP_FreeAnimeStruct(area);
    FilBuffer file;
    if (!FIL_LoadData(IMG_GetGrpDir(), name, file)) return 0;
    const uint8_t* d = file.data();
    if (file.size() < 4 || std::memcmp(d, "INAS", 4) != 0 || !Consistent(d, file.size())) {
        DBG_Warning(0, "未知のフォーマットです。[%s]", name);
        return 0;
    }
    AnimeStruct& a = Areas[area];
    size_t at = Fill(a, d);
    // All 32 entries are set, not just those in use, because 0 is a valid slot number.
    for (int16_t& s : a.images) s = -1;
    for (int32_t i = 0; i < a.imageCount; ++i) {
        const char* image = reinterpret_cast<const char*>(d + at);
        at += std::strlen(image) + 1;
        // A picture that fails leaves -1 in its entry and the sprite still counts as loaded.
        a.images[i] = int16_t(DSP_LoadSpriteImage(image, tone, level));
    }
    a.loaded = 1;
    return 1;
}

int32_t DSP_LoadSpriteImage(const char* name, const char* tone, int32_t level) {
    const int32_t slot = FreeImageSlot();
    if (slot < 0) {
        DBG_Warning(0, "%s", "スプライトが多過ぎます");
        return -1;
    }
    if (DSP_LoadSpriteImageFile(&Images[slot], name, tone, level) < 0) {
        DBG_Warning(0, "スプライトファイルの読み込みに失敗しました[%s]", name ? name : "");
        return -1;
    }
    return slot;
}

int32_t DSP_LoadSpriteImageFile(BmpSlot* slot, const char* name, const char* tone, int32_t level) {
    if (!slot) return -1;
    dsp::ClearSlot(slot);
    if (!name || !DSP_LoadImageRecord(slot, IMG_FORMAT_B, name, nullptr) || !HasPixels(*slot)) {
        dsp::ClearSlot(slot);
        return -1;
    }
    dsp::ToneLoaded(slot, tone, level);
    return slot->format;
}

void DSP_CopySprite(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                    int32_t b) {
    DSP_CopyAnimeStruct(dst, src, tone, level, r, g, b);
}

void DSP_CopyAnimeStruct(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                         int32_t b) {
    if (!AreaOk(dst) || !AreaOk(src)) {
        DBG_Print("DSP_CopySprite: area %d or %d is not 0-255\n", dst, src);
        return;
    }
    // Must come before the free, which would otherwise destroy the source.
    if (dst == src) return;
    // Also runs when src turns out empty, so copying an empty area empties dst.
    DSP_FreeAnimeStruct(dst);
    const AnimeStruct& s = Areas[src];
    if (!s.loaded) return;
    AnimeStruct& d = Areas[dst];
    d.tickRate = s.tickRate;
    d.patterns = s.patterns;
    d.animations = s.animations;
    d.imageCount = s.imageCount;
    // Every picture gets a slot of its own. When the slots run out, the entry becomes -1 and the
    // copy is still marked loaded.
    for (int32_t i = 0; i < DSP_SPRITE_AREA_IMAGES; ++i)
        d.images[i] = i < s.imageCount && s.images[i] >= 0
                          ? int16_t(DSP_CopySpriteImage(s.images[i], tone, level, r, g, b))
                          : int16_t(-1);
    d.loaded = 1;
}

int32_t DSP_CopySpriteImage(int32_t src, const char* tone, int32_t level, int32_t r, int32_t g, int32_t b) {
    if (src < 0 || src >= DSP_SPRITE_IMAGES) {
        DBG_Print("SPBMP領域エラー[SRC=%d]", src);
        return -1;
    }
    const int32_t dst = FreeImageSlot();
    if (dst < 0) {
        DBG_Print("SPBMP領域エラー[DST=%d]", dst);
        return -1;
    }
    BmpSlot& s = Images[src];
    if (!s.used) {
        DBG_Print("%s", "ソースの無い画像コピーを実行しました");
        return -1;
    }
    BmpSlot& d = Images[dst];
    dsp::ClearSlot(&d);
    // Claims the slot for later searches. The values below are set first because
    // dsp::CopyImageTone expects them already taken.
    d.used = 1;
    d.format = s.format;
    d.alpha = s.alpha;
    d.trimX = s.trimX;
    d.trimY = s.trimY;
    d.logicalW = s.logicalW;
    d.logicalH = s.logicalH;
    dsp::CopyImageTone(&d, &s, tone, level, r, g, b);
    return dst;
}

void DSP_ResetSprite(int32_t area) {
    DSP_FreeAnimeStruct(area);
}

int32_t DSP_FreeAnimeStruct(int32_t area) {
    if (!AreaOk(area)) return 0;
    AnimeStruct& a = Areas[area];
    // An area as a reset leaves it stays so: scene resets free every area, and most were never used.
    static const int16_t kNoImages[DSP_SPRITE_AREA_IMAGES] = {};
    // Capacity is tested rather than size, so a vector that is empty but still holds memory is not
    // passed over.
    if (!a.loaded && a.tickRate == 0 && a.imageCount == 0 && a.patterns.capacity() == 0 &&
        a.animations.capacity() == 0 && std::memcmp(a.images, kNoImages, sizeof kNoImages) == 0)
        return 1;
    // An area that is not loaded may have a list of zeros, which would be taken for slot 0 and
    // free a picture of another area.
    if (a.loaded)
        for (int32_t i = 0; i < a.imageCount && i < DSP_SPRITE_AREA_IMAGES; ++i)
            if (BmpSlot* s = DSP_SpriteImageRecord(a.images[i])) DSP_FreeSpriteImage(s);
    a = AnimeStruct();
    return 1;
}

void DSP_FreeSpriteImage(BmpSlot* slot) {
    if (slot) dsp::ClearSlot(slot);
}

void DSP_FreeAnimeStructAll() {
    for (int32_t a = 0; a < DSP_SPRITE_AREAS; ++a) DSP_FreeAnimeStruct(a);
}

void DSP_ResetSpriteAll() {
    APP_Trace("DSP_ResetSpriteAll");
    DSP_FreeAnimeStructAll();
}

int32_t DSP_IsSprite(int32_t area) {
    return AreaOk(area) ? Areas[area].loaded : 0;
}

int32_t DSP_CacheSprite(const char*, const char*, int32_t, int32_t) {
    return 0;
}
int32_t DSP_ResetSpriteCache() {
    return 0;
}

/*
 * Creates Direct3D textures, converts 32-bit pictures to 16-bit pixels and caches finished
 * textures by name. On a cache miss, Load opens the container, checks the entry and creates a
 * texture through the format fallback. It then decodes straight into the locked texture if the
 * layout matches, or else into a buffer that FillTexture converts, thins out and copies. The map
 * gains a loaded texture only after its pixels are in place, so a failed load leaves no entry
 * behind. Cached handles keep textures alive until ReleaseUnused finds no other holder.
 */
#include "minigame/framework/texture.h"

#include <algorithm>
#include <cstring>

#include "minigame/framework/cz20.h"
#include "minigame/framework/singleton.h"

namespace d3d = plat::d3d;

namespace {

constexpr int kRowLength = 5;
// Indexed by mode, then tried from left to right. Column 0 of each row is its only 32-bit format,
// which CreateTextureWithFallback relies on when it starts at column 1. Rows 1 and 2 differ in
// whether four bits or one bit of alpha is preferred among the 16-bit formats.
constexpr int kFormatRows[3][kRowLength] = {
    {d3d::kFmtX8R8G8B8, d3d::kFmtR5G6B5, d3d::kFmtX1R5G5B5, d3d::kFmtA1R5G5B5, d3d::kFmtA4R4G4B4},
    {d3d::kFmtA8R8G8B8, d3d::kFmtA4R4G4B4, d3d::kFmtA1R5G5B5, d3d::kFmtX1R5G5B5, d3d::kFmtR5G6B5},
    {d3d::kFmtA8R8G8B8, d3d::kFmtA1R5G5B5, d3d::kFmtA4R4G4B4, d3d::kFmtX1R5G5B5, d3d::kFmtR5G6B5},
};

// Shift, mask and bit position of one channel in a 16-bit format.
struct Channel {
    // A channel byte v is reduced to (v >> shift) & mask and then moved up to position. A mask of
    // 0 marks a channel the format does not store.
    int shift, mask, position;
};
// Channels in the order A, R, G, B; byte offsets of those channels in a B, G, R, A pixel.
constexpr int kChannelByte[4] = {3, 2, 1, 0};

bool ChannelsOf(int format, Channel (&c)[4]) {
    switch (format) {
    case d3d::kFmtR5G6B5:
        c[0] = {0, 0, 0}, c[1] = {3, 0x1F, 11}, c[2] = {2, 0x3F, 5}, c[3] = {3, 0x1F, 0};
        return true;
    case d3d::kFmtX1R5G5B5:
        c[0] = {0, 0, 0}, c[1] = {3, 0x1F, 10}, c[2] = {3, 0x1F, 5}, c[3] = {3, 0x1F, 0};
        return true;
    case d3d::kFmtA1R5G5B5:
        c[0] = {7, 1, 15}, c[1] = {3, 0x1F, 10}, c[2] = {3, 0x1F, 5}, c[3] = {3, 0x1F, 0};
        return true;
    case d3d::kFmtA4R4G4B4:
        c[0] = {4, 0xF, 12}, c[1] = {4, 0xF, 8}, c[2] = {4, 0xF, 4}, c[3] = {4, 0xF, 0};
        return true;
    default:
        return false;
    }
}

bool Is32Bit(int format) {
    return format == d3d::kFmtA8R8G8B8 || format == d3d::kFmtX8R8G8B8;
}

// 1, 2 or 4: how many picture pixels one texel stands for along a side.
size_t StepOf(int picture, uint32_t texture) {
    // Widened to 64 bits so that four times the texture side cannot overflow. The tests use >=
    // because halving rounds down: a side of 101 becomes 50, then 25, giving steps 2 (101 >= 100)
    // and 4 (101 >= 100).
    const uint64_t p = uint64_t(picture);
    if (p >= 4 * uint64_t(texture)) return 4;
    if (p >= 2 * uint64_t(texture)) return 2;
    return 1;
}

} // namespace

CTexture::~CTexture() {
    if (texture) texture->Release();
}

int CTexture::CreateTextureWithFallback(d3d::Device* device, const CTextureSize& size, int mode) {
    // The mode indexes kFormatRows, so it is checked first; a bad one returns with the texture
    // already held left untouched. From here on the old texture is gone, and a failure leaves the
    // object empty.
    if (mode < 0 || mode > 2) return -10;
    if (texture) texture->Release();
    texture = nullptr;
    halvings = 0;
    format = d3d::kFmtUnknown;
    if (!device) return -11;

    int column = 0;
    d3d::DisplayMode display;
    if (device->GetDisplayMode(&display) == d3d::kOk && display.format != d3d::kFmtX8R8G8B8 &&
        display.format != d3d::kFmtA8R8G8B8)
        column = 1; // a 16-bit desktop skips the 32-bit choice
    for (int i = column; i < kRowLength; ++i) {
        const int fmt = kFormatRows[mode][i];
        uint32_t w = uint32_t(size.width), h = uint32_t(size.height);
        // Size gives way before format: the preferred format is tried at full, half and quarter
        // size before the next one gets a turn. A 256 x 128 request goes to 128 x 64, then 64 x
        // 32.
        for (int attempt = 0; attempt < 3; ++attempt) {
            d3d::Texture* made = nullptr;
            if (device->CreateTexture(w, h, 1, 0, fmt, d3d::kPoolManaged, &made) == d3d::kOk && made) {
                texture = made;
                halvings = attempt;
                format = fmt;
                return 0;
            }
            w /= 2;
            h /= 2;
        }
    }
    return -11;
}

int ConvertTo16Bit(int format, std::vector<uint8_t>& pixels, int width, int height) {
    Channel ch[4];
    if (!ChannelsOf(format, ch)) return -1;
    if (width <= 0 || height <= 0) return 0;
    const size_t w = size_t(width), h = size_t(height);
    // Dividing the buffer size instead of multiplying width by height keeps the check free of
    // overflow; w is known to be non-zero here.
    if (pixels.size() / 4 / w < h) return -1;

    // Errors carried into the row being converted and into the one below it, four channels per
    // pixel. Two rows are enough because no error travels further down.
    std::vector<double> current(w * 4, 0.0), next(w * 4, 0.0);
    for (size_t y = 0; y < h; ++y) {
        if (y > 0) {
            // What was gathered for the row below becomes the current row, and the other buffer is
            // cleared so that old errors are not added again.
            current.swap(next);
            std::fill(next.begin(), next.end(), 0.0);
        }
        const bool below = y + 1 < h;
        for (size_t x = 0; x < w; ++x) {
            uint8_t* px = pixels.data() + (y * w + x) * 4;
            unsigned out = 0;
            int err[4];
            for (int c = 0; c < 4; ++c) {
                // The carried error is cut to a whole number and limited, and the sum below is
                // limited to a byte, so a bright or dark pixel cannot wrap round.
                const int e = std::clamp(int(current[x * 4 + size_t(c)]), -127, 127);
                const int v = px[kChannelByte[c]];
                const int sum = std::clamp(v + e, 0, 255);
                // For red in R5G6B5 with no carried error, 205 gives 205 >> 3 = 25, which reads
                // back as 25 << 3 = 200 and leaves an error of 5.
                const int q = (sum >> ch[c].shift) & ch[c].mask;
                const int back = uint8_t(q << ch[c].shift);
                out |= unsigned(q) << ch[c].position;
                err[c] = v - back;
            }
            // Written only after all four channels have been read, since the result overwrites the
            // blue and green bytes of the same pixel.
            px[0] = uint8_t(out);
            px[1] = uint8_t(out >> 8);
            for (size_t c = 0; c < 4; ++c) {
                const double e = err[c];
                // The pixel to the right gets 7/16, and the row below gets 3/16, 5/16 and 1/16
                // from left to right. Shares that would fall outside the picture are dropped.
                if (x + 1 < w) current[(x + 1) * 4 + c] += e * 7 / 16;
                if (!below) continue;
                if (x >= 1) next[(x - 1) * 4 + c] += e * 3 / 16;
                next[x * 4 + c] += e * 5 / 16;
                if (x + 1 < w) next[(x + 1) * 4 + c] += e * 1 / 16;
            }
        }
    }
    return 0;
}

int CTextureCache::FillTexture(CSharedHandle<CTexture> handle, std::vector<uint8_t>& pixels,
                               CTextureSize size) {
    CTexture* t = handle.Get();
    if (!t || !t->texture || size.width < 0 || size.height < 0) return -1;
    const size_t pw = size_t(size.width), ph = size_t(size.height);
    // Testing pw first avoids a division by zero for an empty picture, which passes and later
    // copies nothing.
    if (pw && pixels.size() / 4 / pw < ph) return -1;
    // The conversion works in place, so the caller's pixel buffer is changed when the texture has
    // a 16-bit format.
    if (!Is32Bit(t->format) && ConvertTo16Bit(t->format, pixels, size.width, size.height) != 0) return -1;

    d3d::LockedRect locked;
    if (t->texture->LockRect(0, &locked, nullptr, 0) != d3d::kOk) {
        handle.Release();
        return -1;
    }
    d3d::SurfaceDesc desc;
    if (t->texture->GetLevelDesc(0, &desc) == d3d::kOk && pw && ph) {
        const size_t texel = Is32Bit(t->format) ? 4 : 2;
        const size_t sx = StepOf(size.width, desc.width), sy = StepOf(size.height, desc.height);
        // Only the texels that the picture has behind them.
        const size_t columns = std::min<size_t>(desc.width, (pw + sx - 1) / sx);
        // Rounds up and then caps at the texture: 101 picture rows at step 2 give 51, limited to
        // 50 in a texture of 50 rows.
        const size_t rows = std::min<size_t>(desc.height, (ph + sy - 1) / sy);
        auto* dest = static_cast<uint8_t*>(locked.bits);
        for (size_t ty = 0; ty < rows; ++ty) {
            // Rows are found through the pitch, which may be larger than the row's texels need.
            uint8_t* row = dest + ty * size_t(locked.pitch);
            const uint8_t* src = pixels.data() + ty * sy * pw * 4;
            // The source always advances by four bytes per pixel, even for 16-bit texels, because
            // ConvertTo16Bit leaves its result in the first two bytes of each pixel.
            for (size_t tx = 0; tx < columns; ++tx) std::memcpy(row + tx * texel, src + tx * sx * 4, texel);
        }
    }
    handle.GetOrThrow()->texture->UnlockRect(0);
    handle.Release();
    return 0;
}

namespace {
// A 32-bit texture of the picture's own size whose rows follow each other takes the decoded bytes as they
// are, which is what the copy through a picture buffer would give it; the buffer's fresh pages are what a
// start-up pays most for. False when the texture is not of that kind (nothing written); when the stream is
// broken, true with the texture let go.
bool DecodeIntoTexture(CCz20File& file, int entry, CTexture* t, const CTextureSize& size) {
    // Each false return hands the work to the buffered path in Load, so the texture must be
    // unlocked by then. A texture that was halved fails the size comparison below and goes that
    // way too.
    if (!t->texture || !Is32Bit(t->format)) return false;
    d3d::SurfaceDesc desc;
    if (t->texture->GetLevelDesc(0, &desc) != d3d::kOk || desc.width != uint32_t(size.width) ||
        desc.height != uint32_t(size.height))
        return false;
    d3d::LockedRect locked;
    if (t->texture->LockRect(0, &locked, nullptr, 0) != d3d::kOk) return false;
    // The decoder receives only a start address and no pitch, so padding between rows would shift
    // every row after the first.
    if (size_t(locked.pitch) != size_t(size.width) * 4) {
        t->texture->UnlockRect(0);
        return false;
    }
    const bool decoded = file.DecodeEntry(static_cast<uint8_t*>(locked.bits), entry) == 0;
    t->texture->UnlockRect(0);
    if (!decoded) {
        // The null pointer left here is how Load tells a broken stream from a finished picture.
        t->texture->Release();
        t->texture = nullptr;
    }
    return true;
}
} // namespace

int CTextureCache::Load(d3d::Device* device, CSharedHandle<CTexture>& out, const std::string& name,
                        int entry) {
    // The name alone is the key, so a hit returns before the container is opened and before entry
    // is checked.
    if (auto it = entries_.find(name); it != entries_.end()) {
        out = it->second.handle;
        return 0;
    }
    CCz20File file;
    if (file.Open(name) != 0) return -2;
    if (entry < 0 || entry >= file.GetEntryCount()) return -3;
    const Cz20Entry* record = file.GetEntry(entry);
    // The buffer holds four bytes a pixel, so deeper entries cannot be taken.
    if (!record || record->width <= 0 || record->height <= 0 || record->bytesPerPixel > 4) return -4;
    const CTextureSize size{record->width, record->height};
    CSharedHandle<CTexture> handle;
    handle.AdoptTexture(new CTexture);
    const int made = handle.Get()->CreateTextureWithFallback(device, size, 1);
    if (made == 0 && DecodeIntoTexture(file, entry, handle.Get(), size)) {
        // The picture went straight into the texture (a broken stream ends here as below).
        if (handle.Get()->texture == nullptr) return -4;
    } else {
        // Also reached when no texture could be created: decoding comes first, so a broken stream
        // reports -4 and only a readable one reports the creation error.
        std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4, 0);
        if (file.DecodeEntry(pixels.data(), entry) != 0) return -4;
        if (made != 0) return made;
        if (FillTexture(handle, pixels, size) != 0) return -6;
    }
    entries_.emplace(name, CTextureCacheEntry{entry, handle});
    out = handle;
    return 0;
}

int CTextureCache::CreateTexture(d3d::Device* device, CSharedHandle<CTexture>& out, const CTextureSize& size,
                                 int mode) {
    CSharedHandle<CTexture> handle;
    handle.AdoptTexture(new CTexture);
    if (handle.Get()->CreateTextureWithFallback(device, size, mode) != 0) return -1;
    // When the empty name is already taken, the new texture is not cached and lives only through
    // the handles given out.
    entries_.emplace(std::string(), CTextureCacheEntry{0, handle}); // an existing "" entry stays
    out = handle;
    return 0;
}

int CTextureCache::ReleaseUnused() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A count of 1 is the cache's own handle. Erasing returns the next iterator, which keeps
        // the loop valid.
        if (!it->second.handle.Control() || it->second.handle.UseCount() <= 1)
            it = entries_.erase(it);
        else
            ++it;
    }
    return 0;
}

CTextureCache* CTextureCache::Instance() {
    static CSingletonHolder<CTextureCache> holder;
    return holder.Instance();
}

int LoadTexture(d3d::Device* device, CSharedHandle<CTexture>& out, const std::string& name, int entry) {
    return CTextureCache::Instance()->Load(device, out, name, entry);
}

int ReleaseUnusedTextures() {
    return CTextureCache::Instance()->ReleaseUnused();
}

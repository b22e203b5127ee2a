// Textures made from container pictures, and the process-wide cache that shares one texture per file name.
//
// A texture is created in the best format the device takes from a preference row, at full size or, when
// creation fails, at half or quarter size. 32-bit pictures going into a 16-bit texture are dithered with
// Floyd-Steinberg error diffusion. Everything here runs on the game thread while it holds the device lock, so
// the window thread cannot reset the device meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "minigame/framework/handle.h"
#include "platform/d3d/d3d.h"

struct CTextureSize {
    int width = 0;
    int height = 0;
};

class CTexture {
  public:
    CTexture() = default;
    virtual ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // Releases a texture already held, then tries the formats of the mode's row (0 to 2) from left to right,
    // each at full, half and quarter size. 0, -10 for a bad mode, -11 when every format failed.
    int CreateTextureWithFallback(plat::d3d::Device* device, const CTextureSize& size, int mode);

    plat::d3d::Texture* texture = nullptr; // one level, managed pool
    int halvings = 0;                      // how often width and height were halved (0 to 2)
    int format = plat::d3d::kFmtUnknown;
};

// Converts width × height pixels (bytes B, G, R, A) in place into a 16-bit format, the result in each pixel's
// first two bytes (little-endian); the other two keep their values. -1 for a format that is not one of
// R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 or a buffer smaller than the picture; else 0.
int ConvertTo16Bit(int format, std::vector<uint8_t>& pixels, int width, int height);

struct CTextureCacheEntry {
    int entry = 0;
    CSharedHandle<CTexture> handle;
};

class CTextureCache {
  public:
    CTextureCache() = default;
    CTextureCache(const CTextureCache&) = delete;
    CTextureCache& operator=(const CTextureCache&) = delete;

    // The process's cache, created on first use.
    static CTextureCache* Instance();

    // Copies the picture (bytes B, G, R, A; converted to 16 bits first for a 16-bit texture) into the
    // texture, every second or fourth pixel and row when the texture was made smaller. Only texels that both
    // the picture and the texture have are written. Releases the handle; 0, or -1 when the texture could not
    // be locked (or the handle or picture is unusable).
    int FillTexture(CSharedHandle<CTexture> texture, std::vector<uint8_t>& pixels, CTextureSize size);
    // The texture of entry n of a container; a name already loaded gives its texture whatever the entry.
    // 0; -2 container not readable; -3 entry out of range; -4 entry not decodable; -6 lock failed; -10, -11
    // as CreateTextureWithFallback. On failure the handle is left as it was and nothing is cached.
    int Load(plat::d3d::Device* device, CSharedHandle<CTexture>& out, const std::string& name, int entry);
    // A new blank texture (its pixels are the caller's), kept under the empty name unless one is there. 0 or
    // -1.
    int CreateTexture(plat::d3d::Device* device, CSharedHandle<CTexture>& out, const CTextureSize& size,
                      int mode);
    // Drops every entry no one but the cache holds. 0.
    int ReleaseUnused();

    const std::map<std::string, CTextureCacheEntry>& Entries() const { return entries_; }

  private:
    std::map<std::string, CTextureCacheEntry> entries_;
};

// The process cache's Load.
int LoadTexture(plat::d3d::Device* device, CSharedHandle<CTexture>& out, const std::string& name, int entry);
// The process cache's ReleaseUnused.
int ReleaseUnusedTextures();

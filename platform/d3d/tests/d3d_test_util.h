// A small drawing canvas on the rasterising device, quads in the game's corner order, and BMP output of
// frames for looking at them (ORR_SCENE_FRAMES).
#pragma once

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"
#include "testkit/platform/picture_files.h"

namespace d3dtest {

using namespace plat::d3d;

// Top-left, top-right, bottom-left, bottom-right: the game's order, front-facing.
inline std::array<TexturedVertex, 4> Quad(float x0, float y0, float x1, float y1, uint32_t colour,
                                          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    return {TexturedVertex{x0, y0, 1, 1, colour, u0, v0}, TexturedVertex{x1, y0, 1, 1, colour, u1, v0},
            TexturedVertex{x0, y1, 1, 1, colour, u0, v1}, TexturedVertex{x1, y1, 1, 1, colour, u1, v1}};
}

inline void WriteFrameBmp(const std::string& path, const uint32_t* px, int w, int h) {
    tk::BmpSpec spec;
    spec.width = w;
    spec.height = h;
    spec.bits = 24;
    spec.topDown = true;
    for (int i = 0; i < w * h; ++i) {
        spec.pixels.push_back(uint8_t(px[i]));
        spec.pixels.push_back(uint8_t(px[i] >> 8));
        spec.pixels.push_back(uint8_t(px[i] >> 16));
    }
    const tk::ImageBytes bytes = tk::BuildBmp(spec);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Canvas {
    SoftDevice* dev;
    Canvas(int w, int h) {
        PresentParams p;
        p.backBufferWidth = uint32_t(w);
        p.backBufferHeight = uint32_t(h);
        p.backBufferFormat = kFmtX8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = kSwapDiscard;
        dev = new SoftDevice(nullptr, p, DisplayMode{uint32_t(w), uint32_t(h), 60, kFmtX8R8G8B8}, w, h);
    }
    ~Canvas() { dev->Release(); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Draw(const std::array<TexturedVertex, 4>& q) {
        dev->SetVertexShader(kFvfTextured);
        return dev->DrawPrimitiveUP(kPrimTriangleStrip, 2, q.data(), sizeof(TexturedVertex));
    }
    uint32_t At(int x, int y) { return dev->BackBuffer().pixels[y * dev->BackBuffer().pitch + x]; }
    const std::vector<uint32_t>& Pixels() const { return dev->BackBufferPixels(); }
    void Fill(uint32_t c) {
        Frame f = dev->BackBuffer();
        for (int i = 0; i < f.width * f.height; ++i) f.pixels[i] = c;
    }
    // A texture of 32-bit ARGB texels.
    Texture* MakeTexture(uint32_t w, uint32_t h, int format, const std::vector<uint32_t>& argb) {
        std::vector<uint8_t> bytes;
        for (uint32_t c : argb)
            for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(c >> (8 * k)));
        return MakeTextureBytes(w, h, format, bytes);
    }
    // Texel bytes as stored, 4 given per texel of which the format keeps the first TexelBytes.
    Texture* MakeTextureBytes(uint32_t w, uint32_t h, int format, const std::vector<uint8_t>& bytes) {
        Texture* t = nullptr;
        if (dev->CreateTexture(w, h, 1, 0, format, kPoolManaged, &t) != kOk) return nullptr;
        LockedRect lr;
        t->LockRect(0, &lr, nullptr, 0);
        const int tb = TexelBytes(format);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * tb, &bytes[(y * w + x) * 4],
                            tb);
        t->UnlockRect(0);
        return t;
    }
    void WriteBmp(const std::string& path) {
        Frame f = dev->BackBuffer();
        WriteFrameBmp(path, f.pixels, f.width, f.height);
    }
    // With ORR_SCENE_FRAMES naming a folder, the frame is written there as <name>.bmp to be looked at.
    void Keep(const std::string& name) {
        if (const char* dir = std::getenv("ORR_SCENE_FRAMES"))
            WriteBmp(std::string(dir) + "/" + name + ".bmp");
    }
};

} // namespace d3dtest

// The vertex of the actors' and screens' textured quads.
#pragma once

#include <cstdint>

// A pre-transformed, lit, textured vertex (format 0x144, 28 bytes).
struct CQuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(CQuadVertex) == 28);

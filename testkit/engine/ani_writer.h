// Sprite files (".ani") for tests and fuzz seeds. Every field can be set, counts included, so the writer
// also makes files that do not agree with themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct AniPart {
    uint8_t visible = 1;
    uint8_t r = 128, g = 128, b = 128;
    uint8_t image = 0;
    uint16_t mode = 0;
    uint8_t levelLo = 0, levelHi = 0;
    uint32_t flags = 0;
    uint8_t zoomOn = 0;
    int16_t zoom = 100;
    int32_t key = -1;
    int16_t sx = 0, sy = 0, w = 4, h = 4;
    int16_t x = 0, y = 0;
};

struct AniPattern {
    uint8_t visible = 1;
    uint8_t r = 128, g = 128, b = 128;
    uint16_t mode = 0;
    uint8_t levelLo = 0, levelHi = 0;
    uint32_t flags = 0;
    uint8_t zoomOn = 0;
    int16_t zoom = 100;
    std::vector<AniPart> parts;
    int32_t partCount = -1; // stored count (-1: parts.size())
};

struct AniOp {
    uint16_t op = 0, arg = 0, ticks = 0;
    int16_t event = 0;
};

struct AniSeq {
    int32_t active = 1;
    std::vector<AniOp> ops; // every op written, the closing end op included
    int32_t itemCount = -1; // stored n (-1: ops.size() - 1)
};

struct AniSpec {
    char magic[4] = {'I', 'N', 'A', 'S'};
    int32_t tickRate = 60;
    std::vector<AniPattern> patterns;
    std::vector<AniSeq> animations;
    std::vector<std::string> images;
    int32_t patternCount = -1, animationCount = -1, imageCount = -1; // stored counts (-1: the real ones)
    bool terminateLast = true; // false: the last image name has no closing zero
};

std::vector<uint8_t> BuildAni(const AniSpec& s);

// Shorthands for scripts.
inline AniOp Show(uint16_t pattern, uint16_t ticks, int16_t event = 0) {
    return {1, pattern, ticks, event};
}
inline AniOp LoopBegin(uint16_t count) {
    return {2, count, 0, 0};
}
inline AniOp LoopEnd() {
    return {3, 0, 0, 0};
}
inline AniOp End() {
    return {0, 0, 0, 0};
}

} // namespace tk

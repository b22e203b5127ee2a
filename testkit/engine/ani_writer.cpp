/*
 * Serialises an AniSpec front to back into one byte vector: header, patterns with their parts,
 * animations with their ops, then image names. The P helpers append each number low byte first, so
 * the order of the calls is the file layout, and the literal zeros hold later fields at their
 * offsets. Nothing is validated, and a stored count does not change how many records are written.
 */
#include "testkit/engine/ani_writer.h"

namespace tk {
namespace {
void P8(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
}
void P16(std::vector<uint8_t>& o, uint32_t v) {
    P8(o, v);
    P8(o, v >> 8);
}
void P32(std::vector<uint8_t>& o, uint32_t v) {
    P16(o, v);
    P16(o, v >> 16);
}
// Zero counts as a set value, so a file can claim no patterns and still carry some; a negative one
// gives the real size.
int32_t Or(int32_t stored, size_t real) {
    return stored >= 0 ? stored : int32_t(real);
}
} // namespace

std::vector<uint8_t> BuildAni(const AniSpec& s) {
    std::vector<uint8_t> o(s.magic, s.magic + 4);
    // Zeroes bytes 4 to 19, which puts the tick rate at offset 20 and the first pattern at 36.
    o.resize(20, 0);
    P32(o, uint32_t(s.tickRate));
    P32(o, uint32_t(Or(s.patternCount, s.patterns.size())));
    P32(o, uint32_t(Or(s.animationCount, s.animations.size())));
    P32(o, uint32_t(Or(s.imageCount, s.images.size())));
    for (const AniPattern& p : s.patterns) {
        P8(o, p.visible);
        P8(o, p.r);
        P8(o, p.g);
        P8(o, p.b);
        P16(o, p.mode);
        P8(o, p.levelLo);
        P8(o, p.levelHi);
        P32(o, p.flags);
        P8(o, p.zoomOn);
        P8(o, 0);
        P16(o, uint16_t(p.zoom));
        P32(o, 0);
        P32(o, uint32_t(Or(p.partCount, p.parts.size())));
        for (const AniPart& q : p.parts) {
            P8(o, q.visible);
            P8(o, q.r);
            P8(o, q.g);
            P8(o, q.b);
            P8(o, q.image);
            P8(o, 0);
            P16(o, q.mode);
            P8(o, q.levelLo);
            P8(o, q.levelHi);
            P16(o, 0);
            P32(o, q.flags);
            P8(o, q.zoomOn);
            P8(o, 0);
            P16(o, uint16_t(q.zoom));
            P32(o, uint32_t(q.key));
            P16(o, uint16_t(q.sx));
            P16(o, uint16_t(q.sy));
            P16(o, uint16_t(q.w));
            P16(o, uint16_t(q.h));
            P16(o, uint16_t(q.x));
            P16(o, uint16_t(q.y));
            P32(o, 0);
        }
    }
    for (const AniSeq& a : s.animations) {
        P32(o, uint32_t(a.active));
        // The closing op is written but not counted: Show then End stores 1 and writes two.
        // Testing for empty keeps size() - 1 from wrapping.
        P32(o, uint32_t(Or(a.itemCount, a.ops.empty() ? 0 : a.ops.size() - 1)));
        for (const AniOp& op : a.ops) {
            P16(o, op.op);
            P16(o, op.arg);
            P16(o, op.ticks);
            P16(o, uint16_t(op.event));
        }
    }
    for (size_t i = 0; i < s.images.size(); ++i) {
        o.insert(o.end(), s.images[i].begin(), s.images[i].end());
        if (s.terminateLast || i + 1 < s.images.size()) o.push_back(0);
    }
    return o;
}

} // namespace tk

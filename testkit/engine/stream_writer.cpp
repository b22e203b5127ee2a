/*
 * Assembles a streamed frame file in memory: a 16-byte header, then for each frame its length,
 * marker, palette and picture data. BuildStream takes packed data from PackStream unless the frame
 * brings its own stream.
 */
#include "testkit/engine/stream_writer.h"

#include "engine/shell/datafiles/lzss.h"

namespace tk {
namespace {
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

std::vector<uint8_t> PackStream(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return {};
    std::vector<uint8_t> out(FIL_LzssBound(bytes.size()));
    const int n = FIL_LzssEncode(out.data(), bytes.data(), int(bytes.size()));
    // The encoder's count includes its header, so a result no longer than that holds no data.
    if (n <= kLzssHeaderSize) return {};
    return std::vector<uint8_t>(out.begin() + kLzssHeaderSize, out.begin() + n);
}

std::vector<uint8_t> RampPalette() {
    std::vector<uint8_t> p(1024);
    // Wraps at 256: entry 254 is 254, 255, 0, 1.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k) p[size_t(i * 4 + k)] = uint8_t(i + k);
    return p;
}

std::vector<uint8_t> BuildStream(const StreamSpec& s) {
    std::vector<uint8_t> o = {'B', 'M', 'A', 'N', 'I', s.rate, s.key, 0};
    Put32(o, uint32_t(s.width));
    Put32(o, uint32_t(s.height));
    for (const StreamFrame& f : s.frames) {
        std::vector<uint8_t> data = f.palette;
        // Also cuts a longer palette, so picture data starts 1024 bytes in.
        data.resize(1024, 0);
        if (!f.stream.empty()) {
            data.insert(data.end(), f.stream.begin(), f.stream.end());
        } else if (f.packed) {
            const std::vector<uint8_t> p = PackStream(f.indices);
            data.insert(data.end(), p.begin(), p.end());
        } else {
            data.insert(data.end(), f.indices.begin(), f.indices.end());
        }
        // A raw 4 x 2 frame gives 1024 + 8 + 8 = 1040.
        Put32(o, f.length >= 0 ? uint32_t(f.length) : uint32_t(data.size() + 8));
        Put32(o, f.marker);
        o.insert(o.end(), data.begin(), data.end());
    }
    return o;
}

} // namespace tk

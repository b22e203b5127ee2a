/*
 * Packs bytes into groups of up to eight items behind a flag byte, each item a literal or a
 * two-byte reference into a 4096-byte ring. Positions are virtual indexes that count the
 * pre-filled ring first, so a match may start in the fill and run on into the data.
 */
#include "testkit/platform/lzss_stream.h"

#include <algorithm>

namespace tk {

std::vector<uint8_t> LzssStreamGreedy(const std::vector<uint8_t>& data, uint8_t fill) {
    constexpr int64_t kStart = 4078, kWindow = 4096, kMax = 18, kChain = 48;
    const int64_t n = int64_t(data.size());
    // The byte at virtual index t: the pre-filled ring below kStart, the data from there on.
    auto at = [&](int64_t t) -> uint8_t { return t < kStart ? fill : data[size_t(t - kStart)]; };
    // head holds the newest position for a hash and prev the next older one; -1 ends a chain.
    std::vector<int64_t> head(1 << 16, -1), prev(data.size(), -1);
    auto hash = [&](int64_t j) {
        return (data[j] * 506832829u + data[j + 1] * 2654435761u + data[j + 2]) >> 16 & 0xFFFF;
    };

    std::vector<uint8_t> out;
    size_t flagAt = 0;
    int items = 8;
    int64_t j = 0;
    auto insert = [&](int64_t k) {
        // The hash reads three bytes, so the last two positions are never entered.
        if (k + 2 < n) {
            const auto h = hash(k);
            prev[size_t(k)] = head[h];
            head[h] = k;
        }
    };
    while (j < n) {
        if (items == 8) {
            flagAt = out.size();
            // Holds the place of the flag byte, whose bits are set as literals follow.
            out.push_back(0);
            items = 0;
        }
        const int64_t t = kStart + j;
        const int64_t room = std::min<int64_t>(kMax, n - j);
        int64_t bestLen = 0, bestT = 0;
        auto tryAt = [&](int64_t src) {
            if (src < 0 || t - src > kWindow || src >= t) return;
            // The match may run past t into bytes it produces itself, so distance 1 repeats one
            // byte.
            int64_t l = 0;
            while (l < room && at(src + l) == data[size_t(j + l)]) ++l;
            if (l > bestLen) bestLen = l, bestT = src;
        };
        tryAt(std::max<int64_t>(0, t - kWindow)); // the pre-filled run, while it is in reach
        if (j + 2 < n) {
            int64_t k = head[hash(j)];
            for (int c = 0; c < kChain && k >= 0 && t - (kStart + k) <= kWindow; ++c, k = prev[size_t(k)]) {
                tryAt(kStart + k);
            }
        }
        int64_t take = 1;
        if (bestLen >= 3) {
            const unsigned pos = unsigned(bestT) & 4095;
            out.push_back(uint8_t(pos));
            // Position 0xABC with length 5 is stored as BC A2.
            out.push_back(uint8_t(((pos >> 4) & 0xF0) | unsigned(bestLen - 3)));
            take = bestLen;
        } else {
            out[flagAt] |= uint8_t(1u << items);
            out.push_back(data[size_t(j)]);
        }
        ++items;
        // Positions inside a match are entered too, so that later matches can start there.
        for (int64_t k = 0; k < take; ++k) insert(j + k);
        j += take;
    }
    return out;
}

} // namespace tk

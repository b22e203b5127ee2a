/*
 * Generates repeatable byte sequences that differ in how much they repeat and how much noise they
 * carry. MakeLzssCorpus seeds one generator and passes it by reference to the chosen maker, so the
 * same kind, size and seed give the same bytes. The order of the draws is part of the result: a
 * draw added or moved changes what follows it. Sizes are rounded up to whole rows or whole text
 * lines.
 */
#include "testkit/engine/lzss_corpora.h"

#include <string>

namespace tk {
namespace {

struct Rng {
    uint32_t s;
    uint32_t Next() { return s = s * 1103515245u + 12345u; }
    // The low bits of a generator modulo 2^32 repeat after short periods, so the lowest eight are
    // dropped before the remainder is taken. n must not be zero.
    uint32_t Below(uint32_t n) { return (Next() >> 8) % n; }
};

uint8_t Clamp(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::vector<uint8_t> Photo(size_t bytes, Rng& rng) {
    const int width = 1280;
    // The extra row is added even when the division is exact: 3840 bytes give 3840 / 3840 + 1 = 2
    // rows.
    const size_t height = bytes / (width * 3) + 1;
    std::vector<uint8_t> b;
    b.reserve(height * width * 3);
    for (size_t y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // One value from -4 to 4 serves all three channels of the pixel; the last channel
            // subtracts it, so it moves against the other two.
            const int grain = int(rng.Below(9)) - 4;
            b.push_back(Clamp(int(x / 6 + y / 9) % 256 + grain));
            b.push_back(Clamp(int((x + 2 * y) / 11) % 200 + 30 + grain));
            b.push_back(Clamp(int(y / 5) % 180 + 40 - grain));
        }
    }
    return b;
}

std::vector<uint8_t> Screenshot(size_t bytes, Rng& rng) {
    const int width = 1024;
    const size_t height = bytes / (width * 4) + 1;
    std::vector<uint32_t> px(height * width, 0xFF203040u);
    // Panels with frames, and rows of short strokes standing for text.
    for (int k = 0; k < 60; ++k) {
        const int x0 = int(rng.Below(width - 200)), w = 100 + int(rng.Below(200));
        // height - 150 is the divisor inside Below, so the picture needs at least 151 rows, which
        // means bytes of 614400 (150 * 4096) or more.
        const size_t y0 = rng.Below(uint32_t(height - 150)), h = 60 + rng.Below(150);
        const uint32_t fill = 0xFF000000u | (rng.Next() >> 8);
        for (size_t y = y0; y < y0 + h && y < height; ++y) {
            // A panel may start at column 823 and be 299 wide, which runs past 1024, so it is
            // clipped at the right edge.
            for (int x = x0; x < x0 + w && x < width; ++x) {
                const bool frame = y == y0 || y + 1 == y0 + h || x == x0 || x + 1 == x0 + w;
                // Strokes fall in rows 5 to 13 of each 18-row line, on about one pixel in four.
                // The short circuit means that other rows draw no random number.
                const bool stroke = (y - y0) % 18 > 4 && (y - y0) % 18 < 14 && rng.Below(4) == 0;
                px[y * width + size_t(x)] = frame ? 0xFFFFFFFFu : stroke ? 0xFF101010u : fill;
            }
        }
    }
    std::vector<uint8_t> b(px.size() * 4);
    for (size_t i = 0; i < px.size(); ++i) {
        // Shifting writes the low byte first whatever the host's byte order: 0xFF203040 becomes 40
        // 30 20 FF.
        for (int c = 0; c < 4; ++c) b[i * 4 + size_t(c)] = uint8_t(px[i] >> (8 * c));
    }
    return b;
}

std::vector<uint8_t> PictureRows(size_t bytes, Rng& rng) {
    const int width = 800;
    const size_t height = bytes / (width * 3) + 1;
    std::vector<uint8_t> b;
    b.reserve(height * width * 3);
    for (size_t y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            // The top five bits give 0 to 31, so a run is 1 to 32 pixels, cut short at the row's
            // end.
            const int run = 1 + int(rng.Next() >> 27);
            const uint8_t r = uint8_t(rng.Next() >> 24), g = uint8_t(y), bl = uint8_t(x);
            for (int k = 0; k < run && x < width; ++k, ++x) {
                // Four zero bits come up about once in 16 pixels, and the noise then replaces just
                // the first byte of the pixel.
                const bool noise = (rng.Next() >> 28) == 0;
                b.push_back(noise ? uint8_t(rng.Next() >> 24) : bl);
                b.push_back(g);
                b.push_back(r);
            }
        }
    }
    return b;
}

std::vector<uint8_t> Text(size_t bytes, Rng& rng) {
    // A vocabulary of double-byte words; lines are a speaker tag, words and a line end.
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        std::string w;
        const int chars = 1 + int(rng.Below(4));
        for (int c = 0; c < chars; ++c) {
            // Lead bytes span 0xB0 to 0xD7 and trail bytes 0xA1 to 0xFE, so both have the high bit
            // set and can't be taken for ASCII.
            w.push_back(char(0xB0 + rng.Below(40)));
            w.push_back(char(0xA1 + rng.Below(94)));
        }
        words.push_back(w);
    }
    const char* const speakers[] = {"\"yuki\"", "\"haru\"", "\"sora\"", "\"narration\""};
    std::string s;
    while (s.size() < bytes) {
        s += speakers[rng.Below(4)];
        s += "\xA1\xB8";
        const int n = 3 + int(rng.Below(12));
        // Three picks in four come from the first 40 words, which makes some words far more
        // frequent than others and gives the encoder repeats to find.
        for (int i = 0; i < n; ++i) s += words[rng.Below(20) < 15 ? rng.Below(40) : rng.Below(400)];
        s += "\xA1\xB9\r\n";
    }
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace

std::vector<uint8_t> MakeLzssCorpus(LzssCorpus kind, size_t bytes, uint32_t seed) {
    Rng rng{seed};
    switch (kind) {
    case LzssCorpus::kPhoto:
        return Photo(bytes, rng);
    case LzssCorpus::kScreenshot:
        return Screenshot(bytes, rng);
    case LzssCorpus::kPictureRows:
        return PictureRows(bytes, rng);
    case LzssCorpus::kText:
        break;
    }
    return Text(bytes, rng);
}

const char* LzssCorpusName(LzssCorpus kind) {
    switch (kind) {
    case LzssCorpus::kPhoto:
        return "photo";
    case LzssCorpus::kScreenshot:
        return "screenshot";
    case LzssCorpus::kPictureRows:
        return "picture_rows";
    case LzssCorpus::kText:
        break;
    }
    return "text";
}

} // namespace tk

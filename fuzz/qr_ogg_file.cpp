// The mini-game's Ogg source on any bytes, as intro and as loop: a static fill into a bounded buffer and at
// most 64 streaming fills with the loop flag on and off, each refused or ended cleanly.
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz.h"
#include "minigame/framework/sound_source.h"
#include "platform/system/files.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Fills(COggFile& f, bool loop) {
    std::vector<uint8_t> buf(16384);
    for (int i = 0; i < 64; ++i) {
        const int r = f.Read(buf.data(), static_cast<uint32_t>(buf.size()), loop, true);
        Check(r == 0 || r == 1);
        if (r == 1) break;
    }
}

// The page headers' offsets.
std::vector<size_t> Pages(const std::vector<uint8_t>& b) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 27 <= b.size(); ++i)
        if (std::memcmp(&b[i], "OggS", 4) == 0) at.push_back(i);
    return at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("qr-ogg-fuzz");
    static const std::string path = dir.Join("a.ogg");
    Check(plat::WriteWholeFile(path, data, size));
    {
        COggFile f(path);
        if (f.GetFormat()->nChannels > 0) {
            const uint32_t n = std::min<uint32_t>(f.GetByteCount(), 1u << 20) + 64;
            std::vector<uint8_t> buf(n - n % 4);
            Check(f.Read(buf.data(), static_cast<uint32_t>(buf.size()), false, false) == 1);
        }
    }
    for (int pair = 0; pair < 3; ++pair) {
        for (bool loop : {true, false}) {
            COggFile f;
            const int r = f.OpenPair(pair == 1 ? "" : path, pair == 0 ? "" : path);
            if (r != 0) {
                Check(f.GetFormat()->nChannels == 0);
                continue;
            }
            Fills(f, loop);
        }
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> tone = tk::OggTone(0.6, 44100, 2, 440.0);
    seeds.push_back(tone);
    seeds.push_back(tk::OggTone(0.3, 22050, 1, 300.0));
    seeds.push_back(tk::OggEncode({}, 2, 44100));
    seeds.push_back({});
    // Not Vorbis: an Ogg page of other bytes.
    std::vector<uint8_t> other(tone.begin(), tone.begin() + 28);
    other.insert(other.end(), 40, 0x5A);
    seeds.push_back(other);
    // A truncated page.
    const std::vector<size_t> pages = Pages(tone);
    if (pages.size() >= 3) seeds.emplace_back(tone.begin(), tone.begin() + pages[2] + 40);
    // A huge last granule position, with the page's checksum set again.
    if (!pages.empty()) {
        std::vector<uint8_t> huge = tone;
        const size_t at = pages.back();
        for (int i = 0; i < 8; ++i) huge[at + 6 + i] = i == 7 ? 0x7F : 0xFF;
        const size_t segments = huge[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += huge[at + 27 + i];
        if (at + 27 + segments + body <= huge.size()) {
            ogg_page page;
            page.header = huge.data() + at;
            page.header_len = static_cast<long>(27 + segments);
            page.body = huge.data() + at + 27 + segments;
            page.body_len = static_cast<long>(body);
            ogg_page_checksum_set(&page);
            seeds.push_back(huge);
        }
    }
    return seeds;
}

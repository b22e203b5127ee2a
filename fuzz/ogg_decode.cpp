// The Ogg decoder on arbitrary bytes fed 4096 at a time, with a bounded number of calls after the data ends.
//
// Input: byte 0 picks the output capacity (1 KiB steps, at least 1 KiB), the rest is the member.
#include <cstdlib>

#include "platform/sound/ogg_decoder.h"
#include "fuzz/fuzz.h"
#include "testkit/platform/ogg_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int cap = (data[0] % 64 + 1) * 1024;
    std::vector<uint8_t> out(static_cast<size_t>(cap));
    OggDecoder d;
    plat::sound::WaveFormat f;
    d.ReadFormat(&f, data + 1, int(std::min<size_t>(size - 1, 4096)));
    size_t pos = 1;
    int idle = 0;
    for (int calls = 0; calls < 100000 && idle < 200; ++calls) {
        const int n = int(std::min<size_t>(4096, size - pos));
        int w = -1;
        const int rc = d.Decode(data + pos, n, out.data(), cap, &w);
        pos += size_t(n);
        if (w < 0 || w > cap || rc < -1 || rc > 1) std::abort();
        if (n == 0) {
            if (rc == 0) break;
            ++idle;
        }
    }
    if (d.OverflowBytes() > kOggOverflowMax) std::abort();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto add = [&](uint8_t cap, const std::vector<uint8_t>& member) {
        std::vector<uint8_t> s{cap};
        s.insert(s.end(), member.begin(), member.end());
        seeds.push_back(std::move(s));
    };
    const auto tone = tk::OggTone(1.0, 22050, 2, 440.0);
    add(63, tone);
    add(0, tone);
    add(3, std::vector<uint8_t>(tone.begin(), tone.begin() + long(tone.size() / 2))); // truncated page
    std::vector<uint8_t> other = tone;
    other[29] = 'X'; // not a Vorbis identification header
    add(10, other);
    add(5, std::vector<uint8_t>(tone.begin(), tone.begin() + 58)); // headers never complete
    add(1, std::vector<uint8_t>(5000, 0x4F));
    return seeds;
}

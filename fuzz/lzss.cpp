// LZSS streams: the decoder on arbitrary bytes, and encoder round trips.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/shell/datafiles/lzss.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/kcap_builder.h"

namespace {
void Quiet() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::SetDebugSink([](std::string_view) {});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Quiet();
    if (size < 2) return 0;
    // The first two bytes choose the output limit.
    const int limit = data[0] | (data[1] << 8);
    std::vector<uint8_t> out(static_cast<size_t>(limit) + 1);
    const int produced = FIL_LzssDecode(out.data(), data + 2, int(size - 2), limit);
    if (produced < 0 || produced > limit + 1) std::abort();

    // Whatever the bytes, packing and unpacking them gives them back.
    std::vector<uint8_t> packed(FIL_LzssBound(size));
    const int n = FIL_LzssEncode(packed.data(), data, int(size));
    if (n < 8 || size_t(n) > packed.size()) std::abort();
    std::vector<uint8_t> back(size);
    if (FIL_LzssDecode(back.data(), packed.data() + 8, n - 8, int(size)) != int(size)) std::abort();
    if (std::memcmp(back.data(), data, size) != 0) std::abort();
    plat::host::ClearBoxScript();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> runs;
    for (int i = 0; i < 5000; ++i) runs.push_back(uint8_t((i / 37) % 4 ? 0x20 : i * 7));
    std::vector<uint8_t> packed = tk::KcapBuilder::Pack(runs);
    packed[0] = 0xFF;
    packed[1] = 0x13; // limit 0x13FF, the stream after the two bytes
    return {
        {0x00, 0x01, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
        {0x10, 0x00, 0x00, 0x00, 0x00},
        {0x64, 0x00, 0x03, 'a', 'b', 0xEE, 0xF3},
        {0x05, 0x00, 0x03, 'a', 'b', 0xEE, 0xF3},
        {0x64, 0x00, 0x01, 'x', 0x10},
        packed,
    };
}

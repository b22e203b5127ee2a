// Sound-archive images: the in-memory lookup and the zero-ring unpacker.
#include <cstdlib>
#include <string>

#include "engine/shell/datafiles/pak.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "testkit/engine/pak_builder.h"

namespace {
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FilBuffer out;
    for (const char* name : {"a", "b", "se_0001.wav", "abcdefghijklmnopqrstuvwxyzabcde"}) {
        const int n = PakFindInMemory(name, data, size, out);
        // A result above zero needs a buffer at least one byte longer than the count. This may be
        // looser than the test on Unpack below, which wants exactly n + 1 bytes with a zero in the
        // last.
        if (n < 0 || (n > 0 && size_t(n) + 1 > out.size())) std::abort();
    }
    // The bytes as packed member data.
    if (size >= 4) {
        // The unpacker gets the whole input but a length without its first four bytes. The size
        // test keeps size - 4 from wrapping round; an input of exactly 4 bytes gives length 0.
        const int n = PakArchive::Unpack(uint32_t(size - 4), data, out);
        if (n < 0 || (n > 0 && (size_t(n) + 1 != out.size() || out[size_t(n)] != 0))) std::abort();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> wave(4000);
    // Each hundred bytes start with 60 zeros, then hold the low byte of the index, so zero runs
    // alternate with changing data: index 159 gives 0, 160 gives 160, 260 gives 4.
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = uint8_t(i % 100 < 60 ? 0 : i);
    return {
        tk::PakBuilder()
            .Add("b", Bytes("stored"))
            .AddPacked("a", wave)
            .Add("se_0001.wav", Bytes("RIFF"))
            .Build(),
        tk::PakBuilder().Add("b", Bytes("x")).SetCount(0xFFFFFFFFu).Build(),
        tk::PakBuilder().Add("b", Bytes("x")).SetEntryPlace(0, 0xFFFFFFF0u, 0xFFFFFFF0u).Build(),
        tk::PakBuilder().AddRaw(1, "a", {1, 2, 3}).Build(),
        tk::PakBuilder().AddRaw(1, "a", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}).Build(),
        tk::PakBuilder().AddRaw(0, "abcdefghijklmnopqrstuvwxyzabcdefgh", Bytes("31")).Build(),
        tk::PakBuilder()
            .Unsorted()
            .Add("z", Bytes("1"))
            .Add("a", Bytes("2"))
            .Add("m", Bytes("3"))
            .Add("b", Bytes("4"))
            .Build(),
        tk::PakBuilder::Pack(wave),
    };
}

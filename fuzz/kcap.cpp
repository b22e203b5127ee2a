// Resource-archive images: directory parsing, member lookup and member unpacking.
#include <cstdlib>
#include <string>

#include "engine/shell/datafiles/kcap.h"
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
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Quiet();
    FilBuffer out;
    for (const char* name : {"x", "X.BMP", "m", "abcdefghijklmnopqrstuvwx"}) {
        FIL_KcapFindInImage(data, size, name);
        const int n = FIL_KcapLoadFromImage(data, size, name, out);
        if (n < 0 || size_t(n) > out.size()) std::abort();
    }
    // The first entry's own name, whatever bytes it holds.
    if (size >= kKcapHeaderSize + kKcapEntrySize) {
        KcapEntry e;
        FIL_KcapReadEntry(data + kKcapHeaderSize, &e);
        FIL_KcapLoadFromImage(data, size, e.name, out);
    }
    plat::host::ClearBoxScript();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> runs;
    for (int i = 0; i < 3000; ++i) runs.push_back(uint8_t(i % 300 < 200 ? 0x20 : i));
    std::vector<std::vector<uint8_t>> seeds = {
        tk::KcapBuilder().Add("x", Bytes("stored member")).AddPacked("X.BMP", runs).Build(),
        tk::KcapBuilder()
            .AddPacked("m", Bytes("short"))
            .Add("abcdefghijklmnopqrstuvwxyz", Bytes("24"))
            .Build(),
        tk::KcapBuilder().Add("x", Bytes("x")).SetCount(0xFFFFFFFFu).Build(),
        tk::KcapBuilder().Add("x", Bytes("x")).SetEntryPlace(0, 0xFFFFFFF0u, 0xFFFFFFF0u).Build(),
        tk::KcapBuilder().AddRaw(1, "m", {1, 2, 3}).Build(),
        tk::KcapBuilder().AddRaw(1, "x", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}).Build(),
        // The largest unpacked size announced, a few bytes of stream: clearing its buffer once took seconds;
        // such a member is refused now, as its stream could never fill it.
        tk::KcapBuilder().AddRaw(1, "X.BMP", {0, 0, 0, 0, 0, 0, 0, 0x10, 0xFF, 'a', 'b', 'c'}).Build(),
        Bytes("KCAP"),
    };
    return seeds;
}

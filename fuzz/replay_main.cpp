// Replays a fuzz target's seed corpus (and any files named after it), or writes the corpus out:
//   replay_runner <target> [file...]
//   replay_runner <target> --write-seeds DIR
//   replay_runner --list (the targets linked in, one a line)
// Every target is linked in under names of its own (see CMakeLists.txt). The inputs run inside a
// temporary game folder, so whatever a target saves lands there and goes with it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/platform/tempdir.h"

#define ORR_FUZZ_TARGET(name)                                                                                \
    extern "C" int Fuzz_##name(const uint8_t* data, size_t size);                                            \
    std::vector<std::vector<uint8_t>> FuzzSeeds_##name();
#include "replay_targets.inc"
#undef ORR_FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    std::vector<std::vector<uint8_t>> (*seeds)();
};

constexpr Target kTargets[] = {
#define ORR_FUZZ_TARGET(name) {#name, Fuzz_##name, FuzzSeeds_##name},
#include "replay_targets.inc"
#undef ORR_FUZZ_TARGET
};

int Usage() {
    std::fprintf(stderr,
                 "usage: replay_runner <target> [file...] | <target> --write-seeds DIR | --list\ntargets:");
    for (const Target& t : kTargets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::string(argv[1]) == "--list") {
        for (const Target& t : kTargets) std::printf("%s\n", t.name);
        return 0;
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets) {
        if (std::string(argv[1]) == t.name) target = &t;
    }
    if (!target) return Usage();
    namespace fs = std::filesystem;
    if (argc == 4 && std::string(argv[2]) == "--write-seeds") {
        int n = 0;
        for (const auto& seed : target->seeds()) {
            std::ofstream out(fs::path(argv[3]) / ("seed" + std::to_string(n++)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write the seeds into %s\n", argv[3]);
                return 1;
            }
        }
        std::printf("%d seeds written\n", n);
        return 0;
    }
    // Files named on the command line are read before the current folder changes.
    std::vector<std::vector<uint8_t>> files;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        files.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    tk::TempGameDir game("orr-fuzz-replay");
    int n = 0;
    for (const auto& seed : target->seeds()) {
        target->run(seed.data(), seed.size());
        ++n;
    }
    for (const auto& bytes : files) {
        target->run(bytes.data(), bytes.size());
        ++n;
    }
    std::printf("%d inputs replayed\n", n);
    return 0;
}

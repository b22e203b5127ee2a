// Replays a fuzz target's seed corpus (and any files named on the command line),
// or writes the corpus out with --write-seeds DIR.
#include "fuzz/fuzz.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        int n = 0;
        for (const auto& seed : FuzzSeeds()) {
            std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(n++), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
        std::printf("%d seeds written\n", n);
        return 0;
    }
    int n = 0;
    for (const auto& seed : FuzzSeeds()) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++n;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++n;
    }
    std::printf("%d inputs replayed\n", n);
    return 0;
}

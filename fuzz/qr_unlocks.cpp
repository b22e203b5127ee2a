// The mini-game's unlocks read from the engine's system save, of any length.
#include "fuzz/fuzz.h"

#include "minigame/game/settings.h"
#include "platform/system/files.h"
#include "testkit/platform/syssave_builder.h"
#include "testkit/platform/tempdir.h"

// Loads the input as the engine's system save and compares the unlocks with its length. The load
// must return 0 for any content, entry 0 must be unlocked, and entries 4 and 5 must agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("orr-fuzz-qr-unlocks");
    const std::string path = dir.Join("Sys.sav");
    if (!plat::WriteWholeFile(path, data, size)) return 0;
    CGameState state;
    if (LoadEngineUnlocks(state, path) != 0) __builtin_trap();
    if (!state.unlocked[0] || state.unlocked[4] != state.unlocked[5]) __builtin_trap();
    for (int c = 1; c < 10; ++c) {
        const size_t w = kEngineFlagWord + size_t(kUnlockFlags[c]);
        // w counts 4-byte words, so word w ends at byte (w + 1) * 4: word 10 needs a file of at
        // least 44 bytes. A flag beyond the end must read as locked.
        const bool inside = (w + 1) * 4 <= size;
        if (state.unlocked[c] && !inside) __builtin_trap();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    tk::SysSaveBuilder b;
    b.GameFlag(83, 1).GameFlag(84, 2).GameFlag(86, 1).GameFlag(87, 1).GameFlag(93, 1);
    std::vector<uint8_t> longer = b.Bytes();
    longer.resize(longer.size() + 13, 1);
    return {b.Bytes(),
            b.Truncated(25015),
            b.Truncated(25016),
            b.Truncated(25017),
            b.Truncated(25352),
            b.Truncated(25391),
            longer,
            {}};
}

// The mini-game's replay loader, then playback to its end.
#include "fuzz/fuzz.h"

#include "minigame/game/replay.h"
#include "platform/system/files.h"
#include "testkit/minigame/quillrun_files.h"
#include "testkit/platform/tempdir.h"

// Loads the input as a replay into a fresh state and traps if the character, level or mode comes
// out of range. It then polls in playback until PollInput returns nonzero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("orr-fuzz-qr-replay");
    const std::string path = dir.Join("replay.dat");
    if (!plat::WriteWholeFile(path, data, size)) return 0;
    CGameState state;
    LoadReplay(state, path);
    if (state.character < 0 || state.character > 9 || state.replayLevel < 0 || state.replayLevel > 2 ||
        state.replayMode < 0 || state.replayMode > 1)
        __builtin_trap();
    state.playback = true;
    // Every frame takes one byte, so the replay ends within its length.
    size_t frames = 0;
    while (state.PollInput(nullptr, frames % 7 == 3) == 0) {
        // The limit leaves one poll beyond the stored bytes: with 200 of them, a 202nd poll that
        // still returns 0 traps.
        if (++frames > state.replayBytes.size() + 1) __builtin_trap();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> frames;
    for (int i = 0; i < 200; ++i) frames.push_back(uint8_t(i % 64));
    return {tk::ReplayFile(3, 2, 1, 1, frames, true),
            tk::ReplayFile(12, 7, 5, 5, frames, false),
            tk::ReplayFile(0, 0, 0, 0, {0xFF, 1, 2}),
            {},
            {1},
            {1, 2, 3},
            {1, 2, 3, 4}};
}

// The mini-game's high-score file: loaded, saved and loaded again.
#include "fuzz/fuzz.h"

#include "minigame/game/play/ranking.h"
#include "platform/system/files.h"
#include "testkit/minigame/quillrun_files.h"
#include "testkit/platform/tempdir.h"

// Writes the input to disk, loads it as a ranking and traps on a broken rule. The load must return
// 0 exactly when the length is CRanking::kFileSize, and the characters read back must lie in 0 to
// 9 whatever the bytes were. One entry is then inserted, and the table must serialise the same
// after a save and a load. A failed write or save only ends the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("orr-fuzz-qr-ranking");
    const std::string path = dir.Join("ranking.dat");
    if (!plat::WriteWholeFile(path, data, size)) return 0;
    CRanking r;
    const int loaded = r.Load(path);
    if ((loaded == 0) != (size == CRanking::kFileSize)) __builtin_trap();
    for (int mode = 0; mode < 2; ++mode)
        for (int level = 0; level < 3; ++level)
            for (int n = 1; n <= 10; ++n) {
                const int c = r.GetCharacter(mode, level, n);
                if (c < 0 || c > 9) __builtin_trap();
            }
    // The entry comes from the length alone: size 7 gives mode 1, level 1, score 259 and character
    // 7.
    r.Insert(int(size % 2), int(size % 3), int32_t(size * 37), "FUZZ", int(size % 10));
    const std::string again = dir.Join("again.dat");
    if (r.Save(again) != 0) return 0;
    CRanking back;
    if (back.Load(again) != 0) __builtin_trap();
    if (back.Serialise() != r.Serialise()) __builtin_trap();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<tk::RankingRecord>> lists(60);
    for (int l = 0; l < 60; ++l)
        for (int n = 0; n < 10; ++n) lists[size_t(l)].push_back({90000 - 5000 * n, "Seed", l % 10});
    lists[3][0].character = -1;
    lists[4][1].character = INT32_MAX;
    lists[5][2].name = std::string(8, '\0');
    lists[6][3].score = INT32_MIN;
    const std::vector<uint8_t> file = tk::RankingFile(lists);
    std::vector<uint8_t> shorter(file.begin(), file.end() - 1);
    return {file, shorter, {}, std::vector<uint8_t>(9600, 0xFF)};
}

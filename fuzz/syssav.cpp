// The four loaders of the system save on any file content and length.
#include "fuzz/fuzz.h"

#include <filesystem>

#include "engine/shell/services/syssave.h"
#include "platform/system/files.h"
#include "testkit/platform/syssave_builder.h"
#include "testkit/platform/tempdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The save folder is current only while an input runs: the fuzzer reads its corpus and writes its
    // findings by paths relative to the folder it was started in.
    namespace fs = std::filesystem;
    static const fs::path home = fs::current_path();
    static tk::TempGameDir dir("orr-fuzz-syssav");
    std::error_code ec;
    fs::current_path(dir.GameDir(), ec);
    struct BackHome {
        ~BackHome() {
            std::error_code e;
            fs::current_path(home, e);
        }
    } back;
    if (!plat::WriteWholeFile("Sys.sav", data, size)) return 0;
    SYS_ResetSysSave();
    SYS_LoadViewFlags();
    SYS_LoadReplayNos();
    SYS_LoadGameFlags();
    SYS_LoadReadFlags();
    int32_t sum = 0;
    for (int n = 0; n < kSysSaveFlagCount; ++n) sum += SYS_GetGameFlag(n) & 1;
    for (int n = 0; n < kSysSaveReplays; ++n) {
        if (SYS_GetReplayNo(n) > 1) __builtin_trap(); // normalised to 0/1
    }
    sum += SYS_GetViewFlag(1, 99999);
    SYS_EnterReadScript(ScriptIdTable[size % 790]);
    sum += SYS_IsMessageRead();
    return sum < 0 ? 1 : 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    tk::SysSaveBuilder b;
    b.ViewFlag(0, 0).ViewFlag(1, 99999).Replay(3).Replay(4, 2).GameFlag(80, 12).GameFlag(21, 2).GameFlag(1023,
                                                                                                         -1);
    b.ReadMessage(0, 0).ReadMessage(999, 511);
    std::vector<uint8_t> longer = b.Bytes();
    longer.resize(longer.size() + 100, 0xFF);
    return {b.Bytes(), b.Truncated(25000), b.Truncated(25010), b.Truncated(29113), b.Truncated(1), longer,
            {}};
}

// The save-slot loader on any file content and length: the gate, the rebuild of what it accepts, and the
// header readers and the cell drawing of the lists.
#include "fuzz/fuzz.h"

#include <cstring>
#include <filesystem>

#include "engine/scenes/scn_save.h"
#include "engine/scenes/scn_savelist.h"
#include "engine/script/lng.h"
#include "platform/system/files.h"
#include "testkit/engine/scene_reset.h"
#include "testkit/engine/sdt_builder.h"
#include "testkit/engine/slot_builder.h"
#include "testkit/platform/tempdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path home = fs::current_path();
    static tk::TempGameDir dir("orr-fuzz-saveslot");
    static const bool scripts = [] {
        tk::SdtBuilder b;
        b.StartBlock(0);
        b.Op("Wait", {30});
        b.End();
        dir.MakeDir("game/sdt");
        return b.WriteFile(dir.Join("game/sdt/EV_0301MORNING.sdt"));
    }();
    (void)scripts;
    std::error_code ec;
    fs::current_path(dir.GameDir(), ec);
    struct BackHome {
        ~BackHome() {
            std::error_code e;
            fs::current_path(home, e);
        }
    } back;
    if (!plat::WriteWholeFile("save_00.sav", data, size)) return 0;
    tk::ResetScene();
    LNG_SetScriptArchive("sdt");
    // A file shorter than the header leaves the caption as it was: it starts out filled, so that only a
    // header the reader took can end it.
    char caption[32];
    std::memset(caption, 'x', sizeof caption);
    uint16_t time[8];
    int32_t date = 0;
    BmpSlot image;
    const bool header = SCN_ReadSaveSlotHeader(0, caption, time, &image, &date) == 1;
    if (header != (std::memchr(caption, 0, sizeof caption) != nullptr)) __builtin_trap();
    SCN_ReadSaveSlotTime(0, time);
    // The load list draws the slot's cell from the same header, for one input in eight (picked by a hash of
    // its bytes): opening the list looks up all its pictures and costs more than the rest.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    if (h % 8 == 0) {
        SaveList.newest = 0;
        SCN_OpenSaveList(1, 66, 153, 34, 113, 14, 1, 0);
        SCN_CloseSaveList();
    }
    SCN_ReadSaveSlot(0);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    tk::SlotFileBuilder plain;
    tk::SlotFileBuilder distinct;
    distinct.Distinct();
    tk::SlotFileBuilder running;
    running.ContextState(2).ContextPc(0).Blocks(0, -1);
    tk::SlotFileBuilder badName;
    badName.Script(std::string(64, 'A'));
    tk::SlotFileBuilder badMap;
    badMap.State(4708, 17);
    tk::SlotFileBuilder choices;
    choices.State(1352, 1).State(1360, 3);
    return {plain.Image(),
            distinct.Image(),
            running.Image(),
            badName.Image(),
            badMap.Image(),
            choices.Image(),
            plain.Truncated(23),
            plain.Truncated(14456),
            plain.Truncated(SLOT_HEADER_BYTES - 1), // one byte short of the header: the caption is not read
            plain.Stretched(30953, 0),
            {}};
}

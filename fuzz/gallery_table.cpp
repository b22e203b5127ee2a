// Bytes read as the gallery's table file, then the seen list built over a fixed set of view flags and every
// page shown with its thumbnails' names.
#include <cstdint>
#include <cstdio>

#include "engine/scenes/scn_extras.h"
#include "engine/shell/services/syssave.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/gallery_table.h"
#include "testkit/engine/scene_reset.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    SYS_ResetSysSave();
    // Every third number of both kinds counts as seen (in memory only: nothing is written).
    for (int32_t n = 0; n < kSysSavePictures; n += 3)
        for (int32_t half = 0; half < 2; half++)
            SYS_SetBits(SysSaveData.view + half * kSysSaveViewHalf, 1, n, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    tk::ResetScene();
    SCN_ParseGalleryTable(data, size);
    SCN_BuildSeenList();
    CgGallery.screen.slotBase = 40;
    CgGallery.screen.graphicBase = 40;
    CgGallery.screen.page = 2;
    for (int32_t page = 0; page < GALLERY_PAGES; page++) SCN_ShowGalleryPage(page);
    for (int32_t row = 0; row < GALLERY_SLOTS; row++) {
        char thumbnail[32], picture[32];
        SCN_GalleryNames(row, thumbnail, sizeof thumbnail, picture, sizeof picture);
        SCN_CountSeen(row);
    }
    plat::host::TakeBoxRecords();
    SCN_ResetGalleryTable();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return tk::GalleryTableSeeds();
}

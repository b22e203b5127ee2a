/*
 * Sets the unlock flags of characters 1 to 9 in Sys.sav, building a new save if there is none and
 * otherwise writing only those flags' bytes into the existing one.
 */
#include "demo/quillrun/quillrun_demo_unlock.h"

#include <cstdint>
#include <vector>

#include "minigame/game/settings.h"
#include "platform/system/files.h"
#include "testkit/platform/syssave_builder.h"

namespace tk {

bool UnlockAllCharacters(const std::string& engineFolder) {
    const std::optional<std::string> path = plat::ResolvePath(engineFolder + "/Sys.sav");
    // Without a resolved path nothing is written.
    if (!path) return false;
    if (!plat::FileExists(*path)) {
        tk::SysSaveBuilder save;
        for (int c = 1; c <= 9; ++c) save.GameFlag(kUnlockFlags[c], 1);
        return plat::WriteWholeFile(*path, save.Bytes().data(), save.Bytes().size());
    }
    std::vector<plat::FileRegion> flags;
    // A flag is four bytes, low byte first: flag number 10 would start 40 bytes past kFlagOffset.
    for (int c = 1; c <= 9; ++c)
        flags.push_back({tk::SysSaveBuilder::kFlagOffset + 4 * uint64_t(kUnlockFlags[c]), {1, 0, 0, 0}});
    return plat::WriteFileRegions(*path, flags);
}

} // namespace tk

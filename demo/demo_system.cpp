// The system screens' pictures in "grp": the menu, the side option, the save and load lists and the level
// meter, placeholders laid out as the screens cut them.
#include <cstdio>
#include <string>

#include "demo/demo.h"
#include "platform/system/files.h"
#include "testkit/engine/system_pictures.h"

bool DEMO_WriteSystemPictures(const std::string& root) {
    const std::string grp = root + "/grp";
    if (!plat::DirectoryExists(grp) && !plat::CreateDirectory(grp)) {
        std::fprintf(stderr, "make_demo: cannot create %s\n", grp.c_str());
        return false;
    }
    for (const auto& [name, bytes] : tk::SystemScreenPictures()) {
        const std::string path = grp + "/" + name;
        if (!plat::WriteWholeFile(path, bytes.data(), bytes.size())) {
            std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

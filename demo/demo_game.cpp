// The whole demo game folder: its data folders, then every part's files.
#include <cstdio>

#include "demo/demo.h"
#include "platform/system/files.h"

// Goes from folders to files: the root comes first in the list so that it exists before its
// subfolders, and the && chain stops at the first writer that returns false, leaving earlier
// output in place.
bool DEMO_WriteGame(const std::string& root) {
    for (const std::string& dir :
         {root, root + "/bak", root + "/grp", root + "/fon", root + "/mov", root + "/sdt"}) {
        if (!plat::DirectoryExists(dir) && !plat::CreateDirectory(dir)) {
            std::fprintf(stderr, "make_demo: cannot create %s\n", dir.c_str());
            return false;
        }
    }
    return DEMO_WriteScripts(root) && DEMO_WritePictures(root) && DEMO_WriteWindow(root) &&
           DEMO_WriteSystemPictures(root) && DEMO_WriteSound(root) && DEMO_WriteMovies(root) &&
           DEMO_WriteAnimations(root) && DEMO_WriteTitle(root);
}

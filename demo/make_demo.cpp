// Writes the demo game folder: make_demo <folder>. The folder holds the data folders the engine looks in and
// what each part's generator writes into them.
#include <cstdio>
#include <string>

#include "demo/demo.h"
#include "platform/system/files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo <folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    if (!plat::DirectoryExists(root) && !plat::CreateDirectory(root)) {
        std::fprintf(stderr, "make_demo: cannot create %s\n", root.c_str());
        return 1;
    }
    for (const char* sub : {"grp", "fon", "mov", "sdt"}) {
        const std::string path = root + "/" + sub;
        if (!plat::DirectoryExists(path) && !plat::CreateDirectory(path)) {
            std::fprintf(stderr, "make_demo: cannot create %s\n", path.c_str());
            return 1;
        }
    }
    if (!DEMO_WriteScripts(root) || !DEMO_WriteSound(root) || !DEMO_WriteWindow(root)) return 1;
    return 0;
}

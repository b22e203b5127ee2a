// make_quillrun_demo <engine folder>: writes the mini-game's folder "<engine folder>/quillrun" with its
// placeholder data, one level below the engine's game folder, and touches nothing of the engine's.
// make_quillrun_demo --unlock-all <engine folder>: sets only the flags of the engine's "Sys.sav" there that
// unlock all ten characters.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/quillrun/quillrun_demo.h"
#include "demo/quillrun/quillrun_demo_unlock.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--unlock-all") == 0) {
        if (tk::UnlockAllCharacters(argv[2])) return 0;
        std::fprintf(stderr, "make_quillrun_demo: could not unlock the characters in %s/Sys.sav\n", argv[2]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_quillrun_demo [--unlock-all] <engine folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/quillrun";
    if (!tk::WriteQuillrunDemo(folder)) {
        std::fprintf(stderr, "make_quillrun_demo: could not write %s\n", folder.c_str());
        return 1;
    }
    std::printf("%s\n", folder.c_str());
    return 0;
}

// make_quillrun_demo <engine folder>: writes the mini-game's folder "<engine folder>/quillrun" with its
// placeholder data, one level below the engine's game folder, and touches nothing of the engine's.
#include <cstdio>
#include <string>

#include "testkit/quillrun_demo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_quillrun_demo <engine folder>\n");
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

// Writes the scene game folder: make_scene_demo <folder>. Its start script builds a picture with the scene
// commands (testkit/engine/scene_game.h); the first background of a new game, the window pictures, fonts and
// sound archives are the demo's.
#include <cstdio>
#include <string>

#include "demo/demo.h"
#include "platform/system/files.h"
#include "testkit/engine/scene_game.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_scene_demo <folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    for (const std::string& dir : {root, root + "/grp", root + "/fon", root + "/mov", root + "/sdt"}) {
        if (!plat::DirectoryExists(dir) && !plat::CreateDirectory(dir)) {
            std::fprintf(stderr, "make_scene_demo: cannot create %s\n", dir.c_str());
            return 1;
        }
    }
    std::string error;
    if (!tk::WriteSceneGame(root, &error)) {
        std::fprintf(stderr, "make_scene_demo: %s\n", error.c_str());
        return 1;
    }
    if (!DEMO_WriteFirstBackground(root) || !DEMO_WriteSound(root) || !DEMO_WriteWindow(root)) return 1;
    return 0;
}

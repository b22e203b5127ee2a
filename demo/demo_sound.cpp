#include <cstdio>

#include "demo/demo.h"
#include "testkit/sound_paks.h"

bool DEMO_WriteSound(const std::string& root) {
    if (tk::WriteDemoSoundPaks(root)) return true;
    std::fprintf(stderr, "make_demo: cannot write the sound archives in %s\n", root.c_str());
    return false;
}

// Writes a small compiled script with Shift-JIS message lines, for trying the editor out.
// Usage: penlode_sample [file]   (default "sample.sdt")
#include <cstdio>
#include <string>
#include <vector>

#include "tools/scripteditor/fileio.h"
#include "testkit/engine/sdt_samples.h"

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "sample.sdt";
    if (!penlode::WriteWholeFile(path, tk::SjisSampleScript())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}

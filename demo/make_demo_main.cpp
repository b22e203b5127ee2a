// Writes the demo game folder: make_demo <folder>. The engine started in that folder with
// "EV_0301MORNING.sdt" plays the demo; with "EV_0300MOVIE.sdt" it plays the movies.
#include <cstdio>

#include "demo/demo.h"
#include "platform/media/mpeg_decoder.h"
#include "platform/system/debug.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo <folder>\n");
        return 2;
    }
    // The libraries' debug lines (the movie encoder's and decoder's) stay off the terminal; failures are
    // printed.
    plat::SetDebugEcho(false);
    plat::media::RouteLibraryLog();
    return DEMO_WriteGame(argv[1]) ? 0 : 1;
}

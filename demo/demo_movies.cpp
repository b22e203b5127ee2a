// The demo's movies at movie size 0: the opening and the maker's logo, each a few seconds of numbered colour
// bars, the opening MPEG with bars and a tone, and the script that plays them; and the AVI movie the
// interval shows in its AVI layer.
#include <cstdio>
#include <exception>

#include "demo/demo.h"
#include "platform/system/files.h"
#include "testkit/platform/movie_builder.h"

namespace {

// Builds the movies and their script in memory and writes them below the root, stopping at the
// first failure with earlier files left in place. Bars encodes a run of colour-bar pictures as an
// MPEG-4 AVI. The number on a picture is i / fps in whole numbers, so at 10 frames a second
// pictures 0 to 9 show 0 and pictures 10 to 19 show 1. DEMO_WriteMovies calls the other builders
// and turns their exceptions into a false result.
std::vector<uint8_t> Bars(int w, int h, int seconds, int fps) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < seconds * fps; ++i) pictures.push_back(tk::ColourBars(w, h, i / fps));
    return tk::BuildMpeg4Avi(tk::EncodeMpeg4(pictures, w, h, fps, 2, 4), w, h, fps);
}

} // namespace

std::vector<uint8_t> DEMO_AviMovie() {
    tk::AviVideoSpec v;
    v.width = kDemoAviRect.w;
    v.height = kDemoAviRect.h;
    v.bits = 24;
    v.rate = uint32_t(kDemoAviFps);
    for (int k = 0; k < kDemoAviFrames; ++k) {
        // Each frame is one flat colour picked by its index, so a frame can be told from its
        // colour alone.
        const DemoRgb c = DEMO_AviColour(k);
        const std::vector<uint8_t> flat = tk::FlatPicture(v.width, v.height, c.b, c.g, c.r);
        // The 3 is bytes per pixel and has to agree with the 24 bits set above.
        v.frames.push_back(tk::DibRows(flat.data(), v.width, v.height, 3, false));
    }
    return tk::BuildAvi(v);
}

std::vector<uint8_t> DEMO_OpeningMpeg() {
    tk::MpegMovieSpec s;
    s.width = kDemoMpegW;
    s.height = kDemoMpegH;
    s.fps = kDemoMpegFps;
    s.q = 4;
    for (int i = 0; i < kDemoMpegSeconds * kDemoMpegFps; ++i)
        s.pictures.push_back(tk::ColourBars(kDemoMpegW, kDemoMpegH, i / kDemoMpegFps));
    // The tone lasts as many seconds as the pictures, so both streams end together.
    s.audio = tk::MovieToneSamples(440, kDemoMpegSeconds, 44100, 1, 6000);
    return tk::BuildMpegProgramStream(s);
}

// One block without labels or jumps, so the commands run in the order written and GameEnd must
// stay last.
tk::SdtBuilder DEMO_MovieScript() {
    tk::SdtBuilder b;
    b.StartBlock(0);
    b.Cmd("SetOpening", {});
    b.Cmd("SetMovie", {3});
    b.Cmd("SetMovie", {0});
    b.Cmd("GameEnd", {0});
    return b;
}

bool DEMO_WriteMovies(const std::string& root) {
    try {
        // Only the movie folder is made here; the script goes into sdt, which DEMO_WriteGame
        // creates beforehand.
        const std::string dir = root + "/mov";
        if (!plat::DirectoryExists(dir) && !plat::CreateDirectory(dir)) {
            std::fprintf(stderr, "make_demo: cannot create %s\n", dir.c_str());
            return false;
        }
        const struct {
            const char* name;
            int w, h, seconds;
        } movies[] = {{kDemoOpeningMovie, 480, 272, 4}, {kDemoLogoMovie, 480, 360, 3}};
        for (const auto& m : movies) {
            if (!tk::WriteBytes(dir + "/" + m.name, Bars(m.w, m.h, m.seconds, kDemoMovieFps))) {
                std::fprintf(stderr, "make_demo: cannot write %s/%s\n", dir.c_str(), m.name);
                return false;
            }
        }
        if (!tk::WriteBytes(dir + "/" + kDemoAviMovie, DEMO_AviMovie())) {
            std::fprintf(stderr, "make_demo: cannot write %s/%s\n", dir.c_str(), kDemoAviMovie);
            return false;
        }
        // Unlike the AVI files, the MPEG goes directly into the root.
        const std::string mpeg = root + "/" + kDemoOpeningMpeg;
        if (!tk::WriteBytes(mpeg, DEMO_OpeningMpeg())) {
            std::fprintf(stderr, "make_demo: cannot write %s\n", mpeg.c_str());
            return false;
        }
        if (!DEMO_MovieScript().WriteFile(root + "/sdt/" + kDemoMovieScript)) {
            std::fprintf(stderr, "make_demo: cannot write %s/sdt/%s\n", root.c_str(), kDemoMovieScript);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return false;
    }
}

// WAVE members through the sound manager: the static chunk walk of a whole image, and the streaming open
// of the same bytes as an archive member (as WAVE and as Ogg).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/media/sound_manager.h"
#include "engine/shell/datafiles/pak.h"
#include "fuzz/fuzz.h"
#include "platform/sound/sound.h"
#include "testkit/platform/ogg_writer.h"
#include "testkit/engine/pak_builder.h"
#include "testkit/platform/wave_writer.h"

namespace {

// The archive is declared before the manager, which is given its address, so it is built first.
struct World {
    PakArchive archive;
    std::unique_ptr<SoundManager> manager;
    World() {
        // The process id keeps fuzzers running side by side out of each other's folder.
        const std::string dir =
            (std::filesystem::temp_directory_path() / ("orr-fuzz-wave-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        // The archive is written and opened by relative name, so the process has to stand in this
        // folder.
        if (chdir(dir.c_str()) != 0) std::abort();
        // The exit handler cannot capture anything, so the path has to be static. It is
        // constructed before the handler is registered and therefore still exists when the handler
        // runs.
        static std::string folder = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        plat::sound::SetMemorySinkForTests(true);
        const int32_t roles[kSoundRoleCount] = {0, 0, 0};
        manager = std::make_unique<SoundManager>(&archive, roles, false);
        if (!manager->ready) std::abort();
    }
};

World& TheWorld() {
    static World* w = new World(); // lives to the end of the process
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    SoundManager& m = *w.manager;
    // The result is not looked at, since refusing the bytes is a valid answer. The Free after it
    // leaves number 1 empty for the next input.
    m.CreateStatic(1, data, size, 0);
    m.Free(1);
    std::vector<uint8_t> member(data, data + size);
    if (!tk::PakBuilder().Add("a.ogg", member).Add("x.wav", member).WriteTo("fz.PAK")) return 0;
    // The archive of the previous input has to be closed first, so that index 0 stands for the
    // file just written.
    w.archive.CloseAll();
    if (w.archive.Open("fz", 0) != 0) return 0;
    const int r1 = m.OpenStream(2, kSoundRoleSe, w.archive.Find(0, "x.wav", 0));
    const int r2 = m.OpenStream(3, kSoundRoleBgm, w.archive.Find(0, "a.ogg", 0));
    // The WAVE member may give -1, 0 or 1, the Ogg member only 0 or 1.
    if (r1 < -1 || r1 > 1 || r2 < 0 || r2 > 1) std::abort();
    m.Free(2);
    m.Free(3);
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const auto pcm = tk::Pcm16Bytes(tk::ToneSamples(2.5, 8000, 1, 300.0));
    // The LIST chunk has an odd length of 3, which RIFF pads to an even one, so the walk has to
    // step over the pad byte.
    seeds.push_back(tk::WavePcm(1, 8000, 16, pcm, {{"LIST", {1, 2, 3}}, {"fact", {0, 0, 0, 0}}}));
    seeds.push_back(tk::WaveImaNoise(2, 8000, 40));
    auto noData = tk::WavePcm(1, 8000, 16, pcm);
    // 12 bytes of RIFF header, 8 of chunk header and 16 of format make 36, so the cut falls where
    // the next chunk would begin.
    noData.resize(36); // no "data" chunk
    seeds.push_back(noData);
    auto huge = tk::WavePcm(1, 8000, 16, pcm);
    huge[40] = 0xF0, huge[41] = huge[42] = huge[43] = 0xFF; // data size 0xFFFFFFF0
    seeds.push_back(huge);
    auto shortFmt = tk::WavePcm(1, 8000, 16, pcm);
    shortFmt[16] = 8; // an 8-byte format chunk
    seeds.push_back(shortFmt);
    seeds.push_back(tk::WaveRaw(1, 1, 8000, 16000, 0, 16, {}, pcm));               // block align 0
    seeds.push_back(tk::WaveRaw(1, 0, 8000, 16000, 2, 16, {}, pcm));               // 0 channels
    seeds.push_back(tk::WaveRaw(0x11, 7, 8000, 16000, 256, 4, {0xF9, 0x01}, pcm)); // 7 channels
    seeds.push_back(tk::WaveRaw(1, 1, 0, 0, 2, 16, {}, pcm));                      // rate 0
    seeds.push_back(tk::WaveRaw(1, 1, 8000, 0xFFFFFFFFu, 2, 16, {}, pcm));         // bytes per second
    seeds.push_back(tk::WaveRaw(0x55, 2, 44100, 16000, 1, 0, {}, pcm));            // cannot convert
    // The one seed that is not WAVE; it too is stored under both member names.
    seeds.push_back(tk::OggTone(0.5, 8000, 1, 300.0));
    return seeds;
}

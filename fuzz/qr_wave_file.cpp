// The mini-game's WAVE source: the chunk walk over any bytes is refused or keeps exactly a "data" chunk the
// file holds whole.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz.h"
#include "minigame/framework/sound_source.h"
#include "platform/system/files.h"
#include "testkit/platform/tempdir.h"
#include "testkit/platform/wave_writer.h"

namespace {
// Opens the input as a wave file and aborts through Check on a broken rule. A refused file must
// leave no data and a channel count of 0. An accepted one must have format tag 1, positive
// channels and rates, and data that fits in the file. The seeds are a well-formed file and damaged
// forms of it.
void Check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("qr-wave-fuzz");
    static const std::string path = dir.Join("a.wav");
    Check(plat::WriteWholeFile(path, data, size));
    CWaveFile f;
    if (f.Open(path) != 0) {
        Check(f.GetData() == nullptr && f.GetFormat()->nChannels == 0);
        return 0;
    }
    const WAVEFORMATEX* w = f.GetFormat();
    Check(w->wFormatTag == 1 && w->nChannels > 0 && w->nSamplesPerSec > 0 && w->nAvgBytesPerSec > 0);
    // The 8 bytes are the data chunk's own header: 100 bytes of data need a file of at least 108.
    Check(f.GetSize() + 8 <= size && f.GetByteCount() == f.GetSize());
    (void)f.GetSampleCount();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const auto pcm = tk::Pcm16Bytes(tk::ToneSamples(0.1, 44100, 2, 300.0));
    const auto good = tk::WavePcm(2, 44100, 16, pcm, {{"LIST", {1, 2, 3}}, {"junk", {7}}});
    seeds.push_back(good);
    // Without extra chunks the offsets are fixed, and the byte edits below rely on them: the "fmt
    // " size is at 16, the "data" chunk starts at 36 and its size is at 40.
    auto shortFmt = tk::WavePcm(2, 44100, 16, pcm);
    shortFmt[16] = 8; // an 8-byte "fmt " chunk
    seeds.push_back(shortFmt);
    seeds.push_back(tk::WaveRaw(1, 0, 44100, 176400, 4, 16, {}, pcm));
    seeds.push_back(tk::WaveRaw(1, 2, 0, 176400, 4, 16, {}, pcm));
    seeds.push_back(tk::WaveRaw(1, 2, 44100, 0, 4, 16, {}, pcm));
    seeds.push_back(tk::WaveRaw(1, 2, 44100, 176400, 4, 8, {}, pcm)); // bits from the bytes per second
    auto huge = tk::WavePcm(2, 44100, 16, pcm);
    huge[40] = 0xF0, huge[41] = huge[42] = huge[43] = 0xFF; // data size 0xFFFFFFF0
    seeds.push_back(huge);
    auto noData = tk::WavePcm(2, 44100, 16, pcm);
    // Keeps the 12-byte RIFF header and the 24-byte "fmt " chunk, and drops "data" whole.
    noData.resize(36);
    seeds.push_back(noData);
    std::vector<uint8_t> dataFirst(good.begin(), good.begin() + 12); // "data" before "fmt "
    auto plain = tk::WavePcm(2, 44100, 16, pcm);
    dataFirst.insert(dataFirst.end(), plain.begin() + 36, plain.end());
    dataFirst.insert(dataFirst.end(), plain.begin() + 12, plain.begin() + 36);
    seeds.push_back(dataFirst);
    auto shortRiff = tk::WavePcm(2, 44100, 16, pcm);
    shortRiff[4] = 20, shortRiff[5] = shortRiff[6] = shortRiff[7] = 0; // RIFF shorter than its chunks
    seeds.push_back(shortRiff);
    seeds.push_back({});
    return seeds;
}

// The mini-game's "ar2" archives: the directory, every member, and a load that falls back to the archive.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz.h"
#include "minigame/framework/archive.h"
#include "minigame/framework/file.h"
#include "testkit/minigame/ar2_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// An archive an earlier fuzzing run reported (kept as a seed, so that the replay runs it).
constexpr char kFound[] =
    "\x61\x72\x32\x30\x03\x00\x00\x00\x01\x40\x29\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x01\x60"
    "\x03\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x08\x26\x26\x54\x26\x26\x54\x7d\x78\x06\x00\x00"
    "\x00\x04\x00\x00\x00\x00\x00\x00\x00\xae\xc8\x0a\xb5\xd1\x00\xa5\xc9\x1b\x72";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempDir dir("ar2-fuzz");
    static const std::string game = dir.Join("game");
    static const bool made = dir.MakeDir("game");
    Check(made);
    Check(plat::WriteWholeFile(game + "/d.ar2", data, size));

    CArchive archive;
    if (archive.Open(game + "/d.ar2") != 0) {
        archive.Close();
        Check(archive.GetDirectory().empty());
        return 0;
    }
    std::string first;
    const auto& directory = archive.GetDirectory();
    for (const auto& [name, entry] : directory) {
        const uint32_t n = archive.GetSize(name);
        // A name reaches the record stored under its lookup form, which other stored names may share ("A"
        // and "a"); a member the archive does not wholly hold is absent.
        std::string key = name;
        CArchive::NormalizeName(key);
        const auto reached = directory.find(key);
        Check(n == 0 || (reached != directory.end() &&
                         archive.GetDataStart() + reached->second.offset + uint64_t(n) <= size));
        if (n == 0) continue;
        std::vector<uint8_t> out(n);
        Check(archive.Read(name, out.data()) == n);
        if (first.empty()) first = name;
    }
    archive.Close();

    // The same member through the file layer's fallback, from inside the game folder.
    if (!first.empty()) {
        SetCurrentDirectoryPath(game);
        CFile file;
        const int r = file.Open("d/" + first);
        Check(r == -1 || (r == 0 && file.GetSize() > 0));
        SetCurrentDirectoryPath("");
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<uint8_t> big(3000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13);
    std::vector<uint8_t> countOnly = {'a', 'r', '2', '0', 0xFF, 0xFF, 0xFF, 0x7F};
    countOnly.resize(20, 3);
    std::vector<uint8_t> nameCut = tk::Ar2Writer().AddRaw(std::string(240, 'n'), Bytes("x")).Build();
    nameCut.resize(60);
    return {
        tk::Ar2Writer()
            .Add("tex/EnemyA.cz2", Bytes("picture"), 3)
            .Add("se\\Shot.ogg", big, 250)
            .Add("data/map00.bin", Bytes("map"))
            .Build(),
        countOnly,
        nameCut,
        tk::Ar2Writer().Add("a", Bytes("x")).Add("b", Bytes("y")).SetRecord(1, 0xFFFFFFF0u, 16).Build(),
        tk::Ar2Writer().Add("a", Bytes("x")).SetCount(0).Build(),
        tk::Ar2Writer().Add("a", Bytes("x")).SetCount(-1).Build(),
        tk::Ar2Writer()
            .Add("a", Bytes("one"))
            .Add("a", Bytes("two"))
            .Add("..\\..\\up", Bytes("dots"))
            .Build(),
        // Two names of one lookup form, the one in capitals beyond the end: its lookup reaches the other.
        tk::Ar2Writer().Add("A", Bytes("one")).Add("a", Bytes("two")).SetRecord(0, 0x1000, 3).Build(),
        std::vector<uint8_t>(kFound, kFound + sizeof kFound - 1),
    };
}

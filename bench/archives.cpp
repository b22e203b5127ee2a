// Archive throughput: the LZSS decoders beside memcpy and a plain ring-buffer decoder on the same stream,
// the zero-ring unpacker, a data lookup that ends in the last place searched, the first lookup in a large
// archive (one kept file whose time changes, and a file never read before), and two stream readers.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/datafiles/lzss.h"
#include "engine/shell/datafiles/pak.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"
#include "testkit/engine/kcap_builder.h"
#include "testkit/engine/lzss_corpora.h"
#include "testkit/engine/pak_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The largest sizes, small in the short pass.
const int64_t k10000 = bench::Sized<int64_t>(10000, 300);
const int64_t k50000 = bench::Sized<int64_t>(50000, 500);

// A 1.5 MB picture-like member: 24-bit rows of flat runs with some noise.
const Bytes& Image() {
    static const Bytes image = [] {
        Bytes b;
        uint32_t seed = 1;
        auto next = [&] { return seed = seed * 1103515245u + 12345u; };
        const int width = 800, height = 640;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width;) {
                const int run = 1 + int(next() >> 27);
                const uint8_t r = uint8_t(next() >> 24), g = uint8_t(y), bl = uint8_t(x);
                for (int k = 0; k < run && x < width; ++k, ++x) {
                    const bool noise = (next() >> 28) == 0;
                    b.push_back(noise ? uint8_t(next() >> 24) : bl);
                    b.push_back(g);
                    b.push_back(r);
                }
            }
        }
        return b;
    }();
    return image;
}

void Quiet() {
    plat::SetDebugSink([](std::string_view) {});
}

// The textbook decoder: one byte at a time through the ring.
size_t PlainDecode(uint8_t* out, const uint8_t* in, size_t n, size_t limit) {
    uint8_t ring[4096];
    std::memset(ring, ' ', 4078);
    std::memset(ring + 4078, 0, 18);
    unsigned r = 4078, flags = 0;
    size_t i = 0, o = 0;
    for (;;) {
        if (!((flags >>= 1) & 0x100)) {
            if (i >= n) break;
            flags = in[i++] | 0xFF00u;
        }
        if (flags & 1) {
            if (i >= n || o >= limit) break;
            const uint8_t c = in[i++];
            out[o++] = c;
            ring[r] = c;
            r = (r + 1) & 4095;
        } else {
            if (i + 1 >= n) break;
            const unsigned pos = in[i] | ((in[i + 1] & 0xF0) << 4), len = (in[i + 1] & 0x0F) + 3u;
            i += 2;
            for (unsigned k = 0; k < len; ++k) {
                if (o >= limit) return o;
                const uint8_t c = ring[(pos + k) & 4095];
                out[o++] = c;
                ring[r] = c;
                r = (r + 1) & 4095;
            }
        }
    }
    return o;
}

// The four kinds of data, about 4.5 MB each, unpacked and packed by the engine's encoder.
struct Corpus {
    Bytes plain;
    Bytes packed;
};
const Corpus& CorpusOf(int64_t kind) {
    static Corpus corpora[4];
    Corpus& c = corpora[kind & 3];
    if (c.plain.empty()) {
        c.plain = tk::MakeLzssCorpus(tk::kLzssCorpora[kind & 3], bench::Sized<size_t>(4500000, 100000));
        c.packed = tk::KcapBuilder::Pack(c.plain);
    }
    return c;
}

void NameCorpus(benchmark::State& state) {
    state.SetLabel(tk::LzssCorpusName(tk::kLzssCorpora[state.range(0) & 3]));
}

void BM_LzssDecode(benchmark::State& state) {
    Quiet();
    const Corpus& c = CorpusOf(state.range(0));
    const Bytes& p = c.packed;
    Bytes out(c.plain.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FIL_LzssDecode(out.data(), p.data() + 8, int(p.size() - 8), int(out.size())));
    }
    if (out != c.plain) state.SkipWithError("FIL_LzssDecode output differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["ratio"] = double(p.size()) / double(out.size());
    NameCorpus(state);
}
BENCHMARK(BM_LzssDecode)->DenseRange(0, 3);

void BM_PlainReferenceDecode(benchmark::State& state) {
    const Corpus& c = CorpusOf(state.range(0));
    const Bytes& p = c.packed;
    Bytes out(c.plain.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainDecode(out.data(), p.data() + 8, p.size() - 8, out.size()));
    if (out != c.plain) state.SkipWithError("reference output differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    NameCorpus(state);
}
BENCHMARK(BM_PlainReferenceDecode)->DenseRange(0, 3);

void BM_MemcpyOfTheOutput(benchmark::State& state) {
    const Bytes& img = Image();
    Bytes out(img.size());
    for (auto _ : state) {
        std::memcpy(out.data(), img.data(), img.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.size()));
}
BENCHMARK(BM_MemcpyOfTheOutput);

void BM_PakUnpack(benchmark::State& state) {
    static const Bytes packed = tk::PakBuilder::Pack(Image());
    FilBuffer out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PakArchive::Unpack(uint32_t(packed.size() - 4), packed.data(), out));
    }
    if (out.size() != Image().size() + 1 || std::memcmp(out.data(), Image().data(), Image().size()) != 0) {
        state.SkipWithError("Unpack output differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Image().size()));
}
BENCHMARK(BM_PakUnpack);

// "x" only in pak/grp.pak, after nolpa.pak and grp.pak; 5,000 entries each.
void BM_LoadDataFromTheLastPlace(benchmark::State& state) {
    Quiet();
    tk::TempGameDir game("orr-bench");
    auto archive = [&](const std::string& path, const char* prefix, bool withX) {
        tk::KcapBuilder b;
        for (int i = 0; i < bench::Sized(5000, 100); ++i)
            b.Add(std::string(prefix) + std::to_string(i) + ".bmp", {uint8_t(i)});
        if (withX) b.Add("x.bmp", Bytes(20000, 7));
        game.WriteFile("game/" + path, b.Build());
    };
    archive("nolpa.pak", "n", false);
    archive("grp.pak", "g", false);
    archive("pak/grp.pak", "p", true);
    FIL_ResetLookupSteps();
    FilBuffer out;
    for (auto _ : state) benchmark::DoNotOptimize(FIL_LoadData("grp", "X.BMP", out));
    if (out.size() != 20000) state.SkipWithError("not found");
}
BENCHMARK(BM_LoadDataFromTheLastPlace)->Unit(benchmark::kMicrosecond);

std::string MemberName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%d.bmp", i);
    return name;
}

// An archive of n entries whose last is "x.bmp", 2000 bytes: the member every lookup below asks for.
Bytes ArchiveEndingInX(int n) {
    tk::KcapBuilder b;
    for (int i = 0; i + 1 < n; ++i) b.Add(MemberName(i), {uint8_t(i)});
    b.Add("x.bmp", Bytes(2000, 7));
    return b.Build();
}

// A member looked up in an archive of range(0) entries: the last one in the directory, by its name in
// other case, through the whole data lookup (loose file, base archive, then the folder's archive).
void BM_LoadDataFromArchiveOf(benchmark::State& state) {
    Quiet();
    tk::TempGameDir game("orr-bench");
    const int n = int(state.range(0));
    game.WriteFile("game/grp.pak", ArchiveEndingInX(n));
    FIL_ResetLookupSteps();
    FilBuffer out;
    for (auto _ : state) benchmark::DoNotOptimize(FIL_LoadData("grp", "X.BMP", out));
    if (out.size() != 2000) state.SkipWithError("not found");
}
BENCHMARK(BM_LoadDataFromArchiveOf)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(k10000)
    ->Arg(k50000)
    ->Unit(benchmark::kMicrosecond);

// The first lookup in an archive of range(0) entries: its directory is read and indexed (the file's
// last-write time changes before every call, so nothing kept from the call before serves it), then the
// member, the last in the directory, is read.
void BM_FirstLookupInArchiveOf(benchmark::State& state) {
    Quiet();
    tk::TempGameDir game("orr-bench");
    const int n = int(state.range(0));
    game.WriteFile("game/grp.pak", ArchiveEndingInX(n));
    const std::string path = game.GameDir() + "/grp.pak";
    FIL_ResetLookupSteps();
    FilBuffer out;
    int64_t stamp = 0;
    for (auto _ : state) {
        state.PauseTiming();
        struct timespec times[2];
        times[0].tv_sec = 1700000000 + ++stamp;
        times[0].tv_nsec = 0;
        times[1] = times[0];
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(FIL_LoadData("grp", "X.BMP", out));
    }
    if (out.size() != 2000) state.SkipWithError("not found");
}
BENCHMARK(BM_FirstLookupInArchiveOf)->Arg(1000)->Arg(k10000)->Arg(k50000)->Unit(benchmark::kMillisecond);

// The first lookup in an archive of range(0) entries that this process has never read: before every call
// the archive is written afresh under another name and renamed into place (a new file, its pages in the
// page cache, as after an install or a patch), then its directory is read and indexed and the last member
// read.
void BM_FirstLookupInFreshArchiveOf(benchmark::State& state) {
    Quiet();
    tk::TempGameDir game("orr-bench");
    const int n = int(state.range(0));
    const Bytes archive = ArchiveEndingInX(n);
    const std::string fresh = game.GameDir() + "/grp.new", path = game.GameDir() + "/grp.pak";
    FIL_ResetLookupSteps();
    FilBuffer out;
    for (auto _ : state) {
        state.PauseTiming();
        if (!game.WriteFile("game/grp.new", archive) || std::rename(fresh.c_str(), path.c_str()) != 0) {
            state.SkipWithError("cannot write the archive");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(FIL_LoadData("grp", "X.BMP", out));
    }
    if (out.size() != 2000) state.SkipWithError("not found");
}
BENCHMARK(BM_FirstLookupInFreshArchiveOf)->Arg(1000)->Arg(k50000)->Unit(benchmark::kMillisecond);

// FIL_DataExists of a member that is in no archive and no folder, beside archives of range(0) entries.
void BM_DataExistsMissingBesideArchivesOf(benchmark::State& state) {
    Quiet();
    tk::TempGameDir game("orr-bench");
    const int n = int(state.range(0));
    tk::KcapBuilder b;
    for (int i = 0; i < n; ++i) b.Add(MemberName(i), {uint8_t(i)});
    const Bytes archive = b.Build();
    game.WriteFile("game/grp.pak", archive);
    game.WriteFile("game/nolpa.pak", archive);
    int found = 0;
    for (auto _ : state) found += FIL_DataExists("grp", "none.bmp");
    if (found != 0) state.SkipWithError("found");
}
BENCHMARK(BM_DataExistsMissingBesideArchivesOf)->Arg(100)->Arg(k50000)->Unit(benchmark::kMicrosecond);

// A loose file found by its name in other case in a folder of range(0) other files.
void BM_LooseFileInFolderOf(benchmark::State& state) {
    Quiet();
    tk::TempGameDir game("orr-bench");
    const int n = int(state.range(0));
    game.WriteFile("game/grp/x.bmp", std::string(2000, 'x'));
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "game/grp/f%05d.bmp", i);
        game.WriteFile(name, "f");
    }
    FIL_ResetLookupSteps();
    FilBuffer out;
    for (auto _ : state) benchmark::DoNotOptimize(FIL_LoadData("grp", "X.BMP", out));
    if (out.size() != 2000) state.SkipWithError("not found");
}
BENCHMARK(BM_LooseFileInFolderOf)->Arg(0)->Arg(100)->Arg(1000)->Arg(k10000)->Unit(benchmark::kMicrosecond);

// A name missing from a folder of range(0) files, asked through the platform's case-ignoring lookup.
void BM_MissingFileInFolderOf(benchmark::State& state) {
    tk::TempGameDir game("orr-bench");
    const int n = int(state.range(0));
    game.MakeDir("game/grp");
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "game/grp/f%05d.bmp", i);
        game.WriteFile(name, "f");
    }
    int found = 0;
    for (auto _ : state) found += plat::FileExists("grp\\None.bmp", plat::PathMode::kConfined) ? 1 : 0;
    if (found != 0) state.SkipWithError("found");
}
BENCHMARK(BM_MissingFileInFolderOf)->Arg(0)->Arg(100)->Arg(1000)->Arg(k10000)->Unit(benchmark::kMicrosecond);

void BM_TwoConcurrentStreamReaders(benchmark::State& state) {
    tk::TempGameDir game("orr-bench");
    const Bytes a(bench::Sized(8 << 20, 1 << 20), 1), b(bench::Sized(8 << 20, 1 << 20), 2);
    game.WriteFile("game/voice.PAK", tk::PakBuilder().Add("a", a).Add("b", b).Build());
    PakArchive pak;
    if (pak.Open("voice") != 0) {
        state.SkipWithError("open failed");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        auto reader = [&](const char* name, int64_t* got) {
            const int s = pak.OpenStreamByName(0, name, nullptr);
            std::vector<uint8_t> buf(64 << 10);
            for (int n; (n = pak.ReadStream(0, s, buf.data(), int(buf.size()))) > 0;) *got += n;
            pak.CloseStream(0, s);
        };
        int64_t ga = 0, gb = 0;
        std::thread ta(reader, "a", &ga), tb(reader, "b", &gb);
        ta.join();
        tb.join();
        bytes += ga + gb;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TwoConcurrentStreamReaders)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

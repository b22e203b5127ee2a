// Font files of any length and content: a size byte, a flag byte (bit 0: the payload is the outlined
// file, with a generated plain file beside it; bit 1: the generated file has non-zero padding nibbles),
// then the payload. Loaded from a game folder, then drawn at every depth with assorted clips.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/shell/images/img.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/font_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::SetDebugSink([](std::string_view) {});
    DRW_InitBlendTables();
    DRW_InitChannelTablesH();
    FNT_SetFontArchive("fon");
}

void Put(const tk::TempGameDir& game, const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream f(game.GameDir() + "/fon/" + name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::vector<uint8_t> Seed(int size, int flags, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> s = {uint8_t(size), uint8_t(flags)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 2) return 0;
    const int d = data[0];
    const int flags = data[1];
    const bool outlined = flags & 1;
    if (outlined && (d < 1 || d > 6)) return 0; // the generated plain file stays small
    FNT_ReleaseAll();
    {
        // One game folder, the current folder for the life of the process; each input's files replace the
        // last input's, and the fonts stay in memory once loaded.
        static tk::TempGameDir game("orr-fuzz-font");
        static const bool made = game.MakeDir("game/fon");
        (void)made;
        // The generated plain files, made once for each size and padding, and which of them lies on the
        // disk under its name (-1: none): one already there is not written again.
        static std::vector<uint8_t> plain[7][2];
        static int onDisk[256];
        static const bool none = [] {
            for (int& k : onDisk) k = -1;
            return true;
        }();
        (void)none;
        const std::string plainName = tk::FontFileName(d, 0, false);
        std::remove((game.GameDir() + "/fon/" + tk::FontFileName(d, 0, true)).c_str());
        if (outlined) {
            const int pad = (flags & 2) != 0;
            std::vector<uint8_t>& fd = plain[d][pad];
            if (fd.empty()) fd = tk::BuildFontFile({.size = d, .padNibbles = pad != 0});
            if (onDisk[d] != pad) Put(game, plainName, fd.data(), fd.size());
            onDisk[d] = pad;
            Put(game, tk::FontFileName(d, 0, true), data + 2, size - 2);
        } else {
            Put(game, plainName, data + 2, size - 2);
            onDisk[d] = -1;
        }
        FNT_LoadFont(d, 0);
    }

    BmpF f;
    BmpT t;
    BmpH h;
    BmpB b;
    IMG_CreateF(&f, 13, 11);
    IMG_CreateT(&t, 13, 11);
    IMG_CreateH(&h, 13, 11, 0);
    IMG_CreateB(&b, 13, 11, 0);
    void* targets[4] = {&f, &t, &h, &b};
    const int depths[4] = {24, 32, 16, 8};
    const ClipBox clips[4] = {{0, 0, 13, 11}, {3, 1, 8, 9}, {-5, -5, 100, 100}, {7, 7, 2, 2}};
    uint32_t r = uint32_t(size) * 2654435761u ^ uint32_t(d);
    auto next = [&]() {
        r = r * 1103515245u + 12345u;
        return r >> 8;
    };
    for (int i = 0; i < 24; ++i) {
        const int k = next() % 4;
        const ClipBox* clip = next() % 5 == 0 ? nullptr : &clips[next() % 4];
        const int half = next() % 2;
        const int32_t code = half ? int32_t(0x20 + next() % 0x60)
                                  : int32_t(0x81 + next() % 0x7F) | int32_t(0x40 + next() % 0xBF) << 8;
        const int x = int(next() % 24) - 8, y = int(next() % 22) - 8;
        const int want = next() % 3 == 0 ? 2 * d : d;
        static const int kAlphas[5] = {0, 1, 128, 255, 256};
        const int alpha = kAlphas[next() % 5];
        FNT_DrawChar(targets[k], depths[k], x, y, code, want, clip, 200, 100, 50, alpha, int(next() % 3),
                     half);
    }
    FNT_DrawString(&f, 24, -3, 2, 1, 1, "Ab\n\x81\x40 \xA1", d, nullptr, 255, 255, 255, 256, 1);
    FNT_ReleaseAll();
    plat::host::ClearBoxScript();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const auto fd2 = tk::BuildFontFile({.size = 2});
    auto shortFd = fd2;
    shortFd.pop_back();
    return {
        Seed(2, 0, fd2),
        Seed(2, 0, shortFd),
        Seed(4, 2, tk::BuildFontFile({.size = 4, .padNibbles = true})),
        Seed(2, 1, tk::BuildFontFile({.size = 2, .outline = 1, .padNibbles = true})),
        Seed(3, 1, tk::BuildFontFile({.size = 3, .outline = 1})),
        Seed(2, 1, tk::BuildFontFile({.size = 2, .outline = 1, .cut = 1})),
        Seed(2, 1, tk::BuildFontFile({.size = 2, .outline = 1, .header = -1})),
        Seed(2, 1, tk::BuildFontFile({.size = 2, .outline = 1, .header = 0x40000000})),
        Seed(2, 1, {1, 0, 0}),
        Seed(0, 0, {1, 2, 3}),
    };
}

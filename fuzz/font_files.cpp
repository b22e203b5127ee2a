// Font files of any length and content: a size byte, a flag byte (bit 0: the payload is the outlined
// file, with a generated plain file beside it; bit 1: the generated file has non-zero padding nibbles;
// bit 2: the file is the payload repeated to the length the loader asks for, moved by the signed byte that
// follows the flags), then the payload. Loaded from a game folder, then drawn at every depth with assorted
// clips.
//
// A font holds 27 495 glyphs: a whole file of the smallest sizes takes hundreds of kilobytes, which the
// fuzzer would copy, mutate and hash with every input. A repeated payload of a few kilobytes makes the
// whole file instead, and every glyph still reads the payload's bytes.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/script/text/glyphmap.h"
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

// Written over the file already there rather than after emptying it, then cut to length: the memory file
// system keeps the pages of the last input's file instead of freeing and clearing them again.
void Put(const tk::TempGameDir& game, const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = game.GameDir() + "/fon/" + name;
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        if (!f.is_open()) f.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) != size) std::filesystem::resize_file(path, size, ec);
}

// The longest repeated file: whole plain fonts up to size 5 and outlined cells up to 5 pixels (the read
// and the copies grow with the file, and larger sizes take the same paths).
constexpr int64_t kLongestRepeat = 420 * 1024;

// The file a repeated payload makes: the payload over and over (zeros when it is empty) to the length a
// complete file of size d needs (the outline width read from its own first bytes), plus shift. Past the
// longest, or when no length suits, the payload as it is.
const std::vector<uint8_t>& Repeat(int d, bool outlined, int shift, const uint8_t* payload, size_t n) {
    static std::vector<uint8_t> file;
    auto at = [&](size_t i) { return n ? payload[i % n] : uint8_t(0); };
    int64_t need = FNT_GlyphBlockBytes(d, 0);
    if (outlined) {
        const int32_t outline =
            int32_t(uint32_t(at(0)) | uint32_t(at(1)) << 8 | uint32_t(at(2)) << 16 | uint32_t(at(3)) << 24);
        need = FNT_GlyphBlockBytes(d, outline);
        if (need != INT64_MAX) need += FNT_OUTLINE_HEADER;
    }
    if (need == INT64_MAX || need + shift > kLongestRepeat) {
        file.assign(payload, payload + n);
        return file;
    }
    file.resize(size_t(std::max<int64_t>(need + shift, 0)));
    if (!n) {
        std::fill(file.begin(), file.end(), uint8_t(0));
        return file;
    }
    // The payload once, then the filled part doubled.
    size_t filled = std::min(n, file.size());
    std::memcpy(file.data(), payload, filled);
    while (filled < file.size()) {
        const size_t more = std::min(filled, file.size() - filled);
        std::memcpy(file.data() + filled, file.data(), more);
        filled += more;
    }
    return file;
}

std::vector<uint8_t> Seed(int size, int flags, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> s;
    s.reserve(2 + payload.size());
    s.push_back(uint8_t(size));
    s.push_back(uint8_t(flags));
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// A repeated file of the first bytes of a whole one, shift bytes longer than a complete file.
std::vector<uint8_t> RepeatSeed(int size, int flags, int shift, const std::vector<uint8_t>& whole) {
    const auto part = whole.begin() + std::min<ptrdiff_t>(ptrdiff_t(whole.size()), 1500);
    std::vector<uint8_t> s;
    s.reserve(3 + size_t(part - whole.begin()));
    s.push_back(uint8_t(size));
    s.push_back(uint8_t(flags | 4));
    s.push_back(uint8_t(int8_t(shift)));
    s.insert(s.end(), whole.begin(), part);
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
    const uint8_t* payload = data + 2;
    size_t payloadSize = size - 2;
    if (flags & 4) {
        if (size < 3) return 0;
        const std::vector<uint8_t>& file = Repeat(d, outlined, int8_t(data[2]), data + 3, size - 3);
        payload = file.data();
        payloadSize = file.size();
    }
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
        // Whether the outlined file of each size lies on the disk: removed only for a plain input.
        static bool outlinedOnDisk[256];
        const std::string plainName = tk::FontFileName(d, 0, false);
        if (!outlined && outlinedOnDisk[d])
            std::remove((game.GameDir() + "/fon/" + tk::FontFileName(d, 0, true)).c_str());
        outlinedOnDisk[d] = outlined;
        if (outlined) {
            const int pad = (flags & 2) != 0;
            std::vector<uint8_t>& fd = plain[d][pad];
            if (fd.empty()) fd = tk::BuildFontFile({.size = d, .padNibbles = pad != 0});
            if (onDisk[d] != pad) Put(game, plainName, fd.data(), fd.size());
            onDisk[d] = pad;
            Put(game, tk::FontFileName(d, 0, true), payload, payloadSize);
        } else {
            Put(game, plainName, payload, payloadSize);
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
    const auto fk2 = tk::BuildFontFile({.size = 2, .outline = 1});
    return {
        RepeatSeed(2, 0, 0, fd2),
        RepeatSeed(2, 0, -1, fd2),
        RepeatSeed(4, 2, 0, tk::BuildFontFile({.size = 4, .padNibbles = true})),
        RepeatSeed(2, 1, 0, tk::BuildFontFile({.size = 2, .outline = 1, .padNibbles = true})),
        RepeatSeed(3, 1, 0, tk::BuildFontFile({.size = 3, .outline = 1})),
        RepeatSeed(2, 1, -1, fk2),
        RepeatSeed(2, 1, 0, tk::BuildFontFile({.size = 2, .outline = 1, .header = -1})),
        RepeatSeed(2, 1, 0, tk::BuildFontFile({.size = 2, .outline = 1, .header = 0x40000000})),
        Seed(2, 0, std::vector<uint8_t>(fd2.begin(), fd2.begin() + 3000)),
        Seed(2, 1, {1, 0, 0}),
        Seed(0, 0, {1, 2, 3}),
    };
}

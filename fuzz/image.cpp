// Picture files: the slot loader over an in-memory data lookup (as BMP, TGA and BJR), and one of the
// fixed-format loaders or plain file readers chosen by the first byte.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/images/imgfile.h"
#include "engine/shell/images/tone.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/image_builder.h"

namespace {

// The current input, borrowed from the fuzzer and set again on each run. These are globals because
// the lookup callback has no parameter through which to receive them.
const uint8_t* g_data = nullptr;
size_t g_size = 0;

// Ignores both names, so whatever file is asked for, the answer is the current input. The name
// passed to a loader therefore changes only its extension, not the bytes.
int FromMemory(const char*, const char*, FilBuffer& out) {
    out.Assign(g_data, g_size);
    return int(out.size());
}

const std::string& TempPath() {
    static const std::string p = "/tmp/orr-fuzz-image-" + std::to_string(getpid()) + ".bmp";
    return p;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    // The final 0 keeps a value that is already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::SetDebugSink([](std::string_view) {});
    IMG_SetGrpDir("fuzz-missing-folder");
    FIL_ResetLookupSteps();
    FIL_InsertLookupStep(FromMemory);
}

// Ties the return code to the slot's state: a nonzero result must leave the slot marked used, and
// a zero result must leave no pixel pointer in any of its three pictures.
void CheckSlot(const BmpSlot& s, int rc) {
    if (rc && !s.used) std::abort();
    if (!rc && (s.t.pixels || s.f.pixels || s.b.pixels)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // The first byte is read below to choose a loader, so an empty input has to stop here.
    if (size == 0) return 0;
    g_data = data;
    g_size = size;
    for (const char* name : {"x.bmp", "x.tga", "x.bjr"}) {
        // A new slot for each name, so that pixels left by one load cannot upset the check of the
        // next.
        BmpSlot slot;
        CheckSlot(slot, IMG_LoadImage(name, &slot, nullptr));
    }
    BmpT t;
    BmpF f;
    BmpH h;
    BmpB b;
    int tx, ty, lw, lh, a;
    // The remainder selects one path: 0 to 3 load through the in-memory lookup, 4 to 13 read a
    // real file, and 14 and 15 only ask for its depth. The byte is also part of the picture: an
    // ordinary BMP starts with 'B', 66, and 66 % 16 = 2 picks IMG_LoadBmpAsH, so other picks need
    // a changed first byte.
    const int pick = data[0] % 16;
    if (pick < 4) {
        switch (pick) {
        case 0:
            IMG_LoadBmpAsT("x.bmp", &t, &tx, &ty, &lw, &lh, &a, nullptr);
            break;
        case 1:
            IMG_LoadBmpAsF("x.bjr", &f, &tx, &ty, &lw, &lh, nullptr);
            break;
        case 2:
            IMG_LoadBmpAsH("x.bmp", &h, &tx, &ty, &lw, &lh, &a, nullptr);
            break;
        default:
            IMG_LoadBmpAsB("x.bmp", &b, &tx, &ty, &lw, &lh, &a, nullptr);
            break;
        }
    } else {
        const std::string& path = TempPath();
        // The readers run only when the whole input reached the disk.
        if (FIL_WriteFile(path.c_str(), data, int(size)) == int(size)) {
            switch (pick) {
            case 4:
                IMG_ReadBmp32T(path.c_str(), &t);
                break;
            case 5:
                IMG_ReadBmp24T(path.c_str(), &t);
                break;
            case 6:
                IMG_ReadBmp8T(path.c_str(), &t);
                break;
            case 7:
                IMG_ReadBmp24F(path.c_str(), &f);
                break;
            case 8:
                IMG_ReadBmp8F(path.c_str(), &f);
                break;
            case 9:
                IMG_ReadBmp32H(path.c_str(), &h);
                break;
            case 10:
                IMG_ReadBmp24H(path.c_str(), &h);
                break;
            case 11:
                IMG_ReadBmp16H(path.c_str(), &h);
                break;
            case 12:
                IMG_ReadBmp8H(path.c_str(), &h);
                break;
            case 13:
                IMG_ReadBmp8B(path.c_str(), &b);
                break;
            default:
                IMG_GetBmpFileDepth(path.c_str());
                break;
            }
        }
        // Gone after each input: a run the fuzzer ends on a crash or a time limit skips the exit handlers.
        unlink(path.c_str());
    }
    plat::host::ClearBoxScript();
    return 0;
}

// The order matters, since later seeds are made from earlier ones by index: the first loop fills 0
// to 7, bottom-up before top-down for each depth, so 0 and 1 are 8-bit, 2 and 3 are 16-bit, and so
// on.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    tk::BmpSpec s;
    s.width = 5;
    s.height = 3;
    for (int bits : {8, 16, 24, 32}) {
        for (bool top : {false, true}) {
            s.bits = bits;
            s.topDown = top;
            s.pixels = tk::RandomBytes(size_t(5 * 3 * (bits / 8)), uint32_t(bits));
            // Only the 8-bit pictures get a palette: 1024 bytes, a full 256 entries of four, or a
            // short one of 40 bytes, which is 10 entries.
            s.palette = bits == 8 ? tk::RandomBytes(top ? 1024 : 40, 1) : tk::ImageBytes();
            s.reserved1 = top ? 1 : 0;
            s.xPels = (7u << 16) | 2;
            s.yPels = (9u << 16) | 1;
            s.alpha = bits == 8 && top ? tk::RandomBytes(15, 2) : tk::ImageBytes();
            seeds.push_back(tk::BuildBmp(s));
        }
    }
    // Vary the first byte so each reader is picked.
    for (int i = 0; i < 16; ++i) {
        // A copy, so seeds 0 to 7 keep their own first byte. Each of them is used twice: seed 4, a
        // 24-bit picture, goes to pick 4 and to pick 12, which also gives readers depths other
        // than their own.
        auto b = seeds[size_t(i % 8)];
        b[0] = uint8_t(i);
        seeds.push_back(b);
    }
    for (int bits : {8, 24, 32})
        for (bool top : {false, true}) {
            tk::TgaSpec t{4,
                          3,
                          bits,
                          top,
                          uint8_t(bits == 8 ? 1 : 2),
                          top ? 32 : 24,
                          bits == 8 ? tk::RandomBytes(top ? 1200 : 30, 3) : tk::ImageBytes(),
                          -1,
                          tk::RandomBytes(size_t(12 * (bits / 8)), 4)};
            seeds.push_back(tk::BuildTga(t));
        }
    seeds.push_back(tk::BuildBjr("x.bjr", 3, 7, tk::RandomBytes(63, 5)));
    // Seed 2 is the bottom-up 16-bit picture; without its last byte the file ends just short of
    // its full length.
    auto shortRows = seeds[2];
    shortRows.resize(shortRows.size() - 1);
    seeds.push_back(shortRows);
    return seeds;
}

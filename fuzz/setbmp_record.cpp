// Bytes read as the 32 saved SetBmp records (132 bytes each, a short input reads 0) and rebuilt into their
// slots as a load does, then composed into one frame. Every slot left in use must hold a record a save
// can write and a later load take back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_bmp.h"
#include "engine/shell/images/slot.h"
#include "fuzz/fuzz.h"
#include "fuzz/screen_frame.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/scene_reset.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
}

void Reset() {
    tk::ResetScene();
    // A shown background for the records named "back".
    DSP_CreateBmp(0, IMG_FORMAT_F, 64, 48);
}

// A record the seeds start from: a picture copied from the background, tone kind 5, without a tone file.
std::vector<uint8_t> Picture(const char* name) {
    SetBmpSlot s;
    std::strncpy(s.name, name, sizeof s.name - 1);
    s.toneKind = 5;
    std::strcpy(s.folder, "grp");
    s.used = 1;
    s.visible = 1;
    s.toneLevel = 256;
    s.grey = 128;
    s.format = IMG_FORMAT_F;
    s.layer = 20;
    s.key = -1;
    s.w = s.sw = 64;
    s.h = s.sh = 48;
    std::vector<uint8_t> out(SETBMP_BYTES);
    BAK_WriteBmpRecord(s, out.data());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    Reset();
    for (int32_t i = 0; i < SETBMP_SLOTS; i++) {
        uint8_t rec[SETBMP_BYTES] = {};
        const size_t at = size_t(i) * SETBMP_BYTES;
        if (at < size) std::memcpy(rec, data + at, std::min<size_t>(SETBMP_BYTES, size - at));
        SetBmpSlot parsed;
        BAK_ReadBmpRecord(rec, parsed);
        BAK_RestoreBmpSlot(i, rec);
        if (!SetBmpSlots[i].used) continue;
        uint8_t again[SETBMP_BYTES];
        BAK_WriteBmpRecord(SetBmpSlots[i], again);
        if (!BAK_ReadBmpRecord(again, parsed)) __builtin_trap();
    }
    DSP_RenderFrame(&fuzzframe::Frame(), 24, 0, 0, 0);
    for (int32_t i = 0; i < SETBMP_SLOTS; i++) BAK_ResetBmp(i);
    plat::host::TakeBoxRecords();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto append = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& rec) {
        to.insert(to.end(), rec.begin(), rec.end());
    };
    // Plain, zoomed and centre-zoomed pictures of the background.
    std::vector<uint8_t> s;
    append(s, Picture("back"));
    std::vector<uint8_t> r = Picture("back");
    r[108] = 200, r[110] = 150; // width and height other than the source size
    append(s, r);
    r = Picture("back");
    r[120] = 0x80, r[121] = 0x01, r[124] = 0x40, r[126] = 0x30; // zoom 384 about (64, 48)
    append(s, r);
    r = Picture("anim.bmn"); // an animation, which does not open here
    r[78] = 10;
    append(s, r);
    seeds.push_back(s);
    // Records a load must refuse: unterminated names, path names, format 200, layer 255, kind 10 with
    // garbage.
    s.clear();
    r = Picture("back");
    std::memset(r.data(), 'n', 32);
    append(s, r);
    r = Picture("..\\x.bmp");
    append(s, r);
    r = Picture("back");
    std::memcpy(r.data() + 68, "a\\b", 4);
    append(s, r);
    r = Picture("back");
    r[94] = 200;
    append(s, r);
    r = Picture("back");
    r[96] = 255;
    append(s, r);
    r = Picture("anim.bmn");
    r[78] = 10;
    for (size_t i = 80; i < SETBMP_BYTES; i++) r[i] = uint8_t(i * 37);
    append(s, r);
    r = Picture("back");
    r[78] = 3;
    append(s, r);
    seeds.push_back(s);
    // Whole table of the last slot only, then a short input.
    s.assign(size_t(31) * SETBMP_BYTES, 0);
    append(s, Picture("back"));
    seeds.push_back(s);
    seeds.push_back({1, 2, 3});
    return seeds;
}

// Bytes read as the saved map block (16 events of 44 bytes, the count, the state; a short input reads 0),
// then the date and clock flags, then one input byte per frame of the map screen (cursor area, decide,
// page-up, page-down, system screen over the map). A block the reader takes is run from its saved state;
// the frames are composed now and then.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/manager/dsp.h"
#include "engine/scenes/scn_map.h"
#include "engine/script/lng.h"
#include "engine/shell/services/input.h"
#include "engine/shell/services/mode.h"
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
    GameMapEvents = MapEvents{};
    MapScreen = MapScreenState{};
    ClockView = ClockViewState{};
    SYS_ClearAllHitAreas();
    SYS_SetHitPage(0);
    MouseState.active = 1;
    GameInput = GameInputT{};
    ModeTable[0].mode = 2;
}

int32_t Int(const std::vector<uint8_t>& b, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(b[at + i]) << (8 * i);
    return int32_t(u);
}

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    Reset();
    // The block, the flags and the frames' input, zero-filled when short.
    constexpr size_t kFlags = MAP_BLOCK_BYTES;
    constexpr size_t kFrames = kFlags + 12;
    std::vector<uint8_t> in(std::max(size, kFrames));
    if (size) std::memcpy(in.data(), data, size);
    SCN_ReadMapBlock(in.data(), MAP_BLOCK_BYTES, GameMapEvents);
    ScriptFlags[0] = Int(in, kFlags);
    ScriptFlags[1] = Int(in, kFlags + 4);
    ScriptFlags[7] = Int(in, kFlags + 8);
    const size_t frames = std::min<size_t>(in.size() - kFrames, 160);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t b = in[kFrames + f];
        MouseState.hitId = int16_t((b & 31) == 31 ? -1 : (b & 31) % 18);
        GameInput.decide = (b >> 5) & 1;
        GameInput.pageUp = (b >> 6) & 1;
        GameInput.pageDown = b >> 7;
        ModeTable[0].mode = (b & 0xE0) == 0xE0 ? 4 : 2;
        SCN_RunMapScreen();
        if (f % 32 == 31) DSP_RenderFrame(&fuzzframe::Frame(), 24, 0, 0, 0);
    }
    plat::host::TakeBoxRecords();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    auto block = [](const std::vector<MapEvent>& events, int32_t state, int32_t month, int32_t day,
                    int32_t slot) {
        MapEvents m;
        for (size_t i = 0; i < events.size() && i < size_t(MAP_EVENTS); ++i) m.events[i] = events[i];
        m.count = int32_t(std::min<size_t>(events.size(), MAP_EVENTS));
        m.state = state;
        std::vector<uint8_t> out(MAP_BLOCK_BYTES + 12);
        SCN_WriteMapBlock(m, out.data());
        Put32(out, MAP_BLOCK_BYTES, month);
        Put32(out, MAP_BLOCK_BYTES + 4, day);
        Put32(out, MAP_BLOCK_BYTES + 8, slot);
        return out;
    };
    // A day with events in three areas: the clock runs, then page actions, a hovered event and a choice.
    std::vector<uint8_t> s =
        block({{2, 8, 0, "EV_A.sdt"}, {3, 9, 1, "EV_B.sdt"}, {5, 5, 0, ""}}, 0, 3, 20, 17);
    for (int f = 0; f < 60; ++f) s.push_back(31);
    for (uint8_t b : {0x40, 31, 31, 0x80, 0xE0, 31, 0, 0x20}) s.insert(s.end(), 18, b);
    seeds.push_back(s);
    // Five events in one group, a pair with its member, the date and clock slot out of range.
    seeds.push_back(block(
        {{12, 8, 0, "EV_A.sdt"}, {1, 10, 0, ""}, {10, 12, 9, "EV_C.sdt"}, {6, 13, -1, ""}, {2, 14, 0, ""}}, 0,
        99, -7, 1000));
    // A block saved while the map waited for the choice.
    s = block({{0, 0, 0, ""}, {4, 21, 0, "EV_X.sdt"}}, 3, 5, 5, 19);
    for (uint8_t b : {1, 0x21, 0x40, 31, 31}) s.insert(s.end(), 20, b);
    seeds.push_back(s);
    // Thirty events (the reader refuses the count) and an empty input.
    s = block({}, 0, 0, 0, 0);
    Put32(s, MAP_EVENTS * MAP_EVENT_BYTES, 30);
    seeds.push_back(s);
    seeds.push_back({});
    return seeds;
}

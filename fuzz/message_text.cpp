// Message texts: one operation byte, then its data. 0 sets a hero name (next byte: which), 1 starts a
// message, 2 adds a part, 3 restores a snapshot from the data (message block and text, unterminated as
// given), 4 formats the names. Then eight frames of the message control run with input taken from the data
// (actions, cursor, left button, the hit id under the cursor; state forced by bit 2 of the second byte),
// and each input ends by saving and restoring the snapshot.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/display/manager/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/scn_save.h"
#include "engine/script/lng.h"
#include "engine/script/message/mes_text.h"
#include "engine/script/message/mes_update.h"
#include "engine/shell/services/input.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    DRW_InitBlendTables();
    MesUpdateHooks& h = MES_UpdateHooks();
    h.playSE = [](int32_t, int32_t) {};
    h.playVoice = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {};
    h.isVoiceDone = [](int32_t channel) { return channel & 1; };
    h.openSystemScreen = [](int32_t) {};
}

// Frames of the message control, each with one data byte as its input.
void RunFrames(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < 8; ++i) {
        const uint8_t b = data[(i * 7 + 3) % size];
        GameInput = GameInputT{};
        GameInput.decide = b & 1;
        GameInput.cancel = (b >> 1) & 1;
        GameInput.hide = (b >> 2) & 1;
        GameInput.pageUp = (b >> 3) & 1;
        GameInput.pageDown = (b >> 4) & 1;
        MouseState.active = 1;
        MouseState.width = 800;
        MouseState.height = 600;
        MouseState.page = 0;
        MouseState.x = (b & 0x80) ? 776 + (b & 31) : b * 3;
        MouseState.y = (b * 37) % 600;
        MouseState.held[0] = MouseState.repeat[0] = (b >> 5) & 1;
        MouseState.pressed[0] = (b >> 6) & 1;
        MouseState.hitId = int16_t(int32_t(b % 70) - 3);
        MES_Update();
    }
    GameInput = GameInputT{};
    MouseState.hitId = -1;
}

std::vector<uint8_t> Seed(uint8_t op, const std::string& text) {
    std::vector<uint8_t> v;
    v.reserve(1 + text.size());
    v.push_back(op);
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 2) return 0;
    DSP_ResetAll();
    MES_ClearAll();
    MES_ResetHeroNames();
    ScriptFlags[213] = data[1] & 1;
    DefaultNameFlag = data[1] & 2 ? 1 : 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[0] % 5) {
    case 0: {
        // An unterminated 16-byte name, whatever follows.
        char name[kHeroNameBytes + 1] = {};
        std::memcpy(name, text.data(), text.size() < kHeroNameBytes ? text.size() : kHeroNameBytes);
        MES_SetHeroName(data[1] % kHeroNameCount, name);
        std::memcpy(HeroNames[kNameNick], text.data(),
                    text.size() < kHeroNameBytes ? text.size() : size_t(kHeroNameBytes));
        char out[kMesTextBytes];
        MES_FormatNames(out, "*nn*nn1*nn6*nnk*nlk3*h2");
        break;
    }
    case 1:
        MES_SetBacklogVoice(301, 1, 2, data[1] & 1);
        MES_SetMessage(text.c_str(), data[1]);
        MES_SetBacklogVoice(302, 2, 3, 0);
        MES_AddMessage(text.c_str(), data[1] >> 2);
        MES_SetMessage("x", 3); // the voiced entry becomes the one the backlog view opens on
        break;
    case 2:
        for (int i = 0; i < 4; ++i) MES_AddMessage(text.c_str(), i);
        break;
    case 3: {
        SaveState s;
        std::memcpy(s.Bytes() + SAVE_MES_ACTIVE, text.data(),
                    text.size() < size_t(SAVE_STATE_BYTES - SAVE_MES_ACTIVE)
                        ? text.size()
                        : size_t(SAVE_STATE_BYTES - SAVE_MES_ACTIVE));
        MES_LoadState(s);
        break;
    }
    default: {
        char out[kMesTextBytes];
        MES_FormatNames(out, text.c_str());
        break;
    }
    }
    if (data[1] & 4) Message.state = uint8_t(data[1] >> 4);
    RunFrames(data, size);
    SaveState s;
    MES_SaveState(s);
    MES_LoadState(s);
    MES_ResetHeroNames();
    DefaultNameFlag = 1;
    ScriptFlags[213] = 0;
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::string codes;
    while (codes.size() < 1000) codes += "*nl*nfk*h2";
    std::string snapshot(18, '\0');
    snapshot[0] = 1;
    snapshot += std::string(1024, '\xB0');
    return {
        Seed(0, std::string(1, '\0') + "abcdefghijklmnop"),
        Seed(1, std::string(1, '\3') + "a*nl2b\\k*nn7<R\xA3\xC1|x>"),
        Seed(1, std::string(1, '\1') + codes),
        Seed(2, std::string(1, '\0') + std::string(700, '\xA3')),
        Seed(3, std::string(1, '\0') + snapshot),
        Seed(4, std::string(1, '\2') + "*nnk*h2*h2\xA3"),
        Seed(1, std::string(1, '\3') + "<W999999999><W999999999>\\kab\xA3"),
        Seed(1, std::string(1, '\x94') + "\xA1\xB8"
                                         "ab\\k\xA1\xB9\\n\xA3\xC1\xE0\xF1"),
        Seed(3, std::string(1, '\x8C') + snapshot),
    };
}

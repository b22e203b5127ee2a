// Message texts: one operation byte, then its data. 0 sets a hero name (next byte: which), 1 starts a
// message, 2 adds a part, 3 restores a snapshot from the data (message block and text, unterminated as
// given), 4 formats the names. Each input ends by saving and restoring the snapshot.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/display/dsp.h"
#include "engine/display/tables.h"
#include "engine/scenes/scn_save.h"
#include "engine/script/lng.h"
#include "engine/script/mes_text.h"
#include "fuzz/fuzz.h"
#include "platform/system/debug.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    DRW_InitBlendTables();
}

std::vector<uint8_t> Seed(uint8_t op, const std::string& text) {
    std::vector<uint8_t> v{op};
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
        mestext::SetMessage(text.c_str(), data[1]);
        mestext::AddMessage(text.c_str(), data[1] >> 2);
        break;
    case 2:
        for (int i = 0; i < 4; ++i) mestext::AddMessage(text.c_str(), i);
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
    };
}

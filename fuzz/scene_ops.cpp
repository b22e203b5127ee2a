// Bytes read as a sequence of background, fade, shake and standing-character operations with arbitrary
// numbers, each followed by one frame of the scene effects and of the characters.
//
// Input: one op byte followed by its arguments as 4 little-endian bytes each (a short input reads 0).
#include <cstdint>
#include <vector>

#include "engine/display/drw.h"
#include "engine/display/dsp.h"
#include "engine/scenes/bak.h"
#include "engine/scenes/bak_fade.h"
#include "engine/scenes/bak_shake.h"
#include "engine/scenes/chr.h"
#include "engine/shell/mode.h"
#include "engine/shell/slot.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"

namespace {

enum Op : uint8_t {
    kSetBack,
    kFakeBack,
    kSetBackPos,
    kSetBackPosZ,
    kSetBackQuad,
    kSetBackScroll,
    kSetBackScrollQuad,
    kApplyBackPos,
    kSetNoise,
    kSetTimeMode,
    kSetTimeBack,
    kSetTimeChar,
    kSetWeatherMode,
    kGetBack,
    kSetShake,
    kStopShake,
    kSetFade,
    kSetPatternFade,
    kSetBackColor,
    kSetChar,
    kResetChar,
    kSetCharPose,
    kSetCharLocate,
    kSetCharLayer,
    kSetCharBright,
    kSetCharAlpha,
    kDrawCharsIntoBack,
    kSetCharsOffset,
    kSkip,
    kOpCount
};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
};

int32_t g_skip = 0;
int32_t Skip() {
    return g_skip;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    DRW_Init(DSP_SCREEN_W, DSP_SCREEN_H);
    DSP_InitSprite(DSP_SCREEN_W, DSP_SCREEN_H);
    AVG_SetSkipTest(&Skip);
}

void Call(Reader& r) {
    const uint8_t op = r.Byte() % kOpCount;
    int32_t a[16];
    for (int i = 0; i < 16; i++) a[i] = 0;
    auto take = [&](int count) {
        for (int i = 0; i < count; i++) a[i] = r.Int();
    };
    switch (op) {
    case kSetBack:
        take(8);
        BAK_SetBack(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kFakeBack:
        // A picture as a load leaves it, without a file.
        DSP_CreateBmp(0, IMG_FORMAT_F, 64, 48);
        DSP_CopyBmp(8, 0);
        DSP_SetBmpGraphic(1, 0, 1, 1, -1);
        SceneBack.shown = 1;
        break;
    case kSetBackPos:
        take(2);
        BAK_SetBackPos(a[0], a[1]);
        break;
    case kSetBackPosZ:
        take(4);
        BAK_SetBackPosZ(a[0], a[1], a[2], a[3]);
        break;
    case kSetBackQuad:
        take(8);
        BAK_SetBackQuad(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kSetBackScroll:
        take(6);
        BAK_SetBackScroll(a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
    case kSetBackScrollQuad:
        take(10);
        BAK_SetBackScrollQuad(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
        break;
    case kApplyBackPos:
        take(1);
        BAK_ApplyBackPos(a[0]);
        break;
    case kSetNoise:
        take(3);
        BAK_SetNoise(a[0], a[1], a[2]);
        break;
    case kSetTimeMode:
        take(2);
        BAK_SetTimeMode(a[0], a[1]);
        break;
    case kSetTimeBack:
        take(2);
        BAK_SetTimeBack(a[0], a[1]);
        break;
    case kSetTimeChar:
        take(2);
        BAK_SetTimeChar(a[0], a[1]);
        break;
    case kSetWeatherMode:
        take(1);
        BAK_SetWeatherMode(a[0]);
        break;
    case kGetBack:
        BAK_GetBack();
        break;
    case kSetShake:
        take(5);
        BAK_SetShake(a[0], a[1], a[2], a[3], a[4]);
        break;
    case kStopShake:
        BAK_StopShake();
        break;
    case kSetFade:
        take(4);
        BAK_SetFade(a[0], a[1], a[2], a[3]);
        break;
    case kSetPatternFade:
        take(8);
        BAK_SetPatternFade(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kSetBackColor:
        take(3);
        BAK_SetBackColor(a[0], a[1], a[2]);
        break;
    case kSetChar:
        take(8);
        CHR_SetChar(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case kResetChar:
        take(3);
        CHR_ResetChar(a[0], a[1], a[2]);
        break;
    case kSetCharPose:
        take(4);
        CHR_SetCharPose(a[0], a[1], a[2], a[3]);
        break;
    case kSetCharLocate:
        take(3);
        CHR_SetCharLocate(a[0], a[1], a[2]);
        break;
    case kSetCharLayer:
        take(2);
        CHR_SetCharLayer(a[0], a[1]);
        break;
    case kSetCharBright:
        take(3);
        CHR_SetCharBright(a[0], a[1], a[2]);
        break;
    case kSetCharAlpha:
        take(3);
        CHR_SetCharAlpha(a[0], a[1], a[2]);
        break;
    case kDrawCharsIntoBack:
        take(3);
        CHR_DrawCharsIntoBack(a[0], a[1], a[2]);
        break;
    case kSetCharsOffset:
        take(3);
        CHR_SetCharsOffset(a[0], a[1], a[2]);
        break;
    case kSkip:
        g_skip = r.Byte() & 1;
        break;
    default:
        break;
    }
}

void Reset() {
    DSP_ResetModuleForTests();
    DSP_SetGlobalBright(128, 128, 128);
    SceneBack = BackState{};
    SceneTime = TimeMode{};
    SceneTrans = BackTransition{};
    SceneScroll = BackScroll{};
    SceneNoise = NoiseState{};
    SceneShake = ShakeState{};
    BAK_SetBackColor(128, 128, 128);
    SceneFade.active = 0;
    SceneFade.pattern = -1;
    CHR_ClearChars();
    g_skip = 0;
}

// Encoders for the seeds.
void Put(std::vector<uint8_t>& out, Op op, std::initializer_list<int32_t> args) {
    out.push_back(uint8_t(op));
    for (int32_t v : args)
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    Reset();
    Reader r{data, size};
    for (int calls = 0; r.n > 0 && calls < 64; calls++) {
        Call(r);
        BAK_UpdateEffects();
        CHR_UpdateChars();
    }
    plat::host::TakeBoxRecords();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> s;
    Put(s, kFakeBack, {});
    Put(s, kSetChar, {1, 1, 1, 0, 1, 128, 256, 10000000});
    Put(s, kSetChar, {2, 1, 10, 99, 0, 128, 256, 4});
    Put(s, kSetChar, {3, 1, -1, 0, 0, 128, 256, 4});
    Put(s, kSetCharLayer, {1, 99});
    Put(s, kSetCharLocate, {1, 10, 3});
    Put(s, kSetShake, {2, 9, 0, 0, 256});
    Put(s, kSetShake, {12, 9, 0, 1000, 256});
    Put(s, kSetShake, {2, -50, 10000000, 1000, -7});
    Put(s, kSetShake, {9, 5, 3, 1000, 256});
    seeds.push_back(s);
    s.clear();
    Put(s, kFakeBack, {});
    Put(s, kSetBack, {-10, 0, 0, 5, 0, 0, 10, 128});
    Put(s, kSetBackPosZ, {0, 0, 0, -5});
    Put(s, kSetBackScroll, {10, 10, 0, -1, 10000000, 4});
    Put(s, kSetBackScroll, {10, 10, 100, 100, 10000000, 5});
    Put(s, kSetBackScrollQuad, {0, 0, 1, 0, 0, 1, 1, 1, 10000000, 2});
    Put(s, kSetNoise, {1, -300, 10000000});
    Put(s, kSetTimeMode, {99, 99});
    Put(s, kSetTimeChar, {-7, 1000});
    Put(s, kSetChar, {4, 1, 3, 2, -1, 128, 999, 0});
    Put(s, kSetFade, {999, -5, 0, 10000000});
    Put(s, kSetPatternFade, {1, 1, -1, 10000000, 1, 1, 1 << 30, -(1 << 30)});
    seeds.push_back(s);
    s.clear();
    Put(s, kSkip, {});
    s.push_back(1);
    Put(s, kSetBack, {2000, 0, 0, 200, 1, 0, -2, 128});
    Put(s, kSetShake, {1, 5, 10, 0, 256});
    Put(s, kGetBack, {});
    Put(s, kDrawCharsIntoBack, {1 << 30, -(1 << 30), 1});
    Put(s, kSetCharsOffset, {INT32_MAX, INT32_MIN, 1});
    seeds.push_back(s);
    return seeds;
}

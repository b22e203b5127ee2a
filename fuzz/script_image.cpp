// Script contexts read back from save images: whatever the bytes, a read either refuses them or gives a
// context the machine can hold (stack pointer 0-512, state 0-4) and writes back the same image.
#include <cstdlib>
#include <cstring>

#include "engine/script/lng.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LangContext ctx;
    if (!LNG_ReadContextImage(&ctx, data, size)) return 0;
    if (ctx.sp < 0 || ctx.sp > kLangStackSize || ctx.state < 0 || ctx.state > 4 || ctx.code) std::abort();
    uint8_t again[kLangContextImageSize];
    LNG_WriteContextImage(ctx, again);
    // Everything but the code reference and the padding comes back as it was.
    if (std::memcmp(again, data, 3292) != 0 || again[3296] != data[3296]) std::abort();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    LangContext ctx;
    ctx.sp = 3;
    ctx.state = 2;
    ctx.reg[4] = -1;
    std::vector<uint8_t> good(kLangContextImageSize);
    LNG_WriteContextImage(ctx, good.data());
    std::vector<uint8_t> badSp = good, badState = good, shortImage(good.begin(), good.end() - 1);
    badSp[3277] = 2;
    badState[3296] = 9;
    return {good, badSp, badState, shortImage, {}};
}

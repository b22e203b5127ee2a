// Tagged texts with assorted call parameters: eight parameter bytes (columns, rows, size, step limit,
// key-wait limit, alpha, shadow, flags), then the text. Drawn at every depth and measured.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/script/text/txt_render.h"
#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/img.h"
#include "fuzz/fuzz.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/font_writer.h"

namespace {

int FromMemory(const char*, const char* name, FilBuffer& out) {
    static const std::vector<uint8_t> font = tk::BuildFontFile({.size = 8});
    // Only the size 8 font exists here; any other name returns 0 with the buffer untouched.
    if (std::string(name) != "font08.fd0") return 0;
    out.Assign(font.data(), font.size());
    return int(out.size());
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::SetDebugSink([](std::string_view) {});
    DRW_InitBlendTables();
    DRW_InitChannelTablesH();
    // The step has to be in place before FNT_LoadFont, which gets its file through it, and is
    // taken out again once the font is loaded.
    FIL_InsertLookupStep(FromMemory);
    FNT_ReleaseAll();
    FNT_LoadFont(8, 0);
    FIL_ResetLookupSteps();
}

// The text starts at byte 8, so params must hold exactly eight values.
std::vector<uint8_t> Seed(std::vector<uint8_t> params, const std::string& text) {
    params.insert(params.end(), text.begin(), text.end());
    return params;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 8) return 0;
    // Columns span 0 to 39 and rows 0 to 11, so zero of either is tried as well.
    const int columns = data[0] % 40, rows = data[1] % 12;
    const int fontSize = data[2] % 3 == 0 ? 16 : 8;
    const int sizeArg = fontSize | ((data[7] & 8) ? 0x100 : 0);
    // 255 stands for -1 here, for the key-wait limit and for alpha; the value 255 itself is never
    // passed as a step limit.
    const int stepLimit = data[3] == 255 ? -1 : data[3];
    const int keyWaitLimit = data[4] == 255 ? -1 : data[4] % 8;
    // Bytes up to 250 pass unchanged and 251 to 254 become 257 to 260, so alpha also goes past
    // 255.
    const int alpha = data[5] == 255 ? -1 : data[5] + (data[5] > 250 ? 6 : 0);
    const int shadow = data[6] % 4;
    // The text may hold zero bytes; calls that take a C string see it only up to the first.
    const std::string original(reinterpret_cast<const char*>(data + 8), size - 8);

    BmpF f;
    BmpT t;
    BmpH h;
    IMG_CreateF(&f, 64, 48);
    IMG_CreateT(&t, 40, 30);
    IMG_CreateH(&h, 40, 30, 0);
    void* targets[3] = {&f, &t, &h};
    const int depths[3] = {24, 32, 16};
    const ClipBox clip{2, 3, 30, 25};
    for (int k = 0; k < 3; ++k) {
        // Drawing gets a writable pointer, so each depth starts from a fresh copy of the input.
        std::string text = original; // the terminator is the string's own
        int32_t ex = 0, ey = 0;
        // The last two parameter bytes serve several arguments at once. With a flags byte of 16, x
        // is 16 % 16 - 4 = -4, so drawing starts left of the target, and the clip box is on.
        TXT_DrawText(targets[k], depths[k], int(data[7] % 16) - 4, 17, columns, rows, data[7] >> 6,
                     data[6] >> 5, &ex, &ey, (data[7] & 16) ? &clip : nullptr, sizeArg, text.data(),
                     data[6] % 36, stepLimit, keyWaitLimit, 128, data[0], 255, alpha, shadow, data[7] & 32);
    }
    std::string text = original;
    // One byte more than the text, for the terminator: stripping may keep everything but must not
    // lengthen it.
    std::vector<char> plain(text.size() + 1, 0);
    const int32_t steps = TXT_StripTags(text.data(), plain.data());
    if (steps < 0 || std::strlen(plain.data()) > text.size()) std::abort();
    // Restored because TXT_StripTags was also handed a writable pointer.
    text = original;
    TXT_CountChars(text.data(), keyWaitLimit);
    TXT_MaxLineWidth(original.c_str());
    TXT_EndsWithKeyWait(original.c_str());
    // State that outlasts a call is reset, so that a finding depends on its own input and not on
    // those run before.
    TXT_ResetHalfWidthLatchForTests();
    DBG_ResetWarningOnceForTests();
    plat::host::ClearBoxScript();
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // 10 columns, 3 rows, size 8, both limits -1, alpha 0, shadow 1. The typing set below has size
    // 16, step limit 3, key-wait limit 1 and alpha -1.
    const std::vector<uint8_t> all = {10, 3, 1, 255, 255, 0, 1, 0};
    const std::vector<uint8_t> typing = {4, 2, 0, 3, 1, 255, 2, 16};
    auto rep = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Several texts break off or overrun: a tag that never closes, a lone high byte at the end,
    // 40-digit numbers too large for a 64-bit integer, and 16 nested tags with 17 closing
    // brackets.
    return {
        Seed(all, "<C4A>B<C4:1>\\k\\n<F16\xA1\xA1>\nAB"),
        Seed(typing, "A\\kB\\kC<S0D><S10EF><W5>G"),
        Seed(all, "<R\xA1\xA1\xA1\xA1|abc><R\xA1\xA1|><R\xA1\xA1|\x80><R\xA1\xA1|" + rep("x", 80) + ">"),
        Seed(all, "<R\xA1\xA1|ab"),
        Seed(all, "A\x81"),
        Seed(all, "<C40A><C" + rep("9", 40) + "B>"),
        Seed(all, "<W999999999>"),
        Seed(typing, "<W" + rep("9", 40) + ">A"),
        Seed(all, rep("<D", 16) + "X" + rep(">", 17)),
        Seed(all, "\\x\\\\^~|ab\\"),
        Seed({1, 1, 0, 255, 255, 128, 3, 8}, "\xA1\xA1\xA1\xA3\xA1\xA1X\xF0\x40<AZ>"),
        Seed({0, 0, 0, 255, 255, 0, 0, 32}, "AB\n"),
        Seed(all, "<F200\xA1\xA1><F" + rep("7", 12) + "A>|"),
    };
}

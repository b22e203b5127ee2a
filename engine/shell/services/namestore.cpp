#include "engine/shell/services/namestore.h"

#include <cstring>

namespace {
char g_names[kNameCount][kNameBytes];
}

const char* NAM_Get(int32_t i) {
    return i >= 0 && i < kNameCount ? g_names[i] : "";
}

void NAM_Set(int32_t i, const char* text) {
    if (i < 0 || i >= kNameCount) return;
    char* out = g_names[i];
    std::memset(out, 0, kNameBytes);
    if (!text) return;
    // A byte of 0x80 or above starts a two-byte character: never keep half of
    // one.
    std::size_t n = 0;
    while (text[n]) {
        const std::size_t w = static_cast<unsigned char>(text[n]) >= 0x80 && text[n + 1] ? 2 : 1;
        if (n + w > 12) break;
        n += w;
    }
    std::memcpy(out, text, n);
}

void NAM_ClearAll() {
    std::memset(g_names, 0, sizeof g_names);
}

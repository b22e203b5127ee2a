/*
 * Stores and fetches named values through the plat::reg layer under one current key path, which
 * the key setters copy into a shared buffer. The path has to be set before the general reads and
 * writes, since each of them takes it from that buffer. Writes create the key first, while reads
 * and deletes stop with kRegNoKey when it is absent. The check switches use a fixed path of their
 * own and leave the shared one alone.
 */
#include "engine/shell/services/registry.h"

#include "platform/system/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

char g_regKey[256] = "";

// Shared by the binary and string writers. A null name is refused before the key is created, so a
// bad call leaves no empty key behind.
int32_t Write(const char* name, plat::reg::Type type, const void* data, uint32_t size) {
    if (!name) return plat::reg::kNoValue;
    if (plat::reg::CreateKey(g_regKey) != plat::reg::kOk) return kRegNoKey;
    return plat::reg::SetValue(g_regKey, name, type, data, size);
}

} // namespace

void SYS_SetRegKey(const char* path) {
    // snprintf cuts a long path to fit and still terminates it; a null path becomes the empty one.
    std::snprintf(g_regKey, sizeof g_regKey, "%s", path ? path : "");
}

void SYS_ResetRegKeyForTests() {
    g_regKey[0] = '\0';
}

void SYS_SetRegKeySoftware(const char* name) {
    std::snprintf(g_regKey, sizeof g_regKey, "SoftWare\\%s", name ? name : "");
}

const char* SYS_GetRegKey() {
    return g_regKey;
}

// Does not go through Write because its result codes differ: here 1 means success and 0 failure.
int32_t SYS_RegWriteInt(const char* name, int32_t value) {
    if (!name) return 0;
    if (plat::reg::CreateKey(g_regKey) != plat::reg::kOk) return -1;
    uint8_t bytes[4];
    // Shifting fixes the byte order as lowest first on any machine: 258 is stored as 2, 1, 0, 0.
    // The unsigned cast lets negative values pass as their bit pattern.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return plat::reg::SetValue(g_regKey, name, plat::reg::Type::Dword, bytes, 4) == plat::reg::kOk ? 1 : 0;
}

int32_t SYS_RegRead(const char* name, void* buf, int32_t size) {
    if (!plat::reg::KeyExists(g_regKey)) return kRegNoKey;
    if (!name || !buf || size < 0) return plat::reg::kNoValue;
    // The size goes in as the buffer's capacity. The count that comes back is dropped, so the
    // caller does not learn how many bytes were filled.
    uint32_t n = static_cast<uint32_t>(size);
    return plat::reg::QueryValue(g_regKey, name, nullptr, buf, &n);
}

int32_t SYS_RegReadInt(const char* name, int32_t* value) {
    if (!plat::reg::KeyExists(g_regKey)) return kRegNoKey;
    if (!name || !value) return plat::reg::kNoValue;
    uint8_t bytes[4];
    uint32_t n = 4;
    int32_t r = plat::reg::QueryValue(g_regKey, name, nullptr, bytes, &n);
    if (r != plat::reg::kOk) return r;
    if (n != 4) return plat::reg::kTooSmall; // a shorter value is not a 4-byte number
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    *value = static_cast<int32_t>(v);
    return 0;
}

int32_t SYS_RegWriteBinary(const char* name, const void* data, int32_t size) {
    if (size < 0 || (!data && size > 0)) return plat::reg::kNoValue;
    return Write(name, plat::reg::Type::Binary, data, static_cast<uint32_t>(size));
}

int32_t SYS_RegWriteString(const char* name, const char* text) {
    if (!text) return plat::reg::kNoValue;
    // The length includes the terminating zero: "abc" is stored as 4 bytes.
    return Write(name, plat::reg::Type::String, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

int32_t SYS_RegReadString(const char* name, char* out, int32_t size) {
    if (!plat::reg::KeyExists(g_regKey)) return kRegNoKey;
    if (!name || !out || size <= 0) return plat::reg::kNoValue;
    uint32_t need = 0;
    // The first query passes no buffer and only asks for the size.
    int32_t r = plat::reg::QueryValue(g_regKey, name, nullptr, nullptr, &need);
    if (r != plat::reg::kOk) return r;
    if (need > static_cast<uint32_t>(size)) return plat::reg::kTooSmall;
    // The extra zero byte keeps strlen inside the buffer when the stored text has no terminator.
    std::vector<char> tmp(need + 1, '\0');
    uint32_t n = need;
    r = plat::reg::QueryValue(g_regKey, name, nullptr, tmp.data(), &n);
    if (r != plat::reg::kOk) return r;
    // The stored text may lack its terminating zero; the copy is always terminated.
    size_t len = std::min<size_t>(std::strlen(tmp.data()), static_cast<size_t>(size) - 1);
    // The length is at most size - 1. Three stored bytes "abc" without a zero pass the size test
    // for size 3, and out then receives "ab" and the terminator.
    std::memcpy(out, tmp.data(), len);
    out[len] = '\0';
    return 0;
}

int32_t SYS_RegDeleteValue(const char* name) {
    if (!plat::reg::KeyExists(g_regKey)) return kRegNoKey;
    if (!name) return plat::reg::kNoValue;
    return plat::reg::DeleteValue(g_regKey, name);
}

namespace {
constexpr const char* kCheckKey = "SoftWare\\Brindel\\Velquor Fulvane\\config";

int32_t WriteCheck(const char* name, int32_t value) {
    if (!name) return plat::reg::kNoValue;
    if (plat::reg::CreateKey(kCheckKey) != plat::reg::kOk) return kRegNoKey;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return plat::reg::SetValue(kCheckKey, name, plat::reg::Type::Dword, bytes, 4);
}
} // namespace

// *value is both input and output, so the caller must put the default in it before the call.
int32_t SYS_RegReadCheck(const char* name, int32_t* value) {
    if (!name || !value) return plat::reg::kNoValue;
    uint8_t bytes[4];
    uint32_t n = 4;
    // A missing key, a failed query and a value that is not 4 bytes long all fall through to the
    // write below, which replaces what was there with the default.
    if (plat::reg::KeyExists(kCheckKey) &&
        plat::reg::QueryValue(kCheckKey, name, nullptr, bytes, &n) == plat::reg::kOk && n == 4) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        *value = static_cast<int32_t>(v);
        return 0;
    }
    return WriteCheck(name, *value);
}

int32_t SYS_RegWriteCheck(const char* name, int32_t value) {
    return WriteCheck(name, value);
}

// Numbers, texts, processor and system queries, and the millisecond clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/shell/services/test_reset.h"

#include "engine/shell/services/cpu.h"

// ---- numbers and texts ----------------------------------------------------------------------------

// A plain block copy (nothing in the engine calls it).
void SYS_FastCopy(void* dst, const void* src, size_t size);

// Signed decimal: an optional leading "-" then digits only; nullptr, "" or any other character gives 0.
// More digits than int32 holds wrap modulo 2^32.
int SYS_ParseInt(const char* text);
// value limited to the range between the two bounds, whichever is lower.
int SYS_Clamp(int value, int bound1, int bound2);
// Triangle wave 0, 1, ..., n, n-1, ..., 1, 0, ... over the counter; n of 0 or below gives 0.
int SYS_PingPong(int counter, int n);
// Copies source into target in lower / upper case (ASCII letters only), terminating zero included.
void SYS_StrToLower(char* target, const char* source);
void SYS_StrToUpper(char* target, const char* source);
// 0 when text begins with prefix, else the sign of the first difference (strncmp over the prefix's length).
int SYS_StartsWith(const char* text, const char* prefix);
// 1 when part occurs in text.
int SYS_Contains(const char* text, const char* part);
// Compares lower-cased copies (strcmp result).
int SYS_StrCmpNoCase(const char* a, const char* b);
// Tokenizer over a remembered text: a non-null text starts a new one. Returns the length of the next piece
// up to the delimiter (one byte below 256, or a two-byte code-page-932 character as (lead << 8) | trail) and
// copies it (zero-terminated) into target when given; -1 once the text is exhausted.
int SYS_NextToken(char* target, const char* text, int delimiter);
// No text remembered, as at start.
SYS_TEST_RESET(SYS_RESET_SERVICES + 8, SYS_ResetTokensForTests);

// A text of n spaces (0..15).
const char* SYS_Spaces(int n);
// "%d", or with a width (1..16) "%*d" / "%0*d". Shared text, overwritten by the next call.
const char* SYS_FormatNumber(int value, int leadingZeros, int width);
// "%d", or with a width (1..2) "%*d" / "%0*d".
const char* SYS_FormatNumber2(int value, int leadingZeros, int width);
// Convert a leading run of at most ten digits between full-width code-page-932 digits (0x82 0x4F..0x58)
// and ASCII digits, into a shared text; the rest of the text is copied unchanged.
const char* SYS_WideDigitsToAscii(const char* text);
const char* SYS_AsciiToWideDigits(const char* text);

// Fills count units of unitSize (1..4) bytes with the low bytes of value (little-endian); returns 1, or 0
// for another unit size.
int SYS_FillMemory(void* target, size_t count, int unitSize, uint32_t value);

// Trapezoid: 0 before start, rising over length steps to height, height, falling over the last length
// steps before end, 0 after. kind 1 eases in, 2 eases out, 3 out rising / in falling, 4 the reverse.
// A length or height of 0 gives 0.
int SYS_Envelope(int position, int start, int end, int length, int height, int kind);
// Takeuchi's recursive function (y when y >= x).
int SYS_Tak(int x, int y, int z);
// The value at x of the polynomial through the n + 1 points (xs[i], ys[i]).
struct SysPoint {
    int32_t x;
    int32_t y;
};
double SYS_Lagrange(double x, int n, const SysPoint* points);

// ---- system ---------------------------------------------------------------------------------------

// The operating system's version record. platformId: 0 Windows 3.x, 1 Windows 9x, 2 Windows NT, 3 this
// system's kernel.
struct SysOsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0;
    std::string servicePack; // the kernel's version text here
};
int SYS_GetOsVersion(SysOsVersion* out);
// 1: the display's full screen serves the refresh-rate path.
int SYS_IsWinNT5();
// Name for the environment dialog, e.g. "Linux 6.1 (Build:12) #1 SMP ... ".
const char* SYS_GetOsName();
// Formats a version record (the Windows formats for Windows platform ids).
std::string SYS_FormatOsName(const SysOsVersion& v);
// A number for the system version (3 here).
int SYS_GetOsCode();

// Milliseconds on the program's one injectable clock (unsigned, wrapping).
uint32_t SYS_GetTime();
// The frame loop's name for the same clock.
inline uint32_t APP_GetTime() {
    return SYS_GetTime();
}

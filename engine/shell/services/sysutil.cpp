// Numbers, texts, system queries and the millisecond clock.
#include "engine/shell/services/sysutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/clock.h"
#include "platform/system/osver.h"

// ---- numbers and texts ----------------------------------------------------------------------------

int SYS_ParseInt(const char* text) {
    if (!text || !*text) return 0;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) p++;
    uint32_t v = 0;
    for (; *p; p++) {
        // A bad character throws away the digits gathered so far: "12a" gives 0, not 12. A "+" or
        // a space counts as bad too.
        if (*p < '0' || *p > '9') return 0;
        // Unsigned arithmetic makes the wrap well defined where a signed overflow would not be:
        // "4294967297" gives 1.
        v = v * 10u + uint32_t(*p - '0');
    }
    // The sign is applied while still unsigned, so "-2147483648" comes out right although its
    // positive value does not fit an int.
    return static_cast<int>(negative ? 0u - v : v);
}

int SYS_Clamp(int value, int bound1, int bound2) {
    const int lo = bound1 < bound2 ? bound1 : bound2;
    const int hi = bound1 < bound2 ? bound2 : bound1;
    return value < lo ? lo : value > hi ? hi : value;
}

int SYS_PingPong(int counter, int n) {
    if (n <= 0) return 0;
    // 64 bits, since doubling a large n would overflow an int.
    const int64_t period = int64_t(n) * 2;
    const int64_t m = int64_t(counter) % period; // takes the counter's sign
    // With n = 3 the period is 6: counter 2 gives 2, and counter 4 is past the peak and gives 6 -
    // 4 = 2.
    return static_cast<int>(m < n ? m : period - m);
}

namespace {
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
// Lead bytes of two-byte characters in code page 932.
bool IsLead932(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
} // namespace

// The source byte is tested after it is stored, which is how the terminating zero gets copied.
// Target needs strlen(source) + 1 bytes.
void SYS_StrToLower(char* target, const char* source) {
    do *target++ = LowerAscii(*source);
    while (*source++);
}

void SYS_StrToUpper(char* target, const char* source) {
    do *target++ = UpperAscii(*source);
    while (*source++);
}

// The sense is the reverse of SYS_Contains: 0 means a match. An empty prefix matches every text.
int SYS_StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix));
}

int SYS_Contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr ? 1 : 0;
}

int SYS_StrCmpNoCase(const char* a, const char* b) {
    std::string la(a), lb(b);
    for (char& c : la) c = LowerAscii(c);
    for (char& c : lb) c = LowerAscii(c);
    return std::strcmp(la.c_str(), lb.c_str());
}

namespace {
// The text SYS_NextToken walks and where it stands.
struct TokenCursor {
    std::string remembered;
    size_t pos = 0;
    bool exhausted = true;
};
TokenCursor g_tokens;
} // namespace

void SYS_ResetTokensForTests() {
    g_tokens = TokenCursor{};
}

// There is one cursor for the whole program, so a second text started midway ends the walk of the
// first. Empty pieces count: "a,,b" split at "," returns 1, 0, 1 and then -1, and an empty text
// returns 0 once before -1.
int SYS_NextToken(char* target, const char* text, int delimiter) {
    std::string& remembered = g_tokens.remembered;
    size_t& pos = g_tokens.pos;
    bool& exhausted = g_tokens.exhausted;
    if (text) {
        // A copy is kept, so later calls with a null text do not depend on the caller's buffer.
        remembered = text;
        pos = 0;
        exhausted = false;
    }
    if (exhausted) {
        if (target) *target = '\0';
        return -1;
    }
    // Delimiter 0x8141 splits into d1 = 0x81 and d2 = 0x41; one below 256 uses d1 alone.
    const bool twoByte = delimiter >= 256;
    const unsigned char d1 = twoByte ? static_cast<unsigned char>((delimiter >> 8) & 0xFF)
                                     : static_cast<unsigned char>(delimiter & 0xFF);
    const unsigned char d2 = static_cast<unsigned char>(delimiter & 0xFF);
    const size_t begin = pos;
    size_t i = pos;
    size_t after = std::string::npos; // where the next piece starts, when a delimiter was found
    const size_t n = remembered.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(remembered[i]);
        // A lead byte at the very end of the text has no partner and is handled as a single byte.
        const bool pair = IsLead932(c) && i + 1 < n;
        if (twoByte) {
            if (pair && c == d1 && static_cast<unsigned char>(remembered[i + 1]) == d2) {
                after = i + 2;
                break;
            }
        } else if (!pair && c == d1) {
            after = i + 1;
            break;
        }
        // Stepping over both bytes keeps a trail byte from being taken for a one-byte delimiter,
        // as trail bytes can have ASCII values.
        i += pair ? 2 : 1;
    }
    const size_t len = i - begin;
    if (target) {
        // There is no size parameter: target must hold the longest piece plus its zero.
        std::memcpy(target, remembered.data() + begin, len);
        target[len] = '\0';
    }
    if (after == std::string::npos) {
        // pos alone cannot tell the end: after the first piece of "a," it already equals n, yet an
        // empty piece is still due.
        exhausted = true;
        pos = n;
    } else {
        pos = after;
    }
    return static_cast<int>(len);
}

const char* SYS_Spaces(int n) {
    static const char kSpaces[] = "               "; // 15
    if (n < 0) n = 0;
    if (n > 15) n = 15;
    // Points into the tail of the one constant text: n = 3 skips 12 spaces and leaves 3.
    return kSpaces + (15 - n);
}

namespace {
const char* FormatInto(char* out, size_t size, int value, int leadingZeros, int width, int maxWidth) {
    if (width <= 0) {
        std::snprintf(out, size, "%d", value);
    } else {
        if (width > maxWidth) width = maxWidth;
        // Width is a minimum and includes the minus sign: -5 at width 4 with zeros gives "-005",
        // and a longer number is not cut.
        std::snprintf(out, size, leadingZeros ? "%0*d" : "%*d", width, value);
    }
    return out;
}
} // namespace

const char* SYS_FormatNumber(int value, int leadingZeros, int width) {
    static char text[32];
    return FormatInto(text, sizeof text, value, leadingZeros, width, 16);
}

const char* SYS_FormatNumber2(int value, int leadingZeros, int width) {
    // Has its own buffer, so a result of SYS_FormatNumber survives this call.
    static char text[32];
    return FormatInto(text, sizeof text, value, leadingZeros, width, 2);
}

const char* SYS_WideDigitsToAscii(const char* text) {
    static std::string out;
    out.clear();
    const char* p = text;
    for (int k = 0; k < 10; k++) {
        const unsigned char a = static_cast<unsigned char>(p[0]);
        // The second byte is read only when the first is not the terminator, so the scan stays
        // inside the text.
        const unsigned char b = a ? static_cast<unsigned char>(p[1]) : 0;
        if (a != 0x82 || b < 0x4F || b > 0x58) break;
        // The bytes 0x82 0x51 give '0' + 2, which is '2'.
        out.push_back(char('0' + (b - 0x4F)));
        p += 2;
    }
    out += p;
    return out.c_str();
}

const char* SYS_AsciiToWideDigits(const char* text) {
    static std::string out;
    out.clear();
    const char* p = text;
    for (int k = 0; k < 10 && *p >= '0' && *p <= '9'; k++, p++) {
        out.push_back(char(0x82));
        out.push_back(char(0x4F + (*p - '0')));
    }
    out += p;
    return out.c_str();
}

// count is in units, not bytes: value 0x112233 with unitSize 3 writes 33 22 11 for each unit.
int SYS_FillMemory(void* target, size_t count, int unitSize, uint32_t value) {
    if (unitSize < 1 || unitSize > 4) return 0;
    uint8_t unit[4];
    for (int i = 0; i < 4; i++) unit[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    uint8_t* p = static_cast<uint8_t*>(target);
    if (unitSize == 1) {
        std::memset(p, unit[0], count);
        return 1;
    }
    for (size_t i = 0; i < count; i++, p += unitSize) std::memcpy(p, unit, size_t(unitSize));
    return 1;
}

namespace {
// One ramp of length len at step p (0..len): 0 linear, 1 ease in, 2 ease out.
int64_t Ramp(int64_t h, int64_t p, int64_t len, int shape) {
    // Multiplying before dividing keeps the precision of integer steps. For h = 100, len = 10, p =
    // 5 the shapes give 50, 25 and 75.
    switch (shape) {
    case 1:
        return h * p * p / (len * len);
    case 2:
        return h - h * (len - p) * (len - p) / (len * len);
    default:
        return h * p / len;
    }
}
} // namespace

int SYS_Envelope(int position, int start, int end, int length, int height, int kind) {
    if (length <= 0 || height == 0) return 0;
    if (position < start || position > end) return 0;
    // Shapes of the rising and the falling ramp per kind.
    int rise = 0, fall = 0;
    switch (kind) {
    case 1:
        rise = fall = 1;
        break;
    case 2:
        rise = fall = 2;
        break;
    case 3:
        rise = 2, fall = 1;
        break;
    case 4:
        rise = 1, fall = 2;
        break;
    default:
        break;
    }
    const int64_t h = height, len = length;
    // Both distances count inward from the ends, so the falling ramp is the rising one mirrored.
    const int64_t p = int64_t(position) - start, q = int64_t(end) - position;
    int64_t v = h;
    if (p < len) v = Ramp(h, p, len, rise);
    if (q < len) {
        const int64_t f = Ramp(h, q, len, fall);
        // When the span is too short for both ramps, the value nearer zero wins. With start 0, end
        // 10, length 10, height 100 and kind 0, position 7 has 70 rising and 30 falling, giving
        // 30. A negative height turns the comparison round.
        if (height > 0 ? f < v : f > v) v = f;
    }
    return static_cast<int>(v);
}

// The three inner calls rotate the arguments, and the number of calls grows steeply with their
// spread.
int SYS_Tak(int x, int y, int z) {
    if (y >= x) return y;
    return SYS_Tak(SYS_Tak(x - 1, y, z), SYS_Tak(y - 1, z, x), SYS_Tak(z - 1, x, y));
}

// n is the last index, not the count, so n + 1 points are read. Points (0,0), (1,1), (2,4) with n
// = 2 and x = 3 add up 0 - 3 + 12 = 9.
double SYS_Lagrange(double x, int n, const SysPoint* points) {
    if (n < 0 || !points) return 0.0;
    double sum = 0.0;
    for (int i = 0; i <= n; i++) {
        double term = points[i].y;
        for (int j = 0; j <= n; j++) {
            if (j == i) continue;
            const double d = double(points[i].x) - double(points[j].x);
            if (d == 0.0) return 0.0; // two points share an x: no polynomial passes through both
            term *= (x - double(points[j].x)) / d;
        }
        sum += term;
    }
    return sum;
}

// ---- system ---------------------------------------------------------------------------------------

namespace {
// Platform id of this system's kernel in SysOsVersion.
constexpr uint32_t kPlatformKernel = 3;
} // namespace

int SYS_GetOsVersion(SysOsVersion* out) {
    plat::OsVersion v;
    *out = SysOsVersion{};
    // Set before the query, so a failed one still leaves a usable record: this platform id with
    // zero numbers and an empty text.
    out->platformId = kPlatformKernel;
    if (!plat::GetOsVersion(v)) return 0;
    out->major = v.major;
    out->minor = v.minor;
    out->build = v.patch;
    out->servicePack = v.version;
    return 1;
}

int SYS_IsWinNT5() {
    return 1;
}

// Every format takes the same three numbers and text, so one snprintf serves them all.
std::string SYS_FormatOsName(const SysOsVersion& v) {
    const char* format;
    if (v.platformId == kPlatformKernel) {
        format = "Linux %d.%d (Build:%d) %s ";
    } else if (v.platformId == 2) {
        if (v.major <= 4)
            format = "Windows NT%d.%d (Build:%d) %s ";
        else if (v.major == 5 && v.minor == 0)
            format = "Windows 2000 %d.%d (Build:%d) %s ";
        else if (v.major == 5 && v.minor == 1)
            format = "Windows XP %d.%d (Build:%d) %s ";
        else
            format = "Windows XP以降 %d.%d (Build:%d) %s ";
    } else {
        // Minor numbers separate the releases of major 4: 0 to 9, 10 to 89, and 90 upward.
        if (v.major <= 3)
            format = "Windows %d.%d (Build:%d) %s ";
        else if (v.major == 4 && v.minor < 10)
            format = "Windows 95 %d.%d (Build:%d) %s ";
        else if (v.major == 4 && v.minor < 90)
            format = "Windows 98 %d.%d (Build:%d) %s ";
        else if (v.major == 4)
            format = "Windows ME %d.%d (Build:%d) %s ";
        else
            format = "Windows ME以降 %d.%d (Build:%d) %s ";
    }
    char text[512];
    // Output beyond 511 bytes is cut, which a long version text could reach.
    std::snprintf(text, sizeof text, format, int(v.major), int(v.minor), int(v.build), v.servicePack.c_str());
    return text;
}

const char* SYS_GetOsName() {
    static std::string name;
    SysOsVersion v;
    // The result is not checked, as the record can be formatted either way. The returned pointer
    // holds until the next call.
    SYS_GetOsVersion(&v);
    name = SYS_FormatOsName(v);
    return name.c_str();
}

int SYS_GetOsCode() {
    return 3;
}

uint32_t SYS_GetTime() {
    return plat::NowMs();
}

void SYS_FastCopy(void* dst, const void* src, size_t size) {
    // The test lets a size of 0 pass without touching either pointer.
    if (size) std::copy_n(static_cast<const unsigned char*>(src), size, static_cast<unsigned char*>(dst));
}

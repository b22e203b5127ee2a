// The random table, the expression evaluator of inline script operands, and small system helpers.
#include "engine/shell/services/eval.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/shell/services/trace.h"
#include "platform/host/host.h"
#include "platform/system/crand.h"

int32_t RandTable[RAND_TABLE_SIZE];

void SYS_ResetRandTableForTests() {
    for (int32_t& r : RandTable) r = 0;
}

void SYS_InitRandTable() {
    APP_Trace("SYS_InitRandTable");
    for (int i = 0; i < RAND_TABLE_SIZE; i++) RandTable[i] = plat::CRand();
}

namespace {

// Characters read from an expression (the working text of every level holds at most this many).
constexpr size_t kExprMaxChars = 255;
// Deepest nesting of "[...]" groups; a deeper "[" ends the text there.
constexpr int kExprMaxDepth = 64;

// The text being evaluated: the first kExprMaxChars characters of the caller's text. `len` shrinks when a
// too deep group ends the text early.
struct ExprSource {
    const char* s;
    size_t len;
};

// Parser over one level's working text. Arithmetic wraps modulo 2^32 (done in unsigned).
struct ExprParser {
    const char* p;
    const char* end;

    int Peek() const { return p < end ? static_cast<unsigned char>(*p) : -1; }

    static int HexDigit(int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    uint32_t Number() {
        bool negative = false;
        while (Peek() == '-') {
            negative = !negative;
            p++;
        }
        uint32_t v = 0;
        if (Peek() == '0' && p + 1 < end && p[1] == 'x') {
            p += 2;
            for (int d; (d = HexDigit(Peek())) >= 0; p++) v = v * 16u + uint32_t(d);
        } else {
            for (int c; (c = Peek()) >= '0' && c <= '9'; p++) v = v * 10u + uint32_t(c - '0');
        }
        return negative ? 0u - v : v;
    }

    static uint32_t Divide(uint32_t l, uint32_t r, bool remainder) {
        const int32_t a = static_cast<int32_t>(l), b = static_cast<int32_t>(r);
        if (b == 0) return 0;
        if (b == -1) return remainder ? 0u : 0u - l; // INT_MIN / -1 wraps to INT_MIN
        return static_cast<uint32_t>(remainder ? a % b : a / b);
    }

    uint32_t Product() {
        uint32_t v = Number();
        for (;;) {
            const int op = Peek();
            if (op != '*' && op != '/' && op != '%') return v;
            p++;
            const uint32_t r = Number();
            v = op == '*' ? v * r : Divide(v, r, op == '%');
        }
    }

    uint32_t Sum() {
        uint32_t v = Product();
        for (;;) {
            const int op = Peek();
            if (op != '+' && op != '-') return v;
            p++;
            const uint32_t r = Product();
            v = op == '+' ? v + r : v - r;
        }
    }
};

// Evaluates one level from src.s[pos]: copies characters into the working text, replacing each group by
// its value, until the level's "]" (consumed) or the end of the text; then parses the working text.
int32_t EvalLevel(ExprSource& src, size_t& pos, int depth) {
    char work[kExprMaxChars + 1];
    size_t n = 0;
    while (pos < src.len) {
        const char c = src.s[pos];
        if (c == ']') {
            pos++;
            break;
        }
        if (c == '[') {
            if (depth >= kExprMaxDepth) {
                src.len = pos; // too deep: the text ends here for every level
                break;
            }
            pos++;
            const int32_t v = EvalLevel(src, pos, depth + 1);
            char digits[16];
            const int k = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(v));
            for (int i = 0; i < k && n < kExprMaxChars; i++) work[n++] = digits[i];
            continue;
        }
        if (n < kExprMaxChars) work[n++] = c;
        pos++;
    }
    work[n] = '\0';
    ExprParser parser{work, work + n};
    return static_cast<int32_t>(parser.Sum());
}

} // namespace

int SYS_EvalExpr(const char* text) {
    if (!text) return 0;
    ExprSource src{text, strnlen(text, kExprMaxChars)};
    size_t pos = 0;
    // A "]" without its group ends the top level too; what follows is not read.
    return EvalLevel(src, pos, 0);
}

int SYS_ParseHex(const char* digits) {
    if (!digits) return 0;
    uint32_t v = 0;
    for (const char* p = digits; *p; p++) {
        const int d = ExprParser::HexDigit(static_cast<unsigned char>(*p));
        if (d < 0) return 0;
        v = (v << 4) + uint32_t(d);
    }
    return static_cast<int>(v);
}

int SYS_Modulo(int a, int b) {
    if (b == 0) return 0;
    int64_t x = a, m = b;
    if (m < 0) {
        x = -x;
        m = -m;
    }
    // Adding m while x is negative and subtracting it while x >= m leaves x in 0..m-1.
    int64_t r = x % m;
    if (r < 0) r += m;
    return static_cast<int>(r);
}

uintptr_t SYS_FindVolumeWindow() {
    // Titles of the volume controls, in the order they are looked for.
    static const char* const kTitles[] = {
        "Play Control",    "ボリューム コントロール", "ﾎﾞﾘｭｰﾑ ｺﾝﾄﾛｰﾙ",  "デスクトップ スピーカー",
        "ﾃﾞｽｸﾄｯﾌﾟ ｽﾋﾟｰｶｰ", "Master Volume",           "Volume Control",
    };
    for (const char* title : kTitles) {
        if (const plat::host::Wnd w = plat::host::FindWindowByTitle("", title)) return w;
    }
    return 0;
}

void SYS_ForceForeground(uintptr_t window) {
    if (window) plat::host::BringToFront(static_cast<plat::host::Wnd>(window));
}

/*
 * Converts text through iconv with UTF-8 as the pivot: code-page bytes become UTF-8 first and code
 * points after that, and the way back runs in reverse. One loop serves both the strict and the
 * lossy forms, which differ only in the callback run on a bad sequence: it either gives up, or
 * writes a replacement and says how far to skip. The single-character functions build a
 * one-character string and go through the strict forms. Converters live per thread, and each run
 * resets its descriptor before use, so nothing carries over from an earlier call.
 */
#include "platform/codepage/codepage.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace plat::cp {
namespace {

// One converter per direction and code page, per thread (an iconv descriptor keeps state).
class Converter {
  public:
    // iconv_open reports an unknown code page by returning -1 cast to a descriptor, so callers
    // check Ok() before Run().
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input. On a bad or unmappable sequence calls onBad with the position of the
    // sequence; onBad returns how many input bytes to skip (0 = give up).
    template <typename OnBad> bool Run(std::string_view in, std::string& out, OnBad onBad) {
        // Puts the descriptor back in its initial state; an earlier run may have stopped half-way
        // on bad input.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        size_t pos = 0;
        char buf[1024];
        while (pos < in.size()) {
            char* ip = const_cast<char*>(in.data()) + pos;
            size_t il = in.size() - pos;
            char* op = buf;
            size_t ol = sizeof buf;
            size_t r = iconv(cd_, &ip, &il, &op, &ol);
            // Saved at once, because the append below may allocate and change errno.
            int e = errno;
            out.append(buf, static_cast<size_t>(op - buf));
            // iconv lowers il by what it consumed and stops in front of a bad sequence, so pos
            // then points at that sequence's first byte.
            pos = in.size() - il;
            if (r != static_cast<size_t>(-1)) continue;
            // The buffer is full, not the input bad: its contents are already in out, so the loop
            // goes on from pos with an empty buffer.
            if (e == E2BIG) continue;
            // EILSEQ (bad or unmappable) or EINVAL (cut short at the end).
            size_t skip = onBad(pos, out);
            // Text converted so far stays in out; the strict callers drop it.
            if (skip == 0) return false;
            pos += skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* op = buf;
        size_t ol = sizeof buf;
        // A null input makes iconv write out anything it still holds back for the end of the text.
        iconv(cd_, nullptr, nullptr, &op, &ol);
        out.append(buf, static_cast<size_t>(op - buf));
        return true;
    }

  private:
    iconv_t cd_;
};

// Both converters are opened on a thread's first call, whichever page it asks for.
Converter& ToUtf8Conv(CodePage cp) {
    thread_local Converter c932("UTF-8", "CP932");
    thread_local Converter c936("UTF-8", "CP936");
    return cp == CodePage::k932 ? c932 : c936;
}

Converter& FromUtf8Conv(CodePage cp) {
    thread_local Converter c932("CP932", "UTF-8");
    thread_local Converter c936("CP936", "UTF-8");
    return cp == CodePage::k932 ? c932 : c936;
}

// Length of the UTF-8 sequence starting with byte b (1 for a stray byte).
size_t Utf8SeqLen(std::string_view s, size_t pos) {
    uint8_t b = static_cast<uint8_t>(s[pos]);
    // The high bits of the lead byte give the length: 0xE3 >> 4 is 14, so three bytes. A sequence
    // that is cut short or lacks a continuation byte counts as 1, so skipping it never swallows
    // the good byte after it.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (pos + n > s.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<uint8_t>(s[pos + i]) & 0xC0) != 0x80) return 1;
    return n;
}

// Encodes without checking the range; FromUnicode filters the values first. U+3042 takes the
// three-byte branch and gives E3 81 82.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes well-formed UTF-8 (as iconv produced it) into code points.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t n = Utf8SeqLen(s, i);
        uint8_t b = static_cast<uint8_t>(s[i]);
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. For E3 81
        // 82, c goes 0x3, 0xC1, 0x3042.
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

} // namespace

bool IsLeadByte(CodePage cp, uint8_t b) {
    // The gap from 0xA0 to 0xDF holds the one-byte half-width katakana, such as 0xB1.
    if (cp == CodePage::k932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return b >= 0x81 && b <= 0xFE;
}

size_t CharSize(CodePage cp, std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    // The trail byte's value is not checked, only that there is one.
    if (IsLeadByte(cp, static_cast<uint8_t>(text[pos])) && pos + 1 < text.size()) return 2;
    return 1;
}

std::optional<std::string> ToUtf8Strict(CodePage cp, std::string_view bytes) {
    Converter& c = ToUtf8Conv(cp);
    if (!c.Ok()) return std::nullopt;
    std::string out;
    if (!c.Run(bytes, out, [](size_t, std::string&) { return size_t{0}; })) return std::nullopt;
    return out;
}

std::string ToUtf8(CodePage cp, std::string_view bytes) {
    Converter& c = ToUtf8Conv(cp);
    std::string out;
    if (!c.Ok()) {
        // Without a converter only ASCII survives, byte by byte, so a two-byte character leaves a
        // '?' for its lead byte and a '?' or an ASCII character for its trail.
        for (unsigned char b : bytes) out += b < 0x80 ? static_cast<char>(b) : '?';
        return out;
    }
    c.Run(bytes, out, [&](size_t pos, std::string& o) {
        o += "\xEF\xBF\xBD";
        // A lead byte with a trail that makes no character is one bad character of two bytes.
        return CharSize(cp, bytes, pos);
    });
    return out;
}

std::optional<std::string> FromUtf8Strict(CodePage cp, std::string_view utf8) {
    Converter& c = FromUtf8Conv(cp);
    if (!c.Ok()) return std::nullopt;
    std::string out;
    if (!c.Run(utf8, out, [](size_t, std::string&) { return size_t{0}; })) return std::nullopt;
    return out;
}

std::string FromUtf8(CodePage cp, std::string_view utf8) {
    Converter& c = FromUtf8Conv(cp);
    std::string out;
    if (!c.Ok()) {
        for (unsigned char b : utf8) out += b < 0x80 ? static_cast<char>(b) : '?';
        return out;
    }
    c.Run(utf8, out, [&](size_t pos, std::string& o) {
        // Utf8SeqLen spans the whole sequence, so a four-byte character the page lacks leaves one
        // '?', not four.
        o += '?';
        return Utf8SeqLen(utf8, pos);
    });
    return out;
}

std::optional<std::u32string> ToUnicode(CodePage cp, std::string_view bytes) {
    auto u = ToUtf8Strict(cp, bytes);
    if (!u) return std::nullopt;
    return DecodeUtf8(*u);
}

std::optional<std::string> FromUnicode(CodePage cp, std::u32string_view text) {
    std::string u;
    for (char32_t c : text) {
        // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        AppendUtf8(u, c);
    }
    return FromUtf8Strict(cp, u);
}

int32_t CodeOf(CodePage cp, char32_t ch) {
    auto s = FromUnicode(cp, std::u32string_view(&ch, 1));
    if (!s || s->empty() || s->size() > 2) return -1;
    if (s->size() == 1) return static_cast<uint8_t>((*s)[0]);
    // The casts stop sign extension of bytes from 0x80 up: D6 D0 gives 0xD6D0.
    return (static_cast<uint8_t>((*s)[0]) << 8) | static_cast<uint8_t>((*s)[1]);
}

int32_t CharOf(CodePage cp, uint32_t code) {
    std::string bytes;
    if (code <= 0xFF) {
        if (IsLeadByte(cp, static_cast<uint8_t>(code))) return -1;
        bytes.push_back(static_cast<char>(code));
    } else if (code <= 0xFFFF) {
        // Without this test 0x41D0 would reach the converter as 'A' followed by a separate byte.
        if (!IsLeadByte(cp, static_cast<uint8_t>(code >> 8))) return -1;
        bytes.push_back(static_cast<char>(code >> 8));
        bytes.push_back(static_cast<char>(code & 0xFF));
    } else {
        return -1;
    }
    auto u = ToUnicode(cp, bytes);
    if (!u || u->size() != 1) return -1;
    return static_cast<int32_t>((*u)[0]);
}

} // namespace plat::cp

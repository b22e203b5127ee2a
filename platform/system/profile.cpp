/*
 * Reads and edits INI text as a list of lines. Parse cuts a text into lines with their own ends,
 * Serialize joins them again, and lookups and edits interpret the lines on demand, so lines_ is
 * all that is stored. The functions that read or change an entry of a file load the whole file
 * anew and run one IniText operation on it. Changes go through Modify, which writes the whole text
 * back only when the edit reports success.
 */
#include "platform/system/profile.h"

#include "platform/system/debug.h"
#include "platform/system/profile_io.h"

#include <cstring>
#include "platform/system/gcc_restrict.h"

namespace plat::profile {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the same characters, so it is valid only as long as they are. Text of
// blanks only gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Set refuses names and values with a break, because the next Parse would cut them into separate
// lines.
bool HasLineBreak(std::string_view s) {
    return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

// A section header "[name]" (leading blanks allowed); gives the trimmed name.
bool ParseHeader(std::string_view line, std::string_view* name) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return false;
    // The first ']' closes the name and the rest is ignored: "[ Video ] x" gives "Video". Without
    // a ']' the line is no header and does not end a section.
    size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// A key line "key=value" (not a comment); gives the trimmed key and value.
bool ParseKey(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". A line "=x" passes
    // with an empty key.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(t.substr(0, eq));
    // Set and DeleteKey pass null, as they look at the key alone.
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

void IniText::Parse(std::string_view text) {
    lines_.clear();
    size_t pos = 0;
    // A text ending in a line break gives no extra empty line: "a\r\nb" becomes "a" with CRLF and
    // "b" without an end, while "a\n" is just one line.
    while (pos < text.size()) {
        size_t brk = text.find_first_of("\r\n", pos);
        Line line;
        if (brk == std::string_view::npos) {
            line.text = std::string(text.substr(pos));
            pos = text.size();
        } else {
            line.text = std::string(text.substr(pos, brk - pos));
            // CRLF is taken as one end; taken as two it would put an empty line after the text.
            if (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') {
                line.end = "\r\n";
                pos = brk + 2;
            } else {
                line.end = std::string(1, text[brk]);
                pos = brk + 1;
            }
        }
        lines_.push_back(std::move(line));
    }
}

std::string IniText::Serialize() const {
    std::string out;
    for (const Line& l : lines_) {
        out += l.text;
        out += l.end;
    }
    return out;
}

// begin and end are set only on success. The section runs to the next header of any name or to the
// end of the text, so a second section of the same name is not part of it.
bool IniText::FindSection(std::string_view section, size_t* begin, size_t* end) const {
    std::string_view want = Trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (!ParseHeader(lines_[i].text, &name) || !store::SameName(name, want)) continue;
        size_t j = i + 1;
        std::string_view other;
        while (j < lines_.size() && !ParseHeader(lines_[j].text, &other)) ++j;
        *begin = i;
        *end = j;
        return true;
    }
    return false;
}

std::optional<std::string> IniText::Get(std::string_view section, std::string_view key) const {
    size_t b, e;
    if (!FindSection(section, &b, &e)) return std::nullopt;
    std::string_view want = Trim(key);
    // Starts past the header. The first match wins here and in Set, so the line Set changes is the
    // one read.
    for (size_t i = b + 1; i < e; ++i) {
        std::string_view k, v;
        if (ParseKey(lines_[i].text, &k, &v) && store::SameName(k, want)) return std::string(v);
    }
    return std::nullopt;
}

bool IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view sec = Trim(section);
    std::string_view k = Trim(key);
    // These characters would make the line read back as something else: ']' ends a header early,
    // '=' ends a key early, and a leading ';' or '[' keeps ParseKey from seeing a key.
    if (sec.empty() || k.empty() || HasLineBreak(sec) || HasLineBreak(k) || HasLineBreak(value) ||
        sec.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos ||
        k.front() == ';' || k.front() == '[')
        return false;
    std::string text = std::string(k) + "=" + std::string(value);
    // A last line without a line end gets one before anything is added after it.
    auto terminateLast = [this] {
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = "\r\n";
    };
    size_t b, e;
    if (!FindSection(sec, &b, &e)) {
        terminateLast();
        // GCC 12 reads this inlined join as an overlapping copy (see gcc_restrict.h).
        ORR_GCC_RESTRICT_OFF
        lines_.push_back({"[" + std::string(sec) + "]", "\r\n"});
        ORR_GCC_RESTRICT_ON
        lines_.push_back({text, "\r\n"});
        return true;
    }
    // The last line of the section that is not blank, at first the header itself. With "[A]",
    // "x=1", "", "[B]" a new key goes in at index 2, above the blank line that separates the
    // sections.
    size_t last = b;
    for (size_t i = b + 1; i < e; ++i) {
        std::string_view lk;
        if (ParseKey(lines_[i].text, &lk, nullptr) && store::SameName(lk, k)) {
            // Only the text changes; the line keeps its own end, be it LF, CRLF or none.
            lines_[i].text = text;
            return true;
        }
        if (!Trim(lines_[i].text).empty()) last = i;
    }
    // When the new line follows the last line of the text, that line needs an end, or Serialize
    // would run the two together.
    if (last + 1 == lines_.size())
        terminateLast();
    else if (lines_[last].end.empty())
        lines_[last].end = "\r\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), Line{text, "\r\n"});
    return true;
}

bool IniText::DeleteKey(std::string_view section, std::string_view key) {
    size_t b, e;
    if (!FindSection(section, &b, &e)) return false;
    std::string_view want = Trim(key);
    bool removed = false;
    // Goes from the last line up to the one after the header, so an erase moves only lines already
    // checked. Removing all matches keeps a later duplicate from becoming the value Get finds.
    for (size_t i = e; i-- > b + 1;) {
        std::string_view k;
        if (ParseKey(lines_[i].text, &k, nullptr) && store::SameName(k, want)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

bool IniText::DeleteSection(std::string_view section) {
    size_t b, e;
    if (!FindSection(section, &b, &e)) return false;
    // Comments and blank lines up to the next header go too, since the range covers them.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(b),
                 lines_.begin() + static_cast<std::ptrdiff_t>(e));
    return true;
}

std::vector<std::string> IniText::Keys(std::string_view section) const {
    std::vector<std::string> out;
    size_t b, e;
    if (!FindSection(section, &b, &e)) return out;
    for (size_t i = b + 1; i < e; ++i) {
        std::string_view k, v;
        // A line "=x" has no name to list. A repeated key is listed as often as it occurs.
        if (ParseKey(lines_[i].text, &k, &v) && !k.empty()) out.emplace_back(k);
    }
    return out;
}

std::vector<std::string> IniText::Sections() const {
    std::vector<std::string> out;
    for (const Line& l : lines_) {
        std::string_view name;
        // Sections of the same name are each listed, though lookups reach only the first.
        if (ParseHeader(l.text, &name)) out.emplace_back(name);
    }
    return out;
}

int32_t ParseInt(std::string_view text, int32_t def, bool* fits) {
    if (fits) *fits = true;
    if (text.empty()) return def;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        neg = text[i] == '-';
        ++i;
    }
    // The magnitude, held until it passes the largest a 32-bit value can have (2^31 for a negative one).
    const int64_t most = neg ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
    int64_t v = 0;
    bool fit = true;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v stays far below the 64-bit limit. "2147483648" fails at
        // its last digit, one above most, while "-2147483648" just fits.
        if (v > most) {
            fit = false;
            break;
        }
    }
    if (fits) *fits = fit;
    if (!fit) return def;
    return static_cast<int32_t>(neg ? -v : v);
}

// The bytes 12 FF sum to 0x111, so their text is "12FF11". Size 0 gives "00".
std::string EncodeStruct(const void* data, size_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(size * 2 + 2);
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) {
        out += kHex[p[i] >> 4];
        out += kHex[p[i] & 15];
        sum += p[i];
    }
    out += kHex[(sum >> 4) & 15];
    out += kHex[sum & 15];
    return out;
}

bool DecodeStruct(std::string_view text, void* out, size_t size) {
    if (text.size() != size * 2 + 2) return false;
    // Decoded aside first, so that out is written only after the checksum has matched.
    std::vector<uint8_t> tmp(size);
    unsigned sum = 0;
    // One round more than size: the last pair is the checksum, compared with the sum of the pairs
    // before it.
    for (size_t i = 0; i <= size; ++i) {
        int hi = HexDigit(text[2 * i]);
        int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        uint8_t b = static_cast<uint8_t>(hi * 16 + lo);
        if (i == size) {
            if (b != (sum & 0xFF)) return false;
        } else {
            tmp[i] = b;
            sum += b;
        }
    }
    // With size 0 tmp.data() may be null, which memcpy must not be given.
    if (size) std::memcpy(out, tmp.data(), size);
    return true;
}

// ---- file operations ----

bool LoadText(const std::string& file, IniText* ini) {
    std::string text;
    bool ok = store::ReadWhole(store::Resolve(file), &text);
    // Parsing an empty text on failure clears whatever ini held before.
    ini->Parse(ok ? text : std::string());
    return ok;
}

bool SaveText(const std::string& file, const IniText& ini) {
    return store::WriteWhole(store::Resolve(file), ini.Serialize());
}

namespace {

bool Load(const std::string& file, IniText* ini) {
    return LoadText(file, ini);
}
bool Save(const std::string& file, const IniText& ini) {
    return SaveText(file, ini);
}

// Loads, edits and saves in one step. An edit that returns false leaves the file unwritten, and
// the caller gets the same false as for a failed save.
template <typename Edit> bool Modify(const std::string& file, Edit edit) {
    IniText ini;
    Load(file, &ini); // a missing file starts empty
    if (!edit(ini)) return false;
    return Save(file, ini);
}

} // namespace

bool CanRead(const std::string& file) {
    return store::CanRead(store::Resolve(file));
}

std::optional<std::string> ReadString(const std::string& file, std::string_view section,
                                      std::string_view key) {
    IniText ini;
    if (!Load(file, &ini)) return std::nullopt;
    return ini.Get(section, key);
}

int32_t ReadInt(const std::string& file, std::string_view section, std::string_view key, int32_t def) {
    std::optional<std::string> v = ReadString(file, section, key);
    if (!v) return def;
    bool fits = true;
    const int32_t value = ParseInt(*v, def, &fits);
    // value is already def here; this only reports it, with the stored text cut to 40 characters.
    if (!fits)
        DebugOutput(file + ": [" + std::string(section) + "] " + std::string(key) + "=" + v->substr(0, 40) +
                    " does not fit 32 bits, " + std::to_string(def) + " is used\n");
    return value;
}

bool ReadStruct(const std::string& file, std::string_view section, std::string_view key, void* out,
                size_t size) {
    std::optional<std::string> v = ReadString(file, section, key);
    // out stays as it was when the key is missing or its text does not decode, so a caller can
    // fill in defaults first.
    return v && DecodeStruct(*v, out, size);
}

bool WriteString(const std::string& file, std::string_view section, std::string_view key,
                 std::string_view value) {
    return Modify(file, [&](IniText& ini) { return ini.Set(section, key, value); });
}

bool WriteStruct(const std::string& file, std::string_view section, std::string_view key, const void* data,
                 size_t size) {
    // The digits hold no blanks or breaks, so trimming on the way back leaves the exact length
    // DecodeStruct asks for.
    return WriteString(file, section, key, EncodeStruct(data, size));
}

bool DeleteKey(const std::string& file, std::string_view section, std::string_view key) {
    // False also when there was nothing to delete; the file is then not rewritten.
    return Modify(file, [&](IniText& ini) { return ini.DeleteKey(section, key); });
}

bool DeleteSection(const std::string& file, std::string_view section) {
    return Modify(file, [&](IniText& ini) { return ini.DeleteSection(section); });
}

std::vector<std::string> ListKeys(const std::string& file, std::string_view section) {
    IniText ini;
    // A file that cannot be read gives the same empty list as a missing section.
    if (!Load(file, &ini)) return {};
    return ini.Keys(section);
}

std::vector<std::string> ListSections(const std::string& file) {
    IniText ini;
    if (!Load(file, &ini)) return {};
    return ini.Sections();
}

} // namespace plat::profile

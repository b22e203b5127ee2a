/*
 * Keeps a tree of keys with typed values in one text file. Nothing stays in memory between calls:
 * an operation loads and parses the whole store, works on a flat list of keys and, if it changed
 * something, writes the whole list back. The tree exists only in the paths, so adding parents and
 * deleting a subtree are work on path text. Pointers from FindKey and AddKey lead into that list
 * and hold only until it grows.
 */
#include "platform/system/registry.h"

#include "platform/system/profile_io.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat::reg {
namespace {

// The store file holds one line per key, "K <escaped path>", followed by its values,
// "V <escaped name> <type digit> <hex bytes>". Escaping turns every byte outside the printable ASCII range,
// blanks and '%' into %XX, so names and paths can hold any byte.
struct Value {
    std::string name;
    Type type;
    std::string bytes;
};
struct Key {
    // In the form NormalPath gives, and never empty.
    std::string path;
    std::vector<Value> values;
};

// "a\\b//c\" -> "a\b\c".
std::string NormalPath(std::string_view path) {
    // part gathers one component and flush appends it. An empty part adds nothing, which drops
    // leading, trailing and doubled separators; a path of separators only gives "".
    std::string out, part;
    auto flush = [&] {
        if (part.empty()) return;
        if (!out.empty()) out += '\\';
        out += part;
        part.clear();
    };
    for (char c : path) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    flush();
    return out;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Escape(std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // A blank becomes %20 and '%' itself %25, so a space in the file is free to separate
        // fields and a '%' starts an escape.
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

bool Unescape(std::string_view s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            *out += s[i];
            continue;
        }
        // Two digits must follow: "%41" gives 'A', while a "%4" at the end is refused.
        if (i + 2 >= s.size()) return false;
        int hi = Hex(s[i + 1]), lo = Hex(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// The fields are views into line, so the text behind it must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> f;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t sp = line.find(' ', pos);
        if (sp == std::string_view::npos) sp = line.size();
        if (sp > pos) f.push_back(line.substr(pos, sp - pos));
        pos = sp + 1;
    }
    return f;
}

// Parses the store; malformed lines are skipped.
std::vector<Key> Parse(const std::string& text) {
    std::vector<Key> keys;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + pos, nl - pos);
        pos = nl + 1;
        // Lines ending in CRLF are read too, though Serialize writes LF alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> f = Fields(line);
        if (f.size() == 2 && f[0] == "K") {
            std::string path;
            // Normalised again, so that a stored path with '/' or doubled separators is still
            // found by FindKey.
            if (Unescape(f[1], &path) && !(path = NormalPath(path)).empty()) keys.push_back({path, {}});
        } else if ((f.size() == 3 || f.size() == 4) && f[0] == "V" && !keys.empty()) {
            Value v;
            if (!Unescape(f[1], &v.name) || f[2].size() != 1 || f[2][0] < '1' || f[2][0] > '3') continue;
            v.type = static_cast<Type>(f[2][0] - '0');
            std::string_view hex = f.size() == 4 ? f[3] : std::string_view();
            if (hex.size() % 2) continue;
            bool ok = true;
            for (size_t i = 0; i < hex.size() && ok; i += 2) {
                // With a bad digit the byte added is meaningless, but ok is then false and the
                // value is dropped.
                int hi = Hex(hex[i]), lo = Hex(hex[i + 1]);
                ok = hi >= 0 && lo >= 0;
                v.bytes += static_cast<char>(hi * 16 + lo);
            }
            if (ok) keys.back().values.push_back(std::move(v));
        }
    }
    return keys;
}

std::string Serialize(const std::vector<Key>& keys) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const Key& k : keys) {
        out += "K " + Escape(k.path) + "\n";
        for (const Value& v : k.values) {
            // The enum's number goes into the file, so changing the numbers of Type would change
            // the meaning of existing stores.
            out += "V " + Escape(v.name) + " " + std::to_string(static_cast<int>(v.type));
            if (!v.bytes.empty()) {
                out += ' ';
                for (char ch : v.bytes) {
                    auto c = static_cast<unsigned char>(ch);
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                }
            }
            out += '\n';
        }
    }
    return out;
}

std::vector<Key> Load() {
    std::string text;
    // Before the first write there is no file, which counts as a store without keys.
    if (!profile::store::ReadWhole(StorePath(), &text)) return {};
    return Parse(text);
}

bool Store(const std::vector<Key>& keys) {
    return profile::store::WriteWholeMakingFolders(StorePath(), Serialize(keys));
}

// Normalises the path itself, so callers may pass it as they got it. An empty path finds nothing.
Key* FindKey(std::vector<Key>& keys, std::string_view path) {
    std::string want = NormalPath(path);
    for (Key& k : keys)
        if (profile::store::SameName(k.path, want)) return &k;
    return nullptr;
}

// Adds the key and every parent key that is missing; returns the key.
Key* AddKey(std::vector<Key>& keys, const std::string& path) {
    size_t pos = 0;
    Key* k = nullptr;
    for (;;) {
        size_t sep = path.find('\\', pos);
        std::string part = sep == std::string::npos ? path : path.substr(0, sep);
        // For "a\b\c" this looks for "a", "a\b" and "a\b\c" in turn. A parent that exists in other
        // case keeps its spelling.
        if (!FindKey(keys, part)) keys.push_back({part, {}});
        if (sep == std::string::npos) break;
        pos = sep + 1;
    }
    // Looked up only now, as each push_back may move the keys and leave an earlier pointer
    // dangling.
    k = FindKey(keys, path);
    return k;
}

Value* FindValue(Key& k, std::string_view name) {
    for (Value& v : k.values)
        if (profile::store::SameName(v.name, name)) return &v;
    return nullptr;
}

bool IsUnder(std::string_view path, std::string_view parent) {
    if (path.size() < parent.size()) return false;
    if (!profile::store::SameName(path.substr(0, parent.size()), parent)) return false;
    // The match must end at a separator, so "a\bc" is not under "a\b". A key counts as under
    // itself.
    return path.size() == parent.size() || path[parent.size()] == '\\';
}

} // namespace

std::string StorePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without a HOME the store goes under .config in the current folder.
        base = std::string(home && home[0] ? home : ".") + "/.config";
    }
    return base + "/orrisen/registry";
}

bool KeyExists(std::string_view path) {
    std::vector<Key> keys = Load();
    return FindKey(keys, path) != nullptr;
}

int32_t CreateKey(std::string_view path) {
    std::string p = NormalPath(path);
    if (p.empty()) return kBadName;
    std::vector<Key> keys = Load();
    // A key that exists already is a success, with nothing written.
    if (FindKey(keys, p)) return kOk;
    AddKey(keys, p);
    return Store(keys) ? kOk : kWriteFailed;
}

int32_t SetValue(std::string_view path, std::string_view name, Type type, const void* data, uint32_t size) {
    std::string p = NormalPath(path);
    if (p.empty()) return kBadName;
    std::vector<Key> keys = Load();
    Key* k = FindKey(keys, p);
    if (!k) k = AddKey(keys, p);
    // A null data gives an empty value, whatever size says.
    std::string bytes(static_cast<const char*>(data), data ? size : 0);
    // k is still valid, since keys no longer grows. An existing value keeps its stored spelling of
    // the name.
    if (Value* v = FindValue(*k, name)) {
        v->type = type;
        v->bytes = std::move(bytes);
    } else {
        k->values.push_back({std::string(name), type, std::move(bytes)});
    }
    return Store(keys) ? kOk : kWriteFailed;
}

int32_t QueryValue(std::string_view path, std::string_view name, Type* type, void* buf, uint32_t* size) {
    std::vector<Key> keys = Load();
    Key* k = FindKey(keys, path);
    if (!k) return kNoKey;
    Value* v = FindValue(*k, name);
    if (!v) return kNoValue;
    // Set before the size check, so the caller learns the type even with kTooSmall.
    if (type) *type = v->type;
    auto need = static_cast<uint32_t>(v->bytes.size());
    if (buf) {
        // A buffer without a size is refused, as its room is unknown. With 4 bytes stored and
        // *size 2, nothing is copied and *size becomes 4.
        if (!size || *size < need) {
            if (size) *size = need;
            return kTooSmall;
        }
        if (need) std::memcpy(buf, v->bytes.data(), need);
    }
    // With a null buf this alone answers how much room is needed.
    if (size) *size = need;
    return kOk;
}

int32_t DeleteValue(std::string_view path, std::string_view name) {
    std::vector<Key> keys = Load();
    Key* k = FindKey(keys, path);
    if (!k) return kNoKey;
    for (size_t i = 0; i < k->values.size(); ++i) {
        if (profile::store::SameName(k->values[i].name, name)) {
            k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(i));
            // Returns right after the erase, so the loop does not go on over shifted entries. The
            // key stays even when its last value goes.
            return Store(keys) ? kOk : kWriteFailed;
        }
    }
    return kNoValue;
}

int32_t DeleteKey(std::string_view path) {
    std::string p = NormalPath(path);
    std::vector<Key> keys = Load();
    if (p.empty() || !FindKey(keys, p)) return kNoKey;
    // Keys outside the subtree move over in their order. Their strings are moved out of keys, so
    // it must not be used after this.
    std::vector<Key> kept;
    for (Key& k : keys)
        if (!IsUnder(k.path, p)) kept.push_back(std::move(k));
    return Store(kept) ? kOk : kWriteFailed;
}

} // namespace plat::reg

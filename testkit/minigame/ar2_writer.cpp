/*
 * Collects members in memory and lays them out as one archive: magic, count, directory, then the
 * scrambled data in the same order. Add normalizes the name and passes on to AddRaw; SetCount and
 * SetRecord change what the directory says and leave the data alone. Build changes no member, so
 * it can be called again after more additions.
 */
#include "testkit/minigame/ar2_writer.h"

#include <cstring>

#include "minigame/framework/archive_key.h"
#include "platform/system/files.h"

namespace tk {

namespace {

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

} // namespace

std::string Ar2Writer::StoredName(const std::string& name) {
    std::string s = name;
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t c = uint8_t(s[i]), next = i + 1 < s.size() ? uint8_t(s[i + 1]) : 0;
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        // A trail byte can equal an ASCII letter: in 0x83 0x41 the second byte would otherwise
        // become 0x61, another character.
        if (lead && ((next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC))) {
            ++i; // Shift-JIS characters are stored as they are
        } else if (c >= 'A' && c <= 'Z') {
            s[i] = char(c - 'A' + 'a');
        } else if (c == '/') {
            s[i] = '\\';
        }
    }
    return s;
}

Ar2Writer& Ar2Writer::Add(const std::string& name, const std::vector<uint8_t>& data, uint8_t keyStart) {
    return AddRaw(StoredName(name), data, keyStart);
}

Ar2Writer& Ar2Writer::AddRaw(const std::string& name, const std::vector<uint8_t>& data, uint8_t keyStart) {
    Member m;
    // The directory stores the length in one byte.
    m.name = name.substr(0, 255);
    m.data = data;
    m.keyStart = keyStart;
    members_.push_back(std::move(m));
    return *this;
}

Ar2Writer& Ar2Writer::SetRecord(size_t i, uint32_t offset, uint32_t size) {
    // at() throws std::out_of_range when no such member has been added yet.
    Member& m = members_.at(i);
    m.placed = true;
    m.offset = offset;
    m.size = size;
    return *this;
}

std::vector<uint8_t> Ar2Writer::Build() const {
    std::vector<uint8_t> out = {'a', 'r', '2', '0'};
    PutU32(out, uint32_t(hasCount_ ? count_ : int32_t(members_.size())));
    // Counted from the start of the data, not of the file: members of 10 and 5 bytes get 0 and 10.
    uint32_t offset = 0;
    for (const Member& m : members_) {
        const uint8_t n = uint8_t(m.name.size());
        out.push_back(n);
        for (char c : m.name) out.push_back(uint8_t(uint8_t(c) ^ n));
        PutU32(out, m.placed ? m.offset : offset);
        PutU32(out, m.placed ? m.size : uint32_t(m.data.size()));
        out.push_back(m.keyStart);
        out.insert(out.end(), 3, 0);
        // Advances by the real size even for a placed record, so the members after it keep correct
        // offsets.
        offset += uint32_t(m.data.size());
    }
    for (const Member& m : members_) {
        // A copy, because the key is applied in place and the member must stay plain for the next
        // Build.
        std::vector<uint8_t> bytes = m.data;
        ApplyArchiveKey(bytes.data(), bytes.size(), m.keyStart);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

bool Ar2Writer::WriteTo(const std::string& path) const {
    const std::vector<uint8_t> bytes = Build();
    return plat::WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace tk

/*
 * Keeps members in call order and sorts a list of indices instead of the members themselves. Build
 * therefore places the data and records each offset by member first, then fills the 40-byte
 * directory entries through the sorted list. Overridden counts, offsets and sizes affect only the
 * written fields, not where the data lies.
 */
#include "testkit/engine/pak_builder.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "testkit/engine/kcap_builder.h"
#include "testkit/platform/lzss_stream.h"

namespace tk {

namespace {

void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
    v[at + 2] = uint8_t(x >> 16);
    v[at + 3] = uint8_t(x >> 24);
}

} // namespace

std::vector<uint8_t> PakBuilder::Pack(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(4, 0);
    PutU32(out, 0, uint32_t(data.size()));
    const std::vector<uint8_t> stream = LzssStreamGreedy(data, 0);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// Folding to lower case decides where punctuation sorts: "A_" comes before "AB" because 95 - 98 is
// negative, while unfolded bytes would give 95 - 66 and the opposite order.
int PakBuilder::Compare(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x - y;
    }
    return int(a.size()) - int(b.size());
}

PakBuilder& PakBuilder::AddRaw(uint8_t flag, const std::string& name, const std::vector<uint8_t>& stored) {
    members_.push_back(Member{flag, name, stored});
    return *this;
}

// The index counts Add calls, not directory slots, so sorting doesn't change which member is
// meant. An index with no member makes at() throw.
PakBuilder& PakBuilder::SetEntryPlace(size_t i, uint32_t offset, uint32_t size) {
    Member& m = members_.at(i);
    m.placed = true;
    m.offset = offset;
    m.size = size;
    return *this;
}

std::vector<uint8_t> PakBuilder::Build() const {
    std::vector<size_t> order(members_.size());
    std::iota(order.begin(), order.end(), 0);
    if (sorted_) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            // Names are compared as cut to the field's 31 bytes, so the order matches what the
            // directory holds. Names that compare equal keep their call order through the stable
            // sort.
            return Compare(members_[a].name.substr(0, 31), members_[b].name.substr(0, 31)) < 0;
        });
    }
    const size_t dirEnd = 8 + 40 * members_.size();
    size_t total = dirEnd;
    for (const Member& m : members_) total += m.stored.size();
    std::vector<uint8_t> out(total, 0);
    PutU32(out, 0, tag_);
    PutU32(out, 4, hasCount_ ? count_ : uint32_t(members_.size()));
    // Data in the order of the Add calls; the directory in name order.
    std::vector<uint32_t> offsets(members_.size());
    size_t data = dirEnd;
    for (size_t i = 0; i < members_.size(); ++i) {
        offsets[i] = uint32_t(data);
        if (!members_[i].stored.empty())
            std::memcpy(&out[data], members_[i].stored.data(), members_[i].stored.size());
        data += members_[i].stored.size();
    }
    for (size_t slot = 0; slot < order.size(); ++slot) {
        const Member& m = members_[order[slot]];
        const size_t e = 8 + 40 * slot;
        // The padding is inverted along with the name: 'A' (0x41) is written as 0xBE and each
        // unused byte as 0xFF. The flag after it is written plain.
        for (size_t k = 0; k < 31; ++k) out[e + k] = uint8_t(~uint8_t(k < m.name.size() ? m.name[k] : 0));
        out[e + 31] = m.flag;
        // Size comes before offset here, the reverse of the order in KcapBuilder's entries.
        PutU32(out, e + 32, m.placed ? m.size : uint32_t(m.stored.size()));
        PutU32(out, e + 36, m.placed ? m.offset : offsets[order[slot]]);
    }
    return out;
}

bool PakBuilder::WriteTo(const std::string& path) const {
    return WriteBytes(path, Build());
}

} // namespace tk

/*
 * Collects members in call order and turns them into bytes only when Build runs: an 8-byte header,
 * one 36-byte entry for each member, then the stored data. The overrides change just the numbers
 * written into the header and entries, not the layout. Build leaves the builder as it was, so
 * members can be added afterwards and the archive built again.
 */
#include "testkit/engine/kcap_builder.h"

#include <cstdio>
#include <cstring>

namespace tk {

namespace {
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
    v[at + 2] = uint8_t(x >> 16);
    v[at + 3] = uint8_t(x >> 24);
}
} // namespace

KcapBuilder& KcapBuilder::AddRaw(uint32_t flag, const std::string& name, const std::vector<uint8_t>& stored) {
    members_.push_back(Member{flag, name, stored});
    return *this;
}

// The member must already have been added: at() throws std::out_of_range for any other index.
KcapBuilder& KcapBuilder::SetEntryPlace(size_t i, uint32_t offset, uint32_t size) {
    Member& m = members_.at(i);
    m.placed = true;
    m.offset = offset;
    m.size = size;
    return *this;
}

std::vector<uint8_t> KcapBuilder::Build() const {
    const size_t dirEnd = 8 + 36 * members_.size();
    size_t total = dirEnd;
    for (const Member& m : members_) total += m.stored.size();
    std::vector<uint8_t> out(total, 0);
    for (size_t i = 0; i < 4 && i < magic_.size(); ++i) out[i] = uint8_t(magic_[i]);
    PutU32(out, 4, hasCount_ ? countOverride_ : uint32_t(members_.size()));
    size_t data = dirEnd;
    for (size_t i = 0; i < members_.size(); ++i) {
        const Member& m = members_[i];
        const size_t e = 8 + 36 * i;
        PutU32(out, e, m.flag);
        std::memcpy(&out[e + 4], m.name.data(), m.name.size() < 24 ? m.name.size() : 24);
        PutU32(out, e + 28, m.placed ? m.offset : uint32_t(data));
        PutU32(out, e + 32, m.placed ? m.size : uint32_t(m.stored.size()));
        // For an empty last member data equals out.size(), which is no valid index, so the copy is
        // skipped.
        if (!m.stored.empty()) std::memcpy(&out[data], m.stored.data(), m.stored.size());
        data += m.stored.size();
    }
    return out;
}

bool KcapBuilder::WriteTo(const std::string& path) const {
    return WriteBytes(path, Build());
}

} // namespace tk

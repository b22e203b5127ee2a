#include "minigame/framework/archive.h"

#include <cstring>
#include <vector>

#include "minigame/framework/bytes.h"
#include "minigame/framework/archive_key.h"
#include "minigame/framework/sjis.h"

namespace {

// Reads the directory forward from the start of the file in blocks, so a long directory costs few reads and a
// count larger than the file ends at the first short read.
class DirectoryCursor {
  public:
    explicit DirectoryCursor(const plat::ReadOnlyFile& file) : file_(file) {}

    // Exactly n bytes, or false.
    bool Take(void* dest, size_t n) {
        auto* out = static_cast<uint8_t*>(dest);
        while (n > 0) {
            if (at_ == end_ && !Fill()) return false;
            const size_t part = std::min(n, end_ - at_);
            std::memcpy(out, block_.data() + at_, part);
            at_ += part;
            out += part;
            n -= part;
        }
        return true;
    }
    uint64_t Position() const { return blockStart_ + at_; }

  private:
    bool Fill() {
        blockStart_ += end_;
        at_ = end_ = 0;
        block_.resize(1 << 16);
        const int64_t got = file_.ReadAt(blockStart_, block_.data(), block_.size());
        if (got <= 0) return false;
        end_ = size_t(got);
        return true;
    }

    const plat::ReadOnlyFile& file_;
    std::vector<uint8_t> block_;
    uint64_t blockStart_ = 0;
    size_t at_ = 0, end_ = 0;
};

uint32_t U32(const uint8_t* p) {
    return ReadLe32(p);
}

} // namespace

CArchive::~CArchive() {
    Close();
}

void CArchive::NormalizeName(std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t c = uint8_t(name[i]);
        if (ShiftJisCharLength(name, i) == 2) {
            ++i; // the packer's names are Shift-JIS: a double-byte character stays as it is
        } else if (c >= 'A' && c <= 'Z') {
            name[i] = char(c - 'A' + 'a');
        } else if (c == '/') {
            name[i] = '\\';
        }
    }
}

int CArchive::Open(const std::string& path) {
    Close();
    if (path.empty()) return -1;
    if (!file_.Open(path)) return -1;
    DirectoryCursor in(file_);
    uint8_t head[8];
    if (!in.Take(head, sizeof head) || std::memcmp(head, "ar20", 4) != 0) return -1;
    const int32_t count = int32_t(U32(head + 4));
    if (count <= 0) return -1;
    // Entry by entry: a count the file cannot hold fails at the first entry that is not there.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t length;
        if (!in.Take(&length, 1)) return -1;
        char name[256] = {};
        if (!in.Take(name, length)) return -1;
        for (int k = 0; k < length; ++k) name[k] = char(uint8_t(name[k]) ^ length);
        uint8_t record[12];
        if (!in.Take(record, sizeof record)) return -1;
        ArchiveEntry entry;
        entry.offset = U32(record);
        entry.size = U32(record + 4);
        entry.keyStart = record[8];
        // The name ends at its first zero byte, as a stored C string does.
        directory_.emplace(std::string(name, strnlen(name, length)), entry);
    }
    dataStart_ = in.Position();
    return 0;
}

const ArchiveEntry* CArchive::Find(std::string name) const {
    if (!file_.IsOpen()) return nullptr;
    NormalizeName(name);
    auto it = directory_.find(name);
    if (it == directory_.end()) return nullptr;
    const ArchiveEntry& e = it->second;
    if (e.size == 0 || dataStart_ + e.offset + uint64_t(e.size) > file_.Size()) return nullptr;
    return &e;
}

uint32_t CArchive::GetSize(const std::string& name) {
    const ArchiveEntry* e = Find(name);
    return e ? e->size : 0;
}

uint32_t CArchive::Read(const std::string& name, void* dest) {
    const ArchiveEntry* e = Find(name);
    if (!e || !dest) return 0;
    if (file_.ReadAt(dataStart_ + e->offset, dest, e->size) != int64_t(e->size)) return 0;
    ApplyArchiveKey(static_cast<uint8_t*>(dest), e->size, e->keyStart);
    return e->size;
}

void CArchive::Close() {
    file_.Close();
    directory_.clear();
    dataStart_ = 0;
}

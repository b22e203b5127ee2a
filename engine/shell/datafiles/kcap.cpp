// Resource archives: directory parsing, member lookup and unpacking, member streams.
#include "engine/shell/datafiles/kcap.h"

#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/lzss.h"
#include "platform/codepage/codepage.h"
#include "platform/system/signals.h"

const char kKcapDamagedText[] =
    "読み込みデータに異常が認められました。HDDまたはメモリ等にエラーがある可能性があります。\n\n"
    "オーバークロック等の改造を施している場合は、それを解除して下さい。\n"
    "また、マシン環境に問題が無いと思われる場合は、HDDのエラーチェックをした上で、\n"
    "ゲームの再インストールを試して下さい。\n"
    "ファイル名：[%s]";

namespace {

uint32_t GetU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint8_t FoldAscii(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}

// Names in the archives are code page 936 bytes; warnings show them as UTF-8.
std::string Shown(const char* name) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, name ? name : "");
}

// The bytes of a name as FIL_KcapNameEquals compares them: ASCII letters folded, except the byte after a
// double-byte lead byte; at most max bytes, up to the terminator. A lead byte is never a letter, so two
// names whose folded bytes agree so far agree on where their double-byte characters are.
class FoldedBytes {
  public:
    FoldedBytes(const char* name, size_t max) : name_(name), max_(max) {}
    // The next folded byte, 0 at the end.
    uint8_t Next() {
        const uint8_t c = i_ < max_ ? uint8_t(name_[i_]) : 0;
        if (c == 0) return 0;
        ++i_;
        const uint8_t folded = trail_ ? c : FoldAscii(c);
        trail_ = !trail_ && plat::cp::IsLeadByte(plat::cp::CodePage::k936, c);
        return folded;
    }

  private:
    const char* name_;
    size_t max_;
    size_t i_ = 0;
    bool trail_ = false;
};

// A name's folded bytes, zero-padded to whole words: what the directory's index hashes.
constexpr size_t kFoldedWords = (kKcapNameSize + 7) / 8;
struct FoldedWords {
    uint64_t w[kFoldedWords] = {};
};

uint64_t LoadU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
    return v;
}

// The folded words of name (at most max bytes, up to its terminator), byte by byte; false when it is longer
// than an entry's name, which no entry then matches.
bool FoldBytewise(const char* name, size_t max, FoldedWords* out) {
    uint8_t b[kFoldedWords * 8] = {};
    FoldedBytes f(name, max);
    size_t n = 0;
    for (uint8_t c; (c = f.Next()) != 0; b[n++] = c)
        if (n == kKcapNameSize) return false;
    for (size_t k = 0; k < kFoldedWords; ++k) out->w[k] = LoadU64(b + 8 * k);
    return true;
}

// The folded words of an entry's stored name, a word at a time where the name is all ASCII (the bytes from
// its terminator on cleared, the capitals folded); a name with a double-byte character goes byte by byte.
void FoldEntryName(const uint8_t* stored, FoldedWords* out) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint8_t b[kFoldedWords * 8] = {};
    std::memcpy(b, stored, kKcapNameSize);
    bool ended = false;
    uint64_t high = 0;
    for (size_t k = 0; k < kFoldedWords; ++k) {
        uint64_t v = ended ? 0 : LoadU64(b + 8 * k);
        // The lowest byte flagged here is the first zero byte (later flags may be false).
        const uint64_t zero = (v - kOnes) & ~v & kHigh;
        if (zero) {
            const int bytes = __builtin_ctzll(zero) >> 3;
            v = bytes ? v & (~0ull >> (64 - 8 * bytes)) : 0;
            ended = true;
        }
        high |= v & kHigh;
        out->w[k] = v;
    }
    if (high) {
        FoldBytewise(reinterpret_cast<const char*>(stored), kKcapNameSize, out);
        return;
    }
    for (uint64_t& v : out->w) {
        // Every byte is below 0x80 here, so adding per byte carries into no neighbour.
        const uint64_t fromA = v + kOnes * (0x80 - 'A'), pastZ = v + kOnes * (0x80 - 'Z' - 1);
        v |= (fromA & ~pastZ & kHigh) >> 2;
    }
}

uint32_t HashWords(const FoldedWords& f) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t v : f.w) h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return uint32_t(h);
}

bool FoldedEqual(const char* a, size_t maxA, const char* b, size_t maxB) {
    FoldedBytes x(a, maxA), y(b, maxB);
    for (;;) {
        const uint8_t c = x.Next();
        if (c != y.Next()) return false;
        if (c == 0) return true;
    }
}

// An archive's directory as read once: its raw entries (read in one piece) and an open-addressing index of
// the first entry of each name, built without an allocation per entry. A slot holds 1 + the entry's index
// in its low 24 bits (0: empty) and the top 8 bits of the name's hash above them, so most probes of other
// names end without reading a name; the table stays small enough to be probed in the processor's cache.
// Directories of 2^24 entries or more keep no hash bits.
struct Directory {
    uint32_t count = 0;
    std::unique_ptr<uint8_t[]> raw;
    std::vector<uint32_t> slots;
    size_t mask = 0;

    static constexpr uint32_t kIndexBits = 24;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

    const uint8_t* EntryAt(uint32_t i) const { return raw.get() + size_t(i) * kKcapEntrySize; }
    const char* NameAt(uint32_t i) const { return reinterpret_cast<const char*>(EntryAt(i) + 4); }
    bool Wide() const { return count >= kIndexMask; }
    uint32_t Tag(uint32_t h) const { return Wide() ? 0 : h >> kIndexBits; }
    uint32_t IndexOf(uint32_t slot) const { return (Wide() ? slot : slot & kIndexMask) - 1; }

    void Index() {
        size_t n = 16;
        while (n < size_t(count) + size_t(count) / 3) n *= 2; // filled at most three quarters
        slots.assign(n, 0);
        mask = n - 1;
        for (uint32_t i = 0; i < count; ++i) {
            FoldedWords folded;
            FoldEntryName(EntryAt(i) + 4, &folded);
            const uint32_t h = HashWords(folded);
            for (size_t at = h & mask;; at = (at + 1) & mask) {
                const uint32_t slot = slots[at];
                if (slot == 0) {
                    slots[at] = Wide() ? i + 1 : (Tag(h) << kIndexBits) | (i + 1);
                    break;
                }
                // A later entry of a name already there is never found.
                if ((Wide() || slot >> kIndexBits == Tag(h)) &&
                    FoldedEqual(NameAt(IndexOf(slot)), kKcapNameSize, NameAt(i), kKcapNameSize))
                    break;
            }
        }
    }

    // Index of the first entry named name, or -1.
    int Find(const char* name) const {
        FoldedWords folded;
        if (!name || slots.empty() || !FoldBytewise(name, size_t(-1), &folded)) return -1;
        const uint32_t h = HashWords(folded);
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            const uint32_t slot = slots[at];
            if (slot == 0) return -1;
            if ((Wide() || slot >> kIndexBits == Tag(h)) &&
                FoldedEqual(NameAt(IndexOf(slot)), kKcapNameSize, name, size_t(-1)))
                return int(IndexOf(slot));
        }
    }
};

// Directories kept by archive file (device and inode), each checked against the file's size and last-write
// time when opened again; when the table is full, the one used longest ago makes room. An archive written
// in the last moments may change again within one tick of the file system's clock: its directory is read
// for the call and not kept.
struct ArchiveKey {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const ArchiveKey& o) const { return dev == o.dev && ino == o.ino; }
};
struct ArchiveKeyHash {
    size_t operator()(const ArchiveKey& k) const { return std::hash<uint64_t>()(k.ino * 31 + k.dev); }
};
struct KeptDirectory {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t lastUse = 0;
    std::shared_ptr<const Directory> dir;
};
constexpr size_t kMaxKeptDirectories = 64;
constexpr int64_t kSettledNs = 50 * 1000000LL;
std::mutex g_dirLock;
std::unordered_map<ArchiveKey, KeptDirectory, ArchiveKeyHash> g_dirs;
uint64_t g_dirUses = 0;

std::shared_ptr<const Directory> ReadDirectory(const plat::ReadOnlyFile& file) {
    uint8_t head[kKcapHeaderSize];
    if (file.ReadAt(0, head, sizeof head) != int64_t(sizeof head)) return nullptr;
    KcapHeader h;
    FIL_KcapReadHeader(head, &h);
    if (!FIL_KcapIsArchive(h, file.Size())) return nullptr;
    auto dir = std::make_shared<Directory>();
    dir->count = h.count;
    const size_t bytes = size_t(h.count) * kKcapEntrySize;
    dir->raw.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (!dir->raw) return nullptr;
    if (bytes && file.ReadAt(kKcapHeaderSize, dir->raw.get(), bytes) != int64_t(bytes)) return nullptr;
    dir->Index();
    return dir;
}

// The directory of an open archive; nullptr when it is not a resource archive.
std::shared_ptr<const Directory> DirectoryOf(const plat::ReadOnlyFile& file) {
    const ArchiveKey key{file.Device(), file.Inode()};
    {
        std::lock_guard<std::mutex> lock(g_dirLock);
        auto it = g_dirs.find(key);
        if (it != g_dirs.end() && it->second.size == file.Size() && it->second.mtimeNs == file.ModifiedNs()) {
            it->second.lastUse = ++g_dirUses;
            return it->second.dir;
        }
    }
    std::shared_ptr<const Directory> dir = ReadDirectory(file);
    if (dir && file.ModifiedNs() < plat::WallClockNs() - kSettledNs) {
        std::shared_ptr<const Directory> dropped[2]; // released once the lock is let go
        std::lock_guard<std::mutex> lock(g_dirLock);
        if (g_dirs.size() >= kMaxKeptDirectories && g_dirs.find(key) == g_dirs.end()) {
            auto oldest = g_dirs.begin();
            for (auto it = g_dirs.begin(); it != g_dirs.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            dropped[0] = std::move(oldest->second.dir);
            g_dirs.erase(oldest);
        }
        KeptDirectory& kept = g_dirs[key];
        dropped[1] = std::move(kept.dir);
        kept = KeptDirectory{file.Size(), file.ModifiedNs(), ++g_dirUses, dir};
    }
    return dir;
}

// An archive opened for one lookup, with its directory.
struct OpenArchive {
    plat::ReadOnlyFile file;
    std::shared_ptr<const Directory> dir;
};

// Opens the archive and finds its directory; false when it is missing or not a resource archive.
bool OpenDirectory(const char* archive, OpenArchive& a) {
    if (!FIL_OpenConfined(a.file, archive)) return false;
    a.dir = DirectoryOf(a.file);
    return a.dir != nullptr;
}

// Index of the first entry named name, or -1.
int FindEntry(const Directory& dir, const char* name) {
    return dir.Find(name);
}

// The bytes a member can really have: its size, cut at the end of a file (or image) of fileSize bytes.
size_t StoredLength(const KcapEntry& e, uint64_t fileSize) {
    if (e.offset >= fileSize) return 0;
    const uint64_t avail = fileSize - e.offset;
    return size_t(e.size < avail ? e.size : avail);
}

} // namespace

void FIL_KcapReadHeader(const uint8_t* p, KcapHeader* h) {
    h->magic = GetU32(p);
    h->count = GetU32(p + 4);
}

void FIL_KcapWriteHeader(uint8_t* p, const KcapHeader& h) {
    PutU32(p, h.magic);
    PutU32(p + 4, h.count);
}

void FIL_KcapReadEntry(const uint8_t* p, KcapEntry* e) {
    e->packed = GetU32(p);
    std::memcpy(e->name, p + 4, kKcapNameSize);
    e->name[kKcapNameSize] = 0;
    e->offset = GetU32(p + 28);
    e->size = GetU32(p + 32);
}

void FIL_KcapWriteEntry(uint8_t* p, const KcapEntry& e) {
    PutU32(p, e.packed);
    std::memcpy(p + 4, e.name, kKcapNameSize);
    PutU32(p + 28, e.offset);
    PutU32(p + 32, e.size);
}

bool FIL_KcapIsArchive(const KcapHeader& h, uint64_t fileSize) {
    return h.magic == kKcapMagic && kKcapHeaderSize + uint64_t(kKcapEntrySize) * h.count <= fileSize;
}

bool FIL_KcapNameEquals(const char* stored, const char* name) {
    if (!stored || !name) return false;
    bool trail = false;
    for (size_t i = 0;; ++i) {
        const uint8_t a = i < kKcapNameSize ? uint8_t(stored[i]) : 0;
        const uint8_t b = uint8_t(name[i]);
        if (a != b && (trail || FoldAscii(a) != FoldAscii(b))) return false;
        if (a == 0) return true;
        trail = !trail && plat::cp::IsLeadByte(plat::cp::CodePage::k936, a);
    }
}

int FIL_KcapFindInDirectory(const uint8_t* dir, uint32_t count, const char* name) {
    if (!dir || !name) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (FIL_KcapNameEquals(reinterpret_cast<const char*>(dir + size_t(i) * kKcapEntrySize + 4), name)) {
            return int(i);
        }
    }
    return -1;
}

int FIL_KcapUnpackMember(const KcapEntry& e, const uint8_t* stored, size_t storedLen, FilBuffer& out) {
    out.Free();
    if (!e.packed) {
        if (storedLen == 0 || !out.Alloc(storedLen)) return 0;
        std::memcpy(out.data(), stored, storedLen);
        return int(storedLen);
    }
    // Header words: total length (not read), unpacked size; then the stream. A stream shorter than the size
    // announced fills what it can; the buffer has the announced size and the decoder reads only the member.
    const uint32_t unpacked = storedLen >= kLzssHeaderSize ? GetU32(stored + 4) : 0;
    if (storedLen < kLzssHeaderSize || !FIL_LzssMemberAffordable(storedLen - kLzssHeaderSize, unpacked)) {
        DBG_Warning(0, kKcapDamagedText, Shown(e.name).c_str());
        return 0;
    }
    if (unpacked == 0 || !out.Alloc(unpacked)) return 0;
    const int produced =
        FIL_LzssDecode(out.data(), stored + kLzssHeaderSize, int(storedLen - kLzssHeaderSize), int(unpacked));
    if (produced != int(unpacked)) DBG_Warning(0, kKcapDamagedText, Shown(e.name).c_str());
    return produced < int(unpacked) ? produced : int(unpacked);
}

int FIL_KcapFindInImage(const uint8_t* image, size_t n, const char* name) {
    if (!image || n < kKcapHeaderSize) return 0;
    KcapHeader h;
    FIL_KcapReadHeader(image, &h);
    if (!FIL_KcapIsArchive(h, n)) return 0;
    return FIL_KcapFindInDirectory(image + kKcapHeaderSize, h.count, name) + 1;
}

int FIL_KcapLoadFromImage(const uint8_t* image, size_t n, const char* name, FilBuffer& out) {
    out.Free();
    const int found = FIL_KcapFindInImage(image, n, name);
    if (found == 0) return 0;
    KcapEntry e;
    FIL_KcapReadEntry(image + kKcapHeaderSize + size_t(found - 1) * kKcapEntrySize, &e);
    const size_t len = StoredLength(e, n);
    return FIL_KcapUnpackMember(e, len ? image + e.offset : nullptr, len, out);
}

int FIL_KcapFind(const char* archive, const char* name) {
    OpenArchive a;
    if (!OpenDirectory(archive, a)) return 0;
    return FindEntry(*a.dir, name) + 1;
}

int FIL_KcapLoad(const char* archive, const char* name, FilBuffer& out) {
    out.Free();
    OpenArchive a;
    if (!OpenDirectory(archive, a)) return 0;
    const int i = FindEntry(*a.dir, name);
    if (i < 0) return 0;
    KcapEntry e;
    FIL_KcapReadEntry(a.dir->EntryAt(uint32_t(i)), &e);
    a.dir = nullptr;
    const size_t len = StoredLength(e, a.file.Size());
    if (len == 0) return 0;
    if (!e.packed) {
        // One read straight into the caller's buffer; a short read returns what was read.
        if (!out.Alloc(len)) return 0;
        const int64_t got = a.file.ReadAt(e.offset, out.data(), len);
        if (got <= 0) {
            out.Free();
            return 0;
        }
        return int(got);
    }
    // The header is checked before the temporary buffer is allocated.
    uint8_t head[kLzssHeaderSize];
    if (len < kLzssHeaderSize || a.file.ReadAt(e.offset, head, sizeof head) != int64_t(sizeof head) ||
        !FIL_LzssMemberAffordable(len - kLzssHeaderSize, GetU32(head + 4))) {
        DBG_Warning(0, kKcapDamagedText, Shown(e.name).c_str());
        return 0;
    }
    FilBuffer packed;
    if (!packed.Alloc(len)) return 0;
    const int64_t got = a.file.ReadAt(e.offset, packed.data(), len);
    if (got < int64_t(kLzssHeaderSize)) return 0;
    return FIL_KcapUnpackMember(e, packed.data(), size_t(got), out);
}

KcapStream FIL_KcapOpenStream(const char* dir, const char* name, KcapHandle& handle) {
    handle.Close();
    KcapStream st;
    if (!dir || !name) return st;
    const std::string loose = std::string(dir) + "\\" + name;
    if (handle.Open(loose, plat::PathMode::kConfined)) {
        st.entry.size = handle.Size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(handle.Size());
    } else {
        const std::string archive = std::string(dir) + ".pak";
        if (!handle.Open(archive, plat::PathMode::kConfined)) return st;
        const std::shared_ptr<const Directory> d = DirectoryOf(handle);
        const int i = d ? FindEntry(*d, name) : -1;
        if (i < 0) {
            handle.Close();
            return KcapStream();
        }
        FIL_KcapReadEntry(d->EntryAt(uint32_t(i)), &st.entry);
    }
    if (st.entry.size == 0) handle.Close();
    st.position = 0;
    return st;
}

int FIL_KcapReadStream(KcapHandle& handle, KcapStream& stream, void* buf, int n) {
    if (!handle.IsOpen()) return 0;
    int got = 0;
    if (stream.position < stream.entry.size && n > 0 && buf) {
        uint32_t want = stream.entry.size - stream.position;
        if (uint32_t(n) < want) want = uint32_t(n);
        const int64_t r = handle.ReadAt(uint64_t(stream.entry.offset) + stream.position, buf, want);
        got = r > 0 ? int(r) : 0;
        stream.position += uint32_t(got);
    }
    if (got == 0 || stream.position >= stream.entry.size) handle.Close();
    return got;
}

int FIL_KcapSeekStream(KcapHandle& handle, KcapStream& stream, uint32_t position) {
    (void)handle;
    stream.position = position;
    return 0;
}

void FIL_KcapCloseStream(KcapHandle& handle) {
    handle.Close();
}

int FIL_KcapListAll(const char* dir) {
    if (!dir) return 0;
    OpenArchive a;
    if (!OpenDirectory((std::string(dir) + ".pak").c_str(), a)) return 0;
    for (uint32_t i = 0; i < a.dir->count; ++i) {
        KcapEntry e;
        FIL_KcapReadEntry(a.dir->EntryAt(uint32_t(i)), &e);
        FilBuffer member;
        FIL_LoadData(dir, e.name, member);
        DBG_Print("%s\n", Shown(e.name).c_str());
    }
    return 0;
}

void FIL_ResetKcapForTests() {
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_dirs.clear();
    g_dirUses = 0;
}

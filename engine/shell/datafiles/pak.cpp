// Sound archives: directory, bisection lookup, member loading with the zero-ring unpacker, and streams.
#include "engine/shell/datafiles/pak.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "engine/shell/datafiles/lzss.h"
#include "platform/codepage/codepage.h"
#include "platform/host/host.h"

namespace {

// Find may run on several threads at once, so the count is atomic; relaxed order is enough because
// no other data depends on it.
std::atomic<uint64_t> g_comparisons{0};

// The unpacker's ring before a member: all 4096 bytes zero. It is never written (the output is the history),
// so one constant ring serves every call and every thread.
const uint8_t kZeroRing[kLzssRingSize] = {0};

// Assembles the value byte by byte, so p needs no alignment and the host's byte order does not
// matter: 10 02 00 00 gives 0x210. The top byte is widened to unsigned before its shift, since
// shifting it as an int could reach the sign bit.
uint32_t GetU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// The bytes a member can really have: its size, cut at the end of a file (or image) of fileSize bytes.
size_t StoredLength(const PakEntry& e, uint64_t fileSize) {
    // Also keeps the subtraction below from wrapping. With a file of 1000 bytes, a member at 900
    // announcing 300 bytes gets 100.
    if (e.offset >= fileSize) return 0;
    const uint64_t avail = fileSize - e.offset;
    return size_t(e.size < avail ? e.size : avail);
}

// The product is taken in 64 bits, so a huge count cannot wrap round and seem to fit. Three
// entries need 8 + 3 * 40 = 128 bytes.
bool DirectoryFits(uint32_t count, uint64_t fileSize) {
    return kPakHeaderSize + uint64_t(kPakEntrySize) * count <= fileSize;
}

// The C library's case-insensitive order (ASCII folding to lower case, unsigned bytes).
int CaseCompare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = uint8_t(*a), y = uint8_t(*b);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        // When one name ends first, its zero differs from the other's byte, so the shorter sorts
        // first. The sign therefore agrees with PakNameCompare; only the magnitude can differ.
        if (x != y || x == 0) return x - y;
    }
}

// The bisection of the directory, over any entry accessor and order; -1 when absent. It ends on any
// directory: every step narrows [lo, hi).
template <class NameAt, class Compare> int Bisect(int count, NameAt nameAt, const char* name, Compare cmp) {
    // With a count of 0 the first probe would already read an entry that does not exist.
    if (count <= 0 || !name) return -1;
    int lo = 0, hi = count, mid = count / 2;
    for (;;) {
        const int c = cmp(nameAt(mid), name);
        if (c == 0) return mid;
        if (c < 0) {
            // The window is down to one entry, which sorts before the name. Looking for d in a, c,
            // e probes c, then e, then c again, and ends here.
            if (lo == mid) return -1;
            lo = mid;
        } else {
            // As mid is below hi while the window holds anything, this is met only once lo and hi
            // are equal. A name before the first entry thus has that entry compared twice before
            // the search gives up.
            if (hi == mid) return -1;
            hi = mid;
        }
        mid = (lo + hi) / 2;
    }
}

// A member's contents from its stored bytes (what the archive holds of it).
int LoadStored(const PakEntry& e, const uint8_t* stored, size_t len, FilBuffer& out) {
    out.Free();
    if (!e.packed) {
        if (len == 0 || !out.Alloc(len + 1)) return 0;
        std::memcpy(out.data(), stored, len);
        return int(len);
    }
    // The first four bytes are the unpacked size; with fewer, len - 4 would wrap to a huge stream
    // length.
    if (len < 4) return 0;
    return PakArchive::Unpack(uint32_t(len - 4), stored, out);
}

} // namespace

void PAK_ReadEntry(const uint8_t* p, PakEntry* e) {
    // Clearing the whole array ends the name with a zero even when all 31 bytes are used, and
    // leaves no tail of a longer name when the same entry is filled again, as PakFindInMemory does
    // with its probe.
    std::memset(e->name, 0, sizeof e->name);
    for (size_t i = 0; i < kPakNameSize; ++i) {
        // A stored 0x9E becomes 0x61, 'a'; a stored 0xFF becomes zero and ends the name.
        const uint8_t c = uint8_t(~p[i]);
        if (c == 0) break;
        e->name[i] = char(c);
    }
    e->packed = p[31];
    e->size = GetU32(p + 32);
    e->offset = GetU32(p + 36);
}

int PakNameCompare(const char* a, const char* b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    const size_t n = la < lb ? la : lb;
    for (size_t i = 0; i < n; ++i) {
        int x = uint8_t(a[i]), y = uint8_t(b[i]);
        // Folding to lower rather than upper case decides where '_' (0x5F) falls: before the
        // letters. The directory must be sorted by this very rule or the bisection misses entries.
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x - y;
    }
    // Reached when one name begins the other: "bgm" against "bgm01" gives 3 - 5 = -2.
    return int(la) - int(lb);
}

void FIL_ResetPakForTests() {
    g_comparisons.store(0, std::memory_order_relaxed);
}

uint64_t PakFindComparisons() {
    return g_comparisons.load(std::memory_order_relaxed);
}

PakArchive::PakArchive() {
    // Room for 15 volumes before the vector has to move them; it is not a limit.
    volumes_.reserve(15);
}

PakArchive::~PakArchive() {
    CloseAll();
}

void PakArchive::Delete(PakArchive* archive) {
    delete archive;
}

PakVolume* PakArchive::Volume(int volume) {
    // The pointer leads into volumes_, so it holds only until Open grows or replaces volumes or
    // CloseAll empties the list.
    return volume >= 0 && volume < int(volumes_.size()) ? &volumes_[size_t(volume)] : nullptr;
}

const PakVolume* PakArchive::Volume(int volume) const {
    return volume >= 0 && volume < int(volumes_.size()) ? &volumes_[size_t(volume)] : nullptr;
}

int PakArchive::Open(const char* name, int index) {
    if (!name) return -1;
    auto file = std::make_shared<plat::ReadOnlyFile>();
    if (!file->Open(std::string(name) + ".PAK", plat::PathMode::kConfined)) return -1;
    uint8_t head[kPakHeaderSize];
    if (file->ReadAt(0, head, sizeof head) != int64_t(sizeof head)) return -1;
    const uint32_t count = GetU32(head + 4);
    // Checked before the directory buffer is allocated, so a false count cannot ask for more
    // memory than the file's own size.
    if (!DirectoryFits(count, file->Size())) return -1;
    std::vector<uint8_t> raw(size_t(count) * kPakEntrySize);
    if (!raw.empty() && file->ReadAt(kPakHeaderSize, raw.data(), raw.size()) != int64_t(raw.size()))
        return -1;

    PakVolume v;
    v.file = std::move(file);
    v.count = int(count);
    // At most 23 characters are copied into a zeroed array, which keeps the end mark. LoadFile
    // uses this name, without ".PAK", as the folder for loose files.
    std::strncpy(v.name, name, sizeof v.name - 1);
    v.dir.resize(count);
    for (uint32_t i = 0; i < count; ++i) PAK_ReadEntry(raw.data() + size_t(i) * kPakEntrySize, &v.dir[i]);

    if (index < 0 || index == int(volumes_.size())) {
        volumes_.push_back(std::move(v));
        return int(volumes_.size()) - 1;
    }
    // With two volumes and index 5, this creates empty volumes 2 to 4, and the push_back below
    // then lands at 5.
    if (index > int(volumes_.size())) volumes_.resize(size_t(index)); // empty volumes find nothing
    if (index == int(volumes_.size())) {
        volumes_.push_back(std::move(v));
    } else {
        volumes_[size_t(index)] = std::move(v);
    }
    return index;
}

int PakArchive::Find(int volume, const char* name, int showError) {
    const PakVolume* v = Volume(volume);
    int found = -1;
    if (v && name) {
        found = Bisect(
            v->count, [&](int i) { return v->dir[size_t(i)].name; }, name,
            [](const char* a, const char* b) {
                g_comparisons.fetch_add(1, std::memory_order_relaxed);
                return PakNameCompare(a, b);
            });
    }
    // A bad volume index or a null name counts as not found too, so it also raises the box, with
    // empty text for a null name.
    if (found < 0 && showError) {
        const std::string shown = plat::cp::ToUtf8(plat::cp::CodePage::k936, name ? name : "");
        plat::host::MessageBox(plat::host::kNoWnd, "ﾌｧｲﾙｵｰﾌﾟﾝｴﾗｰ", shown,
                               plat::host::kBoxIconError | plat::host::kBoxForeground);
    }
    return found;
}

int PakArchive::FindLinear(int volume, const char* name) {
    const PakVolume* v = Volume(volume);
    if (!v || !name) return -1;
    // Does not rely on the directory being sorted, and gives the first of several equal names,
    // where the bisection may stop at another one.
    for (int i = 0; i < v->count; ++i) {
        if (CaseCompare(v->dir[size_t(i)].name, name) == 0) return i;
    }
    return -1;
}

const PakEntry* PakArchive::GetEntry(int volume, int entry) const {
    const PakVolume* v = Volume(volume);
    if (!v || entry < 0 || entry >= v->count) return nullptr;
    return &v->dir[size_t(entry)];
}

int PakArchive::LoadEntry(int volume, int entry, FilBuffer& out) {
    out.Free();
    const PakVolume* v = Volume(volume);
    if (!v || !v->file || entry < 0 || entry >= v->count) return 0;
    const PakEntry& e = v->dir[size_t(entry)];
    const size_t len = StoredLength(e, v->file->Size());
    if (len == 0) return 0;
    if (!e.packed) {
        if (!out.Alloc(len + 1)) return 0;
        const int64_t got = v->file->ReadAt(e.offset, out.data(), len);
        if (got <= 0) {
            out.Free();
            return 0;
        }
        return int(got); // zero-filled, so a zero follows what was read
    }
    // The announced size is checked before the packed data is read.
    uint8_t head[4];
    // The length test comes first because len - 4 would otherwise wrap.
    if (len < 4 || v->file->ReadAt(e.offset, head, 4) != 4 ||
        !FIL_LzssMemberAffordable(len - 4, GetU32(head)))
        return 0;
    FilBuffer packed;
    if (!packed.Alloc(len + 1)) return 0;
    const int64_t got = v->file->ReadAt(e.offset, packed.data(), len);
    // The read may bring fewer bytes than asked, so the stream length passed on comes from got,
    // not from len.
    if (got < 4) return 0;
    return Unpack(uint32_t(got - 4), packed.data(), out);
}

int PakArchive::Unpack(uint32_t length, const uint8_t* data, FilBuffer& out) {
    out.Free();
    if (!data) return 0;
    // A stream that ends before the announced size leaves the rest zero; the buffer is the announced size.
    const uint32_t unpacked = GetU32(data);
    // length counts the stream alone, without the size word before it. The test also caps the size
    // at 256 MiB, so the int returned below cannot overflow.
    if (unpacked == 0 || !FIL_LzssMemberAffordable(length, unpacked)) return 0;
    if (!out.Alloc(size_t(unpacked) + 1)) return 0;
    const LzssDecodeResult r = FIL_LzssDecodeCore(out.data(), data + 4, length, unpacked, kZeroRing);
    // A stream that goes on past the announced size is refused whole. One that falls short is
    // kept: 60 bytes produced of 100 announced still return 100, the last 40 zero.
    if (r.overflow) {
        out.Free();
        return 0;
    }
    return int(unpacked); // bytes a short stream left unproduced stay zero, as does the one after
}

int PakArchive::LoadFile(int volume, const char* name, FilBuffer& out) {
    out.Free();
    const PakVolume* v = Volume(volume);
    if (!v || !name) return 0;
    const std::string loose = std::string(v->name) + "\\" + name;
    const auto attr = plat::GetFileAttributes(loose, plat::PathMode::kConfined);
    if (attr && plat::IsPlainArchiveFile(*attr)) {
        const auto bytes = plat::ReadWholeFile(loose, plat::PathMode::kConfined);
        // An empty or unreadable loose file falls through to the archive's member.
        if (bytes && !bytes->empty() && out.Alloc(bytes->size() + 1)) {
            std::memcpy(out.data(), bytes->data(), bytes->size());
            return int(bytes->size());
        }
        out.Free();
    }
    const int i = Find(volume, name, 1);
    return i < 0 ? 0 : LoadEntry(volume, i, out);
}

int PakArchive::OpenStream(int volume, int entry, uint32_t* size) {
    PakVolume* v = Volume(volume);
    // Packed members are refused because ReadStream hands out the stored bytes as they are.
    if (!v || entry < 0 || entry >= v->count || v->dir[size_t(entry)].packed) return -1;
    const PakEntry& e = v->dir[size_t(entry)];
    int slot;
    {
        std::lock_guard<std::mutex> hold(*v->lock);
        slot = -1;
        // Reusing a freed slot leaves the indices held by other callers unchanged.
        for (int s = 0; s < v->streamCount; ++s) {
            if (v->streams[size_t(s)].entry == -1) {
                slot = s;
                break;
            }
        }
        if (slot < 0) {
            v->streams.push_back(PakStream());
            slot = v->streamCount++;
        }
        v->streams[size_t(slot)].entry = entry;
        v->streams[size_t(slot)].position = e.offset;
    }
    if (size) *size = e.size;
    return slot;
}

int PakArchive::OpenStreamByName(int volume, const char* name, uint32_t* size) {
    const int i = Find(volume, name, 0);
    return i < 0 ? -1 : OpenStream(volume, i, size);
}

int PakArchive::ReadStream(int volume, int stream, void* buf, int n) {
    PakVolume* v = Volume(volume);
    if (!v || !v->file || !buf || n <= 0) return 0;
    PakStream st;
    {
        std::lock_guard<std::mutex> hold(*v->lock);
        if (stream < 0 || stream >= v->streamCount) return 0;
        // Works on a copy so that the lock is free during the file read.
        st = v->streams[size_t(stream)];
    }
    if (st.entry < 0 || st.entry >= v->count) return 0;
    const PakEntry& e = v->dir[size_t(st.entry)];
    const uint64_t start = e.offset, end = uint64_t(e.offset) + e.size;
    // SeekStream may leave the position outside the member; such a read gives 0 bytes.
    if (st.position < start || st.position >= end) return 0;
    // For a member at 1000 of 500 bytes, a stream at 1400 asked for 4096 bytes reads 100.
    const uint64_t want = std::min<uint64_t>(uint64_t(n), end - st.position);
    const int64_t got = v->file->ReadAt(st.position, buf, size_t(want));
    if (got <= 0) return 0;
    {
        std::lock_guard<std::mutex> hold(*v->lock);
        // While the lock was free the slot may have been closed or given to another entry, whose
        // position must not be overwritten.
        if (stream < v->streamCount && v->streams[size_t(stream)].entry == st.entry) {
            v->streams[size_t(stream)].position = uint32_t(st.position + uint64_t(got));
        }
    }
    return int(got);
}

uint16_t PakArchive::SeekStream(int volume, int stream, int32_t distance, int origin) {
    PakVolume* v = Volume(volume);
    if (!v) return PAK_NO_SUCH;
    std::lock_guard<std::mutex> hold(*v->lock);
    if (stream < 0 || stream >= v->streamCount) return PAK_NO_SUCH;
    PakStream& st = v->streams[size_t(stream)];
    if (st.entry < 0 || st.entry >= v->count) return PAK_NO_SUCH;
    const PakEntry& e = v->dir[size_t(st.entry)];
    int64_t target;
    // Origins 0, 1 and 2 count from the member's start, the current position and the member's end.
    // At offset 1000 with size 500, origin 2 and distance -100 give 1400. The result is not held
    // within the member.
    switch (origin) {
    case 0:
        target = int64_t(e.offset) + distance;
        break;
    case 1:
        target = int64_t(st.position) + distance;
        break;
    case 2:
        target = int64_t(e.offset) + e.size + distance;
        break;
    default:
        return PAK_CANNOT_SEEK;
    }
    // A file position before the start (or beyond 32 bits) cannot be set.
    if (target < 0 || target > int64_t(0xFFFFFFFFu)) return PAK_CANNOT_SEEK;
    st.position = uint32_t(target);
    return PAK_OK;
}

uint16_t PakArchive::CloseStream(int volume, int stream) {
    PakVolume* v = Volume(volume);
    if (!v) return PAK_NO_SUCH;
    std::lock_guard<std::mutex> hold(*v->lock);
    if (stream < 0 || stream >= v->streamCount) return PAK_NO_SUCH;
    // Only the last slot can be removed without shifting the others; an earlier one is marked free
    // for OpenStream to reuse.
    if (stream == v->streamCount - 1) {
        v->streams.pop_back();
        --v->streamCount;
    } else {
        v->streams[size_t(stream)].entry = -1;
    }
    return PAK_OK;
}

uint16_t PakArchive::ExtractEntry(int volume, const char* name, const char* path) {
    FilBuffer member;
    // Goes through LoadFile, so a loose file is what gets written when there is one, and a missing
    // member raises the message box.
    const int n = LoadFile(volume, name, member);
    if (n <= 0) return PAK_NO_SUCH;
    if (!path || FIL_WriteFile(path, member.data(), n) != n) return PAK_CANNOT_CREATE;
    return PAK_OK;
}

void PakArchive::CloseAll() {
    // Dropping a volume releases its share of the open file and discards its stream slots.
    volumes_.clear();
    volumes_.shrink_to_fit();
}

int PakFindInMemory(const char* name, const uint8_t* image, size_t imageSize, FilBuffer& out) {
    out.Free();
    if (!name || !image || imageSize < kPakHeaderSize) return 0;
    const uint32_t count = GetU32(image + 4);
    // Bisect counts in int, so a larger count is refused before the conversion.
    if (!DirectoryFits(count, imageSize) || count > uint32_t(INT32_MAX)) return 0;
    // Declared outside the lambda because the name pointer it returns must outlive the call; each
    // probe overwrites the one before.
    PakEntry probe;
    const int i = Bisect(
        int(count),
        [&](int k) {
            PAK_ReadEntry(image + kPakHeaderSize + size_t(k) * kPakEntrySize, &probe);
            return probe.name;
        },
        name, CaseCompare);
    if (i < 0) return 0;
    PakEntry e;
    PAK_ReadEntry(image + kPakHeaderSize + size_t(i) * kPakEntrySize, &e);
    const size_t len = StoredLength(e, imageSize);
    // A nonzero length also proves that the offset lies inside the image.
    return len ? LoadStored(e, image + e.offset, len, out) : 0;
}

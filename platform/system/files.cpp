/*
 * Finds, reads, writes and lists files whose names may be spelled in another case or with
 * backslashes. A name first goes through Resolve, which walks it component by component and asks
 * FindNoCase for the stored spelling where the exact one is not there; folder listings are cached
 * for this behind g_listingsLock. Calls that write contents share ReplaceFile, which fills a
 * temporary file beside the target and renames it into place, so a failure before the rename
 * leaves the old file as it was. Changes made here raise g_changes, which FileChangeCount gives
 * out and the trusted listing mode compares. ReadOnlyFile and SequentialFile each own one
 * descriptor and read by explicit offset.
 */
#include "platform/system/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <time.h>
#include <unordered_map>
#include <unistd.h>

#include "platform/system/debug.h"
#include "platform/system/signals.h"

namespace plat {
namespace {

bool IsSep(char c) {
    return c == '/' || c == '\\';
}

// Folds the letters A to Z alone, whatever the locale. Bytes of a multi-byte UTF-8 character stay
// as they are, so accented letters that differ in case do not match each other.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Runs of separators count as one, and leading or trailing ones give no empty part: "a//b\c/"
// yields "a", "b", "c". The parts are views into name, which must outlive them.
std::vector<std::string_view> SplitName(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && IsSep(name[i])) ++i;
        size_t start = i;
        while (i < name.size() && !IsSep(name[i])) ++i;
        if (i > start) parts.push_back(name.substr(start, i - start));
    }
    return parts;
}

// An empty dir means the working folder and adds no slash, so the result stays relative. The root
// keeps its single slash: "/" and "a" give "/a".
std::string JoinPath(const std::string& dir, std::string_view comp) {
    if (dir.empty()) return std::string(comp);
    std::string out = dir;
    if (out.back() != '/') out.push_back('/');
    out.append(comp);
    return out;
}

// ReplaceFile calls this just before its rename; null means no hook. Atomic because it may be set
// while another thread is writing.
std::atomic<BeforeRenameHook> g_beforeRename{nullptr};
std::atomic<uint64_t> g_changes{0};

// Must follow each change to the file system made here, or a trusted listing would go on being
// used after its folder has changed. Relaxed order is enough for a bare count that guards no other
// data.
void NoteChange() {
    g_changes.fetch_add(1, std::memory_order_relaxed);
}
std::atomic<int64_t> g_freeSpace{-1}; // bytes whole-file writes may still take; -1 without a limit

// Takes up to n bytes of the free space a test has set; what is granted may be less (0: the disk is full).
size_t TakeFreeSpace(size_t n) {
    // A compare-and-swap loop, so two writers cannot be granted the same bytes; a failed exchange
    // reloads left and tries again. With 100 bytes left, a request for 150 is granted 100 and
    // leaves 0, and the next request gets 0. The inner min keeps a huge n from turning negative in
    // the cast.
    int64_t left = g_freeSpace.load();
    for (;;) {
        if (left < 0) return n;
        const int64_t take = std::min<int64_t>(left, static_cast<int64_t>(std::min<size_t>(n, INT64_MAX)));
        if (g_freeSpace.compare_exchange_weak(left, left - take)) return static_cast<size_t>(take);
    }
}

// Sets the error code and gives false, so that a bool function can fail in one return statement.
bool Fail(int code) {
    SetLastErrorCode(code);
    return false;
}

std::string Folded(std::string_view n) {
    std::string out(n);
    for (char& c : out) c = FoldAscii(c);
    return out;
}

// A folder's names by their folded form, each standing for the entry that sorts first bytewise among
// those equal without case; kept while the folder's device, inode and last-write time stay the same.
struct FolderListing {
    // Taken from the stat made before the folder was read. A change between the two gives the
    // folder a later time, so the next look-up finds a mismatch and reads again.
    int64_t mtimeNs = 0;
    uint64_t changes = 0; // FileChangeCount() when it was read
    std::unordered_map<std::string, std::string> byFolded;
};
// Names a folder by identity, not by path, so two paths to the same folder share one listing.
struct FolderKey {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const FolderKey& o) const { return dev == o.dev && ino == o.ino; }
};
struct FolderKeyHash {
    size_t operator()(const FolderKey& k) const { return std::hash<uint64_t>()(k.ino * 31 + k.dev); }
};
// When this many listings are held, FindNoCase drops them all before adding another; there is no
// order of age to keep up.
constexpr size_t kMaxFolderListings = 256;
// A folder written this recently may change again within the same tick of the file system's clock, which
// its last-write time would not show: its listing is used once and not kept.
constexpr int64_t kSettledNs = 50 * 1000000LL;
std::mutex g_listingsLock;
std::unordered_map<FolderKey, std::shared_ptr<const FolderListing>, FolderKeyHash> g_listings;
// When set, a listing must also carry the current change count to be used, and a freshly written
// folder's listing is kept too.
std::atomic<bool> g_listingsTrusted{false}; // see TrustFolderListingsForTests

// Returns null when the folder cannot be opened. The caller passes in the time and the count it
// read beforehand; reading them here, after the scan had begun, could label old contents as new.
std::shared_ptr<const FolderListing> ReadListing(const std::string& dir, int64_t mtimeNs, uint64_t changes) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return nullptr;
    auto listing = std::make_shared<FolderListing>();
    listing->mtimeNs = mtimeNs;
    listing->changes = changes;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        // Of names equal without case the bytewise smallest wins, whatever order readdir gives
        // them in. With "Foo" and "FOO" in the folder, the key "foo" ends up at "FOO", as 'O'
        // sorts before 'o'.
        auto [it, added] = listing->byFolded.try_emplace(Folded(n), n);
        if (!added && n < std::string_view(it->second)) it->second.assign(n);
    }
    closedir(d);
    return listing;
}

// The entry of dir equal to comp without case that sorts first bytewise; "" when there is none.
std::string FindNoCase(const std::string& dir, std::string_view comp) {
    // stat follows links, so a link to a folder is searched as that folder. Anything that is not a
    // folder has no entries to find.
    struct stat st;
    if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
    const FolderKey key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    const int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change count is read before the folder is scanned: a change during the scan then leaves
    // the listing with an old count, and it is not used again in trusted mode.
    const bool trusted = g_listingsTrusted.load(std::memory_order_relaxed);
    const uint64_t changes = g_changes.load(std::memory_order_relaxed);
    std::shared_ptr<const FolderListing> listing;
    {
        std::lock_guard<std::mutex> lock(g_listingsLock);
        auto it = g_listings.find(key);
        // Outside trusted mode the last-write time alone decides; it also shows changes made by
        // other programs, which g_changes does not count.
        if (it != g_listings.end() && it->second->mtimeNs == mtimeNs &&
            (!trusted || it->second->changes == changes))
            listing = it->second;
    }
    if (!listing) {
        // The folder is read without the lock, so a slow disk does not hold up other threads. Two
        // threads may read the same folder at once; the later one to finish overwrites an equal
        // entry.
        listing = ReadListing(dir, mtimeNs, changes);
        if (!listing) return std::string();
        // A folder last written 10 ms ago is used for this look-up but not stored, while one
        // written 60 ms ago is stored.
        if (trusted || mtimeNs < WallClockNs() - kSettledNs) {
            std::lock_guard<std::mutex> lock(g_listingsLock);
            if (g_listings.size() >= kMaxFolderListings) g_listings.clear();
            g_listings[key] = listing;
        }
    }
    // The shared pointer keeps the listing alive here even if another thread clears the cache
    // meanwhile.
    auto found = listing->byFolded.find(Folded(comp));
    return found == listing->byFolded.end() ? std::string() : found->second;
}

// parentMissing (when given) is set when a folder the name passes through is not there.
std::optional<std::string> Resolve(std::string_view base, std::string_view name, PathMode mode,
                                   bool* parentMissing = nullptr) {
    // Cleared first, so the caller gets a definite answer on the early returns as well.
    if (parentMissing) *parentMissing = false;
    if (mode == PathMode::kConfined && !IsConfinedName(name)) {
        SetLastErrorCode(ENOENT);
        return std::nullopt;
    }
    // The system calls stop at a zero byte, so a name containing one would reach a different file
    // than the one written. Confined names were already checked for this; here it covers the other
    // mode.
    if (name.find('\0') != std::string_view::npos) {
        SetLastErrorCode(ENOENT);
        return std::nullopt;
    }
    std::string cur;
    // A name that starts with a separator ignores base altogether. Otherwise base is taken as it
    // stands, without a case search, and "." is the same as no base.
    if (!name.empty() && IsSep(name[0])) {
        cur = "/";
    } else if (!base.empty() && base != ".") {
        cur.assign(base);
        while (cur.size() > 1 && cur.back() == '/') cur.pop_back();
    }
    // Example: in "Data\Maps/x.txt" with a folder "data" that has no "maps", the first part
    // becomes "data", the second is missing and stays "Maps", and the result is "data/Maps/x.txt"
    // with parentMissing set. If just the last part is missing, parentMissing stays false, so a
    // new file can still be created there.
    bool missing = false; // once a component is missing, the rest is kept as written
    const std::vector<std::string_view> parts = SplitName(name);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view comp = parts[i];
        if (comp == ".") continue;
        // ".." is appended and left for the system to follow, not cut off together with the part
        // before it: behind a link to a folder the two would lead to different places.
        if (missing || comp == "..") {
            if (missing && parentMissing) *parentMissing = true;
            cur = JoinPath(cur, comp);
            continue;
        }
        // The exact spelling wins over any other, and a folder is listed only when that fails.
        // lstat makes a link that names nothing count as present.
        std::string exact = JoinPath(cur, comp);
        struct stat st;
        if (lstat(exact.c_str(), &st) == 0) {
            cur = std::move(exact);
            continue;
        }
        std::string other = FindNoCase(cur, comp);
        if (!other.empty()) {
            cur = JoinPath(cur, other);
        } else {
            cur = std::move(exact);
            missing = true;
        }
    }
    // A name made of "." parts alone, or an empty one, means the working folder.
    if (cur.empty()) cur.assign(1, '.');
    return cur;
}

// Opens an existing regular file for reading. Opening does not wait (a FIFO or device named by data must not
// hang the program); anything but a regular file is refused.
int OpenRegularForRead(const std::string& path, struct stat* out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetLastErrorCode(errno);
        return -1;
    }
    // The check is made on the open descriptor, not on the path, so the file checked is the one
    // later read even if the name is replaced in between.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        close(fd);
        SetLastErrorCode(e);
        return -1;
    }
    // O_NONBLOCK was needed for the open alone; reads through the descriptor should behave as
    // usual.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (out) *out = st;
    return fd;
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped. Each round
// asks for at most 1 GiB, and for less when the test limit is nearly used up. With n of 0 it
// succeeds without touching the file.
bool WriteAll(int fd, const void* data, size_t n, uint64_t offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        size_t chunk = TakeFreeSpace(std::min<size_t>(n, 1u << 30));
        if (chunk == 0) return Fail(ENOSPC);
        ssize_t w = pwrite(fd, p, chunk, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        // No progress and no error would otherwise loop for ever.
        if (w == 0) return Fail(EIO);
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

// Copies the whole of src (from its start) to dst at offset 0; returns the bytes copied, -1 on error.
int64_t CopyContents(int src, int dst) {
    // Goes in steps of 64 KiB with pread, which leaves the position of src alone. An empty file
    // gives 0, which callers must tell apart from the -1 of an error.
    std::vector<uint8_t> buf(1 << 16);
    uint64_t pos = 0;
    for (;;) {
        ssize_t r = pread(src, buf.data(), buf.size(), static_cast<off_t>(pos));
        if (r < 0) {
            if (errno == EINTR) continue;
            SetLastErrorCode(errno);
            return -1;
        }
        if (r == 0) return static_cast<int64_t>(pos);
        if (!WriteAll(dst, buf.data(), static_cast<size_t>(r), pos)) return -1;
        pos += static_cast<uint64_t>(r);
    }
}

// Replaces the file at path in one rename: fill writes the new contents into a temporary file of the same
// folder (given the old file open for reading, or -1 when there is none). A folder, a device, a FIFO, a file
// we may not write or a folder we may not write into leave everything as it was. A link at path is replaced
// itself (its old contents are those of the regular file it names, none when it names nothing), unless
// `links` asks to replace the file it names.
bool ReplaceFile(const std::string& path, const std::function<bool(int oldFd, int tmpFd)>& fill,
                 LinkRule links = LinkRule::kReplaceLink) {
    // These two differ in one case alone: for a link that names nothing, source is emptied while
    // target stays the link.
    std::string target = path; // what the rename replaces
    std::string source = path; // where the old contents are read from
    struct stat st;
    bool exists = false;
    bool keepMode = true;
    if (lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (links == LinkRule::kWriteThrough) {
                // Resolving the link first puts the temporary file into the real file's folder,
                // and the rename then leaves the link standing.
                char* real = realpath(target.c_str(), nullptr);
                if (!real) return Fail(errno);
                target = source = real;
                free(real);
                if (lstat(target.c_str(), &st) != 0) return Fail(errno);
            } else if (stat(target.c_str(), &st) != 0) {
                // The mode is set so that the regular-file test below lets it through. With source
                // empty, exists stays false and fill is given -1 for the old file.
                st.st_mode = S_IFREG; // a link that names nothing: a new file takes its place
                source.clear();
                keepMode = false;
            } else {
                keepMode = false; // the new file is ours, not a copy of the file the link names
            }
        }
        if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) return Fail(EACCES);
        if (keepMode) {
            // A read-only file (no write permission for its owner) stays read-only even for the super-user.
            if ((st.st_mode & S_IWUSR) == 0) return Fail(EACCES);
            if (access(target.c_str(), W_OK) != 0) return Fail(errno);
        }
        // Not reached when lstat found nothing; exists then stays false and a new file is made.
        exists = !source.empty();
    } else if (errno != ENOENT) {
        return Fail(errno);
    }

    // dir keeps its slash, so it can be put straight before a name: "data/a.txt" splits into
    // "data/" and "a.txt", and a plain "a.txt" into "" and "a.txt". The temporary file has to be
    // in this folder because a rename cannot cross file systems.
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);

    // One generator per thread needs no lock. Names need not be unique, as O_EXCL below catches a
    // clash.
    static thread_local std::mt19937_64 rng(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    std::string tmp;
    int tfd = -1;
    for (int attempt = 0; attempt < 100 && tfd < 0; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".%016llx~", static_cast<unsigned long long>(rng()));
        // Cut so that the whole name stays within the usual 255-byte limit: at most 200 bytes of
        // the leaf, the dot before it and an 18-byte suffix make 219.
        std::string shortLeaf = leaf.substr(0, 200);
        tmp = dir + "." + shortLeaf + suffix;
        // O_EXCL refuses a name already in use, links included, so no existing file is ever
        // overwritten here. A clash draws a new number; any other error ends the attempt.
        tfd = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (tfd < 0 && errno != EEXIST) return Fail(errno);
    }
    if (tfd < 0) return Fail(EEXIST);
    NoteChange(); // the temporary file; the rename or its removal below counts again

    int ofd = -1;
    if (exists) {
        ofd = OpenRegularForRead(source, nullptr);
        if (ofd < 0) {
            // Saved before the clean-up, whose own calls may set another code.
            int e = LastErrorCode();
            close(tfd);
            unlink(tmp.c_str());
            return Fail(e);
        }
        // The mode given to open is cut down by the umask, so the old file's permission bits are
        // set afterwards. A new file, or one that takes a link's place, keeps what open gave it.
        if (keepMode) fchmod(tfd, st.st_mode & 07777);
    }
    // From here on errors do not return at once: they set ok and err, so that both descriptors are
    // closed and the temporary file is removed on a single path.
    bool ok = fill(ofd, tfd);
    int err = ok ? 0 : LastErrorCode();
    if (ofd >= 0) close(ofd);
    // The contents are forced to disk before the rename; otherwise a crash could leave the name
    // pointing at a file whose data was never stored.
    if (ok && fsync(tfd) != 0) {
        ok = false;
        err = errno;
    }
    // Some file systems report a failed write only at close. An earlier error is kept rather than
    // replaced by this one.
    if (close(tfd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        // A hook that returns false stops the write at its last step: the temporary file is
        // removed and the target stays untouched.
        const BeforeRenameHook hook = g_beforeRename.load();
        if (hook && !hook(tmp.c_str(), target.c_str())) {
            ok = false;
            err = EIO;
        }
    }
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) unlink(tmp.c_str());
    // Counted on failure too, because the temporary file has been removed again.
    NoteChange();
    // EIO stands in when fill failed without leaving a code, so that a failure never carries the
    // code 0.
    if (!ok) return Fail(err ? err : EIO);
    return true;
}

std::optional<std::string> ResolveOrFail(std::string_view name, PathMode mode) {
    return Resolve(std::string_view(), name, mode);
}

// storedName is the bare name of the entry, without its folder: a leading dot there is what makes
// it hidden.
FileAttributes AttributesOf(const struct stat& st, std::string_view storedName) {
    FileAttributes a;
    a.regular = S_ISREG(st.st_mode);
    a.directory = S_ISDIR(st.st_mode);
    a.symlink = S_ISLNK(st.st_mode);
    a.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    a.hidden = !storedName.empty() && storedName[0] == '.';
    a.size = static_cast<uint64_t>(st.st_size);
    a.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return a;
}

std::string_view LeafOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

} // namespace

// Accepts relative names that cannot climb out by their wording: no leading separator, no drive
// letter as in "C:x", no ".." part. Dots inside a part are fine, as in "a..b". It looks at the
// text alone and does not ask the disk, so links are not seen here.
bool IsConfinedName(std::string_view name) {
    if (name.empty()) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    if (IsSep(name[0])) return false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    std::vector<std::string_view> parts = SplitName(name);
    if (parts.empty()) return false;
    for (std::string_view p : parts)
        if (p == "..") return false;
    return true;
}

std::optional<std::string> ResolvePath(std::string_view name, PathMode mode) {
    return Resolve(std::string_view(), name, mode);
}

std::optional<std::string> ResolvePath(std::string_view base, std::string_view name, PathMode mode) {
    return Resolve(base, name, mode);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return std::nullopt;
    struct stat st;
    int fd = OpenRegularForRead(*path, &st);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> out;
    try {
        // Straight into the result, sized to the file and a byte more (so that the end shows without the
        // room growing); a file that grows meanwhile gets more room.
        out.resize(static_cast<size_t>(st.st_size) + 1);
        // A 10-byte file gets 11 bytes of room: the first read brings 10, the second returns 0 and
        // ends the loop, and the result is cut back to 10. Were all 11 filled, the room would
        // double to 22.
        size_t have = 0;
        for (;;) {
            if (have == out.size()) out.resize(out.size() * 2);
            ssize_t r = read(fd, out.data() + have, out.size() - have);
            if (r < 0) {
                if (errno == EINTR) continue;
                SetLastErrorCode(errno);
                close(fd);
                return std::nullopt;
            }
            if (r == 0) break;
            have += static_cast<size_t>(r);
        }
        out.resize(have);
    } catch (const std::bad_alloc&) {
        close(fd);
        SetLastErrorCode(ENOMEM);
        return std::nullopt;
    }
    close(fd);
    return out;
}

// Opens and closes the file on each call; for repeated reads an open ReadOnlyFile spares the name
// look-up.
int64_t ReadFileAt(std::string_view name, uint64_t offset, void* buf, size_t n, PathMode mode) {
    ReadOnlyFile f;
    if (!f.Open(name, mode)) return -1;
    return f.ReadAt(offset, buf, n);
}

bool WriteWholeFile(std::string_view name, const void* data, size_t n, PathMode mode, LinkRule links) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    return ReplaceFile(
        *path, [&](int, int tfd) { return WriteAll(tfd, data, n, 0); }, links);
}

bool WriteFileRegions(std::string_view name, const std::vector<FileRegion>& regions, PathMode mode) {
    // All regions are checked before anything is touched. The test subtracts on the right-hand
    // side because offset plus size could wrap around.
    for (const FileRegion& r : regions)
        if (r.offset > static_cast<uint64_t>(INT64_MAX) - r.bytes.size()) return Fail(EFBIG);
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    return ReplaceFile(*path, [&](int ofd, int tfd) {
        // size follows the end of the new file as regions are laid down in order; where they
        // overlap, the later one wins. With 4 old bytes and a region of 3 bytes at offset 10,
        // ftruncate extends the file to 10 with zeros in bytes 4 to 9, and size becomes 13.
        int64_t size = 0;
        if (ofd >= 0) {
            size = CopyContents(ofd, tfd);
            if (size < 0) return false;
        }
        for (const FileRegion& r : regions) {
            if (static_cast<uint64_t>(size) < r.offset && ftruncate(tfd, static_cast<off_t>(r.offset)) != 0)
                return Fail(errno);
            if (!WriteAll(tfd, r.bytes.data(), r.bytes.size(), r.offset)) return false;
            size = std::max<int64_t>(size, static_cast<int64_t>(r.offset + r.bytes.size()));
        }
        return true;
    });
}

void SetBeforeRenameHook(BeforeRenameHook hook) {
    g_beforeRename.store(hook);
}

void SetFreeSpaceForTest(int64_t bytes) {
    // Any negative value lifts the limit, stored as the one value -1.
    g_freeSpace.store(bytes < 0 ? -1 : bytes);
}

bool WriteFileAt(std::string_view name, uint64_t offset, const void* data, size_t n, PathMode mode) {
    if (offset > static_cast<uint64_t>(INT64_MAX) - n) return Fail(EFBIG);
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    return ReplaceFile(*path, [&](int ofd, int tfd) {
        // The old file is copied whole and then written over, so bytes outside the range survive:
        // 3 bytes at offset 4 of a 10-byte file leave 0 to 3 and 7 to 9 as they were. A gap before
        // offset is filled with zeros.
        int64_t old = 0;
        if (ofd >= 0) {
            old = CopyContents(ofd, tfd);
            if (old < 0) return false;
        }
        if (static_cast<uint64_t>(old) < offset && ftruncate(tfd, static_cast<off_t>(offset)) != 0)
            return Fail(errno);
        return WriteAll(tfd, data, n, offset);
    });
}

bool AppendToFile(std::string_view name, const void* data, size_t n, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    return ReplaceFile(*path, [&](int ofd, int tfd) {
        // A missing file counts as empty, so appending creates it.
        int64_t old = 0;
        if (ofd >= 0) {
            old = CopyContents(ofd, tfd);
            if (old < 0) return false;
        }
        return WriteAll(tfd, data, n, static_cast<uint64_t>(old));
    });
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists, PathMode mode) {
    bool noFolder = false;
    auto dst = Resolve(std::string_view(), to, mode, &noFolder);
    // A copy into a folder that is not there cannot be made: refused before the source is opened.
    if (dst && noFolder) return Fail(ENOENT);
    auto src = ResolveOrFail(from, mode);
    if (!src || !dst) return false;
    struct stat st;
    // A copy goes into a folder of its own ("buf"): a link in that folder's place would take it elsewhere.
    const size_t slash = dst->rfind('/');
    // This looks at the last folder of the path alone; slash > 0 leaves out a file directly under
    // the root. lstat is needed, since stat would report the folder behind the link.
    if (slash != std::string::npos && slash > 0 && lstat(dst->substr(0, slash).c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode))
        return Fail(ELOOP);
    // Opened before the target is replaced and held until the copy is done, so the source stays
    // readable even if both names mean the same file.
    int sfd = OpenRegularForRead(*src, nullptr);
    if (sfd < 0) return false;
    // lstat makes a link count as existing even when it names nothing.
    if (failIfExists && lstat(dst->c_str(), &st) == 0) {
        close(sfd);
        return Fail(EEXIST);
    }
    // The copy takes the contents alone: its permissions come from the file it replaces, or from
    // the umask when it is new.
    bool ok = ReplaceFile(*dst, [&](int, int tfd) { return CopyContents(sfd, tfd) >= 0; });
    close(sfd);
    return ok;
}

// True for a regular file that can be opened for reading; a folder, a device or a file without
// read permission counts as not there. Links are followed.
bool FileExists(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    int fd = OpenRegularForRead(*path, nullptr);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool DirectoryExists(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    struct stat st;
    if (stat(path->c_str(), &st) != 0) return Fail(errno);
    return S_ISDIR(st.st_mode);
}

// Follows links and needs no permission to read the file itself, as it asks for the status without
// opening it.
std::optional<uint64_t> FileSize(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return std::nullopt;
    struct stat st;
    if (stat(path->c_str(), &st) != 0) {
        SetLastErrorCode(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastErrorCode(EACCES);
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

std::optional<int64_t> LastWriteTimeNs(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return std::nullopt;
    struct stat st;
    if (stat(path->c_str(), &st) != 0) {
        SetLastErrorCode(errno);
        return std::nullopt;
    }
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::optional<int64_t> LastWriteTimeUtc(std::string_view name, PathMode mode) {
    auto ns = LastWriteTimeNs(name, mode);
    if (!ns) return std::nullopt;
    int64_t s = *ns / 1000000000;
    // Division rounds towards zero, which is a second too late for times before 1970. For -1.5 s
    // the quotient is -1 with a negative remainder, so the result becomes -2.
    if (*ns % 1000000000 < 0) --s;
    return s;
}

// Describes a link itself, not what it names, unlike FileSize and LastWriteTimeNs. The hidden flag
// is judged by the spelling found on disk.
std::optional<FileAttributes> GetFileAttributes(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return std::nullopt;
    struct stat st;
    if (lstat(path->c_str(), &st) != 0) {
        SetLastErrorCode(errno);
        return std::nullopt;
    }
    return AttributesOf(st, LeafOf(*path));
}

std::optional<std::vector<DirEntry>> ListDirectory(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return std::nullopt;
    int dfd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        SetLastErrorCode(errno);
        return std::nullopt;
    }
    // On success the stream owns dfd and closedir closes it; on failure it is still ours to close.
    DIR* d = fdopendir(dfd);
    if (!d) {
        SetLastErrorCode(errno);
        close(dfd);
        return std::nullopt;
    }
    std::vector<DirEntry> out;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // vanished meanwhile
        out.push_back(DirEntry{std::string(n), AttributesOf(st, n)});
    }
    closedir(d);
    // readdir gives no useful order, so the list is sorted bytewise: capitals come before small
    // letters, "B" before "a".
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

// Makes the last folder of the name only; a missing parent is an error. A folder already there,
// also under another case, is a success and does not count as a change.
bool CreateDirectory(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    if (mkdir(path->c_str(), 0777) == 0) {
        NoteChange();
        return true;
    }
    // Saved because the stat below may overwrite errno.
    int e = errno;
    struct stat st;
    if (e == EEXIST && stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    return Fail(e);
}

bool RemoveDirectory(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    if (rmdir(path->c_str()) != 0) return Fail(errno);
    NoteChange();
    return true;
}

bool DeleteFile(std::string_view name, PathMode mode) {
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    struct stat st;
    // lstat, so that a link is deleted itself even when it points to a folder.
    if (lstat(path->c_str(), &st) != 0) return Fail(errno);
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (unlink(path->c_str()) != 0) return Fail(errno);
    NoteChange();
    return true;
}

// An existing file at the new name is replaced. That name is looked up without case too, so an
// entry with another spelling is the one that gives way.
bool RenameFile(std::string_view from, std::string_view to, PathMode mode) {
    auto src = ResolveOrFail(from, mode);
    auto dst = ResolveOrFail(to, mode);
    if (!src || !dst) return false;
    if (rename(src->c_str(), dst->c_str()) != 0) return Fail(errno);
    NoteChange();
    return true;
}

std::string OwnProgramFile() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            SetLastErrorCode(errno);
            return std::string();
        }
        // readlink neither ends the text with a zero nor says that it cut it short. A result that
        // fills the buffer may be incomplete, so it is read again with twice the room.
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE) {
            SetLastErrorCode(errno);
            return std::string();
        }
        buf.resize(buf.size() * 2);
    }
}

bool SetCurrentDirectory(std::string_view path) {
    auto p = ResolveOrFail(path, PathMode::kTrusted);
    if (!p) return false;
    if (chdir(p->c_str()) != 0) return Fail(errno);
    // Relative names now lead elsewhere, so this counts as a change although no file was touched.
    NoteChange();
    return true;
}

uint64_t FileChangeCount() {
    return g_changes.load(std::memory_order_relaxed);
}

void TrustFolderListingsForTests(bool trusted) {
    // The mode is switched before the listings are dropped, as they were kept under the other
    // mode's rule.
    g_listingsTrusted.store(trusted);
    ForgetFolderListingsForTests();
}

void ForgetFolderListingsForTests() {
    std::lock_guard<std::mutex> lock(g_listingsLock);
    g_listings.clear();
}

// ---- ReadOnlyFile ----

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), dev_(other.dev_), ino_(other.ino_), mtimeNs_(other.mtimeNs_),
      path_(std::move(other.path_)) {
    // Without this both objects would close the same descriptor, and the second close could hit an
    // unrelated file opened since.
    other.fd_ = -1;
    other.size_ = 0;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        dev_ = other.dev_;
        ino_ = other.ino_;
        mtimeNs_ = other.mtimeNs_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

bool ReadOnlyFile::Open(std::string_view name, PathMode mode) {
    // The old file is closed first, so a failed Open leaves the object closed, not on its previous
    // file.
    Close();
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    struct stat st;
    int fd = OpenRegularForRead(*path, &st);
    if (fd < 0) return false;
    fd_ = fd;
    // These values come from the opened descriptor and hold for the moment of opening; ReadAt does
    // not use size_, so it also sees bytes added later.
    size_ = static_cast<uint64_t>(st.st_size);
    dev_ = static_cast<uint64_t>(st.st_dev);
    ino_ = static_cast<uint64_t>(st.st_ino);
    mtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    path_ = std::move(*path);
    return true;
}

void ReadOnlyFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    size_ = 0;
    dev_ = ino_ = 0;
    mtimeNs_ = 0;
    path_.clear();
}

// Keeps no position, so calls do not depend on each other's order. Fewer bytes than n means that
// the end was reached or that an error came after some data; -1 is returned only when nothing was
// read.
int64_t ReadOnlyFile::ReadAt(uint64_t offset, void* buf, size_t n) const {
    if (fd_ < 0) {
        SetLastErrorCode(EBADF);
        return -1;
    }
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    uint8_t* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        uint64_t pos = offset + done;
        // File offsets are signed, so a read running past the largest one stops there as if the
        // file ended.
        if (pos > static_cast<uint64_t>(INT64_MAX)) break;
        size_t chunk = std::min<size_t>(n - done, 1u << 30);
        ssize_t r = pread(fd_, p + done, chunk, static_cast<off_t>(pos));
        if (r < 0) {
            if (errno == EINTR) continue;
            SetLastErrorCode(errno);
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

// ---- SequentialFile ----

SequentialFile::~SequentialFile() {
    Close();
}

SequentialFile::SequentialFile(SequentialFile&& other) noexcept : fd_(other.fd_), pos_(other.pos_) {
    other.fd_ = -1;
    other.pos_ = 0;
}

SequentialFile& SequentialFile::operator=(SequentialFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        pos_ = other.pos_;
        other.fd_ = -1;
        other.pos_ = 0;
    }
    return *this;
}

bool SequentialFile::Open(std::string_view name, PathMode mode) {
    Close();
    auto path = ResolveOrFail(name, mode);
    if (!path) return false;
    int fd = OpenRegularForRead(*path, nullptr);
    if (fd < 0) return false;
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    pos_ = 0;
    return true;
}

// False when nothing was open, besides a failing close. The members are reset before the result is
// looked at, so the descriptor is never closed twice.
bool SequentialFile::Close() {
    if (fd_ < 0) return false;
    const int r = close(fd_);
    fd_ = -1;
    pos_ = 0;
    if (r != 0) return Fail(errno);
    return true;
}

int64_t SequentialFile::Read(void* buf, size_t n) {
    if (fd_ < 0) {
        SetLastErrorCode(EBADF);
        return -1;
    }
    uint8_t* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        size_t chunk = std::min<size_t>(n - done, 1u << 30);
        ssize_t r = pread(fd_, p + done, chunk, static_cast<off_t>(pos_ + int64_t(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            SetLastErrorCode(errno);
            // The position moves past what did arrive, so the next Read goes on after those bytes
            // and meets the error itself if it persists.
            pos_ += int64_t(done);
            return done ? int64_t(done) : -1;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    pos_ += int64_t(done);
    return int64_t(done);
}

// Moves relative to pos_ and stops at the start: from 10, a delta of -15 leads to 0 and still
// succeeds. Moving past the end is allowed, and Read then returns 0. A sum too large for the
// offset type is refused and leaves the position as it was.
bool SequentialFile::Seek(int64_t delta) {
    if (fd_ < 0) {
        SetLastErrorCode(EBADF);
        return false;
    }
    if (delta < 0 && -delta > pos_) {
        pos_ = 0;
        return true;
    }
    if (delta > 0 && pos_ > INT64_MAX - delta) return false;
    pos_ += delta;
    return true;
}

bool SequentialFile::SeekTo(uint64_t offset) {
    if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    pos_ = int64_t(offset);
    return true;
}

} // namespace plat

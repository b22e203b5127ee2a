#include "minigame/framework/file.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "minigame/framework/app.h"
#include "minigame/framework/callback.h"
#include "minigame/framework/sjis.h"
#include "minigame/framework/thread.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"

namespace {

// What a whole read may take: a file over its bound is refused with a debug line and never read. Sounds
// are the largest data of the game (its longest music is a few MiB; an hour at a common rate is about
// 60 MiB); every other file (textures, maps, replays, settings) stays far below the data bound.
constexpr uint64_t kMaxSoundFileBytes = uint64_t(64) << 20;
constexpr uint64_t kMaxDataFileBytes = uint64_t(16) << 20;
// Files are read in pieces of this size. Between two, a sound read on a framework thread that has been asked
// to stop gives up, so that the window's close never waits for one (a smaller file is read whole).
constexpr size_t kReadPiece = size_t(1) << 20;

bool IsSoundFile(const std::string& path) {
    std::string ext = GetExtensionPart(path);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == "ogg" || ext == "wav";
}

uint64_t ReadBound(const std::string& path) {
    return IsSoundFile(path) ? kMaxSoundFileBytes : kMaxDataFileBytes;
}

bool Refuse(const std::string& path, uint64_t size, uint64_t bound) {
    char line[128];
    std::snprintf(line, sizeof line, ": %llu bytes, over the %llu MiB a file may have; not read\n",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(bound >> 20));
    plat::DebugOutput(path + line);
    return false;
}

// True when the calling thread is a framework thread that has been asked to stop.
bool StopAsked() {
    CThread* thread = ThreadObjectMap().Find();
    return thread && !thread->KeepRunning();
}

// Reads the file whole in pieces, never more than its bound.
bool ReadBounded(const std::string& path, std::vector<uint8_t>& out) {
    const uint64_t bound = ReadBound(path);
    plat::ReadOnlyFile f;
    if (!f.Open(path)) return false;
    if (f.Size() > bound) return Refuse(path, f.Size(), bound);
    const bool abandon = IsSoundFile(path);
    const size_t expected = static_cast<size_t>(f.Size());
    std::vector<uint8_t> bytes;
    bytes.reserve(expected);
    for (;;) {
        const size_t at = bytes.size();
        if (at > bound) return Refuse(path, at, bound); // it grew while being read
        if (abandon && at > 0 && StopAsked()) {
            plat::DebugOutput(path + ": not read to its end, the thread is ending\n");
            return false;
        }
        // Pieces up to the size the file had when it was opened, then a small look for bytes written since:
        // the buffer holds the file, not a piece beyond it.
        uint8_t probe[4096];
        const bool within = at < expected;
        const size_t piece = within ? std::min(kReadPiece, expected - at) : sizeof probe;
        if (within) bytes.resize(at + piece);
        const int64_t got = f.ReadAt(at, within ? bytes.data() + at : probe, piece);
        if (got < 0) return false;
        if (within)
            bytes.resize(at + static_cast<size_t>(got));
        else
            bytes.insert(bytes.end(), probe, probe + got);
        if (got == 0) break;
    }
    if (bytes.size() > bound) return Refuse(path, bytes.size(), bound);
    out = std::move(bytes);
    return true;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// True when the name is well-formed UTF-8 (plain ASCII too).
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        const size_t n = c < 0x80                 ? 1
                         : c >= 0xC2 && c <= 0xDF ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// How a path is walked character by character. A UTF-8 name (the file system's) has no ASCII byte inside a
// character, so it is walked byte by byte; any other name is the game's Shift-JIS, whose double-byte
// characters are units.
class PathChars {
  public:
    explicit PathChars(const std::string& path) : path_(path), shiftJis_(!IsUtf8(path)) {}
    // The start of the character after the one at i.
    size_t Next(size_t i) const { return shiftJis_ ? i + ShiftJisCharLength(path_, i) : i + 1; }
    // The separator positions from `from` on: the last one and the one before it (npos when none).
    void LastSeparators(size_t from, size_t* last, size_t* beforeLast) const {
        *last = *beforeLast = std::string::npos;
        for (size_t i = from; i < path_.size(); i = Next(i))
            if (IsSeparator(path_[i])) {
                *beforeLast = *last;
                *last = i;
            }
    }
    bool EndsWithSeparator() const {
        size_t last, beforeLast;
        LastSeparators(0, &last, &beforeLast);
        return last != std::string::npos && last + 1 == path_.size();
    }

  private:
    const std::string& path_;
    bool shiftJis_;
};

void UseForwardSeparators(std::string& path) {
    const PathChars chars(path);
    for (size_t i = 0; i < path.size(); i = chars.Next(i))
        if (path[i] == '\\') path[i] = '/';
}

struct DirectoryCache {
    std::mutex lock;
    std::string path;
};

DirectoryCache& Cache() {
    static DirectoryCache cache;
    return cache;
}

// True when a component of the path is "." or "..": the folders its text names are then not the ones the
// file lies in.
bool HasDotComponent(const std::string& path) {
    const PathChars chars(path);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) end = chars.Next(end);
        const std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

// The hook lives beside CFile, so every program that reads files registers it.
const bool g_refreshRegistered = (RegisterCurrentDirectoryRefresh(), true);

} // namespace

// ---- paths ----

std::string GetCurrentDirectoryPath() {
    {
        DirectoryCache& cache = Cache();
        std::lock_guard<std::mutex> hold(cache.lock);
        if (!cache.path.empty()) return cache.path;
    }
    RefreshCurrentDirectory();
    DirectoryCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.path;
}

void RefreshCurrentDirectory() {
    SetCurrentDirectoryPath(plat::CurrentDirectory());
}

void SetCurrentDirectoryPath(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p.back() == '"') p.pop_back();
    if (!p.empty() && p.front() == '"') p.erase(0, 1);
    if (!p.empty()) {
        if (plat::DirectoryExists(p)) {
            if (!PathChars(p).EndsWithSeparator()) p += '/';
        } else if (plat::FileExists(p)) {
            ToParentDirectory(p);
        }
        UseForwardSeparators(p);
    }
    DirectoryCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.path = p;
}

void RegisterCurrentDirectoryRefresh() {
    static std::once_flag once;
    std::call_once(once, [] {
        CAppHooks::Instance()->Add(CAppHooks::kStartup, MakeFunctionCallback(&RefreshCurrentDirectory));
    });
}

int ToParentDirectory(std::string& path) {
    if (path.empty()) return 1;
    const PathChars chars(path);
    size_t start = 0;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // A network path: the server part, up to and including the separator after it, stays.
        size_t k = 2;
        while (k < path.size() && !IsSeparator(path[k])) k = chars.Next(k);
        if (k + 1 >= path.size()) return 1;
        start = k + 1;
    }
    size_t last, beforeLast;
    chars.LastSeparators(start, &last, &beforeLast);
    if (last != std::string::npos && last + 1 == path.size()) {
        if (beforeLast == std::string::npos) return 1;
        path.resize(beforeLast + 1);
        return 0;
    }
    if (last == std::string::npos) {
        path += '/';
        return 0;
    }
    path.resize(last + 1);
    return 0;
}

std::string GetFileNamePart(const std::string& path) {
    size_t last, beforeLast;
    PathChars(path).LastSeparators(0, &last, &beforeLast);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string GetExtensionPart(const std::string& path) {
    const std::string name = GetFileNamePart(path);
    const PathChars chars(name);
    size_t dot = std::string::npos;
    for (size_t i = 0; i < name.size(); i = chars.Next(i))
        if (name[i] == '.') dot = i;
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CanonicalizePath(const std::string& path) {
    std::string out;
    const bool absolute =
        !path.empty() &&
        (path[0] == '/' || (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])));
    if (absolute) {
        out = path;
    } else {
        std::string base = GetCurrentDirectoryPath();
        size_t i = 0;
        while (i < path.size()) {
            if (path.compare(i, 2, "..") == 0 && i + 2 < path.size() && IsSeparator(path[i + 2])) {
                ToParentDirectory(base);
                i += 3;
            } else if (path[i] == '.' && i + 1 < path.size() && IsSeparator(path[i + 1])) {
                i += 2;
            } else if (IsSeparator(path[i])) {
                i += 1;
            } else {
                break;
            }
        }
        out = base + path.substr(i);
    }
    UseForwardSeparators(out);
    return out;
}

// ---- files ----

CFile::CFile() : archive_(std::make_unique<CArchive>()) {
    (void)g_refreshRegistered;
}

CFile::~CFile() = default;

int CFile::Open(const std::string& name) {
    Clear();
    return Load(name);
}

std::string CFile::GetName() const {
    return name_;
}

std::string CFile::GetFileName() const {
    return GetFileNamePart(name_);
}

std::string CFile::GetExtension() const {
    return GetExtensionPart(name_);
}

uint8_t* CFile::GetData() {
    return buffer_.empty() ? nullptr : buffer_.data();
}

size_t CFile::GetSize() const {
    return buffer_.size();
}

int CFile::Save(const std::string& name, const void* data, size_t count) {
    if ((data != nullptr) != (count != 0)) return -1;
    if (name.empty()) return -1;
    const void* bytes = data ? data : buffer_.data();
    const size_t n = data ? count : buffer_.size();
    return plat::WriteWholeFile(CanonicalizePath(name), bytes, n) ? 0 : -1;
}

void CFile::Clear() {
    textFlag_ = true;
    std::vector<uint8_t>().swap(buffer_);
    name_.clear();
}

int CFile::TerminateLines() {
    if (buffer_.empty()) return -1;
    if (textFlag_) {
        for (uint8_t& b : buffer_)
            if (b == '\r' || b == '\n') b = 0;
    }
    return 0;
}

int CFile::SetArchive(CArchiveReader* archive) {
    if (!archive) return -1;
    archive_.reset(archive);
    return 0;
}

int CFile::Load(const std::string& name, std::vector<uint8_t>* out) {
    std::vector<uint8_t>& dest = out ? *out : buffer_;
    if (name.empty()) return -1;
    const std::string path = CanonicalizePath(name);
    if (plat::FileExists(path)) return ReadBounded(path, dest) ? 0 : -1;
    return LoadFromArchives(path, dest);
}

int CFile::LoadFromArchives(const std::string& path, std::vector<uint8_t>& out) {
    // Every enclosing folder up to the root, innermost first: "/g/tex/a.cz2" is looked up as "a.cz2" in
    // "/g/tex.ar2", then as "tex\a.cz2" in "/g.ar2". These are reads only. A path with "." or ".." inside
    // names folders it does not lie in, so it has no fallback.
    if (HasDotComponent(path)) return -1;
    std::string dir = path;
    for (;;) {
        ToParentDirectory(dir);
        std::string parent = dir;
        ToParentDirectory(parent);
        if (parent == dir) return -1; // the root holds no archive of its own
        const std::string entry = path.substr(dir.size());
        std::string archiveName = dir;
        archiveName.back() = '.';
        archiveName += archive_->GetExtension();
        if (archive_->Open(archiveName) != 0) {
            archive_->Close();
            continue;
        }
        const uint32_t size = archive_->GetSize(entry);
        if (size == 0) {
            archive_->Close();
            continue;
        }
        if (size > ReadBound(path)) {
            archive_->Close();
            Refuse(archiveName + ":" + entry, size, ReadBound(path));
            return -1;
        }
        std::vector<uint8_t> bytes(size);
        const uint32_t got = archive_->Read(entry, bytes.data());
        archive_->Close();
        if (got != size) return -1;
        out = std::move(bytes);
        return 0;
    }
}

// File access for every program, through the one path resolver.
//
// A name is written as the data writes it ("grp\bg01.bmp", "se/SE_0001.wav", "../sys.sav"): it is split at
// both separators and resolved against its base folder (the current folder unless one is given) one component
// at a time, ignoring ASCII case. An entry that matches exactly wins; otherwise the entry equal to the
// component without case that sorts first bytewise. A component that does not exist is kept as written, so
// files and folders that the program creates keep the case it writes. A folder's listing, read for a
// component that does not match exactly, is kept while the folder's last-write time stays the same, so a
// missing name costs one probe whatever the size of the folder.
//
// Names from outside (data, scripts, saves, the user) are resolved in confined mode: an empty name, an
// absolute name, a drive letter ("C:"), a ".." component or a NUL byte is refused and treated like a missing
// file.
//
// Every write is whole or not at all: a temporary file in the same folder is written, flushed and renamed
// over the old one. A failed write leaves the old file as it was.
//
// A name that is a symbolic link is read through the link, but a write replaces the link itself with the
// new file and never changes what the link names: a game folder unpacked from an archive may carry links
// to anywhere, and the programs' own files (saves, settings, copies) must not reach out of their folder
// through one. Only WriteWholeFile can be asked to write through a link instead, for a file the person
// chose. A link to anything but a regular file is refused like that thing itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class PathMode {
    kTrusted,  // names the program itself writes; ".." and absolute names allowed
    kConfined, // names from outside; must stay inside the base folder
};

// Whether a name may be used in confined mode (see above).
bool IsConfinedName(std::string_view name);

// Resolves a name against the base folder ("" or "." is the current folder). Returns the path to use on this
// system (existing components in their stored case, missing ones as written), or nothing when the name is
// refused. The result for "" base is relative (no "./" prefix) unless the name is absolute.
std::optional<std::string> ResolvePath(std::string_view name, PathMode mode = PathMode::kTrusted);
std::optional<std::string> ResolvePath(std::string_view base, std::string_view name, PathMode mode);

// ---- whole files ----

// Reads the whole file. Nothing when it cannot be opened (missing, refused, a folder, no permission).
std::optional<std::vector<uint8_t>> ReadWholeFile(std::string_view name, PathMode mode = PathMode::kTrusted);

// Reads up to n bytes at the offset into buf. Returns the bytes read (short at the end of the file), or -1
// when the file cannot be opened.
int64_t ReadFileAt(std::string_view name, uint64_t offset, void* buf, size_t n,
                   PathMode mode = PathMode::kTrusted);

enum class LinkRule {
    kReplaceLink,  // the programs' own files: the link goes, a plain file takes its place
    kWriteThrough, // a file the person chose (an editor's document): the file the link names is replaced
};

// Replaces the file's contents with the n bytes (creating it when missing). The folder must exist.
bool WriteWholeFile(std::string_view name, const void* data, size_t n, PathMode mode = PathMode::kTrusted,
                    LinkRule links = LinkRule::kReplaceLink);

// Writes n bytes at the offset: creates the file when missing, never truncates it, zero-fills any gap between
// the old end and the offset. The old contents with the region patched in replace the file in one rename.
bool WriteFileAt(std::string_view name, uint64_t offset, const void* data, size_t n,
                 PathMode mode = PathMode::kTrusted);

// Writes several regions in one replacement: the old contents, zero-filled up to a region that starts past
// the end, with the regions patched in over them in order. Creates the file when missing.
struct FileRegion {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};
bool WriteFileRegions(std::string_view name, const std::vector<FileRegion>& regions,
                      PathMode mode = PathMode::kTrusted);

// For tests: called by every whole-file write after the temporary file is written and closed, just before
// it is renamed over the file; returning false fails the write there (the temporary file is removed and
// the old file stays). nullptr removes the hook.
using BeforeRenameHook = bool (*)(const char* temporary, const char* target);
void SetBeforeRenameHook(BeforeRenameHook hook);

// For tests: whole-file writes act from now on as if the disk had only `bytes` free (all threads together):
// the byte that does not fit fails its write with ENOSPC, as a full disk does. -1 lifts the limit.
void SetFreeSpaceForTest(int64_t bytes);

// Appends n bytes at the end (creating the file when missing), also whole or not at all.
bool AppendToFile(std::string_view name, const void* data, size_t n, PathMode mode = PathMode::kTrusted);

// Copies a regular file; with failIfExists an existing target (a link included) is left alone and false
// returned. A target folder that is itself a link is refused (ELOOP): copies stay in the folder named.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists,
              PathMode mode = PathMode::kTrusted);

// ---- queries ----

// True when the name is a regular file that can be opened for reading.
bool FileExists(std::string_view name, PathMode mode = PathMode::kTrusted);
// True when the name is a folder (a link to a folder counts).
bool DirectoryExists(std::string_view name, PathMode mode = PathMode::kTrusted);
// Size of a regular file.
std::optional<uint64_t> FileSize(std::string_view name, PathMode mode = PathMode::kTrusted);

// Last-write time as nanoseconds since 1970-01-01 00:00 UTC.
std::optional<int64_t> LastWriteTimeNs(std::string_view name, PathMode mode = PathMode::kTrusted);
// Same in whole seconds (rounded down).
std::optional<int64_t> LastWriteTimeUtc(std::string_view name, PathMode mode = PathMode::kTrusted);

// What an entry is, seen without following a link.
struct FileAttributes {
    bool regular = false;       // a regular file (not a link, folder or device)
    bool directory = false;     // a folder (not a link to one)
    bool symlink = false;       // a symbolic link
    bool ownerWritable = false; // the owner may write it (not read-only)
    bool hidden = false;        // the name begins with '.'
    uint64_t size = 0;
    int64_t mtimeNs = 0;
};
std::optional<FileAttributes> GetFileAttributes(std::string_view name, PathMode mode = PathMode::kTrusted);

// A loose file that may stand in for an archive member: a regular file, writable by its owner, not hidden.
inline bool IsPlainArchiveFile(const FileAttributes& a) {
    return a.regular && a.ownerWritable && !a.hidden;
}

// ---- folders ----

struct DirEntry {
    std::string name; // as stored
    FileAttributes attributes;
};

// The entries of a folder without "." and "..", sorted bytewise by name; links are reported as links and
// never followed. Nothing when the folder cannot be read.
std::optional<std::vector<DirEntry>> ListDirectory(std::string_view name, PathMode mode = PathMode::kTrusted);

// Creates one folder (its parent must exist); true also when it already exists as a folder.
bool CreateDirectory(std::string_view name, PathMode mode = PathMode::kTrusted);
// Removes an empty folder.
bool RemoveDirectory(std::string_view name, PathMode mode = PathMode::kTrusted);
// Deletes a file or a link (never a folder; a link is removed itself, not what it points to).
bool DeleteFile(std::string_view name, PathMode mode = PathMode::kTrusted);
// Renames within the file system (replacing a file at the target).
bool RenameFile(std::string_view from, std::string_view to, PathMode mode = PathMode::kTrusted);

// ---- the process ----

// Absolute path of the running program's own file ("" when unknown).
std::string OwnProgramFile();
// Current folder (absolute), and changing it.
std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

// How many changes these functions have made to files and folders (a write's temporary file and its rename,
// a copy, a rename, a deletion, a new or removed folder) and to the current folder. What a caller found on
// the disk still holds while the count stays the same, unless something else changed the files.
uint64_t FileChangeCount();

// For a harness whose folders only this process changes, and that changes them every few milliseconds: a
// folder's listing is then kept even when the folder was just written, until its last-write time or
// FileChangeCount() moves (a change from outside within one tick of the file system's clock is not seen:
// ForgetFolderListingsForTests drops every listing kept). Trusting or not also forgets.
void TrustFolderListingsForTests(bool trusted);
void ForgetFolderListingsForTests();

// ---- an open file for reading ----

// A read-only file handle with positioned reads: no read depends on a shared file position, so several
// readers may share one handle. Movable, not copyable; closes itself.
class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens a regular file for reading (closing any file held before). False when it cannot be opened.
    bool Open(std::string_view name, PathMode mode = PathMode::kTrusted);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Size when opened (0 when closed).
    uint64_t Size() const { return size_; }
    // Reads up to n bytes at the offset; returns the bytes read (0 at or past the end), -1 on error or
    // closed.
    int64_t ReadAt(uint64_t offset, void* buf, size_t n) const;
    // Path it was opened by (after resolving).
    const std::string& Path() const { return path_; }
    // What tells this file from another and from an older state of itself, taken when opened: the device
    // and inode, and the last-write time in nanoseconds since 1970 (0 when closed).
    uint64_t Device() const { return dev_; }
    uint64_t Inode() const { return ino_; }
    int64_t ModifiedNs() const { return mtimeNs_; }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t dev_ = 0;
    uint64_t ino_ = 0;
    int64_t mtimeNs_ = 0;
    std::string path_;
};

// ---- an open file read in sequence ----

// A read-only file handle with a file position, opened with the sequential-access hint: reads go forward
// from the position, which moves by relative seeks. Movable, not copyable; closes itself.
class SequentialFile {
  public:
    SequentialFile() = default;
    ~SequentialFile();
    SequentialFile(SequentialFile&& other) noexcept;
    SequentialFile& operator=(SequentialFile&& other) noexcept;
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;

    // Opens a regular file for reading at position 0 (closing any file held before). False when it cannot
    // be opened.
    bool Open(std::string_view name, PathMode mode = PathMode::kTrusted);
    // True when the file was open and closing it succeeded.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Reads up to n bytes at the position and moves past them; returns the bytes read (fewer at the end),
    // -1 on error or closed.
    int64_t Read(void* buf, size_t n);
    // Moves the position by delta bytes (never before 0); false on error or closed.
    bool Seek(int64_t delta);
    // Moves the position to offset bytes from the start.
    bool SeekTo(uint64_t offset);
    int64_t Position() const { return pos_; }

  private:
    int fd_ = -1;
    int64_t pos_ = 0;
};

} // namespace plat

// File access for the engine: whole and positioned reads and writes, file-name helpers, folder walks,
// copy and search jobs and the file dialogs. Every name goes through the platform's path resolver
// (both separators, case ignored per component). A file that cannot be opened gives 0 and no message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/shell/services/test_reset.h"

// The one owned, zero-filled byte buffer that every loader of the engine hands to its caller.
// It frees itself; it can be moved but not copied (use Clone for a deep copy).
class FilBuffer {
  public:
    FilBuffer() = default;
    // A zero-filled buffer of n bytes (empty when n is 0 or the memory cannot be had).
    explicit FilBuffer(size_t n) { Alloc(n); }
    FilBuffer(const void* bytes, size_t n) { Assign(bytes, n); }
    FilBuffer(FilBuffer&& o) noexcept : data_(std::move(o.data_)), size_(o.size_) { o.size_ = 0; }
    FilBuffer& operator=(FilBuffer&& o) noexcept {
        if (this != &o) {
            data_ = std::move(o.data_);
            size_ = o.size_;
            o.size_ = 0;
        }
        return *this;
    }
    FilBuffer(const FilBuffer&) = delete;
    FilBuffer& operator=(const FilBuffer&) = delete;

    // Replaces the contents by n zero bytes; returns false (and leaves the buffer empty) when n bytes
    // cannot be had. Alloc(0) empties the buffer and returns true.
    bool Alloc(size_t n);
    // Replaces the contents by a copy of n bytes.
    bool Assign(const void* bytes, size_t n);
    // Releases the memory; the buffer is empty afterwards.
    void Free() {
        data_.reset();
        size_ = 0;
    }
    FilBuffer Clone() const { return FilBuffer(data(), size_); }

    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return data_[i]; }
    const uint8_t& operator[](size_t i) const { return data_[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

  private:
    struct FreeBytes {
        void operator()(uint8_t* p) const;
    };
    // From calloc: the fresh pages of a large buffer stay untouched until they are written (an archive
    // member may announce a quarter of a gigabyte and fill a few bytes of it).
    std::unique_ptr<uint8_t[], FreeBytes> data_;
    size_t size_ = 0;
};

// ---- whole and positioned file access -------------------------------------------------------------

// Reads the whole file into a new zero-filled buffer and returns its size. An empty, missing or
// unreadable file (also one of 2 GiB or more) gives 0 and an empty buffer. A short read keeps the size and
// the buffer (zero beyond what was read) and prints a debug line.
int FIL_LoadFile(const char* name, FilBuffer& out);
// Reads at most n bytes from the start of the file; returns the bytes read.
int FIL_ReadFile(const char* name, void* buf, int n);
// Reads at most n bytes from the offset; returns the bytes read.
int FIL_ReadAt(const char* name, void* buf, int64_t offset, int n);
// Writes the file whole (created or replaced); returns the bytes written, 0 when it could not be written
// (the old file is then left as it was).
int FIL_WriteFile(const char* name, const void* buf, int n);
// Writes n bytes at the offset: the file is created when missing, never truncated, and zero-filled up to
// the offset when shorter. The file is replaced whole, so a failed write leaves it byte-identical.
// Returns the bytes written (0 on failure).
int FIL_WriteAt(const char* name, const void* buf, int64_t offset, int n);
// Appends n bytes at the end of the file (created when missing); returns the bytes written.
int FIL_AppendFile(const char* name, const void* buf, int n);
// 1 when the file can be opened for reading, else 0.
int FIL_Exists(const char* name);
// Deletes a file; 1 on success.
int FIL_DeleteFile(const char* name);

// ---- file names -----------------------------------------------------------------------------------

// The text after the last ".", or nullptr when there is no dot after the first character.
const char* FIL_GetExt(const char* name);
// Copies source (or, for nullptr, keeps target's own text) into target and replaces everything after the
// last "." by ext. Returns 1, or 0 when no dot follows the first character (target then holds the copy).
int FIL_ChangeExt(std::string& target, const char* source, const char* ext);
// The part after the last "\" or "/", or nullptr when there is none.
const char* FIL_GetFileName(const char* path);
// Copies path (or, for nullptr, keeps buffer's own text) into buffer and cuts it at its last separator
// (the separator is removed). Returns 1, or 0 when there is no separator.
int FIL_CutFileName(std::string& buffer, const char* path);

// The pieces of a path: drive ("C:" or empty), folder (with its trailing separator), name, extension
// (with its dot), drive with folder, and name with extension.
struct FilPath {
    std::string drive;
    std::string dir;
    std::string name;
    std::string ext;
    std::string driveDir;
    std::string nameExt;
};
// Formats a path (printf rules) and splits it into rec. Returns 1.
int FIL_SplitPath(FilPath* rec, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- folder trees ---------------------------------------------------------------------------------

// Deletes a folder tree; symbolic links are deleted as links and never followed. Each entry that cannot be
// deleted is reported with a warning box. Returns 1 when the folder itself was removed.
int FIL_DeleteFolder(const char* folder);
// Copies a folder tree into target (created as needed), printing every copied target path. With
// failIfExists an existing target file is kept and counts as a failure. Returns 1 when every file was copied.
int FIL_CopyFolder(const char* source, const char* target, int failIfExists);

// A folder copy done one file per step.
struct FilCopyJob {
    std::string source;
    std::string target;
    int failIfExists = 0;
    int failed = 0;                 // files that could not be copied
    int copied = 0;                 // files copied so far
    std::string current;            // path of the last copied file, relative to the target
    std::vector<std::string> files; // files still to copy, relative to the source
    size_t next = 0;
};
// Lists the source tree into job (creating the target folders). Returns 1 when the source could be listed.
int FIL_CopyJobInit(const char* source, const char* target, int failIfExists, FilCopyJob* job);
// Copies the next file; returns 1 while a file was handled, 0 once the listing is exhausted.
int FIL_CopyJobStep(FilCopyJob* job);

// One match of a search.
struct FilFindData {
    std::string folder;    // the folder holding the match, with a trailing "/" (empty for the current one)
    std::string name;      // the match's own name
    int isDir = 0;         // 1 for a folder
    int64_t size = 0;      // bytes
    int64_t writeTime = 0; // last write, seconds since 1970 (UTC)
};
// A name-pattern search ("*" and "?", case ignored; "*.*" matches every name), depth first through the
// subfolders when asked.
struct FilFind {
    std::string pattern;
    int withSubdirs = 0;
    struct Level {
        std::string folder;               // as in FilFindData::folder
        std::vector<FilFindData> entries; // the folder's entries in listing order
        size_t next = 0;
    };
    std::vector<Level> levels;
    FilFindData data;
};
// Starts a search for "folder/pattern" (a bare pattern searches the current folder). Returns 1 (a missing
// folder simply has no matches), or 0 for a null or refused name.
int FIL_FindInit(const char* pathWithPattern, int withSubdirs, FilFind* find);
// The next match in find->data: returns 1, or 0 when there are no more.
int FIL_FindNext(FilFind* find);
// 1 when name matches pattern ("*", "?", case ignored; "*.*" matches every name).
int FIL_MatchPattern(const char* pattern, const char* name);

// ---- file dialogs ---------------------------------------------------------------------------------

// Sets the dialogs' initial folder (cut at the file name when cutFileName is set) and default extension.
void FIL_SetDialogDir(const char* path, int cutFileName);
void FIL_SetDialogExt(const char* ext);
const char* FIL_GetDialogDir();
const char* FIL_GetDialogExt();
// Keep the initial folder and extension as "defdir" and "defext" under "SoftWare\<keyName>".
void FIL_LoadDialogDirs(const char* keyName);
void FIL_SaveDialogDirs(const char* keyName);
// No initial folder, extension or chosen path, as at start.
SYS_TEST_RESET(SYS_RESET_DATAFILES, FIL_ResetDialogsForTests);
// The host's open and save dialogs; the chosen path, or nullptr. The filter holds pairs of
// (description, patterns) separated by "|" (e.g. "Scripts|*.sdt|All|*.*").
const char* FIL_ChooseOpenFile(uintptr_t owner, const char* filter);
const char* FIL_ChooseSaveFile(uintptr_t owner, const char* filter);
// The host's folder dialog with path preselected; 1 and the chosen folder in path, else 0.
int FIL_ChooseFolder(uintptr_t owner, std::string& path);

// Whole-file access for the game's data, with archive fallback, and the path routines it resolves names with.
//
// Names are resolved against a cached current directory (the game's folder, captured when the application
// instance starts). '\' and '/' are both separators and results use '/'. A path that is UTF-8 (the file
// system's names) never has a separator or a dot inside a character; any other path is read as the game's
// Shift-JIS, whose double-byte characters are units, so a trail byte 0x5C is never taken for a separator.
//
// A file missing on disk is looked up in the archive named after each enclosing folder, innermost first, up
// to the root: "tex/a.cz2" is entry "a.cz2" of "tex.ar2", then "tex\a.cz2" of the archive beside the game
// folder. Only archives are read outside the game folder; writes go to disk, whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "minigame/framework/archive.h"

// ---- paths ----

// The cached current directory, with a trailing '/'; captured first when the cache is empty.
std::string GetCurrentDirectoryPath();
// Captures the process's current directory into the cache.
void RefreshCurrentDirectory();
// Stores a path in the cache: one '"' is taken off each end; a folder gets a trailing '/', a file is cut to
// its folder, and a path that names neither is kept as given. An empty path leaves the cache empty.
void SetCurrentDirectoryPath(const std::string& path);
// Adds RefreshCurrentDirectory to the application instance's start-up hooks, once.
void RegisterCurrentDirectoryRefresh();

// Goes up one level in place: "/a/b/" and "/a/b.txt" become "/a/", a name without separator gets one
// appended. Returns 1 when the path is empty or nothing can be removed ("/" stays; so does the server part of
// a path that begins with two separators, "//server/share/"), else 0.
int ToParentDirectory(std::string& path);
// The part after the last separator (the whole path when there is none).
std::string GetFileNamePart(const std::string& path);
// The file name's part after its last '.', "" when it has none.
std::string GetExtensionPart(const std::string& path);
// The absolute form of a path. One that begins with '/' or with two separators is kept; any other resolves
// below the current directory after its leading "../" (up one level, never past the root), "./" and single
// separators are taken off; so "\data\x" lies below the current directory. Every '\' becomes '/'.
std::string CanonicalizePath(const std::string& path);

// ---- files ----

class CFile {
  public:
    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Clear, then Load into the object's own buffer; what Load returns.
    virtual int Open(const std::string& name);
    virtual std::string GetName() const;
    virtual std::string GetFileName() const;
    virtual std::string GetExtension() const;
    // The first byte, null when the buffer is empty.
    virtual uint8_t* GetData();
    virtual size_t GetSize() const;
    // Writes exactly count bytes from data, or with (null, 0) the whole buffer; a pointer without a count or
    // a count without a pointer fails at once. 0 or -1.
    virtual int Save(const std::string& name, const void* data = nullptr, size_t count = 0);
    // Sets the text flag, frees the buffer and empties the name.
    virtual void Clear();
    // With the text flag set, every CR and LF byte of the buffer becomes 0. -1 when the buffer is empty.
    virtual int TerminateLines();
    // Hands the archive reader used for the fallback to the file object, which deletes the old one. -1 for
    // null.
    virtual int SetArchive(CArchiveReader* archive);

    // Reads the named file whole into out (the object's buffer when null): from disk when it is there,
    // else from the archives of its enclosing folders inside the game folder (none for a path with a "." or
    // ".." component). 0 or -1. A sound file (".ogg", ".wav") over 64 MiB and any other file over 16 MiB is
    // refused with a debug line and not read; a sound read on a framework thread that has been asked to stop
    // gives up between its 1 MiB pieces.
    int Load(const std::string& name, std::vector<uint8_t>* out = nullptr);

  protected:
    std::vector<uint8_t> buffer_;
    std::string name_;
    bool textFlag_ = true;

  private:
    int LoadFromArchives(const std::string& path, std::vector<uint8_t>& out);

    std::unique_ptr<CArchiveReader> archive_;
};

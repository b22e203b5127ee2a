// Resource archives ("KCAP"): an 8-byte header (magic, entry count), n 36-byte entries (packed flag,
// name[24], offset, size), then the members' data, stored as they are or packed with LZSS (two header
// words: total length, unpacked size; then the stream over a space-filled ring).
//
// The byte-level functions (header, entries, name comparison, member unpacking) work on memory, so the
// file operations and the fuzz targets share them. Every archive is opened through the platform's resolver
// in its confined mode and read with positioned reads; nothing stays open between calls except a stream.
// An archive's directory is read once and kept (by file, checked against its size and last-write time each
// time the archive is opened), so finding a member is one probe of a table of folded names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/shell/datafiles/fil.h"
#include "platform/system/files.h"

constexpr uint32_t kKcapMagic = 0x5041434B; // "KCAP" read as a little-endian word
constexpr size_t kKcapHeaderSize = 8;
constexpr size_t kKcapEntrySize = 36;
constexpr size_t kKcapNameSize = 24;

struct KcapHeader {
    uint32_t magic = 0;
    uint32_t count = 0;
};

struct KcapEntry {
    uint32_t packed = 0;                // 0 stored, else packed
    char name[kKcapNameSize + 1] = {0}; // as stored (24 bytes), with a terminator of our own
    uint32_t offset = 0;                // from the start of the archive
    uint32_t size = 0;                  // bytes as stored
};

// An open stream: the member's entry and the read position from the member's start. For a loose file every
// entry field is 0 but the size, which is the file size.
struct KcapStream {
    KcapEntry entry;
    uint32_t position = 0;
};

// ---- bytes ------------------------------------------------------------------------------------------

void FIL_KcapReadHeader(const uint8_t* p, KcapHeader* h);
void FIL_KcapWriteHeader(uint8_t* p, const KcapHeader& h);
void FIL_KcapReadEntry(const uint8_t* p, KcapEntry* e);
void FIL_KcapWriteEntry(uint8_t* p, const KcapEntry& e);

// Whether a file of fileSize bytes starting with these 8 bytes is a resource archive: the magic, and a
// directory that fits in the file.
bool FIL_KcapIsArchive(const KcapHeader& h, uint64_t fileSize);

// Member-name equality as the archives were made: ASCII letters fold, other bytes compare exactly, and the
// byte after a double-byte lead byte (code page 936) never folds. At most 24 bytes of stored are read.
bool FIL_KcapNameEquals(const char* stored, const char* name);

// Index of the first entry of a directory (count entries of 36 bytes) named name, or -1.
int FIL_KcapFindInDirectory(const uint8_t* dir, uint32_t count, const char* name);

// Turns a member's stored bytes (what the archive holds of it: at most its size) into its contents. A
// stored member is copied. A packed one is decoded into a zero-filled buffer of its unpacked size; one too
// short for its header or announcing a size FIL_LzssMemberAffordable refuses is refused (the long warning
// naming the member, 0) before anything is allocated; a stream producing a different count, fewer bytes or
// more, gives the same warning and still returns the buffer, counting what it produced but at most the
// unpacked size.
// Returns the size (0: nothing).
int FIL_KcapUnpackMember(const KcapEntry& e, const uint8_t* stored, size_t storedLen, FilBuffer& out);

// FIL_KcapFind and FIL_KcapLoad on an archive image held in memory.
int FIL_KcapFindInImage(const uint8_t* image, size_t n, const char* name);
int FIL_KcapLoadFromImage(const uint8_t* image, size_t n, const char* name, FilBuffer& out);

// ---- archive files ----------------------------------------------------------------------------------

// 1 + the index of the first entry named name; 0 when the archive is missing, not a resource archive or
// lacks the member.
int FIL_KcapFind(const char* archive, const char* name);
// Loads one member (unpacked when packed); the size, 0 when missing as for FIL_KcapFind.
int FIL_KcapLoad(const char* archive, const char* name, FilBuffer& out);

// A stream's file: none (not open) or an open read-only file read with positioned reads.
using KcapHandle = plat::ReadOnlyFile;

// Opens the loose file "dir\name", else the member name of "dir.pak" (its stored bytes, packed or not).
// The handle is closed first; it stays none when nothing is found or the size is 0.
KcapStream FIL_KcapOpenStream(const char* dir, const char* name, KcapHandle& handle);
// Reads at most n bytes from the stream's position (never past the member's end); the handle is closed
// when nothing was read or the end is reached. Returns the bytes read.
int FIL_KcapReadStream(KcapHandle& handle, KcapStream& stream, void* buf, int n);
// Sets the read position (anywhere; reads at or past the end give 0). Returns 0.
int FIL_KcapSeekStream(KcapHandle& handle, KcapStream& stream, uint32_t position);
void FIL_KcapCloseStream(KcapHandle& handle);

// Debug listing of "dir.pak": every member is loaded once through FIL_LoadData and its name printed.
int FIL_KcapListAll(const char* dir);
// No archive directory kept, as at start.
SYS_TEST_RESET(SYS_RESET_DATAFILES + 2, FIL_ResetKcapForTests);

// The warning for a member whose contents are damaged (format: one "%s", the member name).
extern const char kKcapDamagedText[];

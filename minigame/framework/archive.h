// Readers of the archives that stand in for missing folders: an archive "<folder>.ar2" holds the files of the
// folder, so a folder such as tex can be shipped as one file tex.ar2 in its place.
//
// An "ar2" file (little-endian): the magic "ar20", an int32 entry count greater than 0, the directory and
// then the data area. A directory entry is a uint8 name length n, the n name bytes each XOR-ed with n, and a
// 12-byte record {uint32 offset from the data area's start, uint32 size, uint8 key start, 3 ignored bytes}.
// Names are stored in lower case with '\' between folder names. A member's bytes are scrambled with the key
// table (archive_key.h) from its key start on.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/system/files.h"

class CArchiveReader {
  public:
    virtual std::string GetExtension() const = 0;
    // 0 when the archive is open, -1 otherwise.
    virtual int Open(const std::string& path) = 0;
    // Reads the named member into dest (GetSize bytes); the bytes read, 0 when it cannot be read.
    virtual uint32_t Read(const std::string& name, void* dest) = 0;
    // The named member's size; 0 when the archive is closed or the member absent.
    virtual uint32_t GetSize(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual ~CArchiveReader() = default;
};

struct ArchiveEntry {
    uint32_t offset = 0; // from the data area's start
    uint32_t size = 0;
    uint8_t keyStart = 0;
};

class CArchive : public CArchiveReader {
  public:
    CArchive() = default;
    ~CArchive() override;
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    std::string GetExtension() const override { return "ar2"; }
    // Reads the whole directory. A wrong magic, a count of 0 or less, or a directory that ends early fails; a
    // failed open may leave part of the directory until Close. A repeated name keeps its first record.
    int Open(const std::string& path) override;
    // A member whose bytes pass the end of the archive, or of size 0, counts as absent.
    uint32_t Read(const std::string& name, void* dest) override;
    uint32_t GetSize(const std::string& name) override;
    void Close() override;

    bool IsOpen() const { return file_.IsOpen(); }
    // The directory as read, by stored name.
    const std::map<std::string, ArchiveEntry>& GetDirectory() const { return directory_; }
    uint64_t GetDataStart() const { return dataStart_; }

    // The form every lookup compares: ASCII letters in lower case, '/' turned into '\'. Other bytes stay as
    // they are, and so does every Shift-JIS double-byte character (a lead byte 0x81-0x9F or 0xE0-0xFC and the
    // trail byte after it, which may look like a capital).
    static void NormalizeName(std::string& name);

  private:
    // The member's record when it is present and lies wholly inside the archive.
    const ArchiveEntry* Find(std::string name) const;

    plat::ReadOnlyFile file_;
    std::map<std::string, ArchiveEntry> directory_;
    uint64_t dataStart_ = 0;
};

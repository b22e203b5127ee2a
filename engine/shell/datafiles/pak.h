// Sound archives ("bgm.PAK", "voice.PAK", "se.PAK"): an 8-byte header (the second word is the entry
// count), n 40-byte entries sorted by PakNameCompare (name[31] stored bitwise inverted, packed flag[1],
// size, offset), then the members, stored or packed (uint32 unpacked size, then an LZSS stream over a
// zero-filled ring).
//
// Archives stay open from Open to CloseAll with their directories in memory. The sound manager reads from
// the window thread and from its streaming threads at once: every read is a positioned read from the
// stream's own position, the directory is read-only after Open, and a per-volume lock guards the stream
// slots (held only to copy or update a slot, never across a read). Open, CloseAll and the destructor must
// not run while other threads use the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/shell/datafiles/fil.h"
#include "platform/system/files.h"

constexpr size_t kPakHeaderSize = 8;
constexpr size_t kPakEntrySize = 40;
constexpr size_t kPakNameSize = 31;

// Status values of the stream and extract operations.
constexpr uint16_t PAK_OK = 0;
constexpr uint16_t PAK_CANNOT_CREATE = 0x100;
constexpr uint16_t PAK_NO_SUCH = 0x101;
constexpr uint16_t PAK_CANNOT_SEEK = 0x102;

struct PakEntry {
    char name[kPakNameSize + 1] = {0}; // restored, always ending with a zero
    uint8_t packed = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// Reads a 40-byte entry, restoring at most the 31 name bytes (up to the first that becomes zero).
void PAK_ReadEntry(const uint8_t* p, PakEntry* e);

// One read stream: entry index (-1 marks a free slot) and the absolute read position in the archive file.
struct PakStream {
    int entry = -1;
    uint32_t position = 0;
};

// One opened archive. Copies share the open file and the slot lock.
struct PakVolume {
    std::shared_ptr<plat::ReadOnlyFile> file;
    int count = 0;
    char name[24] = {0};
    std::vector<PakEntry> dir;
    std::vector<PakStream> streams;
    int streamCount = 0;
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();

    PakVolume() = default;
    PakVolume(const PakVolume&) = default;
    PakVolume& operator=(const PakVolume&) = default;
    ~PakVolume() = default;
};

// Name order of the directories: over the shorter length, unsigned bytes with 'A'..'Z' as 'a'..'z'; the first
// difference, else the difference of the lengths.
int PakNameCompare(const char* a, const char* b);

// Number of PakNameCompare calls made by PakArchive::Find so far (for tests of the bisection).
uint64_t PakFindComparisons();
// The count of comparisons back to 0.
SYS_TEST_RESET(SYS_RESET_DATAFILES + 3, FIL_ResetPakForTests);

class PakArchive {
  public:
    PakArchive();
    ~PakArchive();
    PakArchive(const PakArchive&) = delete;
    PakArchive& operator=(const PakArchive&) = delete;

    // Opens "name.PAK". index -1 appends; an index below the count replaces that volume; a higher index puts
    // the volume there, the gap filled with empty volumes. Returns the index, -1 when the file cannot be
    // opened or its directory does not fit in it.
    int Open(const char* name, int index = -1);
    int VolumeCount() const { return int(volumes_.size()); }

    // Bisection over the sorted directory; -1 when absent (with showError a message box names it).
    int Find(int volume, const char* name, int showError);
    int FindLinear(int volume, const char* name);
    const PakEntry* GetEntry(int volume, int entry) const;

    // Member buffers are one byte longer than the member and end with a zero; the size is returned.
    int LoadEntry(int volume, int entry, FilBuffer& out);
    // A loose "volume\name" (a plain, writable, visible file) is preferred to the member.
    int LoadFile(int volume, const char* name, FilBuffer& out);
    // Unpacks packed member data (the unpacked-size word, then length stream bytes) into the announced size
    // (zero where the stream ends early); 0 when the stream would give more, or the size is 0 or one
    // FIL_LzssMemberAffordable refuses.
    static int Unpack(uint32_t length, const uint8_t* data, FilBuffer& out);

    // Streams read stored members. OpenStream gives the slot index (-1: no such entry, or packed).
    int OpenStream(int volume, int entry, uint32_t* size);
    int OpenStreamByName(int volume, const char* name, uint32_t* size);
    int ReadStream(int volume, int stream, void* buf, int n);
    uint16_t SeekStream(int volume, int stream, int32_t distance, int origin);
    uint16_t CloseStream(int volume, int stream);

    uint16_t ExtractEntry(int volume, const char* name, const char* path);
    void CloseAll();
    static void Delete(PakArchive* archive);

  private:
    PakVolume* Volume(int volume);
    const PakVolume* Volume(int volume) const;

    std::vector<PakVolume> volumes_;
};

// Finds name in a whole archive image held in memory and loads it as LoadEntry does (case-insensitive
// bisection). The size, 0 when absent or damaged.
int PakFindInMemory(const char* name, const uint8_t* image, size_t imageSize, FilBuffer& out);

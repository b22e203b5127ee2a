// A thin face over vorbisfile, so the libogg and libvorbis calls stay inside the sound family: open over four
// callbacks, stream information, reading 16-bit PCM, seeking by sample and the total length. Every call
// gives vorbisfile's own result unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat::sound {

struct VorbisCallbacks {
    size_t (*read)(void* dest, size_t size, size_t count, void* source);
    int (*seek)(void* source, int64_t offset, int origin);
    int (*close)(void* source);
    long (*tell)(void* source);
};

struct VorbisInfo {
    int channels = 0;
    long rate = 0;
};

// One decoder state; closed after construction and after Clear.
class VorbisFile {
  public:
    VorbisFile();
    ~VorbisFile();
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;

    // ov_open_callbacks with no initial bytes: 0 on success, else vorbisfile's error (the state is then
    // cleared, as vorbisfile leaves it).
    int Open(void* source, const VorbisCallbacks& callbacks);
    // ov_info of a link (-1 the current one); false when there is none.
    bool Info(int link, VorbisInfo* info);
    // ov_read: bytes read, 0 at the end, negative on an error.
    long Read(char* dest, int length, int bigEndian, int wordSize, int isSigned, int* bitstream);
    int PcmSeek(int64_t sample);
    int64_t PcmTotal(int link);
    // ov_clear (runs the close callback of an open state).
    int Clear();
    // The state as all zero bytes (what vorbisfile leaves after a clear).
    void ZeroFill();
    bool IsOpen() const { return open_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    bool open_ = false;
};

} // namespace plat::sound

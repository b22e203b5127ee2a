// The sound sources: a RIFF WAVE file whose PCM is held whole, and an Ogg Vorbis source of one or two files
// (an intro and a loop) decoded from memory, either all at once for a static buffer or a piece at a time for
// a streaming one, where the intro hands over to the loop inside one fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/file.h"
#include "minigame/framework/sound_device.h"
#include "platform/sound/vorbis_file.h"

class CWaveFile : public CFile {
  public:
    CWaveFile() = default;
    explicit CWaveFile(const std::string& name) { CWaveFile::Open(name); }

    // Reads the file and keeps exactly the bytes of its "data" chunk; 0 or -1 (object cleared).
    int Open(const std::string& name) override;
    virtual bool IsStreamed() { return false; }
    // Fills dest from the source; a WAVE file has nothing to stream (-1).
    virtual int Read(void* dest, uint32_t bytes, bool loop, bool streaming);
    virtual const WAVEFORMATEX* GetFormat() { return &format_; }
    virtual uint32_t GetSampleCount();
    virtual uint32_t GetByteCount();

  protected:
    WAVEFORMATEX format_{};
};

// A read position over one stream's file bytes.
struct MemoryCursor {
    bool open = false;
    uint32_t position = 0;
    const std::vector<uint8_t>* bytes = nullptr;

    // Whole elements copied (fewer when fewer remain; 0 at or past the end).
    size_t Read(void* dest, size_t size, size_t count);
    // Origins 0 start, 1 current, 2 end; 0 or -1 (position unchanged).
    int Seek(int64_t offset, int origin);
    // 0; 9 for a closed cursor.
    int Close();
    // The position; 9 for a closed cursor.
    long Tell();
};

class COggFile;

// The data source vorbisfile is given for one stream.
struct OggStreamRef {
    COggFile* owner = nullptr;
    int32_t index = -1;
};

size_t OggReadCallback(void* dest, size_t size, size_t count, void* source);
int OggSeekCallback(void* source, int64_t offset, int origin);
int OggCloseCallback(void* source);
long OggTellCallback(void* source);

class COggFile : public CWaveFile {
  public:
    COggFile() = default;
    explicit COggFile(const std::string& name) { COggFile::Open(name); }
    ~COggFile() override;

    // Close, then the file as stream 0.
    int Open(const std::string& name) override;
    // Close, then a non-empty intro as stream 0 (an empty one starts reading in the loop) and a non-empty
    // loop as stream 1; 0 also when both are empty.
    int OpenPair(const std::string& intro, const std::string& loop);
    int OpenStream(const std::string& name, int index);
    void Close();
    bool IsStreamed() override { return true; }
    // The static fill (streaming false): PCM from the start, zeros after the end, stream rewound; 1.
    // The streaming fill: 0 while more follows; 1 when a non-looping read met the end (the rest is zeros and
    // the source is closed). A looping read passes from the intro into the loop and repeats the loop; a
    // loop that yields nothing after its rewind ends the fill as a non-looping one.
    int Read(void* dest, uint32_t bytes, bool loop, bool streaming) override;
    // Stream 0's file bytes, null when there are none.
    uint8_t* GetData() override;
    uint32_t GetSampleCount() override;
    // The PCM bytes of the stream opened last (0xFFFFFFFF when they do not fit 32 bits).
    uint32_t GetByteCount() override;

    struct Stream {
        MemoryCursor cursor;
        plat::sound::VorbisFile decoder;
        std::vector<uint8_t> bytes;
        OggStreamRef ref;
    };
    Stream& GetStream(int i) { return streams_[i & 1]; }
    bool InLoop() const { return inLoop_; }

  private:
    // ov_read into dest, at most the int range; vorbisfile's result.
    long ReadStream(int i, uint8_t* dest, uint32_t bytes);

    Stream streams_[2];
    bool inLoop_ = false;
    int64_t sampleTotal_ = 0;
};

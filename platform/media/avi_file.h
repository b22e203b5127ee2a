// AVI 1.0 files read by our own code: the main header, each stream's header ("vids", "auds", scale, rate,
// length) and format, and each stream's chunks by index (from idx1, else from a walk of the movi list).
// OpenDML extensions are not read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/files.h"

namespace plat::media {

enum AviOpenResult : int32_t {
    kAviOk = 0,
    kAviFileOpen,  // missing, refused name, no permission
    kAviFileRead,  // a short read inside the headers
    kAviNotAvi,    // not "RIFF" ... "AVI "
    kAviBadFormat, // inconsistent structure
    kAviMemory,    // an allocation failed
};

struct AviStreamHeader {
    uint32_t type = 0, handler = 0, flags = 0;
    uint16_t priority = 0, language = 0;
    uint32_t initialFrames = 0, scale = 0, rate = 0, start = 0, length = 0;
    uint32_t suggestedBufferSize = 0, quality = 0, sampleSize = 0;
    int16_t frame[4] = {0, 0, 0, 0};
};

struct AviChunkRef {
    uint64_t offset = 0; // of the chunk's data
    uint32_t size = 0;
    bool key = false;
};

struct AviStream {
    AviStreamHeader header;
    std::vector<uint8_t> format; // strf as stored
    std::vector<AviChunkRef> chunks;
};

// Bitmap header fields of a video format (the first 40 bytes of a vids strf).
struct AviBitmapHeader {
    uint32_t size = 40;
    int32_t width = 0, height = 0;
    uint16_t planes = 1, bitCount = 0;
    uint32_t compression = 0, sizeImage = 0;
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    uint32_t clrUsed = 0, clrImportant = 0;
};
bool ReadBitmapHeader(const std::vector<uint8_t>& format, AviBitmapHeader* out);

class AviFile {
  public:
    // Opens a file (a name confined to the game folder); the result tells why it failed.
    static AviOpenResult Open(const std::string& path, std::unique_ptr<AviFile>* out);
    // Parses an already open file (fuzzing and tests).
    static AviOpenResult Open(ReadOnlyFile file, std::unique_ptr<AviFile>* out);

    uint32_t MicroSecPerFrame() const { return usPerFrame_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    size_t StreamCount() const { return streams_.size(); }
    const AviStream& Stream(size_t i) const { return streams_[i]; }
    // Reads chunk n of a stream; false when there is none or it cannot be read.
    bool ReadChunk(size_t stream, uint32_t n, std::vector<uint8_t>* data) const;

  private:
    ReadOnlyFile file_;
    uint32_t usPerFrame_ = 0;
    int32_t width_ = 0, height_ = 0;
    std::vector<AviStream> streams_;
};

} // namespace plat::media

// The MPEG movie decoded to memory: demuxed with libavformat from a loose file or bytes, video decoded with
// libavcodec and converted with libswscale into B, G, R rows at the movie's size, audio decoded and resampled
// with libswresample into the mixer's format (48 kHz, 16-bit, stereo).
//
// Only MPEG containers are read (program and transport streams, elementary MPEG video), and only through
// our own reader of the file or the bytes: nothing else is opened on the movie's behalf.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::media {

// Largest movie side accepted.
constexpr int kMpegMaxSide = 4096;
// How the pictures of a width are converted (libswscale flags; the size never changes).
int MpegPictureScaleFlags(int width);

// Sends the decoding library's warnings and errors to the debug output instead of the terminal (set once
// for the process; every decoder calls it before opening).
void RouteLibraryLog();

struct MpegPicture {
    std::vector<uint8_t> bgr; // width * 3 bytes a row, top-down
    double ptsMs = 0;         // from the movie's start
    double durationMs = 0;
};

class MpegDecoder {
  public:
    MpegDecoder();
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // False when the file cannot be read, is not an MPEG movie, or has neither a decodable video stream nor
    // a decodable audio stream.
    bool OpenFile(const std::string& path);
    bool OpenMemory(std::vector<uint8_t> bytes);

    bool HasVideo() const;
    bool HasAudio() const;
    int Width() const;
    int Height() const;
    // The frame time the stream gives (its frame rate), in milliseconds.
    double FrameMs() const;
    // The movie's length as the file gives it (0 when it does not), in milliseconds, at most a day.
    double DurationMs() const;

    // The next picture in display order; false after the last.
    bool NextPicture(MpegPicture* out);
    // Appends the next stretch of decoded audio (interleaved left, right); false once the audio has ended.
    bool NextAudio(std::vector<int16_t>* pcm);
    // Audio is not wanted (nothing to play it on): its packets are dropped as they are read.
    void DropAudio();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plat::media

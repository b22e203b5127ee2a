// Movie fixtures: colour-bar pictures, MPEG-4 Part 2 video through libavcodec's encoder, AVI files through
// our own writer (BI_RGB or compressed video, an optional PCM stream), and MPEG program streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/platform/tempdir.h"

namespace tk {

// A top-down B, G, R picture of w x h: eight vertical colour bars, shifted by n bars, with n's low bits as
// a strip of black and white squares along the top (so each frame is told apart).
std::vector<uint8_t> ColourBars(int w, int h, int n);
// A flat picture of one colour.
std::vector<uint8_t> FlatPicture(int w, int h, uint8_t b, uint8_t g, uint8_t r);

struct EncodedVideo {
    std::vector<std::vector<uint8_t>> packets; // in stream (decode) order
    std::vector<bool> keys;
    std::vector<uint8_t> stream; // the packets back to back
};
// Encodes top-down B, G, R pictures as MPEG-4 Part 2 (no global header: the sequence header leads the
// first packet), with up to bframes B-frames between references. Quantiser q (2 = near lossless).
EncodedVideo EncodeMpeg4(const std::vector<std::vector<uint8_t>>& pictures, int w, int h, int fps,
                         int bframes, int q = 2);
// The same through xvidcore's own encoder as libavcodec drives it for AVI files: with B-frames the stream is
// packed, each reference travelling with the B-frame after it and an empty picture holding its place.
EncodedVideo EncodeXvid(const std::vector<std::vector<uint8_t>>& pictures, int w, int h, int fps, int bframes,
                        int q = 2);

// The pictures libavcodec's own mpeg4 decoder gives for the packets (sent one by one, then drained), as
// top-down B, G, R.
std::vector<std::vector<uint8_t>> DecodeMpeg4Reference(const EncodedVideo& video, int w, int h);
// Peak signal-to-noise ratio of two pictures of the same size in dB (99 when equal).
double PictureSnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

struct AviVideoSpec {
    int width = 0, height = 0;
    int bits = 24;            // BI_RGB bits (8, 16, 24, 32) or the compressed stream's
    uint32_t compression = 0; // 0 BI_RGB, else a FourCC (e.g. "FMP4")
    uint32_t handler = 0;     // strh's handler FourCC
    bool topDown = false;     // BI_RGB: a negative height
    uint32_t scale = 1, rate = 15;
    std::vector<std::vector<uint8_t>> frames; // chunk data as stored
    std::vector<bool> keys;                   // empty: every frame a key frame
    std::vector<uint8_t> palette;             // 8 bits: 256 x B, G, R, 0
    bool index = true;                        // write idx1
};
struct AviAudioSpec {
    int channels = 1, rate = 22050, bits = 16;
    std::vector<uint8_t> pcm;
    bool first = false; // the audio stream before the video
};
uint32_t FourCC(const char* four);
// The stored rows of a BI_RGB frame from gap-free top-down pixels (bpp bytes each): rows padded to four
// bytes, bottom-up unless topDown.
std::vector<uint8_t> DibRows(const uint8_t* pixels, int w, int h, int bpp, bool topDown);
// A whole AVI 1.0 file: hdrl (avih, one strl per stream), movi with one chunk per frame, idx1.
std::vector<uint8_t> BuildAvi(const AviVideoSpec& video, const AviAudioSpec* audio = nullptr);
// The MPEG-4 movie as the full-window player reads it: one "FMP4" stream of the encoded packets.
std::vector<uint8_t> BuildMpeg4Avi(const EncodedVideo& video, int w, int h, int fps);

struct MpegMovieSpec {
    int width = 0, height = 0;
    int fps = 24;                               // one of MPEG-1's frame rates (24, 25, 30, ...)
    std::vector<std::vector<uint8_t>> pictures; // top-down B, G, R; empty: no video stream
    int bframes = 0;
    int q = 2;
    std::vector<int16_t> audio; // interleaved; empty: no audio stream
    int audioRate = 44100, audioChannels = 1;
};
// An MPEG program stream through libavformat: mpeg1video pictures and mp2 sound, interleaved by time.
std::vector<uint8_t> BuildMpegProgramStream(const MpegMovieSpec& spec);
// A sine tone of the given samples per second and channels, interleaved.
std::vector<int16_t> MovieToneSamples(double hz, double seconds, int rate, int channels,
                                      int amplitude = 12000);

} // namespace tk

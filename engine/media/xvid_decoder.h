// One MPEG-4 decoder over a caller-owned input buffer that holds a slice of a movie file.
//
// Each Decode writes one picture in the caller's colour space, tells the caller when the buffer must be
// topped up (result 2: the unread tail was moved to the front; read buffer size - tail new bytes behind it
// and pass their count as the next call's length), and drains the decoder once the data is used up.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/mpeg4_decoder.h"

class XvidDecoder {
  public:
    XvidDecoder() = default;
    ~XvidDecoder() { Close(); }
    XvidDecoder(const XvidDecoder&) = delete;
    XvidDecoder& operator=(const XvidDecoder&) = delete;

    // Makes a decoder instance for width x height (each 1..4096) writing colour space csp; the next Decode
    // binds its buffer. 1, or 0 when the sizes are refused or the instance cannot be made.
    int32_t Open(int32_t width, int32_t height, int32_t csp);
    // 0 at the end (or without an instance), 1 a picture was written, 2 a picture was written and the
    // buffer must be refilled (*tail: the bytes moved to its front).
    int32_t Decode(uint8_t* buffer, int32_t length, int32_t* tail, uint8_t* pixels, int32_t stride);
    // While on, pictures are decoded and counted but nothing is written.
    void SetSkip(int32_t on) { skip = on ? 1 : 0; }
    // Destroys the instance, if any.
    void Close() { handle.reset(); }

    // The fixed code this wrapper answers to its host (nothing asks for it yet).
    static int32_t HostCode() { return 260; }
    // Decodes one frame of bits (length bytes) into picture, rows of width pixels in the open colour space.
    // The library's result: bytes used, or negative; 0 without an instance.
    int32_t DecodeSingle(const uint8_t* bits, int32_t length, uint8_t* picture);

    uint8_t* start = nullptr;   // the caller's input buffer
    uint8_t* readPos = nullptr; // next byte to decode
    uint8_t* output = nullptr;  // the caller's pixels for the current call
    std::unique_ptr<plat::media::Mpeg4Decoder> handle;
    int32_t width = 0;
    int32_t height = 0;
    int32_t csp = 0;
    int32_t bufferSize = 0; // width x height x 2
    int32_t consumed = 0;
    int32_t remaining = 0;
    int32_t pictures = 0;
    int32_t bind = 0;          // the next Decode takes its buffer
    int32_t refillPending = 0; // the next Decode adds its length to the bytes remaining
    int32_t skip = 0;
    int32_t flush = 0;  // the input is used up; the decoder is drained
    int32_t packed = 0; // the stream's headers mark a packed bitstream
};

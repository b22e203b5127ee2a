// Ogg Vorbis to 16-bit PCM over libogg and libvorbis's low-level synthesis calls, fed in pieces of at most
// 4096 bytes.
//
// Decode answers 1 (more data wanted), 0 (end of data) or -1 (error). A member ends with this sequence: the
// end-of-stream page is decoded (1), the next call resets to a new logical stream (1), and the first call
// after that which finds no page in fewer than 4096 bytes gives 0. The decoder is then ready for the same
// member again or for the next one. PCM that does not fit into the caller's output waits in an overflow
// buffer (at most 16 MiB; anything beyond is dropped) and is handed out first on the next call.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <vector>

#include "platform/sound/sound.h"

constexpr uint32_t kOggOverflowStep = 1u << 20;
constexpr uint32_t kOggOverflowMax = 16u << 20;

class OggDecoder {
  public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    void Init();
    void Clear();
    // The output format of the first page's identification header; 1 or 0. Decoding still starts afresh.
    int ReadFormat(plat::sound::WaveFormat* format, const uint8_t* data, int length);
    int Decode(const uint8_t* data, int length, uint8_t* out, int capacity, int* written);

    int HeaderPhase() const { return phase_; }
    uint32_t OverflowBytes() const { return uint32_t(overflow_.size()); }

  private:
    void Feed(const uint8_t* data, int length);
    void ClearStreamStates();
    // Moves one chunk of PCM to the output or, once one did not fit, to the overflow buffer.
    void Emit(const uint8_t* pcm, int bytes, uint8_t* out, int capacity, int* written);

    int16_t staging_[4096];
    int blockSamples_ = 0;
    int eos_ = 0;
    ogg_sync_state sync_;
    ogg_stream_state stream_;
    ogg_page page_;
    ogg_packet packet_;
    vorbis_info info_;
    vorbis_comment comment_;
    vorbis_dsp_state dsp_;
    vorbis_block block_;
    bool streamLive_ = false; // stream, info and comment initialised
    bool dspLive_ = false;    // dsp and block initialised
    plat::sound::WaveFormat format_;
    bool formatKnown_ = false;
    int phase_ = 0;
    int headers_ = 0;
    bool spilling_ = false;
    std::vector<uint8_t> overflow_;
};

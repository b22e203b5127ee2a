/*
 * Turns pieces of an Ogg Vorbis stream into interleaved 16-bit PCM. Decode is a state machine on
 * phase_: 0 looks for the identification header, 1 reads the two headers after it, 2 synthesizes
 * samples, and a set eos_ sends it back to 0. In phases 1 and 2 a call first works through the
 * pages already in sync_ and adds its own piece last, so output lags input by a call. Emit shares
 * the PCM between the caller's buffer and overflow_, which is emptied first on the next call to
 * keep the order.
 */
#include "platform/sound/ogg_decoder.h"

#include <algorithm>
#include <cstring>

#include <string>

#include "platform/system/debug.h"

namespace {

int16_t ToSample(float f) {
    // The tests come before the cast because converting NaN or an out-of-range float to an integer
    // is undefined. 0.5 gives 16383.5 and so 16383; 1.0 gives 32767 and -1.0 gives -32767.
    float v = f * 32767.0f;
    if (!(v == v)) return 0; // NaN
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(int32_t(v)); // truncated toward zero
}

} // namespace

OggDecoder::OggDecoder() {
    std::memset(&sync_, 0, sizeof sync_);
    Init();
}

OggDecoder::~OggDecoder() {
    Clear();
    // Clear leaves sync_ initialised for more data, so it is cleared once more here.
    ogg_sync_clear(&sync_);
}

void OggDecoder::Init() {
    std::memset(staging_, 0, sizeof staging_);
    blockSamples_ = 0;
    eos_ = 0;
    ogg_sync_init(&sync_);
    std::memset(&page_, 0, sizeof page_);
    std::memset(&packet_, 0, sizeof packet_);
    formatKnown_ = false;
    phase_ = 0;
    headers_ = 0;
    spilling_ = false;
}

void OggDecoder::ClearStreamStates() {
    // Synthesis state goes first because dsp_ points to info_. The two flags make a repeated call,
    // or one before any header was read, do nothing.
    if (dspLive_) {
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        dspLive_ = false;
    }
    if (streamLive_) {
        ogg_stream_clear(&stream_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        streamLive_ = false;
    }
}

void OggDecoder::Clear() {
    ClearStreamStates();
    ogg_sync_clear(&sync_);
    eos_ = 0;
    formatKnown_ = false;
    phase_ = 0;
    headers_ = 0;
    spilling_ = false;
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<uint8_t>().swap(overflow_);
    // Ready for the next data at once.
    ogg_sync_init(&sync_);
}

void OggDecoder::Feed(const uint8_t* data, int length) {
    if (!data || length <= 0) return;
    char* buf = ogg_sync_buffer(&sync_, length);
    if (!buf) return;
    std::memcpy(buf, data, size_t(length));
    // Copied bytes count as stream data only from this call on.
    ogg_sync_wrote(&sync_, length);
}

int OggDecoder::ReadFormat(plat::sound::WaveFormat* format, const uint8_t* data, int length) {
    if (!format) return 0;
    if (formatKnown_) {
        *format = format_;
        return 1;
    }
    // A local sync state keeps the probe apart from sync_ and phase_, so the same bytes must still
    // be passed to Decode.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    int ok = 0;
    if (data && length > 0) {
        char* buf = ogg_sync_buffer(&sync, length);
        std::memcpy(buf, data, size_t(length));
        ogg_sync_wrote(&sync, length);
    }
    ogg_page page;
    int r;
    // Negative means bytes were skipped in search of a page start, so try again; 0 means no whole
    // page.
    while ((r = ogg_sync_pageout(&sync, &page)) < 0) {
    }
    if (r == 1) {
        ogg_stream_state stream;
        vorbis_info info;
        vorbis_comment comment;
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        ogg_packet packet;
        if (ogg_stream_pagein(&stream, &page) == 0 && ogg_stream_packetout(&stream, &packet) == 1 &&
            vorbis_synthesis_headerin(&info, &comment, &packet) == 0 && info.channels > 0 &&
            info.channels < 0x8000 && info.rate > 0) {
            const uint16_t channels = uint16_t(info.channels);
            format->formatTag = plat::sound::kFormatPcm;
            format->channels = channels;
            format->samplesPerSec = uint32_t(info.rate);
            format->bitsPerSample = 16;
            // The channel limit above keeps this within 16 bits: 32767 channels would give 65534.
            format->blockAlign = uint16_t(2 * channels);
            format->avgBytesPerSec = uint32_t(uint64_t(format->blockAlign) * uint64_t(info.rate));
            ok = 1;
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        ogg_stream_clear(&stream);
    }
    ogg_sync_clear(&sync);
    return ok;
}

void OggDecoder::Emit(const uint8_t* pcm, int bytes, uint8_t* out, int capacity, int* written) {
    // A chunk goes out whole or not at all. With capacity 4096 and 3000 written, a chunk of 2000
    // spills, and a following one of 500 must spill too although it would fit, or it would be
    // heard too early.
    if (!spilling_ && out && *written + bytes <= capacity) {
        std::memcpy(out + *written, pcm, size_t(bytes));
        *written += bytes;
        return;
    }
    spilling_ = true;
    // Cannot wrap below zero, since each insert is cut to the room left.
    size_t room = kOggOverflowMax - overflow_.size();
    size_t take = std::min(room, size_t(bytes));
    if (take < size_t(bytes))
        plat::DebugOutput("OggDecoder: overflow full, " + std::to_string(bytes - take) + " bytes dropped\n");
    if (take == 0) return;
    if (overflow_.capacity() < overflow_.size() + take) {
        // Grows in steps of 1 MiB, capped at the maximum.
        size_t cap = std::max<size_t>(overflow_.capacity(), kOggOverflowStep);
        while (cap < overflow_.size() + take) cap += kOggOverflowStep;
        overflow_.reserve(std::min<size_t>(cap, kOggOverflowMax));
    }
    overflow_.insert(overflow_.end(), pcm, pcm + take);
}

int OggDecoder::Decode(const uint8_t* data, int length, uint8_t* out, int capacity, int* written) {
    int dummy = 0;
    if (!written) written = &dummy;
    *written = 0;
    if (length < 0) length = 0;
    if (capacity < 0) capacity = 0;
    spilling_ = false;
    if (!overflow_.empty()) {
        // With 10000 bytes waiting and a capacity of 4096, successive calls hand out 4096, 4096
        // and 1808.
        size_t take = std::min(overflow_.size(), size_t(out ? capacity : 0));
        if (take) std::memcpy(out, overflow_.data(), take);
        *written = int(take);
        overflow_.erase(overflow_.begin(), overflow_.begin() + std::ptrdiff_t(take));
        if (overflow_.empty())
            std::vector<uint8_t>().swap(overflow_);
        else
            spilling_ = true; // later PCM must queue behind what is still waiting
        // A call without input that found PCM waiting only drains. Going on would take the empty
        // input as the end of the stream.
        if (length == 0) return 1;
    }

    if (phase_ == 0) {
        Feed(data, length);
        int r;
        while ((r = ogg_sync_pageout(&sync_, &page_)) < 0) {
        }
        if (r != 1) {
            // No page in a full piece is an error; in a shorter one it is the end of the data, and
            // Clear readies the decoder for the next.
            if (length >= 4096) return -1;
            Clear();
            return 0;
        }
        ogg_stream_init(&stream_, ogg_page_serialno(&page_));
        vorbis_info_init(&info_);
        vorbis_comment_init(&comment_);
        streamLive_ = true;
        if (ogg_stream_pagein(&stream_, &page_) != 0 || ogg_stream_packetout(&stream_, &packet_) != 1 ||
            vorbis_synthesis_headerin(&info_, &comment_, &packet_) != 0 || info_.channels < 1 ||
            info_.channels > 255 || info_.rate <= 0) {
            ClearStreamStates();
            return -1;
        }
        const uint16_t channels = uint16_t(info_.channels);
        format_.formatTag = plat::sound::kFormatPcm;
        format_.channels = channels;
        format_.samplesPerSec = uint32_t(info_.rate);
        format_.bitsPerSample = 16;
        format_.blockAlign = uint16_t(2 * channels);
        format_.avgBytesPerSec = uint32_t(uint64_t(format_.blockAlign) * uint64_t(info_.rate));
        formatKnown_ = true;
        phase_ = 1;
        // Vorbis has three header packets. The first was read above, so this counts the other two.
        headers_ = 0;
        return 1;
    }

    if (phase_ == 1) {
        while (headers_ < 2) {
            int r = ogg_stream_packetout(&stream_, &packet_);
            // A gap among the headers is fatal, unlike one in the audio, which is skipped.
            if (r < 0) return -1;
            if (r == 1) {
                if (vorbis_synthesis_headerin(&info_, &comment_, &packet_) != 0) return -1;
                ++headers_;
                continue;
            }
            int p = ogg_sync_pageout(&sync_, &page_);
            if (p < 0) continue;
            if (p == 0) break;
            ogg_stream_pagein(&stream_, &page_);
        }
        Feed(data, length);
        // Empty input with headers still missing means they will not come.
        if (headers_ < 2) return length == 0 ? -1 : 1;
        phase_ = 2;
        // Frames per chunk, so that a chunk fits staging_: 2048 for stereo, 682 for six channels
        // (4092 samples).
        blockSamples_ = 4096 / info_.channels;
        vorbis_synthesis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        dspLive_ = true;
        return 1;
    }

    // Decoding.
    if (eos_) {
        // This call only resets and queues its data. Bytes already in sync_ stay for the next
        // logical stream.
        ClearStreamStates();
        eos_ = 0;
        phase_ = 0;
        headers_ = 0;
        Feed(data, length);
        return 1;
    }
    const int channels = info_.channels;
    for (;;) {
        int r = ogg_sync_pageout(&sync_, &page_);
        if (r == 0) break;
        if (r < 0) continue; // a hole
        ogg_stream_pagein(&stream_, &page_);
        for (;;) {
            int q = ogg_stream_packetout(&stream_, &packet_);
            if (q == 0) break;
            if (q < 0) continue;
            if (vorbis_synthesis(&block_, &packet_) == 0) vorbis_synthesis_blockin(&dsp_, &block_);
            float** pcm;
            int n;
            while ((n = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) {
                // 4096 stereo frames go out as two chunks of 2048. Each is reported to
                // vorbis_synthesis_read, without which pcmout would return the same samples again.
                const int chunk = std::min(n, blockSamples_);
                for (int c = 0; c < channels; ++c) {
                    const float* src = pcm[c];
                    for (int i = 0; i < chunk; ++i) staging_[i * channels + c] = ToSample(src[i]);
                }
                Emit(reinterpret_cast<const uint8_t*>(staging_), chunk * channels * 2, out, capacity,
                     written);
                vorbis_synthesis_read(&dsp_, chunk);
            }
        }
        if (ogg_page_eos(&page_)) eos_ = 1;
    }
    Feed(data, length);
    // Empty input also ends a stream that has no end-of-stream page.
    if (length == 0) eos_ = 1;
    return 1;
}

// Our WAVE decoders against libavcodec's decoders on the same blocks: every sample must be equal.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <random>
#include <vector>

#include "platform/media/waveconv.h"

namespace {

using namespace plat::media;

// Decodes whole blocks with libavcodec into interleaved 16-bit samples.
std::vector<int16_t> Reference(AVCodecID id, const WaveFormatEx& f, const std::vector<uint8_t>& data,
                               int packetBytes) {
    // The log level is global to the process, so this quiets libavcodec for later tests as well.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(id);
    EXPECT_NE(nullptr, codec);
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and an empty result returned.
    if (!codec) return {};
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // There is no container to supply the stream's parameters, so they are all set by hand, and
    // before avcodec_open2, which reads them.
    av_channel_layout_default(&ctx->ch_layout, f.channels);
    ctx->sample_rate = static_cast<int>(f.samplesPerSec);
    ctx->block_align = f.blockAlign;
    ctx->bits_per_coded_sample = f.bitsPerSample;
    if (!f.extra.empty()) {
        // The context takes ownership and releases the buffer with av_free, so it must come from
        // libavutil's allocator. The zeroed padding is required because decoders may read a little
        // past the end.
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(f.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, f.extra.data(), f.extra.size());
        ctx->extradata_size = static_cast<int>(f.extra.size());
    }
    std::vector<int16_t> out;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // A tail shorter than a packet is left out, as Ours leaves out an incomplete block.
        for (size_t at = 0; at + packetBytes <= data.size(); at += packetBytes) {
            av_new_packet(pkt, packetBytes);
            std::memcpy(pkt->data, data.data() + at, packetBytes);
            avcodec_send_packet(ctx, pkt);
            // Sending keeps its own reference to the data, so ours can be dropped at once and the
            // packet used again.
            av_packet_unref(pkt);
            // All frames of a packet are taken before the next is sent; a decoder with output
            // waiting may refuse more input.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Planar frames hold one array per channel and packed frames a single interleaved
                // one; both are brought to interleaved order here. The casts rely on the decoder
                // giving 16-bit samples.
                const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
                for (int i = 0; i < frame->nb_samples; ++i)
                    for (int c = 0; c < f.channels; ++c)
                        out.push_back(
                            planar ? reinterpret_cast<int16_t*>(frame->extended_data[c])[i]
                                   : reinterpret_cast<int16_t*>(frame->extended_data[0])[i * f.channels + c]);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    } else {
        ADD_FAILURE() << "libavcodec refused the format";
    }
    avcodec_free_context(&ctx);
    return out;
}

// Converts everything in one call that is not marked final. The buffer has exactly the predicted
// size, so the checks on used and made also prove that OutputSize and SourceSize agree with what
// Convert does.
std::vector<int16_t> Ours(const WaveFormatEx& f, const std::vector<uint8_t>& data) {
    WaveFormatEx pcm;
    EXPECT_TRUE(SuggestPcm(f, &pcm));
    auto conv = WaveConverter::Open(f, pcm);
    EXPECT_TRUE(conv);
    if (!conv) return {};
    std::vector<uint8_t> out(conv->OutputSize(static_cast<uint32_t>(data.size())));
    size_t used = 0, made = 0;
    EXPECT_TRUE(conv->Convert(data.data(), data.size(), out.data(), out.size(), false, &used, &made));
    EXPECT_EQ(data.size() - data.size() % f.blockAlign, used);
    EXPECT_EQ(out.size(), made);
    EXPECT_EQ(used, conv->SourceSize(static_cast<uint32_t>(made)));
    std::vector<int16_t> s(made / 2);
    std::memcpy(s.data(), out.data(), made);
    return s;
}

// The byte rate is exact for A-law and mu-law, where a block is one sample frame. An ADPCM block
// holds many frames, so for those formats the value is too high.
WaveFormatEx Fmt(uint16_t tag, uint16_t ch, uint16_t align, uint16_t bits) {
    WaveFormatEx f;
    f.formatTag = tag;
    f.channels = ch;
    f.samplesPerSec = 22050;
    f.avgBytesPerSec = 22050u * align;
    f.blockAlign = align;
    f.bitsPerSample = bits;
    return f;
}

// Random blocks, with block headers kept to what the formats allow (step index 0..88, predictor 0..6), so
// both decoders take their normal paths.
TEST(WaveConvertReference, EveryCodecMatchesLibavcodec) {
    // The fixed seed gives the same blocks on each run, so a mismatch can be reproduced.
    std::mt19937 rng(20240611);
    for (uint16_t ch = 1; ch <= 2; ++ch) {
        SCOPED_TRACE(ch);
        const uint16_t align = static_cast<uint16_t>(256 * ch);
        std::vector<uint8_t> ima(align * 6);
        for (auto& b : ima) b = static_cast<uint8_t>(rng());
        for (size_t blk = 0; blk < 6; ++blk)
            for (int c = 0; c < ch; ++c) {
                // Each channel has a four-byte header: a 16-bit first sample, the step index and a
                // reserved byte. For channel 1 of block 1 in stereo the index is at 512 + 4 + 2 =
                // 518.
                ima[blk * align + 4 * c + 2] %= 89;
                ima[blk * align + 4 * c + 3] = 0;
            }
        WaveFormatEx fi = Fmt(kWaveImaAdpcm, ch, align, 4);
        EXPECT_EQ(Reference(AV_CODEC_ID_ADPCM_IMA_WAV, fi, ima, align), Ours(fi, ima));

        WaveFormatEx fm = Fmt(kWaveMsAdpcm, ch, align, 4);
        // The header takes 7 bytes per channel and already holds two samples; each later byte
        // holds two codes. Mono gives 2 + 249 * 2 = 500 and stereo 2 + 498 * 2 / 2 = 500.
        const uint16_t spb = static_cast<uint16_t>(2 + (align - 7 * ch) * 2 / ch);
        fm.extra = {static_cast<uint8_t>(spb & 0xFF), static_cast<uint8_t>(spb >> 8), 7, 0};
        // These are the seven standard coefficient pairs, stored low byte first. libavcodec
        // decodes with its own built-in copy, so other values here would make the results differ.
        for (int v : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
            fm.extra.push_back(static_cast<uint8_t>(v & 0xFF));
            fm.extra.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        std::vector<uint8_t> ms(align * 6);
        for (auto& b : ms) b = static_cast<uint8_t>(rng());
        for (size_t blk = 0; blk < 6; ++blk)
            for (int c = 0; c < ch; ++c) {
                // The predictor numbers of all channels come first, one byte each, and must select
                // one of the seven pairs. The 16-bit steps follow from offset ch, and the mask on
                // their high byte keeps them between 0 and 4095.
                ms[blk * align + c] %= 7;
                ms[blk * align + ch + 2 * c + 1] &= 0x0F; // a moderate starting step
            }
        EXPECT_EQ(Reference(AV_CODEC_ID_ADPCM_MS, fm, ms, align), Ours(fm, ms));

        std::vector<uint8_t> law(ch * 512);
        for (auto& b : law) b = static_cast<uint8_t>(rng());
        WaveFormatEx fa = Fmt(kWaveALaw, ch, ch, 8);
        // A block is one byte per channel here, so the whole buffer can go to libavcodec as one
        // packet.
        EXPECT_EQ(Reference(AV_CODEC_ID_PCM_ALAW, fa, law, static_cast<int>(law.size())), Ours(fa, law));
        WaveFormatEx fu = Fmt(kWaveMuLaw, ch, ch, 8);
        EXPECT_EQ(Reference(AV_CODEC_ID_PCM_MULAW, fu, law, static_cast<int>(law.size())), Ours(fu, law));
    }
}

} // namespace

// The MPEG movies of the media tests and of the player's: small program streams of flat pictures and a tone,
// the tests' own decode of them with libav, and a fixture that writes them into a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/mpeg_decoder.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace mpegtest {

constexpr int kW = 64, kH = 48, kFrames = 12, kFps = 24;

// Blue rises by 20 and green falls by 15 a frame while red alternates, so neighbouring pictures
// differ clearly: frame 0 is 0, 200, 30 and frame 11 is 220, 35, 230. From frame 13 on blue would
// wrap in its byte.
inline std::vector<uint8_t> FrameColour(int n) {
    return tk::FlatPicture(kW, kH, uint8_t(20 * n), uint8_t(200 - 15 * n), uint8_t(n % 2 ? 230 : 30));
}

// Either stream can be left out; twelve pictures at 24 a second last 500 ms, and the tone is asked
// for as 0.5 s.
inline tk::MpegMovieSpec Spec(bool video, bool audio) {
    tk::MpegMovieSpec s;
    s.width = kW;
    s.height = kH;
    s.fps = kFps;
    if (video)
        for (int i = 0; i < kFrames; ++i) s.pictures.push_back(FrameColour(i));
    if (audio) s.audio = tk::MovieToneSamples(440, 0.5, 44100, 1);
    return s;
}

// The test's own decode of a file with libavformat, libavcodec, libswscale and libswresample.
struct Reference {
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<int16_t> pcm; // 48 kHz stereo
};
// Demuxes the file packet by packet, gives each to its stream's decoder and takes out at once
// whatever that has ready; at the end the decoders and then the resampler are emptied. The tests
// compare the result byte for byte, so size, pixel format, scaling flags and sample format here
// have to match those of the decoder tested.
inline Reference Decode(const std::string& path) {
    Reference ref;
    AVFormatContext* fmt = nullptr;
    EXPECT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    if (!fmt) return ref;
    avformat_find_stream_info(fmt, nullptr);
    AVCodecContext* ctx[2] = {nullptr, nullptr};
    int index[2];
    const AVMediaType types[2] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
    for (int k = 0; k < 2; ++k) {
        const AVCodec* codec = nullptr;
        index[k] = av_find_best_stream(fmt, types[k], -1, -1, &codec, 0);
        // A stream the file lacks leaves its context null, which the later loops skip.
        if (index[k] < 0) continue;
        ctx[k] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx[k], fmt->streams[index[k]]->codecpar);
        ctx[k]->thread_count = 1;
        avcodec_open2(ctx[k], codec, nullptr);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    auto take = [&](int k) {
        while (avcodec_receive_frame(ctx[k], frame) == 0) {
            if (k == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), kW,
                                           kH, AV_PIX_FMT_BGR24, plat::media::MpegPictureScaleFlags(kW),
                                           nullptr, nullptr, nullptr);
                std::vector<uint8_t> bgr(size_t(kW) * kH * 3);
                uint8_t* dst[4] = {bgr.data()};
                int stride[4] = {kW * 3};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                ref.pictures.push_back(std::move(bgr));
            } else {
                // Made at the first sound frame, as the layout, format and rate to convert from
                // are taken from it.
                if (!swr) {
                    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
                    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, 48000, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                    swr_init(swr);
                }
                const int room = swr_get_out_samples(swr, frame->nb_samples);
                std::vector<int16_t> s(size_t(room) * 2);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.data())};
                const int n = swr_convert(swr, out, room, const_cast<const uint8_t**>(frame->extended_data),
                                          frame->nb_samples);
                // room is an upper bound, so only the n samples written are kept, two values each.
                ref.pcm.insert(ref.pcm.end(), s.begin(), s.begin() + 2 * n);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        for (int k = 0; k < 2; ++k)
            if (ctx[k] && pkt->stream_index == index[k]) {
                avcodec_send_packet(ctx[k], pkt);
                take(k);
            }
        av_packet_unref(pkt);
    }
    // A null packet tells a decoder that the input is over; it then gives out pictures it held
    // back for reordering, without which the count could fall short.
    for (int k = 0; k < 2; ++k)
        if (ctx[k]) {
            avcodec_send_packet(ctx[k], nullptr);
            take(k);
        }
    // The resampler's filter can still hold the last few samples; converting with no input brings
    // them out.
    if (swr) {
        const int room = swr_get_out_samples(swr, 0);
        std::vector<int16_t> s(size_t(std::max(room, 0)) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.data())};
        const int n = room > 0 ? swr_convert(swr, out, room, nullptr, 0) : 0;
        ref.pcm.insert(ref.pcm.end(), s.begin(), s.begin() + 2 * std::max(n, 0));
    }
    swr_free(&swr);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    for (auto*& c : ctx) avcodec_free_context(&c);
    avformat_close_input(&fmt);
    return ref;
}

// The nearest stretch of a picture to w x h.
inline std::vector<uint8_t> Stretch(const std::vector<uint8_t>& p, int sw, int sh, int w, int h) {
    // Rounds down to the source pixel: from 48 rows to 448, row 447 takes 447 * 48 / 448 = 47, the
    // last one.
    std::vector<uint8_t> o(size_t(w) * h * 3);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            for (int c = 0; c < 3; ++c)
                o[(size_t(j) * w + i) * 3 + c] = p[(size_t(j * sh / h) * sw + size_t(i * sw / w)) * 3 + c];
    return o;
}

class MpegTest : public ::testing::Test {
  protected:
    // The check is an EXPECT because gtest's fatal checks need a function that returns void.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.Join(name);
        EXPECT_TRUE(tk::WriteBytes(path, bytes));
        return path;
    }
    tk::TempDir dir;
};

} // namespace mpegtest

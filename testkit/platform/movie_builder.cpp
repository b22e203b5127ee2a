/*
 * Makes movie files in memory for tests, from synthetic pictures to finished containers. Raw B, G,
 * R pictures go through an encoder into packets, and BuildAvi wraps packets or raw rows in chunks
 * whose sizes are patched in once their content is known. Program streams take another path:
 * libavformat does the muxing and its output is collected in a vector through a write callback.
 * The decoder and the signal-to-noise measure give tests something to compare with. Setup failures
 * that are checked are thrown as runtime_error through Fail.
 */
#include "testkit/platform/movie_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tk {
namespace {

void Put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& o, const char* t) {
    o.insert(o.end(), t, t + 4);
}
// Overwrites four bytes that are already there; it does not grow the vector.
void Patch32(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) o[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Opens a chunk or list; returns where its size goes.
size_t Open(std::vector<uint8_t>& o, const char* id, const char* listType = nullptr) {
    PutTag(o, id);
    const size_t at = o.size();
    // A zero stands in for the size until Close patches it, so each Open needs its Close, inner
    // chunks first.
    Put32(o, 0);
    if (listType) PutTag(o, listType);
    return at;
}
void Close(std::vector<uint8_t>& o, size_t at) {
    // The size leaves out the id and the size field itself, and is taken before the pad byte. Five
    // data bytes are stored as size 5 followed by one zero, while an enclosing list does count
    // that zero.
    Patch32(o, at, uint32_t(o.size() - at - 4));
    if (o.size() & 1) o.push_back(0);
}

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("movie fixture: ") + what);
}

} // namespace

std::vector<uint8_t> ColourBars(int w, int h, int n) {
    static const uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                       {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 3);
    // Pictures narrower than 16 pixels still get squares of one pixel, which also keeps the
    // divisions below from dividing by zero.
    const int square = w / 16 > 0 ? w / 16 : 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // At width 64, x = 20 falls in bar 2, and n = 1 shifts that to bar 3, green. n must
            // not be negative, or the index could fall before the table.
            const uint8_t* c = bars[(x * 8 / w + n) % 8];
            uint8_t* d = &p[(size_t(y) * size_t(w) + size_t(x)) * 3];
            if (y < square && x / square < 8) {
                // Square k shows bit k of n, so n = 5 turns squares 0 and 2 white; the pattern
                // repeats after 256 pictures.
                const uint8_t v = (n >> (x / square)) & 1 ? 255 : 0;
                d[0] = d[1] = d[2] = v;
            } else {
                d[0] = c[0];
                d[1] = c[1];
                d[2] = c[2];
            }
        }
    return p;
}

std::vector<uint8_t> FlatPicture(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < p.size(); i += 3) {
        p[i] = b;
        p[i + 1] = g;
        p[i + 2] = r;
    }
    return p;
}

namespace {

// Runs the pictures through an encoder the caller has chosen and collects the packets in the order
// they come out. Each picture must hold w * h * 3 bytes without row padding, as the converter
// reads that much through a raw pointer.
EncodedVideo Encode(const AVCodec* codec, const std::vector<std::vector<uint8_t>>& pictures, int w, int h,
                    int fps, int bframes, int q) {
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->max_b_frames = bframes;
    c->gop_size = 12;
    // Asks for a fixed quantiser instead of a bit rate; libavcodec takes the value in lambda
    // units, hence the factor.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * q;
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) Fail("cannot open the mpeg4 encoder");
    AVFrame* frame = av_frame_alloc();
    frame->format = c->pix_fmt;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    AVPacket* pkt = av_packet_alloc();
    EncodedVideo out;
    auto drain = [&] {
        // The encoder may hold pictures back, so one picture sent can yield no packet or several;
        // the loop ends when it has no more to give.
        while (avcodec_receive_packet(c, pkt) == 0) {
            // The bytes are copied here because the unref below gives up the packet's buffer.
            out.packets.emplace_back(pkt->data, pkt->data + pkt->size);
            out.keys.push_back((pkt->flags & AV_PKT_FLAG_KEY) != 0);
            out.stream.insert(out.stream.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The encoder may still hold a reference to the last picture's buffer, for B-frames above
        // all. This call gives the frame a buffer of its own before it is overwritten.
        av_frame_make_writable(frame);
        const uint8_t* src[1] = {pictures[i].data()};
        const int srcStride[1] = {w * 3};
        sws_scale(sws, src, srcStride, 0, h, frame->data, frame->linesize);
        // Time stamps count in units of time_base, so the picture's number is its time: picture 15
        // at 15 fps is one second in.
        frame->pts = int64_t(i);
        frame->quality = c->global_quality;
        avcodec_send_frame(c, frame);
        drain();
    }
    // A null frame means end of input and makes the encoder release the pictures it was holding.
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&pkt);
    sws_freeContext(sws);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

} // namespace

EncodedVideo EncodeMpeg4(const std::vector<std::vector<uint8_t>>& pictures, int w, int h, int fps,
                         int bframes, int q) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) Fail("no mpeg4 encoder");
    return Encode(codec, pictures, w, h, fps, bframes, q);
}

EncodedVideo EncodeXvid(const std::vector<std::vector<uint8_t>>& pictures, int w, int h, int fps, int bframes,
                        int q) {
    // Looked up by name, since a search by codec id could return another MPEG-4 encoder.
    const AVCodec* codec = avcodec_find_encoder_by_name("libxvid");
    if (!codec) Fail("no libxvid encoder");
    return Encode(codec, pictures, w, h, fps, bframes, q);
}

// Sends packets in stored order and converts each picture as it comes out, so the result is in
// display order. The output size is the w and h given, which must match the stream's.
std::vector<std::vector<uint8_t>> DecodeMpeg4Reference(const EncodedVideo& video, int w, int h) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    if (!codec) Fail("no mpeg4 decoder");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) Fail("cannot open the mpeg4 decoder");
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<std::vector<uint8_t>> out;
    auto receive = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            // The pixel format is known only once a picture has been decoded, so the converter is
            // made here and reused while the format stays the same.
            sws = sws_getCachedContext(sws, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGR24,
                                       SWS_POINT, nullptr, nullptr, nullptr);
            std::vector<uint8_t> picture(size_t(w) * size_t(h) * 3);
            uint8_t* dst[1] = {picture.data()};
            const int stride[1] = {w * 3};
            sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
            out.push_back(std::move(picture));
            av_frame_unref(frame);
        }
    };
    std::vector<uint8_t> data;
    for (const auto& p : video.packets) {
        data.assign(p.begin(), p.end());
        // libavcodec's readers may run past the end of a packet and require zeroed padding there;
        // pkt->size below leaves it out.
        data.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        // The packet only borrows these bytes, so data must stay unchanged until the send returns.
        pkt->data = data.data();
        pkt->size = int(p.size());
        avcodec_send_packet(c, pkt);
        receive();
    }
    // A null packet starts draining, which brings out pictures the decoder delayed for reordering.
    avcodec_send_packet(c, nullptr);
    receive();
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

double PictureSnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Pictures that cannot be compared score 0, the same as a very bad match, so a threshold test
    // fails on them.
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(int(a[i]) - int(b[i]));
        se += d * d;
    }
    // Equal pictures would divide by zero below. For scale, a difference of 1 in each byte gives
    // about 48.1 dB.
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

uint32_t FourCC(const char* f) {
    // The first letter goes in the low byte, so Put32 writes the code back in reading order. The
    // casts to uint8_t stop a char above 127 from spreading its sign bit over the rest.
    return uint32_t(uint8_t(f[0])) | uint32_t(uint8_t(f[1])) << 8 | uint32_t(uint8_t(f[2])) << 16 |
           uint32_t(uint8_t(f[3])) << 24;
}

std::vector<uint8_t> DibRows(const uint8_t* pixels, int w, int h, int bpp, bool topDown) {
    const size_t row = size_t(w) * size_t(bpp);
    // Five pixels of 3 bytes make 15 bytes and are stored as 16; the extra byte stays zero from
    // the vector's fill.
    const size_t stored = (row + 3) & ~size_t(3);
    std::vector<uint8_t> o(stored * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const int sy = topDown ? y : h - 1 - y;
        std::memcpy(&o[size_t(y) * stored], pixels + size_t(sy) * row, row);
    }
    return o;
}

// Writes headers, then data, then the index in one pass over a growing vector. Stream numbers, the
// order of the strl lists and the chunk ids have to agree, and all follow from a->first.
std::vector<uint8_t> BuildAvi(const AviVideoSpec& v, const AviAudioSpec* a) {
    const int streams = a ? 2 : 1;
    const int vNum = a && a->first ? 1 : 0;
    const int aNum = 1 - vNum;
    const uint32_t frames = uint32_t(v.frames.size());
    const bool rgb = v.compression == 0;
    // Bytes per sample across all channels: 16-bit stereo gives 4. It divides the sound's length
    // further down, so channels and bits must give at least one byte.
    const uint32_t blockAlign = a ? uint32_t(a->channels * a->bits / 8) : 0;

    std::vector<uint8_t> o;
    const size_t riff = Open(o, "RIFF", "AVI ");
    const size_t hdrl = Open(o, "LIST", "hdrl");
    const size_t avih = Open(o, "avih");
    // Scale 1 and rate 15 give 66666, the fraction being cut off; rate must not be zero.
    Put32(o, uint32_t(double(v.scale) * 1000000.0 / double(v.rate))); // microseconds per frame
    Put32(o, 0);
    Put32(o, 0);
    // This header flag announces an idx1 chunk, so it has to follow the same switch as the index
    // written at the end.
    Put32(o, v.index ? 0x10 : 0);
    Put32(o, frames);
    Put32(o, 0);
    Put32(o, uint32_t(streams));
    Put32(o, 0);
    Put32(o, uint32_t(v.width));
    Put32(o, uint32_t(v.height));
    for (int i = 0; i < 4; ++i) Put32(o, 0);
    Close(o, avih);

    auto videoStrl = [&] {
        const size_t strl = Open(o, "LIST", "strl");
        const size_t strh = Open(o, "strh");
        PutTag(o, "vids");
        // Without a handler of its own, a compressed stream names its compression here, and BI_RGB
        // leaves 0.
        Put32(o, v.handler ? v.handler : (rgb ? 0 : v.compression));
        Put32(o, 0);
        Put16(o, 0);
        Put16(o, 0);
        Put32(o, 0);
        // Frames per second are rate / scale, so 30000 over 1001 can express 29.97.
        Put32(o, v.scale);
        Put32(o, v.rate);
        Put32(o, 0);
        Put32(o, frames);
        Put32(o, 0);
        Put32(o, 0xFFFFFFFFu);
        Put32(o, 0);
        Put16(o, 0);
        Put16(o, 0);
        Put16(o, uint32_t(v.width));
        Put16(o, uint32_t(v.height));
        Close(o, strh);
        const size_t strf = Open(o, "strf");
        Put32(o, 40);
        Put32(o, uint32_t(v.width));
        // A negative height marks rows stored from the top down. It changes only the header, so
        // the frame data must already be in that order.
        Put32(o, uint32_t(v.topDown ? -v.height : v.height));
        Put16(o, 1);
        Put16(o, uint32_t(v.bits));
        Put32(o, v.compression);
        const size_t row = (size_t(v.width) * size_t(v.bits) / 8 + 3) & ~size_t(3);
        // BI_RGB gets the exact frame size with padded rows; for compressed video this is only a
        // generous figure, not the size of a real chunk.
        Put32(o, rgb ? uint32_t(row * size_t(v.height)) : uint32_t(v.width * v.height * 3));
        Put32(o, 0);
        Put32(o, 0);
        Put32(o, v.bits == 8 ? 256 : 0);
        Put32(o, 0);
        if (v.bits == 8) {
            std::vector<uint8_t> pal = v.palette;
            // The header above promises 256 colours, so the table is brought to 256 x 4 bytes: a
            // short palette is filled with zeros, a long one cut.
            pal.resize(1024, 0);
            o.insert(o.end(), pal.begin(), pal.end());
        }
        Close(o, strf);
        Close(o, strl);
    };
    auto audioStrl = [&] {
        const size_t strl = Open(o, "LIST", "strl");
        const size_t strh = Open(o, "strh");
        PutTag(o, "auds");
        Put32(o, 0);
        Put32(o, 0);
        Put16(o, 0);
        Put16(o, 0);
        Put32(o, 0);
        // Scale is one sample block and rate is bytes per second, so their quotient is the sample
        // rate: 16-bit mono at 22050 Hz stores 2 and 44100. The length below therefore counts
        // sample blocks, not bytes.
        Put32(o, blockAlign);
        Put32(o, uint32_t(a->rate) * blockAlign);
        Put32(o, 0);
        Put32(o, uint32_t(a->pcm.size() / blockAlign));
        Put32(o, 0);
        Put32(o, 0xFFFFFFFFu);
        Put32(o, blockAlign);
        for (int i = 0; i < 4; ++i) Put16(o, 0);
        Close(o, strh);
        const size_t strf = Open(o, "strf");
        // Format tag 1 is plain PCM, and the closing zero of this header says that no extra format
        // bytes follow.
        Put16(o, 1);
        Put16(o, uint32_t(a->channels));
        Put32(o, uint32_t(a->rate));
        Put32(o, uint32_t(a->rate) * blockAlign);
        Put16(o, blockAlign);
        Put16(o, uint32_t(a->bits));
        Put16(o, 0);
        Close(o, strf);
        Close(o, strl);
    };
    // A stream's number is its place among the strl lists, so this order must match vNum and aNum.
    if (a && a->first) audioStrl();
    videoStrl();
    if (a && !a->first) audioStrl();
    Close(o, hdrl);

    struct Entry {
        char id[4];
        uint32_t flags, offset, size;
    };
    std::vector<Entry> index;
    const size_t movi = Open(o, "LIST", "movi");
    // The first chunk comes right after the four letters of the type, so its offset is 4.
    const size_t moviBase = movi + 4; // offsets count from the "movi" type
    auto chunk = [&](int stream, const char* kind, const std::vector<uint8_t>& data, bool key) {
        char id[5];
        // Builds ids such as "00dc" or "01wb"; the fifth byte is for the terminator, which the
        // index entry leaves out.
        std::snprintf(id, sizeof id, "%02d%s", stream, kind);
        // Recorded before Open, while o.size() is still where the chunk's id will go. The size is
        // that of the data without the pad byte.
        index.push_back(Entry{{id[0], id[1], id[2], id[3]},
                              key ? 0x10u : 0u,
                              uint32_t(o.size() - moviBase),
                              uint32_t(data.size())});
        const size_t at = Open(o, id);
        o.insert(o.end(), data.begin(), data.end());
        Close(o, at);
    };
    // The whole sound is one chunk ahead of the frames, not interleaved with them.
    if (a) chunk(aNum, "wb", a->pcm, true);
    // An empty keys vector makes each frame a key frame; otherwise it needs an entry for each
    // frame, as it is indexed without a check.
    for (size_t i = 0; i < v.frames.size(); ++i)
        chunk(vNum, rgb ? "db" : "dc", v.frames[i], v.keys.empty() || v.keys[i]);
    Close(o, movi);
    if (v.index) {
        const size_t idx = Open(o, "idx1");
        for (const Entry& e : index) {
            o.insert(o.end(), e.id, e.id + 4);
            Put32(o, e.flags);
            Put32(o, e.offset);
            Put32(o, e.size);
        }
        Close(o, idx);
    }
    // Closed last, because the outer size covers the lists and the index.
    Close(o, riff);
    return o;
}

std::vector<uint8_t> BuildMpeg4Avi(const EncodedVideo& video, int w, int h, int fps) {
    AviVideoSpec v;
    v.width = w;
    v.height = h;
    v.bits = 24;
    v.compression = FourCC("FMP4");
    v.handler = FourCC("FMP4");
    v.scale = 1;
    v.rate = uint32_t(fps);
    // One packet becomes one chunk, so the frame count in the headers is the number of packets, in
    // decode order.
    v.frames = video.packets;
    v.keys = video.keys;
    return BuildAvi(v);
}

namespace {

// libavformat calls this with its filled buffer; opaque is the output vector. Returning n reports
// that all bytes were taken.
int WriteToVector(void* opaque, uint8_t* buf, int n) {
    auto* o = static_cast<std::vector<uint8_t>*>(opaque);
    o->insert(o->end(), buf, buf + n);
    return n;
}

// Owns the muxer's objects so that they are released when Fail throws halfway through as well as
// at a normal end.
struct Muxer {
    AVFormatContext* oc = nullptr;
    AVIOContext* io = nullptr;
    AVPacket* pkt = av_packet_alloc();
    ~Muxer() {
        av_packet_free(&pkt);
        if (oc) avformat_free_context(oc);
        if (io) {
            // The buffer is freed through the context because libavformat may have replaced the
            // one first handed in. Neither it nor the context goes away with oc, since custom I/O
            // belongs to the caller.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
    void Drain(AVCodecContext* c, AVStream* st) {
        while (avcodec_receive_packet(c, pkt) == 0) {
            // Encoder ticks become the stream's, which the muxer may have changed when it wrote
            // the header. With a 1/90000 base, tick 1 at 24 fps becomes 3750.
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            // The call takes over the packet's data and leaves pkt blank, so the loop can use it
            // again without an unref.
            if (av_interleaved_write_frame(oc, pkt) < 0) Fail("cannot write a packet");
        }
    }
};

} // namespace

std::vector<int16_t> MovieToneSamples(double hz, double seconds, int rate, int channels, int amplitude) {
    const size_t frames = size_t(std::lround(seconds * rate));
    std::vector<int16_t> s(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        // The same value goes to each channel. The amplitude must fit 16 bits, as nothing clamps
        // it.
        const auto v = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate)));
        for (int c = 0; c < channels; ++c) s[i * size_t(channels) + size_t(c)] = v;
    }
    return s;
}

// Opens an encoder and a stream for each kind of input that is present, writes the header, then
// feeds sound and pictures in time order and drains both encoders before the trailer.
std::vector<uint8_t> BuildMpegProgramStream(const MpegMovieSpec& spec) {
    std::vector<uint8_t> out;
    // This level holds for the whole process and is not put back afterwards.
    av_log_set_level(AV_LOG_ERROR); // the muxer's notes on buffer sizes are not for tests
    Muxer m;
    if (avformat_alloc_output_context2(&m.oc, nullptr, "mpeg", nullptr) < 0 || !m.oc) Fail("no mpeg muxer");
    // Must come from av_malloc, because libavformat may free or resize the buffer itself.
    auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
    m.io = avio_alloc_context(buffer, 32768, 1, &out, nullptr, &WriteToVector, nullptr);
    m.oc->pb = m.io;
    // Tells libavformat that pb is the caller's and not its own to close.
    m.oc->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVCodecContext* vc = nullptr;
    AVCodecContext* ac = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    if (!spec.pictures.empty()) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
        if (!codec) Fail("no mpeg1video encoder");
        vc = avcodec_alloc_context3(codec);
        vc->width = spec.width;
        vc->height = spec.height;
        vc->time_base = AVRational{1, spec.fps};
        vc->framerate = AVRational{spec.fps, 1};
        vc->pix_fmt = AV_PIX_FMT_YUV420P;
        vc->max_b_frames = spec.bframes;
        vc->gop_size = 12;
        vc->flags |= AV_CODEC_FLAG_QSCALE;
        vc->global_quality = FF_QP2LAMBDA * spec.q;
        vc->thread_count = 1;
        if (avcodec_open2(vc, codec, nullptr) < 0) Fail("cannot open the mpeg1video encoder");
        vs = avformat_new_stream(m.oc, nullptr);
        // Copied only after the encoder is open, since opening fills in parameters the muxer
        // needs.
        avcodec_parameters_from_context(vs->codecpar, vc);
        vs->time_base = vc->time_base;
    }
    if (!spec.audio.empty()) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        if (!codec) Fail("no mp2 encoder");
        ac = avcodec_alloc_context3(codec);
        ac->sample_fmt = AV_SAMPLE_FMT_S16;
        ac->sample_rate = spec.audioRate;
        av_channel_layout_default(&ac->ch_layout, spec.audioChannels);
        ac->bit_rate = 128000;
        ac->time_base = AVRational{1, spec.audioRate};
        if (avcodec_open2(ac, codec, nullptr) < 0) Fail("cannot open the mp2 encoder");
        as = avformat_new_stream(m.oc, nullptr);
        avcodec_parameters_from_context(as->codecpar, ac);
        as->time_base = ac->time_base;
    }
    // The set of streams is fixed from here on, so both have to be added before this call.
    if (avformat_write_header(m.oc, nullptr) < 0) Fail("cannot write the header");

    AVFrame* vf = nullptr;
    SwsContext* sws = nullptr;
    if (vc) {
        vf = av_frame_alloc();
        vf->format = vc->pix_fmt;
        vf->width = spec.width;
        vf->height = spec.height;
        av_frame_get_buffer(vf, 0);
        sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR24, spec.width, spec.height,
                             AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    }
    AVFrame* af = nullptr;
    const int channels = spec.audioChannels;
    // Worked out even without sound, so audioChannels must not be zero.
    const size_t audioFrames = spec.audio.size() / size_t(channels);
    size_t audioAt = 0;
    if (ac) {
        af = av_frame_alloc();
        af->format = ac->sample_fmt;
        // The encoder takes blocks of exactly this many samples per channel, known once it is
        // open.
        af->nb_samples = ac->frame_size;
        af->sample_rate = ac->sample_rate;
        av_channel_layout_copy(&af->ch_layout, &ac->ch_layout);
        av_frame_get_buffer(af, 0);
    }
    // Sound up to a time (in seconds), one encoder frame at a time, the last padded with silence.
    auto audioUpTo = [&](double seconds) {
        if (!ac) return;
        // Sound that starts at the same moment as a picture goes first. With 1152-sample blocks at
        // 44100 Hz and 24 fps, one block precedes picture 0 and the next, at 0.026 s, precedes
        // picture 1 at 0.042 s.
        while (audioAt < audioFrames && double(audioAt) / spec.audioRate <= seconds) {
            av_frame_make_writable(af);
            auto* d = reinterpret_cast<int16_t*>(af->data[0]);
            const size_t n = std::min(size_t(ac->frame_size), audioFrames - audioAt);
            // The block is cleared before the copy, so what a short last block does not fill is
            // silence.
            std::memset(d, 0, size_t(ac->frame_size) * size_t(channels) * 2);
            std::memcpy(d, spec.audio.data() + audioAt * size_t(channels), n * size_t(channels) * 2);
            af->pts = int64_t(audioAt);
            // Steps by a full block even after a short one, which takes audioAt to the end or past
            // it and stops the loop.
            audioAt += size_t(ac->frame_size);
            avcodec_send_frame(ac, af);
            m.Drain(ac, as);
        }
    };
    for (size_t i = 0; i < spec.pictures.size(); ++i) {
        audioUpTo(double(i) / spec.fps);
        av_frame_make_writable(vf);
        const uint8_t* src[1] = {spec.pictures[i].data()};
        const int srcStride[1] = {spec.width * 3};
        sws_scale(sws, src, srcStride, 0, spec.height, vf->data, vf->linesize);
        vf->pts = int64_t(i);
        vf->quality = vc->global_quality;
        avcodec_send_frame(vc, vf);
        m.Drain(vc, vs);
    }
    // A time beyond any fixture's length sends the sound that outlasts the pictures, or all of it
    // when there are none.
    audioUpTo(1e9);
    if (vc) {
        // End of input: the B-frames and sound still held in the encoders must reach the muxer
        // before the trailer.
        avcodec_send_frame(vc, nullptr);
        m.Drain(vc, vs);
    }
    if (ac) {
        avcodec_send_frame(ac, nullptr);
        m.Drain(ac, as);
    }
    av_write_trailer(m.oc);
    // Pushes bytes left in the I/O buffer through WriteToVector, so that out is complete when
    // returned.
    avio_flush(m.io);
    // These calls accept null, which is what a missing video or audio part leaves here.
    sws_freeContext(sws);
    av_frame_free(&vf);
    av_frame_free(&af);
    avcodec_free_context(&vc);
    avcodec_free_context(&ac);
    return out;
}

} // namespace tk

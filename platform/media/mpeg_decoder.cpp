/*
 * Pulls an MPEG movie out of a file or a byte vector and hands over BGR pictures and 48 kHz stereo
 * samples as the caller asks for them. Opening wraps a Source in a custom AVIOContext, probes the
 * container and opens at most one video and one audio decoder. NextPicture and NextAudio then run
 * the same kind of loop: take a frame from the decoder, and when it wants input, feed it a packet.
 * One demuxer serves both, so a packet met while looking for the other stream waits in its own
 * queue. Both calls also share the packet, the frame and the end-of-file flag without a lock, so
 * they must not run at the same time.
 */
#include "platform/media/mpeg_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/system/debug.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat::media {
namespace {
void LibraryLog(void* avcl, int level, const char* format, va_list args);
} // namespace

// The callback is one setting for the whole process; call_once keeps decoders opened on several
// threads from installing it at the same moment.
void RouteLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&LibraryLog); });
}

namespace {

// The decoding library's own complaints (a damaged packet, an underflow) go to the debug output with the
// program's other debug lines instead of straight to the terminal.
void LibraryLog(void* avcl, int level, const char* format, va_list args) {
    // Library levels grow as messages get less serious, so a higher number than the warning level
    // is chatter and is dropped.
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    // Nonzero asks for the name of the reporting component in front of the text. A longer message
    // is cut to the size of line.
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    DebugOutput(line);
}

constexpr int kIoBufferSize = 32768;
constexpr size_t kMaxQueuedPackets = 1024; // per stream, while the other stream is being looked for
constexpr int kMaxAudioChannels = 8;
constexpr int kMaxAudioRate = 384000;
constexpr int kMaxAudioFrameSamples = 1 << 20;
constexpr double kMaxPtsJumpMs = 5000;     // a later picture is never placed further than this ahead
constexpr long kMaxDecodeSteps = 1L << 22; // bounds one call's packet and frame steps
constexpr uint32_t kOutRate = 48000;
// swscale's vector paths store whole blocks of pixels: up to 16 past a row's end, so past the picture's last
// byte. The conversion gets this much room after its rows.
constexpr size_t kScaleSlack = 64 * 4;

// Where the bytes come from: the loose file or memory.
struct Source {
    // Owned, closed by the destructor. Null selects bytes and pos instead; an open file keeps its
    // own position and leaves pos unused.
    std::FILE* file = nullptr;
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    // Must be set before the demuxer opens: it answers size queries and bounds each seek.
    int64_t size = 0;

    ~Source() {
        if (file) std::fclose(file);
    }
    int Read(uint8_t* buf, int n) {
        if (file) {
            const size_t got = std::fread(buf, 1, size_t(n), file);
            // Zero bytes means the end or a read error; both are reported as the end, since a read
            // callback must not return 0 for it.
            return got ? int(got) : AVERROR_EOF;
        }
        const size_t left = pos < bytes.size() ? bytes.size() - pos : 0;
        const size_t got = std::min(left, size_t(n));
        if (!got) return AVERROR_EOF;
        std::memcpy(buf, bytes.data() + pos, got);
        pos += got;
        return int(got);
    }
    int64_t Seek(int64_t offset, int whence) {
        // The force bit may be combined with any whence value and would defeat the comparisons
        // below.
        whence &= ~AVSEEK_FORCE;
        // This is a question about the total length and must not move the position.
        if (whence == AVSEEK_SIZE) return size;
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = file ? int64_t(std::ftell(file)) : int64_t(pos);
        else if (whence == SEEK_END)
            base = size;
        else if (whence != SEEK_SET)
            return -1;
        const int64_t to = base + offset;
        // The end itself is a valid target. With size 1000, SEEK_END and -188 give 812, while
        // SEEK_END and 1 give 1001 and fail with the position unchanged.
        if (to < 0 || to > size) return -1;
        if (file) return std::fseek(file, long(to), SEEK_SET) == 0 ? to : -1;
        pos = size_t(to);
        return to;
    }
};

int ReadCb(void* opaque, uint8_t* buf, int n) {
    return static_cast<Source*>(opaque)->Read(buf, n);
}
int64_t SeekCb(void* opaque, int64_t offset, int whence) {
    return static_cast<Source*>(opaque)->Seek(offset, whence);
}
// A movie never makes the demuxer open another file or address.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

void FreeQueue(std::deque<AVPacket*>& q) {
    // p is a copy of the queue's pointer, so only the copy is nulled. The queue holds dangling
    // pointers until the clear that follows.
    for (AVPacket* p : q) av_packet_free(&p);
    q.clear();
}

} // namespace

// A width of 352 is 22 whole blocks and takes the fast path; 360 leaves 8 pixels over and takes
// the accurate one.
int MpegPictureScaleFlags(int width) {
    // swscale's fast path leaves the last pixels of a row unconverted when the width is not a whole number
    // of its 16-pixel blocks; the accurate one converts every pixel.
    return width % 16 == 0 ? SWS_BILINEAR : SWS_BILINEAR | SWS_ACCURATE_RND;
}

struct MpegDecoder::Impl {
    std::unique_ptr<Source> source;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    // -1 means no usable stream. An index is set only after its decoder has opened, so it also
    // vouches for vctx or actx.
    int vIndex = -1, aIndex = -1;
    AVCodecContext* vctx = nullptr;
    AVCodecContext* actx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    std::vector<uint8_t> scaled; // the conversion's rows, with kScaleSlack bytes after them
    SwrContext* swr = nullptr;
    // The input swr was built for; Resampler compares each frame with it.
    int swrRate = 0, swrFormat = -1, swrChannels = 0;
    std::deque<AVPacket*> vq, aq;
    // eof belongs to the demuxer and so to both streams. Per stream, Flushed means the decoder was
    // told that no input follows, and Done means no more output will be asked of it.
    bool eof = false, vFlushed = false, aFlushed = false, vDone = false, aDone = false, swrFlushed = false;
    bool dropAudio = false;
    int width = 0, height = 0;
    double frameMs = 40;
    // Stream time that counts as 0 for pictures; Convert subtracts it.
    double originMs = 0;
    bool originKnown = false;
    // Negative until the first picture has been converted.
    double lastPts = -1;

    // Also cleans up after an Open that failed halfway, so any of these pointers may be null.
    // source is a member and is destroyed after this body, which keeps it valid while the demuxer
    // closes.
    ~Impl() {
        FreeQueue(vq);
        FreeQueue(aq);
        swr_free(&swr);
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&vctx);
        avcodec_free_context(&actx);
        avformat_close_input(&fmt);
        if (io) {
            // The library may have replaced the buffer that Open allocated, so the current one is
            // freed through io. avio_context_free does not free it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    bool Open(std::unique_ptr<Source> src) {
        // io keeps a raw pointer to the Source, so ownership is settled before the context is
        // made.
        source = std::move(src);
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        if (!buffer) return false;
        io = avio_alloc_context(buffer, kIoBufferSize, 0, source.get(), &ReadCb, nullptr, &SeekCb);
        if (!io) {
            // No context took the buffer over, so the destructor would not find it.
            av_free(buffer);
            return false;
        }
        RouteLibraryLog();
        fmt = avformat_alloc_context();
        if (!fmt) return false;
        fmt->pb = io;
        // Tells the library that pb is ours, so closing the demuxer leaves it for the destructor.
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        fmt->io_open = &RefuseNestedOpen;
        // The context frees this string itself, so it has to come from the library's allocator.
        fmt->format_whitelist = av_strdup("mpeg,mpegts,mpegvideo");
        if (avformat_open_input(&fmt, "", nullptr, nullptr) < 0) {
            fmt = nullptr; // freed by the failed open
            return false;
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
        if (fmt->start_time != AV_NOPTS_VALUE) {
            // The container's start time is in microseconds.
            originMs = double(fmt->start_time) / 1000.0;
            originKnown = true;
        }
        const AVCodec* vc = nullptr;
        const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &vc, 0);
        if (v >= 0 && vc) OpenVideo(v, vc);
        const AVCodec* ac = nullptr;
        const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &ac, 0);
        if (a >= 0 && ac) OpenAudio(a, ac);
        // One usable stream is enough: OpenVideo and OpenAudio report a refusal only by leaving
        // their index at -1.
        if (vIndex < 0 && aIndex < 0) return false;
        // Pictures count from the first picture's time; the sound plays from its first sample (an audio
        // stream that starts earlier only carries its decoder's delay there).
        if (vIndex >= 0 && fmt->streams[vIndex]->start_time != AV_NOPTS_VALUE) {
            // Replaces the container's start time, which may be that of an earlier audio stream. A
            // start of 90000 in a 1/90000 time base gives 1000 ms.
            originMs =
                double(fmt->streams[vIndex]->start_time) * av_q2d(fmt->streams[vIndex]->time_base) * 1000.0;
            originKnown = true;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        // A missing stream counts as already finished, so its Next call returns false without
        // touching a null decoder.
        vDone = vIndex < 0;
        aDone = aIndex < 0;
        return packet && frame;
    }

    // A decoder context of the stream's parameters on one thread, opened; null when it cannot be.
    static AVCodecContext* OpenCodec(const AVCodecParameters* par, const AVCodec* codec) {
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (c && avcodec_parameters_to_context(c, par) >= 0) {
            c->thread_count = 1;
            if (avcodec_open2(c, codec, nullptr) >= 0) return c;
        }
        // Reached when any step failed; a null context is accepted here.
        avcodec_free_context(&c);
        return nullptr;
    }

    void OpenVideo(int index, const AVCodec* codec) {
        const AVCodecParameters* par = fmt->streams[index]->codecpar;
        if (par->width < 1 || par->height < 1 || par->width > kMpegMaxSide || par->height > kMpegMaxSide)
            return;
        AVCodecContext* c = OpenCodec(par, codec);
        if (!c) return;
        vctx = c;
        vIndex = index;
        // Fixed for the whole movie. Convert scales each frame to this size, so callers can rely
        // on it even if the stream changes its own.
        width = par->width;
        height = par->height;
        const AVStream* st = fmt->streams[index];
        AVRational rate =
            st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        // 25/1 gives 40 ms and 30000/1001 about 33.37 ms. Without a usable rate the default of 40
        // stays.
        if (rate.num > 0 && rate.den > 0) frameMs = std::clamp(1000.0 * rate.den / rate.num, 1.0, 1000.0);
    }

    void OpenAudio(int index, const AVCodec* codec) {
        const AVCodecParameters* par = fmt->streams[index]->codecpar;
        if (par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > kMaxAudioChannels ||
            par->sample_rate < 1 || par->sample_rate > kMaxAudioRate)
            return;
        AVCodecContext* c = OpenCodec(par, codec);
        if (!c) return;
        actx = c;
        aIndex = index;
    }

    // Reads one packet into its stream's queue; false at the end of the file (or a read error).
    bool ReadPacket() {
        // The first failed read is final for both streams.
        if (eof) return false;
        if (av_read_frame(fmt, packet) < 0) {
            eof = true;
            return false;
        }
        std::deque<AVPacket*>* q = nullptr;
        if (packet->stream_index == vIndex && !vDone)
            q = &vq;
        else if (packet->stream_index == aIndex && !aDone && !dropAudio)
            q = &aq;
        // A packet nobody wants still returns true: the file has moved on, and the caller should
        // try again.
        if (!q) {
            av_packet_unref(packet);
            return true;
        }
        AVPacket* p = av_packet_alloc();
        if (!p) {
            av_packet_unref(packet);
            return true;
        }
        // Moves the data over and leaves packet blank for the next read.
        av_packet_move_ref(p, packet);
        q->push_back(p);
        // Pulling only one stream would let the other's queue grow with the file. The 1025th
        // packet pushes out the oldest, which bounds memory at the cost of a gap in that stream.
        if (q->size() > kMaxQueuedPackets) {
            av_packet_free(&q->front());
            q->pop_front();
        }
        return true;
    }

    // One step of feeding a decoder: a queued packet, a new packet from the file, or the flush. False when
    // nothing is left to feed.
    bool Feed(AVCodecContext* c, std::deque<AVPacket*>& q, bool* flushed) {
        if (!q.empty()) {
            AVPacket* p = q.front();
            q.pop_front();
            avcodec_send_packet(c, p); // a damaged packet is dropped
            av_packet_free(&p);
            return true;
        }
        // True does not promise a packet for this decoder, as it may have gone to the other queue
        // or been dropped. The caller's loop simply comes back.
        if (ReadPacket()) return true;
        if (!*flushed) {
            // A null packet makes the decoder release the frames it holds back for reordering. It
            // is sent once; after those frames the decoder reports its end.
            avcodec_send_packet(c, nullptr);
            *flushed = true;
            return true;
        }
        return false;
    }

    bool Convert(MpegPicture* out) {
        if (frame->width < 1 || frame->height < 1 || frame->format < 0) return false;
        // Reuses the converter while size and format stay the same and builds a new one when a
        // frame differs.
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), width,
                                   height, AV_PIX_FMT_BGR24, MpegPictureScaleFlags(width), nullptr, nullptr,
                                   nullptr);
        if (!sws) return false;
        const size_t bytes = size_t(width) * size_t(height) * 3;
        // For 352 x 288 this is 304128 picture bytes plus 256 of slack. Only the picture bytes are
        // copied to the caller.
        scaled.resize(bytes + kScaleSlack);
        uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {width * 3, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        out->bgr.assign(scaled.begin(), scaled.begin() + long(bytes));

        const int64_t ts = frame->best_effort_timestamp;
        // Used when the frame has no timestamp: one frame time after the previous picture, or 0
        // for the first.
        double pts = lastPts < 0 ? 0 : lastPts + frameMs;
        if (ts != AV_NOPTS_VALUE) {
            const double ms = double(ts) * av_q2d(fmt->streams[vIndex]->time_base) * 1000.0;
            // Neither the container nor the stream gave a start, so the first timestamped picture
            // becomes time 0.
            if (!originKnown) {
                originMs = ms;
                originKnown = true;
            }
            if (std::isfinite(ms)) pts = ms - originMs;
        }
        // Written as a negation so that NaN also becomes 0.
        if (!(pts >= 0)) pts = 0;
        // Times never run backwards or leap. After a picture at 1000 ms, 900 becomes 1000 and 9000
        // becomes 6000; a first picture at 8000 becomes 5000.
        if (lastPts >= 0)
            pts = std::clamp(pts, lastPts, lastPts + kMaxPtsJumpMs);
        else
            pts = std::min(pts, kMaxPtsJumpMs);
        lastPts = pts;
        out->ptsMs = pts;
        out->durationMs = frameMs;
        return true;
    }

    bool NextPicture(MpegPicture* out) {
        if (vDone) return false;
        for (long step = 0; step < kMaxDecodeSteps; ++step) {
            const int r = avcodec_receive_frame(vctx, frame);
            if (r == 0) {
                const bool ok = Convert(out);
                av_frame_unref(frame);
                if (ok) return true;
                // A frame that cannot be converted is skipped; the movie goes on.
                continue;
            }
            // EAGAIN is the decoder asking for input. Any other code, its end or an error,
            // finishes the stream, as does having nothing left to feed.
            if (r != AVERROR(EAGAIN) || !Feed(vctx, vq, &vFlushed)) break;
        }
        // Also reached when the step limit runs out. From here ReadPacket discards video packets,
        // so the queue can be emptied for good.
        vDone = true;
        FreeQueue(vq);
        return false;
    }

    bool Resampler() {
        AVChannelLayout in{};
        if (frame->ch_layout.nb_channels < 1 || frame->ch_layout.nb_channels > kMaxAudioChannels)
            return false;
        if (frame->sample_rate < 1 || frame->sample_rate > kMaxAudioRate || frame->format < 0) return false;
        // Keeping the resampler matters: it carries samples over from one frame to the next.
        if (swr && swrRate == frame->sample_rate && swrFormat == frame->format &&
            swrChannels == frame->ch_layout.nb_channels)
            return true;
        swr_free(&swr);
        // Some frames give only a channel count; two channels, for example, are then taken as
        // ordinary stereo.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
            return false;
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
        const int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, int(kOutRate), &in,
                                          AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(swr) < 0) {
            // Leaves swr null, so Resample yields nothing and the next frame tries again.
            swr_free(&swr);
            return false;
        }
        swrRate = frame->sample_rate;
        swrFormat = frame->format;
        swrChannels = frame->ch_layout.nb_channels;
        return true;
    }

    // Converts samples (nullptr: what the resampler still holds) and appends them; the count appended.
    int Resample(const uint8_t** data, int samples, std::vector<int16_t>* pcm) {
        // Happens in the final drain when no frame ever led to a working resampler.
        if (!swr) return 0;
        // An upper bound that includes samples already held; 1152 samples at 44100 Hz come to
        // about 1254 at 48000.
        const int room = swr_get_out_samples(swr, samples);
        if (room <= 0) return 0;
        const size_t at = pcm->size();
        pcm->resize(at + size_t(room) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm->data() + at)};
        const int n = swr_convert(swr, out, room, data, samples);
        // Cuts the guess back to what was written, two values per sample pair. After an error n is
        // negative, and pcm returns to its old length.
        pcm->resize(at + size_t(std::max(n, 0)) * 2);
        return std::max(n, 0);
    }

    bool NextAudio(std::vector<int16_t>* pcm) {
        if (aDone) return false;
        for (long step = 0; step < kMaxDecodeSteps; ++step) {
            const int r = avcodec_receive_frame(actx, frame);
            if (r == 0) {
                int n = 0;
                if (frame->nb_samples > 0 && frame->nb_samples <= kMaxAudioFrameSamples && Resampler())
                    n = Resample(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, pcm);
                av_frame_unref(frame);
                // A frame can yield no samples, for instance while the resampler's filter is still
                // filling, so the loop goes on rather than report an end.
                if (n > 0) return true;
                continue;
            }
            if (r != AVERROR(EAGAIN) || !Feed(actx, aq, &aFlushed)) break;
        }
        // Set before the drain, so the resampler's remainder is handed out once: this call may
        // still return true, and the next returns false.
        aDone = true;
        FreeQueue(aq);
        return Resample(nullptr, 0, pcm) > 0;
    }
};

MpegDecoder::MpegDecoder() = default;
MpegDecoder::~MpegDecoder() = default;

bool MpegDecoder::OpenFile(const std::string& path) {
    // The old movie is closed first, so after a failed open the decoder is empty and its getters
    // return 0 or false.
    impl_.reset();
    auto src = std::make_unique<Source>();
    src->file = std::fopen(path.c_str(), "rb");
    if (!src->file) return false;
    if (std::fseek(src->file, 0, SEEK_END) != 0) return false;
    src->size = std::ftell(src->file);
    if (src->size < 0 || std::fseek(src->file, 0, SEEK_SET) != 0) return false;
    auto impl = std::make_unique<Impl>();
    if (!impl->Open(std::move(src))) return false;
    // Stored only after a complete Open. The other methods depend on this: a non-null impl_ has a
    // valid fmt.
    impl_ = std::move(impl);
    return true;
}

bool MpegDecoder::OpenMemory(std::vector<uint8_t> bytes) {
    impl_.reset();
    auto src = std::make_unique<Source>();
    src->bytes = std::move(bytes);
    // Taken from src after the move, since bytes no longer holds the data.
    src->size = int64_t(src->bytes.size());
    auto impl = std::make_unique<Impl>();
    if (!impl->Open(std::move(src))) return false;
    impl_ = std::move(impl);
    return true;
}

bool MpegDecoder::HasVideo() const {
    return impl_ && impl_->vIndex >= 0;
}
bool MpegDecoder::HasAudio() const {
    return impl_ && impl_->aIndex >= 0;
}
int MpegDecoder::Width() const {
    return impl_ ? impl_->width : 0;
}
int MpegDecoder::Height() const {
    return impl_ ? impl_->height : 0;
}
double MpegDecoder::FrameMs() const {
    return impl_ ? impl_->frameMs : 0;
}
double MpegDecoder::DurationMs() const {
    // The duration is in microseconds, so 90500000 becomes 90500 ms. An unknown or non-positive
    // one gives 0.
    if (!impl_ || impl_->fmt->duration == AV_NOPTS_VALUE || impl_->fmt->duration <= 0) return 0;
    return std::min(double(impl_->fmt->duration) / 1000.0, 24.0 * 3600 * 1000);
}
bool MpegDecoder::NextPicture(MpegPicture* out) {
    return impl_ && out && impl_->NextPicture(out);
}
bool MpegDecoder::NextAudio(std::vector<int16_t>* pcm) {
    return impl_ && pcm && impl_->NextAudio(pcm);
}
void MpegDecoder::DropAudio() {
    if (!impl_) return;
    // Nothing clears this short of opening another movie. HasAudio still answers true, because
    // aIndex is left alone.
    impl_->dropAudio = true;
    impl_->aDone = true;
    FreeQueue(impl_->aq);
}

} // namespace plat::media

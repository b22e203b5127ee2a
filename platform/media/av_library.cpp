// The movie libraries, opened on first use instead of by the program loader: libavformat and what it
// brings with it are well over a hundred files, hundreds of milliseconds before main() for a program that
// may not play a movie for minutes. Each library function the media code calls is defined here and passes
// the call on to the library's own, looked up on the first call. Without the libraries (or without one of
// these functions in them) a call fails the way the library fails for a stream it cannot decode: the
// allocators and look-ups give null, the others an error code, the frees do nothing (nothing was
// allocated), so a movie does not open, as with a missing codec.
#include "platform/media/av_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat::media {
namespace {

#define ORR_AV_STR2(x) #x
#define ORR_AV_STR(x) ORR_AV_STR2(x)

// The library versions the program was built against, as the loader would have chosen them.
constexpr const char* kLibraries[] = {
    "libavutil.so." ORR_AV_STR(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." ORR_AV_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." ORR_AV_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." ORR_AV_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." ORR_AV_STR(LIBAVFORMAT_VERSION_MAJOR),
};
constexpr int kLibraryCount = int(sizeof kLibraries / sizeof kLibraries[0]);

struct Libraries {
    void* handle[kLibraryCount] = {};
    bool all = false;
};

Libraries& Opened() {
    static Libraries libs;
    static std::once_flag once;
    std::call_once(once, [] {
        libs.all = true;
        for (int i = 0; i < kLibraryCount; ++i) {
            libs.handle[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
            if (!libs.handle[i]) libs.all = false;
        }
    });
    return libs;
}

// The library's own definition of the named function (the handles' lookup never reaches the ones here).
void* Find(const char* name) {
    Libraries& libs = Opened();
    for (void* handle : libs.handle)
        if (handle)
            if (void* fn = dlsym(handle, name)) return fn;
    return nullptr;
}

} // namespace

bool AvLibrariesAvailable() {
    return Opened().all;
}

} // namespace plat::media

// The function found once, on its first call; FAIL is what the call gives without it.
#define ORR_AV_PASS(name, fail, args)                                                                        \
    static const auto fn = reinterpret_cast<decltype(&name)>(plat::media::Find(#name));                      \
    if (!fn) return fail;                                                                                    \
    return fn args

extern "C" {

// libavutil
int av_channel_layout_copy(AVChannelLayout* dst, const AVChannelLayout* src) {
    ORR_AV_PASS(av_channel_layout_copy, AVERROR(ENOSYS), (dst, src));
}
void av_channel_layout_default(AVChannelLayout* ch_layout, int nb_channels) {
    ORR_AV_PASS(av_channel_layout_default, , (ch_layout, nb_channels));
}
void av_channel_layout_uninit(AVChannelLayout* channel_layout) {
    ORR_AV_PASS(av_channel_layout_uninit, , (channel_layout));
}
AVFrame* av_frame_alloc(void) {
    ORR_AV_PASS(av_frame_alloc, nullptr, ());
}
void av_frame_free(AVFrame** frame) {
    ORR_AV_PASS(av_frame_free, , (frame));
}
void av_frame_move_ref(AVFrame* dst, AVFrame* src) {
    ORR_AV_PASS(av_frame_move_ref, , (dst, src));
}
void av_frame_unref(AVFrame* frame) {
    ORR_AV_PASS(av_frame_unref, , (frame));
}
void av_free(void* ptr) {
    ORR_AV_PASS(av_free, , (ptr));
}
void av_freep(void* ptr) {
    ORR_AV_PASS(av_freep, , (ptr));
}
int av_log_format_line2(void* ptr, int level, const char* fmt, va_list vl, char* line, int line_size,
                        int* print_prefix) {
    ORR_AV_PASS(av_log_format_line2, AVERROR(ENOSYS), (ptr, level, fmt, vl, line, line_size, print_prefix));
}
void av_log_set_callback(void (*callback)(void*, int, const char*, va_list)) {
    ORR_AV_PASS(av_log_set_callback, , (callback));
}
void* av_malloc(size_t size) {
    ORR_AV_PASS(av_malloc, nullptr, (size));
}
void* av_mallocz(size_t size) {
    ORR_AV_PASS(av_mallocz, nullptr, (size));
}
char* av_strdup(const char* s) {
    ORR_AV_PASS(av_strdup, nullptr, (s));
}

// libavcodec
AVPacket* av_packet_alloc(void) {
    ORR_AV_PASS(av_packet_alloc, nullptr, ());
}
void av_packet_free(AVPacket** pkt) {
    ORR_AV_PASS(av_packet_free, , (pkt));
}
void av_packet_move_ref(AVPacket* dst, AVPacket* src) {
    ORR_AV_PASS(av_packet_move_ref, , (dst, src));
}
void av_packet_unref(AVPacket* pkt) {
    ORR_AV_PASS(av_packet_unref, , (pkt));
}
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
    ORR_AV_PASS(avcodec_alloc_context3, nullptr, (codec));
}
const AVCodec* avcodec_find_decoder(enum AVCodecID id) {
    ORR_AV_PASS(avcodec_find_decoder, nullptr, (id));
}
void avcodec_flush_buffers(AVCodecContext* avctx) {
    ORR_AV_PASS(avcodec_flush_buffers, , (avctx));
}
void avcodec_free_context(AVCodecContext** avctx) {
    ORR_AV_PASS(avcodec_free_context, , (avctx));
}
int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
    ORR_AV_PASS(avcodec_open2, AVERROR(ENOSYS), (avctx, codec, options));
}
int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par) {
    ORR_AV_PASS(avcodec_parameters_to_context, AVERROR(ENOSYS), (codec, par));
}
int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame) {
    ORR_AV_PASS(avcodec_receive_frame, AVERROR(ENOSYS), (avctx, frame));
}
int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt) {
    ORR_AV_PASS(avcodec_send_packet, AVERROR(ENOSYS), (avctx, avpkt));
}

// libavformat
enum AVCodecID av_codec_get_id(const struct AVCodecTag* const* tags, unsigned int tag) {
    ORR_AV_PASS(av_codec_get_id, AV_CODEC_ID_NONE, (tags, tag));
}
int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec** decoder_ret, int flags) {
    ORR_AV_PASS(av_find_best_stream, AVERROR_STREAM_NOT_FOUND,
                (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags));
}
int av_read_frame(AVFormatContext* s, AVPacket* pkt) {
    ORR_AV_PASS(av_read_frame, AVERROR(ENOSYS), (s, pkt));
}
AVFormatContext* avformat_alloc_context(void) {
    ORR_AV_PASS(avformat_alloc_context, nullptr, ());
}
void avformat_close_input(AVFormatContext** s) {
    ORR_AV_PASS(avformat_close_input, , (s));
}
int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options) {
    ORR_AV_PASS(avformat_find_stream_info, AVERROR(ENOSYS), (ic, options));
}
const struct AVCodecTag* avformat_get_riff_video_tags(void) {
    ORR_AV_PASS(avformat_get_riff_video_tags, nullptr, ());
}
int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt,
                        AVDictionary** options) {
    ORR_AV_PASS(avformat_open_input, AVERROR(ENOSYS), (ps, url, fmt, options));
}
AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence)) {
    ORR_AV_PASS(avio_alloc_context, nullptr,
                (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek));
}
void avio_context_free(AVIOContext** s) {
    ORR_AV_PASS(avio_context_free, , (s));
}

// libswresample
int swr_alloc_set_opts2(struct SwrContext** ps, AVChannelLayout* out_ch_layout,
                        enum AVSampleFormat out_sample_fmt, int out_sample_rate,
                        AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate,
                        int log_offset, void* log_ctx) {
    ORR_AV_PASS(swr_alloc_set_opts2, AVERROR(ENOSYS),
                (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt,
                 in_sample_rate, log_offset, log_ctx));
}
int swr_convert(struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count) {
    ORR_AV_PASS(swr_convert, AVERROR(ENOSYS), (s, out, out_count, in, in_count));
}
void swr_free(struct SwrContext** s) {
    ORR_AV_PASS(swr_free, , (s));
}
int swr_get_out_samples(struct SwrContext* s, int in_samples) {
    ORR_AV_PASS(swr_get_out_samples, AVERROR(ENOSYS), (s, in_samples));
}
int swr_init(struct SwrContext* s) {
    ORR_AV_PASS(swr_init, AVERROR(ENOSYS), (s));
}

// libswscale
void sws_freeContext(struct SwsContext* swsContext) {
    ORR_AV_PASS(sws_freeContext, , (swsContext));
}
struct SwsContext* sws_getCachedContext(struct SwsContext* context, int srcW, int srcH,
                                        enum AVPixelFormat srcFormat, int dstW, int dstH,
                                        enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                                        SwsFilter* dstFilter, const double* param) {
    ORR_AV_PASS(sws_getCachedContext, nullptr,
                (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param));
}
int sws_scale(struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t* const dst[], const int dstStride[]) {
    ORR_AV_PASS(sws_scale, AVERROR(ENOSYS), (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride));
}

} // extern "C"

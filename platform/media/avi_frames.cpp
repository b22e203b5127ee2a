#include "platform/media/avi_frames.h"
#include "platform/media/mpeg_decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace plat::media {
namespace {

constexpr int32_t kMaxSide = 4096;

// Uncompressed BI_RGB streams: rows padded to four bytes, bottom-up unless the height is negative.
class RgbFrames : public AviFrameDecoder {
  public:
    RgbFrames(const AviFile& avi, size_t stream, bool bottomUp)
        : AviFrameDecoder(avi, stream), bottomUp_(bottomUp) {}
    bool Init(int32_t w, int32_t h, int32_t bits) {
        width_ = w;
        height_ = h;
        streamBits_ = bits;
        bgra_.assign(size_t(w) * size_t(h) * 4, 0);
        if (bits == 8) indices_.assign(size_t(w) * size_t(h), 0);
        return true;
    }

  protected:
    bool DecodeTo(uint32_t n) override {
        if (!avi_.ReadChunk(stream_, n, &chunk_)) return false;
        const size_t bpp = size_t(streamBits_) / 8;
        const size_t row = size_t(width_) * bpp;
        const size_t stored = (row + 3) & ~size_t(3);
        if (chunk_.size() < stored * size_t(height_)) return false;
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* s = chunk_.data() + stored * size_t(bottomUp_ ? height_ - 1 - y : y);
            uint8_t* d = bgra_.data() + size_t(y) * size_t(width_) * 4;
            for (int32_t x = 0; x < width_; ++x, d += 4) {
                switch (streamBits_) {
                case 8: {
                    const uint8_t i = s[x];
                    indices_[size_t(y) * size_t(width_) + size_t(x)] = i;
                    std::memcpy(d, &palette_[size_t(i) * 4], 3);
                    break;
                }
                case 16: {
                    const uint32_t v = uint32_t(s[2 * x]) | uint32_t(s[2 * x + 1]) << 8; // 5-5-5
                    d[0] = uint8_t(((v & 31) << 3) | ((v & 31) >> 2));
                    d[1] = uint8_t((((v >> 5) & 31) << 3) | (((v >> 5) & 31) >> 2));
                    d[2] = uint8_t((((v >> 10) & 31) << 3) | (((v >> 10) & 31) >> 2));
                    break;
                }
                default:
                    std::memcpy(d, s + size_t(x) * bpp, 3);
                    break;
                }
                d[3] = 0;
            }
        }
        return true;
    }

  private:
    bool bottomUp_;
    std::vector<uint8_t> chunk_;
};

// Compressed streams through libavcodec.
class CodecFrames : public AviFrameDecoder {
  public:
    CodecFrames(const AviFile& avi, size_t stream) : AviFrameDecoder(avi, stream) {}
    ~CodecFrames() override {
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&ctx_);
    }
    bool Init(uint32_t fourcc, int32_t w, int32_t h, int32_t bits, const std::vector<uint8_t>& format) {
        const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
        const AVCodecID id = av_codec_get_id(tags, fourcc);
        if (id == AV_CODEC_ID_NONE) return false;
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec) return false;
        ctx_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!ctx_ || !frame_ || !packet_) return false;
        ctx_->width = w;
        ctx_->height = h;
        ctx_->codec_tag = fourcc;
        ctx_->thread_count = 1;
        if (format.size() > 40) {
            ctx_->extradata =
                static_cast<uint8_t*>(av_mallocz(format.size() - 40 + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx_->extradata) return false;
            std::memcpy(ctx_->extradata, format.data() + 40, format.size() - 40);
            ctx_->extradata_size = int(format.size() - 40);
        }
        RouteLibraryLog();
        if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
        width_ = w;
        height_ = h;
        streamBits_ = bits;
        bgra_.assign(size_t(w) * size_t(h) * 4, 0);
        return true;
    }

  protected:
    // Pictures come out in display order, a packet's picture possibly later than the packet. Each output is
    // labelled through the packet it came from (its pts is the packet's index): after a restart at a key
    // frame, outputs before the key frame's own picture are dropped, and the key frame's picture takes the
    // display index it had when the stream was decoded from its start.
    bool DecodeTo(uint32_t n) override {
        const auto& chunks = avi_.Stream(stream_).chunks;
        if (n >= chunks.size()) return false;
        if (keyDisplay_.size() != chunks.size()) keyDisplay_.assign(chunks.size(), -1);
        keyDisplay_[0] = 0;
        if (held_ && int64_t(n) == heldIndex_) return true;
        // The nearest key frame at or before n whose picture's place is known.
        uint32_t key = 0;
        for (uint32_t k = 0; k < chunks.size(); ++k)
            if ((k == 0 || chunks[k].key) && keyDisplay_[k] >= 0 && keyDisplay_[k] <= int64_t(n) &&
                keyDisplay_[k] >= keyDisplay_[key])
                key = k;
        if (!started_ || int64_t(n) < heldIndex_ || keyDisplay_[key] > heldIndex_) {
            avcodec_flush_buffers(ctx_);
            nextPacket_ = key;
            restartKey_ = key;
            nextOutput_ = -1;
            draining_ = false;
            started_ = true;
        }
        // Each pass sends a packet, drains, or ends, so the loop ends with the stream.
        for (size_t guard = 0; guard <= chunks.size() * 2 + 16; ++guard) {
            while (avcodec_receive_frame(ctx_, frame_) == 0) {
                const int64_t from = frame_->pts;
                if (nextOutput_ < 0) {
                    if (from != int64_t(restartKey_)) {
                        av_frame_unref(frame_); // a picture that leans on what came before the key frame
                        continue;
                    }
                    nextOutput_ = keyDisplay_[restartKey_];
                }
                const int64_t index = nextOutput_++;
                if (from >= 0 && size_t(from) < chunks.size() && chunks[size_t(from)].key &&
                    keyDisplay_[size_t(from)] < 0)
                    keyDisplay_[size_t(from)] = index;
                if (index == int64_t(n)) {
                    const bool ok = ToBgra();
                    av_frame_unref(frame_);
                    heldIndex_ = index;
                    return ok;
                }
                av_frame_unref(frame_); // passed over without conversion
            }
            if (draining_) return false;
            if (nextPacket_ < chunks.size()) {
                const uint32_t at = nextPacket_++;
                if (!avi_.ReadChunk(stream_, at, &data_) || data_.empty()) continue; // a dropped frame
                data_.resize(data_.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                packet_->data = data_.data();
                packet_->size = int(data_.size() - AV_INPUT_BUFFER_PADDING_SIZE);
                packet_->pts = packet_->dts = at;
                avcodec_send_packet(ctx_, packet_); // a damaged packet is dropped
                packet_->data = nullptr;
                packet_->size = 0;
            } else {
                avcodec_send_packet(ctx_, nullptr);
                draining_ = true;
            }
        }
        return false;
    }

  private:
    bool ToBgra() {
        if (frame_->width != width_ || frame_->height != height_) return false;
        sws_ = sws_getCachedContext(sws_, width_, height_, AVPixelFormat(frame_->format), width_, height_,
                                    AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        if (!sws_) return false;
        uint8_t* dst[1] = {bgra_.data()};
        const int stride[1] = {width_ * 4};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, height_, dst, stride);
        for (size_t i = 3; i < bgra_.size(); i += 4) bgra_[i] = 0;
        return true;
    }

    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> data_;
    uint32_t nextPacket_ = 0, restartKey_ = 0;
    int64_t nextOutput_ = -1; // display index of the next picture; -1 until the restart's key picture
    int64_t heldIndex_ = -1;
    std::vector<int64_t> keyDisplay_; // display index of each key frame's picture, -1 while unknown
    bool started_ = false, draining_ = false;
};

} // namespace

std::unique_ptr<AviFrameDecoder> AviFrameDecoder::Open(const AviFile& avi, size_t stream) {
    if (stream >= avi.StreamCount()) return nullptr;
    const AviStream& s = avi.Stream(stream);
    AviBitmapHeader h;
    if (!ReadBitmapHeader(s.format, &h)) return nullptr;
    const int32_t w = h.width;
    const int32_t hh = h.height < 0 ? -h.height : h.height;
    if (w < 1 || w > kMaxSide || hh < 1 || hh > kMaxSide || h.height == INT32_MIN) return nullptr;
    if (h.compression == 0) {
        if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) return nullptr;
        auto d = std::make_unique<RgbFrames>(avi, stream, h.height > 0);
        if (h.bitCount == 8) {
            d->palette_.assign(1024, 0);
            const size_t have = s.format.size() > h.size ? s.format.size() - h.size : 0;
            if (h.size >= 40 && have > 0)
                std::memcpy(d->palette_.data(), s.format.data() + h.size, have < 1024 ? have : 1024);
        }
        d->Init(w, hh, h.bitCount);
        return d;
    }
    auto d = std::make_unique<CodecFrames>(avi, stream);
    if (!d->Init(h.compression, w, hh, h.bitCount, s.format)) {
        const uint32_t handler = s.header.handler;
        d = std::make_unique<CodecFrames>(avi, stream);
        if (!handler || !d->Init(handler, w, hh, h.bitCount, s.format)) return nullptr;
    }
    return d;
}

bool AviFrameDecoder::Supports(int32_t width, int32_t height, int32_t bits) const {
    if (width != width_ || height != height_) return false;
    if (bits == 8) return streamBits_ == 8 && !indices_.empty();
    return bits == 16 || bits == 24 || bits == 32;
}

bool AviFrameDecoder::Fetch(uint32_t n, uint8_t* out, int32_t bits, bool rgb565) {
    if (!DecodeTo(n)) return false;
    held_ = true;
    return Convert(out, bits, rgb565);
}

bool AviFrameDecoder::Convert(uint8_t* out, int32_t bits, bool rgb565) const {
    if (!held_ || !out) return false;
    const size_t count = size_t(width_) * size_t(height_);
    const uint8_t* s = bgra_.data();
    switch (bits) {
    case 8:
        if (indices_.empty()) return false;
        std::memcpy(out, indices_.data(), count);
        return true;
    case 16:
        for (size_t i = 0; i < count; ++i, s += 4) {
            const uint32_t b = s[0], g = s[1], r = s[2];
            const uint32_t v = rgb565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                      : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            out[2 * i] = uint8_t(v);
            out[2 * i + 1] = uint8_t(v >> 8);
        }
        return true;
    case 24:
        for (size_t i = 0; i < count; ++i, s += 4) std::memcpy(out + 3 * i, s, 3);
        return true;
    case 32:
        std::memcpy(out, s, count * 4);
        return true;
    default:
        return false;
    }
}

} // namespace plat::media

#include "platform/media/avi_frames.h"
#include "platform/media/mpeg_decoder.h"
#include "platform/media/yuv_rows.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace plat::media {
namespace {

constexpr int32_t kMaxSide = 4096;

// The form of an output depth (16, 24, 32).
RgbForm FormOf(int32_t bits, bool rgb565) {
    return bits == 32   ? RgbForm::kBgr32
           : bits == 24 ? RgbForm::kBgr24
           : rgb565     ? RgbForm::kRgb565
                        : RgbForm::kRgb555;
}

// Uncompressed BI_RGB streams: rows padded to four bytes, bottom-up unless the height is negative. The held
// picture is the frame's chunk as stored.
class RgbFrames : public AviFrameDecoder {
  public:
    RgbFrames(const AviFile& avi, size_t stream, bool bottomUp)
        : AviFrameDecoder(avi, stream), bottomUp_(bottomUp) {}
    bool Init(int32_t w, int32_t h, int32_t bits) {
        width_ = w;
        height_ = h;
        streamBits_ = bits;
        indexed_ = bits == 8;
        return true;
    }

  protected:
    size_t StoredRow() const { return (size_t(width_) * size_t(streamBits_ / 8) + 3) & ~size_t(3); }

    bool DecodeTo(uint32_t n) override {
        // Read beside the held chunk, so a frame that cannot be had leaves the last one in place.
        if (!avi_.ReadChunk(stream_, n, &next_)) return false;
        if (next_.size() < StoredRow() * size_t(height_)) return false;
        chunk_.swap(next_);
        return true;
    }

    bool ConvertHeld(uint8_t* out, int32_t bits, bool rgb565) const override {
        if (bits == 8 && streamBits_ != 8) return false;
        const RgbForm form = FormOf(bits, rgb565);
        const size_t outRow = size_t(width_) * size_t(bits / 8);
        if (streamBits_ == 8 || streamBits_ == 16) row_.resize(size_t(width_) * 3);
        for (int32_t y = 0; y < height_; ++y) {
            const uint8_t* s = chunk_.data() + StoredRow() * size_t(bottomUp_ ? height_ - 1 - y : y);
            uint8_t* d = out + outRow * size_t(y);
            switch (streamBits_) {
            case 8:
                if (bits == 8) {
                    std::memcpy(d, s, size_t(width_));
                    continue;
                }
                for (int32_t x = 0; x < width_; ++x)
                    std::memcpy(&row_[size_t(x) * 3], &palette_[size_t(s[x]) * 4], 3);
                ConvertBgr24Row(row_.data(), d, width_, form);
                break;
            case 16:
                // 5-5-5, each channel widened to 8 bits by repeating its top bits.
                for (int32_t x = 0; x < width_; ++x) {
                    const uint32_t v = uint32_t(s[2 * x]) | uint32_t(s[2 * x + 1]) << 8;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t q = (v >> (5 * c)) & 31;
                        row_[size_t(x) * 3 + size_t(c)] = uint8_t((q << 3) | (q >> 2));
                    }
                }
                ConvertBgr24Row(row_.data(), d, width_, form);
                break;
            case 24:
                ConvertBgr24Row(s, d, width_, form);
                break;
            default:
                ConvertBgr32Row(s, d, width_, form);
                break;
            }
        }
        return true;
    }

  private:
    bool bottomUp_;
    std::vector<uint8_t> chunk_, next_;
    mutable std::vector<uint8_t> row_; // an 8- or 16-bit row widened to B, G, R
};

// Compressed streams through libavcodec.
class CodecFrames : public AviFrameDecoder {
  public:
    CodecFrames(const AviFile& avi, size_t stream) : AviFrameDecoder(avi, stream) {}
    ~CodecFrames() override {
        sws_freeContext(sws_);
        av_frame_free(&held_frame_);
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
        held_frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!ctx_ || !frame_ || !held_frame_ || !packet_) return false;
        ctx_->width = w;
        ctx_->height = h;
        // Pictures of any other size are refused when they come out; one much larger than the header's is
        // refused before the decoder makes room for it. The decoder asks for its pictures with their sides
        // rounded up and edges added, and for scratch rows of a fixed height (280 rows of a padded line), so
        // the bound leaves that room.
        const int64_t roomW = (int64_t(std::max(w, 1)) + 63) / 64 * 64 + 256;
        const int64_t roomH = std::max<int64_t>((int64_t(std::max(h, 1)) + 63) / 64 * 64, 280) + 64;
        ctx_->max_pixels = roomW * roomH;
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
                    heldIndex_ = index;
                    if (frame_->width != width_ || frame_->height != height_) {
                        av_frame_unref(frame_);
                        return false;
                    }
                    av_frame_unref(held_frame_);
                    av_frame_move_ref(held_frame_, frame_);
                    return true;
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

    // Converts the held picture: 4:2:0 pictures by the movie rows, any other layout through swscale's B, G,
    // R, x first.
    bool ConvertHeld(uint8_t* out, int32_t bits, bool rgb565) const override {
        if (bits == 8) return false;
        const RgbForm form = FormOf(bits, rgb565);
        const int32_t stride = width_ * (bits / 8);
        if (held_frame_->format == AV_PIX_FMT_YUV420P) {
            const YuvPlanes planes{held_frame_->data[0],     held_frame_->data[1],
                                   held_frame_->data[2],     held_frame_->linesize[0],
                                   held_frame_->linesize[1], held_frame_->linesize[2]};
            ConvertYuv420(planes, width_, height_, out, stride, form);
            return true;
        }
        sws_ = sws_getCachedContext(sws_, width_, height_, AVPixelFormat(held_frame_->format), width_,
                                    height_, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        if (!sws_) return false;
        bgrx_.resize(size_t(width_) * size_t(height_) * 4);
        uint8_t* dst[1] = {bgrx_.data()};
        const int dstStride[1] = {width_ * 4};
        sws_scale(sws_, held_frame_->data, held_frame_->linesize, 0, height_, dst, dstStride);
        for (int32_t y = 0; y < height_; ++y)
            ConvertBgr32Row(bgrx_.data() + size_t(y) * size_t(width_) * 4, out + size_t(y) * size_t(stride),
                            width_, form);
        return true;
    }

  private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* held_frame_ = nullptr; // the picture of the frame last fetched
    AVPacket* packet_ = nullptr;
    mutable SwsContext* sws_ = nullptr;
    mutable std::vector<uint8_t> bgrx_; // a picture of another layout, through swscale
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
    if (bits == 8) return indexed_;
    return bits == 16 || bits == 24 || bits == 32;
}

bool AviFrameDecoder::Fetch(uint32_t n, uint8_t* out, int32_t bits, bool rgb565) {
    if (!DecodeTo(n)) return false;
    held_ = true;
    return Convert(out, bits, rgb565);
}

bool AviFrameDecoder::Convert(uint8_t* out, int32_t bits, bool rgb565) const {
    if (!held_ || !out) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    return ConvertHeld(out, bits, rgb565);
}

} // namespace plat::media

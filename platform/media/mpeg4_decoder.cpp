#include "platform/media/mpeg4_decoder.h"

#include <xvid.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/yuv_rows.h"

namespace plat::media {
namespace {

// The records carry the interface version 1.0.2, which every 1.x library accepts; the decoded frame's
// record carries 1.1.0, from which on the library hands out its own planes (XVID_CSP_INTERNAL).
constexpr int kApiVersion = XVID_MAKE_VERSION(1, 0, 2);
constexpr int kFrameVersion = XVID_MAKE_VERSION(1, 1, 0);
// The library's bit reader loads whole 32-bit words ahead of the bit it is at, so it reads up to 8 bytes past
// the last byte it is given; the bytes it is given are copied in front of this many zeroes.
constexpr size_t kInputPadding = 64;

std::mutex g_factoryLock;
Mpeg4DecoderFactory g_factory;

// The bits of a header, zeroes past the end of its bytes as the library reads them from the padded copy.
class HeaderBits {
  public:
    HeaderBits(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    uint32_t Get(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++pos_) {
            const size_t byte = pos_ / 8;
            v = v << 1 | (byte < n_ ? uint32_t(p_[byte] >> (7 - pos_ % 8)) & 1u : 0u);
        }
        return v;
    }
    bool PastTheEnd() const { return pos_ > 8 * n_; }

  private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// The bits of a picture's time increment: those that hold the resolution less one, at least one.
int TimeIncrementBits(uint32_t resolution) {
    int bits = 1;
    while (bits < 16 && (resolution - 1) >> bits) ++bits;
    return bits;
}

// Whether the sequence header whose fields start at p (n bytes to the end of the input) may reach the
// library: one whole within the bytes, for a rectangular 4:2:0 picture of 8 bits of the instance's size,
// without the tools our movies' encoders never use and the library is not safe with (complexity estimates,
// data partitions, new prediction, reduced resolution, scalable layers, stored sprites, more than three
// warping points); reduced resolution made it read outside its table of macroblocks. The library takes a
// header's tools even when it refuses its size. Any version but 1 reads as the later one, as it does there.
bool PlainSequenceHeader(const uint8_t* p, size_t n, int32_t width, int32_t height, uint32_t version) {
    HeaderBits b(p, n);
    b.Get(9); // random access, object type
    if (b.Get(1)) {
        version = b.Get(4);
        b.Get(3); // priority
    }
    if (b.Get(4) == 15) b.Get(16); // an extended pixel aspect
    if (b.Get(1)) {
        if (b.Get(2) != 1) return false; // the chroma format: 4:2:0
        b.Get(1);                        // low delay
        if (b.Get(1)) b.Get(79);         // the buffer parameters
    }
    if (b.Get(2) != 0) return false; // the shape: rectangular
    b.Get(1);
    const uint32_t resolution = b.Get(16);
    if (resolution == 0) return false;
    b.Get(1);
    if (b.Get(1)) b.Get(TimeIncrementBits(resolution)); // a fixed picture rate
    b.Get(1);
    const uint32_t w = b.Get(13);
    b.Get(1);
    const uint32_t h = b.Get(13);
    b.Get(1);
    if (int64_t(w) != width || int64_t(h) != height) return false;
    b.Get(2); // interlaced, no overlapped motion
    const uint32_t sprite = b.Get(version == 1 ? 1 : 2);
    if (sprite != 0 && sprite != 2) return false; // none or global motion
    if (sprite == 2) {
        if (b.Get(6) > 3) return false; // warping points
        b.Get(3);                       // accuracy, brightness change
    }
    if (b.Get(1)) return false; // other than 8 bits
    if (b.Get(1)) {             // the quantiser's matrices, each ended early by a zero
        for (int m = 0; m < 2; ++m)
            if (b.Get(1))
                for (int i = 0; i < 64; ++i)
                    if (b.Get(8) == 0) break;
    }
    if (version != 1) b.Get(1);                               // quarter samples
    if (!b.Get(1)) return false;                              // complexity estimates
    b.Get(1);                                                 // no resynchronisation markers
    if (b.Get(1)) return false;                               // data partitions
    if (version != 1 && (b.Get(1) || b.Get(1))) return false; // new prediction, reduced resolution
    if (b.Get(1)) return false;                               // scalable layers
    return !b.PastTheEnd();
}

// The version a visual object header at p (behind its start code, n bytes to the end) gives the sequence
// headers after it that name none, or 0 for an object other than video.
uint32_t ObjectVersion(const uint8_t* p, size_t n) {
    HeaderBits b(p, n);
    uint32_t version = 1;
    if (b.Get(1)) {
        version = b.Get(4);
        b.Get(3); // priority
    }
    return b.Get(4) == 1 ? version : 0;
}

constexpr uint8_t kObjectStart = 0xB5;
constexpr uint8_t kPictureStart = 0xB6;

// Keeps from the library every sequence header among the n bytes at p that it must not read, and every
// visual object header of another kind than video, by taking its start code apart. A sequence header that
// names no version is read by the version of the object header before it (version: from earlier calls,
// where there is none among the bytes) and by version 1, and must pass both. A valid movie's headers are
// all plain ones of its own size: it decodes as before.
void HideOddHeaders(uint8_t* p, size_t n, int32_t width, int32_t height, uint32_t version) {
    for (size_t i = 0; i + 4 <= n; ++i) {
        const void* one = std::memchr(p + i + 2, 1, n - i - 3);
        if (!one) return;
        i = size_t(static_cast<const uint8_t*>(one) - p) - 2;
        if (p[i] != 0 || p[i + 1] != 0) continue;
        if (p[i + 3] == kObjectStart) {
            const uint32_t v = ObjectVersion(p + i + 4, n - i - 4);
            if (v == 0)
                p[i + 2] = 0;
            else
                version = v;
        } else if ((p[i + 3] & 0xF0) == 0x20) {
            const bool plain = PlainSequenceHeader(p + i + 4, n - i - 4, width, height, version) &&
                               (version == 1 || PlainSequenceHeader(p + i + 4, n - i - 4, width, height, 1));
            if (!plain) p[i + 2] = 0;
        }
    }
}

// Where the next start code (00 00 01) at or after i among the n bytes at p begins, n without one.
size_t NextStartCode(const uint8_t* p, size_t n, size_t i) {
    while (i + 3 <= n) {
        const void* one = std::memchr(p + i + 2, 1, n - i - 2);
        if (!one) return n;
        const size_t at = size_t(static_cast<const uint8_t*>(one) - p) - 2;
        if (p[at] == 0 && p[at + 1] == 0) return at;
        i = at + 1;
    }
    return n;
}

// Where the first picture among the n bytes at p ends: at the start code after its own, n without one.
size_t FirstPictureEnd(const uint8_t* p, size_t n) {
    size_t i = NextStartCode(p, n, 0);
    while (i + 4 <= n && p[i + 3] != kPictureStart) i = NextStartCode(p, n, i + 1);
    return i + 4 <= n ? NextStartCode(p, n, i + 4) : n;
}

// The version the last visual object header among the n bytes at p leaves, version without one.
uint32_t VersionAfter(const uint8_t* p, size_t n, uint32_t version) {
    for (size_t i = NextStartCode(p, n, 0); i + 4 <= n; i = NextStartCode(p, n, i + 1))
        if (p[i + 3] == kObjectStart) {
            const uint32_t v = ObjectVersion(p + i + 4, n - i - 4);
            if (v) version = v;
        }
    return version;
}

// The RGB forms are converted by our own rows from the decoder's planes; the rest the library writes itself.
bool RgbFormOf(int32_t csp, RgbForm* form) {
    switch (csp) {
    case csp::kBGR:
        *form = RgbForm::kBgr24;
        return true;
    case csp::kBGRA:
        *form = RgbForm::kBgr32;
        return true;
    case csp::kRGB565:
        *form = RgbForm::kRgb565;
        return true;
    case csp::kRGB555:
        *form = RgbForm::kRgb555;
        return true;
    default:
        return false;
    }
}

class XvidInstance : public Mpeg4Decoder {
  public:
    XvidInstance(void* handle, int32_t width, int32_t height)
        : handle_(handle), width_(width), height_(height) {}
    ~XvidInstance() override { xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr); }
    XvidInstance(const XvidInstance&) = delete;
    XvidInstance& operator=(const XvidInstance&) = delete;

    int32_t Decode(const uint8_t* bits, int32_t length, uint8_t* plane, int32_t stride, int32_t csp,
                   int32_t* type) override {
        xvid_dec_frame_t frame;
        std::memset(&frame, 0, sizeof frame);
        frame.version = kFrameVersion;
        frame.general = 0;
        size_t end = 0;
        if (bits && length >= 0) {
            // The library decodes one picture a call; what follows it is zeroes to it, as on a picture with
            // too few bits it read on into the next picture's start code, and faulted.
            end = FirstPictureEnd(bits, size_t(length));
            if (input_.size() < end + kInputPadding) input_.resize(end + kInputPadding);
            if (end > 0) std::memcpy(input_.data(), bits, end);
            std::memset(input_.data() + end, 0, kInputPadding);
            HideOddHeaders(input_.data(), end, width_, height_, objectVersion_);
            frame.bitstream = input_.data();
            frame.length = int32_t(end);
        } else {
            frame.bitstream = nullptr;
            frame.length = -1; // drains the picture the library holds
        }
        RgbForm form = RgbForm::kBgr24; // set by RgbFormOf where a picture is converted
        const bool convert = plane && RgbFormOf(csp, &form);
        const int32_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
        if (convert) {
            // The library's own planes, converted where they lie (until its next call) instead of copied out
            // first. It gives them only when it is given planes to write to, and those stay in place when it
            // writes there instead, so either way the picture is in the planes it hands back.
            if (planes_.empty())
                planes_.assign(size_t(width_) * size_t(height_) + 2 * size_t(cw) * size_t(ch), 0);
            frame.output.csp = XVID_CSP_INTERNAL;
            frame.output.plane[0] = planes_.data();
            frame.output.plane[1] = planes_.data() + size_t(width_) * size_t(height_);
            frame.output.plane[2] =
                planes_.data() + size_t(width_) * size_t(height_) + size_t(cw) * size_t(ch);
            frame.output.stride[0] = width_;
            frame.output.stride[1] = frame.output.stride[2] = cw;
        } else {
            frame.output.csp = csp;
            frame.output.plane[0] = plane;
            frame.output.stride[0] = stride;
        }
        xvid_dec_stats_t stats;
        std::memset(&stats, 0, sizeof stats);
        stats.version = kApiVersion;
        const int result = xvid_decore(handle_, XVID_DEC_DECODE, &frame, &stats);
        if (frame.bitstream && result > 0)
            objectVersion_ = VersionAfter(input_.data(), std::min(size_t(result), end), objectVersion_);
        if (type) *type = stats.type;
        if (convert && result >= 0 && stats.type > 0) {
            const YuvPlanes p{static_cast<const uint8_t*>(frame.output.plane[0]),
                              static_cast<const uint8_t*>(frame.output.plane[1]),
                              static_cast<const uint8_t*>(frame.output.plane[2]),
                              frame.output.stride[0],
                              frame.output.stride[1],
                              frame.output.stride[2]};
            ConvertYuv420(p, width_, height_, plane, stride, form);
        }
        return result;
    }

  private:
    void* handle_;
    int32_t width_, height_;
    std::vector<uint8_t> planes_; // planes the library may write the picture to
    std::vector<uint8_t> input_;  // the bytes of the current call, zeroes behind them
    uint32_t objectVersion_ = 1;  // the version of the last visual object header the library read
};

bool InitLibrary() {
    static const bool ok = [] {
        xvid_gbl_init_t init;
        std::memset(&init, 0, sizeof init);
        init.version = kApiVersion;
        init.cpu_flags = 0; // the library detects the processor
        return xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr) == 0;
    }();
    return ok;
}

} // namespace

std::unique_ptr<Mpeg4Decoder> CreateMpeg4Decoder(int32_t width, int32_t height) {
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        if (g_factory) return g_factory(width, height);
    }
    if (!InitLibrary()) return nullptr;
    xvid_dec_create_t create;
    std::memset(&create, 0, sizeof create);
    create.version = kApiVersion;
    create.width = width;
    create.height = height;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) != 0 || !create.handle) return nullptr;
    return std::make_unique<XvidInstance>(create.handle, width, height);
}

void SetMpeg4DecoderFactory(Mpeg4DecoderFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

} // namespace plat::media

#include "platform/media/mpeg4_decoder.h"

#include <xvid.h>

#include <cstring>
#include <mutex>

namespace plat::media {
namespace {

// The records carry the interface version 1.0.2, which every 1.x library accepts.
constexpr int kApiVersion = XVID_MAKE_VERSION(1, 0, 2);

std::mutex g_factoryLock;
Mpeg4DecoderFactory g_factory;

class XvidInstance : public Mpeg4Decoder {
  public:
    explicit XvidInstance(void* handle) : handle_(handle) {}
    ~XvidInstance() override { xvid_decore(handle_, XVID_DEC_DESTROY, nullptr, nullptr); }
    XvidInstance(const XvidInstance&) = delete;
    XvidInstance& operator=(const XvidInstance&) = delete;

    int32_t Decode(const uint8_t* bits, int32_t length, uint8_t* plane, int32_t stride, int32_t csp,
                   int32_t* type) override {
        xvid_dec_frame_t frame;
        std::memset(&frame, 0, sizeof frame);
        frame.version = kApiVersion;
        frame.general = 0;
        frame.bitstream = const_cast<uint8_t*>(bits);
        frame.length = length;
        frame.output.csp = csp;
        frame.output.plane[0] = plane;
        frame.output.stride[0] = stride;
        xvid_dec_stats_t stats;
        std::memset(&stats, 0, sizeof stats);
        stats.version = kApiVersion;
        const int result = xvid_decore(handle_, XVID_DEC_DECODE, &frame, &stats);
        if (type) *type = stats.type;
        return result;
    }

  private:
    void* handle_;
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
    return std::make_unique<XvidInstance>(create.handle);
}

void SetMpeg4DecoderFactory(Mpeg4DecoderFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

} // namespace plat::media

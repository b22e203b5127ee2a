// The MPEG-4 decoder instance over hostile input: bytes that end where readable memory ends.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/media/mpeg4_decoder.h"
#include "testkit/platform/movie_builder.h"

namespace {

namespace media = plat::media;

constexpr int kW = 16, kH = 16;

// Bytes placed so that their last one is the last readable byte: an unreadable page follows.
class BytesBeforeAHole {
  public:
    explicit BytesBeforeAHole(const std::vector<uint8_t>& bytes) {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        pages_ = (bytes.size() + page_ - 1) / page_ + 1;
        void* m = mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        map_ = static_cast<uint8_t*>(m);
        uint8_t* hole = map_ + (pages_ - 1) * page_;
        if (mprotect(hole, page_, PROT_NONE) != 0) return;
        at_ = hole - bytes.size();
        if (!bytes.empty()) std::memcpy(at_, bytes.data(), bytes.size());
    }
    ~BytesBeforeAHole() {
        if (map_) munmap(map_, pages_ * page_);
    }
    BytesBeforeAHole(const BytesBeforeAHole&) = delete;
    BytesBeforeAHole& operator=(const BytesBeforeAHole&) = delete;
    const uint8_t* Bytes() const { return at_; }

  private:
    size_t page_ = 0, pages_ = 0;
    uint8_t* map_ = nullptr;
    uint8_t* at_ = nullptr;
};

struct Decoded {
    std::vector<uint8_t> picture; // the last picture written, B, G, R
    int pictures = 0;
};

// Decodes length bytes at bits as a movie player does, call after call while bytes are used, each call's
// bytes still ending where the given ones end.
Decoded DecodeAll(const uint8_t* bits, int32_t length) {
    Decoded out;
    auto d = media::CreateMpeg4Decoder(kW, kH);
    EXPECT_TRUE(d);
    if (!d) return out;
    std::vector<uint8_t> picture(size_t(kW) * kH * 3, 0);
    for (int guard = 0; guard < 16 && length >= 0; ++guard) {
        int32_t type = 0;
        const int32_t used = d->Decode(bits, length, picture.data(), kW * 3, media::csp::kBGR, &type);
        if (type >= 1 && type <= 4) {
            out.picture = picture;
            ++out.pictures;
        }
        if (used <= 0 || used > length) break;
        bits += used;
        length -= used;
    }
    return out;
}

TEST(Mpeg4Decoder, ReadsNothingPastTheBytesItIsGivenAndDecodesThemAsFromAnyBuffer) {
    const auto video = tk::EncodeMpeg4({tk::ColourBars(kW, kH, 0), tk::ColourBars(kW, kH, 1)}, kW, kH, 15, 0);
    ASSERT_EQ(video.packets.size(), 2u);
    const std::vector<uint8_t>& first = video.packets[0]; // the sequence header and a whole I-picture
    ASSERT_GT(first.size(), 40u);
    auto cut = [](const std::vector<uint8_t>& b, size_t n) { return std::vector<uint8_t>(b.begin(), b.begin() + n); };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int pictures; // -1: whatever the library makes of it
    } cases[] = {
        {"the first picture whole", first, 1},
        {"the whole movie", video.stream, 2},
        {"the first picture cut in its middle", cut(first, first.size() / 2), -1},
        {"the sequence header cut", cut(first, 9), 0},
        {"one byte", cut(first, 1), 0},
        {"no byte", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BytesBeforeAHole bytes(c.bytes);
        ASSERT_TRUE(bytes.Bytes());
        const Decoded hole = DecodeAll(bytes.Bytes(), int32_t(c.bytes.size()));
        std::vector<uint8_t> roomy = c.bytes;
        roomy.resize(c.bytes.size() + 4096, 0);
        const Decoded plain = DecodeAll(roomy.data(), int32_t(c.bytes.size()));
        if (c.pictures >= 0) {
            EXPECT_EQ(hole.pictures, c.pictures);
        }
        EXPECT_EQ(hole.pictures, plain.pictures);
        EXPECT_EQ(hole.picture, plain.picture);
    }
}

} // namespace

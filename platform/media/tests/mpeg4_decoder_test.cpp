// The MPEG-4 decoder instance over hostile input: bytes that end where readable memory ends, and sequence
// headers that turn on what the library does not take safely.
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
    bool sequenceRead = false; // a call answered that it read a sequence header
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
        if (type == -1) out.sequenceRead = true;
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
    auto cut = [](const std::vector<uint8_t>& b, size_t n) {
        return std::vector<uint8_t>(b.begin(), b.begin() + n);
    };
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

// Writes bits, the highest first.
class BitWriter {
  public:
    void Put(int count, uint32_t v) {
        for (int i = count - 1; i >= 0; --i) {
            if (n_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() = uint8_t(bytes_.back() | ((v >> i) & 1u) << (7 - n_ % 8));
            ++n_;
        }
    }
    // The header's end: a zero, then ones to the end of the byte.
    std::vector<uint8_t> Done() {
        Put(1, 0);
        while (n_ % 8) Put(1, 1);
        return bytes_;
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t n_ = 0;
};

struct Layer {
    int width = kW, height = kH;
    int version = 5;        // 1 writes no identifier
    bool named = true;      // false: no identifier whatever the version of the fields
    bool fixedRate = false; // with a fixed picture rate
    bool buffer = false;    // with the buffer parameters
    int warpingPoints = -1; // global motion with this many points, -1 without
    bool matrices = false;  // the quantiser's matrices, the second ended early
    bool estimates = false, partitions = false, reduced = false, scalable = false;
};

// A sequence header as the tests' encoder writes one (4:2:0, 15 ticks a second), with what the layer adds.
std::vector<uint8_t> SequenceHeader(const Layer& l) {
    BitWriter w;
    w.Put(32, 0x120);
    w.Put(9, 17); // random access, object type
    if (l.version == 1 || !l.named)
        w.Put(1, 0);
    else
        w.Put(8, 1u << 7 | uint32_t(l.version) << 3 | 1); // an identifier, priority 1
    w.Put(4, 1);                                          // square pixels
    w.Put(5, 1 << 4 | 1 << 2 | (l.buffer ? 1 : 0));       // control: 4:2:0, no low delay
    for (int i = 0; l.buffer && i < 79; ++i) w.Put(1, 1);
    w.Put(2, 0); // rectangular
    w.Put(18, 1 << 17 | 15 << 1 | 1);
    w.Put(1, l.fixedRate);
    if (l.fixedRate) w.Put(4, 1);
    w.Put(1, 1);
    w.Put(13, uint32_t(l.width));
    w.Put(1, 1);
    w.Put(13, uint32_t(l.height));
    w.Put(1, 1);
    w.Put(2, 0); // progressive, overlapped motion
    w.Put(l.version == 1 ? 1 : 2, l.warpingPoints >= 0 ? 2 : 0);
    if (l.warpingPoints >= 0) w.Put(9, uint32_t(l.warpingPoints) << 3);
    w.Put(1, 0); // 8 bits
    w.Put(1, l.matrices);
    if (l.matrices) {
        w.Put(1, 1);
        for (int i = 0; i < 64; ++i) w.Put(8, uint32_t(8 + i));
        w.Put(1, 1);
        w.Put(24, 16 << 16 | 17 << 8);
    }
    if (l.version != 1) w.Put(1, 0); // half samples
    w.Put(1, l.estimates ? 0 : 1);
    if (l.estimates) w.Put(22, 0x87); // every estimate left out but the count of code bits
    w.Put(1, 1);                      // no resynchronisation markers
    w.Put(1, l.partitions);
    if (l.partitions) w.Put(1, 0);
    if (l.version != 1) {
        w.Put(1, 0); // no new prediction
        w.Put(1, l.reduced);
    }
    w.Put(1, l.scalable);
    return w.Done();
}

TEST(Mpeg4Decoder, KeepsFromTheLibraryTheSequenceHeadersItDoesNotTakeSafely) {
    // What follows the header in an input the fuzzer found: a group header, an I-picture header and two
    // P-picture headers, their macroblocks left out. Behind estimates and reduced resolution the library read
    // a macroblock before its table there and faulted, whatever size the header gave.
    const std::vector<uint8_t> pictures = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x01, 0xB6, 0x10, 0xC1, 0x9B, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x01, 0xB6, 0x53, 0xE0, 0x00,
                                           0x00, 0x00, 0x01, 0xB6, 0x53, 0xE0, 0x00, 0x5C, 0x14};
    Layer one;
    one.version = 1;
    Layer fixed;
    fixed.fixedRate = true;
    fixed.buffer = true;
    Layer global;
    global.warpingPoints = 3;
    Layer matrices;
    matrices.matrices = true;
    Layer warped = global;
    warped.warpingPoints = 4;
    Layer unnamedReduced;
    unnamedReduced.named = false;
    unnamedReduced.version = 2;
    unnamedReduced.reduced = true;
    // A visual object header of version 2 for video, as the sequence headers after it that name no version
    // may be read by it.
    const std::vector<uint8_t> object2 = {0x00, 0x00, 0x01, 0xB5, 0x91, 0x13};
    auto behind = [](const std::vector<uint8_t>& a, std::vector<uint8_t> b) {
        b.insert(b.begin(), a.begin(), a.end());
        return b;
    };
    Layer other;
    other.width = 2 * kW;
    Layer estimates;
    estimates.estimates = true;
    Layer reduced;
    reduced.reduced = true;
    Layer estimatesReduced = estimates;
    estimatesReduced.reduced = true;
    Layer otherReduced = estimatesReduced;
    otherReduced.width = 31;
    otherReduced.height = 6144;
    Layer partitions;
    partitions.partitions = true;
    Layer scalable;
    scalable.scalable = true;
    const std::vector<uint8_t> plain = SequenceHeader(Layer{});
    const struct {
        const char* name;
        std::vector<uint8_t> header;
        bool read;
    } cases[] = {
        {"a plain header", plain, true},
        {"version 1", SequenceHeader(one), true},
        {"a fixed rate and buffer parameters", SequenceHeader(fixed), true},
        {"global motion", SequenceHeader(global), true},
        {"the quantiser's matrices", SequenceHeader(matrices), true},
        {"global motion of four points", SequenceHeader(warped), false},
        {"another picture size", SequenceHeader(other), false},
        {"complexity estimates", SequenceHeader(estimates), false},
        {"reduced resolution", SequenceHeader(reduced), false},
        {"estimates and reduced resolution", SequenceHeader(estimatesReduced), false},
        {"estimates and reduced resolution at another size", SequenceHeader(otherReduced), false},
        {"data partitions", SequenceHeader(partitions), false},
        {"scalable layers", SequenceHeader(scalable), false},
        {"a plain header behind an object header of version 2", behind(object2, plain), true},
        {"reduced resolution by the object header's version", behind(object2, SequenceHeader(unnamedReduced)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.header;
        bytes.insert(bytes.end(), pictures.begin(), pictures.end());
        EXPECT_EQ(DecodeAll(bytes.data(), int32_t(bytes.size())).sequenceRead, c.read);
    }
    // A header cut by the end of the bytes is kept away too; the library would read the rest as zeroes.
    EXPECT_FALSE(DecodeAll(plain.data(), int32_t(plain.size()) - 2).sequenceRead);
    EXPECT_TRUE(DecodeAll(plain.data(), int32_t(plain.size())).sequenceRead);
}

} // namespace

// The MPEG-4 decoder wrapper: the refill contract and the loop guards over a scripted decoder, and real
// decoding through xvidcore checked against the library driven directly (its planes converted by the
// colour rule of the movie rows).
#include <gtest/gtest.h>
#include <xvid.h>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "engine/media/xvid_decoder.h"
#include "platform/media/yuv_rows.h"
#include "testkit/platform/movie_builder.h"

namespace {

namespace csp = plat::media::csp;

// A decoder whose every call is answered by a function of the call number.
struct Answer {
    // Bytes the call reports as used; a negative value makes the wrapper give up on the rest of
    // its data.
    int32_t used;
    // Handed back through *type: the tests use 1 for a picture, 0 for nothing and -1 for headers
    // without a picture.
    int32_t type;
};
// Ignores the bits it is given and answers from script_, so a test decides how far each call gets.
// The call counter belongs to the fixture and can still be read after the wrapper has destroyed
// this decoder.
class ScriptedDecoder : public plat::media::Mpeg4Decoder {
  public:
    ScriptedDecoder(std::function<Answer(int)> script, int* calls)
        : script_(std::move(script)), calls_(calls) {}
    int32_t Decode(const uint8_t*, int32_t length, uint8_t* plane, int32_t, int32_t space,
                   int32_t* type) override {
        const Answer a = script_((*calls_)++);
        // Keeps the length the wrapper passed: the bytes remaining for a normal call, -1 for a
        // drain.
        lengths.push_back(length);
        // One marked byte shows that a picture was written; with kNull, the space the wrapper
        // passes while skipping, the plane stays untouched.
        if (plane && space != csp::kNull && a.type > 0) plane[0] = 0x5A;
        *type = a.type;
        return a.used;
    }
    std::vector<int32_t> lengths;

  private:
    std::function<Answer(int)> script_;
    int* calls_;
};

class XvidDecoderTest : public ::testing::Test {
  protected:
    // The factory lambda holds this fixture's address, so it must not outlive the test. The
    // XvidDecoderReal tests set no factory themselves and must not inherit a scripted one.
    void TearDown() override { plat::media::SetMpeg4DecoderFactory(nullptr); }
    // Registers the script but makes no decoder, hence the null result: the decoder comes into
    // being inside Open, and from then on it is reached through last.
    ScriptedDecoder* UseScript(std::function<Answer(int)> script) {
        plat::media::SetMpeg4DecoderFactory([this, script](int32_t, int32_t) {
            auto d = std::make_unique<ScriptedDecoder>(script, &calls);
            last = d.get();
            return d;
        });
        return nullptr;
    }
    int calls = 0;
    // Not owned: the wrapper's handle owns the decoder, so this pointer holds only while that
    // XvidDecoder is alive and open.
    ScriptedDecoder* last = nullptr;
};

// The test for a refill is strict: 96 used bytes still give 1, 97 give 2 with 128 - 97 = 31 bytes
// moved to the front. Using all 128 also gives 2, with an empty tail.
TEST_F(XvidDecoderTest, RefillIsAskedOnceMoreThanThreeQuartersOfTheBufferIsUsed) {
    // An 8 x 8 movie has a 128-byte buffer; three quarters are 96 bytes.
    const struct {
        int32_t used;
        int32_t want;
        int32_t tail; // -1: not reported
    } rows[] = {{40, 1, -1}, {96, 1, -1}, {97, 2, 31}, {128, 2, 0}};
    for (const auto& r : rows) {
        UseScript([&](int) { return Answer{r.used, 1}; });
        XvidDecoder d;
        ASSERT_EQ(d.Open(8, 8, csp::kBGR), 1);
        std::vector<uint8_t> buf(128);
        // Each byte holds its own index, so after the move byte i of the front must read used + i.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i);
        std::vector<uint8_t> out(8 * 8 * 3);
        int32_t tail = -1;
        EXPECT_EQ(d.Decode(buf.data(), 128, &tail, out.data(), 24), r.want) << r.used;
        EXPECT_EQ(tail, r.tail) << r.used;
        EXPECT_EQ(d.pictures, 1);
        if (r.want == 2) {
            // The tail sits at the front, and the next call's length is added to what remains.
            for (int32_t i = 0; i < r.tail; ++i) EXPECT_EQ(buf[size_t(i)], uint8_t(r.used + i)) << i;
            EXPECT_EQ(d.readPos, buf.data());
            EXPECT_EQ(d.refillPending, 1);
            EXPECT_EQ(d.remaining, 128 - r.used);
            const int32_t before = d.remaining;
            // With 128 used nothing remained, so the wrapper has switched to draining and its next
            // call would pass -1 instead of a sum.
            if (!d.flush) {
                // 97 new bytes join the 31 left over, so the decoder must be offered 128. The
                // script reports a picture at once, which makes that the last recorded length.
                d.Decode(buf.data(), 97, &tail, out.data(), 24);
                EXPECT_EQ(last->lengths.back(), before + 97) << r.used;
            }
        } else {
            EXPECT_EQ(d.refillPending, 0);
        }
    }
}

TEST_F(XvidDecoderTest, DecodersThatNeverProgressEndTheMovie) {
    const struct {
        const char* what;
        Answer answer;
    } rows[] = {{"always -1", {-1, 0}}, {"no bytes, no picture", {0, 0}}, {"sequence headers only", {0, -1}}};
    for (const auto& r : rows) {
        // The counter is shared by all rows of the fixture, so each row starts it afresh.
        calls = 0;
        UseScript([&](int) { return r.answer; });
        XvidDecoder d;
        ASSERT_EQ(d.Open(16, 16, csp::kBGR), 1);
        std::vector<uint8_t> buf(512, 0), out(16 * 16 * 3, 0);
        int32_t tail = 0;
        EXPECT_EQ(d.Decode(buf.data(), 512, &tail, out.data(), 48), 0) << r.what;
        // Each of these answers takes two calls: one that makes no progress and drops the
        // remaining data, then one drain that yields no picture. The bound of 4 leaves some room
        // but still catches a loop.
        EXPECT_LE(calls, 4) << r.what;
        // The failed drain clears flush again; remaining stays 0, so a further Decode would go
        // straight back to draining.
        EXPECT_EQ(d.flush, 0) << r.what;
    }
}

TEST_F(XvidDecoderTest, AWrapperWithoutAnInstanceOrWithRefusedSizesDecodesNothing) {
    XvidDecoder d;
    std::vector<uint8_t> buf(64, 7), out(64, 9);
    int32_t tail = 123;
    // Without an instance Decode returns before it binds the buffer, so start, the tail and the
    // pixels must all keep their old values.
    EXPECT_EQ(d.Decode(buf.data(), 64, &tail, out.data(), 8), 0);
    EXPECT_EQ(d.start, nullptr);
    EXPECT_EQ(tail, 123);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 9));
    EXPECT_EQ(d.Open(0, 16, csp::kBGR), 0);
    EXPECT_EQ(d.Open(5000, 16, csp::kBGR), 0);
    // 4096 is the largest side accepted, so 4097 is the first refused value.
    EXPECT_EQ(d.Open(16, 4097, csp::kBGR), 0);
    EXPECT_EQ(d.handle, nullptr);
    EXPECT_EQ(d.Decode(buf.data(), 64, &tail, out.data(), 8), 0);
}

TEST_F(XvidDecoderTest, TheFixedCodeAndTheSingleFrameDecode) {
    EXPECT_EQ(XvidDecoder::HostCode(), 260);
    UseScript([](int) { return Answer{17, 1}; });
    XvidDecoder d;
    uint8_t bits[32] = {};
    std::vector<uint8_t> picture(4 * 4 * 3, 0);
    EXPECT_EQ(d.DecodeSingle(bits, 32, picture.data()), 0); // no instance yet
    ASSERT_EQ(d.Open(4, 4, csp::kBGR), 1);
    // The decoder's own byte count comes back unchanged: 17 of the 32 bytes offered, with no loop
    // to use up the rest and no effect on the streaming state.
    EXPECT_EQ(d.DecodeSingle(bits, 32, picture.data()), 17);
    EXPECT_EQ(picture[0], 0x5A);
    EXPECT_EQ(last->lengths, std::vector<int32_t>{32});
}

// ---- real decoding ----------------------------------------------------------------------------------------

// Bars that move every fourth frame: coarsely quantised, every packet stays under a quarter of a 32 x 16
// movie's buffer, so a refill always leaves the next whole picture in the buffer.
std::vector<std::vector<uint8_t>> Bars(int w, int h, int n) {
    std::vector<std::vector<uint8_t>> v;
    for (int i = 0; i < n; ++i) v.push_back(tk::ColourBars(w, h, i / 4));
    return v;
}

// The pictures the library gives as planes when driven directly over the whole stream, then drained, in
// the BGR form of bpp bytes.
std::vector<std::vector<uint8_t>> DirectDecode(const std::vector<uint8_t>& stream, int w, int h, int bpp) {
    // xvidcore reads the version field of each structure it is given, so every one is zeroed and
    // stamped before use, and the global init comes before the first decoder is created.
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_dec_create_t create;
    std::memset(&create, 0, sizeof create);
    create.version = XVID_VERSION;
    create.width = w;
    create.height = h;
    EXPECT_EQ(xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr), 0);
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(bpp));
    // For 32 x 16 this is 1024 bytes: luma takes 0 to 511, U 512 to 639 and V starts at 768 and
    // ends at 895, so the planes do not overlap.
    std::vector<uint8_t> planes(size_t(w) * size_t(h) * 2);
    // Rounded up, so that an odd width still has a chroma sample for its last column.
    const int cw = (w + 1) / 2;
    const plat::media::YuvPlanes p{planes.data(),
                                   planes.data() + size_t(w) * size_t(h),
                                   planes.data() + size_t(w) * size_t(h) * 3 / 2,
                                   w,
                                   cw,
                                   cw};
    size_t pos = 0;
    // The bound turns a decoder that stops making progress into a failed picture count instead of
    // a hang.
    for (int guard = 0; guard < 10000; ++guard) {
        xvid_dec_frame_t f;
        std::memset(&f, 0, sizeof f);
        f.version = XVID_VERSION;
        // Once the stream is used up, a null bitstream with length -1 asks the library for the
        // pictures it still holds back.
        const bool drain = pos >= stream.size();
        f.bitstream = drain ? nullptr : const_cast<uint8_t*>(stream.data() + pos);
        f.length = drain ? -1 : int(stream.size() - pos);
        f.output.csp = XVID_CSP_PLANAR;
        f.output.plane[0] = const_cast<uint8_t*>(p.y);
        f.output.plane[1] = const_cast<uint8_t*>(p.u);
        f.output.plane[2] = const_cast<uint8_t*>(p.v);
        f.output.stride[0] = w;
        f.output.stride[1] = f.output.stride[2] = cw;
        xvid_dec_stats_t s;
        std::memset(&s, 0, sizeof s);
        s.version = XVID_VERSION;
        const int r = xvid_decore(create.handle, XVID_DEC_DECODE, &f, &s);
        if (drain && (r < 0 || s.type <= 0)) break;
        // A call that uses no bytes and gives no picture would repeat for ever, so it jumps to the
        // end and starts the drain. Otherwise pos moves by the bytes used, which may be 0 when a
        // held picture comes out.
        if (!drain) pos = r <= 0 && s.type <= 0 ? stream.size() : pos + size_t(r > 0 ? r : 0);
        // Types of 0 or less are headers or nothing at all; the planes then hold no new picture.
        if (s.type > 0) {
            plat::media::ConvertYuv420(p, w, h, out.data(), w * bpp,
                                       bpp == 3 ? plat::media::RgbForm::kBgr24
                                                : plat::media::RgbForm::kBgr32);
            pictures.push_back(out);
        }
    }
    xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    return pictures;
}

// Drives the wrapper as the movie player does: one full buffer first, the rest behind the tail on 2.
struct Feed {
    explicit Feed(const std::vector<uint8_t>& s) : stream(s) {}
    // Copies up to n bytes and returns how many there were. It gives less than n only at the end
    // of the stream, and 0 from then on.
    int32_t Fill(uint8_t* at, int32_t n) {
        const int32_t k = int32_t(std::min<size_t>(size_t(n), stream.size() - pos));
        std::memcpy(at, stream.data() + pos, size_t(k));
        pos += size_t(k);
        return k;
    }
    // A reference, so the stream must outlive the feed.
    const std::vector<uint8_t>& stream;
    size_t pos = 0;
};
std::vector<std::vector<uint8_t>> WrapperDecode(const std::vector<uint8_t>& stream, int w, int h, int space,
                                                int bpp, XvidDecoder* d = nullptr) {
    XvidDecoder own;
    // A caller that wants to look at the counters afterwards passes its own wrapper; otherwise a
    // local one serves.
    if (!d) d = &own;
    EXPECT_EQ(d->Open(w, h, space), 1);
    std::vector<uint8_t> buf(size_t(w) * size_t(h) * 2, 0);
    Feed feed(stream);
    int32_t valid = feed.Fill(buf.data(), int32_t(buf.size()));
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(bpp));
    for (int guard = 0; guard < 10000; ++guard) {
        int32_t tail = 0;
        const int32_t r = d->Decode(buf.data(), valid, &tail, out.data(), w * bpp);
        if (r == 0) break;
        pictures.push_back(out);
        // After a result of 1 the wrapper still has unread data and ignores the length, so nothing
        // is read from the feed.
        valid = 0;
        // The new bytes must start right behind the moved tail: with a 1024-byte buffer and a tail
        // of 200, up to 824 bytes go in at offset 200.
        if (r == 2) valid = feed.Fill(buf.data() + tail, int32_t(buf.size()) - tail);
    }
    return pictures;
}

TEST(XvidDecoderReal, EveryPictureEqualsTheLibrarysOwnDecodeWithBFrames) {
    const auto video = tk::EncodeMpeg4(Bars(32, 16, 40), 32, 16, 15, 2, 8);
    ASSERT_GT(video.stream.size(), 32u * 16u * 2u); // longer than the buffer: refills happen
    // No refill comes while 768 bytes or fewer are used, so a packet may start as late as byte
    // 768; being shorter than 256 bytes, it still ends inside the 1024-byte buffer.
    for (const auto& packet : video.packets) ASSERT_LT(packet.size(), 32u * 16u * 2u / 4u);
    const auto direct = DirectDecode(video.stream, 32, 16, 3);
    ASSERT_EQ(direct.size(), 40u);
    const auto wrapped = WrapperDecode(video.stream, 32, 16, csp::kBGR, 3);
    ASSERT_EQ(wrapped.size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(wrapped[i], direct[i]) << "picture " << i;
}

TEST(XvidDecoderReal, AShortMovieStillYieldsItsLastPictureFromTheFlush) {
    std::vector<std::vector<uint8_t>> three;
    for (int i = 0; i < 3; ++i) three.push_back(tk::ColourBars(32, 16, i));
    const auto video = tk::EncodeMpeg4(three, 32, 16, 15, 2);
    // Everything fits into the first fill, so the end of the movie is reached without new data and
    // the last picture must come from the drain.
    ASSERT_LT(video.stream.size(), 32u * 16u * 2u);
    const auto direct = DirectDecode(video.stream, 32, 16, 3);
    ASSERT_EQ(direct.size(), 3u);
    XvidDecoder d;
    const auto wrapped = WrapperDecode(video.stream, 32, 16, csp::kBGR, 3, &d);
    ASSERT_EQ(wrapped.size(), 3u);
    EXPECT_EQ(wrapped.back(), direct.back());
    EXPECT_EQ(d.pictures, 3);
    // After the end it stays at the end.
    std::vector<uint8_t> buf(1024), out(32 * 16 * 3);
    int32_t tail = 0;
    // The wrapper is already bound and has nothing remaining, so this call goes straight to the
    // drain, finds no picture and answers 0 again.
    EXPECT_EQ(d.Decode(buf.data(), 0, &tail, out.data(), 96), 0);
}

TEST(XvidDecoderReal, SkippedPicturesCountButWriteNothing) {
    const auto video = tk::EncodeMpeg4(Bars(32, 16, 4), 32, 16, 15, 0);
    XvidDecoder d;
    ASSERT_EQ(d.Open(32, 16, csp::kBGR), 1);
    std::vector<uint8_t> buf(1024, 0);
    std::memcpy(buf.data(), video.stream.data(), std::min<size_t>(buf.size(), video.stream.size()));
    // A fill value that shows whether the decoder touched the pixels at all.
    std::vector<uint8_t> out(32 * 16 * 3, 0xAB);
    int32_t tail = 0;
    d.SetSkip(1);
    EXPECT_GE(d.Decode(buf.data(), int32_t(video.stream.size()), &tail, out.data(), 96), 1);
    EXPECT_EQ(d.pictures, 1);
    EXPECT_EQ(out, std::vector<uint8_t>(32 * 16 * 3, 0xAB));
    d.SetSkip(0);
    // The data is already in the buffer, so the length is 0: it is ignored after a result of 1 and
    // adds nothing after a 2.
    EXPECT_GE(d.Decode(buf.data(), 0, &tail, out.data(), 96), 1);
    EXPECT_EQ(d.pictures, 2);
    EXPECT_NE(out, std::vector<uint8_t>(32 * 16 * 3, 0xAB));
}

TEST(XvidDecoderReal, AFlatColourComesOutInEachColourSpace) {
    // Channels in the middle of a 16-bit quantum, so a 5- or 6-bit channel read back at its middle is close.
    const uint8_t b = 196, g = 68, r = 132;
    std::vector<std::vector<uint8_t>> flat(3, tk::FlatPicture(32, 16, b, g, r));
    const auto video = tk::EncodeMpeg4(flat, 32, 16, 15, 0);
    const struct {
        int space, bpp;
    } rows[] = {{csp::kBGR, 3}, {csp::kBGRA, 4}, {csp::kRGB555, 2}, {csp::kRGB565, 2}};
    for (const auto& row : rows) {
        const auto pictures = WrapperDecode(video.stream, 32, 16, row.space, row.bpp);
        ASSERT_EQ(pictures.size(), 3u) << row.space;
        const auto& p = pictures.back();
        // 16-bit output keeps each channel's top bits: read back at the middle of its quantum, each pixel
        // lies within one quantum, the picture's mean close.
        const int perPixel = row.bpp >= 3 ? 4 : 8;
        double sum[3] = {0, 0, 0};
        for (size_t i = 0; i < 32 * 16; ++i) {
            int pb, pg, pr;
            if (row.bpp >= 3) {
                pb = p[i * size_t(row.bpp)];
                pg = p[i * size_t(row.bpp) + 1];
                pr = p[i * size_t(row.bpp) + 2];
            } else {
                // 16-bit pixels are stored low byte first.
                const int v = p[i * 2] | p[i * 2 + 1] << 8;
                if (row.space == csp::kRGB555) {
                    pr = ((v >> 10) & 31) * 8 + 4;
                    pg = ((v >> 5) & 31) * 8 + 4;
                } else {
                    pr = ((v >> 11) & 31) * 8 + 4;
                    // Green has six bits here, so its step is 4 and the middle 2: 68 packs to 17
                    // and reads back as 70.
                    pg = ((v >> 5) & 63) * 4 + 2;
                }
                pb = (v & 31) * 8 + 4;
            }
            // An assertion, so the first bad pixel ends the test instead of reporting up to 512 of
            // them.
            ASSERT_NEAR(pb, b, perPixel) << row.space << " at " << i;
            ASSERT_NEAR(pg, g, perPixel) << row.space << " at " << i;
            ASSERT_NEAR(pr, r, perPixel) << row.space << " at " << i;
            sum[0] += pb;
            sum[1] += pg;
            sum[2] += pr;
        }
        // 512 is the pixel count of a 32 x 16 picture. The mean is held to 4 even for 16-bit
        // output, which catches a shift of the whole picture that the per-pixel limit lets
        // through.
        EXPECT_NEAR(sum[0] / 512, b, 4) << row.space;
        EXPECT_NEAR(sum[1] / 512, g, 4) << row.space;
        EXPECT_NEAR(sum[2] / 512, r, 4) << row.space;
    }
}

} // namespace

// The "cz20" picture container: records, the LZSS stream with its delta filter, refusals and saving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minigame/framework/cz20.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/platform/tempdir.h"

namespace {

// Sets the fields that decoding needs and leaves the reserved ones at their defaults.
Cz20Entry Record(int16_t w, int16_t h, uint8_t bpp, int32_t compressed) {
    Cz20Entry e;
    e.width = w;
    e.height = h;
    e.bytesPerPixel = bpp;
    e.compressedSize = compressed;
    return e;
}

class Cz20Test : public ::testing::Test {
  protected:
    // Container names are relative, so the current directory must be the test's folder before a
    // file is opened. The destructor body resets it while the folder still exists, since members
    // are destroyed after it.
    Cz20Test() { SetCurrentDirectoryPath(dir.Path()); }
    ~Cz20Test() override { SetCurrentDirectoryPath(""); }
    int OpenImage(const std::vector<uint8_t>& image) {
        EXPECT_TRUE(dir.WriteFile("p.cz2", image));
        return file.Open("p.cz2");
    }
    // One entry of the given record and stream.
    int OpenStream(const Cz20Entry& record, const std::vector<uint8_t>& stream) {
        // The stream's real length replaces the size in the record, which is why the tables can
        // pass 0 there.
        Cz20Entry e = record;
        e.compressedSize = int32_t(stream.size());
        return OpenImage(tk::Cz20Writer().AddRaw(e, stream).Build());
    }
    tk::TempDir dir;
    CCz20File file;
};

TEST_F(Cz20Test, PicturesOfEveryDepthRoundTripThroughTheWriter) {
    tk::Cz20Writer writer;
    std::vector<std::vector<uint8_t>> pictures;
    // Width, height and bytes per pixel. Rows of 33 × 3 = 99 bytes would expose padding to a
    // multiple of four, and the width of 0 gives a picture without bytes.
    const int sizes[][3] = {{64, 48, 4}, {33, 7, 3}, {10, 10, 2}, {300, 5, 1}, {0, 9, 4}, {1, 1, 4}};
    for (const auto& s : sizes) {
        pictures.push_back(tk::Cz20SamplePicture(s[0], s[1], s[2], uint32_t(s[0] * 31 + s[2])));
        writer.Add(int16_t(s[0]), int16_t(s[1]), uint8_t(s[2]), pictures.back());
    }
    ASSERT_EQ(OpenImage(writer.Build()), 0);
    ASSERT_EQ(file.GetEntryCount(), 6);
    // An 8-byte header and six records of 16 bytes put the first stream at 104.
    EXPECT_EQ(file.GetDataOffset(), 8u + 16u * 6u);
    // Decoded out of order: every entry starts from a fresh ring.
    for (int n : {3, 0, 5, 1, 4, 2, 0}) {
        const Cz20Entry* e = file.GetEntry(n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, sizes[n][0]);
        EXPECT_EQ(e->bytesPerPixel, sizes[n][2]);
        // The extra byte shows a write past the end. It also gives the empty picture a non-null
        // destination, since a null one is refused.
        std::vector<uint8_t> out(pictures[size_t(n)].size() + 1, 0xEE);
        EXPECT_EQ(file.DecodeEntry(out.data(), n), 0) << n;
        EXPECT_EQ(out.back(), 0xEE) << n;
        out.pop_back();
        EXPECT_EQ(out, pictures[size_t(n)]) << n;
    }
}

// Stream errors and unusable dimensions are found on decoding, not on opening: each of these
// containers opens with 0. Data that merely ends early is no error, whereas data that would
// overfill the picture is.
TEST_F(Cz20Test, TheStreamAndTheFilter) {
    const struct {
        const char* what;
        Cz20Entry record;
        // A control byte describes the next eight items from its lowest bit up: 1 is a literal
        // byte, 0 a two-byte match. The match EE FF takes its position from the first byte and the
        // high half of the second, 0xFEE, where the ring's writing starts, and its length from the
        // low half, 15 + 3 = 18. After the literals A and B it copies those two and then its own
        // output, 20 bytes in all.
        std::vector<uint8_t> stream;
        int result;
        // The filter runs over what was decoded, at most 4 bytes per pixel in these cases: each
        // byte is the one a pixel earlier minus the stored one, modulo 256. Stored 5, 6, FF gives
        // 5, then 5 - 6 = FF, then FF - FF = 0. An overlong match writes nothing at all: 1 + 18
        // bytes do not fit into 4, so only the 7 before it remains.
        std::vector<uint8_t> expected; // the destination afterwards (0xEE where untouched)
    } cases[] = {
        {"eight literals, unfiltered at 8 bytes a pixel",
         Record(1, 1, 8, 0),
         {0xFF, 1, 2, 3, 4, 5, 6, 7, 8},
         0,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"an 18-byte match overlapping what it writes",
         Record(4, 1, 5, 0),
         {0x03, 'A', 'B', 0xEE, 0xFF},
         0,
         {'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B',
          'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'}},
        {"a single pixel stays as stored", Record(1, 1, 4, 0), {0x0F, 10, 20, 30, 40}, 0, {10, 20, 30, 40}},
        {"the second pixel is previous minus stored",
         Record(2, 1, 4, 0),
         {0xFF, 10, 20, 30, 40, 1, 2, 3, 4},
         0,
         {10, 20, 30, 40, 9, 18, 27, 36}},
        {"differences wrap around", Record(3, 1, 1, 0), {0x07, 5, 6, 0xFF}, 0, {5, 0xFF, 0}},
        {"a match from the zero-filled ring", Record(2, 2, 1, 0), {0xFE, 0x00, 0x00}, 0, {0, 0, 0, 0xEE}},
        {"an early end leaves the rest", Record(4, 1, 1, 0), {0xFF, 5, 3}, 0, {5, 2, 0xEE, 0xEE}},
        {"a cut match is dropped", Record(4, 1, 1, 0), {0x01, 7, 0x10}, 0, {7, 0xEE, 0xEE, 0xEE}},
        {"an empty stream", Record(2, 1, 1, 0), {}, 0, {0xEE, 0xEE}},
        {"a literal too many", Record(1, 1, 1, 0), {0xFF, 1, 2}, 11, {1}},
        {"a match too long", Record(4, 1, 1, 0), {0x01, 7, 0xEE, 0x0F}, 11, {7, 0xEE, 0xEE, 0xEE}},
        {"0 bytes per pixel", Record(4, 1, 0, 0), {0xFF, 1}, 11, {}},
        {"width -5", Record(-5, 1, 4, 0), {0xFF, 1}, 11, {}},
        {"height -1", Record(1, -1, 4, 0), {0xFF, 1}, 11, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(OpenStream(c.record, c.stream), 0) << c.what;
        // Four spare bytes beyond the expected ones reveal an overrun, and keep the destination
        // non-null where nothing is expected.
        std::vector<uint8_t> out(c.expected.size() + 4, 0xEE);
        EXPECT_EQ(file.DecodeEntry(out.data(), 0), c.result) << c.what;
        std::vector<uint8_t> expected = c.expected;
        expected.resize(out.size(), 0xEE);
        EXPECT_EQ(out, expected) << c.what;
    }
}

// Valid indices run from 0 to the count less 1, so with one entry both 1 and -1 are refused, with
// the same code 11 as a broken stream.
TEST_F(Cz20Test, DecodeRefusesBadArgumentsAndWritesNothing) {
    ASSERT_EQ(OpenImage(tk::Cz20Writer().Add(2, 1, 1, {1, 2}).Build()), 0);
    std::vector<uint8_t> out(4, 0xEE);
    EXPECT_EQ(file.DecodeEntry(out.data(), 1), 11); // the entry count
    EXPECT_EQ(file.DecodeEntry(out.data(), -1), 11);
    EXPECT_EQ(file.DecodeEntry(nullptr, 0), 11);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0xEE));
}

TEST_F(Cz20Test, BrokenContainersAreRefusedAndKeepNoEntries) {
    const std::vector<uint8_t> good = tk::Cz20Writer().Add(2, 2, 4, std::vector<uint8_t>(16, 9)).Build();
    std::vector<uint8_t> cz21 = good;
    cz21[3] = '1';
    std::vector<uint8_t> cut = good;
    // One byte less leaves the last stream shorter than its record says.
    cut.pop_back();
    // The count is the single byte after the magic. 255 records would need 8 + 255 × 16 = 4088
    // bytes, and the file has 20.
    std::vector<uint8_t> count255 = {'c', 'z', '2', '0', 255, 'c', 'z', '2'};
    count255.resize(20, 0);
    // In the last case two sizes of 0x7FFFFFFF add up to 0xFFFFFFFE, which is -2 as a signed
    // 32-bit number, so a narrow total would slip under the file size.
    const struct {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"magic cz21", cz21},
        {"data cut short", cut},
        {"count 255 in 20 bytes", count255},
        {"header cut short", {'c', 'z', '2', '0', 0, 'c', 'z'}},
        {"compressed size -1", tk::Cz20Writer().AddRaw(Record(1, 1, 4, -1), {0, 0, 0, 0}).Build()},
        {"compressed size past the end", tk::Cz20Writer().AddRaw(Record(1, 1, 4, 5), {0, 0, 0, 0}).Build()},
        {"sizes summing past the end", tk::Cz20Writer()
                                           .AddRaw(Record(1, 1, 4, 0x7FFFFFFF), {})
                                           .AddRaw(Record(1, 1, 4, 0x7FFFFFFF), {})
                                           .Build()},
    };
    for (const auto& c : cases) {
        // A good container is opened first each time, so the checks below prove that the failed
        // open dropped its entries; on a fresh object they would hold anyway.
        ASSERT_EQ(OpenImage(good), 0);
        EXPECT_EQ(OpenImage(c.image), -1) << c.what;
        EXPECT_EQ(file.GetEntryCount(), 0) << c.what;
        EXPECT_EQ(file.GetEntry(0), nullptr) << c.what;
        EXPECT_EQ(file.GetSize(), 0u) << c.what;
    }
    EXPECT_EQ(file.Open("missing.cz2"), -1);
    // An empty container is a container.
    EXPECT_EQ(OpenImage(tk::Cz20Writer().Build()), 0);
    EXPECT_EQ(file.GetEntryCount(), 0);
}

TEST_F(Cz20Test, SavingWritesTheLoadedFileWithItsOwnFiller) {
    // The reserved fields get values so that the comparison shows they are carried over. The
    // record has no stream, although its picture would take 4 bytes.
    Cz20Entry odd = Record(1, 1, 4, 0);
    odd.reserved = 0x12345678;
    odd.reserved2[1] = 0x5A;
    const std::vector<uint8_t> image = tk::Cz20Writer()
                                           .Add(3, 2, 3, tk::Cz20SamplePicture(3, 2, 3, 5))
                                           .AddRaw(odd, {})
                                           .SetFiller("xyz")
                                           .Build();
    ASSERT_EQ(OpenImage(image), 0);
    // Passing data to Save is refused, whether the pointer is valid or null, and the refusal must
    // come before the file is created.
    EXPECT_EQ(file.Save("copy.cz2", image.data(), image.size()), -1);
    EXPECT_EQ(file.Save("copy.cz2", nullptr, 3), -1);
    EXPECT_FALSE(plat::FileExists(dir.Join("copy.cz2")));
    ASSERT_EQ(file.Save("copy.cz2"), 0);
    std::string expected(image.begin(), image.end());
    // The filler is bytes 5 to 7, after the magic and the count. Saving writes "cz2" there in
    // place of the loaded "xyz", and every other byte is unchanged.
    expected.replace(5, 3, "cz2");
    EXPECT_EQ(dir.ReadFile("copy.cz2"), expected);
}

TEST(Cz20Span, TheRecordReaderAndDecoderServeOtherHeaders) {
    // A container whose header stores a four-byte count: the records start at 8 + 4.
    const std::vector<uint8_t> pixels = tk::Cz20SamplePicture(16, 4, 1, 3);
    const std::vector<uint8_t> inner = tk::Cz20Writer().Add(16, 4, 1, pixels).Build();
    // Four bytes of magic, the count 1 in little-endian order and four zero bytes make 12. The
    // records and streams are then taken from a normal container without its 8-byte header.
    std::vector<uint8_t> font = {'f', 'o', 'n', 't', 1, 0, 0, 0, 0, 0, 0, 0};
    font.insert(font.end(), inner.begin() + 8, inner.end());
    std::vector<Cz20Entry> entries;
    ASSERT_TRUE(ReadCz20Entries(font, 12, 1, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Cz20DecodedSize(entries[0]), 64);
    // The caller supplies the ring, and it must hold kCz20RingSize bytes.
    std::vector<uint8_t> out(64), ring(kCz20RingSize);
    size_t produced = 0;
    // The stream follows the single record: 12 + 16 = 28.
    const std::span<const uint8_t> stream(font.data() + 28, size_t(entries[0].compressedSize));
    EXPECT_EQ(DecodeCz20Stream(stream, 1, out.data(), out.size(), ring.data(), &produced), 0);
    EXPECT_EQ(produced, 64u);
    EXPECT_EQ(out, pixels);
    // Starting a byte late or asking for a second record would make the records run into the
    // stream, and both are refused.
    EXPECT_FALSE(ReadCz20Entries(font, 13, 1, entries));
    EXPECT_FALSE(ReadCz20Entries(font, 12, 2, entries));
}

} // namespace

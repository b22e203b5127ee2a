// The RIFF reader over memory: descents that search forward inside their parent, reads, ascents past pad
// bytes, and chunks that do not fit their parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/riff.h"

namespace {

using plat::media::RiffChunk;
using plat::media::RiffId;
using plat::media::RiffMemoryReader;

// Builds RIFF images byte by byte in memory and walks them with RiffMemoryReader. Chunk appends
// one child with its length and padding, and Riff wraps the children in an outer chunk whose
// length can be made false. A reader keeps one cursor: a descent moves it to the start of a
// chunk's contents, reads advance it and an ascent puts it behind the chunk, so the order of calls
// decides what can still be found.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length field holds the size of the body without its pad byte: "abc" is stored with length 3
// but takes 8 + 3 + 1 = 12 bytes. The id must have at least four characters, as exactly four are
// copied.
void Chunk(std::vector<uint8_t>& b, const char* id, const std::string& body) {
    b.insert(b.end(), id, id + 4);
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}
// The outer length counts the four form bytes and the children. sizeDelta changes only that field
// and leaves the bytes as they are.
std::vector<uint8_t> Riff(const char* form, const std::vector<uint8_t>& children, int sizeDelta = 0) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    Put32(b, static_cast<uint32_t>(children.size() + 4 + sizeDelta));
    b.insert(b.end(), form, form + 4);
    b.insert(b.end(), children.begin(), children.end());
    return b;
}

TEST(RiffMemoryReader, DescendsReadsAndAscendsPastPadBytes) {
    std::vector<uint8_t> kids;
    Chunk(kids, "odd ", "abc");
    Chunk(kids, "fmt ", "0123456789abcdef");
    Chunk(kids, "xtra", "z");
    Chunk(kids, "data", "PCM!");
    const std::vector<uint8_t> image = Riff("WAVE", kids);
    RiffMemoryReader r(image.data(), image.size());
    RiffChunk riff, fmt, data, odd;
    // A temporary reader makes the failing attempt, so the cursor of r is still at the start for
    // the real descent.
    EXPECT_FALSE(RiffMemoryReader(image.data(), image.size()).DescendRiff(RiffId("AVI "), nullptr, &riff));
    ASSERT_TRUE(r.DescendRiff(RiffId("WAVE"), nullptr, &riff));
    EXPECT_EQ(r.Tell(), 12u);
    // The search has to step over "odd " first. That chunk runs from 12 to 24 with its pad byte;
    // ignoring the pad would look for the next header at 23.
    ASSERT_TRUE(r.Descend(RiffId("fmt "), &riff, &fmt));
    EXPECT_EQ(fmt.size, 16u);
    uint8_t buf[16];
    EXPECT_EQ(r.Read(buf, 16), 16u);
    EXPECT_EQ(std::string(buf, buf + 16), "0123456789abcdef");
    r.Ascend(fmt);
    ASSERT_TRUE(r.Descend(RiffId("data"), &riff, &data));
    EXPECT_EQ(r.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, buf + 4), "PCM!");
    r.Ascend(data);
    // Searching goes forward only: "odd " lies behind the cursor now.
    EXPECT_FALSE(r.Descend(RiffId("odd "), &riff, &odd));
    RiffMemoryReader again(image.data(), image.size());
    ASSERT_TRUE(again.DescendRiff(RiffId("WAVE"), nullptr, &riff));
    ASSERT_TRUE(again.Descend(RiffId("odd "), &riff, &odd));
    // No byte of the body was read, so the ascent must work from the chunk's own size and not from
    // where reading stopped.
    again.Ascend(odd);
    EXPECT_EQ(again.Tell(), 12u + 8 + 4); // past the pad byte
    EXPECT_EQ(again.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, buf + 4), "fmt ");
}

TEST(RiffMemoryReader, ChunksMustFitTheirParent) {
    std::vector<uint8_t> kids;
    Chunk(kids, "fmt ", "0123456789abcdef");
    Chunk(kids, "data", "PCM!");
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool riff;
        bool data;
    };
    // The last chunk takes 12 bytes, which puts its length field at 8 to 5 bytes before the end,
    // low byte first. Writing the outer two of those bytes makes it 0xFF0000F0.
    std::vector<uint8_t> bigData = Riff("WAVE", kids);
    bigData[bigData.size() - 8] = 0xF0, bigData[bigData.size() - 5] = 0xFF; // "data" claims 0xFF0000F4 bytes
    // The whole image has 48 bytes and an outer length of 40. With 44 the outer chunk would end at
    // 52, beyond the image. With 36 it ends at 44, just after the header of "data", so the four
    // bytes of its body no longer fit.
    const Case cases[] = {
        {"whole", Riff("WAVE", kids), true, true},
        {"RIFF larger than the image", Riff("WAVE", kids, 4), false, false},
        {"RIFF shorter than its chunks", Riff("WAVE", kids, -4), true, false},
        {"data past its parent", bigData, true, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        RiffMemoryReader r(c.image.data(), c.image.size());
        RiffChunk riff, data;
        EXPECT_EQ(r.DescendRiff(RiffId("WAVE"), nullptr, &riff), c.riff) << c.what;
        // The parent is filled in only by a successful descent, so the inner search is skipped
        // without one.
        if (c.riff) {
            EXPECT_EQ(r.Descend(RiffId("data"), &riff, &data), c.data) << c.what;
        }
    }
}

} // namespace

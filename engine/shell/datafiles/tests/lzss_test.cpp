// LZSS decoder on hand-made streams, and round trips through the tree-search encoder.
#include "engine/shell/datafiles/lzss.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/engine/lzss_corpora.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Decoded {
    int produced;
    Bytes out;
    std::string debug;
    std::vector<std::string> boxes;
};

// Decodes into a buffer with 32 guard bytes behind the limit, so a write past it shows.
Decoded Decode(const Bytes& in, int limit) {
    plat::host::ClearBoxScript();
    plat::ScopedDebugCapture capture;
    Bytes out(size_t(limit) + 32, 0xCC);
    Decoded d;
    d.produced = FIL_LzssDecode(out.data(), in.data(), int(in.size()), limit);
    d.out = out;
    d.debug = capture.Text();
    for (const auto& b : plat::host::TakeBoxRecords()) d.boxes.push_back(b.text);
    return d;
}

Bytes Str(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// The textbook decoder: one byte at a time through an explicit ring.
Bytes PlainDecode(const Bytes& in, size_t limit, const uint8_t* initialRing, size_t* produced) {
    uint8_t ring[4096];
    std::memcpy(ring, initialRing, sizeof ring);
    Bytes out;
    size_t i = 0, count = 0;
    unsigned r = 4078, flags = 0;
    for (;;) {
        if (!((flags >>= 1) & 0x100)) {
            if (i >= in.size()) break;
            flags = in[i++] | 0xFF00u;
        }
        if (i >= in.size()) break;
        if (flags & 1) {
            const uint8_t c = in[i++];
            ++count;
            if (out.size() >= limit) break;
            out.push_back(c);
            ring[r++ & 4095] = c;
        } else {
            const unsigned b1 = in[i++];
            if (i >= in.size()) break;
            const unsigned b2 = in[i++];
            const unsigned pos = b1 | ((b2 & 0xF0) << 4);
            bool stop = false;
            for (unsigned k = 0; k < (b2 & 0x0F) + 3u; ++k) {
                const uint8_t c = ring[(pos + k) & 4095];
                ++count;
                if (out.size() >= limit) {
                    stop = true;
                    break;
                }
                out.push_back(c);
                ring[r++ & 4095] = c;
            }
            if (stop) break;
        }
    }
    *produced = count;
    return out;
}

// The fast decoder against the textbook one on one stream and output limit: the same count (an overflow
// counts the byte that did not fit) and the same bytes.
::testing::AssertionResult AgreesWithPlain(const Bytes& in, size_t limit, const uint8_t* ring) {
    size_t want = 0;
    const Bytes expected = PlainDecode(in, limit, ring, &want);
    Bytes out(limit + 32, 0);
    const LzssDecodeResult got = FIL_LzssDecodeCore(out.data(), in.data(), in.size(), limit, ring);
    if (got.produced + (got.overflow ? 1 : 0) != want)
        return ::testing::AssertionFailure()
               << "produced " << got.produced << (got.overflow ? " + overflow" : "") << ", the plain decoder "
               << want;
    if (Bytes(out.begin(), out.begin() + ptrdiff_t(got.produced)) != expected)
        return ::testing::AssertionFailure() << "the bytes differ";
    return ::testing::AssertionSuccess();
}

uint32_t g_seed = 12345;
uint32_t Next() {
    return g_seed = g_seed * 1103515245u + 12345u;
}

TEST(LzssDecode, LiteralsOnlyEndAtGroupBoundary) {
    const Decoded d = Decode({0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 100);
    EXPECT_EQ(d.produced, 8);
    EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 8), Str("abcdefgh"));
    EXPECT_EQ(d.out[8], 0xCC);
    EXPECT_EQ(d.debug, "１\n");
    EXPECT_TRUE(d.boxes.empty());
}

TEST(LzssDecode, ReferenceIntoPrefilledRingGivesSpaces) {
    const Decoded d = Decode({0x00, 0x00, 0x00}, 100);
    EXPECT_EQ(d.produced, 3);
    EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 3), Str("   "));
    EXPECT_EQ(d.debug, "２\n");
}

TEST(LzssDecode, OverlappingReferenceRepeatsARun) {
    // "ab", then 6 bytes from the position of the "a" (4078 = 0xFEE) while they are being written.
    const Decoded d = Decode({0x03, 'a', 'b', 0xEE, 0xF3}, 100);
    EXPECT_EQ(d.produced, 8);
    EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 8), Str("abababab"));
}

TEST(LzssDecode, InputEndingBetweenAReferencesBytes) {
    const Decoded d = Decode({0x01, 'x', 0x10}, 100);
    EXPECT_EQ(d.produced, 1);
    EXPECT_EQ(d.debug, "３\n");
}

TEST(LzssDecode, OutputLimitCountsOneByteMoreAndWarns) {
    // Ten literals into a limit of 9: nine are stored, the tenth is counted, nothing follows.
    Bytes in = {0xFF, '0', '1', '2', '3', '4', '5', '6', '7', 0xFF, '8', '9', 'X'};
    const Decoded d = Decode(in, 9);
    EXPECT_EQ(d.produced, 10);
    EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 9), Str("012345678"));
    EXPECT_EQ(d.out[9], 0xCC);
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0], "エラーだす");
    EXPECT_EQ(d.debug, "");

    // The same within a reference.
    const Decoded r = Decode({0x03, 'a', 'b', 0xEE, 0xF3}, 5);
    EXPECT_EQ(r.produced, 6);
    EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + 6), Bytes({'a', 'b', 'a', 'b', 'a', 0xCC}));
}

TEST(LzssDecode, LastEighteenRingBytesCarryOverToTheNextCall) {
    Bytes first = {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G',  'H', 0xFF, 'I',
                   'J',  'K', 'L', 'M', 'N', 'O', 'P', 0x03, 'Q', 'R'};
    Decode(first, 100);
    // A reference to 4078 as the first item of the next member reads what the previous one left there.
    const Decoded d = Decode({0x00, 0xEE, 0xF0}, 100);
    EXPECT_EQ(Bytes(d.out.begin(), d.out.begin() + 3), Str("ABC"));
}

TEST(LzssDecode, AgreesWithThePlainDecoderOnArbitraryStreams) {
    // Random streams (with a bias to near references, so overlaps and the fast paths all occur) against
    // the textbook loop, at limits inside and beyond what the stream produces.
    for (int round = 0; round < 300; ++round) {
        Bytes in(Next() % 3000);
        for (auto& b : in) b = uint8_t(Next() >> 24);
        if (round % 2) {
            for (size_t i = 0; i + 2 < in.size(); i += 17) in[i] = uint8_t(Next() >> 28);
        }
        const size_t limit = round % 3 == 0 ? Next() % 4000 : 100000;
        uint8_t ring[4096];
        for (int i = 0; i < 4096; ++i) ring[i] = uint8_t(i < 4078 ? ' ' : Next() >> 24);
        ASSERT_TRUE(AgreesWithPlain(in, limit, ring)) << "round " << round;
    }
}

TEST(LzssDecode, AgreesWithThePlainDecoderOnLiteralRuns) {
    // Flag bytes that are mostly ones (whole literal groups, runs broken by one or two references) and
    // references of every distance class, against the textbook loop; the output limit falls anywhere.
    for (int round = 0; round < 300; ++round) {
        Bytes in;
        const size_t groups = 1 + Next() % 200;
        for (size_t g = 0; g < groups; ++g) {
            uint8_t flag = 0xFF;
            const int holes = int(Next() % 4);
            for (int h = 0; h < holes; ++h) flag = uint8_t(flag & ~(1u << (Next() >> 29)));
            in.push_back(flag);
            for (int bit = 0; bit < 8; ++bit) {
                if (flag >> bit & 1) {
                    in.push_back(uint8_t(Next() >> 24));
                } else {
                    // A source 1..40 or far back from the write position 4078 + produced (unknown here:
                    // any position serves, some near and some far).
                    const unsigned pos = Next() % 4096;
                    in.push_back(uint8_t(pos));
                    in.push_back(uint8_t(((pos >> 4) & 0xF0) | (Next() % 16)));
                }
            }
        }
        in.resize(in.size() - Next() % 3);
        const size_t limit = round % 3 == 0 ? Next() % 3000 : 100000;
        uint8_t ring[4096];
        for (int i = 0; i < 4096; ++i) ring[i] = uint8_t(i < 4078 ? ' ' : Next() >> 24);
        ASSERT_TRUE(AgreesWithPlain(in, limit, ring)) << "round " << round;
    }
}

TEST(LzssDecode, AgreesWithThePlainDecoderOnEveryNearDistanceAndLength) {
    // Every distance 1..24 with every length: 24 literals, a group of eight references back to back and
    // one of four references then four literals, then three literal groups, against the textbook loop,
    // whole and cut at every output offset.
    uint8_t ring[4096];
    std::memset(ring, ' ', sizeof ring);
    for (unsigned dist = 1; dist <= 24; ++dist) {
        for (unsigned len = 3; len <= 18; ++len) {
            Bytes in;
            size_t produced = 0;
            auto literals = [&] {
                in.push_back(0xFF);
                for (int k = 0; k < 8; ++k) in.push_back(uint8_t(Next() >> 24));
                produced += 8;
            };
            auto reference = [&] {
                const unsigned pos = unsigned(kLzssStart + produced - dist) & (kLzssRingSize - 1);
                in.push_back(uint8_t(pos));
                in.push_back(uint8_t(((pos >> 4) & 0xF0) | (len - 3)));
                produced += len;
            };
            for (int g = 0; g < 3; ++g) literals();
            in.push_back(0x00);
            for (int k = 0; k < 8; ++k) reference();
            in.push_back(0xF0);
            for (int k = 0; k < 4; ++k) reference();
            for (int k = 0; k < 4; ++k) in.push_back(uint8_t(Next() >> 24));
            produced += 4;
            for (int g = 0; g < 3; ++g) literals();
            for (size_t limit = 0; limit <= produced + 1; ++limit) {
                const size_t cap = limit == produced + 1 ? 100000 : limit;
                ASSERT_TRUE(AgreesWithPlain(in, cap, ring)) << dist << " " << len << " " << cap;
            }
        }
    }
}

TEST(LzssDecode, GivesTheBytesOfEachKindOfData) {
    // Photograph, screenshot, picture rows and text packed by the encoder: the decoder gives them back
    // exactly, as does the textbook loop on the same stream, also when the output is cut short.
    for (tk::LzssCorpus kind : tk::kLzssCorpora) {
        SCOPED_TRACE(tk::LzssCorpusName(kind));
        const Bytes plain = tk::MakeLzssCorpus(kind, 300000, 7);
        Bytes packed(FIL_LzssBound(plain.size()));
        packed.resize(size_t(FIL_LzssEncode(packed.data(), plain.data(), int(plain.size()))));
        const Bytes stream(packed.begin() + 8, packed.end());
        uint8_t ring[4096];
        std::memset(ring, ' ', sizeof ring);
        for (size_t limit : {plain.size(), plain.size() - 1000, size_t(77777)}) {
            size_t want = 0;
            const Bytes expected = PlainDecode(stream, limit, ring, &want);
            ASSERT_EQ(expected, Bytes(plain.begin(), plain.begin() + ptrdiff_t(limit)));
            Bytes out(limit + 32, 0);
            const LzssDecodeResult got =
                FIL_LzssDecodeCore(out.data(), stream.data(), stream.size(), limit, ring);
            ASSERT_EQ(got.produced + (got.overflow ? 1 : 0), want) << limit;
            ASSERT_EQ(Bytes(out.begin(), out.begin() + ptrdiff_t(got.produced)), expected) << limit;
        }
    }
}

// ---- encoder ----------------------------------------------------------------------------------------

uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

Bytes RoundTrip(const Bytes& data, Bytes* packedOut = nullptr) {
    Bytes packed(FIL_LzssBound(data.size()), 0);
    const int n = FIL_LzssEncode(packed.data(), data.data(), int(data.size()));
    EXPECT_LE(size_t(n), FIL_LzssBound(data.size()));
    if (n == 0) return {};
    packed.resize(size_t(n));
    EXPECT_EQ(U32(packed, 0), uint32_t(n));
    EXPECT_EQ(U32(packed, 4), uint32_t(data.size()));
    Bytes out(data.size() + 32, 0);
    plat::ScopedDebugCapture quiet;
    const int produced = FIL_LzssDecode(out.data(), packed.data() + 8, n - 8, int(data.size()));
    EXPECT_EQ(produced, int(data.size()));
    out.resize(data.size());
    if (packedOut) *packedOut = packed;
    return out;
}

struct EncodeCase {
    const char* what;
    Bytes data;
};

std::vector<EncodeCase> EncodeCases() {
    std::vector<EncodeCase> cases;
    cases.push_back({"one byte", {0x41}});
    cases.push_back({"18 equal bytes", Bytes(18, 0x7E)});
    Bytes random(1 << 20);
    for (auto& b : random) b = uint8_t(Next() >> 24);
    cases.push_back({"1 MiB random", random});
    Bytes runs;
    while (runs.size() < (1u << 20)) runs.insert(runs.end(), 1 + Next() % 40, uint8_t(Next() >> 24));
    runs.resize(1 << 20);
    cases.push_back({"1 MiB of runs", runs});
    Bytes period(4097 * 5);
    for (size_t i = 0; i < period.size(); ++i) period[i] = uint8_t((i % 4097) * 7 + (i % 4097) / 13);
    cases.push_back({"4097-byte period", period});
    cases.push_back({"spaces, as the pre-filled ring", Bytes(300, ' ')});
    return cases;
}

TEST(LzssEncode, RoundTripsAndFitsTheBound) {
    for (const EncodeCase& c : EncodeCases()) {
        SCOPED_TRACE(c.what);
        Bytes packed;
        EXPECT_EQ(RoundTrip(c.data, &packed), c.data);
    }
}

TEST(LzssEncode, EmptyInputWritesNothing) {
    uint8_t out[16] = {0};
    const uint8_t in[1] = {0};
    EXPECT_EQ(FIL_LzssEncode(out, in, 0), 0);
    EXPECT_EQ(out[0], 0);
}

TEST(LzssEncode, CompressesRepetitionAndIsDeterministic) {
    Bytes data;
    for (int i = 0; i < 2000; ++i) data.push_back(uint8_t("pattern!"[i % 8]));
    Bytes a, b;
    RoundTrip(data, &a);
    RoundTrip(Bytes(50, 9)); // something else in between
    RoundTrip(data, &b);
    EXPECT_LT(a.size(), data.size() / 6);
    EXPECT_EQ(a, b);
}

TEST(LzssEncode, BlockFormKeepsTheBlockAndPacksTheRest) {
    Bytes block(1024), rest(5000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 3);
    for (size_t i = 0; i < rest.size(); ++i) rest[i] = uint8_t((i / 7) % 5);
    const int total = int(block.size() + rest.size());
    Bytes out(1024 + FIL_LzssBound(rest.size()), 0);
    const int n = FIL_LzssEncodeBlock(out.data(), rest.data(), block.data(), total, 0xABCD1234u);
    ASSERT_GT(n, 8 + 1024);
    EXPECT_EQ(U32(out, 0), uint32_t(n));
    EXPECT_EQ(U32(out, 4), 0xABCD1234u);
    EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 8 + 1024), block);
    Bytes dec(rest.size(), 0);
    plat::ScopedDebugCapture quiet;
    EXPECT_EQ(FIL_LzssDecode(dec.data(), out.data() + 8 + 1024, n - 8 - 1024, int(rest.size())),
              int(rest.size()));
    EXPECT_EQ(dec, rest);
    EXPECT_EQ(FIL_LzssEncodeBlock(out.data(), rest.data(), block.data(), 1024, 1), 0);
}

TEST(LzssUnpack, MemoryFormIsCheckedBeforeAllocating) {
    // A header announcing far more than its 3-byte stream can produce, and a short header.
    FilBuffer in(Bytes{11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00}.data(), 11);
    FilBuffer out;
    EXPECT_EQ(FIL_LzssUnpackMemory(in, out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(in.empty());
    FilBuffer shortIn(Bytes{1, 2, 3}.data(), 3);
    EXPECT_EQ(FIL_LzssUnpackMemory(shortIn, out), 0);

    Bytes data(700);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 11);
    Bytes packed(FIL_LzssBound(data.size()));
    packed.resize(size_t(FIL_LzssEncode(packed.data(), data.data(), int(data.size()))));
    FilBuffer good(packed.data(), packed.size());
    plat::ScopedDebugCapture quiet;
    EXPECT_EQ(FIL_LzssUnpackMemory(good, out), 700);
    EXPECT_EQ(Bytes(out.begin(), out.end()), data);
}

} // namespace

// The sound sources: the WAVE chunk walk and its refusals, the Ogg source's static and streaming fills
// against a plain vorbisfile decode, and the memory cursor vorbisfile reads through.
#include <gtest/gtest.h>

#include <cstring>

#include "minigame/framework/sound_source.h"
#include "minigame/framework/tests/sound_fixture.h"
#include "testkit/platform/wave_writer.h"

namespace {

using sndtest::SoundWorld;

// Copies the bytes into samples in the machine's own byte order, which matches the little-endian
// PCM on a little-endian machine. The division rounds down, so an odd last byte is dropped: 9
// bytes give 4 samples.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Overwrites four bytes in place, low byte first as RIFF stores its sizes: 0xFFFFFFF0 becomes F0
// FF FF FF. There is no bounds check, so at + 4 must not exceed b.size().
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(WaveFile, KeepsTheDataChunkAndDerivesTheBits) {
    SoundWorld w;
    const std::vector<uint8_t> pcm = tk::Pcm16Bytes(tk::ToneSamples(0.05, 44100, 2, 500));
    // Odd-sized chunks before "data" carry their pad byte.
    ASSERT_TRUE(w.Write("a.wav", tk::WavePcm(2, 44100, 16, pcm, {{"LIST", {1, 2, 3}}, {"junk", {9}}})));
    // The bits field says 8; 176,400 bytes a second say 16.
    ASSERT_TRUE(w.Write("b.wav", tk::WaveRaw(1, 2, 44100, 176400, 4, 8, {}, pcm)));
    for (const char* name : {"a.wav", "b.wav"}) {
        CWaveFile f;
        ASSERT_EQ(f.Open(name), 0) << name;
        EXPECT_EQ(f.GetName(), name);
        EXPECT_FALSE(f.IsStreamed());
        // The depth comes from the byte rate: 176400 * 8 / (44100 * 2) = 16. That is why b.wav
        // must give 16 as well.
        EXPECT_EQ(f.GetFormat()->wBitsPerSample, 16);
        EXPECT_EQ(f.GetFormat()->nChannels, 2);
        EXPECT_EQ(f.GetFormat()->nSamplesPerSec, 44100u);
        EXPECT_EQ(f.GetFormat()->cbSize, 0);
        EXPECT_EQ(f.GetByteCount(), pcm.size());
        // A sample here means one frame across both channels: 2 channels of 2 bytes make 4 bytes.
        EXPECT_EQ(f.GetSampleCount(), pcm.size() / 4);
        ASSERT_EQ(f.GetSize(), pcm.size());
        EXPECT_EQ(std::memcmp(f.GetData(), pcm.data(), pcm.size()), 0);
        uint8_t dest[8];
        // A wave file hands out its samples through GetData, so the fill call must fail even with
        // a valid format loaded.
        EXPECT_EQ(f.Read(dest, 8, false, false), -1);
    }
}

// The byte ranges [from, to) of a file, one after another (pushed byte by byte: the compiler's bounds check
// misreads a vector's insert at its end).
std::vector<uint8_t> Spliced(const std::vector<uint8_t>& file,
                             std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
    // Ranges may skip bytes or come in any order, which lets a caller drop or swap whole chunks.
    // Each end must stay within file.size(), as the indexing is unchecked.
    std::vector<uint8_t> out;
    for (const auto& [from, to] : ranges)
        for (std::size_t i = from; i < to; ++i) out.push_back(file[i]);
    return out;
}

TEST(WaveFile, RefusesBrokenFilesAndIsClearedAfterwards) {
    SoundWorld w;
    const std::vector<uint8_t> data(400, 1);
    // The offsets below rest on this layout: RIFF header at 0 to 11, "fmt " header at 12 with its
    // size at 16 and its body at 20 to 35, "data" header at 36 with its size at 40, and samples
    // from 44. With 400 bytes of samples the file is 444 bytes long.
    const std::vector<uint8_t> good = tk::WavePcm(2, 44100, 16, data);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // These bytes only hold the place; the block below replaces them through cases.back(), so no
    // other case may be pushed in between.
    cases.push_back({"fmt of 8 bytes", tk::WaveRaw(1, 2, 44100, 176400, 4, 16, {}, data)});
    {
        // Cut the "fmt " chunk to 8 bytes and move "data" up.
        std::vector<uint8_t> b = Spliced(good, {{0, 28}, {36, good.size()}});
        // Both sizes are corrected after the cut, so that the short "fmt " body is the only thing
        // left to refuse. The file is now 436 bytes, which makes the RIFF size 428.
        Put32(b, 16, 8);
        Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
        cases.back().bytes = b;
    }
    cases.push_back({"0 channels", tk::WaveRaw(1, 0, 44100, 176400, 4, 16, {}, data)});
    cases.push_back({"rate 0", tk::WaveRaw(1, 2, 0, 176400, 4, 16, {}, data)});
    cases.push_back({"0 bytes a second", tk::WaveRaw(1, 2, 44100, 0, 4, 16, {}, data)});
    cases.push_back({"compressed", tk::WaveRaw(2, 2, 44100, 176400, 4, 16, {}, data)});
    {
        std::vector<uint8_t> b = good;
        // A size this large tests the range check against wrapping: in 32 bits, 44 + 0xFFFFFFF0 is
        // 28, which would look like an end inside the file.
        Put32(b, 40, 0xFFFFFFF0u);
        cases.push_back({"data size 0xFFFFFFF0", b});
    }
    {
        std::vector<uint8_t> b = good;
        Put32(b, 40, 402); // the file holds 400
        cases.push_back({"short data", b});
    }
    {
        // Keeps the RIFF header and the whole "fmt " chunk. The RIFF size becomes 28 to match, so
        // the absent "data" chunk is the only defect.
        std::vector<uint8_t> b(good.begin(), good.begin() + 36);
        Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
        cases.push_back({"no data", b});
    }
    {
        // "data" before "fmt ".
        cases.push_back({"data before fmt", Spliced(good, {{0, 12}, {36, good.size()}, {12, 36}})});
    }
    {
        // With a size of 20 the RIFF chunk ends at byte 8 + 20 = 28, in the middle of the "fmt "
        // body, although the file itself goes on.
        std::vector<uint8_t> b = good;
        Put32(b, 4, 20); // the RIFF chunk ends inside "fmt "'s neighbours
        cases.push_back({"RIFF shorter than its chunks", b});
    }
    {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[8], "AVI ", 4);
        cases.push_back({"not WAVE", b});
    }
    // Every case gets its own file name and a new object, so no result depends on the case before.
    // Besides the -1, a failed Open must leave no data, no format and no name behind.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "bad" + std::to_string(i) + ".wav";
        ASSERT_TRUE(w.Write(name, cases[i].bytes));
        CWaveFile f;
        EXPECT_EQ(f.Open(name), -1) << cases[i].what;
        EXPECT_EQ(f.GetData(), nullptr) << cases[i].what;
        EXPECT_EQ(f.GetFormat()->nChannels, 0) << cases[i].what;
        EXPECT_EQ(f.GetName(), "") << cases[i].what;
    }
    CWaveFile missing;
    EXPECT_EQ(missing.Open("none.wav"), -1);
}

TEST(OggFile, TheStaticFillIsThePlainDecodeThenZerosAndRewinds) {
    SoundWorld w;
    const std::vector<uint8_t> ogg = sndtest::Tone(0.4, 440);
    ASSERT_TRUE(w.Write("v.ogg", ogg));
    const std::vector<int16_t> ref = sndtest::PlainDecode(ogg);
    ASSERT_FALSE(ref.empty());
    COggFile f("v.ogg");
    ASSERT_NE(f.GetData(), nullptr);
    EXPECT_TRUE(f.IsStreamed());
    EXPECT_EQ(f.GetName(), "v.ogg");
    EXPECT_EQ(f.GetFormat()->nChannels, 2);
    // 44100 frames * 2 channels * 2 bytes = 176400.
    EXPECT_EQ(f.GetFormat()->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.GetByteCount(), ref.size() * 2);
    EXPECT_EQ(f.GetSampleCount(), ref.size() / 2);
    // The second pass proves that a static fill leaves the source back at its start, so the same
    // object can fill another buffer.
    for (int pass = 0; pass < 2; ++pass) {
        // The 1000 extra bytes are room for 500 samples past the end. The 0xAA pattern makes sure
        // that the zeros found there were written by the fill.
        std::vector<uint8_t> dest(ref.size() * 2 + 1000, 0xAA);
        // The loop flag is true, yet the tail must be silence: a static fill decodes the sound
        // once and does not repeat it.
        EXPECT_EQ(f.Read(dest.data(), static_cast<uint32_t>(dest.size()), true, false), 1);
        std::vector<int16_t> got = Samples(dest);
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), got.begin())) << pass;
        EXPECT_TRUE(std::all_of(got.begin() + ref.size(), got.end(), [](int16_t v) { return v == 0; }));
    }
    COggFile none("none.ogg");
    EXPECT_EQ(none.GetData(), nullptr);
    // The file exists but holds no Ogg data, so opening must also undo what it began: no format
    // and a closed cursor.
    ASSERT_TRUE(w.Write("x.ogg", std::vector<uint8_t>(300, 7)));
    COggFile notOgg("x.ogg");
    EXPECT_EQ(notOgg.GetFormat()->nChannels, 0);
    EXPECT_EQ(notOgg.GetStream(0).cursor.open, false);
}

// Streaming fills of a given size until n bytes are gathered; the last fill's result in *ended.
std::vector<int16_t> Stream(COggFile& f, bool loop, size_t bytes, uint32_t chunk, int* last) {
    // Grows by whole chunks, so the result can be longer than asked for. Callers cut it to length
    // or compare only the beginning.
    std::vector<uint8_t> all;
    std::vector<uint8_t> d(chunk);
    *last = 0;
    while (all.size() < bytes) {
        *last = f.Read(d.data(), chunk, loop, true);
        // The whole chunk is appended before the result is tested, so the last fill's silence is
        // part of what the caller sees.
        all.insert(all.end(), d.begin(), d.end());
        if (*last == 1) break;
    }
    return Samples(all);
}

std::vector<int16_t> Concat(std::vector<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(OggFile, TheIntroHandsOverToTheLoopInsideOneFill) {
    SoundWorld w;
    // Intro and loop differ in pitch and length, so a handover at the wrong sample shows up in the
    // comparison.
    const std::vector<uint8_t> intro = sndtest::Tone(0.3, 330, 0.5f, 1);
    const std::vector<uint8_t> loop = sndtest::Tone(0.2, 660, 0.4f, 2);
    ASSERT_TRUE(w.Write("i.ogg", intro));
    ASSERT_TRUE(w.Write("l.ogg", loop));
    const std::vector<int16_t> ri = sndtest::PlainDecode(intro), rl = sndtest::PlainDecode(loop);
    int last;
    {
        COggFile f;
        ASSERT_EQ(f.OpenPair("i.ogg", "l.ogg"), 0);
        // The fill size is chosen so that the joins fall inside fills. The intro is about 52,920
        // bytes, so it ends in the sixth fill of 10,000, and the rest of that fill must already
        // come from the loop.
        std::vector<int16_t> got = Stream(f, true, (ri.size() + 3 * rl.size()) * 2, 10000, &last);
        EXPECT_EQ(last, 0);
        EXPECT_TRUE(f.InLoop());
        std::vector<int16_t> want = Concat({ri, rl, rl, rl});
        got.resize(want.size());
        EXPECT_EQ(got, want);
    }
    {
        // Without the loop flag the piece ends after the intro: silence, 1, the source closed.
        COggFile f;
        ASSERT_EQ(f.OpenPair("i.ogg", "l.ogg"), 0);
        // The requested size is far beyond what the piece can give, so only a result of 1 stops
        // the gathering.
        std::vector<int16_t> got = Stream(f, false, 1 << 30, 10000, &last);
        EXPECT_EQ(last, 1);
        ASSERT_GE(got.size(), ri.size());
        EXPECT_TRUE(std::equal(ri.begin(), ri.end(), got.begin()));
        EXPECT_TRUE(std::all_of(got.begin() + ri.size(), got.end(), [](int16_t v) { return v == 0; }));
        EXPECT_EQ(f.GetFormat()->nChannels, 0);
        EXPECT_FALSE(f.GetStream(0).cursor.open);
    }
    {
        // No intro: the loop from its first sample; no loop file: the intro repeats as a whole.
        COggFile a, b;
        ASSERT_EQ(a.OpenPair("", "l.ogg"), 0);
        // GetData stands for the intro alone; it is null here although the loop is open and ready
        // to stream.
        EXPECT_EQ(a.GetData(), nullptr);
        std::vector<int16_t> got = Stream(a, true, rl.size() * 2 * 2, 6000, &last);
        got.resize(rl.size() * 2);
        EXPECT_EQ(got, Concat({rl, rl}));
        ASSERT_EQ(b.OpenPair("i.ogg", ""), 0);
        got = Stream(b, true, ri.size() * 2 * 2, 6000, &last);
        got.resize(ri.size() * 2);
        EXPECT_EQ(got, Concat({ri, ri}));
    }
    {
        COggFile f;
        // A named file that cannot be opened fails the pair on either side, while an empty name
        // just means there is no such part. The same object can be opened again after a failure.
        EXPECT_EQ(f.OpenPair("i.ogg", "none.ogg"), -1);
        EXPECT_EQ(f.OpenPair("none.ogg", "l.ogg"), -1);
        EXPECT_EQ(f.OpenPair("", ""), 0);
        uint8_t d[16];
        EXPECT_EQ(f.Read(d, 16, true, true), 1); // nothing to stream ends at once
    }
}

TEST(OggFile, ALoopThatYieldsNothingAndADamagedStreamEndTheFill) {
    SoundWorld w;
    const std::vector<uint8_t> intro = sndtest::Tone(0.2, 330);
    ASSERT_TRUE(w.Write("i.ogg", intro));
    // A valid stream with no samples in it. With looping on, a fill that kept rewinding it would
    // never finish.
    ASSERT_TRUE(w.Write("empty.ogg", tk::OggEncode({}, 2, 44100)));
    const std::vector<int16_t> ri = sndtest::PlainDecode(intro);
    int last;
    {
        COggFile f;
        ASSERT_EQ(f.OpenPair("i.ogg", "empty.ogg"), 0);
        std::vector<int16_t> got = Stream(f, true, 1 << 30, 8000, &last);
        EXPECT_EQ(last, 1);
        EXPECT_TRUE(std::equal(ri.begin(), ri.end(), got.begin()));
        EXPECT_TRUE(std::all_of(got.begin() + ri.size(), got.end(), [](int16_t v) { return v == 0; }));
    }
    {
        COggFile f;
        ASSERT_EQ(f.OpenPair("", "empty.ogg"), 0);
        uint8_t d[4000];
        EXPECT_EQ(f.Read(d, sizeof d, true, true), 1);
    }
    // A page taken out of the middle: ov_read reports the hole, which ends the stream where it is.
    const std::vector<uint8_t> longer = sndtest::Tone(8.0, 500);
    std::vector<size_t> pages;
    // Collects the start of each page by its "OggS" mark. The bound keeps the four-byte compare
    // inside the vector.
    for (size_t i = 0; i + 4 <= longer.size(); ++i)
        if (std::memcmp(&longer[i], "OggS", 4) == 0) pages.push_back(i);
    // Cutting from pages[4] up to pages[5] needs at least six entries.
    ASSERT_GE(pages.size(), 6u);
    std::vector<uint8_t> damaged(longer.begin(), longer.begin() + pages[4]);
    damaged.insert(damaged.end(), longer.begin() + pages[5], longer.end());
    ASSERT_TRUE(w.Write("d.ogg", damaged));
    const std::vector<int16_t> upToHole = sndtest::PlainDecode(damaged);
    // Confirms that the cut really shortens the decode; otherwise the checks below would say
    // nothing about the hole.
    ASSERT_LT(upToHole.size(), sndtest::PlainDecode(longer).size());
    COggFile f("d.ogg");
    // Sized for the undamaged tone, so there is room behind the hole that the fill has to clear.
    std::vector<uint8_t> dest(sndtest::PlainDecode(longer).size() * 2, 0xAA);
    EXPECT_EQ(f.Read(dest.data(), static_cast<uint32_t>(dest.size()), false, false), 1);
    std::vector<int16_t> got = Samples(dest);
    EXPECT_TRUE(std::equal(upToHole.begin(), upToHole.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + upToHole.size(), got.end(), [](int16_t v) { return v == 0; }));
    COggFile s;
    ASSERT_EQ(s.OpenPair("d.ogg", ""), 0);
    got = Stream(s, false, 1 << 30, 8000, &last);
    EXPECT_EQ(last, 1);
    EXPECT_TRUE(std::equal(upToHole.begin(), upToHole.end(), got.begin()));
}

TEST(MemoryCursor, ReadsWholeElementsAndRefusesBadSeeks) {
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    // Open, at byte 10 of 20. The cursor only points to the vector, which therefore has to outlive
    // it.
    MemoryCursor c{true, 10, &bytes};
    uint8_t d[16] = {};
    EXPECT_EQ(c.Read(d, 4, 3), 2u); // 10 bytes left: two whole elements
    EXPECT_EQ(c.position, 18u);
    EXPECT_EQ(d[0], 10);
    EXPECT_EQ(d[7], 17);
    // The two bytes left over are not copied as part of a third element, so the destination stays
    // untouched from here on.
    EXPECT_EQ(d[8], 0);
    c.position = 20;
    EXPECT_EQ(c.Read(d, 1, 5), 0u);

    struct SeekCase {
        uint32_t from;
        int64_t offset;
        int origin;
        int result;
        uint32_t after;
    };
    // Origins 0, 1 and 2 count from the start, the position and the end, here 20. Only a seek from
    // the start may pass the end, as 25 does; 7 + 14 = 21 and 20 + 1 = 21 are refused, and so is
    // anything below 0. 0x100000000 would become 0 if cut to 32 bits. A refused seek leaves the
    // position at 7.
    const SeekCase seeks[] = {
        {7, -5, 0, -1, 7}, {7, 25, 0, 0, 25},  {7, 14, 1, -1, 7},
        {7, 13, 1, 0, 20}, {7, -8, 1, -1, 7},  {7, 1, 2, -1, 7},
        {7, -20, 2, 0, 0}, {7, -21, 2, -1, 7}, {7, 0x100000000ll, 0, -1, 7},
        {7, 0, 3, -1, 7},
    };
    for (const SeekCase& s : seeks) {
        c.position = s.from;
        EXPECT_EQ(c.Seek(s.offset, s.origin), s.result) << s.offset << " " << s.origin;
        EXPECT_EQ(c.position, s.after) << s.offset << " " << s.origin;
    }
    // Past the end the bytes left must count as none; an unsigned 20 - 25 would wrap to a huge
    // number.
    c.position = 25;
    EXPECT_EQ(c.Read(d, 1, 1), 0u);
    EXPECT_EQ(c.Tell(), 25);

    // Only the first Close succeeds. After it reads give 0, seeks give -1, and both Close and Tell
    // answer 9.
    EXPECT_EQ(c.Close(), 0);
    EXPECT_EQ(c.Read(d, 1, 1), 0u);
    EXPECT_EQ(c.Seek(0, 0), -1);
    EXPECT_EQ(c.Close(), 9);
    EXPECT_EQ(c.Tell(), 9);
    // The callbacks refuse a reference without owner.
    OggStreamRef free;
    EXPECT_EQ(OggReadCallback(d, 1, 1, &free), 0u);
    EXPECT_EQ(OggTellCallback(&free), 0);
    EXPECT_EQ(OggReadCallback(d, 1, 1, nullptr), 0u);
}

} // namespace

// The AVI slots: opening (and the six ways it can fail), the frame formats the display asks for, frames
// advanced by the clock, the stable frame buffer, and the operations nothing calls yet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/media/mov_avi.h"
#include "platform/host/host.h"
#include "platform/system/debug.h"
#include "testkit/platform/clock.h"
#include "testkit/platform/movie_builder.h"
#include "testkit/platform/tempdir.h"

namespace {

namespace host = plat::host;
namespace media = plat::media;

const char kFileOpenText[] = "ファイルのオープン中にディスク エラーが発生しました。";
// The trailing space belongs to the expected text, since OpenFailuresShowTheirTexts compares whole
// strings.
const char kNoHandlerText[] =
    "AVIFileOpen 関数で指定されたファイルタイプを持つハンドラが、レジストリに見つかりませんでした ";
const char kBadFormatText[] =
    "ファイルが破損しているか、Codecがインストールされていないため、読み取りできませんでした。";

// Pixel (x, y) of frame n as B, G, R.
void Colour(int x, int y, int n, uint8_t* bgr) {
    // Each channel depends on the frame number, so a wrong frame shows up as a wrong colour. Pixel
    // (1, 0) of frame 0 is B 40, G 0, R 201; larger results wrap to 8 bits.
    bgr[0] = uint8_t(x * 40 + n * 8);
    bgr[1] = uint8_t(y * 3 + n);
    bgr[2] = uint8_t(200 - n * 16 + x);
}

// Gap-free top-down pixels of frame n at a depth (8 bits: the index is x + n, the palette a ramp).
std::vector<uint8_t> Pixels(int w, int h, int n, int bits) {
    // Rows follow each other without padding, the layout the tests also expect from
    // MOV_GetAviFrame. The padding of the file is left to tk::DibRows.
    std::vector<uint8_t> p(size_t(w) * size_t(h) * size_t(bits / 8));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t c[3];
            Colour(x, y, n, c);
            uint8_t* d = &p[(size_t(y) * size_t(w) + size_t(x)) * size_t(bits / 8)];
            switch (bits) {
            case 8:
                d[0] = uint8_t(x + n);
                break;
            case 16: {
                // Five bits per channel with red on top: B 40, G 0, R 201 becomes 25 << 10 | 0 | 5
                // = 0x6405, stored low byte first.
                const uint32_t v = uint32_t(c[2] >> 3) << 10 | uint32_t(c[1] >> 3) << 5 | uint32_t(c[0] >> 3);
                d[0] = uint8_t(v);
                d[1] = uint8_t(v >> 8);
                break;
            }
            case 24:
                std::memcpy(d, c, 3);
                break;
            default:
                std::memcpy(d, c, 3);
                // A non-zero fourth byte in the source, so that the check for 0 in 32-bit output
                // proves the byte was cleared and not copied.
                d[3] = 0x77;
                break;
            }
        }
    return p;
}

tk::AviVideoSpec RgbMovie(int w, int h, int bits, bool topDown, int frames, uint32_t rate = 15) {
    tk::AviVideoSpec v;
    v.width = w;
    v.height = h;
    v.bits = bits;
    v.topDown = topDown;
    v.rate = rate;
    for (int n = 0; n < frames; ++n)
        v.frames.push_back(tk::DibRows(Pixels(w, h, n, bits).data(), w, h, bits / 8, topDown));
    if (bits == 8)
        for (int i = 0; i < 256; ++i) {
            // Entry i is B = i, G = 255 - i, R = i / 2. The three ramps differ, so swapped
            // channels would be noticed; the first test works out its expected colours by the same
            // rule.
            v.palette.insert(v.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
        }
    return v;
}

// Handed to MOV_ConnectAvi16BitLayout; the answer 1 selects 5-6-5 pixels instead of the 5-5-5 that
// the tests see with no callback connected.
int32_t Is565() {
    return 1;
}

// The slots and the 16-bit layout callback are global and outlive a test, so the fixture puts both
// back afterwards. Each test gets its own game folder and a clock that moves only when told to.
class AviSlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(host::Init(&why)) << why;
        host::ClearBoxScript();
        ASSERT_TRUE(game.MakeDir("game/mov"));
    }
    void TearDown() override {
        // Closes every slot, opened or not, because a failed ASSERT can leave a movie open. The
        // next test would then not get slot 0.
        for (int32_t s = 0; s < MOV_AVI_SLOTS; ++s) MOV_CloseAvi(s);
        // A callback left connected would turn the 16-bit rows of the first test from 5-5-5 into
        // 5-6-5.
        MOV_ConnectAvi16BitLayout(nullptr);
        host::ClearBoxScript();
    }
    // Writes under the temporary game folder but returns the path relative to it, with the
    // backslash the game's own paths use.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(game.WriteFile("game/mov/" + name, bytes));
        return "mov\\" + name;
    }
    // Taking the records also removes them, so each call returns only the boxes shown since the
    // last one. The failure table relies on this to find exactly one text per row.
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : host::TakeBoxRecords()) out.push_back(b.text);
        return out;
    }

    tk::TempGameDir game;
    // The start value matters: PauseResumeFormatAndAudioReadsWithoutCallers expects a start time
    // counted from 5000.
    tk::InstalledManualClock clock{5000};
};

TEST_F(AviSlotTest, UncompressedFramesComeOutTopDownInTheRequestedDepth) {
    // Pairs each stream depth and row order with a request. Where the request is 0, the result
    // must have the stream's own depth.
    const struct {
        int streamBits;
        bool topDown;
        int requestBits; // 0: the stream's own
        int gotBits;
    } rows[] = {{24, false, 24, 24}, {24, true, 32, 32}, {32, false, 24, 24}, {32, true, 0, 32},
                {16, false, 16, 16}, {16, true, 24, 24}, {8, false, 8, 8},    {8, true, 32, 32},
                {24, false, 16, 16}, {8, false, 0, 8}};
    // DIB rows are padded to 4 bytes: 5 pixels take 15 bytes at 24 bits and are stored as 16. A
    // reader that ignores this would shift each following row.
    const int w = 5, h = 480; // rows of 5 pixels are padded in the file
    for (const auto& r : rows) {
        const std::string at = std::to_string(r.streamBits) + (r.topDown ? " top-down" : " bottom-up") +
                               " as " + std::to_string(r.requestBits);
        const std::string path = Put("rgb.avi", tk::BuildAvi(RgbMovie(w, h, r.streamBits, r.topDown, 3)));
        plat::ScopedDebugCapture debug;
        const int32_t slot = MOV_OpenAvi(path.c_str(), w, 480, r.requestBits);
        // Slot 0 every time, because the loop closes the movie at the end of each round.
        ASSERT_EQ(slot, 0) << at;
        EXPECT_TRUE(Boxes().empty()) << at;
        // This text belongs to the fallback message. Its absence shows that the requested format
        // itself was delivered.
        EXPECT_EQ(debug.Text().find("指定フォーマット"), std::string::npos) << at;
        uint8_t* pixels = nullptr;
        int32_t gw = 0, gh = 0, gb = 0;
        const int32_t size = MOV_GetAviFrame(slot, &pixels, &gw, &gh, &gb);
        ASSERT_NE(pixels, nullptr) << at;
        EXPECT_EQ(gw, w);
        EXPECT_EQ(gh, 480);
        EXPECT_EQ(gb, r.gotBits) << at;
        // The size has no row padding either: 480 * 5 * 24 / 8 = 7200 bytes at 24 bits.
        EXPECT_EQ(size, 480 * w * r.gotBits / 8) << at;
        // Frame 0, pixel by pixel.
        for (int y = 0; y < h; y += 97)
            for (int x = 0; x < w; ++x) {
                // Row y starts at y * w pixels, so one address formula serves both row orders; a
                // bottom-up stream must already have been turned over.
                const uint8_t* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * size_t(r.gotBits / 8);
                uint8_t c[3];
                Colour(x, y, 0, c);
                // An 8-bit stream does not carry the Colour values. Its index at frame 0 is x, and
                // any deeper output has to come from the palette.
                if (r.streamBits == 8) {
                    const int i = x;
                    if (r.gotBits == 8) {
                        EXPECT_EQ(p[0], i) << at;
                        continue;
                    }
                    c[0] = uint8_t(i);
                    c[1] = uint8_t(255 - i);
                    c[2] = uint8_t(i / 2);
                }
                if (r.gotBits == 16) {
                    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                    EXPECT_EQ(v, uint32_t(c[2] >> 3) << 10 | uint32_t(c[1] >> 3) << 5 | uint32_t(c[0] >> 3))
                        << at;
                    continue;
                }
                // 16-bit pixels keep the upper five bits of a channel, so up to 7 is lost: 201 is
                // stored as 25, which stands for 200 to 207. The other depths must match exactly.
                const int tolerance = r.streamBits == 16 ? 7 : 0;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(p[k], c[k], tolerance) << at << " x " << x << " y " << y;
                if (r.gotBits == 32) {
                    EXPECT_EQ(p[3], 0) << at;
                }
            }
        MOV_CloseAvi(slot);
    }
}

// The stream has 240 lines and the request asks for 480 at 32 bits. Opening still succeeds, with
// the stream's own 24 bits, and the notice goes to the debug output instead of a message box.
TEST_F(AviSlotTest, AFormatThatCannotBeDeliveredFallsBackToTheStreamsOwn) {
    const std::string path = Put("small.avi", tk::BuildAvi(RgbMovie(6, 240, 24, false, 2)));
    plat::ScopedDebugCapture debug;
    const int32_t slot = MOV_OpenAvi(path.c_str(), 6, 480, 32);
    ASSERT_GE(slot, 0);
    EXPECT_NE(debug.Text().find("指定フォーマットで描画できません。標準フォーマットで再生します。\n"),
              std::string::npos);
    EXPECT_TRUE(Boxes().empty());
    media::AviBitmapHeader f;
    ASSERT_EQ(MOV_GetAviFormat(slot, &f), 1);
    EXPECT_EQ(f.width, 6);
    // A negative height in a bitmap header means top-down rows, although this stream was stored
    // bottom-up.
    EXPECT_EQ(f.height, -240);
    EXPECT_EQ(f.bitCount, 24);
    EXPECT_EQ(f.compression, 0u);
    // 6 * 3 = 18 bytes a row, not the 20 a padded DIB row would take.
    EXPECT_EQ(f.sizeImage, 6u * 240u * 3u);
    // 8 bits only from an 8-bit stream: the own format again; a slot outside the table: -1.
    EXPECT_EQ(MOV_OpenAviDecompressor(slot, 6, 480, 8, &f), 1);
    // Slot 7 is past the table, so -1 distinguishes a bad slot from the 1 that reports a fallback.
    EXPECT_EQ(MOV_OpenAviDecompressor(7, 6, 480, 8, &f), -1);
}

TEST_F(AviSlotTest, TheFrameBufferKeepsItsAddressAcrossDepthsAndTheFrameIsConvertedAgain) {
    // Connected before the movie is opened, so that the later change to 16 bits gives 5-6-5.
    MOV_ConnectAvi16BitLayout(&Is565);
    const std::string path = Put("m.avi", tk::BuildAvi(RgbMovie(4, 480, 24, false, 2)));
    const int32_t slot = MOV_OpenAvi(path.c_str(), 4, 480, 32);
    ASSERT_GE(slot, 0);
    uint8_t* first = nullptr;
    MOV_GetAviFrame(slot, &first, nullptr, nullptr, nullptr);
    media::AviBitmapHeader f;
    // The results differ by outcome: 2 when the format is already in force, 0 when a new one was
    // set.
    EXPECT_EQ(MOV_OpenAviDecompressor(slot, 0, 480, 32, &f), 2); // unchanged
    EXPECT_EQ(MOV_OpenAviDecompressor(slot, 0, 480, 16, &f), 0);
    uint8_t* now = nullptr;
    int32_t bits = 0;
    EXPECT_EQ(MOV_GetAviFrame(slot, &now, nullptr, nullptr, &bits), 480 * 4 * 2);
    // A caller may keep the pointer across a change of depth, so the buffer must not move.
    EXPECT_EQ(now, first);
    EXPECT_EQ(bits, 16);
    uint8_t c[3];
    Colour(1, 0, 0, c);
    // Pixel 1 sits in bytes 2 and 3. Frame 0 had already been delivered at 32 bits, so finding
    // 0xC805 here (25 << 11 | 0 | 5) proves it was converted again and not served from the old
    // contents.
    const uint32_t v = uint32_t(now[2]) | uint32_t(now[3]) << 8;
    EXPECT_EQ(v, uint32_t(c[2] >> 3) << 11 | uint32_t(c[1] >> 2) << 5 | uint32_t(c[0] >> 3)); // 5-6-5
}

TEST_F(AviSlotTest, FramesFollowTheClockSkipAheadAndTheLastStaysAfterTheEnd) {
    const std::string path = Put("t.avi", tk::BuildAvi(RgbMovie(2, 480, 24, true, 20, 15)));
    const int32_t slot = MOV_OpenAvi(path.c_str(), 2, 480, 24);
    ASSERT_GE(slot, 0);
    // Opening alone does not start the movie; MOV_StartAvi takes the start time from the clock.
    EXPECT_EQ(MOV_IsAviPlaying(slot), 0);
    EXPECT_EQ(MOV_GetAviFrameCount(slot), 20);
    EXPECT_FLOAT_EQ(AviSlots[slot].msPerFrame, float(1000.0 / 15));
    ASSERT_EQ(MOV_StartAvi(slot), 1);
    EXPECT_EQ(MOV_UpdateAviFrame(slot), 1);
    EXPECT_EQ(MOV_GetAviSoundPos(slot), 0);
    // At 15 frames a second a frame lasts 66.67 ms, so 67 ms is the first whole millisecond at
    // which frame 1 is due.
    clock.Advance(67); // just past frame 0's time
    EXPECT_EQ(MOV_UpdateAviFrame(slot), 1);
    EXPECT_EQ(MOV_GetAviSoundPos(slot), 1);
    uint8_t* p = nullptr;
    MOV_GetAviFrame(slot, &p, nullptr, nullptr, nullptr);
    uint8_t c[3];
    Colour(0, 0, 1, c);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(c, c + 3));
    // A slow frame jumps to the frame due now.
    clock.Advance(600); // 667 ms: frame 10 is due
    // 667 / 66.67 is just over 10, so frames 2 to 9 are passed over and the position goes straight
    // from 1 to 10.
    EXPECT_EQ(MOV_UpdateAviFrame(slot), 1);
    EXPECT_EQ(MOV_GetAviSoundPos(slot), 10);
    EXPECT_EQ(AviSlots[slot].lastFetched, 10);
    // Past the end: stopped, and the last picture stays.
    clock.Advance(5000);
    // Twenty frames last about 1333 ms. The update that finds the end returns 0 and stops the
    // movie; later updates return 1, as for any stopped slot.
    EXPECT_EQ(MOV_UpdateAviFrame(slot), 0);
    EXPECT_EQ(MOV_IsAviPlaying(slot), 0);
    EXPECT_EQ(MOV_UpdateAviFrame(slot), 1);
    uint8_t* last = nullptr;
    EXPECT_GT(MOV_GetAviFrame(slot, &last, nullptr, nullptr, nullptr), 0);
    // Drawing can go on after the end, since the same buffer is still handed out with a size above
    // 0.
    EXPECT_EQ(last, p);
}

TEST_F(AviSlotTest, OpenFailuresShowTheirTexts) {
    std::vector<uint8_t> good = tk::BuildAvi(RgbMovie(2, 480, 24, false, 2));
    std::vector<uint8_t> notRiff = good;
    // Bytes 8 to 11 of a RIFF file name its form. With "WAVE" there the container is still sound
    // but is no longer an AVI.
    std::memcpy(notRiff.data() + 8, "WAVE", 4);
    std::vector<uint8_t> beyond = good;
    // The size is stored low byte first, so these two bytes raise it to at least 65535, far more
    // than two frames of 2 by 480 pixels occupy.
    beyond[4] = 0xFF; // RIFF size beyond the file
    beyond[5] = 0xFF;
    auto noStrf = tk::BuildAvi(RgbMovie(2, 480, 24, false, 2));
    // Renames the format chunk without changing any size, so the rest of the file still parses and
    // only the format is absent.
    for (size_t i = 0; i + 4 <= noStrf.size(); ++i)
        if (std::memcmp(&noStrf[i], "strf", 4) == 0) std::memcpy(&noStrf[i], "JUNK", 4);
    auto scaleZero = RgbMovie(2, 480, 24, false, 2);
    // The frame time comes from rate and scale, and a scale of 0 leaves no valid rate.
    scaleZero.scale = 0;
    // Six bytes end inside the 12-byte RIFF header, before the form name can be read.
    std::vector<uint8_t> shortFile(good.begin(), good.begin() + 6);
    const struct {
        const char* what;
        std::string path;
        const char* text;
    } rows[] = {
        {"missing", "mov\\none.avi", kFileOpenText},
        {"parent folder", "..\\x.avi", kFileOpenText},
        {"not AVI", Put("w.avi", notRiff), kNoHandlerText},
        {"six bytes", Put("s.avi", shortFile), kNoHandlerText},
        {"sizes beyond the file", Put("b.avi", beyond), kBadFormatText},
        {"no strf", Put("f.avi", noStrf), kBadFormatText},
        {"scale 0", Put("z.avi", tk::BuildAvi(scaleZero)), kBadFormatText},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(MOV_OpenAvi(r.path.c_str(), 2, 480, 24), -1) << r.what;
        EXPECT_EQ(Boxes(), std::vector<std::string>{r.text}) << r.what;
        // A failed open must give back its use of the AVI library. Otherwise the count would grow
        // with each row.
        EXPECT_EQ(MOV_AviLibraryUsers(), 0) << r.what;
    }
}

TEST_F(AviSlotTest, AFifthMovieIsRefusedAndClosingGivesTheLayerBack) {
    const std::string path = Put("m.avi", tk::BuildAvi(RgbMovie(2, 480, 24, false, 2)));
    // Slots are handed out from the lowest free number, hence i.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(MOV_OpenAvi(path.c_str(), 2, 480, 24), i);
    EXPECT_EQ(MOV_AviLibraryUsers(), 4);
    EXPECT_EQ(MOV_OpenAvi(path.c_str(), 2, 480, 24), -1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"AVIストリームが多過ぎます[4つまで]"});
    EXPECT_EQ(MOV_CloseAvi(2), 1);
    EXPECT_EQ(MOV_AviLibraryUsers(), 3);
    // -1 stands for a free slot, as opposed to 0 for one that is open but not playing.
    EXPECT_EQ(MOV_IsAviPlaying(2), -1);
    // The gap left by the closed movie is filled again, while slots 0, 1 and 3 remain in use.
    EXPECT_EQ(MOV_OpenAvi(path.c_str(), 2, 480, 24), 2);
}

TEST_F(AviSlotTest, AnAudioStreamIsNotPlayedAndTheVideoStillIs) {
    tk::AviAudioSpec audio;
    audio.pcm.assign(2000, 0x40);
    for (bool first : {false, true}) {
        audio.first = first;
        const std::string path = Put("a.avi", tk::BuildAvi(RgbMovie(2, 480, 24, false, 3), &audio));
        plat::ScopedDebugCapture debug;
        const int32_t slot = MOV_OpenAvi(path.c_str(), 2, 480, 24);
        ASSERT_GE(slot, 0) << first;
        EXPECT_TRUE(Boxes().empty());
        // The notice is expected only when the audio stream comes after the video. With audio
        // first the movie opens without it, and the video must be found in either order.
        EXPECT_EQ(debug.Text().find("AVI音声は未サポートです\n") != std::string::npos, !first) << first;
        EXPECT_EQ(MOV_GetAviFrameCount(slot), 3);
        uint8_t* p = nullptr;
        EXPECT_GT(MOV_GetAviFrame(slot, &p, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(MOV_GetAviLength(slot), 0);
        MOV_CloseAvi(slot);
    }
}

TEST_F(AviSlotTest, CompressedFramesDecodeForwardAndFromTheKeyFrameBack) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 30; ++i) pictures.push_back(tk::ColourBars(32, 16, i));
    // Compressed frames build on earlier ones, so unlike the RGB movies they cannot each be
    // decoded alone.
    const auto video = tk::EncodeMpeg4(pictures, 32, 16, 15, 2);
    const std::string path = Put("c.avi", tk::BuildMpeg4Avi(video, 32, 16, 15));
    const int32_t slot = MOV_OpenAvi(path.c_str(), 32, 480, 24);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Boxes().empty());
    AviSlot& s = AviSlots[slot];
    ASSERT_TRUE(s.ready);
    // Fetches straight from the decompressor, which lets the test choose frames without the clock.
    // It returns a copy because the next fetch writes into the same buffer.
    auto frame = [&](uint32_t n) {
        EXPECT_TRUE(s.decompressor->Fetch(n, s.frameBuffer.data(), 24, false)) << n;
        return std::vector<uint8_t>(s.frameBuffer.begin(), s.frameBuffer.begin() + 32 * 16 * 3);
    };
    std::vector<std::vector<uint8_t>> forward;
    for (uint32_t n = 0; n < 30; ++n) forward.push_back(frame(n));
    for (uint32_t n = 0; n < 30; ++n) {
        // The codec is lossy, so the mean difference per byte is limited to below 12 instead of
        // asking for equal pictures.
        double err = 0;
        for (size_t i = 0; i < forward[n].size(); ++i)
            err += std::abs(int(forward[n][i]) - int(pictures[n][i]));
        EXPECT_LT(err / double(forward[n].size()), 12.0) << n;
    }
    // The last frame read was 29, so 25 lies behind it. The result must equal the forward pass
    // byte for byte, which fails if decoding resumes from the wrong reference picture.
    EXPECT_EQ(frame(25), forward[25]); // behind: from its key frame
    EXPECT_EQ(frame(3), forward[3]);
    // Going from 3 to 29 skips frames, yet those between still have to be decoded for the result
    // to match.
    EXPECT_EQ(frame(29), forward[29]);
}

TEST_F(AviSlotTest, PauseResumeFormatAndAudioReadsWithoutCallers) {
    const std::string path = Put("m.avi", tk::BuildAvi(RgbMovie(2, 480, 24, false, 30)));
    const int32_t slot = MOV_OpenAvi(path.c_str(), 2, 480, 24);
    ASSERT_GE(slot, 0);
    MOV_StartAvi(slot);
    clock.Advance(100);
    MOV_PauseAvi(slot);
    EXPECT_EQ(MOV_IsAviPlaying(slot), 0);
    clock.Advance(1000);
    MOV_ResumeAvi(slot);
    EXPECT_EQ(MOV_IsAviPlaying(slot), 1);
    // Started at 5000, paused at 5100 and resumed at 6100: the 1000 ms pause is added to the start
    // time.
    EXPECT_EQ(AviSlots[slot].startTime, 6000u); // shifted by the pause
    EXPECT_EQ(MOV_UpdateAviFrame(slot), 1);
    // Only 100 ms of playing time have passed, and 100 / 66.67 = 1.5, so frame 1 is due. Counting
    // the pause would give frame 16.
    EXPECT_EQ(MOV_GetAviSoundPos(slot), 1);
    media::AviBitmapHeader f;
    EXPECT_EQ(MOV_GetAviFormat(slot, &f), 1);
    EXPECT_EQ(f.height, -480);
    uint8_t buf[16];
    // The fill pattern shows that an audio read returning 0 leaves the caller's buffer alone.
    std::memset(buf, 0x5A, sizeof buf);
    EXPECT_EQ(MOV_ReadAviAudio(slot, 16, buf), 0);
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(MOV_GetAviReadPos(slot), 0);
}

TEST_F(AviSlotTest, SlotNumbersOutsideTheTableAnswerAsAFreeSlot) {
    plat::ScopedDebugCapture debug;
    // One below the table, the first number past its end, and one far beyond.
    for (int32_t slot : {-1, 4, 1000}) {
        EXPECT_EQ(MOV_IsAviPlaying(slot), -1);
        EXPECT_EQ(MOV_StartAvi(slot), 0);
        EXPECT_EQ(MOV_UpdateAviFrame(slot), 1);
        EXPECT_EQ(MOV_GetAviFrameCount(slot), -1);
        // Starts as a non-null value so that the check below proves the call itself sets the
        // pointer to null.
        uint8_t* p = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(MOV_GetAviFrame(slot, &p, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(MOV_CloseAvi(slot), 1);
    }
    EXPECT_NE(debug.Text().find("MOV_IsAviPlaying: slot 4 out of range"), std::string::npos);
}

} // namespace

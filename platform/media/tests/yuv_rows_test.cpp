// Movie pictures into RGB: the colour rule on known colours, and the vector rows of every level against the
// plain loops over pictures of awkward sizes, for the planes and for the packed depth conversions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/media/yuv_rows.h"
#include "platform/system/vector_level.h"

namespace {

using plat::media::RgbForm;

constexpr RgbForm kForms[] = {RgbForm::kBgr24, RgbForm::kBgr32, RgbForm::kRgb565, RgbForm::kRgb555};

// A failed ASSERT returns from the test at once, so the limit is raised again in a destructor;
// otherwise a low level would carry over into later tests.
struct LevelGuard {
    ~LevelGuard() { plat::SetVectorLevelLimit(plat::kVectorAvx512); }
};

// A picture with its planes exactly their bytes long, so a read past them shows under the address checker.
struct Picture {
    // Chroma planes are half size rounded up, so a 15 x 3 picture has 8 x 2 chroma samples and the
    // odd last column and row still have colour. The fixed seed gives the same noise in each run,
    // so a failure can be repeated.
    Picture(int w, int h, uint32_t seed) : w(w), h(h), cw((w + 1) / 2), ch((h + 1) / 2) {
        std::mt19937 rng(seed);
        y.resize(size_t(w) * size_t(h));
        u.resize(size_t(cw) * size_t(ch));
        v.resize(u.size());
        for (auto& b : y) b = uint8_t(rng());
        for (auto& b : u) b = uint8_t(rng());
        for (auto& b : v) b = uint8_t(rng());
    }
    // Row strides equal the plane widths, with no padding to hide a read past a row. The pointers
    // are borrowed, so the Picture must outlive the result.
    plat::media::YuvPlanes Planes() const { return {y.data(), u.data(), v.data(), w, cw, cw}; }
    int w, h, cw, ch;
    std::vector<uint8_t> y, u, v;
};

// Each row is followed by pad bytes preset to 0xEE and returned with the picture. Comparing whole
// buffers therefore also shows a level that writes past its row when the plain loop doesn't.
std::vector<uint8_t> Convert(const Picture& p, RgbForm form, int pad) {
    const int stride = p.w * plat::media::RgbFormBytes(form) + pad;
    std::vector<uint8_t> out(size_t(stride) * size_t(p.h), 0xEE);
    plat::media::ConvertYuv420(p.Planes(), p.w, p.h, out.data(), stride, form);
    return out;
}

// Luma 16..235 is stretched to 0..255: for the middle grey, (126 - 16) * 255 / 219 is about 128.
TEST(YuvRows, KnownColoursFollowTheRule) {
    const struct {
        uint8_t y, u, v;
        int b, g, r;
    } rows[] = {
        {16, 128, 128, 0, 0, 0},        // black
        {235, 128, 128, 255, 255, 255}, // white
        {126, 128, 128, 128, 128, 128}, // the middle grey
        {81, 90, 240, 0, 0, 255},       // studio red
        {145, 54, 34, 0, 255, 0},       // studio green
        {41, 240, 110, 255, 0, 0},      // studio blue
        {0, 0, 0, 0, 136, 0},           // below the studio range: green alone survives the clamp
    };
    for (const auto& c : rows) {
        // A 2 x 2 picture has a single chroma pair, so its four pixels must all come out in the
        // same colour.
        const uint8_t y[4] = {c.y, c.y, c.y, c.y};
        const plat::media::YuvPlanes planes{y, &c.u, &c.v, 2, 1, 1};
        uint8_t out[2 * 2 * 4];
        plat::media::ConvertYuv420(planes, 2, 2, out, 8, RgbForm::kBgr32);
        for (int i = 0; i < 4; ++i) {
            // Colours may be one off for rounding, but the fourth byte must be exactly 0.
            EXPECT_NEAR(out[4 * i], c.b, 1) << int(c.y) << "," << int(c.u) << "," << int(c.v);
            EXPECT_NEAR(out[4 * i + 1], c.g, 1) << int(c.y) << "," << int(c.u) << "," << int(c.v);
            EXPECT_NEAR(out[4 * i + 2], c.r, 1) << int(c.y) << "," << int(c.u) << "," << int(c.v);
            EXPECT_EQ(out[4 * i + 3], 0);
        }
    }
    // 16 bits keep the top bits of the 24-bit result.
    const uint8_t y[4] = {150, 150, 150, 150}, u = 100, v = 170;
    const plat::media::YuvPlanes planes{y, &u, &v, 2, 1, 1};
    uint8_t full[12], h565[8], h555[8];
    plat::media::ConvertYuv420(planes, 2, 2, full, 6, RgbForm::kBgr24);
    plat::media::ConvertYuv420(planes, 2, 2, h565, 4, RgbForm::kRgb565);
    plat::media::ConvertYuv420(planes, 2, 2, h555, 4, RgbForm::kRgb555);
    // Bytes lie in the order blue, green, red; the first pixel is enough, as all four are alike.
    const int b = full[0], g = full[1], r = full[2];
    // 16-bit pixels are stored low byte first. Pure red would give 31 << 11 = 0xF800 here and 31
    // << 10 = 0x7C00 in the 555 form, where the top bit stays 0.
    EXPECT_EQ(h565[0] | h565[1] << 8, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    EXPECT_EQ(h555[0] | h555[1] << 8, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

TEST(YuvRows, EveryLevelGivesThePlainBytes) {
    LevelGuard guard;
    // Widths sit on and beside multiples of 16 and 32, so a vector loop meets full steps,
    // leftovers and rows shorter than one step; odd heights leave a last row without a partner for
    // its chroma.
    const int sizes[][2] = {{1, 1},  {2, 3},  {15, 2}, {16, 16}, {17, 5},  {31, 7},
                            {32, 2}, {33, 9}, {64, 3}, {95, 4},  {640, 6}, {803, 5}};
    uint32_t seed = 1;
    for (const auto& s : sizes) {
        const Picture p(s[0], s[1], seed++);
        for (RgbForm form : kForms) {
            // The plain loops give the reference, so this limit must be set before want is
            // computed.
            plat::SetVectorLevelLimit(plat::kVectorPlain);
            const auto want = Convert(p, form, 5);
            // The loop stops at the level this machine has, so higher levels go untested on it.
            for (int lv = plat::kVectorSsse3; lv <= plat::VectorLevelDetected(); ++lv) {
                plat::SetVectorLevelLimit(lv);
                ASSERT_EQ(Convert(p, form, 5), want)
                    << s[0] << "x" << s[1] << " form " << int(form) << " level " << lv;
            }
        }
    }
}

TEST(YuvRows, PackedRowsOfEveryLevelGiveThePlainBytes) {
    LevelGuard guard;
    std::mt19937 rng(9);
    // Lengths around 16 and 32 again, plus rows too short for one vector step.
    for (int n : {1, 5, 15, 16, 17, 31, 32, 33, 63, 100, 800}) {
        std::vector<uint8_t> src24(size_t(n) * 3), src32(size_t(n) * 4);
        for (auto& b : src24) b = uint8_t(rng());
        for (auto& b : src32) b = uint8_t(rng());
        for (RgbForm form : kForms) {
            const size_t bytes = size_t(n) * size_t(plat::media::RgbFormBytes(form));
            // Captures by reference and is called anew after each change of limit, so the same row
            // goes through each level. The four 0xEE bytes after the row catch writes past its
            // end.
            auto run = [&](bool from32) {
                std::vector<uint8_t> out(bytes + 4, 0xEE);
                if (from32)
                    plat::media::ConvertBgr32Row(src32.data(), out.data(), n, form);
                else
                    plat::media::ConvertBgr24Row(src24.data(), out.data(), n, form);
                return out;
            };
            plat::SetVectorLevelLimit(plat::kVectorPlain);
            const auto want24 = run(false), want32 = run(true);
            // The plain rule: the same colours, the fourth byte 0, nothing written past the row.
            for (int i = 0; i < n; ++i) {
                // Source pixels are blue, green, red and a random fourth byte, which must not
                // reach the output.
                const uint8_t* s = &src32[size_t(i) * 4];
                const uint8_t* d = &want32[size_t(i) * size_t(plat::media::RgbFormBytes(form))];
                if (form == RgbForm::kBgr24 || form == RgbForm::kBgr32) {
                    ASSERT_EQ((std::vector<int>{d[0], d[1], d[2]}), (std::vector<int>{s[0], s[1], s[2]}));
                    if (form == RgbForm::kBgr32) {
                        ASSERT_EQ(d[3], 0);
                    }
                } else if (form == RgbForm::kRgb565) {
                    ASSERT_EQ(d[0] | d[1] << 8, (s[2] >> 3) << 11 | (s[1] >> 2) << 5 | s[0] >> 3);
                }
            }
            // One byte past the plain row is checked here; the comparisons below cover all four,
            // since they take in the whole buffer.
            EXPECT_EQ(want32[bytes], 0xEE);
            EXPECT_EQ(want24[bytes], 0xEE);
            for (int lv = plat::kVectorSsse3; lv <= plat::VectorLevelDetected(); ++lv) {
                plat::SetVectorLevelLimit(lv);
                ASSERT_EQ(run(false), want24) << n << " form " << int(form) << " level " << lv;
                ASSERT_EQ(run(true), want32) << n << " form " << int(form) << " level " << lv;
            }
        }
    }
}

} // namespace

// The window's pixel rows: every vector level against the plain loop, one to one and through column maps,
// over rows exactly their bytes long, so a read past them shows under the address checker.
#include "platform/host/pixel_rows.h"
#include "platform/system/vector_level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

namespace d = plat::host::detail;

// The level limit outlasts a test, so the destructor sets it to kVectorAvx512 on leaving the
// scope, also when a failed ASSERT returns early.
struct LevelGuard {
    ~LevelGuard() { plat::SetVectorLevelLimit(plat::kVectorAvx512); }
};

TEST(PixelRows, EveryLevelConvertsRowsAsThePlainLoop) {
    LevelGuard guard;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    // Lengths just below, at and above 16, 32 and 64 leave different remainders after whole vector
    // blocks.
    for (int n :
         {1, 2, 15, 16, 17, 18, 19, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 63, 64, 67, 70, 800, 1001}) {
        std::vector<std::uint8_t> src(std::size_t(n) * 3);
        for (auto& b : src) b = std::uint8_t(rng());
        std::vector<std::uint32_t> want(static_cast<std::size_t>(n));
        // The expected pixel is 0xFFRRGGBB: source bytes 0x10, 0x20, 0x30 become 0xFF302010.
        for (int i = 0; i < n; ++i)
            want[std::size_t(i)] = 0xFF000000u | std::uint32_t(src[3 * i + 2]) << 16 |
                                   std::uint32_t(src[3 * i + 1]) << 8 | src[3 * i];
        // Runs up to the level detected here, so the coverage depends on the machine.
        for (int lv = plat::kVectorPlain; lv <= plat::VectorLevelDetected(); ++lv) {
            plat::SetVectorLevelLimit(lv);
            // One extra element holds a marker; it is checked, then popped so that the sizes match
            // for the comparison.
            std::vector<std::uint32_t> out(std::size_t(n) + 1, 0xABCDEF01u);
            d::Bgr24ToXrgbRow(src.data(), out.data(), n);
            EXPECT_EQ(out.back(), 0xABCDEF01u) << n << " level " << lv; // nothing past the row
            out.pop_back();
            ASSERT_EQ(out, want) << n << " level " << lv;
        }
    }
}

// Several rows in one call: each from its source row, the bytes between the rows untouched.
TEST(PixelRows, RowsTakeTheirStrides) {
    LevelGuard guard;
    // Strides of 116 and 160 bytes for 111 and 148 bytes of pixels, leaving gaps of 5 and 12.
    constexpr int kW = 37, kRows = 5, kSrcStride = kW * 3 + 5, kDstStride = kW * 4 + 12;
    std::vector<std::uint8_t> src(std::size_t(kSrcStride) * kRows);
    // The five rows start with 7, 235, 207, 179 and 151, so a row taken from the wrong place
    // shows.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t(i * 13 + 7);
    for (int lv = plat::kVectorPlain; lv <= plat::VectorLevelDetected(); ++lv) {
        plat::SetVectorLevelLimit(lv);
        std::vector<std::uint8_t> out(std::size_t(kDstStride) * kRows, 0x5A);
        d::Bgr24ToXrgbRows(src.data(), kSrcStride, out.data(), kDstStride, kW, kRows);
        for (int y = 0; y < kRows; ++y) {
            std::vector<std::uint32_t> want(kW), got(kW);
            // The single-row function gives the expected row; the test above holds it to the plain
            // loop.
            d::Bgr24ToXrgbRow(src.data() + y * kSrcStride, want.data(), kW);
            std::memcpy(got.data(), out.data() + y * kDstStride, kW * 4);
            ASSERT_EQ(got, want) << "row " << y << " level " << lv;
            // Bytes 148 to 159 of each row, the last one included, must keep their fill.
            for (int b = kW * 4; b < kDstStride; ++b)
                ASSERT_EQ(out[std::size_t(y * kDstStride + b)], 0x5A) << "row " << y << " level " << lv;
        }
    }
}

TEST(PixelRows, EveryLevelGathersThroughAColumnMapAsThePlainLoop) {
    LevelGuard guard;
    std::mt19937 rng(4);
    const int sizes[][2] = {{800, 1440}, {800, 640}, {37, 1001}, {5, 17}, {640, 333}, {1, 9}};
    for (const auto& z : sizes) {
        const int sw = z[0], dw = z[1];
        std::vector<std::uint8_t> src(std::size_t(sw) * 3);
        for (auto& b : src) b = std::uint8_t(rng());
        std::vector<std::int32_t> offsets(static_cast<std::size_t>(dw));
        // Byte offset of the source pixel for column i, rounded down. From 5 to 17 pixels, column
        // 10 takes pixel 50 / 17 = 2, at offset 6.
        for (int i = 0; i < dw; ++i) offsets[std::size_t(i)] = std::int32_t(std::int64_t(i) * sw / dw) * 3;
        std::vector<std::uint32_t> want(static_cast<std::size_t>(dw));
        for (int i = 0; i < dw; ++i) {
            const std::uint8_t* p = &src[std::size_t(offsets[std::size_t(i)])];
            want[std::size_t(i)] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
        for (int lv = plat::kVectorPlain; lv <= plat::VectorLevelDetected(); ++lv) {
            plat::SetVectorLevelLimit(lv);
            std::vector<std::uint32_t> out(static_cast<std::size_t>(dw));
            // The source size goes along because the last pixel ends the buffer: at width 5 it
            // starts at byte 12 of 15, where a four-byte load would run one byte over.
            d::GatherBgr24ToXrgbRow(src.data(), offsets.data(), out.data(), dw, std::int64_t(src.size()));
            ASSERT_EQ(out, want) << sw << " to " << dw << " level " << lv;
        }
    }
}

} // namespace

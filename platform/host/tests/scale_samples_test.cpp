// The transform the X server is given for a scaled frame picks, by the server's own fixed-point arithmetic,
// exactly the source pixel the painted path samples.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/host_window.h"

namespace {

TEST(ScaleSamples, TheServerSamplesWhatThePaintSamples) {
    struct Case {
        int source, target;
    } const cases[] = {
        {800, 800},  {800, 960},  {800, 1280}, {600, 720}, {600, 960},  {600, 1024},
        {800, 1440}, {600, 1080}, {800, 640},  {600, 500}, {800, 1920}, {1, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.source << " -> " << c.target);
        std::int32_t scale = 0, offset = 0;
        ASSERT_TRUE(plat::host::detail::ScaleSamples(c.source, c.target, &scale, &offset));
        int wrong = 0;
        for (std::int64_t i = 0; i < c.target; ++i) {
            // Target pixel i's centre through the transform (the product rounded to 16.16), less the
            // smallest step, floored: the nearest sample.
            const std::int64_t centre = i * 65536 + 32768;
            const std::int64_t v = (std::int64_t(scale) * centre + 32768) / 65536 + offset;
            wrong += (v - 1) >> 16 != i * c.source / c.target;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ScaleSamples, RefusesSizesOutOfRange) {
    std::int32_t scale = 0, offset = 0;
    EXPECT_FALSE(plat::host::detail::ScaleSamples(0, 100, &scale, &offset));
    EXPECT_FALSE(plat::host::detail::ScaleSamples(100, 0, &scale, &offset));
    EXPECT_FALSE(plat::host::detail::ScaleSamples(40000, 100, &scale, &offset));
}

} // namespace

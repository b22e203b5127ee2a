// The stage background on any bytes as its cloud file ("data/cloud00.bin"), beside companion maps and parts.
#include <climits>

#include "fuzz/stage_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The folder outlives the input, so the companions written there once serve later runs; the
    // Case is new each time and reads its bytes from position 0.
    static tk::TempGameDir dir("orr-fuzz-stage-clouds");
    stagefuzz::Case c{dir, "data/cloud00.bin", data, size};
    return stagefuzz::Run(c);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using tk::QrCloudWriter;
    const int32_t big = INT_MAX, small = INT_MIN;
    QrCloudWriter extreme;
    // Record 0, for example, is small, small, big, big, big, small, small, small.
    for (int i = 0; i < 26; ++i)
        extreme.Cloud({i % 2 ? big : small, i % 3 ? big : small, i % 5 ? small : big, i % 2 ? small : big,
                       big, i % 2 ? big : small, small, i % 4 ? big : small});
    QrCloudWriter odd;
    // First values run 601, 603 up to 659, all odd, while the third falls from 0 to -29.
    for (int i = 0; i < 30; ++i) odd.Cloud({601 + 2 * i, i, -i, 400, 0, 0, 0, 100});
    QrCloudWriter lateAndEarly;
    // First values go 0, 16201, 16202, 0, 16204, so the schedule is out of order.
    for (int i = 0; i < 28; ++i) lateAndEarly.Cloud({i % 3 ? 16200 + i : 0, 5, 15, 400, 300, 0, 0, 100});
    return {
        stagefuzz::CompanionClouds(),
        {},
        stagefuzz::CompanionClouds(1),
        stagefuzz::CompanionClouds(20),
        stagefuzz::CompanionClouds(21),
        stagefuzz::CompanionClouds(24),
        stagefuzz::CompanionClouds(25),
        std::vector<uint8_t>(31, 0x5A),
        QrCloudWriter().Cloud({620, 1, 9, 300, 10, 5, 0, 150}).Bytes({1, 2, 3, 4, 5}).Build(),
        [] {
            // 17 bytes are too few for another record of eight 32-bit values, so the file ends in
            // a cut one.
            auto bytes = stagefuzz::CompanionClouds(22);
            bytes.resize(bytes.size() + 17, 0xEE);
            return bytes;
        }(),
        extreme.Build(),
        odd.Build(),
        lateAndEarly.Build(),
    };
}

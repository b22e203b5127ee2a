// The stage background on any bytes as its part records ("parts.bin"), beside companion maps and clouds
// whose cells use the first ten records.
#include <climits>

#include "fuzz/stage_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempGameDir dir("orr-fuzz-stage-parts");
    stagefuzz::Case c{dir, "parts.bin", data, size};
    return stagefuzz::Run(c);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using tk::QrChip;
    using tk::QrPart;
    using tk::QrPartsWriter;
    const int32_t big = INT_MAX, small = INT_MIN;
    const QrPart crate{{QrChip(16)}, {QrChip(17)}, 2, 2, 30, 30, 100, 50, 0};
    return {
        stagefuzz::CompanionParts(),
        {},
        // n above 4, negative and huge.
        QrPartsWriter()
            .Part({{QrChip(1, 0, 5), 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}, 0, 0, 64, 64, 100, 1, 2})
            .Part(crate)
            .Build(),
        QrPartsWriter().Words({-5, 1, 2, 30, 30, 100, 10, 1}).Part(crate).Build(),
        QrPartsWriter().Part(crate).Words({big, 1, 2, 3, 4, 5, 6, 7, 8, 9}).Build(),
        QrPartsWriter().Part(crate).Words({small, 0, 0, 0, 0, 0, 0, 0}).Part(crate).Build(),
        QrPartsWriter().Part(crate).Words({1 << 29, 0, 0, 0, 0, 0, 0, 0}).Build(),
        // Cut records and sizes that are no multiple of a word.
        QrPartsWriter().Part(crate).Words({2, 1, 2, 3}).Build(),
        QrPartsWriter().Part(crate).Part(crate).Bytes({9, 9, 9}).Build(),
        QrPartsWriter().Part(crate).Bytes({1}).Build(),
        // Shapes beyond the table, extreme rectangles, hit points and scores, an effect-2 chain to the end.
        QrPartsWriter()
            .Part({{QrChip(3, 7, 255)}, {QrChip(4)}, big, big, small, small, big, big, 2})
            .Part({{QrChip(5, 0, 5), small, big, -1},
                   {small, big, -1, 0},
                   small,
                   small,
                   big,
                   big,
                   small,
                   small,
                   3})
            .Part({{QrChip(6, 0, 1), 7}, {8, 9}, -40, -40, 900, 900, 1, big, 2})
            .Part({{QrChip(7, 0, 3), 8}, {9, 10}, 1, 0, 0, 0, -5, -5, 1})
            .Part({{QrChip(8, 0, 2)}, {0}, 0, 0, 32, 32, 100, 0, 2})
            .Part({{QrChip(9, 0, 4)}, {0}, 0, 0, 32, 32, 100, 0, 2})
            .Part({{QrChip(10, 0, 5), 1, 2, 3}, {4, 5, 6, 7}, 2, 2, 62, 62, 1, 1, 2})
            .Part({{QrChip(10, 0, 0)}, {4}, 2, 2, 30, 30, 1, 1, 2})
            .Part({{QrChip(11, 0, 0)}, {4}, small, small, big, big, 500, 1, 0})
            .Part({{QrChip(12, 0, 1)}, {4}, big, small, small, big, big, 1, 1})
            .Build(),
        // Fewer records than the map's cells ask for.
        QrPartsWriter()
            .Part(crate)
            .Part({{QrChip(20, 0, 5), 1, 2, 3}, {4, 5, 6, 7}, 2, 2, 62, 62, 40, 5, 2})
            .Build(),
    };
}

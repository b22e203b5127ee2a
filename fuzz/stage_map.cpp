// The stage background on any bytes as its first map ("map00.bin"), beside the companion parts and clouds.
#include "fuzz/stage_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tk::TempGameDir dir("orr-fuzz-stage-map");
    stagefuzz::Case c{dir, "map00.bin", data, size};
    return stagefuzz::Run(c);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using tk::QrMapWriter;
    // Two-cell and four-cell parts (map bytes 4, 5, 6) at every edge and corner of the grid.
    QrMapWriter edges;
    for (int row : {0, 1, 255, 511, 512})
        for (int column : {0, 1, 12, 23, 24}) edges.Cell(row, column, uint8_t(4 + (row + column) % 3));
    QrMapWriter beyond = QrMapWriter(40).Rows(0, 39, 1);
    for (int i = 0; i < 25; ++i) beyond.Cell(20 + i % 20, i, uint8_t(11 + i * 10));
    return {
        stagefuzz::CompanionMap(),
        {},
        QrMapWriter(3).Rows(0, 2, 2).Build(),
        edges.Build(),
        beyond.Build(),
        QrMapWriter().Rows(0, 512, 6).Resize(12825 + 100).Build(),
        QrMapWriter().Rows(0, 512, 10).Resize(12824).Build(),
        QrMapWriter(1).Rows(0, 0, 5).Resize(7).Build(),
        QrMapWriter(60).Rows(20, 59, 255).Build(),
    };
}

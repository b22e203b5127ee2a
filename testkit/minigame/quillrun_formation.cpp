#include "testkit/minigame/quillrun_formation.h"

namespace tk {

QrFormationWriter& QrFormationWriter::Group(const std::vector<QrFormationEntry>& entries) {
    Words({int32_t(entries.size())});
    for (const QrFormationEntry& e : entries) {
        Words({e.type, int32_t(e.values.size())});
        Words(e.values);
    }
    return *this;
}

QrFormationWriter& QrFormationWriter::Words(const std::vector<int32_t>& words) {
    for (int32_t w : words) {
        const uint32_t u = uint32_t(w);
        for (int k = 0; k < 4; ++k) bytes_.push_back(uint8_t(u >> (8 * k)));
    }
    return *this;
}

QrFormationWriter& QrFormationWriter::Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> QrDemoFormation() {
    QrFormationWriter w;
    // A line of aimers in the three colours, one after the other.
    w.Group({{0, {160, 0, 0}}, {0, {320, 12, 1}}, {0, {480, 24, 2}}, {0, {640, 36, 0}}});
    // Divers falling in from both sides, then a heavy in the middle.
    w.Group({{1, {100, 0, 2}}, {1, {700, 0, 1}}, {1, {200, 40, 0}}, {1, {600, 40, 2}}});
    w.Group({{2, {400, 0}}, {0, {150, 60, 1}}, {0, {650, 60, 1}}});
    // Circlers, each with a generator of its own.
    w.Group({{3, {300, 0, 17}}, {3, {500, 20, 4242}}, {3, {400, 40, 99991}}});
    // Spreads turning at three heights.
    w.Group({{4, {120, 0, 150}}, {4, {680, 0, 150}}, {4, {400, 30, 220}}, {4, {260, 60, 300}}});
    // All five together.
    w.Group({{2, {250, 0}},
             {0, {550, 10, 2}},
             {1, {700, 20, 1}},
             {3, {100, 30, 7}},
             {4, {400, 50, 250}},
             {1, {50, 70, 0}}});
    // Rings of satellites in their three looks, announced by the first.
    w.Group({{5, {250, 0, 1}}, {5, {550, 40, 2}}, {5, {400, 80, 0}}});
    // Weavers in the three colours, then crossers from both sides (none stands still).
    w.Group({{6, {600, 0, 0}}, {6, {450, 30, 1}}, {6, {300, 60, 2}}});
    w.Group({{7, {120, 0, 4}}, {7, {200, 30, -4}}, {7, {280, 60, 5}}, {7, {160, 90, -3}}});
    // Two dashers fading in above the player, announced.
    w.Group({{8, {250, 150, 0}}, {8, {550, 150, 1}}});
    // Hoppers rising along the right edge, announced, then sway enemies in the three colours.
    w.Group({{9, {770, 0}}, {9, {785, 25}}, {9, {770, 50}}});
    w.Group({{10, {200, 0, 0}}, {10, {400, 15, 1}}, {10, {600, 30, 2}}});
    // The new kinds together but the dasher.
    w.Group({{5, {300, 0, 3}}, {6, {500, 10, 1}}, {7, {240, 20, 6}}, {9, {780, 30}}, {10, {150, 40, 2}}});
    return w.Build();
}

} // namespace tk

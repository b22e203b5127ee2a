// The 3 x 5 pixel alphabet of the placeholder glyphs and captions.
#include "testkit/platform/pixel_alphabet.h"

namespace tk {
namespace {

// 3 x 5 pixel alphabet: one row of three bits a digit (bit 2 the left pixel).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr uint8_t kLetters[26][5] = {
    {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
    {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7},
    {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5},
    {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5},
    {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},
};

// Punctuation in the same 3 x 5 grid.
struct Mark {
    int ch;
    uint8_t rows[5];
};
constexpr Mark kMarks[] = {
    {'!', {2, 2, 2, 0, 2}}, {'"', {5, 5, 0, 0, 0}}, {'\'', {2, 2, 0, 0, 0}}, {'(', {1, 2, 2, 2, 1}},
    {')', {4, 2, 2, 2, 4}}, {',', {0, 0, 0, 2, 4}}, {'-', {0, 0, 7, 0, 0}},  {'.', {0, 0, 0, 0, 2}},
    {':', {0, 2, 0, 2, 0}}, {';', {0, 2, 0, 2, 4}}, {'?', {7, 1, 2, 0, 2}},  {'~', {0, 5, 2, 0, 0}},
    {'*', {0, 5, 2, 5, 0}}, {'/', {1, 1, 2, 4, 4}}, {'+', {0, 2, 7, 2, 0}},  {'=', {0, 7, 0, 7, 0}},
};
} // namespace

const uint8_t* PixelAlphabetRows(int ch) {
    if (ch >= '0' && ch <= '9') return kDigits[ch - '0'];
    if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
    if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
    for (const Mark& m : kMarks)
        if (m.ch == ch) return m.rows;
    return nullptr;
}

} // namespace tk

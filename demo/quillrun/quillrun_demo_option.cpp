// The placeholder files of the option screen, the ranking view and the name entry: "tex/Option.cz2".
//
// The words lie on clear texels, so a word drawn with white added over its plate turns white while the plate
// beneath shows the highlight; the plates, icons and frame pieces are shapes of their own colours. The pieces
// the screens stretch (the frame's edges, the row bar, the underline panels) are bands that join up when
// stretched.
#include <algorithm>
#include <cmath>
#include <string>

#include "minigame/game/option_items.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_paint.h"

namespace tk {

namespace {

constexpr int kTextureNumber = 40;
constexpr uint32_t kGlyph = 0xFFD8E0F0u;  // light, so that white added still differs
constexpr uint32_t kShadow = 0xFF101428u; // one pixel right and below every glyph

struct Word {
    int entry;
    const char* text;
};
const Word kWords[] = {
    {33, "3 MIN"},  {34, "6 MIN"},   {35, "RETURN"}, {36, "SE"},     {37, "MUSIC"}, {38, "VOICE"},
    {39, "MASTER"}, {40, "MESSAGE"}, {41, "LEVEL"},  {42, "SCREEN"}, {43, "HARD"},  {44, "NORMAL"},
    {45, "EASY"},   {58, "MUTE"},    {59, "HARD"},   {60, "NORM"},   {61, "EASY"},  {62, "OFF"},
    {63, "ON"},     {64, "WINDOW"},  {65, "FULL"},   {18, "ALL"},
};

// Plates: their colour, and the word some of them carry on themselves.
struct Plate {
    int entry;
    uint32_t rgb;
    const char* text;
};
const Plate kPlates[] = {
    {3, 0x34569Au, "OPTION"}, {48, 0x6A3A9Au, "RANKING"}, {49, 0x2F6A58u, "NAME"},  {31, 0xC2542Au, nullptr},
    {32, 0x2C3E66u, nullptr}, {16, 0xC2542Au, nullptr},   {17, 0x2C3E66u, nullptr}, {56, 0x30445Au, nullptr},
    {57, 0x2A9A48u, nullptr}, {4, 0x3C4458u, nullptr},
};

const COptionAtlasEntry& At(int n) {
    return OptionAtlas[n];
}

uint32_t Argb(uint32_t rgb, double alpha) {
    return uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)) << 24 | (rgb & 0xFFFFFFu);
}

// The word centred in the rectangle, its letters at most maxScale texels a pixel of the alphabet, with a
// dark shadow one texel right and below when the letters are large enough to keep it apart.
void PaintLabel(Picture& p, int l, int t, int r, int b, const std::string& word, uint32_t glyph,
                int maxScale) {
    const int n = int(word.size());
    // Room left for the shadow's column and row.
    const int w = r - l - 3, h = b - t - 3;
    const int scale = std::min({maxScale, w / std::max(1, 4 * n - 1), h / 5});
    if (scale < 1) return;
    const int top = t + (h - 5 * scale) / 2;
    const int bottom = top + 5 * scale + 2;
    if (scale >= 2) PaintWord(p, l + 1, top + 1, r, bottom + 1, word, kShadow);
    PaintWord(p, l, top, r - 1, bottom, word, glyph);
}

// A band 16 texels across, by the distance d from the frame's outer edge: a dark rim, the body, a light line
// on the inner side and a soft inner edge.
uint32_t FrameTexel(int d) {
    if (d < 2) return 0xFF1E2440u;
    if (d < 12) return 0xF05868A8u;
    if (d < 14) return 0xFFB8C8F0u;
    return Argb(0x5868A8u, d == 14 ? 0.5 : 0.2);
}

void PaintFrame(Picture& p) {
    // Edges: top (54) and bottom (53) are stretched sideways, right (51) and left (52) downwards.
    const COptionAtlasEntry &top = At(54), &bottom = At(53), &right = At(51), &left = At(52),
                            &corner = At(50);
    for (int y = top.top; y < top.bottom; ++y)
        for (int x = top.left; x < top.right; ++x) p.Set(x, y, FrameTexel(y - top.top));
    for (int y = bottom.top; y < bottom.bottom; ++y)
        for (int x = bottom.left; x < bottom.right; ++x) p.Set(x, y, FrameTexel(bottom.bottom - 1 - y));
    for (int y = right.top; y < right.bottom; ++y)
        for (int x = right.left; x < right.right; ++x) p.Set(x, y, FrameTexel(right.right - 1 - x));
    for (int y = left.top; y < left.bottom; ++y)
        for (int x = left.left; x < left.right; ++x) p.Set(x, y, FrameTexel(x - left.left));
    // The corner as drawn top right (the screen flips it for the two lower corners): the top band and the
    // right band, which starts 9 texels in.
    const int size = corner.right - corner.left;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            const int fromTop = r, fromRight = size - 1 - c;
            if (fromTop >= 16 && fromRight >= 16) continue;
            int d = std::min(fromTop, fromRight);
            if (fromTop < 16 && fromRight < 16) d = std::min(d, 15);
            p.Set(corner.left + c, corner.top + r, FrameTexel(d));
        }
}

// The option row's bar: a translucent band 47 rows high whose strip (47) is stretched and whose cap (46)
// rounds the right end.
void PaintBar(Picture& p) {
    auto texel = [](int row) -> uint32_t {
        if (row < 4 || row > 42) return 0;
        if (row < 6) return 0xFF8CA8E0u;
        if (row > 40) return 0xFF141A30u;
        return 0xC0243258u;
    };
    const COptionAtlasEntry &strip = At(47), &cap = At(46);
    for (int y = strip.top; y < strip.bottom; ++y)
        for (int x = strip.left; x < strip.right; ++x) p.Set(x, y, texel(y - strip.top));
    const int w = cap.right - cap.left;
    for (int y = cap.top; y < cap.bottom; ++y)
        for (int x = cap.left; x < cap.right; ++x) {
            const int row = y - cap.top, col = x - cap.left;
            // The last columns round off towards the middle of the band.
            const double reach = double(w - col) / w, dy = std::abs(row - 23) / 19.0;
            if (dy * dy + (1 - reach) * (1 - reach) * 1.2 > 1.0) continue;
            p.Set(x, y, texel(row));
        }
}

// The ranking underline: a band 12 rows high, the middle (inside entry 0) stretched between the two ends.
void PaintPanel(Picture& p) {
    auto alpha = [](int row) { return row < 1 || row > 10 ? 0.0 : row < 3 || row > 8 ? 0.5 : 1.0; };
    const uint32_t rgb = 0xC8D0E0u;
    const COptionAtlasEntry &middle = At(0), &leftEnd = At(1), &rightEnd = At(2);
    for (int y = middle.top; y < middle.bottom; ++y)
        for (int x = middle.left; x < middle.right; ++x) p.Set(x, y, Argb(rgb, alpha(y - middle.top)));
    for (const COptionAtlasEntry* e : {&leftEnd, &rightEnd})
        for (int y = e->top; y < e->bottom; ++y)
            for (int x = e->left; x < e->right; ++x) {
                const int row = y - e->top;
                // Distance in from the outer end (left for entry 1, right for entry 2).
                const int in = e == &leftEnd ? x - e->left : e->right - 1 - x;
                const double round =
                    in < 5 ? std::sqrt(std::max(0.0, 25.0 - (5 - in) * (5 - in))) / 5.0 : 1.0;
                const double half = std::abs(row - 5.5) / 5.5;
                p.Set(x, y, Argb(rgb, half <= round ? alpha(row) : 0.0));
            }
}

// A small figure filling the w x h box at (l, t): a head, a body widening downwards, a darker outline.
void PaintFigure(Picture& p, int l, int t, int w, int h, uint32_t rgb) {
    const uint32_t dark = (rgb >> 1) & 0x7F7F7Fu;
    const double cx = l + w / 2.0, headY = t + h * 0.27, headR = std::max(2.0, h * 0.2);
    const double bodyTop = t + h * 0.45, bodyBottom = t + h - 1.0;
    auto inside = [&](double x, double y, double grow) {
        const double dx = x - cx, dy = y - headY;
        if (dx * dx + dy * dy <= (headR + grow) * (headR + grow)) return true;
        if (y < bodyTop - grow || y > bodyBottom + grow) return false;
        const double f = (y - bodyTop) / std::max(1.0, bodyBottom - bodyTop);
        const double half = w * (0.14 + 0.26 * f) + grow;
        return std::abs(dx) <= half;
    };
    for (int y = t; y < t + h; ++y)
        for (int x = l; x < l + w; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (inside(px, py, 0))
                p.Set(x, y, 0xFF000000u | rgb);
            else if (inside(px, py, 1.2))
                p.Set(x, y, 0xFF000000u | dark);
        }
}

} // namespace

void AddQrOptionFiles(QrFiles& files) {
    Picture p(512, 512);
    // Every rectangle first holds a shape of its own; the entries below then paint over theirs.
    for (int n = 0; n < kOptionAtlasEntries; ++n) {
        const bool word =
            std::any_of(std::begin(kWords), std::end(kWords), [n](const Word& w) { return w.entry == n; });
        const bool drawnOver = word || (n >= 0 && n <= 2) || (n >= 5 && n <= 15) || (n >= 19 && n <= 28) ||
                               (n >= 46 && n <= 47) || (n >= 50 && n <= 54);
        if (!drawnOver)
            PaintRect(p, At(n).left, At(n).top, At(n).right, At(n).bottom, CellColour(kTextureNumber, n));
    }
    for (const Plate& plate : kPlates) {
        const COptionAtlasEntry& e = At(plate.entry);
        p.Fill(e.left, e.top, e.right, e.bottom, 0);
        PaintRect(p, e.left, e.top, e.right, e.bottom, plate.rgb);
        if (plate.text)
            PaintLabel(p, e.left + 8, e.top + 4, e.right - 8, e.bottom - 4, plate.text, 0xFFFFFFFFu, 8);
    }
    for (const Word& w : kWords) {
        const COptionAtlasEntry& e = At(w.entry);
        PaintLabel(p, e.left, e.top, e.right, e.bottom, w.text, kGlyph, 3);
    }
    for (int c = 0; c < 10; ++c) {
        const COptionAtlasEntry& e = At(19 + c);
        PaintLabel(p, e.left, e.top, e.right, e.bottom, QrCharacterNames[c], kGlyph, 3);
        const COptionAtlasEntry& icon = At(6 + c);
        PaintFigure(p, icon.left + 3, icon.top + 1, icon.right - icon.left - 6, icon.bottom - icon.top - 2,
                    CellColour(kTextureNumber + 1, c));
    }
    // The icon of all characters: three figures side by side.
    const COptionAtlasEntry& all = At(5);
    const int third = (all.right - all.left) / 3;
    for (int k = 0; k < 3; ++k)
        PaintFigure(p, all.left + k * third, all.top + 6, third, all.bottom - all.top - 7,
                    CellColour(kTextureNumber + 1, 3 * k));
    PaintFrame(p);
    PaintBar(p);
    PaintPanel(p);
    files.emplace_back("tex/Option.cz2", p.Cz2());
}

} // namespace tk

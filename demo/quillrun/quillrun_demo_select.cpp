// The placeholder files of character select: the common sheet, whose names, plates and ticker carry their
// words, and one portrait per character, a figure in the character's colour over a plate with its name.
#include <algorithm>
#include <cmath>
#include <string>

#include "minigame/game/char_select.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_paint.h"

namespace tk {

namespace {

constexpr int kSheet = 7; // colour family of the sheet
const uint32_t CharacterColours[10] = {0xE05050u, 0x50A0E0u, 0x60C060u, 0xE0A040u, 0xA060E0u,
                                       0x40C0C0u, 0xE060A0u, 0x909090u, 0xC0C040u, 0x6080E0u};

void PaintEntry(Picture& p, int n, uint32_t rgb) {
    const CSelectAtlasEntry& e = SelectAtlas[n];
    PaintRect(p, e.x0, e.y0, e.x1, e.y1, rgb);
}
void WordOn(Picture& p, int n, const std::string& word, uint32_t argb) {
    const CSelectAtlasEntry& e = SelectAtlas[n];
    PaintWord(p, e.x0 + 2, e.y0 + 2, e.x1 - 2, e.y1 - 2, word, argb);
}

// An opaque square in the base colour with a rounded shape of its own blended on it.
void OpaqueTile(Picture& p, int n, uint32_t base, uint32_t shape) {
    const CSelectAtlasEntry& e = SelectAtlas[n];
    const int w = e.x1 - e.x0, h = e.y1 - e.y0;
    Picture s(w, h);
    PaintRect(s, 3, 3, w - 3, h - 3, shape);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t texel = s.Get(x, y);
            const unsigned a = texel >> 24;
            uint32_t out = 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                const unsigned b = (base >> (8 * k)) & 0xFF, c = (texel >> (8 * k)) & 0xFF;
                out |= uint32_t((b * (255 - a) + c * a + 127) / 255) << (8 * k);
            }
            p.Set(e.x0 + x, e.y0 + y, out);
        }
}

// The window's border, by distance from its outer edge: a dark line, a light one, a dark one, then the
// inside; below 0 nothing.
uint32_t WindowTexel(double d) {
    if (d < 0) return 0;
    if (d < 2) return 0xFF283048u;
    if (d < 6) return 0xFFC8D8FFu;
    if (d < 8) return 0xFF283048u;
    return 0xE0101828u;
}

void PaintWindowPieces(Picture& p) {
    // The inside (its texel at 494, 2 fills the window).
    const CSelectAtlasEntry& fill = SelectAtlas[41];
    p.Fill(fill.x0, fill.y0, fill.x1, fill.y1, WindowTexel(100));
    // The left edge is read along row 101 from column 449, the top edge down column 500 from row 1.
    const CSelectAtlasEntry& left = SelectAtlas[42];
    for (int x = left.x0; x < left.x1; ++x) p.Fill(x, left.y0, x + 1, left.y1, WindowTexel(x - left.x0));
    const CSelectAtlasEntry& top = SelectAtlas[43];
    for (int y = top.y0; y < top.y1; ++y) p.Fill(top.x0, y, top.x1, y + 1, WindowTexel(y - top.y0));
    // The top-left corner, rounded; the other three are it mirrored and flipped.
    const CSelectAtlasEntry& c = SelectAtlas[44];
    const double r = 10;
    for (int j = 0; j < c.y1 - c.y0; ++j)
        for (int i = 0; i < c.x1 - c.x0; ++i) {
            double d = std::min(i, j);
            if (i < r && j < r) d = r - std::hypot(r - i - 0.5, r - j - 0.5);
            p.Set(c.x0 + i, c.y0 + j, WindowTexel(d));
        }
}

Picture CommonSheet() {
    Picture p(512, 512);
    // Background tiles, darker towards the higher numbers. They are opaque to their edges: the scene does
    // not clear the screen, so anything showing through them would leave trails.
    for (int n = 0; n <= 6; ++n) {
        const int v = 0x40 + 0x10 * (6 - n);
        OpaqueTile(p, n, uint32_t(v / 3) << 16 | uint32_t(v / 3 + 0x08) << 8 | uint32_t(v * 2 / 3),
                   uint32_t(v / 2) << 16 | uint32_t(v / 2 + 0x10) << 8 | uint32_t(v));
    }
    // Banner names: two sprites per character.
    for (int c = 0; c < 10; ++c)
        for (int k = 0; k < 2; ++k) {
            const int n = SelectBannerEntries[c] + k;
            PaintEntry(p, n, CharacterColours[c]);
            WordOn(p, n, QrCharacterNames[c], 0xFFFFFFFFu);
        }
    // Slot plates with the names, the locked plate, the frames and the shadow.
    for (int c = 0; c < 10; ++c) {
        const int n = kSelectPlateFirst + c;
        PaintEntry(p, n, CharacterColours[c]);
        WordOn(p, n, QrCharacterNames[c], 0xFF000000u);
    }
    PaintEntry(p, kSelectPlateLocked, 0x505050u);
    WordOn(p, kSelectPlateLocked, "LOCKED", 0xFFB0B0B0u);
    PaintEntry(p, kSelectFrame, CellColour(kSheet, kSelectFrame));
    PaintEntry(p, kSelectFrame + 1, 0xFFF080u);
    PaintEntry(p, kSelectShadow, 0x000000u);
    const CSelectAtlasEntry& s = SelectAtlas[kSelectShadow];
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) p.px[(size_t(y) * 512 + size_t(x)) * 4 + 3] /= 2;
    PaintWindowPieces(p);
    PaintEntry(p, kSelectTicker, 0x203060u);
    WordOn(p, kSelectTicker, "CHOOSE A PILOT", 0xFFFFFFFFu);
    return p;
}

// The figure in the first piece, the plate with the name in the second, which lies a quarter turn round:
// what shows at (sx, sy) of the plate is texel (left + sy, bottom - 1 - sx).
Picture PortraitSheet(int c) {
    Picture p(512, 512);
    const CSelectPortraitPieces& q = SelectPortraits[c];
    const uint32_t rgb = CharacterColours[c];
    const int l = q.u0, t = q.v0, r = q.u1, b = q.v1, w = r - l;
    PaintRect(p, l + w / 4, t + 150, r - w / 4, b - 10, rgb);                       // body
    PaintRect(p, l + w / 2 - 60, t + 20, l + w / 2 + 60, t + 140, rgb | 0x303030u); // head
    PaintRect(p, l + w / 2 - 30, t + 60, l + w / 2 - 10, t + 80, 0x000000u);        // eyes
    PaintRect(p, l + w / 2 + 10, t + 60, l + w / 2 + 30, t + 80, 0x000000u);
    const int pw = q.right2 - q.left2, ph = q.bottom2 - q.top2;
    Picture plate(pw, ph);
    PaintRect(plate, 0, 0, pw, ph, (rgb >> 1) & 0x7F7F7Fu);
    PaintWord(plate, 4, 4, pw - 4, ph - 4, QrCharacterNames[c], 0xFFFFFFFFu);
    for (int sy = 0; sy < ph; ++sy)
        for (int sx = 0; sx < pw; ++sx) p.Set(q.u2l + sy, q.v2b - 1 - sx, plate.Get(sx, sy));
    return p;
}

} // namespace

void AddQrSelectFiles(QrFiles& files) {
    files.emplace_back("tex/csCommon.cz2", CommonSheet().Cz2());
    for (int c = 0; c < 10; ++c) files.emplace_back(SelectPortraitFiles[c], PortraitSheet(c).Cz2());
}

} // namespace tk

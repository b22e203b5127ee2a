// The placeholder files of the title: the flying sprites, the menu entries and prompt written as words, the
// logo's plate and name, and character 0's picture, a standing figure holding a quill cut into its three
// pieces.
#include <algorithm>
#include <cmath>
#include <string>

#include "minigame/game/title.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_paint.h"

namespace tk {

namespace {

constexpr int kSize = 512;
constexpr uint32_t kOpaque = 0xFF000000u;

// Copies the w x h block at (sx, sy) of one picture to (dx, dy) of another.
void Blit(const Picture& from, int sx, int sy, int w, int h, Picture& to, int dx, int dy) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int fx = sx + x, fy = sy + y;
            if (fx < 0 || fy < 0 || fx >= from.w || fy >= from.h) continue;
            to.Set(dx + x, dy + y, from.Get(fx, fy));
        }
}

// One shape split over two atlas rectangles that the game draws side by side (a left piece and a narrow
// right one), so that the two read as one.
void PaintSplit(Picture& p, const CSpriteCell& left, const CSpriteCell& right, uint32_t rgb,
                const std::string& word, uint32_t wordArgb) {
    const int lw = left.right - left.left, rw = right.right - right.left;
    const int h = left.bottom - left.top;
    Picture whole(lw + rw, h);
    PaintRect(whole, 0, 0, lw + rw, h, rgb);
    if (!word.empty()) PaintWord(whole, 8, 2, lw + rw - 8, h - 2, word, wordArgb);
    Blit(whole, 0, 0, lw, h, p, left.left, left.top);
    Blit(whole, lw, 0, rw, h, p, right.left, right.top);
}

// A menu word in its rectangle: the plain entry in the cell's colour, the lit one in gold.
void PaintEntry(Picture& p, const CSpriteCell& c, int n, const std::string& word, bool lit,
                int skipLeft = 0) {
    PaintRect(p, c.left, c.top, c.right, c.bottom, lit ? 0xFFD040u : CellColour(10, n));
    PaintWord(p, c.left + 4 + skipLeft, c.top + 6, c.right - 4, c.bottom - 6, word,
              lit ? 0xFF801000u : 0xFF101838u);
}

std::vector<uint8_t> FlyingSprites() {
    Picture p(kSize, kSize);
    PaintCells(p, TitleQuillrunAtlas, 9, 0, 10);
    return p.Cz2();
}

std::vector<uint8_t> CommonSprites() {
    Picture p(kSize, kSize);
    const CSpriteCell* a = TitleCommonAtlas;
    PaintEntry(p, a[0], 0, "PRESS SPACE", false);
    PaintEntry(p, a[1], 1, "QUIT", false);
    PaintEntry(p, a[2], 2, "QUIT", true);
    PaintEntry(p, a[3], 3, "OPTION", false);
    PaintEntry(p, a[4], 4, "OPTION", true);
    PaintEntry(p, a[5], 5, "RANKING", false);
    PaintEntry(p, a[6], 6, "RANKING", true);
    // The words of both games start right of the minutes' digit, which overlaps their left end.
    PaintEntry(p, a[7], 7, "MIN GAME", false, 14);
    PaintEntry(p, a[8], 8, "MIN GAME", true, 14);
    PaintEntry(p, a[9], 9, "6", false);
    PaintEntry(p, a[10], 10, "6", true);
    PaintEntry(p, a[11], 11, "3", false);
    PaintEntry(p, a[12], 12, "3", true);
    // The logo's name: letters with a shadow and nothing around them, so the plate and spinners show.
    const CSpriteCell& name = a[13];
    PaintWord(p, name.left + 18, name.top + 36, name.right - 6, name.bottom - 24, "QUILLRUN", 0xFF18305Cu);
    PaintWord(p, name.left + 12, name.top + 30, name.right - 12, name.bottom - 30, "QUILLRUN", 0xFFD83848u);
    // The two spinners beside it.
    for (int n = 14; n <= 15; ++n) {
        const CSpriteCell& c = a[n];
        PaintRect(p, c.left, c.top, c.right, c.bottom, CellColour(10, n));
        // A bar across, so that the turning shows.
        const int cy = (c.top + c.bottom) / 2;
        p.Fill(c.left + 8, cy - 4, c.right - 8, cy + 4, kOpaque | 0xFFFFFFu);
    }
    PaintSplit(p, a[16], a[17], 0x204060u, "PLACEHOLDER PICTURES", 0xFFE0E0E0u);
    return p.Cz2();
}

std::vector<uint8_t> LogoPlate() {
    Picture p(kSize, kSize);
    PaintSplit(p, TitleLogoBaseAtlas[0], TitleLogoBaseAtlas[1], 0xE8E0C8u, "", 0);
    return p.Cz2();
}

// The figure, on one canvas of the picture's three pieces together: 714 x 658 with the picture's anchor at
// (357, 328).
struct Figure {
    Picture canvas{714, 658};

    void Ellipse(double cx, double cy, double rx, double ry, uint32_t argb) {
        for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
            for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
                const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
                if (u * u + v * v <= 1.0) canvas.Set(x, y, argb);
            }
    }
    // A band of half-width r along the segment.
    void Stroke(double x0, double y0, double x1, double y1, double r, uint32_t argb) {
        const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = int(std::min(y0, y1) - r) - 1; y <= int(std::max(y0, y1) + r) + 1; ++y)
            for (int x = int(std::min(x0, x1) - r) - 1; x <= int(std::max(x0, x1) + r) + 1; ++x) {
                const double px = x + 0.5 - x0, py = y + 0.5 - y0;
                const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                if (ex * ex + ey * ey <= r * r) canvas.Set(x, y, argb);
            }
    }
    // Rows from y0 to y1, their left and right edges moving linearly from the first pair to the second.
    void Trapezoid(int y0, int y1, double l0, double r0, double l1, double r1, uint32_t argb) {
        for (int y = y0; y < y1; ++y) {
            const double t = y1 > y0 ? double(y - y0) / (y1 - y0) : 0.0;
            canvas.Fill(int(l0 + t * (l1 - l0)), y, int(r0 + t * (r1 - r0)), y + 1, argb);
        }
    }

    void Paint() {
        const uint32_t hair = 0xFF7A2E1Eu, skin = 0xFFF6D2B8u, dress = 0xFFC83A48u, trim = 0xFFF4E6C0u,
                       boots = 0xFF40281Cu, eyes = 0xFF203060u, quill = 0xFFF8F8FFu, shaft = 0xFF907040u;
        // Hair behind the head and down the back.
        Ellipse(380, 230, 92, 100, hair);
        Trapezoid(240, 400, 300, 460, 290, 470, hair);
        // Legs and boots, reaching into the lower piece.
        Stroke(350, 540, 342, 612, 18, skin);
        Stroke(412, 540, 422, 612, 18, skin);
        Ellipse(338, 628, 34, 20, boots);
        Ellipse(428, 628, 34, 20, boots);
        // The dress, widening to its hem, with a light trim.
        Trapezoid(300, 560, 330, 430, 250, 510, dress);
        Trapezoid(550, 572, 250, 510, 246, 514, trim);
        Trapezoid(300, 318, 326, 434, 322, 438, trim);
        // Arms: the left hangs at her side, the right reaches out to the quill.
        Stroke(330, 320, 270, 460, 16, skin);
        Stroke(430, 320, 520, 390, 16, skin);
        Ellipse(268, 468, 16, 16, skin);
        Ellipse(528, 394, 17, 17, skin);
        // The head with its fringe, eyes and mouth.
        Ellipse(380, 230, 66, 74, skin);
        Trapezoid(156, 194, 330, 430, 314, 446, hair);
        Ellipse(356, 236, 7, 10, eyes);
        Ellipse(404, 236, 7, 10, eyes);
        Stroke(370, 274, 390, 274, 3, 0xFFB04050u);
        // The quill she holds, its feather in the right-hand piece.
        Stroke(520, 420, 620, 290, 5, shaft);
        Ellipse(640, 320, 34, 100, quill);
        Stroke(612, 408, 668, 232, 2, 0xFFB0B8D0u);
    }
};

void AddPicture(QrFiles& files) {
    Figure f;
    f.Paint();
    Picture first(kSize, kSize), second(kSize, kSize);
    Blit(f.canvas, 0, 0, 510, 510, first, 1, 1);
    Blit(f.canvas, 0, 510, 510, 148, second, 1, 1);
    Blit(f.canvas, 510, 174, 204, 342, second, 1, 151);
    files.emplace_back("tex/tiDwessa_0.cz2", first.Cz2());
    files.emplace_back("tex/tiDwessa_1.cz2", second.Cz2());
}

} // namespace

void AddQrTitleFiles(QrFiles& files) {
    files.emplace_back("tex/tiQuillrun.cz2", FlyingSprites());
    files.emplace_back("tex/tiCommon.cz2", CommonSprites());
    files.emplace_back("tex/tiLogoBase.cz2", LogoPlate());
    AddPicture(files);
}

} // namespace tk

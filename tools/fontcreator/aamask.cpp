/*
 * Builds a text's coverage mask and edits it in place. DrawMaskEx has the owner's backend draw the
 * text enlarged by scale_ into a grey image, then averages each block of samples into one byte.
 * Measuring uses the same enlarged font and divides back, so that measured size and drawn text
 * agree. The operations share width_, height_ and the padded row length row_len_, which Resize
 * sets together with the buffer. Outline and the blurs read from a copy of the bytes, while spray
 * and the mirrors work directly on them.
 */
#include "tools/fontcreator/aamask.h"
#include "tools/fontcreator/aafont.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glyphorn {

namespace {
// Nearest integer, halves to even (the default rounding mode).
int Nearest(double v) {
    return static_cast<int>(std::nearbyint(v));
}
// Sample buffers beyond this many bytes are not drawn (hostile sizes).
constexpr int64_t kMaxSamples = int64_t{1} << 28;
// Escapement is in tenths of a degree, so 900 gives pi / 2.
double AngleOf(const LogFont& f) {
    return f.escapement * std::numbers::pi / 1800.0;
}
} // namespace

// The state's high 32 bits are scaled to the range by a multiply and a shift instead of a
// remainder: a high half of 0x80000000 with m = 10 gives 5. For m <= 0 the state does not advance.
int DefaultRandom::Random(int m) {
    if (m <= 0) return 0;
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>(((state_ >> 32) * static_cast<uint64_t>(m)) >> 32);
}

// Turns the four corners about the centre and takes their extremes. The angle is negated because y
// grows downwards. A 40 x 20 size at 90 degrees gives bounds 20 x 40 and origin (0, 40), so the
// text starts at the bottom left and runs up. Either output may be null, and size is passed by
// value, so bounds may point at the caller's own size.
void RotatedExtent(Size size, double angle, Size* bounds, Point* origin) {
    const double c = std::cos(-angle), s = std::sin(-angle);
    const double hw = size.cx / 2.0, hh = size.cy / 2.0;
    const Point p[4] = {
        {Nearest(-hw * c + hh * s), Nearest(-hw * s - hh * c)},
        {Nearest(hw * c + hh * s), Nearest(hw * s - hh * c)},
        {Nearest(-hw * c - hh * s), Nearest(-hw * s + hh * c)},
        {Nearest(hw * c - hh * s), Nearest(hw * s + hh * c)},
    };
    int minx = p[0].x, maxx = p[0].x, miny = p[0].y, maxy = p[0].y;
    for (const Point& q : p) {
        minx = std::min(minx, q.x);
        maxx = std::max(maxx, q.x);
        miny = std::min(miny, q.y);
        maxy = std::max(maxy, q.y);
    }
    const Size b{maxx - minx, maxy - miny};
    if (bounds) *bounds = b;
    if (origin) *origin = Point{b.cx / 2 + p[0].x, b.cy / 2 + p[0].y};
}

TAAMask::TAAMask(TAAFont* owner) : owner_(owner) {
    SetQuality(aqNormal);
}

// Copies pixels, geometry and quality but not the owner, so a copy still measures and draws with
// its own font.
void TAAMask::Assign(const TPersistent& source) {
    if (auto* m = dynamic_cast<const TAAMask*>(&source)) {
        width_ = m->width_;
        height_ = m->height_;
        quality_ = m->quality_;
        scale_ = m->scale_;
        row_len_ = m->row_len_;
        bmp_row_len_ = m->bmp_row_len_;
        bytes_ = m->bytes_;
        return;
    }
    TPersistent::Assign(source);
}

// Existing mask bytes stay as they are; the new scale counts from the next measurement or drawing.
// Each scale must match the block size that DrawMaskEx averages for that quality.
void TAAMask::SetQuality(TAAQuality q) {
    quality_ = q;
    switch (q) {
    case aqHigh:
        scale_ = 4;
        break;
    case aqNormal:
        scale_ = 3;
        break;
    case aqLow:
        scale_ = 2;
        break;
    default:
        scale_ = 1;
        break;
    }
}

// Works on a copy, so the canvas font is untouched. Escapement is an angle and is not scaled. The
// caller must have checked the owner and its canvas.
LogFont TAAMask::ScaledFont() const {
    LogFont f = owner_->GetCanvas()->font;
    f.height *= scale_;
    f.width *= scale_;
    return f;
}

Size TAAMask::TextExtentEx(std::string_view text, Point* origin) {
    if (origin) *origin = Point{};
    if (!owner_ || !owner_->GetCanvas() || !owner_->Backend() || text.empty()) return Size{};
    const LogFont f = ScaledFont();
    const Size e = owner_->Backend()->TextExtent(f, text);
    const int s = scale_;
    // Rounds up so a partly filled last column or row is kept: 100 samples at scale 3 need 34
    // pixels.
    Size size{(e.cx + s - 1) / s, (e.cy + s - 1) / s};
    // Slanted glyphs lean past their measured width, so 30 per cent of the average width per byte
    // of text is added: 50 pixels for 5 bytes become 53. This comes before the rotation so that
    // the widened box is the one turned.
    if (f.italic) size.cx += Nearest(static_cast<double>(size.cx) / static_cast<double>(text.size()) * 0.3);
    const double theta = AngleOf(f);
    if (theta != 0) RotatedExtent(size, theta, &size, origin);
    return size;
}

void TAAMask::Resize(int w, int h) {
    width_ = std::max(0, w);
    height_ = std::max(0, h);
    // Rows are padded to a multiple of 4 bytes, so width 5 takes 8. Code that walks the buffer
    // must step by row_len_, not width_.
    row_len_ = (width_ + 3) & ~3;
    bytes_.assign(static_cast<size_t>(row_len_) * static_cast<size_t>(height_), 0);
}

void TAAMask::DrawMaskEx(std::string_view text, Size size, Point origin) {
    if (!owner_ || !owner_->GetCanvas() || !owner_->Backend()) return;
    const int s = scale_;
    const int w = std::max(0, size.cx), h = std::max(0, size.cy);
    // The product is computed in 64 bits, as it could overflow an int. At scale 3, 5000 x 5000
    // pixels make 225 million samples and pass, while 6000 x 6000 make 324 million and leave an
    // empty mask.
    if (static_cast<int64_t>(w) * s * h * s > kMaxSamples) {
        Resize(0, 0);
        return;
    }
    GreyImage bmp;
    bmp.Reset(w * s, h * s);
    bmp_row_len_ = bmp.stride;
    const LogFont f = ScaledFont();
    Point pos{origin.x * s, origin.y * s};
    // Rotated text does not begin at the box's top left, so its starting corner is measured again
    // and scaled up to samples: (0, 40) at scale 3 becomes (0, 120).
    if (AngleOf(f) != 0) {
        Point o;
        TextExtentEx(text, &o);
        pos.x += s * o.x;
        pos.y += s * o.y;
    }
    if (!text.empty() && w > 0 && h > 0) owner_->Backend()->DrawText(f, text, pos.x, pos.y, bmp);
    Resize(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = ScanLine(y);
        const uint8_t* r0 = bmp.Row(s * y);
        for (int x = 0; x < w; ++x) {
            const int c = s * x;
            int v = 0;
            switch (quality_) {
            case aqHigh: {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy) {
                    const uint8_t* r = bmp.Row(s * y + dy) + c;
                    sum += r[0] + r[1] + r[2] + r[3];
                }
                v = sum >> 4;
                break;
            }
            case aqNormal: {
                const uint8_t* a = r0 + c;
                const uint8_t* b = bmp.Row(s * y + 1) + c;
                const uint8_t* d = bmp.Row(s * y + 2) + c;
                // Two opposite corners count half, so the nine weights add up to 8 and a shift can
                // replace a division by 9. Nine samples of 80 give 7 * 80 + 2 * 40 = 640, and 640
                // >> 3 = 80.
                const int sum = a[0] + a[1] + (a[2] >> 1) + b[0] + b[1] + b[2] + (d[0] >> 1) + d[1] + d[2];
                v = sum >> 3;
                break;
            }
            case aqLow: {
                const uint8_t* b = bmp.Row(s * y + 1) + c;
                v = (r0[c] + r0[c + 1] + b[0] + b[1]) >> 2;
                break;
            }
            default:
                v = r0[c];
                break;
            }
            out[x] = static_cast<uint8_t>(v);
        }
    }
}

uint8_t* TAAMask::ScanLine(int y) {
    if (y < 0 || y >= height_) throw EInvalidLine();
    return bytes_.data() + static_cast<size_t>(y) * static_cast<size_t>(row_len_);
}

const uint8_t* TAAMask::ScanLine(int y) const {
    if (y < 0 || y >= height_) throw EInvalidLine();
    return bytes_.data() + static_cast<size_t>(y) * static_cast<size_t>(row_len_);
}

// The buffer must reach at least to the end of row y; a shorter one throws like a row outside the
// mask.
uint8_t* TAAMask::ScanLineOf(int y, std::vector<uint8_t>& buffer) const {
    if (y < 0 || y >= height_ || buffer.size() < static_cast<size_t>(y + 1) * static_cast<size_t>(row_len_))
        throw EInvalidLine();
    return buffer.data() + static_cast<size_t>(y) * static_cast<size_t>(row_len_);
}

// Replaces each inner pixel by the mean difference of its four opposite neighbour pairs, so even
// areas become 0 and edges stay. Beside a straight vertical edge from 0 to 255 three pairs differ,
// giving 765 / 4 = 191. The outermost rows and columns keep their values, and a mask under 3
// pixels high or wide is unchanged.
void TAAMask::Outline() {
    if (height_ < 3) return;
    const std::vector<uint8_t> src = bytes_;
    auto p = [&](int x, int y) { return static_cast<int>(src[static_cast<size_t>(y) * row_len_ + x]); };
    for (int y = 1; y < height_ - 1; ++y) {
        uint8_t* out = ScanLine(y);
        for (int x = 1; x < width_ - 1; ++x) {
            const int v = std::abs(p(x + 1, y + 1) - p(x - 1, y - 1)) + std::abs(p(x, y + 1) - p(x, y - 1)) +
                          std::abs(p(x + 1, y) - p(x - 1, y)) + std::abs(p(x - 1, y + 1) - p(x + 1, y - 1));
            out[x] = static_cast<uint8_t>(v / 4);
        }
    }
}

namespace {
// Maps per cent to 0..255, so 50 gives 127.5, which rounds to 128.
int BlurStrength(int amount) {
    return Nearest(std::clamp(amount, 0, 100) * 255 / 100.0);
}

uint8_t BlurPixel(int p, int sum, int k) {
    const int g = Nearest(sum / 25.0);
    // Full strength returns the mean itself, since a weight of 255 / 256 would stop short of it.
    // At k = 128 a pixel of 200 with mean 100 becomes 150.
    if (k == 255) return static_cast<uint8_t>(g);
    return static_cast<uint8_t>(p + (((g - p) * k) >> 8)); // arithmetic shift: floor division
}
} // namespace

void TAAMask::BlurPlain(int amount) {
    const int k = BlurStrength(amount);
    if (width_ == 0 || height_ == 0) return;
    const std::vector<uint8_t> src = bytes_;
    for (int y = 0; y < height_; ++y) {
        uint8_t* out = ScanLine(y);
        for (int x = 0; x < width_; ++x) {
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                const int yy = std::clamp(y + dy, 0, height_ - 1);
                for (int dx = -2; dx <= 2; ++dx)
                    sum += src[static_cast<size_t>(yy) * row_len_ + std::clamp(x + dx, 0, width_ - 1)];
            }
            out[x] = BlurPixel(src[static_cast<size_t>(y) * row_len_ + x], sum, k);
        }
    }
}

// Costs the same few additions per pixel where BlurPlain reads 25 samples. Source rows come from a
// copy because rows already overwritten are still needed when they leave the window.
void TAAMask::Blur(int amount) {
    const int k = BlurStrength(amount);
    if (width_ == 0 || height_ == 0) return;
    const std::vector<uint8_t> src = bytes_;
    const int w = width_, h = height_;
    auto row = [&](int y) { return src.data() + static_cast<size_t>(std::clamp(y, 0, h - 1)) * row_len_; };
    // Column sums over the 5 clamped rows, kept up to date row by row; padded by two clamped columns a side.
    std::vector<int> col(static_cast<size_t>(w) + 4, 0);
    auto colAt = [&](int i) -> int& { return col[static_cast<size_t>(i + 2)]; };
    for (int x = 0; x < w; ++x)
        for (int dy = -2; dy <= 2; ++dy) colAt(x) += row(dy)[x];
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            // Clamping applies to the leaving row as well. The first window holds rows 0, 0, 0, 1,
            // 2; for y = 1 one copy of row 0 leaves and row 3 enters.
            const uint8_t* out_row = row(y - 3);
            const uint8_t* in_row = row(y + 2);
            for (int x = 0; x < w; ++x) colAt(x) += in_row[x] - out_row[x];
        }
        // The padding repeats the edge columns, whose sums have just changed, so it must be
        // refreshed for each row before the window starts.
        colAt(-2) = colAt(-1) = colAt(0);
        colAt(w) = colAt(w + 1) = colAt(w - 1);
        // Indices -2..w+1 hold the clamped column sums, so the window may slide over the padding.
        int sum = colAt(-2) + colAt(-1) + colAt(0) + colAt(1) + colAt(2);
        uint8_t* out = bytes_.data() + static_cast<size_t>(y) * row_len_;
        const uint8_t* p = row(y);
        for (int x = 0; x < w; ++x) {
            out[x] = BlurPixel(p[x], sum, k);
            if (x + 1 < w) sum += colAt(x + 3) - colAt(x - 2);
        }
    }
}

// Replaces each pixel by one picked nearby. The shift runs from -n + 1 to n, so n = 3 gives -2..3,
// and n = 0 leaves the pixel in place. Pixels are read from the mask being changed, so a value
// already moved can be picked up again further on.
void TAAMask::Spray(int range, RandomSource& rng) {
    const int r = std::clamp(range, 0, 100);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const int n = rng.Random(r + 1);
            const int cx = std::clamp(x + n - rng.Random(2 * n), 0, width_ - 1);
            const int cy = std::clamp(y + n - rng.Random(2 * n), 0, height_ - 1);
            ScanLine(y)[x] = ScanLine(cy)[cx];
        }
    }
}

void TAAMask::HorzMirror() {
    // Reverses width_ bytes and leaves the padding at the row's end; reversing row_len_ bytes
    // would move padding into the picture.
    for (int y = 0; y < height_; ++y) std::reverse(ScanLine(y), ScanLine(y) + width_);
}

void TAAMask::VertMirror() {
    // Stops at half the height, since going on would swap the rows back. The middle row of an odd
    // height stays.
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(ScanLine(y), ScanLine(y) + row_len_, ScanLine(height_ - 1 - y));
}

} // namespace glyphorn

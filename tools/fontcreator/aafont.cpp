/*
 * Draws text onto a canvas by turning it into a coverage mask, reshaping the mask as the effects
 * ask, and blending a colour or a fill bitmap through it. TextOut drives the work: it puts the
 * rotation into the canvas font, builds or reuses the mask, lays down the shadow, then picks the
 * fill and blends. The fill functions take their size from the current mask, so they must run
 * after it is drawn. Font and brush style are changed during a draw and put back by scope guards,
 * and the mask cache becomes valid only after a complete draw.
 */
#include "tools/fontcreator/aafont.h"

#include <algorithm>
#include <cstdlib>

namespace glyphorn {

namespace {
// Restores a value when the scope ends, also when a step throws.
template <class T> class Restore {
  public:
    // The value is copied even when inactive; active decides whether the destructor writes it
    // back. The referenced object must outlive the guard.
    Restore(T& ref, bool active) : ref_(ref), saved_(ref), active_(active) {}
    ~Restore() {
        if (active_) ref_ = saved_;
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

  private:
    T& ref_;
    T saved_;
    bool active_;
};

// Noise can push a channel out of byte range, where a bare cast would wrap: 250 + 9 = 259 would
// become 3 instead of 255.
uint8_t Clamp255(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
} // namespace

// Copies the fill bitmap but not the owner, so the target goes on drawing to its own font's
// canvas. The scratch bitmap work_ needs no copy because Blend sets it up again.
void TAABlend::Assign(const TPersistent& source) {
    if (auto* b = dynamic_cast<const TAABlend*>(&source)) {
        fill_ = b->fill_;
        return;
    }
    TPersistent::Assign(source);
}

// Composes the result in work_ and copies it to the canvas in one go. With a solid brush the
// background is the brush colour, so the mask's whole rectangle is overwritten, even where the
// mask is 0. With another style the pixels already on the canvas are the background.
template <class ColorAt>
void TAABlend::Blend(int x, int y, const TAAMask& mask, int alpha, ColorAt color_at) {
    Canvas* cv = owner_ ? owner_->GetCanvas() : nullptr;
    if (!cv) return;
    const int w = mask.Width(), h = mask.Height();
    work_.SetSize(w, h);
    work_.GetCanvas().brush = cv->brush;
    if (cv->brush.style != BrushStyle::Solid)
        cv->CopyAreaTo(x, y, work_);
    else
        work_.GetCanvas().FillRect(Rect{0, 0, w, h});
    // Per cent becomes 0..256, not 0..255, so full alpha keeps a mask byte whole: 256 * 255 >> 8 =
    // 255. At 50 per cent it is 128 * 255 >> 8 = 127.
    const int a = std::clamp(alpha, 0, 100) * 256 / 100;
    for (int yy = 0; yy < h; ++yy) {
        const uint8_t* m = mask.ScanLine(yy);
        uint8_t* p = work_.Row(yy);
        for (int xx = 0; xx < w; ++xx, p += 3) {
            const uint8_t wt = static_cast<uint8_t>((a * m[xx]) >> 8);
            if (wt == 0) continue;
            const uint8_t* c = color_at(xx, yy); // B, G, R
            // Full weight copies the colour, because the shift below divides by 256 and would fall
            // short: 0 towards 255 at weight 255 ends at 254.
            if (wt == 255) {
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                continue;
            }
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = static_cast<uint8_t>(p[ch] + (((c[ch] - p[ch]) * wt) >> 8));
        }
    }
    cv->CopyFrom(work_, x, y);
}

void TAABlend::BlendColor(int x, int y, const TAAMask& mask, int alpha, uint32_t color) {
    const uint8_t bgr[3] = {BlueOf(color), GreenOf(color), RedOf(color)};
    Blend(x, y, mask, alpha, [&](int, int) { return bgr; });
}

void TAABlend::BlendBitmap(int x, int y, const TAAMask& mask, int alpha) {
    // The sizes must agree because the lambda indexes the fill rows with mask coordinates.
    if (fill_.Width() != mask.Width() || fill_.Height() != mask.Height()) throw EInvalidForeBmp();
    Blend(x, y, mask, alpha, [&](int xx, int yy) -> const uint8_t* { return fill_.Row(yy) + xx * 3; });
}

// The mask and the blender keep a pointer back to this font and ask it for the canvas when they
// work, so a later SetCanvas needs no rebuilding.
TAAFont::TAAFont(Canvas* canvas, TextBackend* backend)
    : canvas_(canvas), backend_(backend), mask_(this), blend_(this) {}

Size TAAFontEx::TextExtent(std::string_view text) {
    Size s;
    if (canvas_) {
        Restore<LogFont> keep(canvas_->font, effect_.Angle() != 0);
        // The effect's angle is in degrees and escapement in tenths of a degree, so 45 becomes
        // 450. An angle of 0 leaves the font's own escapement in force.
        if (effect_.Angle() != 0) canvas_->font.escapement = effect_.Angle() * 10;
        s = TAAFont::TextExtent(text);
    }
    // Text and shadow are the same size and shifted against each other, so the box grows by the
    // offset's magnitude whatever its sign.
    if (effect_.Shadow().Enabled()) {
        s.cx += std::abs(effect_.Shadow().OffsetX());
        s.cy += std::abs(effect_.Shadow().OffsetY());
    }
    return s;
}

// Together with TextOrigin this splits the offset so that neither part starts left of or above the
// drawing position. Offset (3, -2) puts the shadow at (3, 0) and the text at (0, 2).
Point TAAFontEx::ShadowOrigin() const {
    const TAAShadow& sh = effect_.Shadow();
    if (!sh.Enabled()) return Point{};
    return Point{sh.OffsetX() > 0 ? sh.OffsetX() : 0, sh.OffsetY() > 0 ? sh.OffsetY() : 0};
}

Point TAAFontEx::TextOrigin() const {
    const TAAShadow& sh = effect_.Shadow();
    if (!sh.Enabled()) return Point{};
    return Point{sh.OffsetX() < 0 ? -sh.OffsetX() : 0, sh.OffsetY() < 0 ? -sh.OffsetY() : 0};
}

// Needs a canvas, and must be called after TextOut has set the rotation, since the angle enters
// the key through the font's escapement. Shadow colour, offset and the alphas are left out because
// they act after the masks are made.
TAAFontEx::MaskKey TAAFontEx::KeyOf(std::string_view text) const {
    const TAAEffect& e = effect_;
    return MaskKey{std::string(text), canvas_->font,  mask_.Quality(),      e.Outline(),
                   e.HorzMirror(),    e.VertMirror(), e.Shadow().Enabled(), e.Blur(),
                   e.Shadow().Blur(), backend_};
}

void TAAFontEx::TextOut(int x, int y, std::string_view text) {
    if (!canvas_ || text.empty()) return;
    const TAAEffect& e = effect_;
    // 1. rotation, undone on every exit
    Restore<LogFont> keep_font(canvas_->font, e.Angle() != 0);
    if (e.Angle() != 0) canvas_->font.escapement = e.Angle() * 10;
    Step(1);
    // 2. origins
    const bool shadow = e.Shadow().Enabled();
    Point to{x, y}, so{x, y};
    if (shadow) {
        to = Point{x + TextOrigin().x, y + TextOrigin().y};
        so = Point{x + ShadowOrigin().x, y + ShadowOrigin().y};
    }
    // Spray moves mask pixels by random numbers, so a sprayed mask differs from one draw to the
    // next.
    const bool reusable = reuse_ && e.Spray() == 0 && e.Noise() == 0;
    MaskKey key;
    if (reusable) key = KeyOf(text);
    const bool hit = reusable && cache_valid_ && key == cache_key_;
    // Stays false until the last step is done. If a step throws, the next call rebuilds the masks
    // instead of trusting a partly updated cache.
    cache_valid_ = false;
    // 3-6. mask and its shape effects
    if (!hit) { // on a hit the blurred text mask is taken from the cache in step 9
        mask_.DrawMask(text);
        Step(3);
        if (e.Outline()) mask_.Outline();
        if (e.Spray() > 0) mask_.Spray(e.Spray(), *rng_);
        if (e.HorzMirror()) mask_.HorzMirror();
        if (e.VertMirror()) mask_.VertMirror();
    }
    Step(6);
    // 7-8. shadow below the text
    Restore<BrushStyle> keep_style(canvas_->brush.style, shadow);
    if (shadow) {
        TAAMask copy(this);
        if (hit) {
            copy.Assign(cached_shadow_);
        } else {
            // Taken before the text blur of step 9, so the shadow gets its own blur and not both.
            copy.Assign(mask_);
            if (e.Shadow().Blur() > 0) copy.Blur(e.Shadow().Blur());
            if (reusable) cached_shadow_.Assign(copy);
        }
        // The two percentages multiply: text at 80 and shadow at 50 give a shadow of 40.
        const int a = std::min<int>(e.Alpha(), 100) * std::min<int>(e.Shadow().Alpha(), 100) / 100;
        blend_.BlendColor(so.x, so.y, copy, a, e.Shadow().Color());
        // Makes the text blend read the canvas back as its background. A solid brush would fill
        // the rectangle and wipe out the shadow just drawn.
        canvas_->brush.style = BrushStyle::Clear;
    }
    Step(8);
    // 9. blur
    if (hit) {
        mask_.Assign(cached_text_);
    } else {
        if (e.Blur() > 0) mask_.Blur(e.Blur());
    }
    if (reusable && !hit) {
        cached_text_.Assign(mask_);
    }
    // 10. fill and blend
    if (e.Texture().Enabled() && !e.Texture().GetPicture().Empty()) {
        MakeTextureBitmap();
        if (e.Noise() > 0) AddNoise(e.Noise());
        blend_.BlendBitmap(to.x, to.y, mask_, e.Alpha());
    } else if (e.Gradual().Enabled()) {
        MakeGradualBitmap();
        if (e.Noise() > 0) AddNoise(e.Noise());
        blend_.BlendBitmap(to.x, to.y, mask_, e.Alpha());
    } else if (e.Noise() > 0) {
        MakeNoiseBitmap();
        blend_.BlendBitmap(to.x, to.y, mask_, e.Alpha());
    } else {
        blend_.BlendColor(to.x, to.y, mask_, e.Alpha(), canvas_->font.color);
    }
    Step(10);
    if (reusable) {
        cache_key_ = std::move(key);
        cache_valid_ = true;
    }
    // 11-12: brush style and font restored by the guards
}

void TAAFontEx::MakeTextureBitmap() {
    const TAATexture& t = effect_.Texture();
    if (!canvas_ || !t.Enabled() || t.GetPicture().Empty()) return;
    const Picture& pic = t.GetPicture();
    Bitmap24& fill = blend_.FillBitmap();
    fill.SetSize(mask_.Width(), mask_.Height());
    Canvas& fc = fill.GetCanvas();
    // The font colour goes down first, so it shows wherever the picture does not cover the mask,
    // as with a small centred one.
    fc.brush = Brush{canvas_->font.color, BrushStyle::Solid};
    const Rect all{0, 0, fill.Width(), fill.Height()};
    fc.FillRect(all);
    switch (t.Mode()) {
    case tmTiled:
        TileDraw(fc, all, pic);
        break;
    case tmStretched:
        StretchDrawGraphic(fc, all, pic, fc.font.color);
        break;
    case tmCenter:
        fc.Draw((fill.Width() - pic.width) / 2, (fill.Height() - pic.height) / 2, pic);
        break;
    case tmNormal:
        fc.Draw(0, 0, pic);
        break;
    default:
        break;
    }
}

void TAAFontEx::MakeGradualBitmap() {
    const TAAGradual& g = effect_.Gradual();
    if (!canvas_ || !g.Enabled()) return;
    Bitmap24& fill = blend_.FillBitmap();
    fill.SetSize(mask_.Width(), mask_.Height());
    const TGradualStyle st = g.Style();
    const bool horz = st == gsLeftToRight || st == gsRightToLeft || st == gsCenterToLR;
    const bool centre = st == gsCenterToLR || st == gsCenterToTB;
    const int len = horz ? fill.Width() : fill.Height();
    // A centred gradient computes one half and mirrors it. The half is rounded up so an odd length
    // has its middle: length 5 computes 0, 1, 2 and copies them to 4, 3, 2.
    const int n = centre ? (len + 1) / 2 : len;
    const bool forward = st == gsLeftToRight || st == gsTopToBottom;
    // Centred styles count as not forward: they begin with the end colour at the edges and move
    // towards the start colour in the middle.
    const uint32_t a = forward ? g.StartColor() : g.EndColor();
    const uint32_t b = forward ? g.EndColor() : g.StartColor();
    const int ar = RedOf(a), ag = GreenOf(a), ab = BlueOf(a);
    const int br = RedOf(b), bg = GreenOf(b), bb = BlueOf(b);
    std::vector<uint32_t> line(static_cast<size_t>(std::max(len, 0)));
    // The step is i / n with i below n, so the second colour is approached but not reached: 0 to
    // 200 over 4 pixels gives 0, 50, 100, 150.
    for (int i = 0; i < n; ++i)
        line[i] = MakeColor(static_cast<uint8_t>(ar + i * (br - ar) / n),
                            static_cast<uint8_t>(ag + i * (bg - ag) / n),
                            static_cast<uint8_t>(ab + i * (bb - ab) / n));
    if (centre)
        for (int i = 0; i < n; ++i) line[len - 1 - i] = line[i];
    for (int y = 0; y < fill.Height(); ++y)
        for (int x = 0; x < fill.Width(); ++x) fill.SetPixel(x, y, horz ? line[x] : line[y]);
}

void TAAFontEx::MakeNoiseBitmap() {
    if (!canvas_) return;
    Bitmap24& fill = blend_.FillBitmap();
    fill.SetSize(mask_.Width(), mask_.Height());
    const int noise = effect_.Noise();
    const uint32_t c = canvas_->font.color;
    const int r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
    for (int y = 0; y < fill.Height(); ++y) {
        uint8_t* p = fill.Row(y);
        for (int x = 0; x < fill.Width(); ++x, p += 3) {
            // The shift is centred on zero: noise 20 gives -10..9. Each channel draws its own
            // number, red first, so changing the order changes the picture for a given seed.
            p[2] = Clamp255(r + rng_->Random(noise) - noise / 2);
            p[1] = Clamp255(g + rng_->Random(noise) - noise / 2);
            p[0] = Clamp255(b + rng_->Random(noise) - noise / 2);
        }
    }
}

void TAAFontEx::AddNoise(int n) {
    Bitmap24& fill = blend_.FillBitmap();
    for (int y = 0; y < fill.Height(); ++y) {
        uint8_t* p = fill.Row(y);
        for (int i = 0; i < fill.Width() * 3; ++i) p[i] = Clamp255(p[i] + rng_->Random(n) - n / 2);
    }
}

void TAAFontEx::TileDraw(Canvas& canvas, const Rect& r, const Picture& graphic) {
    if (graphic.Empty()) return;
    // The extra row and column cover the remainder: height 100 with a 30 pixel graphic gives 4
    // rows. Tiles are not cut to r and may pass its right and bottom edges.
    const int rows = r.Height() / graphic.height + 1, cols = r.Width() / graphic.width + 1;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            canvas.Draw(r.left + graphic.width * col, r.top + graphic.height * row, graphic);
}

void StretchDrawGraphic(Canvas& canvas, const Rect& r, const Picture& graphic, uint32_t color) {
    if (graphic.Empty()) return;
    if (!graphic.has_alpha) {
        canvas.StretchDraw(r, graphic);
        return;
    }
    // The graphic is flattened onto the colour at its own size first, so the stretch works on
    // plain colours without alpha.
    Bitmap24 under(graphic.width, graphic.height);
    under.GetCanvas().brush = Brush{color, BrushStyle::Solid};
    under.GetCanvas().FillRect(Rect{0, 0, graphic.width, graphic.height});
    under.GetCanvas().Draw(0, 0, graphic);
    Picture flat;
    flat.Reset(graphic.width, graphic.height, false);
    for (int y = 0; y < graphic.height; ++y)
        for (int x = 0; x < graphic.width; ++x) {
            const uint8_t* s = under.Row(y) + x * 3;
            uint8_t* d = flat.Px(x, y);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    canvas.StretchDraw(r, flat);
}

} // namespace glyphorn

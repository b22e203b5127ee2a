// Anti-aliased text renderer: TAAFont couples a canvas with a mask and a blender; TAAFontEx adds an effect
// record and draws in a fixed order: rotation, mask, outline, spray, mirrors, shadow, blur, fill, blend.
#pragma once

#include "tools/fontcreator/aaeffect.h"
#include "tools/fontcreator/aamask.h"
#include "tools/fontcreator/bitmap.h"
#include "tools/fontcreator/textbackend.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace glyphorn {

class EInvalidForeBmp : public std::runtime_error {
  public:
    EInvalidForeBmp() : std::runtime_error("Invalid foreground bitmap!") {}
};

class TAABlend : public TPersistent {
  public:
    explicit TAABlend(TAAFont* owner) : owner_(owner) {}
    const char* ClassName() const override { return "TAABlend"; }
    void Assign(const TPersistent& source) override;

    // Lays the colour through the mask at alpha per cent onto the owner's canvas at (x, y).
    void BlendColor(int x, int y, const TAAMask& mask, int alpha, uint32_t color);
    // Same with each pixel's colour from the fill bitmap, which must have the mask's size.
    void BlendBitmap(int x, int y, const TAAMask& mask, int alpha);
    Bitmap24& FillBitmap() { return fill_; }

  private:
    template <class ColorAt> void Blend(int x, int y, const TAAMask& mask, int alpha, ColorAt color_at);
    TAAFont* owner_;
    Bitmap24 fill_;
    Bitmap24 work_;
};

class TAAFont {
  public:
    TAAFont(Canvas* canvas, TextBackend* backend);
    virtual ~TAAFont() = default;
    TAAFont(const TAAFont&) = delete;
    TAAFont& operator=(const TAAFont&) = delete;

    Canvas* GetCanvas() const { return canvas_; }
    void SetCanvas(Canvas* c) { canvas_ = c; }
    TextBackend* Backend() const { return backend_; }
    void SetBackend(TextBackend* b) { backend_ = b; }
    TAAQuality GetQuality() const { return mask_.Quality(); }
    void SetQuality(TAAQuality q) { mask_.SetQuality(q); }
    TAAMask& Mask() { return mask_; }
    TAABlend& Blend() { return blend_; }
    // The generator of spray and noise; tests may put their own in its place (nullptr restores the own).
    RandomSource& Rng() { return *rng_; }
    void SetRandom(RandomSource* r) { rng_ = r ? r : &own_rng_; }
    DefaultRandom& OwnRandom() { return own_rng_; }

    virtual Size TextExtent(std::string_view text) { return mask_.TextExtent(text); }
    int TextWidth(std::string_view text) { return TextExtent(text).cx; }
    int TextHeight(std::string_view text) { return TextExtent(text).cy; }

  protected:
    Canvas* canvas_;
    TextBackend* backend_;
    TAAMask mask_;
    TAABlend blend_;
    DefaultRandom own_rng_;
    RandomSource* rng_ = &own_rng_;
};

class TAAFontEx : public TAAFont {
  public:
    TAAFontEx(Canvas* canvas, TextBackend* backend) : TAAFont(canvas, backend) {}
    TAAEffect& Effect() { return effect_; }
    void SetEffect(const TAAEffect& e) { effect_.Assign(e); }

    Size TextExtent(std::string_view text) override;
    void TextOut(int x, int y, std::string_view text);
    Point ShadowOrigin() const;
    Point TextOrigin() const;

    void MakeTextureBitmap();
    void MakeGradualBitmap();
    void MakeNoiseBitmap();
    void AddNoise(int n);
    static void TileDraw(Canvas& canvas, const Rect& r, const Picture& graphic);

    // While on, TextOut keeps the last text's masks and reuses them when the same text is drawn again with
    // the same font, quality and shape settings, and neither Spray nor Noise is on (the output is identical).
    void SetMaskReuse(bool on) {
        reuse_ = on;
        cache_valid_ = false;
    }

    // Hook run between the steps of TextOut (tests make a step fail through it).
    std::function<void(int step)> step_hook;

  private:
    void Step(int n) {
        if (step_hook) step_hook(n);
    }
    struct MaskKey {
        std::string text;
        LogFont font;
        TAAQuality quality;
        bool outline, hmirror, vmirror, shadow;
        int blur, shadow_blur;
        TextBackend* backend;
        bool operator==(const MaskKey&) const = default;
    };
    MaskKey KeyOf(std::string_view text) const;
    TAAEffect effect_;
    bool reuse_ = false;
    bool cache_valid_ = false;
    MaskKey cache_key_{};
    TAAMask cached_text_{this};
    TAAMask cached_shadow_{this};
};

// Stretches a graphic into r; one with alpha is first laid over the given colour.
void StretchDrawGraphic(Canvas& canvas, const Rect& r, const Picture& graphic, uint32_t color);

} // namespace glyphorn

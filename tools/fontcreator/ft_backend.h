// Text backend on FreeType and fontconfig: hinted monochrome rendering of installed fonts.
//
// A height above 0 is the cell height (the face is scaled so that its ascent + descent fill it); below 0 it
// is the em height. Bold and italic come from the family's faces, synthesised when it has none; character set
// GB2312 asks fontconfig for Simplified Chinese. A character the face lacks is taken from the first fallback
// font that has it, at the same size on the same baseline; when none has it nothing is drawn.
#pragma once

#include "tools/fontcreator/textbackend.h"

#include <memory>
#include <string>
#include <vector>

namespace glyphorn {

class FreeTypeBackend : public TextBackend {
  public:
    FreeTypeBackend();
    ~FreeTypeBackend() override;
    FreeTypeBackend(const FreeTypeBackend&) = delete;
    FreeTypeBackend& operator=(const FreeTypeBackend&) = delete;

    Size TextExtent(const LogFont& font, std::string_view text) override;
    void DrawText(const LogFont& font, std::string_view text, int x, int y, GreyImage& target) override;
    // The family fontconfig picks first for the font (the closest installed CJK face when the font asks
    // for GB2312 and its own family is missing); empty when none is installed.
    std::string FaceInUse(const LogFont& font) override;
    bool Ok() const;

    // Installed font families (fontconfig), sorted, without duplicates.
    static std::vector<std::string> Families();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace glyphorn

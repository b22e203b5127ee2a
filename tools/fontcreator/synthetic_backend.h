// A text backend without system fonts, for tests and fuzzing. A text registered with SetSample draws that
// sample bitmap (its size is the extent). Any other text is split into code page 936 characters; a
// double-byte character is a |height| x |height| cell and a single byte (0x20-0x7E) a |height|/2 wide one,
// each holding a box whose inset depends on the character's code (the space draws nothing).
#pragma once

#include "tools/fontcreator/textbackend.h"

#include <map>
#include <string>

namespace glyphorn {

class SyntheticBackend : public TextBackend {
  public:
    void SetSample(std::string text, GreyImage sample) { samples_[std::move(text)] = std::move(sample); }
    // Extent returned for registered texts instead of the sample's size (0 keeps the sample's).
    void SetExtent(std::string text, Size s) { extents_[std::move(text)] = s; }

    Size TextExtent(const LogFont& font, std::string_view text) override;
    void DrawText(const LogFont& font, std::string_view text, int x, int y, GreyImage& target) override;

  private:
    std::map<std::string, GreyImage, std::less<>> samples_;
    std::map<std::string, Size, std::less<>> extents_;
};

} // namespace glyphorn

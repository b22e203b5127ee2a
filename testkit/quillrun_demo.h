// The mini-game's placeholder data, one writer per kind of file, shared by its tests and its demo folder:
// the ASCII texture drawn from the game's own glyph table, the balloon pieces and portraits, the font of the
// dialogue's full-width letters and digits, the dialogue, tones for every sound, scripted demonstrations and
// a settings file asking for a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

// Full-width Latin letters and digits of code page 932 (0x824F-0x8258 digits, 0x8260-0x8279 A-Z).
uint16_t FullWidthCode(char ch);
// "data/font.dat": the count as an int32 inside the container header, W x H glyphs (W, H <= 255) drawn from
// the pixel alphabet, one per code, in the order given.
std::vector<uint8_t> QrFontFile(const std::vector<uint16_t>& codes, int width = 32, int height = 32);
// The codes the placeholder dialogue uses.
std::vector<uint16_t> QrDialogueCodes();
// One record of "data/dialogue.dat".
struct QrLine {
    uint8_t face = 1;
    std::vector<uint8_t> text;
};
std::vector<uint8_t> QrDialogueFile(const std::vector<QrLine>& lines);
// The placeholder lines: the character's name and "ROW n" in full-width letters, face 1 or 2 by row.
std::vector<QrLine> QrDialogueLines();
extern const char* const QrCharacterNames[10];
// The line's text as bytes of full-width codes (a newline stays byte 10).
std::vector<uint8_t> FullWidthText(const std::string& ascii);

// "tex/ASCII.cz2": every glyph of the table in its rectangle, white with an opaque body.
std::vector<uint8_t> QrAsciiTexture();
// "tex/msCommon.cz2": the balloon's middle, cap and tail at the texels the window reads.
std::vector<uint8_t> QrMessageCommon();
// "tex/ms<Name>.cz2": two faces of the character at its face-table rectangles.
std::vector<uint8_t> QrPortrait(int character);
// A replay of a few scripted inputs for the character, in the replay format.
std::vector<uint8_t> QrDemoReplay(int character);

// Writes the whole mini-game folder; false on the first failure.
bool WriteQuillrunDemo(const std::string& folder);

} // namespace tk

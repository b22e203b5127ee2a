// The mini-game's placeholder data, one writer per kind of file, shared by its tests and its demo folder:
// the ASCII texture drawn from the game's own glyph table, the balloon pieces and portraits, the font of the
// dialogue's full-width letters and digits, the dialogue, the sprites of the effects, of character 0 and of
// the enemies, tones for every sound, scripted demonstrations and a settings file asking for a window.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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
// The sprites of the textures below: every rectangle of the tables holds a rounded shape in a colour of its
// own within its texture, opaque inside with a darker rim and an alpha edge; texels outside are clear.
// "tex/msCommon.cz2": the balloon's middle, cap and tail at the texels the window reads (records 7 to 9 of
// the effect records), and the effect records 0-6 and 10-21 beside them.
std::vector<uint8_t> QrMessageCommon();
// "tex/ms<Name>.cz2": two faces of the character at its face-table rectangles; Dwessa's (character 0) holds
// her sprite records 0-12 as well, records 13 and 14 being those faces; the other characters' hold every
// other record of their tables.
std::vector<uint8_t> QrPortrait(int character);
// "tex/EnemyA.cz2" (false) or "tex/EnemyB.cz2" (true): every cell of the table that has a rectangle.
std::vector<uint8_t> QrEnemyTexture(bool secondSheet);
// A scripted demonstration for the character, in the replay format. Dwessa's (0): an idle start, then
// weaving with the shot held, tapping key 0, one speed change (a single press of key 1) and more weaving,
// ending idle with the end marker. The others have the scripts below that suit their weapons: Cavrel and
// Jorva (1, 3) QrHeldFireDemo, Hesmor and Eklune (2, 9) QrChargeReplay, Lomva (4) QrChargeAndDashReplay,
// Nevu (5) QrLongHoldReplay, Irvu and Amvi (6, 7) QrHoldDemoReplay and Zelbo (8) QrFanReplay.
std::vector<uint8_t> QrDemoReplay(int character);
// The demonstrations of the charging characters (Hesmor, Eklune): full and middle charges released while
// weaving, bursts of taps, and three presses of the speed key.
std::vector<uint8_t> QrChargeReplay(int character);
// Zelbo's demonstration: long holds that throw fans while sweeping, quick presses, three speed presses.
std::vector<uint8_t> QrFanReplay(int character);

// The files of one part of the game, by path inside the game folder.
using QrFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
// The stage: maps, parts, clouds and the ground and cloud textures.
void AddQrStageFiles(QrFiles& files);
// The title: its atlases and character 0's picture.
void AddQrTitleFiles(QrFiles& files);
// Character select: its atlas and the ten portraits.
void AddQrSelectFiles(QrFiles& files);
// The option screen, the ranking view and the name entry: "tex/Option.cz2".
void AddQrOptionFiles(QrFiles& files);

// Writes the whole mini-game folder; false on the first failure.
bool WriteQuillrunDemo(const std::string& folder);

// "tex/BossA.cz2" (false) or "tex/BossA2.cz2" (true): the body's three cells, the ten parts and the beam of
// the boss's cell table, each a shape of its own colour.
std::vector<uint8_t> QrBossTexture(bool second);

// The demonstration of a character whose weapon works while key 0 is held (Cavrel's and Jorva's): tours of
// the field with the shot held, short releases, rests and four speed changes.
std::vector<uint8_t> QrHeldFireDemo(int character);

// Character 4's demonstration: rounds of fire held for 75 frames while drifting and let go for 60, so her
// bits charge and dash, with moving and speed changes between.
std::vector<uint8_t> QrChargeAndDashReplay(int character);
// Character 5's: fire held for 420 frames at a time while flying a slow square, so her bits circle her,
// with speed changes between the holds.
std::vector<uint8_t> QrLongHoldReplay(int character);

// The demonstration of a character whose weapon is held (characters 6 and 7): long holds of the fire key
// while drifting, the speed stepping on every 600 frames, a few taps, then the end marker; 3600 frames.
std::vector<uint8_t> QrHoldDemoReplay(int character);

} // namespace tk

// The demo game: a short story in two periods of the first day, written as a whole game folder the engine
// runs in. Its pictures, sounds and scripts are made by the generators below; the values a player would
// see or hear are named here, so that tests can look for them in the engine's frame and its sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/engine/sdt_builder.h"

// Writes the whole game folder: root and its data folders ("bak", "grp", "fon", "mov", "sdt") are made
// when missing, then the scripts, pictures, fonts and sound archives are written. True on success; on
// failure the reason is printed and the folder may be incomplete.
bool DEMO_WriteGame(const std::string& root);

// The parts, each written into an existing root (the data folders they write into are made when missing).
// Each returns true on success and prints its own error otherwise.
bool DEMO_WriteScripts(const std::string& root);         // the two event scripts in "sdt"
bool DEMO_WriteSound(const std::string& root);           // the sound archives "bgm", "voice" and "se"
bool DEMO_WritePictures(const std::string& root);        // the backgrounds in "bak", the character in "grp"
bool DEMO_WriteFirstBackground(const std::string& root); // "b000000.bmp", which a new game shows first
bool DEMO_WriteWindow(const std::string& root); // the window pictures in "grp" and the fonts in "fon"
bool DEMO_WriteWindowPictures(const std::string& root);
bool DEMO_WriteFonts(const std::string& root);
// The face the demo's fonts are drawn from (the WenQuanYi face `./dev setup` installs), in its monospaced
// cut: its Latin letters are half as wide as its Chinese ones, so each fits a half-width cell whole.
inline constexpr const char* kDemoFontFace = "WenQuanYi Micro Hei Mono";
// The opening and logo movies in "mov", the opening MPEG, the movie script.
bool DEMO_WriteMovies(const std::string& root);
bool DEMO_WriteAnimations(const std::string& root);     // the corridor's companion sprite, the streamed bell
bool DEMO_WriteSystemPictures(const std::string& root); // the system menu's and lists' pictures in "grp"
// The title's and its extras' pictures, the gallery table, the test mode's samples and font 28.
bool DEMO_WriteTitle(const std::string& root);

// The event picture the interval shows before the game ends ("v001010.tga", the gallery's first row), and
// the replay it opens: "800000010.sdt", a short scene that ends the game again.
constexpr int32_t kDemoEventPicture = 1010;
constexpr int32_t kDemoReplayByte = 1;
constexpr const char* kDemoReplayScript = "800000010.sdt";
tk::SdtBuilder DEMO_ReplayScript();
// The game flag set before the end, which opens the title's extras.
constexpr int32_t kDemoClearFlag = 80;
// The game flag the end sets too, which the mini-game reads to unlock its second character.
constexpr int32_t kDemoUnlockFlag = 83;
// The gallery's music and the new game's effect.
constexpr int32_t kDemoGalleryMusic = 10;

// The movies of movie size 0 (numbered colour bars, a number a second) and the script that plays them:
// the opening MPEG, the logo, the opening movie, then the end of the game.
constexpr const char* kDemoOpeningMovie = "VQX_OP_480x272_2M.avi";
constexpr const char* kDemoLogoMovie = "Brindel_480x360_2M.avi";
constexpr int kDemoMovieFps = 15;
// The opening MPEG in the game folder: numbered colour bars at 25 frames a second with a tone.
constexpr const char* kDemoOpeningMpeg = "Velquor.mpg";
constexpr int kDemoMpegW = 320, kDemoMpegH = 180, kDemoMpegFps = 25, kDemoMpegSeconds = 4;
std::vector<uint8_t> DEMO_OpeningMpeg();
constexpr const char* kDemoMovieScript = "EV_0300MOVIE.sdt";
tk::SdtBuilder DEMO_MovieScript();

// The two event scripts: the morning of 3/1 and the interval after it.
tk::SdtBuilder DEMO_MorningScript();
tk::SdtBuilder DEMO_IntervalScript();
constexpr const char* kDemoMorningScript = "EV_0301MORNING.sdt";
constexpr const char* kDemoIntervalScript = "EV_0301INTERVAL.sdt";

struct DemoRgb {
    uint8_t r, g, b;
};
struct DemoRect {
    int32_t x, y, w, h;
};

// Backgrounds: picture number = place x 10 + variant. Number 0 is what a new game shows first; the two
// scene backgrounds lie at places whose picture does not change with the season. Each scene background
// has a flat band of ground across its lower part.
constexpr int32_t kDemoMorningBack = 100;              // "b010000.bmp": a park under a morning sky
constexpr int32_t kDemoIntervalBack = 200;             // "b020000.bmp": a school corridor
constexpr DemoRgb kDemoFirstBackColour = {16, 20, 40}; // "b000000.bmp", one colour
constexpr int32_t kDemoGroundTop = 440;                // first row of the flat band
constexpr DemoRgb kDemoMorningGround = {88, 150, 72};
constexpr DemoRgb kDemoIntervalGround = {150, 112, 80};

// The corridor's companion animation: a sprite file beside its background, "b020000.ani" in "grp", whose
// one animation shows a butterfly in three wing positions, again and again. Its parts stand at an offset
// from the screen's centre, where the scene puts the companion; the butterfly is one opaque colour.
constexpr const char* kDemoCompanionSprite = "b020000.ani";
constexpr const char* kDemoCompanionImage = "b020000_fly.tga";
constexpr int32_t kDemoButterflySize = 48;            // each wing position, side by side in the image
constexpr int32_t kDemoButterflyTicks = 12;           // ticks of each position at the file's 60 a second
constexpr DemoRect kDemoButterfly = {60, 24, 48, 48}; // on the screen
constexpr DemoRgb kDemoButterflyColour = {240, 200, 40};

// Before the interval's first line a streamed animation in "mov" plays once in overlay slot 0, top right:
// a bell that swings, 20 packed frames at 10 a second. The script waits for its end, then removes it.
constexpr const char* kDemoStreamMovie = "bell.bma";
constexpr int32_t kDemoStreamSlot = 0;
constexpr int32_t kDemoStreamLayer = 24; // above the background (1) and the characters (18 on)
constexpr int32_t kDemoStreamFrames = 20;
constexpr int32_t kDemoStreamFps = 10;
constexpr DemoRect kDemoStreamRect = {600, 0, 200, 150}; // on the screen
constexpr DemoRgb kDemoBellColour = {230, 180, 60};

// After the bell a short AVI movie plays through the AVI layer of SetBmp slot 1, drawn at the screen's top
// left: 12 frames at 10 a second, frame k one flat colour. The script waits for its end, then removes it.
constexpr const char* kDemoAviMovie = "chime.avi";
constexpr int32_t kDemoAviChannel = 0;
constexpr int32_t kDemoAviSlot = 1;
constexpr int32_t kDemoAviFrames = 12;
constexpr int32_t kDemoAviFps = 10;
constexpr DemoRect kDemoAviRect = {0, 0, 160, 120}; // on the screen
inline DemoRgb DEMO_AviColour(int32_t frame) {
    return {uint8_t(40 + 16 * frame), 90, uint8_t(220 - 16 * frame)};
}
std::vector<uint8_t> DEMO_AviMovie();

// The standing character: "c%03d%05d.tga" of the character number and the pose, full-screen pictures
// with an alpha plane. The dress is an opaque rectangle of one colour (picture coordinates); it is
// drawn at the x of its locate.
constexpr int32_t kDemoCharacter = 1;
constexpr int32_t kDemoMorningPose = 1;    // "c00100001.tga"
constexpr int32_t kDemoIntervalPose = 2;   // "c00100002.tga"
constexpr int32_t kDemoMorningLocate = 2;  // right of the centre
constexpr int32_t kDemoIntervalLocate = 0; // left of the centre
constexpr DemoRect kDemoDress = {340, 330, 120, 270};
constexpr DemoRgb kDemoMorningDress = {60, 90, 180};
constexpr DemoRgb kDemoIntervalDress = {170, 60, 90};

// Sound: the music piece is an intro member and its loop partner, each one steady tone; the voice line
// is a third tone. All at 48 kHz, the mixer's rate, so one period is a whole number of samples.
constexpr int32_t kDemoMusic = 0;       // "BGM_000_a.ogg", then "BGM_000_b.ogg" for ever
constexpr int32_t kDemoVoiceNumber = 1; // with the character: "0001_001.ogg"
constexpr int32_t kDemoSoundRate = 48000;
constexpr double kDemoIntroHz = 400.0;
constexpr double kDemoLoopHz = 600.0;
constexpr double kDemoVoiceHz = 1000.0;
constexpr double kDemoIntroSeconds = 2.0;
constexpr double kDemoLoopSeconds = 4.0;
constexpr double kDemoVoiceSeconds = 1.5;

// The choice of two after the voice line; the digit key picks an entry (1 the first). The branch picked
// by kDemoChoiceDigit answers with kDemoBranchLine[kDemoChoiceDigit - 1].
constexpr int32_t kDemoChoiceCount = 2;
constexpr int32_t kDemoChoiceDigit = 2;

// Message texts as the scripts hold them, code page 936.
extern const char* const kDemoBranchLine[kDemoChoiceCount];
extern const char* const kDemoLastLine;

// The result screen that follows the end of play: the headline of the result kind (0 game over, 1 time up,
// 2 all stages cleared) and the score over a light veil, the tally of the lives and seconds left after a
// full clear, the saved replay, and, for a score that enters the played character's ranking, the name entry
// on a turning ring of 44 glyphs. Then the title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"
#include "minigame/game/option_items.h"
#include "minigame/game/sprite_list.h"

// The glyphs of the ring, in ring order: A-Z, 0-9, "-!?`}", the space, back and end.
constexpr int kRingGlyphs = 44;
constexpr uint8_t kGlyphBack = 255;
constexpr uint8_t kGlyphEnd = 254;
extern const uint8_t RingGlyphs[kRingGlyphs];
// The ring angle between two neighbouring glyphs, and the most the ring turns in a frame.
constexpr int kRingStep = 1489;
constexpr int kRingTurnPerFrame = 256;

// The character of the ASCII texture that shows a ring glyph: the space, back and end have pictures of
// their own (128, 127 and 129); every other glyph is itself.
int RingGlyphPicture(uint8_t glyph);

class CResultTask : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kHeadline, kTally, kWaiting, kNameEntry, kAfterEntry };
    // The kind of the result and the frames it waits at least and at most before it goes on.
    CResultTask(int resultKind, int minimumWait, int maximumWait);
    ~CResultTask() override;
    // The maker the game state keeps for the end of play (CGameState::makeResultScreen).
    static CTask* Make(int resultKind, int minimumWait, int maximumWait);

    // Loading, the headline, the tally (kind 2), waiting, the name entry, after the entry; then kEnded.
    void Move(CGameContext* context) override;
    // The veil, the name plate (once the atlas is loaded) and the text.
    void Draw(CD3DDevice* device) override;

    // Appends the end marker bytes to the recorded replay and writes the whole buffer to the file, whole or
    // not at all. Nothing is written for an empty buffer (-1). 0 or -1.
    int SaveReplay(const std::string& name);
    // Enters the name (underscores as spaces) into the ranking with the game's mode, level, score and
    // character.
    void CommitName();
    // Turns the ring towards the cursor, takes the current glyph and puts the 44 glyphs back to front.
    void UpdateLetterRing();
    // The name plate and the eight name characters, the one at the name position lit.
    void DrawNameEntry();
    // The seconds still to count as minutes and seconds, and the lives still to count as icons.
    void DrawClearTally();

    struct RingRecord {
        float x = 0.0f;
        float y = 0.0f;
        uint8_t glyph = 0;
    };

    int32_t resultKind;
    int32_t minimumWait;
    int32_t maximumWait;
    RingRecord ring[kRingGlyphs] = {};
    int32_t ringAngle = 0;
    int32_t cursor = 0;
    uint8_t currentGlyph = 'A';
    uint8_t name[8] = {'_', '_', '_', '_', '_', '_', '_', '_'};
    int32_t namePosition = 0;
    std::vector<MenuQuad> quads;
    int32_t livesToCount = 0;
    int32_t secondsToCount = 0;
    int32_t countdown = 0;
    bool newTop = false;
    CSpriteList text;
    CSharedHandle<CTexture> atlas;

  private:
    void Load(CGameContext* context);
    void Headline();
    void Tally();
    void Wait();
    void EnterName();
    void AfterEntry();
    void PutClearWords();
    void PutScore();
    // The name entered, the countdown and kAfterEntry.
    void Finish(int countdownAfter);
};

// The speech balloon of play: when a cued voice plays, the playing character's portrait and the cue's line
// beside the player's ship, with a tail pointing at it, for up to 180 frames.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// One line of the dialogue table: face number (1 or 2) and two-byte font codes, byte 10 a line break.
struct DialogueEntry {
    uint8_t face = 1;
    std::vector<uint8_t> text;
};
constexpr int kDialogueRows = 18;
constexpr int kDialogueEntries = 10 * kDialogueRows;

// "data/dialogue.dat": 180 records of a face byte, a length byte n and n bytes. False (and 180 empty lines)
// for records that run past the end or a count other than 180.
bool ParseDialogue(const uint8_t* data, size_t size, std::vector<DialogueEntry>& out);
// The table of the run, read on first use by the window; tests may set it.
std::vector<DialogueEntry>& DialogueTable();
void LoadDialogueTable(const std::string& path);
void ResetDialogueTableForTest();

extern const char* const PortraitTextures[10];

struct MessageQuad {
    float corners[4][2]; // top-left, top-right, bottom-left, bottom-right, from the balloon's centre
    int32_t selector;    // 0 common texture, 1 portrait, 2..31 glyph texture 0..29
    float left, top, right, bottom;
    uint32_t colour;
    bool plain;
};

class CMessageWindow : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kWaitingForCue, kShowing };
    static constexpr int kGlyphTextures = 30;
    static constexpr int kShowFrames = 180;

    CMessageWindow();
    ~CMessageWindow() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The face code (face number - 1) of the cue's line for the playing character, the text copied; -1 and
    // an empty text outside the table.
    int LookupLine(std::vector<uint8_t>& out);
    // Renders and places the glyphs; one more than the glyphs of the longer line.
    int LayoutText(const std::vector<uint8_t>& text);
    void BuildQuads();

    float centreX = 0.0f;
    float centreY = 0.0f;
    std::vector<MessageQuad> quads;
    std::vector<std::pair<int, int>> placements;
    int32_t showTimer = 0;
    int32_t width = 66;
    int32_t height = 55;
    int32_t faceCode = -1;
    int32_t flip = 0;
    CSharedHandle<CTexture> common;
    CSharedHandle<CTexture> portrait;
    std::vector<CSharedHandle<CTexture>> glyphs;

  private:
    void TakeCue();
    void Follow();
    bool CuePlaying();
};

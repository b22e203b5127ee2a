// The items of the option screen and the ranking view: the frame with its title plate, the option rows, the
// ranking lines and the ranking filter selectors. The overlay that shows them creates them, keeps them in a
// list of its own and calls their Move and Draw; they never enter the task manager.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/framework/angle.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"
#include "minigame/game/sprite_list.h"

// One sprite of "tex/Option.cz2" (entry 0, 512 x 512): its rectangle in texels and the cell it is placed in.
// Placed in its cell at (X, Y) it is drawn at (X + dx, Y + dy) with the size of its rectangle; centred on a
// point it is offset by (dx - cellWidth / 2, dy - cellHeight / 2).
struct COptionAtlasEntry {
    int16_t left, top, right, bottom;
    int16_t dx, dy, cellWidth, cellHeight;
};
constexpr int kOptionAtlasEntries = 70;
extern const COptionAtlasEntry OptionAtlas[kOptionAtlasEntries];

// One screen quad of an item. The top-left vertex takes (uLeft, vTop), top-right (uRight, vTop), bottom-left
// (uLeft, vBottom) and bottom-right (uRight, vBottom), so a rectangle given reversed draws mirrored.
struct MenuQuad {
    float corners[4][2]; // top-left, top-right, bottom-left, bottom-right, screen pixels
    float uLeft, vTop, uRight, vBottom;
    uint32_t colour;
    bool textured;
    bool modulate;
};

// Draws the quads as pre-transformed strips (positions - 0.5), alpha blended, linear filtering, clamped
// addressing. Without perQuadModulate every quad shows texel + colour with the texel's alpha; with it, a quad
// whose modulate flag is set shows texel x colour (alpha texel x colour alpha), the others texel + colour
// with texel alpha x colour alpha. An untextured quad shows its flat colour and alpha. Without a texture the
// textured quads are left out; without a device nothing is drawn.
void DrawMenuQuads(CD3DDevice* device, CTexture* texture, const std::vector<MenuQuad>& quads,
                   bool perQuadModulate);

// A quad from (left, top) to (right, bottom) showing texels (u0, v0)-(u1, v1) of the 512 x 512 atlas.
MenuQuad MenuQuadOf(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1,
                    uint32_t colour, bool textured = true, bool modulate = false);
// Atlas entry n (0..69) placed in its cell at (x, y): drawn at (x + dx, y + dy) with its rectangle's size.
MenuQuad MenuQuadInCell(int n, float x, float y, uint32_t colour, bool modulate = false);
// Atlas entry n centred on (x, y): offset by (dx - cellWidth / 2, dy - cellHeight / 2), the halves
// truncated as integers.
MenuQuad MenuQuadCentred(int n, float x, float y, uint32_t colour, bool modulate = false);
// An untextured quad.
MenuQuad FlatMenuQuad(float left, float top, float right, float bottom, uint32_t colour);

// The values of each ranking selector kind: 2 game modes, 11 character values, 3 levels.
constexpr int kRankingSelectorValues[3] = {2, 11, 3};
// One of the fifteen steps of the master volume.
constexpr uint32_t kMasterVolumeStep = 4369;
// A player's volume as a count of steps, 0..100: its attenuation (hundredths of a decibel) is minus the
// count's square. A volume outside -10000..0 counts as the nearer end.
int PlayerVolumeSteps(int32_t volume);

class CMenuItemTask : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kMovingIn, kInPlace };

    CMenuItemTask() = default;
    ~CMenuItemTask() override;

    void SetCursor(int value) { cursor = value; }
    void SetMessage(int word) { message = word; }
    // The quads with the atlas, as every option row and selector draws; nothing before loading or without
    // the atlas.
    void Draw(CD3DDevice* device) override;

    // The items' own generator for their slide-in delays (seeded by default on first use). The delays only
    // stagger the pictures, so they never take numbers from the game's reproducible stream.
    static CMersenneTwister& DelayGenerator();
    // A delay of 0..11 frames from that generator.
    static int32_t NextDelay();

    float slideStep = 0.0f;
    float verticalSpeed = 0.0f;
    int32_t index = 0; // row kind, place index of a ranking line or selector kind
    int32_t cursor = -1;
    int32_t value = -1;
    int32_t message = 0;
    int32_t delay = 0;
    std::vector<MenuQuad> quads;
    CSharedHandle<CTexture> atlas;

  protected:
    // Entry 0 of "tex/Option.cz2" into the atlas handle under the device lock; kMovingIn.
    void LoadAtlas(CGameContext* context);
    // One frame of the slide towards targetX once the delay has run out; kInPlace on arrival.
    void Slide(float targetX);
};

class COptionItem : public CMenuItemTask {
  public:
    // Kind 0-7; x is the target x, y the row's y.
    COptionItem(int kind, float x, float y);
    void Move(CGameContext* context) override;

    // The row's quads at (x, y): bar, label plate and word, the choices or the mute word and volume bar.
    void BuildQuads();
    // The 15 segments of a volume bar whose bottom-left is (x, y), the first n of them lit.
    void AddVolumeBar(float x, float y, int n);
    // The level 0..15 of a volume row (kinds 3-6) and whether the mute word is lit; 15 and unlit otherwise.
    int VolumeLevel(bool* muteLit) const;

    float targetX = 0.0f;
    int32_t barLength = 576;
};

class CRankingRow : public CMenuItemTask {
  public:
    // Place index 0-9 for places 1 to 10.
    CRankingRow(int place, float x, float y);
    ~CRankingRow() override;
    void Move(CGameContext* context) override;
    // The quads, each added or modulated by its own flag, then the text.
    void Draw(CD3DDevice* device) override;

    // The panels, the text and the character icon for the current filter.
    void Rebuild();
    // An underline panel of the given width at (x, y): from x - 5 to x + width - 5, y - 6 to y + 6.
    void AddPanel(float x, float y, float width);
    // Icon c (0 all characters, 1-10 characters 0-9; any other number shows 0) with its back plate centred on
    // (x, y) and its name label beside it.
    void AddCharacterIcon(float x, float y, int c);

    int32_t filterMode = 0;
    int32_t filterCharacter = -1;
    int32_t filterLevel = 1;
    float targetX = 0.0f;
    float targetY = 0.0f;
    CSpriteList text;
};

class CRankingSelector : public CMenuItemTask {
  public:
    // Kind 0 game mode, 1 character, 2 level.
    CRankingSelector(int kind, float x, float y);
    void Move(CGameContext* context) override;

    // The current value, or while editing every value in a list growing upwards from (x, y). A stored value
    // outside the kind's range is first reset to 0.
    void Rebuild();
    // 2 game modes, 11 character values, 3 levels (0 for a bad kind).
    int ValueCount() const;

    float targetX = 0.0f;
    int32_t editing = 0;
};

class COptionScreen : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kShrinking };
    // The title the frame shows; any mode but kRankingTitle gives the option title.
    enum Mode : int32_t { kOptionTitle = 0, kRankingTitle };
    explicit COptionScreen(int mode);
    ~COptionScreen() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The eight pieces in coordinates around the screen centre, each placed in its atlas cell.
    void LayoutItems();
    // The screen corners: local x scale + (400, 300).
    void ScaleItems();

    struct Piece {
        float local[4][2]; // corners relative to the screen centre
        float uLeft, vTop, uRight, vBottom;
        float screen[4][2];
    };
    int32_t mode = kOptionTitle;
    Piece pieces[8] = {};
    float scale = 1.0f;
    CSharedHandle<CTexture> atlas;
};

// The items of the option screen and the ranking view: the frame with its title plate, the option rows, the
// ranking lines and the ranking filter selectors. The overlay that shows them creates them, keeps them in a
// list of its own and calls their Move and Draw; they never enter the task manager.
#pragma once

#include <cstdint>
#include <vector>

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

// Draws the quads as pre-transformed strips (positions - 0.5), alpha blended, linear filtering. Without
// perQuadModulate every quad shows texel + colour with the texel's alpha; with it, a quad whose modulate flag
// is set shows texel x colour, the others texel + colour with texel alpha x colour alpha. An untextured quad
// shows its flat colour.
void DrawMenuQuads(CD3DDevice* device, CTexture* texture, const std::vector<MenuQuad>& quads,
                   bool perQuadModulate);

class CMenuItemTask : public CTask {
  public:
    CMenuItemTask() = default;
    ~CMenuItemTask() override;

    void SetCursor(int value) { cursor = value; }
    void SetMessage(int word) { message = word; }
    // The quads with the atlas, as every option row and selector draws.
    void Draw(CD3DDevice* device) override;

    float slideStep = 0.0f;
    float verticalSpeed = 0.0f;
    int32_t index = 0; // row kind, place index of a ranking line or selector kind
    int32_t cursor = -1;
    int32_t value = -1;
    int32_t message = 0;
    int32_t delay = 0;
    std::vector<MenuQuad> quads;
    CSharedHandle<CTexture> atlas;
};

class COptionItem : public CMenuItemTask {
  public:
    // Kind 0-7; x is the target x, y the row's y.
    COptionItem(int kind, float x, float y);
    void Move(CGameContext* context) override;

    float targetX = 0.0f;
    int32_t barLength = 576;
};

class CRankingRow : public CMenuItemTask {
  public:
    // Place index 0-9 for places 1 to 10.
    CRankingRow(int place, float x, float y);
    ~CRankingRow() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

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

    float targetX = 0.0f;
    int32_t editing = 0;
};

class COptionScreen : public CTask {
  public:
    // Mode 0 shows the option title, 1 the ranking title.
    explicit COptionScreen(int mode);
    ~COptionScreen() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    struct Piece {
        float local[4][2]; // corners relative to the screen centre
        float uLeft, vTop, uRight, vBottom;
        float screen[4][2];
    };
    int32_t mode = 0;
    Piece pieces[8] = {};
    float scale = 1.0f;
    CSharedHandle<CTexture> atlas;
};

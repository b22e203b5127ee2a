// The character-select scene: a tiled background under slanted bands of the highlighted character's name,
// a zigzag column of ten slots, the large portrait that slides in from the right, the ticker strip along
// the bottom and the window in which the highlighted character itself flies.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// A sprite of "tex/csCommon.cz2": its pixel rectangle in the 512 x 512 texture and its placement, the
// sprite's top-left lying at (ax, ay) in a w x h box.
struct CSelectAtlasEntry {
    int16_t x0, y0, x1, y1;
    int16_t ax, ay, w, h;
};
constexpr int kSelectAtlasEntries = 46;
extern const CSelectAtlasEntry SelectAtlas[kSelectAtlasEntries];
// Atlas entries of the sprites the scene names.
constexpr int kSelectPlateFirst = 27; // + character
constexpr int kSelectPlateLocked = 37;
constexpr int kSelectFrame = 38; // 39 when highlighted
constexpr int kSelectShadow = 40;
constexpr int kSelectTicker = 45;
// The first of the two banner sprites of each character (the second, + 1, runs along the rows moving right).
extern const int32_t SelectBannerEntries[10];

// The two pieces of a character's portrait, relative to its position, in texels of its own texture. The
// second piece is stored a quarter turn round in the texture.
struct CSelectPortraitPieces {
    int16_t left, top, width, height;     // the first piece on screen
    int16_t u0, v0, u1, v1;               // its texture rectangle
    int16_t left2, right2, top2, bottom2; // the second piece on screen
    int16_t u2l, v2t, u2r, v2b;           // its texture rectangle
};
extern const CSelectPortraitPieces SelectPortraits[10];
// How far right of 600 each portrait comes to rest.
extern const int32_t SelectPortraitRest[10];
// The portrait textures, by character.
extern const char* const SelectPortraitFiles[10];

// A quad kept in a list and redrawn every frame. Corners top-left, top-right, bottom-left, bottom-right
// (strip order); the texture rectangle in texture units goes to them as left/top, right/top, left/bottom,
// right/bottom.
struct SelectQuad {
    float x[4] = {}, y[4] = {};
    float left = 0, top = 0, right = 0, bottom = 0;
    uint32_t colour[4] = {};
    // 0: the vertex colour is added to the texture's, the vertex alpha scales the texture's; 1: the vertex
    // colour scales the texture's, the alpha is the texture's own.
    uint8_t flag = 0;
};
// An upright quad from (x, y) of w x h with the texels of an atlas-sized rectangle (divided by 512), one
// colour on every corner.
SelectQuad MakeSelectQuad(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                          uint32_t colour, uint8_t flag);
// Draws the quads with the texture, each shifted by -0.5, source-alpha blended, linear or point filtered.
// Nothing without a device or a texture.
void DrawSelectQuads(CD3DDevice* device, const CSharedHandle<CTexture>& texture, const SelectQuad* quads,
                     size_t count, bool linear = true);

class CCharSelectTask : public CTask {
  public:
    static constexpr int kRows = 12;
    static constexpr int kColumns = 16;
    static constexpr int kBannerRows = 9;

    enum State : int32_t { kLoading = 0, kCreatingParts, kChoosing, kConfirmed };

    CCharSelectTask();
    ~CCharSelectTask() override;

    // Loads and lays the background, creates the slots, portrait, ticker and window, follows the cursor,
    // counts down after the confirmation.
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // Banner alpha 0, its step 1, every row back at its start.
    void ResetBanner();
    // Once a frame: the fade, then the nine rows built again.
    void UpdateBanner();
    // Lays one row of banner sprites (direction +1 or -1) and moves it along its slant.
    void BuildBannerRow(int row, int direction);

    int32_t cursor = 0;
    int32_t grid[kRows][kColumns] = {};
    std::vector<SelectQuad> bannerQuads;
    int32_t bannerAlpha = 0;
    int32_t bannerStep = 1;
    float bannerOffsets[kBannerRows][2] = {};
    int32_t bannerCharacter = 0;
    int32_t countdown = 0;
    CSharedHandle<CTexture> texture;
};

class CCharSlot : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kDelayingStart, kStarting, kShowing };
    CCharSlot(float x, float y, int character, int startDelay);
    ~CCharSlot() override;

    void Move(CGameContext* context) override;
    // The first call of a frame draws the shadow, the next ones the frame and the plate.
    void Draw(CD3DDevice* device) override;
    // The plate, frame and shadow quads at the slot's scale.
    void RebuildQuads();

    int32_t startDelay = 2;
    int32_t plateEntry = 0;
    int32_t character = 0;
    int32_t highlighted = 0;
    int32_t framesHighlighted = 61;
    int32_t phase = 0;
    float scale = 1.0f;
    float halfX = 0, halfY = 0;
    float plateW = 0, plateH = 0;
    SelectQuad plate, frame, shadow;
    bool drawShadow = false;
    CSharedHandle<CTexture> texture;
};

class CCharPortrait : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kSlidingIn, kResting, kSlidingOut };

    CCharPortrait(float targetX, float y, int character);
    ~CCharPortrait() override;

    // Loads, slides in, rests until the character changes, slides out and fades.
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
    void RebuildQuads();

    float speed = 30.0f;
    std::vector<SelectQuad> quads;
    float targetX = 0;
    int32_t alpha = 0;
    int32_t character = 0;
    CSharedHandle<CTexture> texture;
};

class CSelectTicker : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kScrolling };
    CSelectTicker();
    ~CSelectTicker() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0;
    SelectQuad quad;
    CSharedHandle<CTexture> texture;
};

class CCharPreview : public CTask {
  public:
    static constexpr float kWidth = 272.0f;
    static constexpr float kClosedHeight = 78.0f;
    static constexpr float kOpenHeight = 548.0f;

    enum State : int32_t {
        kLoading = 0,
        kWaitingAfterClose,
        kCreatingCharacter,
        kOpening,
        kShowing,
        kClosing
    };

    CCharPreview();
    ~CCharPreview() override;

    // Loads, waits after a close, creates the character, opens, shows, closes.
    void Move(CGameContext* context) override;
    // The window's pieces, then the viewport of its inside for the layers drawn after it.
    void Draw(CD3DDevice* device) override;
    // Ends the character shown (kEnded, finished) and drops the handle.
    void ReleaseCharacter();

    float width = kWidth;
    float height = 0;
    int32_t wait = 0;
    float baseX = 16.0f;
    float baseY = 8.0f;
    int32_t shown = 0;
    CSharedHandle<CTask> characterTask;
    CSharedHandle<CTexture> texture;
};

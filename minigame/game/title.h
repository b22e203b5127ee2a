// The title scene: the screen the program opens on and returns to. Character 0's picture slides in along a
// path, the logo pops up, the prompt blinks and key 0 opens a menu of five entries (the 3- and 6-minute
// games, the ranking view, the options, quitting); two timed tables keep sending sprites across the screen.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// The atlases of "tex/tiQuillrun.cz2" (the flying sprites), "tex/tiCommon.cz2" (menu entries, prompt, logo
// text and spinners) and "tex/tiLogoBase.cz2" (the logo's plate, two pieces of one 550 x 231 picture). All
// three textures are 512 x 512.
extern const CSpriteCell TitleQuillrunAtlas[11];
extern const CSpriteCell TitleCommonAtlas[18];
extern const CSpriteCell TitleLogoBaseAtlas[2];

// A textured quad: its corners relative to an anchor point (top-left, top-right, bottom-left, bottom-right,
// each x then y) and its texture rectangle in 512ths (left, top, right, bottom).
struct CTitleQuad {
    float corners[8] = {};
    float uv[4] = {};
};
// The atlas sprite placed around its anchor at the scale: its box of w x h is centred on the anchor (integer
// halving, then scaled) and the sprite sits at its offset inside the box.
CTitleQuad PlaceTitleSprite(const CSpriteCell& cell, float scale);

// What a flying sprite is made from.
struct CTitleSpriteRecord {
    enum Mode : int32_t {
        kStraight = 0, // flies straight
        kThereAndBack, // flies to the target, waits and flies back
    };
    int32_t mode = kStraight;
    float startX = 0.0f, startY = 0.0f;
    float startVx = 0.0f, startVy = 0.0f;
    float targetX = 0.0f, targetY = 0.0f;
    int32_t wobbleFrames = 0; // how long it waits at the target
    int32_t sprite = 0;       // entry of the "tex/tiQuillrun.cz2" atlas
    int32_t layer = 0;
    float scale = 1.0f;
    int32_t flags = 0; // bit 0: mirrored left-right
};

// The two spawn tables: the large sprites crossing the screen and the small ones flying in and out.
struct CTitleLargeSpawn {
    int32_t frame;
    float x, y, vx, vy;
    int32_t sprite;
    float scale;
    bool mirrored;
};
struct CTitleSmallSpawn {
    int32_t frame;
    int32_t sprite;
    float x, y, vx, vy;
    float targetX, targetY;
    int32_t wobbleFrames;
    int32_t layer;
    bool mirrored;
};
extern const CTitleLargeSpawn TitleLargeSpawns[10];
extern const CTitleSmallSpawn TitleSmallSpawns[12];
// The records the tables make.
CTitleSpriteRecord LargeSpriteRecord(const CTitleLargeSpawn& spawn);
CTitleSpriteRecord SmallSpriteRecord(const CTitleSmallSpawn& spawn);

// Asks the window application of the game window held by the context (or, failing that, the main window
// application) to close its window: its pump ends and the program shuts down as on any close, saving its
// files. False when no window application is found.
bool RequestGameWindowClose(CGameContext* context);

class CTitleSprite : public CTask {
  public:
    enum State : int32_t {
        kLoading = 0,
        kFlyingStraight,
        kFlyingToTarget,
        kHoveringAtTarget,
        kFlyingBack,
        kFlownBack
    };
    explicit CTitleSprite(const CTitleSpriteRecord& record);
    ~CTitleSprite() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    float drawn[2] = {};
    CTitleSpriteRecord record;
    float goalX = 0.0f, goalY = 0.0f;
    int32_t wait = 0;
    int32_t phases[2] = {};
    // Twice the sprite's unscaled size: how far it may leave the screen before it ends.
    float marginX = 0.0f, marginY = 0.0f;
    CTitleQuad quad;
    CSharedHandle<CTexture> texture;
};

class CTitleMenuItem : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kShowing };
    // Item 0 is the bottom line, 1 the prompt, 2..6 the menu entries 0..4.
    CTitleMenuItem(int index, float x, float y);
    ~CTitleMenuItem() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    int32_t index = 0;
    bool selected = false;
    bool wasSelected = false;
    float scaleStep = 0.0f;
    float scale = 1.0f;
    int32_t alpha = 0;
    int32_t blink = 0;
    bool visible = false;
    int32_t quadCount = 0;
    CTitleQuad quads[2];
    CSharedHandle<CTexture> texture;
    float homeX = 0.0f, homeY = 0.0f;
};

class CTitlePicture : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kWaitingToEnter, kFollowingPath, kResting };
    struct Waypoint {
        float x, y;
        int32_t wait; // 0 or less: the last point
    };
    static const Waypoint kWaypoints[3];
    static constexpr float kFinalX = 290.0f;
    static constexpr float kFinalY = 400.0f;

    CTitlePicture();
    ~CTitlePicture() override;

    void Move(CGameContext* context) override;
    // The three pieces in white, linear filtering and clamped addressing; nothing unless both textures
    // loaded.
    void Draw(CD3DDevice* device) override;
    // Sets the goal and the wait of the next waypoint; true when it is the last.
    bool TakeWaypoint();

    float drawn[2] = {};
    int32_t phases[2] = {};
    float scale = 1.0f;
    int32_t wait = 0;
    CTitleQuad pieces[3];
    float goalX = 0.0f, goalY = 0.0f;
    int32_t nextWaypoint = 0;
    int32_t arrivedAtLast = 0;
    CSharedHandle<CTexture> textures[2];
};

class CTitleLogo : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kHidden, kDroppingIn, kResting };
    static constexpr int32_t kSlowestSpin = 320;
    static constexpr int32_t kFastestSpin = 1024;

    CTitleLogo();
    ~CTitleLogo() override;

    void Move(CGameContext* context) override;
    // The plate, the two spinners and the name in white with linear filtering; nothing unless both textures
    // loaded.
    void Draw(CD3DDevice* device) override;
    void BuildQuads();

    float speed = -5.0f;
    float scale = 0.0f;
    CTitleQuad plate[2];
    CTitleQuad text;
    CTitleQuad spinners[2]; // corners relative to the logo's position
    int32_t spinAngle[2] = {};
    int32_t spinSpeed[2] = {};
    // Never seeded: every title replays the same sequence, and the game's own stream is left alone.
    CMersenneTwister random;
    CSharedHandle<CTexture> common;
    CSharedHandle<CTexture> base;
};

class CTitleTask : public CTask {
  public:
    enum State : int32_t { kSettingUp = 0, kIntro, kPrompt, kMenu };
    static constexpr int kIdleFrames = 1500;
    static constexpr int kItems = 7;

    CTitleTask();
    ~CTitleTask() override;

    void Move(CGameContext* context) override;
    // The scene draws only through its sub-tasks.
    void Draw(CD3DDevice* device) override;

    // One frame of each table: at most one sprite made when the clock reaches the next record.
    void SpawnLargeSprites();
    void SpawnSmallSprites();

    int32_t cursor = -1;
    int32_t largeClock = 0;
    int32_t largeNext = 0;
    int32_t smallClock = 0;
    int32_t smallNext = 0;
    int32_t logoDelay = 0;
    // Frames left before the demonstration starts, if the prompt shows then; held at -1.
    int32_t idleCountdown = kIdleFrames;
    CSharedHandle<CTitlePicture> picture;
    CSharedHandle<CTitleLogo> logo;
    CSharedHandle<CTitleMenuItem> items[kItems];

  private:
    void SetUp(CGameContext* context);
    void Intro();
    void Prompt();
    void Menu(CGameContext* context);
    CTitleMenuItem* Item(int i) const { return items[i].Get(); }
    void ShowItem(int i, bool shown);
};

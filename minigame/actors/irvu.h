// Character 6, Irvu: the common shot at power 0 and, from power 1, a laser that grows upwards from above her
// while the fire key is held. Holding it heats her up; past power × 40 the laser lets go and flies off, and a
// new one starts once the heat has drained. Her preview flies at (150, 400), plain at power 0, laser at 2.
#pragma once

#include <cstdint>

#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CIrvuPlayer : public CPlayerCharacter {
  public:
    explicit CIrvuPlayer(bool preview);

    // The attack at power above 0, once a frame: starts a laser on a press, keeps it attached (flag 4) while
    // the key is held and the heat allows, drains the heat otherwise. previewPress only counts in the
    // preview, where the key counts as held and a press comes when previewPress is false.
    void UpdateLaser(bool previewPress);

    bool overheated = false;
    int32_t heat = 0;

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
};

// Irvu's laser: attached, its bottom 60 pixels above her and its top rising by 8 a frame up to the top of the
// field; released, the whole column rises until its bottom has left the field. Every rectangle it covers
// takes its damage every frame (40, or 4 for a laser let go before it was 16 pixels long).
class CIrvuLaser : public CTask {
  public:
    // x and the top at y, no length yet; the top rises at `speed` pixels a frame.
    CIrvuLaser(int x, int y, float speed);
    ~CIrvuLaser() override;
    void Move(CGameContext* context) override;
    // Head, body and tail strips of the laser cell: fading in over the top 8 pixels, 0xC0 through the body,
    // fading out over the bottom 8.
    void Draw(CD3DDevice* device) override;

    // Once risen off the top it stays in kRisenOff, never kEnded.
    enum State : int32_t { kLoading = 0, kAttached, kReleased, kRisenOff };

    float top = 0.0f;
    float vx = 0.0f, vy = -8.0f;
    float cornerX[4] = {}; // top-left, top-right, bottom-left, bottom-right, relative to (x, top)
    float cornerY[4] = {};
    float bottom = 0.0f;
    int32_t damage = 0;
    CSharedHandle<CTexture> texture;

  private:
    void Cover();
};

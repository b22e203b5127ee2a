// Character 3, Jorva: the common shot, and from power 1 up to three options that follow the path she has
// flown, 15, 30 and 45 moves behind her, and fire a straight shot each whenever her own shot fires. Her
// preview swings from side to side at y = 400, showing powers 0 and 2.
#pragma once

#include <array>
#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CJorvaOption;

class CJorvaPlayer : public CPlayerCharacter {
  public:
    static constexpr int kTrailLength = 53;
    static constexpr int kOptionSpacing = 15;

    explicit CJorvaPlayer(bool preview);
    ~CJorvaPlayer() override;

    // Once a frame after the shot: the trail takes her position when she moved, the options follow the
    // power (all of them ending at power 0), take their places on the trail and, when she fired, fire too.
    void UpdateOptions(bool moved, bool fired);

    static constexpr float PreviewLeft = 86.0f;
    static constexpr float PreviewRight = 214.0f;
    static constexpr float PreviewSpeed = 4.0f; // kept in the speed field, signed by the direction

    struct Point {
        float x, y;
    };
    // Her own path, newest first; it moves only in frames in which she moved.
    std::array<Point, kTrailLength> trail{};
    CSharedHandle<CJorvaOption> options[3];

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
    void StartCharacter() override;
};

// An option: a small pulsing satellite that fires a straight shot when asked.
class CJorvaOption : public CQuadTask {
  public:
    CJorvaOption(int x, int y);
    void Move(CGameContext* context) override;

    // A shot 16 pixels above it, straight up; the request is cleared.
    void Fire();
    // One beat step of the pulse: the scale swings between 1.0 and 1.3 every 64 frames.
    void Pulse();
    // Finished at once.
    void End();

    int32_t phase = 0; // 16-bit angle
    float scale = 1.0f;
    bool fireRequest = false;
};

// The option's shot: 8 pixels a frame upwards, 100 damage on a hit.
class CJorvaOptionShot : public CQuadTask {
  public:
    CJorvaOptionShot(int x, int y);
    void Move(CGameContext* context) override;

    float vx = 0.0f, vy = -8.0f;
};

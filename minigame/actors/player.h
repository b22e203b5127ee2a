// The playing character: the base that every one of the ten characters builds on, with the frame routine
// they all follow and the operations they share (end of play, game events, movement and banking, the
// common shot, the speed switch, the spin-out after a hit, the respawn, the sprite quad and the draw), and
// the factory that makes the task of a character.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// What a character draws with: its 512 × 512 texture, its sprite records and the five animation rows, one
// per banking pose, each ending with -1.
struct CCharacterTables {
    const char* texture;
    const CSpriteCell* sprites;
    int32_t spriteCount;
    const int32_t* rows[5];
};

class CPlayerCharacter : public CTask {
  public:
    // Kind 1 at (400, 400), three lives, speed 6; a preview plays its shots by itself instead of reading
    // the input.
    explicit CPlayerCharacter(bool preview);
    ~CPlayerCharacter() override;

    // The base itself neither moves nor draws; each character's Move runs MoveFrame with its own parts.
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // Set from outside when the result screen takes the player out of play.
    void SetLives(int32_t value) { lives = value; }

    // The shared operations.
    // At the start of every Move: the end of play (time up, no lives, stage clear), the pause key, the
    // dropped events before the start, and the power, lives and speed step published to the game state.
    void CheckPlayEnd();
    // The queued game events (items, hits, stage clear); true when the player went down.
    bool HandleGameEvents();
    // Moves by the input, banks, counts down the invulnerability and trails smoke; true when a direction
    // was given.
    bool MoveByInput(int bankDelay, int levelLeaveDelay);
    // The common shot, on a press of key 0 and every 7 frames it is held; true when one was fired.
    bool FireNormalShot(int variant, bool preview);
    // The firing rule of the common shot, which other shots follow too: the cooldown runs down while key 0 is
    // held, and a shot is due on a press or once the cooldown has run out, while collisions are on or in the
    // preview.
    bool FireKeyReady(bool inPreview);
    // Key 1 steps the speed through 6, 8 and 10; true when it was pressed.
    bool CycleSpeed();
    // One frame of going down: a pause, then the sinking spin that fades out; true (with a life fewer) at
    // its end.
    bool StepSpinOut();
    // Back at (400, 400) with 300 frames of invulnerability.
    void Respawn();
    // The quad of the current animation entry: corners rotated by the angle and scaled, and its uv. A
    // character with more to show around her builds it on top of this.
    virtual void UpdateSpriteQuad();
    // The character quad, faded by its alpha; nothing while the texture is missing.
    void DrawCommon(CD3DDevice* device);

    // The fields every character has, in order.
    float speed = 6.0f;
    int32_t ix = 0, iy = 0;
    int32_t pose = 0;
    int32_t poseSeen = 0;
    int32_t poseTimer = 8;
    int32_t angle = 0;
    float scale = 1.0f;
    int32_t alpha = 255;
    int32_t downTimer = 0;
    int32_t invulnerableTimer = 0;
    int32_t animIndex = 0;
    int32_t animTick = 0;
    float corners[8] = {}; // top-left, top-right, bottom-left, bottom-right, each (dx, dy)
    float uv[4] = {};      // left, top, right, bottom
    int32_t puffCounter = 0;
    int32_t power = 0;
    int32_t fireCooldown = 6;
    int32_t flashVariant = 0;
    int32_t speedLevel = 0;
    uint32_t flags = 0; // 8: cannot be hit
    int32_t lives = 3;
    bool preview;
    int32_t previewCounter = 0;
    bool stageClear = false;

  protected:
    // One frame of every character: the end-of-play check, the step of the state machine (0 start, 1 play,
    // 2 down, 3 respawn, 4 preview; others nothing), then the position history and the flags.
    void MoveFrame(CGameContext* context);

    // The parts each character supplies.
    virtual const CCharacterTables& Tables() const = 0;
    virtual CSharedHandle<CTexture>& Texture() = 0;
    // The attack of a play or preview frame.
    virtual void Attack(bool inPreview) = 0;
    // The preview's cycle, in frames.
    virtual int32_t PreviewCycle() const = 0;
    // A preview frame after the counter has moved: place the character, choose its power and attack.
    virtual void PreviewStep() = 0;
    // Anything of its own to reset when the character starts.
    virtual void StartCharacter() {}
    // The move and the attack of a play frame: the move by the input, then the attack.
    virtual void MoveAndAttack();

    // Puts the character at a fixed preview position.
    void HoldAt(float px, float py);
};

// The character behind a task of kind 1, or null when the task is not a character.
CPlayerCharacter* AsPlayerCharacter(CTask* task);

// Puts the task of character `index` (0..9) into `handle`, owned by it; any other index empties the handle.
// A preview character plays its shots by itself instead of reading the input.
void CreatePlayerCharacter(CSharedHandle<CTask>& handle, int index, bool preview);

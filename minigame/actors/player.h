// The playing character: the base that every one of the ten characters builds on, with the frame routine
// they all follow and the operations they share (end of play, game events, movement and banking, the
// common shot, the speed switch, the spin-out after a hit, the respawn, the sprite quad and the draw), and
// the factory that makes the task of a character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// A row of sprite numbers, each shown for `Hold` frames, ended by -1.
template <int Hold, size_t N>
constexpr std::array<int32_t, N * Hold + 1> PoseRow(const int32_t (&sprites)[N]) {
    std::array<int32_t, N * Hold + 1> row{};
    size_t i = 0;
    for (int32_t s : sprites)
        for (int k = 0; k < Hold; ++k) row[i++] = s;
    row[i] = -1;
    return row;
}

// The animation rows of the five banking poses (level, half left, full left, half right, full right). Every
// character flies level through sprites 0, 1, 0, 2, each for `Level` frames, shows 3 and 6 at the half
// banks and runs 4, 5 (left) and 7, 8 (right) at the full banks, each for `Bank` frames.
template <int Level, int Bank> struct CPoseRows {
    static constexpr auto level = PoseRow<Level>({0, 1, 0, 2});
    static constexpr auto halfLeft = PoseRow<1>({3});
    static constexpr auto fullLeft = PoseRow<Bank>({4, 5});
    static constexpr auto halfRight = PoseRow<1>({6});
    static constexpr auto fullRight = PoseRow<Bank>({7, 8});
    static constexpr const int32_t* rows[5] = {level.data(), halfLeft.data(), fullLeft.data(),
                                               halfRight.data(), fullRight.data()};
};

// What a character draws with and how her preview runs: her 512 × 512 texture, her sprite records and the
// five animation rows by pose; where the preview holds her, its cycle in frames and, for a preview that
// steps through the powers, the frames of each power.
struct CCharacterTables {
    const char* texture;
    const CSpriteCell* sprites;
    int32_t spriteCount;
    const int32_t* const* rows;
    float previewX, previewY;
    int32_t previewFrames;
    int32_t previewLevelFrames;
};

class CPlayerCharacter : public CQuadTask {
  public:
    enum State : int32_t { kStarting = 0, kPlaying, kDown, kRespawning, kPreviewing };
    // Kind 1 at (400, 400), three lives, speed 6; a preview plays its shots by itself instead of reading
    // the input. The tables outlive every character.
    CPlayerCharacter(bool preview, const CCharacterTables& tables);
    ~CPlayerCharacter() override;

    // MoveFrame with the character's own parts; DrawCommon.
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
    // One frame of every character: the end-of-play check, the step of the state machine (nothing in a state
    // of no name), then the position history and the flags.
    void MoveFrame(CGameContext* context);

    const CCharacterTables& Tables() const { return *tables_; }

    // The parts each character supplies.
    // The attack of a play or preview frame.
    virtual void Attack(bool inPreview) = 0;
    // A preview frame after the counter has moved: place the character, choose its power and attack.
    virtual void PreviewStep() = 0;
    // Anything of its own to reset when the character starts.
    virtual void StartCharacter() {}
    // The move and the attack of a play frame: the move by the input, then the attack.
    virtual void MoveAndAttack();

    // Puts the character at a fixed preview position.
    void HoldAt(float px, float py);
    // At the tables' preview position.
    void HoldAtPreview() { HoldAt(tables_->previewX, tables_->previewY); }

  private:
    const CCharacterTables* tables_;
};

// The character behind a task of kind 1, or null when the task is not a character.
CPlayerCharacter* AsPlayerCharacter(CTask* task);

// Puts the task of character `index` (0..9) into `handle`, owned by it; any other index empties the handle.
// A preview character plays its shots by itself instead of reading the input.
void CreatePlayerCharacter(CSharedHandle<CTask>& handle, int index, bool preview);

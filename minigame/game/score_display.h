// The head-up display of play: score, time left, high score, lives, speed and power, the bonus figure and
// the demonstration caption, rebuilt in ASCII glyphs every frame.
#pragma once

#include "minigame/framework/task.h"
#include "minigame/game/sprite_list.h"

class CScoreDisplay : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kShowing };
    CScoreDisplay();
    ~CScoreDisplay() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
    // Puts this frame's text into the list from the game state.
    void Rebuild();

    CSpriteList text;
    int32_t bonusValue = 0;
    int32_t bonusTimer = -1;
    int32_t blinkCounter = 0;
};

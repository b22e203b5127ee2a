// The speech balloon of play: when a cued voice plays, the character's portrait and the cue's line beside
// the player's ship.
#pragma once

#include "minigame/framework/task.h"

class CMessageWindow : public CTask {
  public:
    CMessageWindow();
    ~CMessageWindow() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};

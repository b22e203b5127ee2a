// The overlay over the frozen scene: the pause menu, the option screen and the ranking view (its modes).
// The game loop steps only its Move while it runs and drops it once it has finished; the scene below keeps
// being drawn from the layers as they were.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/game/option_items.h"
#include "minigame/game/sprite_list.h"

class CPauseMenu : public CTask {
  public:
    // The states of Move.
    enum State : int32_t {
        kLoadText = 0,
        kPauseStart = 1,
        kPauseRelease = 2, // waits until the pause key is let go
        kPauseMenu = 3,
        kOptionSetUp = 4,
        kOptionScreen = 5,
        kRankingSetUp = 6,
        kRankingBottomRow = 7,
        kRankingListOpen = 8,
    };
    // What the overlay shows.
    enum Mode : int32_t { kModePause = 0, kModeOption, kModeRanking };
    // The veil over the scene below.
    static constexpr uint32_t kVeilColour = 0xB0000000u;

    // Any mode but kModeOption and kModeRanking gives the pause menu. Enters draw layer 6 at once.
    explicit CPauseMenu(int mode);
    ~CPauseMenu() override;
    void Move(CGameContext* context) override;
    // The veil; then the texts of the pause menu, or the frame and the items of the option screen and the
    // ranking view.
    void Draw(CD3DDevice* device) override;

    int32_t mode = kModePause;
    int32_t blink = 0; // 0..65535
    int32_t cursor = 0;
    bool fromPause = false; // the option screen was opened from the pause menu
    CSpriteList text;
    CSharedHandle<COptionScreen> frame;
    std::vector<CSharedHandle<CMenuItemTask>> items; // in creation order; the selectors are items 10 to 12

  private:
    void Finish();
    void PauseMenu();
    void SetUpOptionScreen();
    void OptionScreen(CGameContext* context);
    void SetUpRankingView();
    void RankingBottomRow();
    void RankingListOpen();
    void MoveFrameAndItems(CGameContext* context);
    void SetCursorOfItems(int value);
    void SetMessageOfItems(int word);
    // 0xA5, the game mode, the character (1..10, else 0) and the level, one byte each from the top.
    int32_t FilterWord() const;
};

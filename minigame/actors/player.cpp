// Stand-in until the ten characters are built: an invisible ship that stays at (400, 500), publishes three
// lives, opens the pause on key 2 and ends the game when the clock runs out.
#include "minigame/game/accessors.h"
#include "minigame/game/game_state.h"
#include "minigame/actors/player.h"

namespace {

class CStandInPlayer : public CTask {
  public:
    void Move(CGameContext*) override {
        CGameState& s = *CGameState::Instance();
        if (state == 0) {
            ResetPlayerHistory(400, 500);
            SetCollisionEnabled(true);
            state = 1;
        }
        x = 400.0f;
        y = 500.0f;
        s.playerPower = 0;
        s.playerLives = 3;
        s.playerSpeedStep = 0;
        PushPlayerHistory(400, 500);
        if (IsKeyPressed(2)) RequestScene(1);
        if (GetTimeLeft() <= 0 && IsCollisionEnabled()) {
            SetCollisionEnabled(false);
            s.hudVisible = false;
            RequestScene(2);
        }
    }
    void Draw(CD3DDevice*) override {}
    bool GetPosition(float out[2]) override {
        out[0] = x;
        out[1] = y;
        return true;
    }
};

} // namespace

void CreatePlayerCharacter(CSharedHandle<CTask>& handle, int index, bool) {
    handle.Release();
    if (index >= 0 && index <= 9) handle = CSharedHandle<CTask>(new CStandInPlayer);
}

// Stand-in until the title scene with its menu and pictures is built: the name in the ASCII font, keys 0
// and 1 start a game, and 1,500 idle frames the demonstration.
#include "minigame/game/accessors.h"
#include "minigame/game/title.h"

CTitleTask::CTitleTask() = default;
CTitleTask::~CTitleTask() = default;

void CTitleTask::Move(CGameContext* context) {
    if (state == 0) {
        text.LoadAsciiTexture(context);
        state = 1;
    }
    if (IsKeyPressed(0) || IsKeyPressed(1)) {
        RequestScene(4);
    } else if (--idleCountdown <= 0) {
        idleCountdown = kIdleFrames;
        RequestScene(5);
    }
    text.Clear();
    text.PutText("Quillrun", 272.0f, 284.0f, 0xFFFFFFFFu, 0xFFC0E0FFu, 1, 0);
    AddTaskToLayer(this, 5);
}

void CTitleTask::Draw(CD3DDevice* device) {
    text.Draw(device);
}

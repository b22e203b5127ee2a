#include "minigame/actors/stage_task.h"

#include "minigame/framework/sound_players.h"
#include "minigame/game/accessors.h"

CStageTask::CStageTask() = default;
CStageTask::~CStageTask() = default;

void CStageTask::Move(CGameContext*) {
    if (state == 0) {
        counter = 0;
        state = 1;
    }
    if (state == 1 && ++counter >= 90) {
        if (CVoicePlayer* voice = GetVoicePlayer()) voice->Play(10, 0);
        SetDialogueCue(5, 10);
        state = 2;
    }
}
void CStageTask::Draw(CD3DDevice*) {}

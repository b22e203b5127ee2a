// Stand-ins until the stage maps, the clouds and the waves are built: the background and the clouds do
// nothing, and the stage task only plays the opening voice with its line after 90 frames.
#include "minigame/framework/sound_players.h"
#include "minigame/game/accessors.h"
#include "minigame/game/stage.h"

CStageBgTask::CStageBgTask(int height) : height(height) {}
CStageBgTask::~CStageBgTask() = default;
void CStageBgTask::Move(CGameContext*) {}
void CStageBgTask::Draw(CD3DDevice*) {}

CCloudLayerTask::CCloudLayerTask() = default;
CCloudLayerTask::~CCloudLayerTask() = default;
void CCloudLayerTask::Move(CGameContext*) {}
void CCloudLayerTask::Draw(CD3DDevice*) {}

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

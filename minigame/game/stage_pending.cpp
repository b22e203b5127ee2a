// Stand-ins until the stage maps and the clouds are built: the background and the clouds do nothing.
#include "minigame/game/stage.h"

CStageBgTask::CStageBgTask(int height) : height(height) {}
CStageBgTask::~CStageBgTask() = default;
void CStageBgTask::Move(CGameContext*) {}
void CStageBgTask::Draw(CD3DDevice*) {}

CCloudLayerTask::CCloudLayerTask() = default;
CCloudLayerTask::~CCloudLayerTask() = default;
void CCloudLayerTask::Move(CGameContext*) {}
void CCloudLayerTask::Draw(CD3DDevice*) {}

// Stand-in until the result screen is built: it waits the longest wait, then asks for the title.
#include "minigame/game/accessors.h"
#include "minigame/game/result_task.h"

CResultTask::CResultTask(int resultKind, int minimumWait, int maximumWait)
    : resultKind(resultKind), minimumWait(minimumWait), maximumWait(maximumWait) {}

CResultTask::~CResultTask() = default;

void CResultTask::Move(CGameContext*) {
    if (state != 0) return;
    if (++countdown < maximumWait) return;
    RequestScene(2);
    state = -999;
    finished = true;
}

void CResultTask::Draw(CD3DDevice*) {}

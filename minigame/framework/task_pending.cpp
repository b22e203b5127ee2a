// The explosion's animation and drawing; replaced by the explosion effect's own Move and Draw.
#include "minigame/framework/task.h"

void CExplosionTask::Move(CGameContext*) {}
void CExplosionTask::Draw(CD3DDevice*) {}

// Mid-boss A's behaviour; replaced by the mid-boss actor's own Move.
#include "minigame/framework/midboss_a.h"

void CMidBossA::Move(CGameContext*) {}

// The scene as a new game finds it, for the test and fuzz programs that link the engine: every reset the
// engine's modules register (engine/shell/services/test_reset.h) run in their order — among them an empty
// display manager at full brightness with the screen's clip, picture folder "grp", every scene record at its
// start value and the main game's mode table cleared — then the random generator at seed 1 and no scripted
// answers for warning boxes. Header-only: testkit itself does not link the engine.
#pragma once

#include "engine/shell/services/test_reset.h"
#include "platform/host/host.h"
#include "platform/system/crand.h"

namespace tk {

inline void ResetScene() {
    SYS_RunTestResets();
    plat::SetCRandState(1);
    plat::host::ClearBoxScript();
}

} // namespace tk

// Start-up state that the title screen reads.
#include "engine/shell/services/state.h"

int32_t TitleSkipOpening = 0;
int32_t FirstRunFlag = 0;

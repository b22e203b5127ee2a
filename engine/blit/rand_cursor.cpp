// Running position of the random draw modes in RandTable.
#include "engine/shell/services/state.h"

uint32_t RandCursor = 0;

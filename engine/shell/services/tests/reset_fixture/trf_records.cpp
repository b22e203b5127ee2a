/*
 * Defines the one variable that the fixture's reset has to clear.
 */
#include "engine/shell/services/tests/reset_fixture/trf.h"

int32_t TrfValue = 0;

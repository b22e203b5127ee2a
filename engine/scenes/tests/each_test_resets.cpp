// Every test of this program starts from the engine's registered resets, whether it has a fixture or not.
#include "testkit/engine/reset_each_test.h"

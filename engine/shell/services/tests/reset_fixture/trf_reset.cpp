/*
 * Gives TrfValue its starting value again, as registered in trf.h.
 */
#include "engine/shell/services/tests/reset_fixture/trf.h"

void TRF_ResetForTests() {
    TrfValue = 0;
}

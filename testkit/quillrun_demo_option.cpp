// The placeholder files of the option screen.
#include "testkit/quillrun_demo.h"
#include "testkit/quillrun_paint.h"

namespace tk {

void AddQrOptionFiles(QrFiles&) {}

} // namespace tk

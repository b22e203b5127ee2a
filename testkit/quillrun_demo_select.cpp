// The placeholder files of character select.
#include "testkit/quillrun_demo.h"
#include "testkit/quillrun_paint.h"

namespace tk {

void AddQrSelectFiles(QrFiles&) {}

} // namespace tk

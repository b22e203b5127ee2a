// The placeholder files of the title.
#include "testkit/quillrun_demo.h"
#include "testkit/quillrun_paint.h"

namespace tk {

void AddQrTitleFiles(QrFiles&) {}

} // namespace tk

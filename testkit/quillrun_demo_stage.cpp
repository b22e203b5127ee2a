// The placeholder files of the stage.
#include "testkit/quillrun_demo.h"
#include "testkit/quillrun_paint.h"

namespace tk {

void AddQrStageFiles(QrFiles&) {}

} // namespace tk

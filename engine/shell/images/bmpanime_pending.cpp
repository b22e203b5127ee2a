// Replaced by the streamed frame files.
#include "engine/shell/images/bmpanime.h"
#include "engine/shell/services/trace.h"

// Until then no slot ever opens, so there is nothing to close.
void IMG_InitBmpAnime() {}
void IMG_CloseAllBmpAnime() {
    APP_Trace("IMG_CloseAllBmpAnime");
}

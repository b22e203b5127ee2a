// Streamed frame files: the 32 stream slots that the streamed-frame links play from.
#pragma once

// Closes every slot (display-manager start-up).
void IMG_InitBmpAnime();
// Closes every slot (display-manager reset).
void IMG_CloseAllBmpAnime();

// The sprite records of the effects texture "tex/msCommon.cz2" (256 × 256) and of character 0's texture
// "tex/msDwessa.cz2" (512 × 512): a source rectangle in texels and the cell the image stands in.
#pragma once

#include "minigame/framework/tables.h"

extern const CSpriteCell MsCommonSprites[22];
extern const CSpriteCell DwessaSprites[15];

// Characters 4 and 5 share one layout on their own 512 × 512 textures ("tex/msLomva.cz2" and
// "tex/msNevu.cz2"): level, banking left and right, and the two faces of the message window (9 and 10).
extern const CSpriteCell LomvaNevuSprites[11];

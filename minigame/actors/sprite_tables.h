// The sprite records of the effects texture "tex/msCommon.cz2" (256 × 256) and of character 0's texture
// "tex/msDwessa.cz2" (512 × 512): a source rectangle in texels and the cell the image stands in.
#pragma once

#include "minigame/framework/tables.h"

extern const CSpriteCell MsCommonSprites[22];
extern const CSpriteCell DwessaSprites[15];
// Character 6's texture "tex/msIrvu.cz2": level, banking, the two faces (9, 10) and the laser (11).
extern const CSpriteCell IrvuSprites[12];
// Character 7's texture "tex/msAmvi.cz2": level, banking, the three flames (9-11) and the two faces (12, 13).
extern const CSpriteCell AmviSprites[14];

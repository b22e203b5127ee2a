// The sprite records of the effects texture "tex/msCommon.cz2" (256 × 256) and of the characters' textures
// "tex/msDwessa.cz2" and the like (512 × 512): a source rectangle in texels and the cell the image stands in.
#pragma once

#include "minigame/framework/tables.h"

extern const CSpriteCell MsCommonSprites[22];
extern const CSpriteCell DwessaSprites[15];
extern const CSpriteCell CavrelSprites[19];
extern const CSpriteCell JorvaSprites[13];

// The sprite records of the effects texture "tex/msCommon.cz2" (256 × 256) and of the characters' textures
// "tex/msDwessa.cz2" and the like (512 × 512): a source rectangle in texels and the cell the image stands in.
#pragma once

#include "minigame/framework/tables.h"

extern const CSpriteCell MsCommonSprites[22];
extern const CSpriteCell DwessaSprites[15];
extern const CSpriteCell CavrelSprites[19];
extern const CSpriteCell JorvaSprites[13];

// Character 2's "tex/msHesmor.cz2": level, banking, the aura and spark in their two strengths, the large
// shot's three sizes, the small shot and the two faces.
extern const CSpriteCell HesmorSprites[19];
// Character 8's "tex/msZelbo.cz2": level, banking, the three looks of the orb and the two faces.
extern const CSpriteCell ZelboSprites[14];
// Character 9's "tex/msEklune.cz2": level, banking, the shot of each level, the four spark colours and the
// two faces.
extern const CSpriteCell EkluneSprites[19];

// Characters 4 and 5 share one layout on their own 512 × 512 textures ("tex/msLomva.cz2" and
// "tex/msNevu.cz2"): level, banking left and right, and the two faces of the message window (9 and 10).
extern const CSpriteCell LomvaNevuSprites[11];

// Character 6's texture "tex/msIrvu.cz2": level, banking, the two faces (9, 10) and the laser (11).
extern const CSpriteCell IrvuSprites[12];
// Character 7's texture "tex/msAmvi.cz2": level, banking, the three flames (9-11) and the two faces (12, 13).
extern const CSpriteCell AmviSprites[14];

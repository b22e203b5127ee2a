// The split every two-image draw shares: the rectangle where both images overlap and the bands where only
// one of them lies.
#pragma once

#include "engine/display/drawparam.h"

// Splits the two-image record p into the overlap (written back into p: destination point 0, width and
// height, both source points and sizes) and four one-image records, each a whole copy of p drawing one
// image with the two-image mode as its draw mode: the level is the progress for a band of the first image
// and 256 - progress for a band of the second (progress above 256 counts as 256); a band of the second image
// carries it in the source fields. Each image's rectangle is first cut to its own image, its draw size
// starting as its source size. A band that is empty has size 0 or below; so has the overlap when the two
// rectangles do not meet.
void DRW_SplitTwoSourceRect(DrawParam* p, DrawParam* top, DrawParam* bottom, DrawParam* left,
                            DrawParam* right);

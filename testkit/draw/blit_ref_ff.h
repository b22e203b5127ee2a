// Reference model of the whole plain 24-bit blitter, for differential tests: the per-pixel rules of
// blit_reference.h with the dispatcher's level rules, Copy's fallbacks and the horizontal waves, one pixel at
// a time with bounds-checked reads and writes.
#pragma once

#include "engine/display/drawparam.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_reference.h"

namespace tk {

// Modes 0-13, 26, 27 and every mode that draws as Copy (10, 17, 21, 47 and above). Blend, Mono and Mesh at
// a level of 256 or more draw as Copy, fill included. Returns false for any other mode.
bool RefDrawFFAll(BmpF& dst, const BmpF& src, const RefBlitFF& p);

// The moving, thinning and wipe modes (14-16, 18-20, 22-25, 28-46). Dissolve and Noise read the random
// sequence from a copy of its cursor (the cursor itself is left alone); Ripple and RingWave read the
// ripple module's field and ring table. Returns false for any other mode.
bool RefDrawFFEffect(BmpF& dst, const BmpF& src, const RefBlitFF& p);

// The sine wave of the horizontal waves: 4096 sin(2 pi k / 256), truncated toward zero.
int RefSine(int k);

// The dispatcher's record for a blit of src onto dst (source size = drawn size; clipKind 0 the screen clip
// box, 1 none, 2 the box).
DrawParam RefParamFF(BmpF& dst, BmpF& src, const RefBlitFF& p);

// Points DrwTables, for the scope, at a table set built once per process; the generator's state is kept.
class ScopedBlitTables {
  public:
    ScopedBlitTables();
    ~ScopedBlitTables();
    ScopedBlitTables(const ScopedBlitTables&) = delete;
    ScopedBlitTables& operator=(const ScopedBlitTables&) = delete;

  private:
    DrawTables* saved_;
};

} // namespace tk

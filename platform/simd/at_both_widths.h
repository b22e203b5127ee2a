// Compiles a file of rows written over a register width W (platform/simd/widths.h) once a width: with
//     #define ORR_WIDTH_ROWS "engine/blit/onto24/over_rows_w.h"
//     #include "platform/simd/at_both_widths.h"
// its functions stand in namespace w16 with W = widths::W16 and in namespace w32 with W = widths::W32 of
// the namespace around the include, each marked ORR_WIDTH_TARGET for its width's instruction set.
// Included once for each such file (no include guard, on purpose).
#if defined(ORR_WIDTHS) && defined(ORR_WIDTH_ROWS)

namespace w16 {
using W = widths::W16;
#define ORR_WIDTH_TARGET __attribute__((target("ssse3")))
#include ORR_WIDTH_ROWS
#undef ORR_WIDTH_TARGET
} // namespace w16

namespace w32 {
using W = widths::W32;
#define ORR_WIDTH_TARGET __attribute__((target("avx2")))
#include ORR_WIDTH_ROWS
#undef ORR_WIDTH_TARGET
} // namespace w32

#endif
#undef ORR_WIDTH_ROWS

// GCC 12 at -O2 and above reads some inlined std::string joins (a text put in front of a string, a short text
// assigned over one or put in place of a longer part) as copies of more than half the address space that may
// overlap, and warns with -Wrestrict; the copies are of the strings' own lengths and never overlap.
// ORR_GCC_RESTRICT_OFF and ORR_GCC_RESTRICT_ON go around the one statement it misreads, so that the warning
// stays on everywhere else (clang has no such warning and would warn about its name).
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define ORR_GCC_RESTRICT_OFF _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define ORR_GCC_RESTRICT_ON _Pragma("GCC diagnostic pop")
#else
#define ORR_GCC_RESTRICT_OFF
#define ORR_GCC_RESTRICT_ON
#endif

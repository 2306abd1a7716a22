#ifndef TOLVAR_STREAMPREFETCH_H
#define TOLVAR_STREAMPREFETCH_H

#include <cstdint>

namespace Tolvar
{

/** How far ahead (in entries: 8 KB) a streaming kernel asks for its data.
 *  A prefetch never faults, beyond the end of an array neither. */
constexpr int32_t streamAhead = 1024;

/** Asks for L lines of 64 bytes from `ahead` entries beyond `p` on into
 *  the first-level cache (the address as a number: it may lie beyond the
 *  array, where a pointer may not point). Plain code, inlined into the
 *  kernels of every instruction set. */
template <int L>
inline void prefetchLines(double const* p, int32_t ahead)
{
#if defined(__GNUC__) || defined(__clang__)
  uintptr_t const at = reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(ahead) * sizeof(double);
  for (int l = 0; l < L; ++l) __builtin_prefetch(reinterpret_cast<void const*>(at + 64u * static_cast<unsigned>(l)), 0, 3);
#else
  (void)p;
  (void)ahead;
#endif
}

} // namespace Tolvar

#endif

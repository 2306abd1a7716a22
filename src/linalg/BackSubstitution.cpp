#include "BackSubstitution.h"

#include <algorithm>

#include "Kernels.h"

namespace Tolvar
{

template <class Triangle>
void backSubstitute(Triangle const& R, double* const* xs, int32_t nb, int32_t k)
{
  KernelTable const& K = Kernels::active();
  // The kernel takes two right-hand sides per sweep over R; the columns'
  // addresses go to it a block at a time.
  constexpr int32_t block = 64;
  double const* cols[block];
  for (int32_t r = 0; r < nb; r += 2)
    for (int32_t t1 = k; t1 >= 1; t1 -= block)
    {
      int32_t const t0 = std::max(1, t1 - block + 1);
      for (int32_t t = t1; t >= t0; --t) cols[t1 - t] = R.colData(t);
      K.backColumns(cols, t0, t1, xs + r, std::min(2, nb - r));
    }
}

template void backSubstitute(UpperTriangularMatrix const&, double* const*, int32_t, int32_t);
template void backSubstitute(TriangularColumns const&, double* const*, int32_t, int32_t);

}  // namespace Tolvar

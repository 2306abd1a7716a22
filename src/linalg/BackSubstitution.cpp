#include "BackSubstitution.h"

#include <algorithm>

#include "Kernels.h"

namespace Tolvar
{

template <class Triangle>
void backSubstitute(Triangle const& R, double* const* xs, int32_t nb, int32_t k)
{
  KernelTable const& K = Kernels::active();
  constexpr int32_t block = 64;
  double const* cols[block];
  double coef[block];
  for (int32_t t0 = (k - 1) / block * block + 1; t0 >= 1; t0 -= block)
  {
    int32_t const t1 = std::min(k, t0 + block - 1);
    for (int32_t r = 0; r < nb; ++r)
    {
      double* const x = xs[r];
      for (int32_t t = t1; t >= t0; --t)
      {
        double const* col = R.colData(t);
        double const v = x[t - 1] / col[t - 1];
        x[t - 1] = v;
        K.axpy(-v, col + (t0 - 1), t - t0, x + (t0 - 1));
        cols[t1 - t] = col;
        coef[t1 - t] = -v;
      }
      if (t0 > 1) K.addColumns(cols, coef, t1 - t0 + 1, 0, t0 - 1, x);
    }
  }
}

template void backSubstitute(UpperTriangularMatrix const&, double* const*, int32_t, int32_t);
template void backSubstitute(TriangularColumns const&, double* const*, int32_t, int32_t);

}  // namespace Tolvar

#include "ForwardSolveCache.h"

#include <algorithm>

namespace Tolvar
{

template <class Triangle>
void ForwardSolveCache::solve(Triangle const& R, int32_t k, double const* b, double* z)
{
  KernelTable const& K = Kernels::active();
  if (solvedWith_ != &K) nbSolved_ = 0;
  solvedWith_ = &K;
  lastB_.resize(static_cast<size_t>(k));
  lastZ_.resize(static_cast<size_t>(k));
  int32_t t = 0;
  while (t < std::min(nbSolved_, k) && lastB_[static_cast<size_t>(t)] == b[t]) ++t;
  for (; t < k; ++t)
  {
    double const* col = R.colData(t + 1);
    lastZ_[static_cast<size_t>(t)] = (b[t] - K.dot(col, lastZ_.data(), t)) / col[t];
    lastB_[static_cast<size_t>(t)] = b[t];
  }
  nbSolved_ = k;
  std::copy(lastZ_.begin(), lastZ_.end(), z);
}

template void ForwardSolveCache::solve(UpperTriangularMatrix const&, int32_t, double const*, double*);
template void ForwardSolveCache::solve(TriangularColumns const&, int32_t, double const*, double*);

}  // namespace Tolvar

/*
 * Forward substitution that resumes at the first entry whose column or right-hand side changed.
 * solve stores b, z and the kernel table; eraseRotated updates them for an erased column, or
 * shortens the valid prefix so that the next solve redoes the rest. Changed columns must be
 * reported through keepFirst, since solve compares b but not R.
 */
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
  if (nbSolved_ == 0) nbRotated_ = 0;
  while (t < std::min(nbSolved_, k) && lastB_[static_cast<size_t>(t)] == b[t]) ++t;
  // Each entry uses all those before it, so one mismatch in b ends the reuse even if later entries
  // agree.
  for (; t < k; ++t)
  {
    double const* col = R.colData(t + 1);
    lastZ_[static_cast<size_t>(t)] = (b[t] - K.dot(col, lastZ_.data(), t)) / col[t];
    lastB_[static_cast<size_t>(t)] = b[t];
  }
  nbSolved_ = k;
  std::copy(lastZ_.begin(), lastZ_.end(), z);
}

bool ForwardSolveCache::eraseRotated(int32_t pos, int32_t k, double const* c, double const* s, double& last)
{
  if (nbRotated_ >= kMaxRotated)
  {
    // An empty prefix makes the next solve start afresh, which also resets nbRotated_.
    keepFirst(0);
    return false;
  }
  if (nbSolved_ < k || solvedWith_ != &Kernels::active())
  {
    keepFirst(pos - 1);
    return false;
  }
  // Gᵀz: entries pos..k, the rotations in order, each on entries l−1 and l.
  std::vector<double>& g = rotated_;
  g.assign(lastZ_.begin(), lastZ_.begin() + k);
  for (int32_t l = pos + 1; l <= k; ++l)
  {
    double const cl = c[l - pos - 1], sl = s[l - pos - 1];
    double const x = g[static_cast<size_t>(l - 2)], y = g[static_cast<size_t>(l - 1)];
    g[static_cast<size_t>(l - 2)] = cl * x + sl * y;
    g[static_cast<size_t>(l - 1)] = cl * y - sl * x;
  }
  last = g[static_cast<size_t>(k - 1)];
  double kept = 0.;
  for (int32_t t = 0; t + 1 < k; ++t) kept += g[static_cast<size_t>(t)] * g[static_cast<size_t>(t)];
  // |z'| at least half of |z|: no more than a bit lost to cancellation.
  if (!(last * last <= 3. * kept))
  {
    keepFirst(pos - 1);
    return false;
  }
  std::copy(g.begin(), g.begin() + (k - 1), lastZ_.begin());
  lastZ_.resize(static_cast<size_t>(k - 1));
  // Dropping b's entry pos lines the rest up with the shifted columns for solve's comparison.
  lastB_.erase(lastB_.begin() + (pos - 1));
  lastB_.resize(static_cast<size_t>(k - 1));
  nbSolved_ = k - 1;
  ++nbRotated_;
  return true;
}

template void ForwardSolveCache::solve(UpperTriangularMatrix const&, int32_t, double const*, double*);
template void ForwardSolveCache::solve(TriangularColumns const&, int32_t, double const*, double*);

}  // namespace Tolvar

#ifndef TOLVAR_FORWARDSOLVECACHE_H
#define TOLVAR_FORWARDSOLVECACHE_H

#include <cstdint>
#include <vector>

#include "Kernels.h"
#include "TriangularColumns.h"
#include "UpperTriangularMatrix.h"

namespace Tolvar
{

/** Forward substitution z = R⁻ᵀb for an upper triangular factor that grows
 *  and loses columns, reusing the previous call: entry t of z depends only
 *  on column t of R, on b_t and on the entries before it, so the leading
 *  entries whose columns and right-hand side are unchanged are kept (the
 *  same bits as a fresh substitution with the same kernels). */
class ForwardSolveCache
{
  public:
    void reserve(size_t room)
    {
      lastB_.reserve(room);
      lastZ_.reserve(room);
    }

    /** Only the first `nbCol` columns of R are unchanged since the last call. */
    void keepFirst(int32_t nbCol) { if (nbCol < nbSolved_) nbSolved_ = nbCol; }

    /** z = R⁻ᵀb over the k leading columns of R (b and z of length k); R an
     *  UpperTriangularMatrix or TriangularColumns. */
    template <class Triangle>
    void solve(Triangle const& R, int32_t k, double const* b, double* z);

  private:
    // The previous call's right-hand side and solution, the number of
    // leading columns of R unchanged since, and the kernels it used.
    std::vector<double> lastB_, lastZ_;
    int32_t nbSolved_ = 0;
    KernelTable const* solvedWith_ = nullptr;
};

}  // namespace Tolvar

#endif

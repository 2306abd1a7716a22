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
 *  same bits as a fresh substitution with the same kernels).
 *
 *  An erasure of column pos by plane rotations, R̃ = G·[R'; 0] (R̃: R less
 *  its column pos), keeps the whole solution: R̃ᵀz = b less its entry pos,
 *  so R'ᵀ(Gᵀz)₁..ₖ₋₁ = that b, and z' = (Gᵀz)₁..ₖ₋₁, O(k) instead of a new
 *  substitution of O(k²). Orthogonal, it loses nothing but where z' is much
 *  shorter than z (the erased column carried most of it: then its entries
 *  are differences of larger ones), and its rounding adds up over
 *  erasures: such a z' is recomputed, and so is every kMaxRotated-th one. */
class ForwardSolveCache
{
  public:
    void reserve(size_t room)
    {
      lastB_.reserve(room);
      lastZ_.reserve(room);
      rotated_.reserve(room);
    }

    /** Only the first `nbCol` columns of R are unchanged since the last call. */
    void keepFirst(int32_t nbCol) { if (nbCol < nbSolved_) nbSolved_ = nbCol; }

    /** The erasure of column pos of the factor of k columns, by the
     *  rotations c, s (rotation l = pos+1..k of rows l−1 and l takes c[l−pos−1],
     *  s[l−pos−1]), as above. Returns whether the solution was kept; then
     *  `last` is the entry k of Gᵀz, the share of the column that left. */
    bool eraseRotated(int32_t pos, int32_t k, double const* c, double const* s, double& last);
    /** The number of leading entries of the previous solution still valid, and it. */
    int32_t nbSolved() const { return nbSolved_; }
    double const* solution() const { return lastZ_.data(); }

    /** Erasures kept in a row before a substitution afresh. */
    static constexpr int32_t kMaxRotated = 32;

    /** z = R⁻ᵀb over the k leading columns of R (b and z of length k); R an
     *  UpperTriangularMatrix or TriangularColumns. */
    template <class Triangle>
    void solve(Triangle const& R, int32_t k, double const* b, double* z);

  private:
    // The previous call's right-hand side and solution, the number of
    // leading columns of R unchanged since, and the kernels it used.
    std::vector<double> lastB_, lastZ_, rotated_;
    int32_t nbSolved_ = 0;
    KernelTable const* solvedWith_ = nullptr;
    int32_t nbRotated_ = 0;  // erasures kept since the last full substitution
};

}  // namespace Tolvar

#endif

#ifndef TOLVAR_GRAMCHOLESKY_H
#define TOLVAR_GRAMCHOLESKY_H

#include <cstdint>
#include <vector>

#include "ForwardSolveCache.h"
#include "Kernels.h"
#include "TriangularColumns.h"

namespace Tolvar
{

/** Cholesky factor R (k × k upper triangular, RᵀR = G) of the Gram matrix
 *  G = XᵀX of k columns that are never stored: a column enters through its
 *  inner products with the present ones, so the factor costs O(k²) memory
 *  whatever the number of rows, and an entry costs what those products
 *  cost (for sparse columns, the nonzeros they touch).
 *
 *  - pushBackCol: with g = Xᵀx and s = xᵀx, the new column of R is
 *    r = R⁻ᵀg above ρ = √(s − |r|²), the distance of x to the span. The
 *    difference cancels as x nears the span: ρ² carries an error of order
 *    ulp·s, so ρ keeps about half the digits a thin QR gives it (whose error
 *    is of order ulp·√s). The caller judges ρ² against s.
 *  - eraseCol: the columns right of the hole each carry one sub-diagonal
 *    entry, removed by a plane rotation of two rows (no column of the data
 *    is touched).
 *  - solveTransposed / solve: the two triangular solves with R. */
class GramCholesky
{
  public:
    TriangularColumns const& R() const { return R_; }
    int32_t nbCol() const { return R_.nbCol(); }
    /** Room for `nbCol` columns, so that appends do not reallocate. */
    void reserve(int32_t nbCol);
    /** Appends the column whose inner products with the present columns are
     *  g[0..k) and whose squared norm is `squares`; returns s − |r|² (the
     *  new diagonal is its square root, or 0 when it is not positive). */
    double pushBackCol(double const* g, double squares);
    /** Sets the last column's diagonal entry: a distance to the span known
     *  more accurately than s − |r|² gives it. */
    void setLastDiagonal(double d) { R_(nbCol(), nbCol()) = d; }
    /** Removes the last `count` columns. */
    void popBackCols(int32_t count);
    /** Removes column pos (1..k); later columns move one place left. The
     *  rotations it made are kept: rotation t (t = 1..k − pos) acted on rows
     *  pos + t − 1 and pos + t, (a, b) ← (c·a + s·b, c·b − s·a). */
    void eraseCol(int32_t pos);
    std::vector<double> const& rotationCos() const { return rotC_; }
    std::vector<double> const& rotationSin() const { return rotS_; }
    /** z = R⁻ᵀb (forward substitution), b and z of k entries; the leading
     *  entries whose column of R and whose b are those of the previous call
     *  are taken from it (the values a full solve gives). */
    void solveTransposed(double const* b, double* z) const;
    /** x ← R₁₁⁻¹x (back substitution) with the leading m × m block of R
     *  (m < 0: all k). */
    void solve(double* x, int32_t m = -1) const;

  private:
    TriangularColumns R_;
    std::vector<double> rotC_, rotS_;
    // R⁻ᵀb of the previous call, reused by the next.
    mutable ForwardSolveCache forward_;
};

} // namespace Tolvar

#endif

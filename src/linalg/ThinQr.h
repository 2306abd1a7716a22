#ifndef TOLVAR_THINQR_H
#define TOLVAR_THINQR_H

#include <vector>

#include "ForwardSolveCache.h"
#include "Kernels.h"
#include "Matrix.h"
#include "OrthogonalComplement.h"
#include "ThreadPool.h"
#include "TriangularColumns.h"
#include "Vector.h"

namespace Tolvar
{

/** Thin QR factorization A = Q·R of an m × k matrix (k ≤ m): Q has the k
 *  orthonormal columns that span A's, R is k × k upper triangular. It is
 *  kept current as columns are appended, removed from the end or erased,
 *  in O(m·k) memory: a wide design with many rows (10⁴ × 10⁵) would need
 *  800 MB for a square Q.
 *
 *  - pushBackCol: classical Gram–Schmidt, w = Qᵀt, v = t − Qw, applied a
 *    second time when the first cancelled most of t; that keeps v
 *    orthogonal to Q to rounding whatever its size; the new diagonal entry
 *    is |v|, the distance of t to the span. Once the columns fill three
 *    quarters of the rows (and until they fill less than half), the
 *    factorization also keeps a basis P of the orthogonal complement of
 *    Q's span (OrthogonalComplement): then w = Qᵀt is one pass over Q and
 *    v = PPᵀt comes from the few columns of P, instead of the two passes
 *    over Q that a column mostly in the span needs after the first.
 *  - eraseCol: the columns right of the hole each carry one sub-diagonal
 *    entry, removed by one rotation of two rows of R and two columns of Q;
 *    the last column of Q then spans nothing of A and goes. R is swept once
 *    column by column, Q once row by row (each entry read and written once);
 *    R's columns are rotated where they lie (TriangularColumns), none moves.
 *  - solveTransposed / solve: the two triangular solves with R.
 *
 *  The O(m·k) loops run on the vector kernels (Kernels) and, given a pool,
 *  on its threads: columns of Q shared for Qᵀv, rows for Q·w and the
 *  rotations, so that every entry is computed in the same order for any
 *  number of threads. */
class ThinQr
{
  public:
    explicit ThinQr(int32_t nbRow = 0);

    TriangularColumns const& R() const { return R_; }
    Matrix const& Q() const { return Q_; }
    int32_t nbRow() const { return nbRow_; }
    int32_t nbCol() const { return R_.nbCol(); }
    /** Room for `nbCol` columns, so that appends do not reallocate. */
    void reserve(int32_t nbCol);
    /** Threads for the O(m·k) loops (null: the calling thread); not owned. */
    void setThreadPool(ThreadPool* pool)
    {
      pool_ = pool;
      complement_.setThreadPool(pool);
    }
    /** Whether the basis of the complement is kept (see above), and it. */
    bool keepsComplement() const { return hasComplement_; }
    OrthogonalComplement const& complement() const { return complement_; }

    /** Appends t (rows 1..m) as the last column; at most m columns. */
    void pushBackCol(Vector const& t);
    /** Removes the last `count` columns. */
    void popBackCols(int32_t count);
    /** Removes column pos (1..k); later columns move one place left. */
    void eraseCol(int32_t pos);
    /** Appends a row that is zero in every column: the factorization of A
     *  with a zero row below it (Q gains a zero row, R is unchanged). The
     *  storage grows geometrically, so appends cost O(m·k) amortized. Used
     *  for designs augmented by a row per entering column. */
    void appendRow();

    /** z = R⁻ᵀb (forward substitution), b and z of k entries. The leading
     *  entries whose column of R and whose b are those of the previous call
     *  are taken from it unchanged (the same values a full solve gives):
     *  after an append only the last entry is new. An erasure rotates the
     *  previous solution into that of the new factor (ForwardSolveCache),
     *  O(k), instead of solving again from the erased column on. */
    void solveTransposed(double const* b, double* z) const;
    /** x ← R₁₁⁻¹x (back substitution) with the leading m × m block of R
     *  (the factor of the first m columns; m < 0: all k), x of m entries.
     *  With a tracked y, a solve with all k columns also solves R⁻¹(Qᵀy) in
     *  the same sweep over R (the least-squares fit on the columns, asked
     *  for at every step besides the direction) and keeps it until the
     *  factor changes: a later solve of x = Qᵀy takes it, the same bits. */
    void solve(double* x, int32_t m = -1) const;

    /** Keeps Qᵀy current for `y` (its rows the first of Q's, the others
     *  taken as zero; it must outlive the factorization's use of it) as
     *  columns come and go: an append adds one
     *  dot product, an erasure rotates the entries as it rotates the columns
     *  of Q, instead of a pass over Q at every read. */
    void trackProjection(Vector const& y);
    /** The tracked vector (null when none). */
    Vector const* tracked() const { return tracked_; }
    /** Qᵀy for the tracked y, k entries. */
    double const* projection() const { return projection_.data(); }
    /** out = Q·coef (coef of k entries, out of m). Each row is summed over
     *  the columns in order, so when the leading coefficients are those of
     *  the previous call and their columns have not changed since (columns
     *  were only appended), the previous sum goes on with the new columns:
     *  O(m) instead of O(m·k) after an append, the same bits. When the
     *  previous call combined the forward substitution's z, an erasure
     *  takes both along (z rotated, see eraseCol): a call with the new z is
     *  O(m) too. */
    void combine(double const* coef, double* out);

  private:
    /** proj_ = Qᵀv over the first k columns of Q, then w(1..k) += proj_. */
    void project(double const* v, double* w, int32_t k);
    /** v −= Q·proj_; with `reproject`, also partial_ = the row blocks'
     *  parts of Qᵀv for the new v, each block right after it has changed
     *  (while it is in cache): the second Gram–Schmidt pass then starts
     *  without a sweep of its own over Q. */
    void subtract(double* v, int32_t k, bool reproject);
    /** proj_ = Qᵀv from partial_ (the blocks summed in order), w += proj_. */
    void reprojected(double* w, int32_t k);
    /** Appends t by way of the complement (w = Qᵀt, then v from P). */
    void pushBackColFromComplement(Vector const& t);
    /** The complement is kept from three quarters of the rows down to half. */
    void startComplement();
    void endComplementBelowHalf();
    /** Rows per block of the fused pass for k columns (0: not fused). */
    int32_t fusedRows(int32_t k) const;
    /** colPtr_[0..k) ← the first k columns of Q. */
    void gatherCols(int32_t k);
    /** The rotations of eraseCol(pos) on R's columns pos+1..k, each left
     *  in place one row shorter; rot*_[0..k−pos) take them. */
    void rotateR(int32_t pos);
    /** Room for at least `nbRow` rows in Q and for as many columns in R. */
    void growRows(int32_t nbRow);
    /** The back substitution of solve() on the right-hand sides xs[0..nb)
     *  together, block of columns by block (each block read once from
     *  memory for all of them); each gets the operations of a single solve. */
    void solveBlocks(double* const* xs, int32_t nb, int32_t k) const;
    /** The columns and coefficients changed: combine() and solve() start afresh. */
    void forget()
    {
      nbCombined_ = 0;
      projectionSolved_ = false;
    }

    int32_t nbRow_;
    // Q_ may have room for more rows than nbRow_ (those rows are zero).
    int32_t reservedCols_ = 0;
    Matrix Q_;
    TriangularColumns R_;
    ThreadPool* pool_ = nullptr;
    // The complement's basis while hasComplement_; never once rows have
    // been appended (its rows would have to follow).
    OrthogonalComplement complement_;
    bool hasComplement_ = false;
    bool rowsAppended_ = false;
    std::vector<double*> colPtr_;
    std::vector<double> proj_;
    std::vector<double> partial_;
    std::vector<double> rotC_, rotS_;
    Vector const* tracked_ = nullptr;
    std::vector<double> projection_;
    std::vector<double*> rowPtr_;   // the entries of projection_ an erasure rotates
    mutable ForwardSolveCache forward_;
    // combine(): the coefficients and result of the previous call, valid for
    // its first nbCombined_ columns (0: none), and the kernels it used.
    std::vector<double> lastCoef_, lastOut_;
    int32_t nbCombined_ = 0;
    KernelTable const* combinedWith_ = nullptr;
    // solve(): R⁻¹(Qᵀy) of the tracked y for the current factor, when
    // projectionSolved_, and the kernels it used.
    mutable std::vector<double> solvedProjection_;
    mutable bool projectionSolved_ = false;
    mutable KernelTable const* projectionWith_ = nullptr;
};

} // namespace Tolvar

#endif

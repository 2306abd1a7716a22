#ifndef TOLVAR_THINQR_H
#define TOLVAR_THINQR_H

#include "Matrix.h"
#include "UpperTriangularMatrix.h"
#include "Vector.h"

namespace Tolvar
{

/** Thin QR factorization A = Q·R of an m × k matrix (k ≤ m): Q has the k
 *  orthonormal columns that span A's, R is k × k upper triangular. It is
 *  kept current as columns are appended, removed from the end or erased,
 *  in O(m·k) memory: a wide design with many rows (10⁴ × 10⁵) would need
 *  800 MB for a square Q.
 *
 *  - pushBackCol: classical Gram–Schmidt applied twice, w = Qᵀt,
 *    v = t − Qw, which keeps v orthogonal to Q to rounding whatever its
 *    size; the new diagonal entry is |v|, the distance of t to the span.
 *  - eraseCol: the columns right of the hole each carry one sub-diagonal
 *    entry, removed by one rotation of two rows of R and two columns of Q;
 *    the last column of Q then spans nothing of A and goes. */
class ThinQr
{
  public:
    explicit ThinQr(int32_t nbRow = 0);

    UpperTriangularMatrix const& R() const { return R_; }
    Matrix const& Q() const { return Q_; }
    int32_t nbRow() const { return nbRow_; }
    int32_t nbCol() const { return R_.nbCol(); }
    /** Room for `nbCol` columns, so that appends do not reallocate. */
    void reserve(int32_t nbCol);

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

  private:
    void rotateCols(int32_t p, int32_t q, double c, double s);
    void rotateRows(int32_t p, int32_t q, int32_t firstCol, int32_t lastCol, double c, double s);
    /** w(1..k) += Qᵀv and v −= Q·(Qᵀv) over the first k columns of Q. */
    void orthogonalize(double* v, double* w, int32_t k);
    /** Room for at least `nbRow` rows in Q and for as many columns in R. */
    void growRows(int32_t nbRow);

    int32_t nbRow_;
    // Q_ has room for more rows than nbRow_ (those rows are zero); R_ keeps
    // full columns up to that many.
    int32_t reservedCols_ = 0;
    Matrix Q_;
    UpperTriangularMatrix R_;
    Vector work_;
};

} // namespace Tolvar

#endif

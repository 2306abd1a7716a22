#ifndef TOLVAR_QR_H
#define TOLVAR_QR_H

#include "Matrix.h"
#include "UpperTriangularMatrix.h"
#include "Vector.h"

namespace Tolvar
{

/** QR factorization A = Q·R of an m-by-n matrix, kept current while columns
 *  are appended, removed, erased or inserted, without factoring again.
 *
 *  After construction Q is held in Householder form: column i of Q_ stores
 *  reflector H_i = I + β_i v_i v_iᵀ, with β_i at Q_(i, i) and the tail of v_i
 *  (whose entry i is an implicit 1) below it; Q = H_1 ⋯ H_k, k = min(n, m).
 *  The first update other than popBackCols forms the explicit m-by-m Q, which
 *  every later update keeps current by Givens rotations:
 *   - pushBackCol: u = Qᵀ T, then rotations from the bottom fold u(n'+1..m)
 *     into u(n'), the new diagonal entry;
 *   - eraseCol: the columns right of the hole each carry one sub-diagonal
 *     entry, removed by one rotation of two rows of R (and two columns of Q).
 *  Every check is made before anything changes: an object that raised is
 *  left as it was. */
class Qr
{
  public:
    /** Factorizes a deep copy of A (A is not changed). */
    explicit Qr(Matrix const& A);
    Qr(Qr const&) = default;
    Qr& operator=(Qr const&) = default;
    virtual ~Qr() {}

    UpperTriangularMatrix const& R() const { return R_; }
    /** Q_ in its current form (Householder form unless isQExplicit()). */
    Matrix const& Q() const { return Q_; }
    int32_t nbColR() const { return nbColR_; }
    int32_t nbColQ() const { return nbColQ_; }
    int32_t nbRow() const { return nbRow_; }
    bool isQExplicit() const { return isQExplicit_; }

    /** Makes Q explicit (does nothing when it already is). */
    void computeQ();
    /** Appends T (rows 1..m) as column n + 1. */
    void pushBackCol(Vector const& T);
    /** Removes the last `count` columns; Q is not touched. */
    void popBackCols(int32_t count);
    /** Removes column pos (1..n); later columns move one place left. */
    void eraseCol(int32_t pos);
    /** Inserts T before column pos (1..n); columns pos..n move one place right. */
    void insertCol(Vector const& T, int32_t pos);

    /** Plane rotation: returns r and sets c, s with c·x + s·y = r and
     *  c·y − s·x = 0; r = sqrt(x² + y²) computed without forming x² + y². */
    static double givens(double x, double y, double& c, double& s);

  private:
    void factorize();
    /** In place on x[0..len): leaves β in x[0] and the scaled tail of v behind
     *  it, and returns d, the entry the reflection maps the segment onto. */
    static double householderVector(double* x, int32_t len);
    void rotateCols(int32_t p, int32_t q, double c, double s);
    void rotateRows(int32_t p, int32_t q, int32_t firstCol, int32_t lastCol, double c, double s);
    /** work_ = Qᵀ T (Q explicit). */
    void applyQt(Vector const& T);
    void checkColumn(Vector const& T, char const* op, std::string const& args) const;

    Matrix Q_;
    UpperTriangularMatrix R_;
    int32_t nbColR_;
    int32_t nbColQ_;
    int32_t nbRow_;
    bool isQExplicit_;
    Vector work_;  // Qᵀ·T of the current update, reused between updates
};

} // namespace Tolvar

#endif

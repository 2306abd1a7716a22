#ifndef TOLVAR_ACTIVEFACTOR_H
#define TOLVAR_ACTIVEFACTOR_H

#include <cstdint>
#include <vector>

#include "../linalg/Design.h"
#include "../linalg/GramCholesky.h"
#include "../linalg/List1D.h"
#include "../linalg/ThinQr.h"
#include "../linalg/UpperTriangularMatrix.h"
#include "../linalg/Vector.h"

namespace Tolvar
{

/** The triangular factor R of the active columns Xₐ (RᵀR = XₐᵀXₐ) that the
 *  solver's directions are read from, kept one of two ways:
 *
 *  - a thin QR, Xₐ = QR, in O(rows·k) memory: the accurate route, and the
 *    one that also gives the orthonormal Q (u = A·Q·R⁻ᵀσ, least squares on
 *    Qᵀy);
 *  - the Cholesky factor of the Gram matrix XₐᵀXₐ (GramCholesky), its
 *    entries the inner products of the design's columns: for a sparse
 *    design they cost the nonzeros of the active columns, not rows × k,
 *    and the factor takes O(k²) memory. There is no Q: u = Xₐw is summed
 *    from the columns themselves.
 *
 *  The Gram route squares the condition of the active columns: a column
 *  whose distance ρ to their span is a small share of its norm gets ρ from
 *  a difference that has cancelled (half its digits), and the solves with
 *  R amplify rounding by the square of their conditioning. So an entrant
 *  with ρ² below kGramGuard of its squared norm gets its distance from its
 *  least-squares residual instead, v = t − Xₐc with c from the seminormal
 *  equations and one step of refinement (accurate, the active columns
 *  being well conditioned): a column the caller then finds colinear is set
 *  aside without leaving the Gram route, one it keeps (keepLastCol) moves
 *  the factor to the thin QR for the rest of the fit, the QR rebuilt from
 *  the active columns (in their order, so positions do not change).
 *
 *  Columns each far from the span of the others can still be
 *  ill-conditioned together (as they come to fill the space of the rows).
 *  So the Gram route also keeps an estimate of the smallest singular value
 *  of the active columns scaled to unit norm (Bischof's incremental
 *  condition estimator: a unit vector x kept with |xᵀR̃| small, R̃ = R·D⁻¹,
 *  D the columns' norms, updated in O(k) per append as the best combination
 *  of the previous x and the new unit vector) and leaves it when that
 *  estimate falls below kConditionGuard: the Gram route's rounding, of
 *  order ulp/σ² where the thin QR's is of order ulp/σ, amplified by the
 *  path's own sensitivity, otherwise shows beyond 1e-10 in the values of
 *  wide paths that end near full rank. An erasure
 *  restarts the estimate over the factor (O(k²), as the erasure's
 *  rotations cost). */
class ActiveFactor
{
  public:
    ActiveFactor() {}
    /** The factor of no columns of `design` (whose columns it reads and
     *  which must outlive it), with `nbRow` rows; on the Gram route when
     *  `gram`. */
    ActiveFactor(Design const& design, int32_t nbRow, bool gram);

    /** Whether the factor is (still) the Gram route's. */
    bool onGram() const { return gram_; }
    /** Entry (i, j) of R. */
    double entryOfR(int32_t i, int32_t j) const { return gram_ ? cholesky_.R()(i, j) : qr_.R()(i, j); }
    /** The thin QR (empty of columns on the Gram route). */
    ThinQr const& thinQr() const { return qr_; }
    int32_t nbRow() const { return qr_.nbRow(); }
    int32_t nbCol() const { return gram_ ? cholesky_.nbCol() : qr_.nbCol(); }
    void reserve(int32_t nbCol);
    void setThreadPool(ThreadPool* pool) { qr_.setThreadPool(pool); }
    /** Keeps Qᵀy current for `y` (which must outlive the factor's use of
     *  it), Q = XₐR⁻¹ (see ThinQr): on the Gram route Qᵀy = R⁻ᵀ(Xₐᵀy), an
     *  append adds the next entry of that forward substitution and an
     *  erasure rotates the entries as it rotates the rows of R. */
    void trackProjection(Vector const& y);
    /** z = the first m entries of Qᵀy (y tracked or not; on the thin QR
     *  route y may have fewer rows than the factor, the others zero). */
    void projectOnto(Vector const& y, int32_t m, double* z) const;
    /** Thin QR route only (see ThinQr). */
    void appendRow() { qr_.appendRow(); }
    void combine(double const* coef, double* out) { qr_.combine(coef, out); }

    /** Appends column j of the design, whose centred values are `t`; on the
     *  thin QR route any column t (j is then not read). */
    void pushBackCol(Vector const& t, int32_t j = 0);
    /** After an append on the Gram route whose distance to the span came
     *  from the residual (see below): the caller keeps the column, so the
     *  factor moves to the thin QR. Otherwise nothing; every other change
     *  of the factor does the same first. */
    void keepLastCol();
    void popBackCols(int32_t count);
    void eraseCol(int32_t pos);
    void solveTransposed(double const* b, double* z) const;
    void solve(double* x, int32_t m = -1) const;

    /** An entrant whose squared distance to the span is below this share of
     *  its squared norm leaves the Gram route (see above): there ρ keeps at
     *  least ten of its sixteen digits. */
    static constexpr double kGramGuard = 1e-4;
    /** The smallest singular value of the unit-norm active columns below
     *  which the Gram route ends (see above). */
    static constexpr double kConditionGuard = 0.1;
    /** The current estimate of that value (Gram route; 1 with no column). */
    double conditionEstimate() const;

  private:
    /** The thin QR of the active columns, in order; the Gram route ends. */
    void leaveGram();
    /** The distance of t, the factor's last column (not yet judged), to the
     *  span of the others, from its least-squares residual. */
    double residualDistance(Vector const& t);
    /** The first k columns of the Gram route, as a list. */
    List1D<int32_t> const& activeColumns(int32_t k);
    /** The condition estimator's step for the last column of the factor. */
    void estimateAppend();
    /** Its step for column j, the estimate of columns 1..j−1 at hand. */
    void estimateColumn(int32_t j);
    /** The condition estimator run afresh over the columns of the factor. */
    void estimateAgain();

    Design const* design_ = nullptr;
    bool gram_ = false;
    int32_t reserved_ = 0;
    ThinQr qr_;
    GramCholesky cholesky_;
    List1D<int32_t> columns_;       // the design's columns of the Gram route, in order
    std::vector<double> products_;  // their inner products with an entrant
    Vector const* tracked_ = nullptr;  // the Gram route's tracked y, and R⁻ᵀ(Xₐᵀy)
    std::vector<double> projection_;
    // A last column too close to the span, its distance from the residual,
    // waiting to be kept or set aside; and the residual's work vectors.
    bool pending_ = false;
    Vector coef_, residual_, combined_;
    List1D<int32_t> leading_;
    // The condition estimator: the norms of the columns, in order, x and R̃ᵀx.
    std::vector<double> colNorm_;
    std::vector<double> estimateX_, estimateT_;
};

} // namespace Tolvar

#endif

#ifndef TOLVAR_ACTIVELEASTSQUARES_H
#define TOLVAR_ACTIVELEASTSQUARES_H

#include <cstdint>
#include <vector>

#include "../linalg/ThinQr.h"
#include "ActiveFactor.h"
#include "../linalg/Vector.h"

namespace Tolvar
{

/** The least-squares coefficients on the active set of every step of a
 *  path: the relaxed fits, read from the solver's own factor.
 *
 *  With the active columns factored as Xₐ = QR, the least-squares fit of y
 *  on the first m of them is b = R₁₁⁻¹(Q₁ᵀy), Q₁ the first m columns of Q and
 *  R₁₁ the leading m × m block of R (the factor of the first m columns).
 *  The factorization keeps Qᵀy current when it tracks y (Lars asks it to),
 *  so that a step costs one back substitution, O(m²); otherwise one pass
 *  over m columns of Q comes first, O(rows·m). The values of all steps are kept one after the other, step 1
 *  first, each in the order of that step's coefficient list.
 *
 *  Between two breakpoints the active set is that of the step's run: the
 *  later breakpoint's, unless a variable leaves there, when it is the
 *  earlier breakpoint's list with the step's entrant appended. For those
 *  steps the fit on that set is kept too (dropValues, in step order). */
class ActiveLeastSquares
{
  public:
    /** Room for `nbValue` values (more are appended as needed) and for
     *  factors of up to `nbCol` columns. */
    void reserve(size_t nbValue, int32_t nbCol);
    /** Appends the coefficients of y on the first m columns of `qr`; y
     *  may have fewer rows than the factor (the others count as zero). */
    void record(ActiveFactor const& qr, int32_t m, Vector const& y) { solve(qr, m, y, values_); }
    /** Appends the coefficients of y on all columns of `qr`, before a drop. */
    void recordBeforeDrop(ActiveFactor const& qr, Vector const& y) { solve(qr, qr.nbCol(), y, dropValues_); }
    /** Appends `factor` times the squared Frobenius norm of the first
     *  `rows` rows of the first m columns of Q: for the factor of an
     *  augmented design [X; √λ₂·I] whose design has `rows` rows, the trace
     *  of the ridge hat matrix X(XᵀX + λ₂I)⁻¹Xᵀ of those columns times
     *  `factor` (1 + λ₂: that of the elastic-net estimate). */
    void recordHatTrace(ThinQr const& qr, int32_t m, int32_t rows, double factor);
    /** The same for ridge penalties λ_k of their own, [X; diag(√λ_k)], and
     *  estimates f_k·b_k: the trace of Xₐ F (XₐᵀXₐ + Λ)⁻¹Xₐᵀ is
     *  Σ_k f_k·(1 − ‖row rowOf[k] of Q‖²), since the augmented rows of Q
     *  are those of √Λ R⁻¹ and (XᵀX + Λ)⁻¹XᵀX = I − (RᵀR)⁻¹Λ. */
    void recordHatTrace(ThinQr const& qr, int32_t m, std::vector<int32_t> const& rowOf,
                        std::vector<double> const& factors);
    std::vector<double> const& hatTraces() const { return traces_; }
    /** Every value times `factor`: a change of units. */
    void scale(double factor);
    std::vector<double> const& values() const { return values_; }
    std::vector<double> const& dropValues() const { return dropValues_; }

  private:
    void solve(ActiveFactor const& qr, int32_t m, Vector const& y, std::vector<double>& out);

    std::vector<double> values_;
    std::vector<double> dropValues_;
    std::vector<double> traces_;
    Vector z_;
};

} // namespace Tolvar

#endif

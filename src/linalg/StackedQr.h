#ifndef TOLVAR_STACKEDQR_H
#define TOLVAR_STACKEDQR_H

#include <algorithm>
#include <vector>

namespace Tolvar
{

/** Householder QR of an upper triangular matrix with rows stacked below it:
 *
 *      [A; B] = Q·[R; 0],   A n × n upper triangular, B m × n,
 *
 *  done in place, R written over A. B may have structure that is kept and
 *  exploited: its first m − l rows are full and its last l rows (l ≤ min(m, n))
 *  upper trapezoidal, row m − l + i (from 0) zero in columns before i. With
 *  l = 0 the stack is a triangle over a block of rows (one step of a
 *  sequential row compression, 2mn² flops, as the QR of the block alone);
 *  with l = m = n two triangles are merged (2n³/3 flops, a fifth of the QR of
 *  the dense 2n × n stack); with one full row over a triangle (m = n + 1,
 *  l = n) two triangles and a mean-shift row.
 *
 *  Column j's reflector H_j = I − τ_j·v_j·v_jᵀ has v_j = 1 in row j of A and
 *  v_B,j (written over column j of B) in the rows of B where column j may be
 *  nonzero, and nothing elsewhere: A's rows never mix with each other, which
 *  is what makes the structure survive. Signs and scaling are those of
 *  LAPACK's dlarfg, β = −sign(α)·‖(α, x)‖, so that α − β never cancels, and
 *  |v_B| ≤ 1 keeps every product within the range of the data.
 *
 *  The columns are taken in panels, each factored recursively (its halves,
 *  the left one's reflectors applied to the right one as a block), its
 *  reflectors gathered as I − V·T·Vᵀ and applied to the columns to the right
 *  by matrix products, as LAPACK's dgeqrt3 and dtpqrt do: nearly all the
 *  work is in BLAS level 3. Q is not kept: on return B holds the reflectors, nothing the
 *  caller needs. The workspaces grow on first use and are reused, so one
 *  object per thread allocates nothing after its first stack of a size. */
class StackedQr
{
  public:
    /** Triangularizes [A; B] (leading dimensions lda ≥ n, ldb ≥ m). */
    void run(int n, double* A, int lda, int m, double* B, int ldb, int l);

  private:
    /** Rows of B in which column j (from 0) may be nonzero; never decreasing in j. */
    int rowsOf(int j) const { return std::min(m_, m_ - l_ + j + 1); }
    /** Column j's reflector: A(j, j) ← β, B's column j ← v_B; τ. */
    void reflect(int j, double& tau);
    /** Columns j0..j1 − 1 factored, their T (leading dimension nb_) at T. */
    void panel(int j0, int j1, double* T);

    std::vector<double> T_;
    std::vector<double> W_;
    int n_ = 0, m_ = 0, l_ = 0, nb_ = 0, lda_ = 0, ldb_ = 0;
    double* A_ = nullptr;
    double* B_ = nullptr;
};

} // namespace Tolvar

#endif

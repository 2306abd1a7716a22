#include "StackedQr.h"

#include <algorithm>
#include <cmath>

#include "Blas.h"

namespace Tolvar
{

namespace
{
// Panel width: wide enough for the products to run at matrix-product speed,
// narrow enough that the column-by-column work inside a panel stays small.
int const kPanel = 32;
} // namespace

void StackedQr::run(int n, double* A, int lda, int m, double* B, int ldb, int l)
{
  if (n <= 0 || m <= 0) return;
  l = std::max(0, std::min({l, m, n}));
  // Rows of B in which column j (from 0) may be nonzero; never decreasing in j.
  auto rowsOf = [m, l](int j) { return std::min(m, m - l + j + 1); };
  int const nb = std::min(kPanel, n);
  if (T_.size() < static_cast<size_t>(nb) * nb) T_.resize(static_cast<size_t>(nb) * nb);
  size_t const wSize = static_cast<size_t>(nb) * static_cast<size_t>(std::max(n, 1));
  if (W_.size() < wSize) W_.resize(wSize);
  double* const T = T_.data();
  double* const W = W_.data();
  int const one = 1;
  double const dOne = 1., dZero = 0., dMinusOne = -1.;

  for (int j0 = 0; j0 < n; j0 += nb)
  {
    int const j1 = std::min(n, j0 + nb);
    int const width = j1 - j0;
    std::fill(T, T + static_cast<size_t>(nb) * nb, 0.);

    // The panel, column by column.
    for (int j = j0; j < j1; ++j)
    {
      int const mj = rowsOf(j);
      double* const v = B + static_cast<std::ptrdiff_t>(j) * ldb;
      double const xnorm = dnrm2_(&mj, v, &one);
      double tau = 0.;
      if (xnorm != 0.)
      {
        double& alpha = A[j + static_cast<std::ptrdiff_t>(j) * lda];
        double const beta = -std::copysign(std::hypot(alpha, xnorm), alpha);
        tau = (beta - alpha) / beta;
        double const inverse = 1. / (alpha - beta);
        for (int i = 0; i < mj; ++i) v[i] *= inverse;
        alpha = beta;
        // Columns j + 1 .. j1 − 1 of the panel: w = A(j, k) + v_Bᵀ·B(:, k),
        // then A(j, k) −= τ·w and B(:, k) −= τ·v_B·w.
        int const nk = j1 - j - 1;
        if (nk > 0)
        {
          for (int k = 0; k < nk; ++k) W[k] = A[j + static_cast<std::ptrdiff_t>(j + 1 + k) * lda];
          double* const right = B + static_cast<std::ptrdiff_t>(j + 1) * ldb;
          dgemv_("T", &mj, &nk, &dOne, right, &ldb, v, &one, &dOne, W, &one, 1);
          for (int k = 0; k < nk; ++k) A[j + static_cast<std::ptrdiff_t>(j + 1 + k) * lda] -= tau * W[k];
          double const minusTau = -tau;
          dger_(&mj, &nk, &minusTau, v, &one, W, &one, right, &ldb);
        }
      }
      // T of the panel's reflectors so far, forward and column-wise (as
      // dlarft): T(0:i, i) = −τ_i·T(0:i, 0:i)·V_B(:, 0:i)ᵀ·v_i. A's part of
      // V is the identity, orthogonal across columns, so only B's part counts.
      int const i = j - j0;
      T[i + i * nb] = tau;
      if (i > 0 && tau != 0.)
      {
        double const minusTau = -tau;
        double* const column = T + i * nb;
        double const* const panel = B + static_cast<std::ptrdiff_t>(j0) * ldb;
        dgemv_("T", &mj, &i, &minusTau, panel, &ldb, v, &one, &dZero, column, &one, 1);
        dtrmv_("U", "N", "N", &i, T, &nb, column, &one, 1, 1, 1);
      }
    }

    // The columns to the right: C ← (I − V·T·Vᵀ)ᵀ·C with C = [A(j0:j1, right); B(0:mb, right)].
    int const nt = n - j1;
    if (nt <= 0) continue;
    int const mb = rowsOf(j1 - 1);
    double* const panelB = B + static_cast<std::ptrdiff_t>(j0) * ldb;
    double* const rightB = B + static_cast<std::ptrdiff_t>(j1) * ldb;
    for (int k = 0; k < nt; ++k)
      for (int r = 0; r < width; ++r)
        W[r + static_cast<std::ptrdiff_t>(k) * width] = A[(j0 + r) + static_cast<std::ptrdiff_t>(j1 + k) * lda];
    dgemm_("T", "N", &width, &nt, &mb, &dOne, panelB, &ldb, rightB, &ldb, &dOne, W, &width, 1, 1);
    dtrmm_("L", "U", "T", "N", &width, &nt, &dOne, T, &nb, W, &width, 1, 1, 1, 1);
    for (int k = 0; k < nt; ++k)
      for (int r = 0; r < width; ++r)
        A[(j0 + r) + static_cast<std::ptrdiff_t>(j1 + k) * lda] -= W[r + static_cast<std::ptrdiff_t>(k) * width];
    dgemm_("N", "N", &mb, &nt, &width, &dMinusOne, panelB, &ldb, W, &width, &dOne, rightB, &ldb, 1, 1);
  }
}

} // namespace Tolvar

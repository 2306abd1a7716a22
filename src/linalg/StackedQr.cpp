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
int const kPanel = 64;
} // namespace

void StackedQr::run(int n, double* A, int lda, int m, double* B, int ldb, int l)
{
  if (n <= 0 || m <= 0) return;
  n_ = n;
  m_ = m;
  l_ = std::max(0, std::min({l, m, n}));
  A_ = A;
  lda_ = lda;
  B_ = B;
  ldb_ = ldb;
  int const nb = std::min(kPanel, n);
  nb_ = nb;
  if (T_.size() < static_cast<size_t>(nb) * nb) T_.resize(static_cast<size_t>(nb) * nb);
  size_t const wSize = static_cast<size_t>(nb) * static_cast<size_t>(std::max(n, 1));
  if (W_.size() < wSize) W_.resize(wSize);
  double const dOne = 1., dMinusOne = -1.;

  for (int j0 = 0; j0 < n; j0 += nb)
  {
    int const j1 = std::min(n, j0 + nb);
    int const width = j1 - j0;
    panel(j0, j1, T_.data());

    // The columns to the right: C ← (I − V·T·Vᵀ)ᵀ·C with C = [A(j0:j1, right); B(0:mb, right)].
    int const nt = n - j1;
    if (nt <= 0) continue;
    int const mb = rowsOf(j1 - 1);
    double* const panelB = B + static_cast<std::ptrdiff_t>(j0) * ldb;
    double* const rightB = B + static_cast<std::ptrdiff_t>(j1) * ldb;
    double* const W = W_.data();
    for (int k = 0; k < nt; ++k)
      for (int r = 0; r < width; ++r)
        W[r + static_cast<std::ptrdiff_t>(k) * width] = A[(j0 + r) + static_cast<std::ptrdiff_t>(j1 + k) * lda];
    dgemm_("T", "N", &width, &nt, &mb, &dOne, panelB, &ldb, rightB, &ldb, &dOne, W, &width, 1, 1);
    dtrmm_("L", "U", "T", "N", &width, &nt, &dOne, T_.data(), &nb, W, &width, 1, 1, 1, 1);
    for (int k = 0; k < nt; ++k)
      for (int r = 0; r < width; ++r)
        A[(j0 + r) + static_cast<std::ptrdiff_t>(j1 + k) * lda] -= W[r + static_cast<std::ptrdiff_t>(k) * width];
    dgemm_("N", "N", &mb, &nt, &width, &dMinusOne, panelB, &ldb, W, &width, &dOne, rightB, &ldb, 1, 1);
  }
}

void StackedQr::reflect(int j, double& tau)
{
  int const one = 1;
  int const mj = rowsOf(j);
  double* const v = B_ + static_cast<std::ptrdiff_t>(j) * ldb_;
  double const xnorm = dnrm2_(&mj, v, &one);
  tau = 0.;
  if (xnorm == 0.) return;  // H_j = I
  double& alpha = A_[j + static_cast<std::ptrdiff_t>(j) * lda_];
  double const beta = -std::copysign(std::hypot(alpha, xnorm), alpha);
  tau = (beta - alpha) / beta;
  double const inverse = 1. / (alpha - beta);
  for (int i = 0; i < mj; ++i) v[i] *= inverse;
  alpha = beta;
}

void StackedQr::panel(int j0, int j1, double* T)
{
  // Recursively, as LAPACK's dgeqrt3: the left half, its reflectors applied
  // to the right half by matrix products, the right half, and the two T's
  // joined: T = [T1, −T1·V1ᵀV2·T2; 0, T2]. Nearly all the work is then in
  // matrix products even inside the panel. T's leading dimension is nb_.
  int const w = j1 - j0;
  if (w == 1)
  {
    reflect(j0, T[0]);
    return;
  }
  int const h = j0 + w / 2;
  int const w1 = h - j0, w2 = j1 - h;
  int const ldt = nb_;
  double* const T2 = T + w1 + static_cast<std::ptrdiff_t>(w1) * ldt;
  double* const T12 = T + static_cast<std::ptrdiff_t>(w1) * ldt;
  double const dOne = 1., dZero = 0., dMinusOne = -1.;
  panel(j0, h, T);

  // C = [A(j0:h, h:j1); B(0:mb1, h:j1)] ← (I − V1·T1·V1ᵀ)ᵀ·C, through T12's storage.
  int const mb1 = rowsOf(h - 1);
  double* const V1 = B_ + static_cast<std::ptrdiff_t>(j0) * ldb_;
  double* const C = B_ + static_cast<std::ptrdiff_t>(h) * ldb_;
  for (int k = 0; k < w2; ++k)
    for (int r = 0; r < w1; ++r) T12[r + k * ldt] = A_[(j0 + r) + static_cast<std::ptrdiff_t>(h + k) * lda_];
  dgemm_("T", "N", &w1, &w2, &mb1, &dOne, V1, &ldb_, C, &ldb_, &dOne, T12, &ldt, 1, 1);
  dtrmm_("L", "U", "T", "N", &w1, &w2, &dOne, T, &ldt, T12, &ldt, 1, 1, 1, 1);
  for (int k = 0; k < w2; ++k)
    for (int r = 0; r < w1; ++r) A_[(j0 + r) + static_cast<std::ptrdiff_t>(h + k) * lda_] -= T12[r + k * ldt];
  dgemm_("N", "N", &mb1, &w2, &w1, &dMinusOne, V1, &ldb_, T12, &ldt, &dOne, C, &ldb_, 1, 1);

  panel(h, j1, T2);

  // T12 = −T1·(V1ᵀV2)·T2; V1 is zero below row mb1.
  dgemm_("T", "N", &w1, &w2, &mb1, &dOne, V1, &ldb_, C, &ldb_, &dZero, T12, &ldt, 1, 1);
  dtrmm_("L", "U", "N", "N", &w1, &w2, &dMinusOne, T, &ldt, T12, &ldt, 1, 1, 1, 1);
  dtrmm_("R", "U", "N", "N", &w1, &w2, &dOne, T2, &ldt, T12, &ldt, 1, 1, 1, 1);
}

} // namespace Tolvar

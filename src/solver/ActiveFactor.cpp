#include "ActiveFactor.h"

#include <algorithm>
#include <cmath>

#include "../linalg/Kernels.h"

namespace Tolvar
{

ActiveFactor::ActiveFactor(Design const& design, int32_t nbRow, bool gram)
  : design_(&design), gram_(gram), qr_(nbRow)
{}

void ActiveFactor::reserve(int32_t nbCol)
{
  reserved_ = std::max(reserved_, nbCol);
  if (!gram_)
  {
    qr_.reserve(nbCol);
    return;
  }
  cholesky_.reserve(nbCol);
  columns_.reserve(nbCol);
  products_.reserve(static_cast<size_t>(std::max(nbCol, 0)));
}

void ActiveFactor::pushBackCol(Vector const& t, int32_t j)
{
  keepLastCol();
  if (gram_)
  {
    int32_t const k = cholesky_.nbCol();
    products_.resize(static_cast<size_t>(k));
    design_->columnProducts(columns_, t, products_.data());
    double const squares = t.dot(t);
    double const rho2 = cholesky_.pushBackCol(products_.data(), squares);
    if (rho2 >= kGramGuard * squares && squares > 0.)
    {
      colNorm_.push_back(std::sqrt(squares));
      estimateAppend();
      if (conditionEstimate() < kConditionGuard)
      {
        cholesky_.popBackCols(1);
        colNorm_.pop_back();
        leaveGram();
        qr_.pushBackCol(t);
        return;
      }
      columns_.pushBack(j);
      if (tracked_)
      {
        // entry k + 1 of R⁻ᵀ(Xₐᵀy): (x_jᵀy − rᵀz)/ρ with r, ρ the new column of R
        double const* r = cholesky_.R().colData(k + 1);
        double const xy = Kernels::active().dot(t.data(), tracked_->data(), t.size());
        projection_.push_back((xy - Kernels::active().dot(r, projection_.data(), k)) / r[k]);
      }
      return;
    }
    // Too close to the span for s − |r|²: the distance from the residual
    // itself. The caller sets the column aside (popBackCols) or keeps it
    // (keepLastCol: the thin QR, the active set then being ill-conditioned).
    cholesky_.setLastDiagonal(residualDistance(t));
    columns_.pushBack(j);
    pending_ = true;
    return;
  }
  qr_.pushBackCol(t);
}

double ActiveFactor::residualDistance(Vector const& t)
{
  // The active columns are well conditioned (the guards above), so their
  // least-squares coefficients c of t come accurately from the seminormal
  // equations RᵀRc = Xₐᵀt, and v = t − Xₐc, formed explicitly, has no
  // cancellation beyond that of its own terms; one step of refinement with
  // Xₐᵀv takes the error of c to the rounding of v.
  int32_t const k = cholesky_.nbCol() - 1;
  if (k == 0) return t.norm();
  KernelTable const& K = Kernels::active();
  double const* r = cholesky_.R().colData(k + 1);   // R⁻ᵀ(Xₐᵀt), entries 1..k
  coef_.resize(k);
  std::copy(r, r + k, coef_.data());
  cholesky_.solve(coef_.data(), k);
  residual_ = t;
  List1D<int32_t> const& active = activeColumns(k);
  design_->combineColumns(active, coef_, combined_);
  residual_.axpy(-1., combined_);
  // the correction R⁻¹R⁻ᵀ(Xₐᵀv), the first k columns of R alone
  products_.resize(static_cast<size_t>(k));
  design_->columnProducts(active, residual_, products_.data());
  for (int32_t q = 0; q < k; ++q)
  {
    double const* col = cholesky_.R().colData(q + 1);
    products_[static_cast<size_t>(q)] = (products_[static_cast<size_t>(q)] - K.dot(col, products_.data(), q)) / col[q];
  }
  std::copy(products_.begin(), products_.end(), coef_.data());
  cholesky_.solve(coef_.data(), k);
  design_->combineColumns(active, coef_, combined_);
  residual_.axpy(-1., combined_);
  return residual_.norm();
}

List1D<int32_t> const& ActiveFactor::activeColumns(int32_t k)
{
  leading_.clear();
  for (int32_t q = 1; q <= k; ++q) leading_.pushBack(columns_[q]);
  return leading_;
}

void ActiveFactor::keepLastCol()
{
  if (!pending_) return;
  pending_ = false;
  leaveGram();
}

void ActiveFactor::leaveGram()
{
  gram_ = false;
  pending_ = false;
  qr_.reserve(std::max(reserved_, columns_.size() + 1));
  Vector column(design_->nbRow());
  for (int32_t q = 1; q <= columns_.size(); ++q)
  {
    design_->copyColumn(columns_[q], column);
    qr_.pushBackCol(column);
  }
  if (tracked_) qr_.trackProjection(*tracked_);
  cholesky_ = GramCholesky();
  columns_ = List1D<int32_t>();
  products_ = std::vector<double>();
  colNorm_ = std::vector<double>();
  estimateX_ = std::vector<double>();
  estimateT_ = std::vector<double>();
  tracked_ = nullptr;
  projection_ = std::vector<double>();
}

void ActiveFactor::trackProjection(Vector const& y)
{
  if (!gram_)
  {
    qr_.trackProjection(y);
    return;
  }
  tracked_ = &y;
  int32_t const k = cholesky_.nbCol();
  projection_.resize(static_cast<size_t>(k));
  design_->columnProducts(columns_, y, projection_.data());
  cholesky_.solveTransposed(projection_.data(), projection_.data());
}

void ActiveFactor::projectOnto(Vector const& y, int32_t m, double* z) const
{
  if (!gram_)
  {
    if (qr_.tracked() == &y)
    {
      std::copy(qr_.projection(), qr_.projection() + m, z);
      return;
    }
    std::vector<double const*> cols(static_cast<size_t>(m));
    for (int32_t t = 1; t <= m; ++t) cols[static_cast<size_t>(t - 1)] = qr_.Q().colData(t);
    // y may have fewer rows than Q (a design augmented below): those are zero.
    Kernels::active().dotColumns(cols.data(), m, y.data(), y.size(), z);
    return;
  }
  if (tracked_ == &y)
  {
    std::copy(projection_.data(), projection_.data() + m, z);
    return;
  }
  // The leading m entries of the forward substitution are those of R₁₁.
  List1D<int32_t> first;
  first.reserve(m);
  for (int32_t q = 1; q <= m; ++q) first.pushBack(columns_[q]);
  design_->columnProducts(first, y, z);
  KernelTable const& K = Kernels::active();
  for (int32_t t = 0; t < m; ++t)
  {
    double const* col = cholesky_.R().colData(t + 1);
    z[t] = (z[t] - K.dot(col, z, t)) / col[t];
  }
}

void ActiveFactor::popBackCols(int32_t count)
{
  if (!gram_)
  {
    qr_.popBackCols(count);
    return;
  }
  if (pending_ && count > 0)
  {
    // the column set aside never reached the estimator nor the projection
    pending_ = false;
    cholesky_.popBackCols(1);
    columns_.resize(columns_.size() - 1);
    if (--count == 0) return;
  }
  cholesky_.popBackCols(count);
  columns_.resize(columns_.size() - count);
  colNorm_.resize(static_cast<size_t>(cholesky_.nbCol()));
  estimateAgain();
  if (tracked_) projection_.resize(static_cast<size_t>(cholesky_.nbCol()));
}

void ActiveFactor::eraseCol(int32_t pos)
{
  keepLastCol();
  if (!gram_)
  {
    qr_.eraseCol(pos);
    return;
  }
  int32_t const k = cholesky_.nbCol();
  cholesky_.eraseCol(pos);
  columns_.erase(pos);
  colNorm_.erase(colNorm_.begin() + (pos - 1));
  estimateAgain();
  if (!tracked_) return;
  // (QG)ᵀy = Gᵀ(Qᵀy): the entries pos..k take the rotations of R's rows.
  double* z = projection_.data();
  std::vector<double> const& c = cholesky_.rotationCos();
  std::vector<double> const& s = cholesky_.rotationSin();
  for (int32_t l = pos + 1; l <= k; ++l)
  {
    double const cl = c[static_cast<size_t>(l - pos - 1)], sl = s[static_cast<size_t>(l - pos - 1)];
    double const a = z[l - 2], b = z[l - 1];
    z[l - 2] = cl * a + sl * b;
    z[l - 1] = cl * b - sl * a;
  }
  projection_.pop_back();
}

void ActiveFactor::solveTransposed(double const* b, double* z) const
{
  if (gram_) cholesky_.solveTransposed(b, z);
  else qr_.solveTransposed(b, z);
}

void ActiveFactor::solve(double* x, int32_t m) const
{
  if (gram_) cholesky_.solve(x, m);
  else qr_.solve(x, m);
}

double ActiveFactor::conditionEstimate() const
{
  double t2 = 0.;
  for (double v : estimateT_) t2 += v * v;
  return estimateT_.empty() ? 1. : std::sqrt(t2);
}

void ActiveFactor::estimateAppend() { estimateColumn(cholesky_.nbCol()); }

void ActiveFactor::estimateColumn(int32_t j)
{
  // R̃' = [R̃ v; 0 γ] with v = r/d, γ = ρ/d. For x' = (s·x, c), s² + c² = 1:
  // |x'ᵀR̃'|² = s²δ² + (s·α + c·γ)², α = xᵀv, δ = |xᵀR̃|: a quadratic form in
  // (s, c) whose smallest eigenvalue and its eigenvector give the next x.
  int32_t const k = j - 1;
  double const* r = cholesky_.R().colData(j);
  double const d = colNorm_[static_cast<size_t>(k)];
  double const gamma = r[k] / d;
  if (k == 0)
  {
    estimateX_.assign(1, 1.);
    estimateT_.assign(1, gamma);
    return;
  }
  double alpha = 0., delta2 = 0.;
  for (int32_t i = 0; i < k; ++i)
  {
    alpha += estimateX_[static_cast<size_t>(i)] * r[i];
    delta2 += estimateT_[static_cast<size_t>(i)] * estimateT_[static_cast<size_t>(i)];
  }
  alpha /= d;
  double const a = delta2 + alpha * alpha, b = alpha * gamma, c = gamma * gamma;
  double const half = 0.5 * (a - c);
  double const lambda = 0.5 * (a + c) - std::sqrt(half * half + b * b);
  // eigenvector: (b, λ − a) or (λ − c, b), whichever is the larger
  double s1 = b, c1 = lambda - a;
  double s2 = lambda - c, c2 = b;
  double n1 = std::hypot(s1, c1), n2 = std::hypot(s2, c2);
  double sn, cs;
  if (n1 == 0. && n2 == 0.) { sn = a <= c ? 1. : 0.; cs = a <= c ? 0. : 1.; }
  else if (n1 >= n2) { sn = s1 / n1; cs = c1 / n1; }
  else { sn = s2 / n2; cs = c2 / n2; }
  for (int32_t i = 0; i < k; ++i)
  {
    estimateX_[static_cast<size_t>(i)] *= sn;
    estimateT_[static_cast<size_t>(i)] *= sn;
  }
  estimateX_.push_back(cs);
  estimateT_.push_back(sn * alpha + cs * gamma);
}

void ActiveFactor::estimateAgain()
{
  estimateX_.clear();
  estimateT_.clear();
  for (int32_t j = 1; j <= cholesky_.nbCol(); ++j) estimateColumn(j);
}

} // namespace Tolvar

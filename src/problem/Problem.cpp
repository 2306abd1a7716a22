#include "Problem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "../linalg/Exception.h"
#include "../linalg/ThreadPool.h"
#include "ColumnChooser.h"

namespace Tolvar
{

bool Problem::toDataUnits(Path& path) const
{
  // With penalty factors each naive coefficient has its own factor 1 + λ₂f_j
  // to the estimate.
  bool const byVariable = ridge_ > 0. && !ridgeWeights_.empty();
  std::vector<double> factors;
  if (byVariable)
    for (int32_t j = 1; j <= nbVar(); ++j) factors.push_back(ridgeFactorOf(j));
  double const factor = scaleY_ / scaleX_ * (byVariable ? 1. : ridgeFactor_);
  if (factor == 1. && !byVariable) return true;
  for (PathStep const& step : path.steps())
  {
    CoefficientList const& c = step.coefficients();
    for (int32_t q = 1; q <= c.size(); ++q)
    {
      double const b = c[q].coefficient * factor * (byVariable ? factors[static_cast<size_t>(c[q].index - 1)] : 1.);
      if (!std::isfinite(b) || (b == 0.) != (c[q].coefficient == 0.)) return false;
    }
  }
  if (byVariable) path.scale(factor, factors);
  else path.scale(factor);
  return true;
}

std::vector<double> Problem::unpenalizedCoefficients(CoefficientList const& coefs) const
{
  size_t const k = choice_.unpenalized.size();
  std::vector<double> gamma(k, 0.);
  int32_t const r = static_cast<int32_t>(zPos_.size());
  if (r == 0) return gamma;
  // Back substitution with R of the right-hand side Qᵀ(y − Xθ).
  std::vector<double> g(static_cast<size_t>(r));
  for (int32_t l = 1; l <= r; ++l)
  {
    double v = zy_[l];
    for (int32_t q = 1; q <= coefs.size(); ++q) v -= zX_(coefs[q].index, l) * coefs[q].coefficient;
    g[static_cast<size_t>(l - 1)] = v;
  }
  for (int32_t l = r; l >= 1; --l)
  {
    double v = g[static_cast<size_t>(l - 1)];
    for (int32_t m = l + 1; m <= r; ++m) v -= zR_(l, m) * g[static_cast<size_t>(m - 1)];
    g[static_cast<size_t>(l - 1)] = v / zR_(l, l);
  }
  for (int32_t l = 1; l <= r; ++l)
    gamma[static_cast<size_t>(zPos_[static_cast<size_t>(l - 1)] - 1)] = g[static_cast<size_t>(l - 1)];
  return gamma;
}

double Problem::intercept(CoefficientList const& coefs) const
{
  double a = mu_;
  for (int32_t q = 1; q <= coefs.size(); ++q) a -= coefs[q].coefficient * meanX_[coefs[q].index];
  if (zPos_.empty()) return a;
  std::vector<double> const gamma = unpenalizedCoefficients(coefs);
  for (size_t u = 0; u < gamma.size(); ++u) a -= zMeans_[u] * gamma[u];
  return a;
}

void Problem::dataCoefficients(CoefficientList const& coefs, std::vector<int32_t>& columns,
                               std::vector<double>& values, double& intercept) const
{
  int32_t const p = static_cast<int32_t>(choice_.scales.size());
  columns.clear();
  values.clear();
  // Each fitted and each unpenalized variable is a column of its own: when
  // they are few against p, the nonzeros are sorted into column order
  // without a pass over all p columns (a long sparse path has thousands of
  // models of a few of 10⁵ columns each); when they are many, scattering
  // them into the p columns and reading those in order is the cheaper way
  // to the same list.
  if (!recipe_.isFused() && static_cast<int64_t>(coefs.size()) * 16 < p)
  {
    std::vector<double> const gamma = unpenalizedCoefficients(coefs);
    std::vector<std::pair<int32_t, double>> nonzero;
    nonzero.reserve(static_cast<size_t>(coefs.size()) + gamma.size());
    for (int32_t q = 1; q <= coefs.size(); ++q)
    {
      int32_t const j = choice_.columnOf[static_cast<size_t>(coefs[q].index - 1)];
      nonzero.emplace_back(j, coefs[q].coefficient / choice_.divisor(j));
    }
    for (size_t u = 0; u < gamma.size(); ++u) nonzero.emplace_back(choice_.unpenalized[u], gamma[u]);
    std::sort(nonzero.begin(), nonzero.end(),
              [](std::pair<int32_t, double> const& a, std::pair<int32_t, double> const& b) { return a.first < b.first; });
    for (auto const& e : nonzero)
      if (e.second != 0.)
      {
        columns.push_back(e.first);
        values.push_back(e.second);
      }
    intercept = this->intercept(coefs);
    return;
  }
  std::vector<double> beta(static_cast<size_t>(p), 0.);
  for (int32_t q = 1; q <= coefs.size(); ++q)
  {
    int32_t const j = choice_.columnOf[static_cast<size_t>(coefs[q].index - 1)];
    beta[static_cast<size_t>(j - 1)] = coefs[q].coefficient / choice_.divisor(j);
  }
  if (recipe_.isFused())
    for (size_t j = 1; j < beta.size(); ++j) beta[j] += beta[j - 1];
  std::vector<double> const gamma = unpenalizedCoefficients(coefs);
  for (size_t u = 0; u < gamma.size(); ++u) beta[static_cast<size_t>(choice_.unpenalized[u] - 1)] = gamma[u];
  for (int32_t j = 1; j <= p; ++j)
    if (beta[static_cast<size_t>(j - 1)] != 0.)
    {
      columns.push_back(j);
      values.push_back(beta[static_cast<size_t>(j - 1)]);
    }
  intercept = this->intercept(coefs);
}

void Problem::predict(DataColumns const& rows, CoefficientList const& coefs, Vector& out) const
{
  // The unpenalized variables follow the fitted columns in the rows.
  CoefficientList all;
  CoefficientList const* used = &coefs;
  if (!zPos_.empty())
  {
    all = coefs;
    std::vector<double> const gamma = unpenalizedCoefficients(coefs);
    int32_t const q = nbVar();
    for (size_t u = 0; u < gamma.size(); ++u)
      if (gamma[u] != 0.) all.pushBack(Coefficient{q + static_cast<int32_t>(u) + 1, gamma[u]});
    used = &all;
  }
  if (rows.isSparse())
  {
    // mu − Σ b_j·mean_j + Σ b_j·x_tj over the nonzeros of the rows.
    SparseColumns const& S = rows.sparse();
    out.fill(intercept(coefs));
    double* pred = out.data();
    for (int32_t q = 1; q <= used->size(); ++q)
    {
      int32_t const j = (*used)[q].index;
      double const b = (*used)[q].coefficient;
      for (int32_t t = S.colStart()[static_cast<size_t>(j - 1)]; t < S.colStart()[static_cast<size_t>(j)]; ++t)
        pred[S.rowIndex()[static_cast<size_t>(t)]] += b * S.values()[static_cast<size_t>(t)];
    }
    return;
  }
  out.fill(mu_);
  int32_t const r = rows.nbRow(), p = nbVar();
  double* pred = out.data();
  for (int32_t q = 1; q <= used->size(); ++q)
  {
    int32_t const j = (*used)[q].index;
    double const b = (*used)[q].coefficient;
    double const mean = j <= p ? meanX_[j] : zMeans_[static_cast<size_t>(j - p - 1)];
    double const* col = rows.colData(j);
    for (int32_t i = 0; i < r; ++i) pred[i] += (col[i] - mean) * b;
  }
}

DataColumns Problem::fittedRows(std::vector<int32_t> const& rows) const
{
  if (!knowsRows_) throw logic_error("Problem::fittedRows", "", "the problem was built from a factor");
  return recipe_.fittedRows(rows, choice_);
}

Problem Problem::restrictRows(std::vector<int32_t> rows, RunControl const& control) const
{
  if (!knowsRows_) throw logic_error("Problem::restrictRows", "", "the problem was built from a factor");
  return recipe_.restrictRows(std::move(rows)).build(control);
}

namespace
{
/** The power of two 2^e with v / 2^e in [1, 2); 1 for 0 and non-finite v. */
double unitScale(double v)
{
  if (!(v > 0.) || !std::isfinite(v)) return 1.;
  return std::ldexp(1., std::ilogb(v));
}
} // namespace

Problem Problem::fromFactor(TriangularFactor const& factor, ColumnChoice const& choice, RunControl const& control,
                            double ridge, bool intercept)
{
  Problem pb(ProblemBuilder(std::make_shared<DataColumns const>(), std::make_shared<Vector const>()));
  pb.knowsRows_ = false;
  pb.choice_ = choice;
  pb.takeFactor(factor, control, ridge, intercept);
  return pb;
}

void Problem::takeFactor(TriangularFactor const& given, RunControl const& control, double ridge, bool intercept)
{
  // The factor's columns: the unpenalized ones first, then the penalized
  // (ColumnChooser::fittedColumns). An unpenalized column in the span of
  // those before it adds nothing (its coefficient is 0, as for rows at
  // hand): the factor is taken again without it.
  int32_t const k = static_cast<int32_t>(choice_.unpenalized.size());
  TriangularFactor reduced;
  TriangularFactor const* use = &given;
  std::vector<int32_t> keep;
  for (int32_t u = 1; u <= k; ++u)
    if (std::fabs(given.R()(u, u)) > ColumnChooser::constantColumnFloor() * given.rawNorm(u)) keep.push_back(u);
  if (static_cast<int32_t>(keep.size()) < k)
  {
    std::vector<int32_t> columns = keep;
    for (int32_t j = k + 1; j <= given.nbCol(); ++j) columns.push_back(j);
    reduced = given.selectColumns(columns, std::vector<double>(columns.size(), 1.));
    use = &reduced;
  }
  TriangularFactor const& f = *use;
  int32_t const r = static_cast<int32_t>(keep.size());
  int32_t const p = f.nbCol() - r;
  if (f.nbRow() > 2147483647) throw invalid_argument("Problem", "", "too many rows");
  nbRow_ = static_cast<int32_t>(f.nbRow());
  rankBound_ = nbRow_ - (intercept ? 1 : 0) - r;
  // The unpenalized columns' block [R_Z  R_ZX  r_Zy]: with Q = Z_c·R_Z⁻¹ the
  // orthonormal basis of their centred span, QᵀX = R_ZX and Qᵀy = r_Zy, so
  // that their coefficients are γ = R_Z⁻¹(r_Zy − R_ZX·θ) at any θ of the
  // penalized ones, and the factor's trailing block is that of the
  // penalized columns and the response projected out of Q.
  zPos_ = keep;
  zMeans_.assign(static_cast<size_t>(k), 0.);
  zR_.resize(r, r);
  zy_.resize(r);
  zX_.resize(p, r);
  for (int32_t l = 1; l <= r; ++l)
  {
    zMeans_[static_cast<size_t>(keep[static_cast<size_t>(l - 1)] - 1)] = f.means()[l];
    for (int32_t i = 1; i <= l; ++i) zR_(i, l) = f.R()(i, l);
    zy_[l] = f.R()(l, f.nbCol() + 1);
    for (int32_t j = 1; j <= p; ++j) zX_(j, l) = f.R()(l, r + j);
  }
  // Solver units: the largest raw column and the raw response near 1, by
  // powers of two (exact), as for rows at hand.
  Vector raw(p);
  double maxColNorm = 0.;
  for (int32_t j = 1; j <= p; ++j)
  {
    raw[j] = f.rawNorm(r + j);
    maxColNorm = std::max(maxColNorm, raw[j]);
  }
  scaleX_ = unitScale(maxColNorm);
  double const rawY = f.rawNorm(f.nbCol() + 1);
  scaleY_ = unitScale(rawY);
  rawNormY_ = rawY / scaleY_;
  mu_ = intercept ? f.meanY() : 0.;
  // As for rows at hand: λ₂ in the solver's units, and every variable
  // may enter the elastic net; with penalty factors fitted column j (the
  // data's divided by f_j) has the ridge penalty λ₂/f_j.
  ridge_ = ridge > 0. ? ridge / scaleX_ / scaleX_ : 0.;  // scaleX² may underflow
  ridgeFactor_ = 1. + ridge;
  ridgeWeights_.clear();
  ridgeFactors_.clear();
  if (ridge > 0. && !choice_.factors.empty())
    for (int32_t j : choice_.columnOf)
    {
      double const fj = choice_.factors[static_cast<size_t>(j - 1)];
      ridgeWeights_.push_back(1. / fj);
      ridgeFactors_.push_back(1. + ridge * fj);
    }
  if (ridge > 0.) rankBound_ = std::max(rankBound_, p);

  Matrix R(p, p);
  Vector means(p);
  meanX_.resize(p);
  rawColNorms_.resize(p);
  centredColNorms_.resize(p);
  y_.resize(p);
  for (int32_t j = 1; j <= p; ++j)
  {
    for (int32_t i = 1; i <= j; ++i) R(i, j) = f.R()(r + i, r + j) / scaleX_;
    meanX_[j] = f.means()[r + j];
    means[j] = f.means()[r + j] / scaleX_;
    rawColNorms_[j] = raw[j] / scaleX_;
    centredColNorms_[j] = R.col(j).norm();
    y_[j] = f.R()(r + j, f.nbCol() + 1) / scaleY_;
  }
  outsideRss_ = f.outsideRss() / scaleY_ / scaleY_;
  X_ = Design::compressed(std::move(R), means, rawColNorms_, true);
  // A product with a p × p factor below the pool's threshold of work runs on
  // the calling thread anyway: its threads would only be started, woken and
  // stopped (the pool's sections split the work, never the results).
  X_.setNbThread(static_cast<double>(p) * p < ThreadPool::minParallelWork ? 1 : control.nbThread);
}

} // namespace Tolvar

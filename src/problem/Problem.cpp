#include "Problem.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "../linalg/Exception.h"

namespace Tolvar
{

bool Problem::toDataUnits(Path& path) const
{
  double const factor = scaleY_ / scaleX_ * ridgeFactor_;
  if (factor == 1.) return true;
  for (PathStep const& step : path.steps())
  {
    CoefficientList const& c = step.coefficients();
    for (int32_t q = 1; q <= c.size(); ++q)
    {
      double const b = c[q].coefficient * factor;
      if (!std::isfinite(b) || (b == 0.) != (c[q].coefficient == 0.)) return false;
    }
  }
  path.scale(factor);
  return true;
}

double Problem::intercept(CoefficientList const& coefs) const
{
  double a = mu_;
  for (int32_t q = 1; q <= coefs.size(); ++q) a -= coefs[q].coefficient * meanX_[coefs[q].index];
  return a;
}

void Problem::predict(DataColumns const& rows, CoefficientList const& coefs, Vector& out) const
{
  if (rows.isSparse())
  {
    // mu − Σ b_j·mean_j + Σ b_j·x_tj over the nonzeros of the rows.
    SparseColumns const& S = rows.sparse();
    out.fill(intercept(coefs));
    double* pred = out.data();
    for (int32_t q = 1; q <= coefs.size(); ++q)
    {
      int32_t const j = coefs[q].index;
      double const b = coefs[q].coefficient;
      for (int32_t t = S.colStart()[static_cast<size_t>(j - 1)]; t < S.colStart()[static_cast<size_t>(j)]; ++t)
        pred[S.rowIndex()[static_cast<size_t>(t)]] += b * S.values()[static_cast<size_t>(t)];
    }
    return;
  }
  out.fill(mu_);
  int32_t const r = rows.nbRow();
  double* pred = out.data();
  for (int32_t q = 1; q <= coefs.size(); ++q)
  {
    int32_t const j = coefs[q].index;
    double const b = coefs[q].coefficient;
    double const mean = meanX_[j];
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
                            double ridge)
{
  Problem pb(ProblemBuilder(std::make_shared<DataColumns const>(), std::make_shared<Vector const>()));
  pb.knowsRows_ = false;
  pb.choice_ = choice;
  pb.takeFactor(factor, control, ridge);
  return pb;
}

void Problem::takeFactor(TriangularFactor const& f, RunControl const& control, double ridge)
{
  int32_t const p = f.nbCol();
  if (f.nbRow() > 2147483647) throw invalid_argument("Problem", "", "too many rows");
  nbRow_ = static_cast<int32_t>(f.nbRow());
  rankBound_ = nbRow_ - 1;
  // Solver units: the largest raw column and the raw response near 1, by
  // powers of two (exact), as for rows at hand.
  Vector raw(p);
  double maxColNorm = 0.;
  for (int32_t j = 1; j <= p; ++j)
  {
    raw[j] = f.rawNorm(j);
    maxColNorm = std::max(maxColNorm, raw[j]);
  }
  scaleX_ = unitScale(maxColNorm);
  double const rawY = f.rawNorm(p + 1);
  scaleY_ = unitScale(rawY);
  rawNormY_ = rawY / scaleY_;
  mu_ = f.meanY();
  // As for rows at hand: λ₂ in the solver's units, and every variable
  // may enter the elastic net.
  ridge_ = ridge / (scaleX_ * scaleX_);
  ridgeFactor_ = 1. + ridge;
  if (ridge > 0.) rankBound_ = std::max(nbRow_ - 1, p);

  Matrix R = f.columnFactor();
  Vector means(p);
  meanX_.resize(p);
  rawColNorms_.resize(p);
  centredColNorms_.resize(p);
  for (int32_t j = 1; j <= p; ++j)
  {
    R.col(j).scale(1. / scaleX_);
    meanX_[j] = f.means()[j];
    means[j] = f.means()[j] / scaleX_;
    rawColNorms_[j] = raw[j] / scaleX_;
    centredColNorms_[j] = R.col(j).norm();
  }
  y_ = f.rotatedResponse();
  y_.scale(1. / scaleY_);
  outsideRss_ = f.outsideRss() / scaleY_ / scaleY_;
  X_ = Design::compressed(std::move(R), means, rawColNorms_);
  X_.setNbThread(control.nbThread);
}

} // namespace Tolvar

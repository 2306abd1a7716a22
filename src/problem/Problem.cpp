#include "Problem.h"

#include <cmath>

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
  return recipe_.fittedRows(rows, choice_);
}

Problem Problem::restrictRows(std::vector<int32_t> rows, RunControl const& control) const
{
  return recipe_.restrictRows(std::move(rows)).build(control);
}

} // namespace Tolvar

#include "FitData.h"

#include <algorithm>
#include <stdexcept>

#include "Arguments.h"
#include "SparseInput.h"

namespace Tolvar
{

namespace
{
// A column whose centred values are rounding noise of its raw values is
// constant for every purpose of the fit.
double const constantColumnFloor = 1e-10;
} // namespace

void FitData::normalizeColumn(int j, double centredNorm, double rawNorm)
{
  if (centredNorm == 0. || centredNorm <= constantColumnFloor * rawNorm)
  {
    scales[static_cast<size_t>(j)] = 0.;
    constant.push_back(j + 1);
    return;
  }
  scales[static_cast<size_t>(j)] = centredNorm;
  columnOf.push_back(j + 1);
}

FitData FitData::read(SEXP x, SEXP y, FitOptions const& options)
{
  if (isSparseMatrix(x)) return readSparseFit(x, y, options);
  if (!Rf_isMatrix(x) || !(Rf_isReal(x) || Rf_isInteger(x) || Rf_isLogical(x)))
    throw std::invalid_argument("x must be a numeric matrix");
  if (!(Rf_isReal(y) || Rf_isInteger(y) || Rf_isLogical(y)) || Rf_isMatrix(y))
    throw std::invalid_argument("y must be a numeric vector");
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  FitData d;
  d.n = INTEGER(dim)[0];
  d.p = INTEGER(dim)[1];
  Arguments::checkData(x, y, d.n, d.p);
  Rcpp::NumericMatrix const xr(x);
  Rcpp::NumericVector const yr(y);
  int const n = d.n, p = d.p;
  d.y.resize(n);
  std::copy(yr.begin(), yr.begin() + n, d.y.data());

  d.means.assign(static_cast<size_t>(p), 0.);
  d.scales.assign(static_cast<size_t>(p), 1.);
  Vector centred(n);
  for (int j = 0; j < p; ++j)
  {
    double const* col = xr.begin() + static_cast<R_xlen_t>(j) * n;
    Vector const raw = Vector::reference(const_cast<double*>(col), IndexRange(1, n));
    double const mean = raw.sumOver(n);
    d.means[static_cast<size_t>(j)] = mean;
    if (!options.normalize || options.fused) { d.columnOf.push_back(j + 1); continue; }
    for (int i = 0; i < n; ++i) centred[i + 1] = col[i] - mean;
    d.normalizeColumn(j, centred.norm(), raw.norm());
  }
  if (d.columnOf.empty()) throw std::invalid_argument("x has only constant columns: there is nothing to fit");

  int const q = static_cast<int>(d.columnOf.size());
  d.X.resize(n, q);
  for (int k = 1; k <= q; ++k)
  {
    int const j = d.columnOf[static_cast<size_t>(k - 1)] - 1;
    double const* col = xr.begin() + static_cast<R_xlen_t>(j) * n;
    double* dst = d.X.colData(k);
    double const s = d.scales[static_cast<size_t>(j)];
    if (s == 1.) std::copy(col, col + n, dst);
    else for (int i = 0; i < n; ++i) dst[i] = col[i] / s;
  }
  return d;
}

} // namespace Tolvar

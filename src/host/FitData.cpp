/*
 * Turns R's x and y into shared read-only columns and a response, then sets up the recipe of a fit
 * on them. FitData::read sends a sparse x to readSparse and handles a dense one itself; bad input
 * leaves either path as std::invalid_argument. The builder it later hands out holds the same
 * shared objects, so several problems can be set up without copying the data again.
 */
#include "FitData.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Arguments.h"
#include "SparseInput.h"

namespace Tolvar
{

namespace
{
FitData readSparse(SEXP x, SEXP y)
{
  if (!(Rf_isReal(y) || Rf_isInteger(y) || Rf_isLogical(y)) || Rf_isMatrix(y))
    throw std::invalid_argument("y must be a numeric vector");
  // The matrix is parsed before the length of y is tested, because that test needs its row count.
  SparseColumns raw = readSparseMatrix(x);
  FitData d;
  d.n = raw.nbRow();
  d.p = raw.nbCol();
  if (d.n < 1) throw std::invalid_argument("x must have at least 1 row");
  if (d.p < 1) throw std::invalid_argument("x must have at least 1 column");
  if (Rf_xlength(y) != d.n)
    throw std::invalid_argument("y must have " + std::to_string(d.n) + " elements, not "
                                + std::to_string(Rf_xlength(y)));
  Rcpp::NumericVector const yr(y);
  // Integer and logical y are already doubles here, so their NA fails this test too.
  for (double v : yr)
    if (!std::isfinite(v)) throw std::invalid_argument("y contains non-finite values (NA, NaN or Inf)");
  Vector response(d.n);
  std::copy(yr.begin(), yr.end(), response.data());
  // raw is moved from here, so n and p must be read from it earlier.
  d.x = std::make_shared<DataColumns const>(std::move(raw));
  d.y = std::make_shared<Vector const>(std::move(response));
  return d;
}
} // namespace

FitData FitData::read(SEXP x, SEXP y, bool xChecked)
{
  if (isSparseMatrix(x)) return readSparse(x, y);
  if (!Rf_isMatrix(x) || !(Rf_isReal(x) || Rf_isInteger(x) || Rf_isLogical(x)))
    throw std::invalid_argument("x must be a numeric matrix");
  if (!(Rf_isReal(y) || Rf_isInteger(y) || Rf_isLogical(y)) || Rf_isMatrix(y))
    throw std::invalid_argument("y must be a numeric vector");
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  FitData d;
  d.n = INTEGER(dim)[0];
  d.p = INTEGER(dim)[1];
  Arguments::checkData(x, y, d.n, d.p, !xChecked);
  Rcpp::NumericMatrix const xr(x);
  Rcpp::NumericVector const yr(y);
  // For an integer or logical x, xr is a new R object that would lose its protection at return,
  // while the columns built below start at its memory.
  d.keep = xr;
  Vector response(d.n);
  std::copy(yr.begin(), yr.begin() + d.n, response.data());
  d.x = std::make_shared<DataColumns const>(xr.begin(), d.n, d.p);
  d.y = std::make_shared<Vector const>(std::move(response));
  return d;
}

ProblemBuilder FitData::builder(FitOptions const& options) const
{
  ProblemBuilder b(x, y);
  // A fused fit switches normalization off, whatever the option says.
  b.normalize(options.normalize && !options.fused).fused(options.fused).intercept(options.intercept)
    .ridge(options.lambda2);
  if (!options.weights.empty())
  {
    if (static_cast<int>(options.weights.size()) != n)
      throw std::invalid_argument("weights must have one value per row of x (" + std::to_string(n) + "), not "
                                  + std::to_string(options.weights.size()));
    Vector w(n);
    std::copy(options.weights.begin(), options.weights.end(), w.data());
    // FitOptions::read has refused negative weights, so a sum of 0 means that each one is 0: (0,
    // 2, 0) passes, (0, 0, 0) fails.
    if (!(w.sum() > 0.)) throw std::invalid_argument("weights must not all be 0");
    b.weights(std::make_shared<Vector const>(std::move(w)));
  }
  if (!options.penaltyFactors.empty())
  {
    if (static_cast<int>(options.penaltyFactors.size()) != p)
      throw std::invalid_argument("penalty_factor must have one value per column of x (" + std::to_string(p)
                                  + "), not " + std::to_string(options.penaltyFactors.size()));
    if (options.fused) throw std::invalid_argument("the fused lasso takes no penalty factors");
    b.penaltyFactors(options.penaltyFactors);
  }
  return b;
}

} // namespace Tolvar

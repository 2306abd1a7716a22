/*
 * Copies R's column-major, 0-based data into the library's 1-based Matrix and Vector; convertData
 * checks, sizes, then copies, in that order, because the copies do no bounds checks of their own.
 */
#include "Conversion.h"

#include <algorithm>

#include "Arguments.h"

namespace Tolvar
{

void convertToArray(SEXP const& r, Matrix& out)
{
  Rcpp::NumericMatrix m(r);
  SEXP dim = Rf_getAttrib(m, R_DimSymbol);
  int const nrow = INTEGER(dim)[0];
  int const ncol = INTEGER(dim)[1];
  double const* src = m.begin();
  // Offsets are computed in R_xlen_t because a product such as 50000 * 50000 overflows int.
  for (int j = 1; j <= ncol; ++j)
    std::copy(src + static_cast<R_xlen_t>(j - 1) * nrow, src + static_cast<R_xlen_t>(j) * nrow, out.colData(j));
}

void convertToVector(SEXP const& r, SEXP size, Vector& out)
{
  Rcpp::NumericVector v(r);
  int const n = Rcpp::as<int>(size);
  for (int i = 1; i <= n; ++i) out[i] = v[i - 1];
}

void convertData(SEXP x, SEXP y, SEXP nbIndiv, int n, int p, Matrix& X, Vector& Y)
{
  Arguments::checkData(x, y, n, p);
  X.resize(n, p);
  convertToArray(x, X);
  Y.resize(n);
  convertToVector(y, nbIndiv, Y);
}

} // namespace Tolvar

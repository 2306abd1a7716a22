#include "Arguments.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tolvar
{
namespace Arguments
{

namespace
{
void fail(std::string const& message) { throw std::invalid_argument(message); }

bool allFinite(SEXP v)
{
  R_xlen_t const n = Rf_xlength(v);
  switch (TYPEOF(v))
  {
    case REALSXP:
    {
      double const* d = REAL(v);
      for (R_xlen_t i = 0; i < n; ++i) if (!std::isfinite(d[i])) return false;
      return true;
    }
    case INTSXP:
    case LGLSXP:
    {
      int const* d = TYPEOF(v) == INTSXP ? INTEGER(v) : LOGICAL(v);
      for (R_xlen_t i = 0; i < n; ++i) if (d[i] == NA_INTEGER) return false;
      return true;
    }
    default:
      return true;  // left to Rcpp's conversion, which reports its own error
  }
}
} // namespace

void checkData(SEXP x, SEXP y, int nbIndiv, int nbVar)
{
  if (nbIndiv < 1) fail("nbIndiv must be at least 1, not " + std::to_string(nbIndiv));
  if (nbVar < 1) fail("nbVar must be at least 1, not " + std::to_string(nbVar));
  if (!Rf_isMatrix(x)) throw Rcpp::not_a_matrix();
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  int const nrow = INTEGER(dim)[0], ncol = INTEGER(dim)[1];
  if (nrow != nbIndiv || ncol != nbVar)
    fail("x must have nbIndiv = " + std::to_string(nbIndiv) + " rows and nbVar = " + std::to_string(nbVar)
         + " columns, not " + std::to_string(nrow) + " x " + std::to_string(ncol));
  if (Rf_xlength(y) != nbIndiv)
    fail("y must have nbIndiv = " + std::to_string(nbIndiv) + " elements, not " + std::to_string(Rf_xlength(y)));
  if (!allFinite(x)) fail("x contains non-finite values (NA, NaN or Inf)");
  if (!allFinite(y)) fail("y contains non-finite values (NA, NaN or Inf)");
}

void checkFolds(int nbFold, int nbIndiv)
{
  if (nbFold < 2) fail("nbFold must be at least 2, not " + std::to_string(nbFold));
  if (nbFold > nbIndiv)
    fail("nbFold = " + std::to_string(nbFold) + " exceeds the number of individuals (" + std::to_string(nbIndiv)
         + "): some folds would be empty");
}

void checkFractions(std::vector<double> const& fraction)
{
  for (size_t v = 0; v < fraction.size(); ++v)
    if (!(fraction[v] >= 0. && fraction[v] <= 1.))
      fail("fraction must lie in [0, 1]; element " + std::to_string(v + 1) + " does not");
}

void checkPartition(std::vector<int> const& folds, int nbIndiv, int nbFold)
{
  if (static_cast<int>(folds.size()) != nbIndiv)
    fail("folds must have nbIndiv = " + std::to_string(nbIndiv) + " elements, not " + std::to_string(folds.size()));
  std::vector<int> count(static_cast<size_t>(nbFold), 0);
  for (int f : folds)
  {
    if (f == NA_INTEGER || f < 1 || f > nbFold)
      fail("folds must hold fold numbers from 1 to nbFold = " + std::to_string(nbFold));
    ++count[static_cast<size_t>(f - 1)];
  }
  for (int k = 0; k < nbFold; ++k)
    if (count[static_cast<size_t>(k)] == 0) fail("fold " + std::to_string(k + 1) + " of folds is empty");
}

} // namespace Arguments
} // namespace Tolvar

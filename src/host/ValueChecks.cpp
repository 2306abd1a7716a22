// The `.Call` entry point `nonFiniteValues`: what the R functions' checks of
// a numeric matrix need to know, in one pass over it without a copy (R's
// own sum() and is.infinite() take several times longer or allocate a
// logical of the matrix's size).

#include <cmath>

#include "EntryPoints.h"

/** 0 when every value of the double, integer or logical vector `x` is
 *  finite; 1 when one is NA or NaN; 2 when none is but one is infinite. */
extern "C" SEXP nonFiniteValues(SEXP x)
{
  R_xlen_t const n = Rf_xlength(x);
  int kind = 0;
  if (TYPEOF(x) == REALSXP)
  {
    double const* v = REAL(x);
    for (R_xlen_t i = 0; i < n; ++i)
    {
      if (std::isfinite(v[i])) continue;
      if (std::isnan(v[i])) { kind = 1; break; }
      kind = 2;
    }
  }
  else if (TYPEOF(x) == INTSXP || TYPEOF(x) == LGLSXP)
  {
    int const* v = TYPEOF(x) == INTSXP ? INTEGER(x) : LOGICAL(x);
    for (R_xlen_t i = 0; i < n; ++i)
      if (v[i] == NA_INTEGER) { kind = 1; break; }
  }
  return Rf_ScalarInteger(kind);
}

#ifndef TOLVAR_FITDATA_H
#define TOLVAR_FITDATA_H

#include <Rcpp.h>

#include <memory>

#include "../linalg/Vector.h"
#include "../problem/DataColumns.h"
#include "../problem/ProblemBuilder.h"
#include "FitOptions.h"

namespace Tolvar
{

/** The data of an R function's fit, checked: a numeric matrix x is read in
 *  place (R keeps it alive for the call, and `keep` a coerced copy of an
 *  integer or logical one), a Matrix::dgCMatrix is copied slot for slot and
 *  stays compressed; y is copied. */
struct FitData
{
  std::shared_ptr<DataColumns const> x;
  std::shared_ptr<Vector const> y;
  Rcpp::RObject keep;
  int n = 0;
  int p = 0;

  /** `xChecked`: the R function has found every value of x finite (the
     *  pass over them is not made again). */
    static FitData read(SEXP x, SEXP y, bool xChecked = false);
  /** The recipe of the fit that `options` describe, on all rows. */
  ProblemBuilder builder(FitOptions const& options) const;
};

} // namespace Tolvar

#endif

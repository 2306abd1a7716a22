#ifndef TOLVAR_FITDATA_H
#define TOLVAR_FITDATA_H

#include <Rcpp.h>

#include <vector>

#include "../linalg/Matrix.h"
#include "../linalg/SparseColumns.h"
#include "../linalg/Vector.h"
#include "FitOptions.h"

namespace Tolvar
{

/** The data of an R function's fit, converted once from R's memory into the
 *  design the solver fits: with `normalize`, the non-constant columns each
 *  divided by the norm of its centred values; otherwise every column. */
struct FitData
{
  Matrix X;                    // n by q, the fitted columns (empty when sparse)
  SparseColumns sparse;        // the fitted columns of a dgCMatrix x, compressed
  bool isSparse = false;
  Vector y;                    // 1..n
  std::vector<int> columnOf;   // fitted column k is column columnOf[k - 1] of x
  std::vector<double> scales;  // per column of x: its divisor, 0 when left out
  std::vector<int> constant;   // columns of x left out as constant
  std::vector<double> means;   // column means of x
  int n = 0;
  int p = 0;

  static FitData read(SEXP x, SEXP y, FitOptions const& options);
  /** Normalization of column j (from 0): kept with its centred norm as
   *  divisor, or left out as constant when that norm is rounding noise of
   *  the raw column's. */
  void normalizeColumn(int j, double centredNorm, double rawNorm);
};

} // namespace Tolvar

#endif

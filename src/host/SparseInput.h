#ifndef TOLVAR_SPARSEINPUT_H
#define TOLVAR_SPARSEINPUT_H

#include <Rcpp.h>

#include "../linalg/Matrix.h"
#include "../linalg/SparseColumns.h"
#include "FitData.h"
#include "FitOptions.h"

namespace Tolvar
{

/** Whether `x` is a Matrix::dgCMatrix (an S4 object of that class or a subclass). */
bool isSparseMatrix(SEXP x);

/** The slots i, p, x and Dim of a dgCMatrix, copied into compressed columns
 *  (invalid_argument when they do not form one or hold non-finite values). */
SparseColumns readSparseMatrix(SEXP x);

/** The dense matrix of compressed columns (for the fused lasso, whose
 *  transformed columns are dense anyway). */
Matrix denseOf(SparseColumns const& A);

/** FitData::read for a dgCMatrix: the same means, scales and constant
 *  columns as for the dense matrix, computed from the nonzeros, and the
 *  fitted columns kept compressed in `sparse` (X stays empty). */
FitData readSparseFit(SEXP x, SEXP y, FitOptions const& options);

} // namespace Tolvar

#endif

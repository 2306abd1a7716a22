#ifndef TOLVAR_SPARSEINPUT_H
#define TOLVAR_SPARSEINPUT_H

#include <Rcpp.h>

#include "../linalg/SparseColumns.h"

namespace Tolvar
{

/** Whether `x` is a Matrix::dgCMatrix (an S4 object of that class or a subclass). */
bool isSparseMatrix(SEXP x);

/** The slots i, p, x and Dim of a dgCMatrix, copied into compressed columns
 *  (invalid_argument when they do not form one or hold non-finite values). */
SparseColumns readSparseMatrix(SEXP x);

} // namespace Tolvar

#endif

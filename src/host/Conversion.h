#ifndef TOLVAR_CONVERSION_H
#define TOLVAR_CONVERSION_H

#include <Rcpp.h>

#include "../linalg/Matrix.h"
#include "../linalg/Vector.h"

namespace Tolvar
{

/** Copies an R numeric matrix (integer and logical ones are coerced) into
 *  `out`, which must already have rows 1..nrow and columns 1..ncol. */
void convertToArray(SEXP const& r, Matrix& out);

/** Copies the first `size` elements of an R numeric vector into `out`
 *  (elements 1..size, already sized); nothing when size <= 0. */
void convertToVector(SEXP const& r, SEXP size, Vector& out);

/** The design and response of an entry point: checks them against n and p
 *  (see Arguments), then sizes X (n by p) and y (1..n) and converts into them. */
void convertData(SEXP x, SEXP y, SEXP nbIndiv, int n, int p, Matrix& X, Vector& Y);

} // namespace Tolvar

#endif

#ifndef TOLVAR_PRODUCTS_H
#define TOLVAR_PRODUCTS_H

#include "Matrix.h"
#include "Vector.h"

namespace Tolvar
{

/** y = A x. x must have A's column range; y is resized to A's row range
 *  (or, when y is a view, must already have it). Raises runtime_error
 *  "MatrixByVectorProduct" / "sizes mismatch" otherwise. No allocation when
 *  y already has the right range. */
void multiply(Matrix const& A, Vector const& x, Vector& y);

/** y = Aᵀ x. x must have A's row range; y takes A's column range. Each entry
 *  is the dot product of one contiguous column with x. */
void multiplyTransposed(Matrix const& A, Vector const& x, Vector& y);

/** Value-returning forms of the two products. */
Vector product(Matrix const& A, Vector const& x);
Vector transposedProduct(Matrix const& A, Vector const& x);

} // namespace Tolvar

#endif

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

} // namespace Tolvar

#endif

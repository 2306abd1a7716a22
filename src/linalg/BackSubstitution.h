#ifndef TOLVAR_BACKSUBSTITUTION_H
#define TOLVAR_BACKSUBSTITUTION_H

#include <cstdint>

#include "TriangularColumns.h"
#include "UpperTriangularMatrix.h"

namespace Tolvar
{

/** x_r ← R⁻¹x_r over the k leading columns of the upper triangular R, for
 *  the nb right-hand sides xs[0..nb). Column-oriented (Kernels'
 *  backColumns): from the last column, in groups of a few columns, each
 *  group's own rows entry by entry, then the rows above it take the whole
 *  group in one pass (each row still subtracts the columns from right to
 *  left, as the plain column-oriented loop does), two right-hand sides to
 *  a pass, so R is read once for both. Defined for UpperTriangularMatrix
 *  and TriangularColumns. */
template <class Triangle>
void backSubstitute(Triangle const& R, double* const* xs, int32_t nb, int32_t k);

}  // namespace Tolvar

#endif

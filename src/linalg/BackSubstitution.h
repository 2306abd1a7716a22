#ifndef TOLVAR_BACKSUBSTITUTION_H
#define TOLVAR_BACKSUBSTITUTION_H

#include <cstdint>

#include "TriangularColumns.h"
#include "UpperTriangularMatrix.h"

namespace Tolvar
{

/** x_r ← R⁻¹x_r over the k leading columns of the upper triangular R, for
 *  the nb right-hand sides xs[0..nb). Column-oriented, in blocks of
 *  columns: within a block column by column, then the rows above it take
 *  the whole block in one sweep over its columns (each row still subtracts
 *  them from right to left, as the plain column-oriented loop does); a
 *  block's columns are taken by every right-hand side in turn while they
 *  are in cache. Defined for UpperTriangularMatrix and TriangularColumns. */
template <class Triangle>
void backSubstitute(Triangle const& R, double* const* xs, int32_t nb, int32_t k);

}  // namespace Tolvar

#endif

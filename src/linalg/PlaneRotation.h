#ifndef TOLVAR_PLANEROTATION_H
#define TOLVAR_PLANEROTATION_H

#include <cstdint>

#include "UpperTriangularMatrix.h"

namespace Tolvar
{

/** The plane rotation (a, b) ← (c·a + s·b, c·b − s·a) applied to two
 *  columns of `len` entries (two columns of a Q factor). */
inline void rotatePair(double* a, double* b, int32_t len, double c, double s)
{
  for (int32_t r = 0; r < len; ++r)
  {
    double const x = a[r], y = b[r];
    a[r] = c * x + s * y;
    b[r] = c * y - s * x;
  }
}

/** The same rotation of rows p and q of R over columns firstCol..lastCol. */
inline void rotateRows(UpperTriangularMatrix& R, int32_t p, int32_t q, int32_t firstCol, int32_t lastCol, double c,
                       double s)
{
  for (int32_t j = firstCol; j <= lastCol; ++j)
  {
    double* col = R.colData(j);
    double const x = col[p - 1], y = col[q - 1];
    col[p - 1] = c * x + s * y;
    col[q - 1] = c * y - s * x;
  }
}

} // namespace Tolvar

#endif

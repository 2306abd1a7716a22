#ifndef TOLVAR_COEFFICIENTLIST_H
#define TOLVAR_COEFFICIENTLIST_H

#include <cstdint>

#include "../linalg/List1D.h"

namespace Tolvar
{

/** One (variable number, coefficient) pair of a sparse coefficient vector;
 *  variables are the design's column numbers, counted from 1. */
struct Coefficient
{
  int32_t index;
  double coefficient;
};

/** Sparse coefficient vector: pairs numbered from 1, in order of entry into
 *  the active set. */
typedef List1D<Coefficient> CoefficientList;

} // namespace Tolvar

#endif

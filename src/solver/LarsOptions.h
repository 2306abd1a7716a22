#ifndef TOLVAR_LARSOPTIONS_H
#define TOLVAR_LARSOPTIONS_H

#include <cstdint>

#include "RunControl.h"

namespace Tolvar
{

/** How a path is followed, whatever it is fitted to.
 *
 *  - maxSteps: the run stops once it has recorded this many steps (step 1
 *    is taken whatever the bound).
 *  - eps: the tolerance of the solver's tests (ties between correlations,
 *    colinearity of an entering column), on top of their rounding floors.
 *  - verbose: the trace of the run, written to control.out.
 *  - control: where messages go, the interrupt check and the threads.
 *  - leastSquares: also record the least-squares fit on the active set of
 *    every step (the relaxed fits). */
struct LarsOptions
{
  int32_t maxSteps = 0;
  double eps = 2.220446049250313e-16;
  bool verbose = false;
  RunControl control;
  bool leastSquares = false;
};

} // namespace Tolvar

#endif

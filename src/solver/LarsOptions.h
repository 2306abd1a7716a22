#ifndef TOLVAR_LARSOPTIONS_H
#define TOLVAR_LARSOPTIONS_H

#include <cstdint>

#include "RunControl.h"

namespace Tolvar
{

/** Which path is followed.
 *
 *  - Lasso: least angle regression with the lasso modification (an active
 *    coefficient that reaches 0 leaves): the lasso path.
 *  - Lar: least angle regression itself; coefficients may cross 0 and no
 *    variable ever leaves.
 *  - Stagewise: the infinitesimal forward stagewise path, whose direction
 *    lies in the cone of the signed active columns: every moving
 *    coefficient moves the way of its correlation, and an active variable
 *    the cone cannot use stops moving (it leaves the active set and keeps
 *    its coefficient). */
enum class LarsRule { Lasso, Lar, Stagewise };

/** How a path is followed, whatever it is fitted to.
 *
 *  - rule: see LarsRule.
 *  - positive: only non-negative coefficients (lasso only): variables
 *    enter on a positive correlation, the penalty level is the largest
 *    signed correlation.
 *  - maxSteps: the run stops once it has recorded this many steps (step 1
 *    is taken whatever the bound).
 *  - maxNonZero: the run stops where one more variable would enter beyond
 *    this many nonzero coefficients (the problem's unpenalized variables,
 *    in the model throughout, counted); negative: no bound.
 *  - penaltyStop: the run stops where the penalty level reaches this value
 *    (in the data's units), the last step cut exactly there; 0: no stop.
 *  - eps: the tolerance of the solver's tests (ties between correlations,
 *    colinearity of an entering column), on top of their rounding floors.
 *  - verbose: the trace of the run, written to control.out.
 *  - control: where messages go, the interrupt check and the threads.
 *  - leastSquares: also record the least-squares fit on the active set of
 *    every step (the relaxed fits).
 *  - screen: the columns of a sparse or a wide dense design that cannot
 *    reach the level within a step are not read in it (see Lars); false:
 *    every column is read at every step, which gives the same path, to the
 *    bit, at more cost. */
struct LarsOptions
{
  LarsRule rule = LarsRule::Lasso;
  bool positive = false;
  int32_t maxSteps = 0;
  int32_t maxNonZero = -1;
  double penaltyStop = 0.;
  double eps = 2.220446049250313e-16;
  bool verbose = false;
  RunControl control;
  bool leastSquares = false;
  bool screen = true;
};

} // namespace Tolvar

#endif

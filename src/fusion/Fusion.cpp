/*
 * Fits the fused lasso by building the caller's problem with the fused transform, solving it with
 * an ordinary Lars and copying the results into members; until run() is called, step and mu stay
 * 0.
 */
#include "Fusion.h"

#include "../problem/Problem.h"
#include "../solver/Lars.h"

namespace Tolvar
{

Fusion::Fusion(ProblemBuilder const& builder, LarsOptions const& options)
  : builder_(ProblemBuilder(builder).fused(true)), options_(options), step_(0), mu_(0.),
    path_(Path::capacityFor(options.maxSteps, builder.nbRow(), builder.nbCol())), stop_(StopReason::None)
{}

void Fusion::run()
{
  // Both problem and lars end with this function, so whatever the accessors report has to be
  // copied out here.
  Problem const problem = builder_.build(options_.control);
  Lars lars(problem, options_);
  lars.run();
  stop_ = lars.stopReason();
  rss_ = lars.rss();
  penalty_ = lars.penalty();
  path_ = lars.path();
  step_ = lars.nbStep();
  mu_ = lars.mu();
  setAside_ = lars.setAside();
}

} // namespace Tolvar

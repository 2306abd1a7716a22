#include "Fusion.h"

#include <algorithm>

#include "../solver/Lars.h"

namespace Tolvar
{

Fusion::Fusion(Matrix const& X, Vector const& y, int32_t maxSteps, double eps, bool verbose,
               RunControl const& control)
  : X_(X), y_(y), maxSteps_(maxSteps), eps_(eps), verbose_(verbose), step_(0), mu_(0.),
    path_(Path::capacityFor(maxSteps, X.nbRow(), X.nbCol())), control_(control), stop_(StopReason::None)
{
  reverseCumulativeSums(X_);
}

Fusion::Fusion(Matrix const& X, Vector const& y)
  : Fusion(X, y, 3 * std::min(X.nbRow(), X.nbCol()), 2.220446049250313e-16, false)
{}

void Fusion::reverseCumulativeSums(Matrix& X)
{
  int32_t const n = X.nbRow();
  int32_t const first = X.cols().first();
  for (int32_t i = X.cols().last() - 1; i >= first; --i)
  {
    double* dst = X.colData(i);
    double const* src = X.colData(i + 1);
    for (int32_t j = 0; j < n; ++j) dst[j] = dst[j] + src[j];
  }
}

void Fusion::run()
{
  Lars lars(X_, y_, maxSteps_, eps_, verbose_, control_);
  lars.run();
  stop_ = lars.stopReason();
  rss_ = lars.rss();
  penalty_ = lars.penalty();
  path_ = lars.path();
  step_ = lars.nbStep();
  mu_ = lars.mu();
  toIgnore_ = lars.toIgnore();
}

} // namespace Tolvar

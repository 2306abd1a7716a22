#ifndef TOLVAR_STOPREASON_H
#define TOLVAR_STOPREASON_H

namespace Tolvar
{

/** Why a path ended (None while it runs). */
enum class StopReason
{
  None,
  LeastSquares,     // the active set reached its largest size: the last step went to the least-squares fit
  ZeroCorrelation,  // the largest correlation fell to rounding level
  NoCandidate,      // no variable was left to enter
  StepBound,        // the step bound was reached
  NonZeroBound,     // one more variable would have entered beyond the bound on nonzero coefficients
  PenaltyStop,      // the penalty level reached the stop asked for
  Precision         // the next step could not be resolved in double precision (it would raise the RSS)
};

/** The label of a reason as the R functions report it. */
inline char const* stopLabel(StopReason reason)
{
  switch (reason)
  {
    case StopReason::LeastSquares: return "least squares";
    case StopReason::ZeroCorrelation: return "zero correlation";
    case StopReason::NoCandidate: return "no candidate";
    case StopReason::StepBound: return "step bound";
    case StopReason::NonZeroBound: return "dfmax";
    case StopReason::PenaltyStop: return "lambda stop";
    case StopReason::Precision: return "precision";
    default: return "running";
  }
}

} // namespace Tolvar

#endif

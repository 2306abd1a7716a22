#ifndef TOLVAR_PATHSTEP_H
#define TOLVAR_PATHSTEP_H

#include <vector>

#include "../linalg/Vector.h"

#include "CoefficientList.h"
#include "Transition.h"

namespace Tolvar
{

/** One point of the regularization path: the active variables with their
 *  coefficients, in order of entry, and the L1 norm of those coefficients.
 *
 *  Element i of a direction belongs to position i of the list before the
 *  update; an entering variable takes the direction's last element. Every
 *  moved coefficient becomes c[i] + d[i]·gamma, and the L1 norm is summed
 *  afresh in list order (the entering coefficient last), never adjusted
 *  incrementally. The callers guarantee sizes and positions. */
class PathStep
{
  public:
    PathStep() : l1norm_(0.) {}
    /** A step given whole; its L1 norm summed in list order. */
    explicit PathStep(CoefficientList const& coefficients);

    CoefficientList const& coefficients() const { return coefficients_; }
    double l1norm() const { return l1norm_; }

    void update(Vector const& direction, double gamma);
    void updateAdd(Vector const& direction, double gamma, int32_t addIdx);
    void updateDrop(Vector const& direction, double gamma, int32_t dropPos);
    void updateAddDrop(Vector const& direction, double gamma, int32_t addIdx, int32_t dropPos);

    /** Multiplies every coefficient and the norm by `factor` (exact for a power of two). */
    void scale(double factor);
    /** Multiplies the coefficient of variable j by factor·byVariable[j − 1]
     *  and sums the norm afresh. */
    void scale(double factor, std::vector<double> const& byVariable);

    /** Coefficients at L1 norm `target` between this step and `next`, which
     *  the transition `evolution` derived from it: every coefficient moves
     *  linearly in the L1 norm, a leaving variable towards 0 (kept at its
     *  position), an entering one from 0 (last). */
    void interpolate(PathStep const& next, Transition const& evolution, double target,
                     CoefficientList& out) const;
    /** The same at the share r of the way to `next` (0: this step, 1: next). */
    void interpolateShare(PathStep const& next, Transition const& evolution, double r, CoefficientList& out) const;

  private:
    /** Moves positions 1..n except `skipPos` and sums the norm of the kept ones. */
    void move(Vector const& direction, double gamma, int32_t skipPos);
    void append(Vector const& direction, double gamma, int32_t addIdx);

    CoefficientList coefficients_;
    double l1norm_;
};

} // namespace Tolvar

#endif

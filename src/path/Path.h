#ifndef TOLVAR_PATH_H
#define TOLVAR_PATH_H

#include <vector>

#include "PathStep.h"
#include "Transition.h"

namespace Tolvar
{

/** The regularization path of one solver run: steps 0..s (step 0 is the
 *  empty model) and the s transition records, record k telling how step
 *  k + 1 was derived from step k. Every step is stored in full.
 *
 *  The update operations take the step length first and the direction
 *  second; each appends a copy of the newest step, its record, and applies
 *  the step operation of the same name to the copy. */
class Path
{
  public:
    /** Room for `maxSteps` steps and records (capacity only), then step 0. */
    explicit Path(int32_t maxSteps);

    /** The capacity worth reserving for a run on n rows and p variables
     *  bounded by maxSteps: the run records at most max(1, maxSteps) steps,
     *  and a few per variable in practice, so a huge bound reserves nothing
     *  beyond that. */
    static int32_t capacityFor(int32_t maxSteps, int32_t n, int32_t p);

    std::vector<PathStep> const& steps() const { return steps_; }
    std::vector<Transition> const& evolution() const { return evolution_; }
    PathStep const& lastStep() const { return steps_.back(); }
    /** Number of transitions (= steps().size() - 1). */
    int32_t nbTransition() const { return static_cast<int32_t>(evolution_.size()); }

    void update(double gamma, Vector const& direction);
    void updateAdd(double gamma, Vector const& direction, int32_t addIdx);
    void updateDrop(double gamma, Vector const& direction, int32_t dropIdx, int32_t dropPos);
    void updateAddDrop(double gamma, Vector const& direction, int32_t addIdx, int32_t dropIdx,
                       int32_t dropPos);
    /** Appends a step given whole, with its record. */
    void append(CoefficientList const& coefficients, Transition const& evolution);

    /** Every step's coefficients and norm times `factor`: a change of units. */
    void scale(double factor);
    /** The same with a factor of its own for every variable j:
     *  factor·byVariable[j − 1]. */
    void scale(double factor, std::vector<double> const& byVariable);

  private:
    PathStep& append(int32_t addIdx, int32_t dropIdx);

    std::vector<PathStep> steps_;
    std::vector<Transition> evolution_;
};

} // namespace Tolvar

#endif

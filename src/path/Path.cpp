/*
 * Grows two vectors in lockstep, one full PathStep per point and one Transition per move, with
 * steps_ longer by one because the constructor puts the empty step in first. The update operations
 * go through the private append, which duplicates the newest step and files the record, then run
 * the PathStep operation on the reference it returns. That reference holds only until the next
 * append.
 */
#include "Path.h"

#include <algorithm>

namespace Tolvar
{

Path::Path(int32_t maxSteps)
{
  if (maxSteps > 0)
  {
    steps_.reserve(static_cast<size_t>(maxSteps) + 1);
    evolution_.reserve(static_cast<size_t>(maxSteps));
  }
  steps_.push_back(PathStep());
}

int32_t Path::capacityFor(int32_t maxSteps, int32_t n, int32_t p)
{
  int64_t const useful = 3 * static_cast<int64_t>(std::min(n, p)) + 1;
  // With maxSteps = 1000000, n = 50 and p = 200 the bound is 3·50 + 1 = 151. The product is formed
  // in 64 bits, and the smaller value fits int32_t again.
  return static_cast<int32_t>(std::min<int64_t>(std::max<int32_t>(maxSteps, 1), useful));
}

PathStep& Path::append(int32_t addIdx, int32_t dropIdx)
{
  // Copy before push_back: a reallocation would invalidate a reference to
  // the newest step.
  PathStep copy = steps_.back();
  steps_.push_back(std::move(copy));
  evolution_.push_back(Transition{addIdx, dropIdx});
  return steps_.back();
}

void Path::append(CoefficientList const& coefficients, Transition const& evolution)
{
  steps_.push_back(PathStep(coefficients));
  evolution_.push_back(evolution);
}

void Path::scale(double factor)
{
  for (PathStep& step : steps_) step.scale(factor);
}

void Path::scale(double factor, std::vector<double> const& byVariable)
{
  for (PathStep& step : steps_) step.scale(factor, byVariable);
}

void Path::update(double gamma, Vector const& direction)
{ append(0, 0).update(direction, gamma); }

void Path::updateAdd(double gamma, Vector const& direction, int32_t addIdx)
{ append(addIdx, 0).updateAdd(direction, gamma, addIdx); }

void Path::updateDrop(double gamma, Vector const& direction, int32_t dropIdx, int32_t dropPos)
{ append(0, dropIdx).updateDrop(direction, gamma, dropPos); }

void Path::updateAddDrop(double gamma, Vector const& direction, int32_t addIdx, int32_t dropIdx,
                         int32_t dropPos)
{ append(addIdx, dropIdx).updateAddDrop(direction, gamma, addIdx, dropPos); }

} // namespace Tolvar

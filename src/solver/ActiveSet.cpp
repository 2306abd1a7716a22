/*
 * Keeps the ordered lists of active variables and the per-variable flags in step. A variable's
 * free_ byte is 1 exactly when it is neither active nor set aside, so each change to either flag
 * must refresh it.
 */
#include "ActiveSet.h"

namespace Tolvar
{

ActiveSet::ActiveSet(int32_t nbVar)
  : isActive_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    setAside_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    forGood_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    wasSetAside_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    free_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), 1), nbSetAside_(0)
{
  variables_.reserve(nbVar);
  signs_.reserve(nbVar);
}

void ActiveSet::enter(int32_t j, int32_t sign)
{
  variables_.pushBack(j);
  signs_.pushBack(sign);
  isActive_[static_cast<size_t>(j - 1)] = true;
  free_[static_cast<size_t>(j - 1)] = 0;
}

int32_t ActiveSet::leave(int32_t pos)
{
  // Read before the erase, which moves the next variable into this position.
  int32_t const j = variables_[pos];
  variables_.erase(pos);
  signs_.erase(pos);
  isActive_[static_cast<size_t>(j - 1)] = false;
  free_[static_cast<size_t>(j - 1)] = !setAside_[static_cast<size_t>(j - 1)];
  return j;
}

void ActiveSet::setAside(int32_t j)
{
  // Marked before the call, whose early return would otherwise skip a variable already set aside
  // at rounding.
  wasSetAside_[static_cast<size_t>(j - 1)] = true;
  setAsideAtRounding(j);
}

void ActiveSet::setAsideAtRounding(int32_t j)
{
  // A repeated call must not count j twice in nbSetAside_, which Lars::maxActive subtracts from p.
  if (setAside_[static_cast<size_t>(j - 1)]) return;
  setAside_[static_cast<size_t>(j - 1)] = true;
  free_[static_cast<size_t>(j - 1)] = 0;
  ++nbSetAside_;
}

void ActiveSet::setAsideForGood(int32_t j)
{
  setAside(j);
  forGood_[static_cast<size_t>(j - 1)] = true;
}

void ActiveSet::reconsider(int32_t j)
{
  if (!setAside_[static_cast<size_t>(j - 1)] || forGood_[static_cast<size_t>(j - 1)]) return;
  setAside_[static_cast<size_t>(j - 1)] = false;
  free_[static_cast<size_t>(j - 1)] = !isActive_[static_cast<size_t>(j - 1)];
  --nbSetAside_;
}

} // namespace Tolvar

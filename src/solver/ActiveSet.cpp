#include "ActiveSet.h"

#include <algorithm>

namespace Tolvar
{

ActiveSet::ActiveSet(int32_t nbVar)
  : isActive_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    toIgnore_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false), nbIgnored_(0)
{
  variables_.reserve(nbVar);
  signs_.reserve(nbVar);
}

void ActiveSet::enter(int32_t j, int32_t sign)
{
  variables_.pushBack(j);
  signs_.pushBack(sign);
  isActive_[static_cast<size_t>(j - 1)] = true;
}

int32_t ActiveSet::leave(int32_t pos)
{
  int32_t const j = variables_[pos];
  variables_.erase(pos);
  signs_.erase(pos);
  isActive_[static_cast<size_t>(j - 1)] = false;
  return j;
}

void ActiveSet::setAside(int32_t j)
{
  if (toIgnore_[static_cast<size_t>(j - 1)]) return;
  toIgnore_[static_cast<size_t>(j - 1)] = true;
  ++nbIgnored_;
}

void ActiveSet::release(int32_t j)
{
  if (!toIgnore_[static_cast<size_t>(j - 1)]) return;
  toIgnore_[static_cast<size_t>(j - 1)] = false;
  --nbIgnored_;
}

void ActiveSet::releaseAll()
{
  std::fill(toIgnore_.begin(), toIgnore_.end(), false);
  nbIgnored_ = 0;
}

} // namespace Tolvar

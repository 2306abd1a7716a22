#include "ActiveSet.h"

#include <algorithm>

namespace Tolvar
{

ActiveSet::ActiveSet(int32_t nbVar)
  : isActive_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    toIgnore_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    excluded_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false),
    wasSetAside_(static_cast<size_t>(nbVar < 0 ? 0 : nbVar), false), nbIgnored_(0)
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
  wasSetAside_[static_cast<size_t>(j - 1)] = true;
  if (toIgnore_[static_cast<size_t>(j - 1)]) return;
  toIgnore_[static_cast<size_t>(j - 1)] = true;
  ++nbIgnored_;
}

void ActiveSet::exclude(int32_t j)
{
  setAside(j);
  excluded_[static_cast<size_t>(j - 1)] = true;
}

void ActiveSet::release(int32_t j)
{
  if (!toIgnore_[static_cast<size_t>(j - 1)] || excluded_[static_cast<size_t>(j - 1)]) return;
  toIgnore_[static_cast<size_t>(j - 1)] = false;
  --nbIgnored_;
}

void ActiveSet::releaseAll()
{
  nbIgnored_ = 0;
  for (size_t k = 0; k < toIgnore_.size(); ++k)
  {
    toIgnore_[k] = excluded_[k];
    if (excluded_[k]) ++nbIgnored_;
  }
}

} // namespace Tolvar

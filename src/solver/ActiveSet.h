#ifndef TOLVAR_ACTIVESET_H
#define TOLVAR_ACTIVESET_H

#include <vector>

#include "../linalg/List1D.h"

namespace Tolvar
{

/** Which variables the path currently uses.
 *
 *  Each of the p variables is inactive, active or set aside (its column lay
 *  in the span of the active ones when it was tried). The active ones are
 *  kept in order of entry with the sign σ of their correlation at entry:
 *  position k here is column k of the active design, of the factorization,
 *  of the direction and of the newest path step. */
class ActiveSet
{
  public:
    explicit ActiveSet(int32_t nbVar);

    int32_t size() const { return variables_.size(); }
    bool empty() const { return variables_.empty(); }
    int32_t variable(int32_t pos) const { return variables_[pos]; }
    int32_t sign(int32_t pos) const { return signs_[pos]; }
    List1D<int32_t> const& signs() const { return signs_; }
    List1D<int32_t> const& variables() const { return variables_; }

    bool isActive(int32_t j) const { return isActive_[static_cast<size_t>(j - 1)]; }
    bool isIgnored(int32_t j) const { return toIgnore_[static_cast<size_t>(j - 1)]; }
    bool isExcluded(int32_t j) const { return excluded_[static_cast<size_t>(j - 1)]; }
    /** Neither active nor set aside: may enter. */
    bool isFree(int32_t j) const { return !isActive(j) && !isIgnored(j); }
    int32_t nbIgnored() const { return nbIgnored_; }
    std::vector<bool> const& toIgnore() const { return toIgnore_; }

    /** Appends j at the last position with sign σ. */
    void enter(int32_t j, int32_t sign);
    /** Removes the variable at `pos` (later ones move up) and returns it; it becomes inactive. */
    int32_t leave(int32_t pos);
    void setAside(int32_t j);
    /** Sets j aside for good: releaseAll() leaves it aside. */
    void exclude(int32_t j);
    void release(int32_t j);
    /** Every set-aside variable not excluded for good becomes inactive again. */
    void releaseAll();

  private:
    List1D<int32_t> variables_;
    List1D<int32_t> signs_;
    std::vector<bool> isActive_;
    std::vector<bool> toIgnore_;
    std::vector<bool> excluded_;
    int32_t nbIgnored_;
};

} // namespace Tolvar

#endif

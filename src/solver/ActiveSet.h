#ifndef TOLVAR_ACTIVESET_H
#define TOLVAR_ACTIVESET_H

#include <vector>

#include "../linalg/List1D.h"

namespace Tolvar
{

/** Which variables the path currently uses.
 *
 *  Each of the p variables is inactive, active or set aside (its column lay
 *  in the span of the active ones when it was tried). A variable set aside
 *  may be reconsidered once the span has changed; one set aside for good
 *  (its column too close to the span for a well-conditioned factor) stays
 *  aside. The active ones are kept in order of entry with the sign σ of
 *  their correlation at entry: position k here is column k of the active
 *  design, of the factorization, of the direction and of the newest path
 *  step. */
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
    bool isSetAside(int32_t j) const { return setAside_[static_cast<size_t>(j - 1)]; }
    bool isSetAsideForGood(int32_t j) const { return forGood_[static_cast<size_t>(j - 1)]; }
    /** Set aside at least once since the start, on a decision about the
     *  data (not setAsideAtRounding). */
    bool wasSetAside(int32_t j) const { return wasSetAside_[static_cast<size_t>(j - 1)]; }
    /** Neither active nor set aside: may enter. */
    bool isFree(int32_t j) const { return free_[static_cast<size_t>(j - 1)] != 0; }
    /** Variable j at position j − 1: 1 when free, 0 otherwise (one byte
     *  each, for the scans over every variable). */
    unsigned char const* freeFlags() const { return free_.data(); }
    int32_t nbSetAside() const { return nbSetAside_; }
    /** Variable j at position j − 1. */
    std::vector<bool> const& setAsideFlags() const { return setAside_; }

    /** Appends j at the last position with sign σ. */
    void enter(int32_t j, int32_t sign);
    /** Removes the variable at `pos` (later ones move up) and returns it; it becomes inactive. */
    int32_t leave(int32_t pos);
    void setAside(int32_t j);
    /** Sets j aside as setAside does, on a decision taken where its
     *  correlation could not be told from 0: wasSetAside is left as it is. */
    void setAsideAtRounding(int32_t j);
    /** Sets j aside for good: reconsider() leaves it aside. */
    void setAsideForGood(int32_t j);
    /** A variable set aside (not for good) becomes inactive again. */
    void reconsider(int32_t j);

  private:
    List1D<int32_t> variables_;
    List1D<int32_t> signs_;
    std::vector<bool> isActive_;
    std::vector<bool> setAside_;
    std::vector<bool> forGood_;
    std::vector<bool> wasSetAside_;
    std::vector<unsigned char> free_;
    int32_t nbSetAside_;
};

} // namespace Tolvar

#endif

#ifndef TOLVAR_LIST1D_H
#define TOLVAR_LIST1D_H

#include <vector>

#include "IndexRange.h"
#include "RangeCheck.h"

namespace Tolvar
{

/** Resizable list of values numbered from 1, with the shape operations of
 *  Vector (append, remove at the end, insert, erase) and no arithmetic.
 *  Positions are checked on every shape change; element access is not. */
template <class T>
class List1D
{
  public:
    List1D() {}
    explicit List1D(int32_t size, T const& value = T()) : elts_(static_cast<size_t>(size < 0 ? 0 : size), value) {}

    int32_t size() const { return static_cast<int32_t>(elts_.size()); }
    bool empty() const { return elts_.empty(); }
    IndexRange range() const { return IndexRange(1, size()); }

    T& operator[](int32_t i) { return elts_[static_cast<size_t>(i - 1)]; }
    T const& operator[](int32_t i) const { return elts_[static_cast<size_t>(i - 1)]; }
    T& back() { return elts_.back(); }
    T const& back() const { return elts_.back(); }

    void reserve(int32_t capacity) { if (capacity > 0) elts_.reserve(static_cast<size_t>(capacity)); }
    void clear() { elts_.clear(); }
    void resize(int32_t size) { elts_.resize(static_cast<size_t>(size < 0 ? 0 : size)); }
    void pushBack(T const& value) { elts_.push_back(value); }
    void popBack(int32_t n = 1)
    {
      RangeCheck::popBack("List1D::popBack", range(), n);
      elts_.resize(elts_.size() - static_cast<size_t>(n));
    }
    /** Inserts `value` before position pos (pos = size() + 1 appends). */
    void insert(int32_t pos, T const& value)
    {
      RangeCheck::insert("List1D::insert", range(), pos, 1);
      elts_.insert(elts_.begin() + (pos - 1), value);
    }
    /** Erases n positions from pos; later positions move up. */
    void erase(int32_t pos, int32_t n = 1)
    {
      RangeCheck::erase("List1D::erase", range(), pos, n);
      elts_.erase(elts_.begin() + (pos - 1), elts_.begin() + (pos - 1 + n));
    }

  private:
    std::vector<T> elts_;
};

} // namespace Tolvar

#endif

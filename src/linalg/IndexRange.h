#ifndef TOLVAR_INDEXRANGE_H
#define TOLVAR_INDEXRANGE_H

#include <cstdint>
#include <string>

namespace Tolvar
{

/** One array dimension: first index, size, and last = first + size - 1
 *  (so the empty range starting at 1 ends at 0). */
class IndexRange
{
  public:
    IndexRange() : first_(1), size_(0) {}
    IndexRange(int32_t first, int32_t size) : first_(first), size_(size < 0 ? 0 : size) {}

    int32_t first() const { return first_; }
    int32_t last() const { return first_ + size_ - 1; }
    int32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool contains(int32_t i) const { return i >= first_ && i <= last(); }

    /** Range from `first` to `last` inclusive. */
    static IndexRange fromTo(int32_t first, int32_t last) { return IndexRange(first, last - first + 1); }

    bool operator==(IndexRange const& o) const { return first_ == o.first_ && size_ == o.size_; }
    bool operator!=(IndexRange const& o) const { return !(*this == o); }

    /** Written as first ":" last, as in the error messages. */
    std::string toString() const { return std::to_string(first_) + ":" + std::to_string(last()); }

  private:
    int32_t first_;
    int32_t size_;
};

} // namespace Tolvar

#endif

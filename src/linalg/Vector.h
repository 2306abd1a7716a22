#ifndef TOLVAR_VECTOR_H
#define TOLVAR_VECTOR_H

#include <vector>

#include "IndexRange.h"

namespace Tolvar
{

/** Dense vector of doubles over one IndexRange, numbered from 1 by default.
 *
 *  A Vector either owns its elements or is a view (a reference) into the
 *  storage of another array, typically a column of a Matrix: writes go through
 *  and its shape cannot change ("cannot operate on reference"). A view must not
 *  outlive the array it looks into. Copy construction always makes an owning
 *  deep copy; assignment into a view copies the values in place and requires
 *  equal ranges. */
class Vector
{
  public:
    Vector() : ptr_(nullptr), range_(1, 0), ref_(false) {}
    explicit Vector(int32_t size, double value = 0.) : Vector(IndexRange(1, size), value) {}
    explicit Vector(IndexRange const& range, double value = 0.);

    Vector(Vector const& other);
    Vector(Vector&& other) noexcept;
    Vector& operator=(Vector const& other);
    Vector& operator=(Vector&& other);

    /** A view over `range` whose first element is at `firstElement`. */
    static Vector reference(double* firstElement, IndexRange const& range)
    { return Vector(firstElement, range); }

    IndexRange const& range() const { return range_; }
    int32_t first() const { return range_.first(); }
    int32_t last() const { return range_.last(); }
    int32_t size() const { return range_.size(); }
    bool empty() const { return range_.empty(); }
    bool isRef() const { return ref_; }

    double& operator[](int32_t i) { return ptr_[i - range_.first()]; }
    double operator[](int32_t i) const { return ptr_[i - range_.first()]; }
    double& operator()(int32_t i) { return ptr_[i - range_.first()]; }
    double operator()(int32_t i) const { return ptr_[i - range_.first()]; }
    /** Element `first()` (null when empty and owning nothing). */
    double* data() { return ptr_; }
    double const* data() const { return ptr_; }

    /** Shape changes; each raises runtime_error on a view. Added elements are 0. */
    void resize(IndexRange const& range);
    void resize(int32_t size) { resize(IndexRange(1, size)); }
    void shift(int32_t first);
    void reserve(int32_t capacity);
    void pushBack(int32_t n = 1);
    void popBack(int32_t n = 1);
    void insertElt(int32_t pos, int32_t n = 1);
    void eraseElt(int32_t pos, int32_t n = 1);

    /** Element-wise operations, allocation-free. */
    void fill(double value);
    /** Sum of the products over the intersection of the two ranges (0 when empty). */
    double dot(Vector const& other) const;
    /** this(i) += a * x(i) for i in x's range (which must lie within this range). */
    void axpy(double a, Vector const& x);
    void scale(double a);
    /** Copies the values of a vector of equal range (views included). */
    void copyFrom(Vector const& other);
    double sum() const;
    /** sum() / count, without overflow for entries near the largest double
     *  (count is the number of rows of a column whose nonzeros this holds). */
    double sumOver(double count) const;
    double norm() const;

  private:
    Vector(double* firstElement, IndexRange const& range)
      : ptr_(firstElement), range_(range), ref_(true) {}
    void sync() { ptr_ = store_.empty() ? nullptr : store_.data(); }

    std::vector<double> store_;
    double* ptr_;
    IndexRange range_;
    bool ref_;
};

} // namespace Tolvar

#endif

/*
 * Implements a vector of doubles numbered from a chosen first index, which either owns its entries
 * in store_ or, when ref_ is set, views entries held elsewhere. Access goes through ptr_, so
 * changes to the owned storage are followed by sync(). Operations that would change the size or
 * numbering refuse a view, while assignment to a view writes into the entries it refers to.
 */
#include "Vector.h"

#include <algorithm>
#include <cmath>

#include "Exception.h"
#include "RangeCheck.h"

namespace Tolvar
{

Vector::Vector(IndexRange const& range, double value)
  : store_(static_cast<size_t>(range.size()), value), ptr_(nullptr), range_(range), ref_(false)
{ sync(); }

// Copying from ptr_ rather than store_ makes the copy of a view an owner of its own entries.
Vector::Vector(Vector const& other)
  : store_(other.ptr_, other.ptr_ + other.size()), ptr_(nullptr), range_(other.range_), ref_(false)
{ sync(); }

Vector::Vector(Vector&& other) noexcept
  : store_(std::move(other.store_)), ptr_(other.ptr_), range_(other.range_), ref_(other.ref_)
{
  // A view keeps the pointer it took over; an owner must point into the storage it has just
  // received.
  if (!ref_) sync();
  other.ptr_ = nullptr;
  other.range_ = IndexRange(1, 0);
  other.ref_ = false;
}

Vector& Vector::operator=(Vector const& other)
{
  if (this == &other) return *this;
  // A view cannot change its range, so the ranges must be equal here, or copyFrom() throws.
  if (ref_) { copyFrom(other); return *this; }
  store_.assign(other.ptr_, other.ptr_ + other.size());
  range_ = other.range_;
  sync();
  return *this;
}

Vector& Vector::operator=(Vector&& other)
{
  if (this == &other) return *this;
  // Storage can only be handed over between two owners; with a view on either side the entries are
  // copied.
  if (ref_ || other.ref_) return *this = static_cast<Vector const&>(other);
  store_ = std::move(other.store_);
  range_ = other.range_;
  sync();
  other.range_ = IndexRange(1, 0);
  other.sync();
  return *this;
}

void Vector::resize(IndexRange const& range)
{
  RangeCheck::notReference("Vector::resize", ref_);
  // Entries are kept by position, not by index: if 1..3 becomes 0..3, the entry numbered 1 is then
  // numbered 0 and the new zero is at 3.
  store_.resize(static_cast<size_t>(range.size()), 0.);
  range_ = range;
  sync();
}

void Vector::shift(int32_t first)
{
  RangeCheck::notReference("Vector::shift", ref_);
  range_ = IndexRange(first, range_.size());
}

void Vector::reserve(int32_t capacity)
{
  RangeCheck::notReference("Vector::reserve", ref_);
  if (capacity > 0) store_.reserve(static_cast<size_t>(capacity));
  // Reserving may move the storage even though the size stays the same.
  sync();
}

void Vector::pushBack(int32_t n)
{ insertElt(range_.last() + 1, n); }

void Vector::popBack(int32_t n)
{
  RangeCheck::notReference("Vector::popBack", ref_);
  RangeCheck::popBack("Vector::popBack", range_, n);
  store_.resize(store_.size() - static_cast<size_t>(n));
  range_ = IndexRange(range_.first(), range_.size() - n);
  sync();
}

void Vector::insertElt(int32_t pos, int32_t n)
{
  RangeCheck::notReference("Vector::insertElt", ref_);
  RangeCheck::insert("Vector::insertElt", range_, pos, n);
  // Positions are relative to the first index: in a vector starting at 1, pos 3 is offset 2.
  store_.insert(store_.begin() + (pos - range_.first()), static_cast<size_t>(n), 0.);
  range_ = IndexRange(range_.first(), range_.size() + n);
  sync();
}

void Vector::eraseElt(int32_t pos, int32_t n)
{
  RangeCheck::notReference("Vector::eraseElt", ref_);
  RangeCheck::erase("Vector::eraseElt", range_, pos, n);
  auto begin = store_.begin() + (pos - range_.first());
  store_.erase(begin, begin + n);
  range_ = IndexRange(range_.first(), range_.size() - n);
  sync();
}

void Vector::fill(double value)
{ std::fill(ptr_, ptr_ + size(), value); }

double Vector::dot(Vector const& other) const
{
  // Only indices common to both count: 1..4 with 3..6 sums over 3 and 4, and disjoint ranges give
  // 0.
  int32_t const first = std::max(range_.first(), other.range_.first());
  int32_t const last = std::min(range_.last(), other.range_.last());
  double sum = 0.;
  for (int32_t i = first; i <= last; ++i) sum += (*this)[i] * other[i];
  return sum;
}

void Vector::axpy(double a, Vector const& x)
{
  if (x.first() < first() || x.last() > last())
    throw runtime_error("Vector::axpy", "", "sizes mismatch");
  // Entries are matched by index, and x may cover just a part: for x on 3..4 and this vector on
  // 1..5, writing starts at offset 2.
  double* out = ptr_ + (x.first() - first());
  double const* in = x.ptr_;
  for (int32_t i = 0; i < x.size(); ++i) out[i] += a * in[i];
}

void Vector::scale(double a)
{ for (int32_t i = 0; i < size(); ++i) ptr_[i] *= a; }

void Vector::copyFrom(Vector const& other)
{
  if (other.range_ != range_) throw runtime_error("Vector::copyFrom", "", "sizes mismatch");
  std::copy(other.ptr_, other.ptr_ + size(), ptr_);
}

double Vector::sum() const
{
  double s = 0.;
  for (int32_t i = 0; i < size(); ++i) s += ptr_[i];
  return s;
}

double Vector::sumOver(double count) const
{
  // Entries beyond about 1e289 could overflow the running sum: they are
  // summed after an exact scaling by a power of two.
  // (the largest in four interleaved runs: a maximum is exact in any order,
  // and NaN is passed over by each)
  double b0 = 0., b1 = 0., b2 = 0., b3 = 0.;
  int32_t i = 0;
  for (; i + 4 <= size(); i += 4)
  {
    b0 = std::max(b0, std::fabs(ptr_[i]));
    b1 = std::max(b1, std::fabs(ptr_[i + 1]));
    b2 = std::max(b2, std::fabs(ptr_[i + 2]));
    b3 = std::max(b3, std::fabs(ptr_[i + 3]));
  }
  for (; i < size(); ++i) b0 = std::max(b0, std::fabs(ptr_[i]));
  double const big = std::max(std::max(b0, b1), std::max(b2, b3));
  // Below the threshold no int32_t count of entries can overflow the sum. An infinite entry also
  // goes this way, as scaling could not help it.
  if (!(big > 0x1p960) || !std::isfinite(big)) return sum() / count;
  double const scale = std::ldexp(1., std::ilogb(big));
  double s = 0.;
  for (i = 0; i < size(); ++i) s += ptr_[i] / scale;
  // Dividing by count before scaling back keeps the result in range: two entries of 1e308 with
  // count 2 give 1e308, though their plain sum overflows.
  return s / count * scale;
}

double Vector::norm() const
{
  // Scaled accumulation so that entries of order 1e200 or 1e-200 neither
  // overflow nor underflow.
  double scale = 0., ssq = 1.;
  for (int32_t i = 0; i < size(); ++i)
  {
    double const a = std::fabs(ptr_[i]);
    // Skipping zeros also avoids 0/0 while scale is still 0.
    if (a == 0.) continue;
    // The squares so far always equal scale²·ssq, with scale the largest magnitude met. For 3, 4:
    // scale 3 and ssq 1 become scale 4 and ssq 1 + 9/16 = 1.5625, and 4·1.25 = 5.
    if (scale < a) { ssq = 1. + ssq * (scale / a) * (scale / a); scale = a; }
    else ssq += (a / scale) * (a / scale);
  }
  return scale * std::sqrt(ssq);
}

} // namespace Tolvar

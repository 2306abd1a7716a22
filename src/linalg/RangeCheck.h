#ifndef TOLVAR_RANGECHECK_H
#define TOLVAR_RANGECHECK_H

#include "Exception.h"
#include "IndexRange.h"

namespace Tolvar
{

/** Checks shared by the shape-changing operations of the arrays and lists.
 *  Each raises the hierarchy's error naming the operation that was refused. */
namespace RangeCheck
{

inline std::string args(int32_t a, int32_t b) { return std::to_string(a) + "," + std::to_string(b); }

/** Insertion before `pos` is allowed for first <= pos <= last + 1 (the end). */
inline void insert(char const* op, IndexRange const& r, int32_t pos, int32_t n)
{
  if (n < 0) throw invalid_argument(op, args(pos, n), "n<0");
  if (pos < r.first()) throw out_of_range(op, args(pos, n), "pos<first");
  if (pos > r.last() + 1) throw out_of_range(op, args(pos, n), "last+1<pos");
}

/** Erasure of positions pos..pos+n-1, which must all lie in the range. */
inline void erase(char const* op, IndexRange const& r, int32_t pos, int32_t n)
{
  if (n < 0) throw invalid_argument(op, args(pos, n), "n<0");
  if (n == 0) return;
  if (pos < r.first()) throw out_of_range(op, args(pos, n), "pos<first");
  if (pos + n - 1 > r.last()) throw out_of_range(op, args(pos, n), "last<pos+n-1");
}

/** Removal of the last n positions. */
inline void popBack(char const* op, IndexRange const& r, int32_t n)
{
  if (n < 0) throw invalid_argument(op, std::to_string(n), "n<0");
  if (n > r.size()) throw out_of_range(op, std::to_string(n), "size<n");
}

inline void notReference(char const* op, bool isRef)
{
  if (isRef) throw runtime_error(op, "", "cannot operate on reference");
}

} // namespace RangeCheck
} // namespace Tolvar

#endif

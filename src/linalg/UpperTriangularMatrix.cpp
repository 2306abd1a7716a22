#include "UpperTriangularMatrix.h"

#include <algorithm>

#include "Exception.h"
#include "RangeCheck.h"

namespace Tolvar
{

void UpperTriangularMatrix::resize(int32_t nbRow, int32_t nbCol)
{
  nbRow_ = nbRow < 0 ? 0 : nbRow;
  nbCol_ = nbCol < 0 ? 0 : nbCol;
  data_.assign(offset(nbCol_ + 1), 0.);
}

void UpperTriangularMatrix::reserveCols(int32_t capacity)
{
  if (capacity > 0) data_.reserve(offset(capacity + 1));
}

void UpperTriangularMatrix::pushBackCol()
{
  data_.resize(offset(nbCol_ + 2), 0.);
  ++nbCol_;
}

void UpperTriangularMatrix::popBackCols(int32_t count)
{
  RangeCheck::popBack("UpperTriangularMatrix::popBackCols", cols(), count);
  nbCol_ -= count;
  data_.resize(offset(nbCol_ + 1));
}

void UpperTriangularMatrix::eraseCol(int32_t pos)
{
  RangeCheck::erase("UpperTriangularMatrix::eraseCol", cols(), pos, 1);
  // Column j + 1 becomes column j: its first min(j, m) rows are kept. The
  // destination always starts before the source, so a forward copy is safe.
  for (int32_t j = pos; j < nbCol_; ++j)
  {
    double const* src = colData(j + 1);
    std::copy(src, src + colSize(j), colData(j));
  }
  --nbCol_;
  data_.resize(offset(nbCol_ + 1));
}

void UpperTriangularMatrix::insertCol(int32_t pos)
{
  RangeCheck::insert("UpperTriangularMatrix::insertCol", cols(), pos, 1);
  data_.resize(offset(nbCol_ + 2), 0.);
  ++nbCol_;
  // Old column j - 1 becomes column j, from the right so that nothing is
  // overwritten before it has moved; a row gained at the bottom is zero.
  for (int32_t j = nbCol_; j > pos; --j)
  {
    double const* src = colData(j - 1);
    int32_t const kept = colSize(j - 1);
    double* dst = colData(j);
    std::copy_backward(src, src + kept, dst + kept);
    std::fill(dst + kept, dst + colSize(j), 0.);
  }
  std::fill(colData(pos), colData(pos) + colSize(pos), 0.);
}

} // namespace Tolvar

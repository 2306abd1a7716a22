/*
 * Keeps the columns of a growing triangular matrix in one slab, where a table of offsets alone
 * decides which entries belong to which column. Erasing leaves gaps in the slab, and an append
 * that would outgrow the capacity may close them first. Appending can therefore move entries, so
 * pointers into a column must be fetched again afterwards.
 */
#include "TriangularColumns.h"

#include <algorithm>

#include "RangeCheck.h"

namespace Tolvar
{

namespace
{
size_t packedSize(int32_t k) { return static_cast<size_t>(k) * static_cast<size_t>(k + 1) / 2; }
} // namespace

void TriangularColumns::reserveCols(int32_t nbCol)
{
  if (nbCol <= 0) return;
  offset_.reserve(static_cast<size_t>(nbCol));
  data_.reserve(packedSize(nbCol) + packedSize(nbCol) / 2);
}

void TriangularColumns::pushBackCol()
{
  int32_t const k = nbCol();
  size_t const need = static_cast<size_t>(k) + 1;
  if (data_.size() + need > data_.capacity())
  {
    size_t const live = packedSize(k);
    // With 8 columns 36 entries are live, so 9 unused ones are enough to pack.
    if (4 * (data_.size() - live) >= live) pack();
  }
  offset_.push_back(data_.size());
  data_.resize(data_.size() + need, 0.);
}

void TriangularColumns::popBackCols(int32_t count)
{
  RangeCheck::popBack("TriangularColumns::popBackCols", IndexRange(1, nbCol()), count);
  if (count == 0) return;
  // The first removed column's start becomes the slab's end; gaps before it stay.
  size_t const end = offset_[offset_.size() - static_cast<size_t>(count)];
  offset_.resize(offset_.size() - static_cast<size_t>(count));
  data_.resize(end);
}

void TriangularColumns::eraseCol(int32_t pos)
{
  RangeCheck::erase("TriangularColumns::eraseCol", IndexRange(1, nbCol()), pos, 1);
  if (pos == nbCol())
  {
    popBackCols(1);
    return;
  }
  // Column j now starts where j + 1 did, and its old last row is simply never read.
  offset_.erase(offset_.begin() + (pos - 1));
}

void TriangularColumns::pack()
{
  // Each column goes to an offset at or before its own: a forward pass.
  size_t to = 0;
  for (int32_t j = 1; j <= nbCol(); ++j)
  {
    size_t& from = offset_[static_cast<size_t>(j - 1)];
    if (from != to) std::copy(data_.begin() + from, data_.begin() + from + j, data_.begin() + to);
    from = to;
    to += static_cast<size_t>(j);
  }
  data_.resize(to);
}

} // namespace Tolvar

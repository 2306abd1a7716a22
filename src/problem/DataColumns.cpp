/*
 * Holds a design in one of three forms and hands out selected rows or the whole storage. Dense
 * access goes through data_, which points into owned_ or into the caller's memory, so takeDense
 * clears the pointer along with the matrix it gives away.
 */
#include "DataColumns.h"

#include <algorithm>

namespace Tolvar
{

DataColumns::DataColumns(Matrix&& X)
  : owned_(std::move(X)), nbRow_(owned_.nbRow()), nbCol_(owned_.nbCol())
{
  owned_.shift(1, 1);
  data_ = owned_.colData(1);
}

DataColumns::DataColumns(double const* data, int32_t nbRow, int32_t nbCol)
  : data_(data), nbRow_(nbRow), nbCol_(nbCol)
{}

DataColumns::DataColumns(SparseColumns&& X)
  : sparse_(std::move(X)), nbRow_(sparse_.nbRow()), nbCol_(sparse_.nbCol()), isSparse_(true)
{}

Matrix DataColumns::takeDense()
{
  Matrix X = std::move(owned_);
  data_ = nullptr;
  nbRow_ = nbCol_ = 0;
  return X;
}

SparseColumns DataColumns::takeSparse()
{
  SparseColumns S = std::move(sparse_);
  sparse_ = SparseColumns();
  nbRow_ = nbCol_ = 0;
  return S;
}

SparseColumns DataColumns::sparseRows(std::vector<int32_t> const& rows) const
{
  // Maps each old row to its new number, −1 for one not selected: rows {1, 3} of 4 give {−1, 0,
  // −1, 1}.
  std::vector<int32_t> newRow(static_cast<size_t>(nbRow_), -1);
  for (size_t r = 0; r < rows.size(); ++r) newRow[static_cast<size_t>(rows[r])] = static_cast<int32_t>(r);
  return sparse_.selectRows(newRow, static_cast<int32_t>(rows.size()));
}

void DataColumns::copyDenseRows(std::vector<int32_t> const& rows, Matrix& out) const
{
  // Equal counts mean every row in order only because the list is increasing without repeats.
  bool const all = static_cast<int32_t>(rows.size()) == nbRow_;
  for (int32_t j = 1; j <= nbCol_; ++j)
  {
    double const* src = colData(j);
    double* dst = out.colData(j);
    if (all) std::copy(src, src + nbRow_, dst);
    else
      for (size_t r = 0; r < rows.size(); ++r) dst[r] = src[rows[r]];
  }
}

} // namespace Tolvar

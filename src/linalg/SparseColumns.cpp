/*
 * Builds compressed-column matrices whose structure has been checked, and derives row subsets from
 * them. Row selection collects the kept entries column by column and hands them to the checking
 * constructor, so a bad row mapping is rejected there by exception.
 */
#include "SparseColumns.h"

#include "Exception.h"

namespace Tolvar
{

SparseColumns::SparseColumns(int32_t nbRow, int32_t nbCol, std::vector<int32_t> colStart,
                             std::vector<int32_t> rowIndex, std::vector<double> values)
  : nbRow_(nbRow), nbCol_(nbCol), colStart_(std::move(colStart)), rowIndex_(std::move(rowIndex)),
    values_(std::move(values))
{
  char const* what = nullptr;
  // The order matters: the sizes are settled first, so that back() has an entry to read and the
  // loops below stay within their arrays.
  if (nbRow_ < 0 || nbCol_ < 0) what = "negative dimension";
  else if (colStart_.size() != static_cast<size_t>(nbCol_) + 1 || colStart_[0] != 0)
    what = "column starts must have ncol + 1 entries, the first 0";
  else if (rowIndex_.size() != values_.size() || static_cast<size_t>(colStart_.back()) != values_.size())
    what = "row indices and values must have as many entries as the last column start";
  else
  {
    // Starts that run from 0 to the number of values without decreasing keep every k below inside
    // rowIndex_ and values_.
    for (int32_t j = 1; j <= nbCol_ && !what; ++j)
      if (colStart_[static_cast<size_t>(j)] < colStart_[static_cast<size_t>(j - 1)])
        what = "column starts must not decrease";
    for (int32_t r : rowIndex_)
      if (r < 0 || r >= nbRow_) { what = "row index out of range"; break; }
    // A row repeated within a column: marks hold the last column seen in each row.
    std::vector<int32_t> mark(static_cast<size_t>(nbRow_), 0);
    // Skipped after an earlier failure, since an out-of-range row would index outside mark.
    // Columns count from 1, so the initial 0 matches none and mark needs no reset between columns.
    for (int32_t j = 1; j <= nbCol_ && !what; ++j)
      for (int32_t k = colStart_[static_cast<size_t>(j - 1)]; k < colStart_[static_cast<size_t>(j)]; ++k)
      {
        int32_t& m = mark[static_cast<size_t>(rowIndex_[static_cast<size_t>(k)])];
        if (m == j) { what = "a row index repeats within a column"; break; }
        m = j;
      }
  }
  if (what) throw invalid_argument("SparseColumns", "", what);
}

SparseColumns SparseColumns::selectRows(std::vector<int32_t> const& newRow, int32_t nbNewRow) const
{
  if (newRow.size() != static_cast<size_t>(nbRow_))
    throw invalid_argument("SparseColumns::selectRows", "", "one new row number per row is needed");
  std::vector<int32_t> start(1, 0), rows;
  std::vector<double> values;
  for (int32_t j = 1; j <= nbCol_; ++j)
  {
    for (int32_t k = colStart_[static_cast<size_t>(j - 1)]; k < colStart_[static_cast<size_t>(j)]; ++k)
    {
      // Kept entries retain their order, so a mapping that reorders rows can leave a column
      // unsorted.
      int32_t const r = newRow[static_cast<size_t>(rowIndex_[static_cast<size_t>(k)])];
      if (r < 0) continue;
      rows.push_back(r);
      values.push_back(values_[static_cast<size_t>(k)]);
    }
    // Pushed even when the column kept nothing: starts {0, 2, 3} with rows {0, 2, 1} and newRow
    // {0, -1, 1} give {0, 2, 2}.
    start.push_back(static_cast<int32_t>(values.size()));
  }
  return SparseColumns(nbNewRow, nbCol_, std::move(start), std::move(rows), std::move(values));
}

} // namespace Tolvar

#ifndef TOLVAR_TRIANGULARCOLUMNS_H
#define TOLVAR_TRIANGULARCOLUMNS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tolvar
{

/** Square upper triangular k × k matrix whose columns each lie contiguous
 *  (column j: rows 1..j) in one growing slab, reached through a table of
 *  offsets. Columns are appended at the end and erased anywhere: erasing
 *  column pos moves no entry, only the offsets of the columns after it (the
 *  erasure of a column of a triangular factor rewrites those columns in
 *  place, each one row shorter, so a packed matrix would move every later
 *  column one place for nothing).
 *
 *  The slab keeps the columns in their order; an erased column's storage,
 *  and the row a later column no longer needs, stay unused until an append
 *  finds the slab full while its unused share is at least a quarter of the
 *  entries in use: then the columns are packed again, in one pass. */
class TriangularColumns
{
  public:
    int32_t nbCol() const { return static_cast<int32_t>(offset_.size()); }
    /** Stored rows of column j: j. */
    int32_t colSize(int32_t j) const { return j; }

    double& operator()(int32_t i, int32_t j) { return colData(j)[i - 1]; }
    double operator()(int32_t i, int32_t j) const { return colData(j)[i - 1]; }
    /** Row 1 of column j; rows 1..j follow contiguously. */
    double* colData(int32_t j) { return data_.data() + offset_[static_cast<size_t>(j - 1)]; }
    double const* colData(int32_t j) const { return data_.data() + offset_[static_cast<size_t>(j - 1)]; }

    /** Room for `nbCol` columns packed, and half as much again unused. */
    void reserveCols(int32_t nbCol);
    /** Appends column k + 1, its k + 1 entries 0. */
    void pushBackCol();
    /** Removes the last `count` columns; out_of_range when count is not in 0..k. */
    void popBackCols(int32_t count);
    /** Removes column pos (1..k): columns pos+1..k become pos..k−1 with
     *  their entries where they are (row j of the column that was j is no
     *  longer part of the matrix). */
    void eraseCol(int32_t pos);

  private:
    /** The columns packed at the start of the slab, in order. */
    void pack();

    std::vector<double> data_;   // the slab; its size: the end of the last column
    std::vector<size_t> offset_;  // column j at offset_[j − 1]
};

} // namespace Tolvar

#endif

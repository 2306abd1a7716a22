#ifndef TOLVAR_UPPERTRIANGULARMATRIX_H
#define TOLVAR_UPPERTRIANGULARMATRIX_H

#include <cstddef>
#include <vector>

#include "IndexRange.h"

namespace Tolvar
{

/** Upper-triangular (trapezoidal) m-by-n matrix stored column by column,
 *  packed: column j holds rows 1..min(j, m) only, the entries below being
 *  zero by definition.
 *
 *      col:  1   2   3   4   5        (m = 3)
 *            x   x   x   x   x
 *                x   x   x   x
 *                    x   x   x
 *
 *  Column j starts at offset j(j-1)/2 while j <= m + 1, and every further
 *  column adds m entries. Moving columns keeps the shape: a column that moves
 *  to number j gets exactly min(j, m) rows (a gained row is set to 0, a lost
 *  row is dropped). */
class UpperTriangularMatrix
{
  public:
    UpperTriangularMatrix() : nbRow_(0), nbCol_(0) {}
    UpperTriangularMatrix(int32_t nbRow, int32_t nbCol) { resize(nbRow, nbCol); }

    int32_t nbRow() const { return nbRow_; }
    int32_t nbCol() const { return nbCol_; }
    IndexRange cols() const { return IndexRange(1, nbCol_); }
    /** Number of stored rows of column j: min(j, m). */
    int32_t colSize(int32_t j) const { return j < nbRow_ ? j : nbRow_; }

    double& operator()(int32_t i, int32_t j) { return data_[offset(j) + static_cast<size_t>(i - 1)]; }
    double operator()(int32_t i, int32_t j) const { return data_[offset(j) + static_cast<size_t>(i - 1)]; }
    /** Row 1 of column j; rows 1..colSize(j) follow contiguously. */
    double* colData(int32_t j) { return data_.data() + offset(j); }
    double const* colData(int32_t j) const { return data_.data() + offset(j); }

    /** m rows, n columns, every stored entry 0. */
    void resize(int32_t nbRow, int32_t nbCol);
    void reserveCols(int32_t capacity);
    /** Appends column n + 1 with its min(n + 1, m) entries set to 0. */
    void pushBackCol();
    /** Removes the last `count` columns; out_of_range when count is not in 0..n. */
    void popBackCols(int32_t count);
    /** Removes column pos (1..n); later columns move left, each losing its last stored row. */
    void eraseCol(int32_t pos);
    /** Inserts a zero column before pos (1..n+1); later columns move right, each
     *  gaining a zero row where their new number allows it. */
    void insertCol(int32_t pos);

  private:
    size_t offset(int32_t j) const
    {
      size_t const jj = static_cast<size_t>(j);
      size_t const m = static_cast<size_t>(nbRow_);
      if (jj <= m + 1) return (jj - 1) * jj / 2;
      return m * (m + 1) / 2 + (jj - 1 - m) * m;
    }

    std::vector<double> data_;
    int32_t nbRow_;
    int32_t nbCol_;
};

} // namespace Tolvar

#endif

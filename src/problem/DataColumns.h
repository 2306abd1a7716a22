#ifndef TOLVAR_DATACOLUMNS_H
#define TOLVAR_DATACOLUMNS_H

#include <cstdint>
#include <vector>

#include "../linalg/Matrix.h"
#include "../linalg/SparseColumns.h"

namespace Tolvar
{

/** The columns of a design as the data give them (nothing centred or
 *  scaled): dense, in memory of their own or in the caller's (which must
 *  then outlive every user), or compressed.
 *
 *  Rows are numbered from 0 in row lists, as in the compressed columns'
 *  row indices; columns from 1. */
class DataColumns
{
  public:
    DataColumns() {}
    /** Dense columns taken over from `X` (numbered from 1). */
    explicit DataColumns(Matrix&& X);
    /** Dense columns read in place: column j starts at data + (j − 1)·nbRow. */
    DataColumns(double const* data, int32_t nbRow, int32_t nbCol);
    explicit DataColumns(SparseColumns&& X);
    // A copy would point into the original's memory.
    DataColumns(DataColumns const&) = delete;
    DataColumns& operator=(DataColumns const&) = delete;
    DataColumns(DataColumns&&) = default;
    DataColumns& operator=(DataColumns&&) = default;

    bool isSparse() const { return isSparse_; }
    int32_t nbRow() const { return nbRow_; }
    int32_t nbCol() const { return nbCol_; }
    /** Start of dense column j (empty for compressed columns). */
    double const* colData(int32_t j) const { return data_ + static_cast<std::ptrdiff_t>(j - 1) * nbRow_; }
    SparseColumns const& sparse() const { return sparse_; }

    /** Hands over columns of their own (they are left empty). */
    Matrix takeDense();
    SparseColumns takeSparse();

    /** The rows `rows` (increasing, from 0) of compressed columns, in that order. */
    SparseColumns sparseRows(std::vector<int32_t> const& rows) const;
    /** out(1..r, j) ← rows `rows` of dense column j, for every column; out is
     *  r × nbCol. Each column is read and written contiguously. */
    void copyDenseRows(std::vector<int32_t> const& rows, Matrix& out) const;

  private:
    Matrix owned_;
    double const* data_ = nullptr;
    SparseColumns sparse_;
    int32_t nbRow_ = 0;
    int32_t nbCol_ = 0;
    bool isSparse_ = false;
};

} // namespace Tolvar

#endif

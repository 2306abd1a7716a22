#ifndef TOLVAR_SPARSECOLUMNS_H
#define TOLVAR_SPARSECOLUMNS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tolvar
{

/** A matrix in compressed-column form, as R's Matrix package stores a
 *  dgCMatrix: the nonzeros of column j (numbered from 1) are
 *  values()[k], at row rowIndex()[k] + 1, for k in
 *  colStart()[j − 1] .. colStart()[j] − 1. Row indices are 0-based, as in
 *  the dgCMatrix slots `i` and `p`, so that the slots can be copied as they
 *  are; within a column they need not be sorted but must not repeat. */
class SparseColumns
{
  public:
    SparseColumns() : colStart_(1, 0) {}
    /** Checks the structure (invalid_argument with the reason when it is not one). */
    SparseColumns(int32_t nbRow, int32_t nbCol, std::vector<int32_t> colStart,
                  std::vector<int32_t> rowIndex, std::vector<double> values);

    int32_t nbRow() const { return nbRow_; }
    int32_t nbCol() const { return nbCol_; }
    int64_t nbNonZero() const { return static_cast<int64_t>(values_.size()); }
    std::vector<int32_t> const& colStart() const { return colStart_; }
    std::vector<int32_t> const& rowIndex() const { return rowIndex_; }
    std::vector<double> const& values() const { return values_; }

    /** The rows i with newRow[i − 1] ≥ 0, row i becoming row newRow[i − 1] + 1
     *  of a matrix of nbNewRow rows (a subset of rows, such as a fold's). */
    SparseColumns selectRows(std::vector<int32_t> const& newRow, int32_t nbNewRow) const;

    /** Multiplies every value by `factor`. */
    void scale(double factor) { for (double& v : values_) v *= factor; }

    /** Sum of the products of column j with v, where v[0] is row 1. */
    double colDot(int32_t j, double const* v) const
    {
      double s0 = 0., s1 = 0.;
      int32_t k = colStart_[static_cast<size_t>(j - 1)];
      int32_t const end = colStart_[static_cast<size_t>(j)];
      for (; k + 1 < end; k += 2)
      {
        s0 += values_[static_cast<size_t>(k)] * v[rowIndex_[static_cast<size_t>(k)]];
        s1 += values_[static_cast<size_t>(k + 1)] * v[rowIndex_[static_cast<size_t>(k + 1)]];
      }
      if (k < end) s0 += values_[static_cast<size_t>(k)] * v[rowIndex_[static_cast<size_t>(k)]];
      return s0 + s1;
    }

    /** colDot(j, v1) and colDot(j, v2) in one pass over the column (each
     *  summed as colDot sums it). */
    void colDot2(int32_t j, double const* v1, double const* v2, double& d1, double& d2) const
    {
      double a0 = 0., a1 = 0., b0 = 0., b1 = 0.;
      int32_t k = colStart_[static_cast<size_t>(j - 1)];
      int32_t const end = colStart_[static_cast<size_t>(j)];
      for (; k + 1 < end; k += 2)
      {
        double const x0 = values_[static_cast<size_t>(k)], x1 = values_[static_cast<size_t>(k + 1)];
        int32_t const i0 = rowIndex_[static_cast<size_t>(k)], i1 = rowIndex_[static_cast<size_t>(k + 1)];
        a0 += x0 * v1[i0];
        b0 += x0 * v2[i0];
        a1 += x1 * v1[i1];
        b1 += x1 * v2[i1];
      }
      if (k < end)
      {
        double const x0 = values_[static_cast<size_t>(k)];
        int32_t const i0 = rowIndex_[static_cast<size_t>(k)];
        a0 += x0 * v1[i0];
        b0 += x0 * v2[i0];
      }
      d1 = a0 + a1;
      d2 = b0 + b1;
    }

  private:
    int32_t nbRow_ = 0;
    int32_t nbCol_ = 0;
    std::vector<int32_t> colStart_;
    std::vector<int32_t> rowIndex_;
    std::vector<double> values_;
};

} // namespace Tolvar

#endif

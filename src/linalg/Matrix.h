#ifndef TOLVAR_MATRIX_H
#define TOLVAR_MATRIX_H

#include <vector>

#include "DefaultInitAllocator.h"
#include "IndexRange.h"
#include "Vector.h"

namespace Tolvar
{

/** Dense matrix of doubles stored column by column, each column contiguous,
 *  rows and columns numbered from 1 by default.
 *
 *  Element (i, j) lives at offset (i - firstRow) + (j - firstCol) * ld, where
 *  the leading dimension ld is the row count of the owning matrix. Appending
 *  columns therefore only extends the storage; reserveCols() makes room up
 *  front so that appends do not reallocate (which would invalidate views).
 *
 *  Like Vector, a Matrix is either owning or a view (sub-matrix) into another
 *  matrix; views read and write in place and cannot change shape. */
class Matrix
{
  public:
    Matrix() : ptr_(nullptr), rows_(1, 0), cols_(1, 0), ld_(0), ref_(false) {}
    Matrix(int32_t nbRow, int32_t nbCol, double value = 0.)
      : Matrix(IndexRange(1, nbRow), IndexRange(1, nbCol), value) {}
    Matrix(IndexRange const& rows, IndexRange const& cols, double value = 0.);
    /** nbRow × nbCol entries left unwritten, for a caller that writes every
     *  one (on several threads: each page is first touched by its writer). */
    static Matrix uninitialized(int32_t nbRow, int32_t nbCol);

    Matrix(Matrix const& other);
    Matrix(Matrix&& other) noexcept;
    Matrix& operator=(Matrix const& other);
    Matrix& operator=(Matrix&& other);

    IndexRange const& rows() const { return rows_; }
    IndexRange const& cols() const { return cols_; }
    int32_t nbRow() const { return rows_.size(); }
    int32_t nbCol() const { return cols_.size(); }
    bool isRef() const { return ref_; }

    double& operator()(int32_t i, int32_t j) { return ptr_[offset(i, j)]; }
    double operator()(int32_t i, int32_t j) const { return ptr_[offset(i, j)]; }
    /** Start of column j (its element firstRow). */
    double* colData(int32_t j) { return ptr_ + (j - cols_.first()) * ld_; }
    double const* colData(int32_t j) const { return ptr_ + (j - cols_.first()) * ld_; }

    /** Views. The const overloads return views too: the caller must not write
     *  through them (they exist so that read-only code can pass columns around). */
    Vector col(int32_t j) { return Vector::reference(colData(j), rows_); }
    Vector col(int32_t j) const { return Vector::reference(const_cast<double*>(colData(j)), rows_); }
    Vector col(int32_t j, IndexRange const& rows);
    Matrix sub(IndexRange const& rows, IndexRange const& cols);

    /** Shape changes (runtime_error on a view); new entries are 0. */
    void resize(IndexRange const& rows, IndexRange const& cols);
    void resize(int32_t nbRow, int32_t nbCol) { resize(IndexRange(1, nbRow), IndexRange(1, nbCol)); }
    void shift(int32_t firstRow, int32_t firstCol);
    void reserveCols(int32_t capacity);
    void pushBackCols(int32_t n = 1);
    void popBackCols(int32_t n = 1);
    void insertCols(int32_t pos, int32_t n = 1);
    void eraseCols(int32_t pos, int32_t n = 1);
    void pushBackRows(int32_t n = 1);
    void popBackRows(int32_t n = 1);
    void insertRows(int32_t pos, int32_t n = 1);
    void eraseRows(int32_t pos, int32_t n = 1);

    void fill(double value);

  private:
    Matrix(double* first, IndexRange const& rows, IndexRange const& cols, int32_t ld)
      : ptr_(first), rows_(rows), cols_(cols), ld_(ld), ref_(true) {}
    std::ptrdiff_t offset(int32_t i, int32_t j) const
    { return (i - rows_.first()) + static_cast<std::ptrdiff_t>(j - cols_.first()) * ld_; }
    void sync() { ptr_ = store_.empty() ? nullptr : store_.data(); }
    /** Rebuilds the storage with rows [keep rows, insert `n` zero rows before `pos`]. */
    void reshapeRows(int32_t pos, int32_t nbInsert, int32_t nbErase);

    std::vector<double, DefaultInitAllocator<double>> store_;
    double* ptr_;
    IndexRange rows_;
    IndexRange cols_;
    int32_t ld_;
    bool ref_;
};

} // namespace Tolvar

#endif

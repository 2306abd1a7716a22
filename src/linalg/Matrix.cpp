/*
 * Gives the column-major matrix its storage handling: construction, copying and moving, views, and
 * changes of shape. An owning matrix keeps its entries packed in store_, with ld_ equal to its row
 * count, and ptr_ has to follow that buffer, so code that may reallocate it ends with sync(). A
 * view has an empty store_ and borrows ptr_ and ld_ from its parent. Column changes edit store_ in
 * place, while row changes go through reshapeRows(), which builds a new buffer.
 */
#include "Matrix.h"

#include <algorithm>

#include "Exception.h"
#include "RangeCheck.h"

namespace Tolvar
{

namespace
{
// Both factors are widened before multiplying: 50000 × 50000 is 2.5e9 entries, more than an
// int32_t holds.
size_t cells(IndexRange const& rows, IndexRange const& cols)
{ return static_cast<size_t>(rows.size()) * static_cast<size_t>(cols.size()); }
} // namespace

Matrix::Matrix(IndexRange const& rows, IndexRange const& cols, double value)
  : store_(cells(rows, cols), value), ptr_(nullptr), rows_(rows), cols_(cols),
    ld_(rows.size()), ref_(false)
{ sync(); }

Matrix Matrix::uninitialized(int32_t nbRow, int32_t nbCol)
{
  Matrix m;
  m.rows_ = IndexRange(1, nbRow);
  m.cols_ = IndexRange(1, nbCol);
  m.ld_ = nbRow;
  // No fill value is passed, since that would write the entries here, on the calling thread.
  m.store_.resize(cells(m.rows_, m.cols_));
  m.sync();
  return m;
}

// The copy is an owner even when `other` is a view. It is packed to its own row count, so columns
// are copied singly: those of a view lie further apart than its rows are long.
Matrix::Matrix(Matrix const& other)
  : ptr_(nullptr), rows_(other.rows_), cols_(other.cols_), ld_(other.rows_.size()), ref_(false)
{
  store_.resize(cells(rows_, cols_));
  sync();
  for (int32_t j = cols_.first(); j <= cols_.last(); ++j)
    std::copy(other.colData(j), other.colData(j) + ld_, colData(j));
}

Matrix::Matrix(Matrix&& other) noexcept
  : store_(std::move(other.store_)), ptr_(other.ptr_), rows_(other.rows_), cols_(other.cols_),
    ld_(other.ld_), ref_(other.ref_)
{
  // A view keeps the pointer it took over; sync() would null it because its store_ is empty.
  if (!ref_) sync();
  other.ptr_ = nullptr;
  other.rows_ = other.cols_ = IndexRange(1, 0);
  other.ld_ = 0;
  other.ref_ = false;
}

Matrix& Matrix::operator=(Matrix const& other)
{
  if (this == &other) return *this;
  // Assigning to a view writes through to the parent's entries, so the ranges have to match
  // beforehand.
  if (ref_)
  {
    if (rows_ != other.rows_ || cols_ != other.cols_)
      throw runtime_error("Matrix::operator=", "", "cannot operate on reference");
    for (int32_t j = cols_.first(); j <= cols_.last(); ++j)
      std::copy(other.colData(j), other.colData(j) + rows_.size(), colData(j));
    return *this;
  }
  // The full copy comes first because `other` may be a view into this matrix's own storage, which
  // the move then replaces.
  Matrix copy(other);
  return *this = std::move(copy);
}

Matrix& Matrix::operator=(Matrix&& other)
{
  if (this == &other) return *this;
  // With a view on either side the entries must be copied. This does not recurse endlessly: the
  // copy assignment comes back here only with two owners.
  if (ref_ || other.ref_) return *this = static_cast<Matrix const&>(other);
  store_ = std::move(other.store_);
  rows_ = other.rows_;
  cols_ = other.cols_;
  ld_ = other.ld_;
  sync();
  other.rows_ = other.cols_ = IndexRange(1, 0);
  other.ld_ = 0;
  other.sync();
  return *this;
}

Vector Matrix::col(int32_t j, IndexRange const& rows)
{
  if (rows.first() < rows_.first() || rows.last() > rows_.last() || !cols_.contains(j))
    throw out_of_range("Matrix::col", std::to_string(j), "range outside the matrix");
  return Vector::reference(colData(j) + (rows.first() - rows_.first()), rows);
}

// The view keeps the parent's numbering and ld_. With 5 rows numbered from 1, sub of rows 3..5 and
// columns 2..3 starts at offset 2 + 1·5 = 7, and its element (3, 2) is the parent's (3, 2).
Matrix Matrix::sub(IndexRange const& rows, IndexRange const& cols)
{
  if (rows.first() < rows_.first() || rows.last() > rows_.last() || cols.first() < cols_.first()
      || cols.last() > cols_.last())
    throw out_of_range("Matrix::sub", "", "range outside the matrix");
  return Matrix(ptr_ + offset(rows.first(), cols.first()), rows, cols, ld_);
}

void Matrix::resize(IndexRange const& rows, IndexRange const& cols)
{
  RangeCheck::notReference("Matrix::resize", ref_);
  // Old entries are discarded, not carried over to the new shape.
  store_.assign(cells(rows, cols), 0.);
  rows_ = rows;
  cols_ = cols;
  ld_ = rows.size();
  sync();
}

void Matrix::shift(int32_t firstRow, int32_t firstCol)
{
  RangeCheck::notReference("Matrix::shift", ref_);
  rows_ = IndexRange(firstRow, rows_.size());
  cols_ = IndexRange(firstCol, cols_.size());
}

void Matrix::reserveCols(int32_t capacity)
{
  RangeCheck::notReference("Matrix::reserveCols", ref_);
  // `capacity` counts total columns, not extra ones, at the current row count.
  if (capacity > 0) store_.reserve(static_cast<size_t>(capacity) * static_cast<size_t>(ld_));
  sync();
}

void Matrix::pushBackCols(int32_t n)
{ insertCols(cols_.last() + 1, n); }

void Matrix::popBackCols(int32_t n)
{
  RangeCheck::notReference("Matrix::popBackCols", ref_);
  RangeCheck::popBack("Matrix::popBackCols", cols_, n);
  store_.resize(store_.size() - static_cast<size_t>(n) * static_cast<size_t>(ld_));
  cols_ = IndexRange(cols_.first(), cols_.size() - n);
  sync();
}

void Matrix::insertCols(int32_t pos, int32_t n)
{
  RangeCheck::notReference("Matrix::insertCols", ref_);
  RangeCheck::insert("Matrix::insertCols", cols_, pos, n);
  // With ld_ = 3 and columns from 1, inserting 2 columns at pos 3 puts 6 zeros at offset 6, and
  // old column 3 becomes column 5.
  auto at = store_.begin() + static_cast<std::ptrdiff_t>(pos - cols_.first()) * ld_;
  store_.insert(at, static_cast<size_t>(n) * static_cast<size_t>(ld_), 0.);
  cols_ = IndexRange(cols_.first(), cols_.size() + n);
  sync();
}

void Matrix::eraseCols(int32_t pos, int32_t n)
{
  RangeCheck::notReference("Matrix::eraseCols", ref_);
  RangeCheck::erase("Matrix::eraseCols", cols_, pos, n);
  auto at = store_.begin() + static_cast<std::ptrdiff_t>(pos - cols_.first()) * ld_;
  store_.erase(at, at + static_cast<std::ptrdiff_t>(n) * ld_);
  cols_ = IndexRange(cols_.first(), cols_.size() - n);
  sync();
}

// Callers must have rejected views and checked the positions. Room reserved by reserveCols() is
// lost, as the new buffer is sized exactly.
void Matrix::reshapeRows(int32_t pos, int32_t nbInsert, int32_t nbErase)
{
  // Rows before `pos` are kept, then nbInsert zero rows, then the old rows
  // from pos + nbErase on.
  int32_t const newLd = ld_ + nbInsert - nbErase;
  std::vector<double, DefaultInitAllocator<double>> next(static_cast<size_t>(newLd) * static_cast<size_t>(cols_.size()), 0.);
  int32_t const head = pos - rows_.first();
  // Erasing 2 rows at pos 2 of rows 1..5 gives head = 1 and tail = 5 − 4 + 1 = 2, so old rows 1, 4
  // and 5 remain.
  int32_t const tail = rows_.last() - (pos + nbErase) + 1;
  for (int32_t j = 0; j < cols_.size(); ++j)
  {
    double const* src = ptr_ + static_cast<std::ptrdiff_t>(j) * ld_;
    double* dst = next.data() + static_cast<std::ptrdiff_t>(j) * newLd;
    std::copy(src, src + head, dst);
    std::copy(src + head + nbErase, src + head + nbErase + tail, dst + head + nbInsert);
  }
  store_.swap(next);
  ld_ = newLd;
  rows_ = IndexRange(rows_.first(), newLd);
  sync();
}

void Matrix::pushBackRows(int32_t n)
{ insertRows(rows_.last() + 1, n); }

void Matrix::popBackRows(int32_t n)
{
  RangeCheck::notReference("Matrix::popBackRows", ref_);
  RangeCheck::popBack("Matrix::popBackRows", rows_, n);
  reshapeRows(rows_.last() - n + 1, 0, n);
}

void Matrix::insertRows(int32_t pos, int32_t n)
{
  RangeCheck::notReference("Matrix::insertRows", ref_);
  RangeCheck::insert("Matrix::insertRows", rows_, pos, n);
  reshapeRows(pos, n, 0);
}

void Matrix::eraseRows(int32_t pos, int32_t n)
{
  RangeCheck::notReference("Matrix::eraseRows", ref_);
  RangeCheck::erase("Matrix::eraseRows", rows_, pos, n);
  reshapeRows(pos, 0, n);
}

void Matrix::fill(double value)
{
  // Going by column skips the parent's entries that lie between the columns of a view.
  for (int32_t j = cols_.first(); j <= cols_.last(); ++j)
    std::fill(colData(j), colData(j) + rows_.size(), value);
}

} // namespace Tolvar

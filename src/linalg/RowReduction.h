#ifndef TOLVAR_ROWREDUCTION_H
#define TOLVAR_ROWREDUCTION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "CentredGram.h"
#include "ThreadPool.h"
#include "TriangularFactor.h"

namespace Tolvar
{

/** Rows of [X, y] in the caller's memory, read in place and never written:
 *  column j (from 1) of X is columns[j − 1] (from 1) of the array whose
 *  column k starts at x + (k − 1)·ld; all its columns in order when
 *  `columns` is empty. The rows are 0..nbRow − 1 of the array, or the
 *  nbRow rows rowList[0..nbRow) (from 0) when a list is given: the
 *  reduction then reads those as if they were the data (and y and the
 *  weights are read at the same rows). */
struct RowData
{
  double const* x = nullptr;
  std::ptrdiff_t ld = 0;
  int64_t nbRow = 0;
  int32_t const* rowList = nullptr;
  /** Columns of X (ignored when `columns` is given). */
  int32_t nbCol = 0;
  std::vector<int32_t> columns;
  double const* y = nullptr;
  /** Non-negative observation weights (null: all 1); rows of weight 0
   *  take no part. */
  double const* weights = nullptr;
  /** Groups of the rows (folds of a cross-validation): the i-th row (from
   *  0, of the list when there is one) belongs to group groups[i] in
   *  0..nbGroup − 1, or to none when it is negative (null: one group); each
   *  group is reduced on its own, in the same pass. */
  int32_t const* groups = nullptr;
  int32_t nbGroup = 1;

  int32_t nbFitted() const { return columns.empty() ? nbCol : static_cast<int32_t>(columns.size()); }
};

/** How RowReduction may work. */
struct RowReductionOptions
{
  /** Auto: the Gram route, and the QR route where its check refuses it;
   *  Gram or Qr: that route alone (Gram then only refuses a singular Gram
   *  matrix of the columns). */
  enum class Route { Auto, Gram, Qr };
  Route route = Route::Auto;
  /** False: the rows are taken as they are, not centred (the factor of
   *  √w·[X, y] itself, its means 0): rows already centred (or fitted
   *  without an intercept). */
  bool centre = true;
  /** Threads (1: the calling thread alone), or the BLAS's threads when it
   *  has more (OpenBLAS: each of its calls then runs on one thread); a pool
   *  of that many is started for the reduction unless one is given. */
  int32_t nbThread = 1;
  ThreadPool* pool = nullptr;
  /** Rows per block; 0 chooses from the width (a block of the copy fits in
   *  the cache of one core). */
  int32_t blockRows = 0;
  /** Called on the calling thread before each block it reduces; it may throw
   *  to end the work (the other threads stop before their next block). */
  std::function<void()> interruptCheck;
};

/** Rows of [X, y] reduced to their TriangularFactor in one pass, without a
 *  copy of the data.
 *
 *  The Gram route: the rows are cut into blocks, and a block's products
 *  XᵀX go to one symmetric rank-k update (dsyrk) read from the data in
 *  place, the sums and Xᵀy to two products with 1 and y. Where a column's
 *  mean is large against its spread (sums of products then cancel in the
 *  centring) or where there are weights, the block is instead copied,
 *  shifted by a pilot estimate of the means and multiplied by √w, into a
 *  buffer of the size of a core's cache, with columns 1 and y beside it,
 *  and one update gives everything. Rows taken from a list, rows of a group
 *  and chosen columns are gathered into the buffer first, unshifted where
 *  the data would have been read in place, so that the same rows give the
 *  same factor to the bit whether they are the data or a list into it. The centring is the rank-one
 *  correction of the sums, applied to the p × p result, not to the data.
 *  CentredGram::factor then decides from the conditioning whether the Gram
 *  matrix may stand for the rows; if not, the QR route reads them again:
 *  each block, copied as above, is stacked below the triangle of the rows
 *  before it and triangularized (StackedQr), so that the centring is
 *  Householder's reflection of the column of ones.
 *
 *  Blocks are grouped into chunks that depend only on the shape, never on
 *  the threads: each chunk is reduced by one thread in block order and the
 *  chunks are combined in their order, so the factor is the same to the bit
 *  for any number of threads. Extra memory: a buffer of one block per
 *  thread and one (p + 2) × (p + 2) matrix per chunk and group (chunks are
 *  fewer for wide data, so that they stay within 5 % of the data's size).
 *
 *  The constructor, gram() and qr() reduce all rows (the groups are
 *  ignored); groupGrams() and groupFactors() reduce each group, gathering
 *  its rows of each block into the buffer. */
class RowReduction
{
  public:
    using Options = RowReductionOptions;
    using Route = RowReductionOptions::Route;

    RowReduction(RowData const& rows, Options const& options = Options());

    TriangularFactor const& factor() const { return factor_; }
    TriangularFactor takeFactor() { return std::move(factor_); }
    /** The route that made the factor (Gram or Qr). */
    Route route() const { return route_; }
    /** The check of the Gram route (not accepted when it was not tried). */
    GramCheck const& gramCheck() const { return check_; }
    int32_t nbBlock() const { return nbBlock_; }

    /** The Gram matrix form of the rows alone (the Gram route's pass; all
     *  rows, groups ignored). */
    static CentredGram gram(RowData const& rows, Options const& options = Options());
    /** The factor by the QR route alone (all rows, groups ignored). */
    static TriangularFactor qr(RowData const& rows, Options const& options = Options());
    /** The Gram matrix form of every group, in one pass over the rows. */
    static std::vector<CentredGram> groupGrams(RowData const& rows, Options const& options = Options());
    /** The factor of every group by the QR route, in one pass over the rows. */
    static std::vector<TriangularFactor> groupFactors(RowData const& rows, Options const& options = Options());

  private:
    TriangularFactor factor_;
    Route route_ = Route::Qr;
    GramCheck check_;
    int32_t nbBlock_ = 0;
};

} // namespace Tolvar

#endif

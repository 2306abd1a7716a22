#ifndef TOLVAR_TALLCOMPRESSION_H
#define TOLVAR_TALLCOMPRESSION_H

#include <functional>

#include "Matrix.h"
#include "RowReduction.h"
#include "ThreadPool.h"
#include "Vector.h"

namespace Tolvar
{

/** How TallCompression may work: threads, block size, interrupt check. */
struct TallCompressionOptions
{
  /** Threads the blocks and merges may use (1: the calling thread alone);
   *  a pool of that many is started for the compression... */
  int32_t nbThread = 1;
  /** ...unless one is given here (for example the design's own), which is
   *  then used whatever nbThread says. */
  ThreadPool* pool = nullptr;
  /** Least rows per block; 0 lets RowReduction choose from the width. */
  int32_t blockRows = 0;
  /** Called on the calling thread between the blocks it factors; it may
   *  throw to end the work (other threads stop at their next block). */
  std::function<void()> interruptCheck;
  /** Auto, or one route alone (tests and benchmarks). */
  RowReductionOptions::Route route = RowReductionOptions::Route::Auto;
};

/** A tall design X (n × p, n ≥ p) and its response y, taken as they are
 *  (centred by the caller, or of a model without intercept), reduced to p
 *  rows with the same second moments: R (p × p, upper triangular), z and
 *  ‖w‖² with
 *
 *      RᵀR = XᵀX,   Rᵀz = Xᵀy,   ‖y − Xβ‖² = ‖z − Rβ‖² + ‖w‖²  for every β.
 *
 *  Everything a least-squares or lasso path reads from the data is XᵀX and
 *  Xᵀy (correlations Xᵀr = Xᵀy − XᵀXβ, directions from the Gram matrix of
 *  the active columns), so the path on (R, z) is the path on (X, y), and the
 *  residual sum of squares of any fit on (R, z) plus outsideRss() = ‖w‖² is
 *  its residual sum of squares on (X, y).
 *
 *  The reduction is RowReduction's (the Gram route where the conditioning
 *  allows it, the blocked QR route otherwise); X is read, never written, and
 *  no n × n or n × p array is formed. A rank-deficient X (constant or
 *  duplicated columns) gives an R with zero (or rounding-level) diagonal
 *  entries and the identities above still hold. The blocks depend only on
 *  n, p and `blockRows`, never on the number of threads, so results are
 *  reproducible whatever `nbThread` is. */
class TallCompression
{
  public:
    using Options = TallCompressionOptions;

    /** Compresses X (centred, n × p with n ≥ p) and y (n entries), and frees
     *  X's storage once done. */
    TallCompression(Matrix&& X, Vector const& y, Options const& options = Options());
    /** Compresses X read in place (it may be a view). */
    TallCompression(Matrix const& X, Vector const& y, Options const& options = Options());

    /** p × p upper triangular factor (zeros below the diagonal), rows and
     *  columns numbered from 1. */
    Matrix const& R() const { return R_; }
    /** First p entries of Qᵀy, numbered from 1. */
    Vector const& z() const { return z_; }
    /** ‖w‖², the residual sum of squares of the least-squares fit (for a
     *  rank-deficient X part of it may lie in z instead; either way the RSS
     *  identity above holds). */
    double outsideRss() const { return outsideRss_; }
    /** Rows of the data the compression stands for. */
    int32_t nbRow() const { return nbRow_; }
    int32_t nbCol() const { return R_.nbCol(); }
    /** Row blocks the reduction was cut into. */
    int32_t nbBlock() const { return nbBlock_; }

    /** Hands over the factor and the rotated response (they are left empty). */
    Matrix takeR() { return std::move(R_); }
    Vector takeZ() { return std::move(z_); }

    /** The route that made the factor: true for the Gram route. */
    bool usedGram() const { return usedGram_; }

  private:
    void compress(Matrix const& X, Vector const& y, Options const& options);

    Matrix R_;
    Vector z_;
    double outsideRss_ = 0.;
    int32_t nbRow_ = 0;
    int32_t nbBlock_ = 0;
    bool usedGram_ = false;
};

} // namespace Tolvar

#endif

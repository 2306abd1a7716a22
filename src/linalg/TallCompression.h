#ifndef TOLVAR_TALLCOMPRESSION_H
#define TOLVAR_TALLCOMPRESSION_H

#include <functional>

#include "Matrix.h"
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
  /** Least rows per block; 0 chooses max(8p, 4096). */
  int32_t blockRows = 0;
  /** Called on the calling thread between the blocks it factors; it may
   *  throw to end the work (other threads stop at their next block). */
  std::function<void()> interruptCheck;
};

/** A tall design X (n × p, n ≥ p) and its response y reduced to p rows
 *  with the same second moments: with X = Q·[R; 0] a Householder QR and
 *  (z, w) = (first p, last n − p entries of Qᵀy),
 *
 *      RᵀR = XᵀX,   Rᵀz = Xᵀy,   ‖y − Xβ‖² = ‖z − Rβ‖² + ‖w‖²  for every β.
 *
 *  Everything a least-squares or lasso path reads from the data is XᵀX and
 *  Xᵀy (correlations Xᵀr = Xᵀy − XᵀXβ, directions from the Gram matrix of
 *  the active columns), so the path on (R, z) is the path on (X, y), and the
 *  residual sum of squares of any fit on (R, z) plus outsideRss() = ‖w‖² is
 *  its residual sum of squares on (X, y).
 *
 *  No pivoting: a rank-deficient X (constant or duplicated columns) gives an
 *  R with zero (or rounding-level) diagonal entries and the identities above
 *  still hold. No n × n array is formed: Q stays in Householder form inside
 *  the storage of X, so the extra memory is O(p² + n).
 *
 *  Blocked over rows (a "tall-skinny" QR): the rows are cut into blocks of at
 *  least `blockRows`, each block is factored on its own, and the p × p
 *  factors are merged pairwise, [R_a; R_b] = Q_ab·[R; 0], up a binary tree;
 *  every factor of the tree satisfies the identities above for the rows it
 *  covers, so the root does for X. The blocks depend only on n, p and
 *  `blockRows`, never on the number of threads, so results are reproducible
 *  whatever `nbThread` is. */
class TallCompression
{
  public:
    using Options = TallCompressionOptions;

    /** Compresses X (centred, n × p with n ≥ p) and y (n entries), and frees
     *  X's storage once done (a view is compressed in place instead, as by
     *  the constructor below). */
    TallCompression(Matrix&& X, Vector const& y, Options const& options = Options());
    /** Compresses in place: X keeps its shape but is left holding the
     *  Householder vectors of the row blocks (its values are no longer the
     *  design). X may be a view. */
    TallCompression(Matrix& X, Vector const& y, Options const& options = Options());

    /** p × p upper triangular factor (zeros below the diagonal), rows and
     *  columns numbered from 1. */
    Matrix const& R() const { return R_; }
    /** First p entries of Qᵀy, numbered from 1. */
    Vector const& z() const { return z_; }
    /** ‖w‖², the squared norm of the part of y outside the span of the first
     *  p columns of Q, summed from the entries of w (not as a difference of
     *  sums). That span is the column space of X when X has full column rank;
     *  otherwise it holds it and as many other directions as columns lack,
     *  whose part of y is then in z. Either way the RSS identity above holds. */
    double outsideRss() const { return outsideRss_; }
    /** Rows of the data the compression stands for. */
    int32_t nbRow() const { return nbRow_; }
    int32_t nbCol() const { return R_.nbCol(); }
    /** Row blocks the factorization was cut into. */
    int32_t nbBlock() const { return nbBlock_; }

    /** Hands over the factor and the rotated response (they are left empty). */
    Matrix takeR() { return std::move(R_); }
    Vector takeZ() { return std::move(z_); }

  private:
    void compress(Matrix& X, Vector const& y, Options const& options);

    Matrix R_;
    Vector z_;
    double outsideRss_ = 0.;
    int32_t nbRow_ = 0;
    int32_t nbBlock_ = 0;
};

} // namespace Tolvar

#endif

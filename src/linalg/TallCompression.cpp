#include "TallCompression.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "Exception.h"
#include "Lapack.h"
#include "ThreadPool.h"

namespace Tolvar
{

namespace
{

/** A sum of squares kept as scale²·ssq (scale the largest |entry| seen), as
 *  LAPACK's dlassq does, so that entries near the overflow or underflow
 *  thresholds neither overflow nor vanish while they are summed. */
class SquareSum
{
  public:
    void add(double const* v, std::ptrdiff_t n)
    {
      double big = 0.;
      for (std::ptrdiff_t i = 0; i < n; ++i)
        if (!(std::fabs(v[i]) <= big)) big = std::fabs(v[i]);  // a NaN is taken as largest
      if (big == 0.) return;
      if (!std::isfinite(big)) { merge(big, 1.); return; }
      double s = 0.;
      for (std::ptrdiff_t i = 0; i < n; ++i) { double const t = v[i] / big; s += t * t; }
      merge(big, s);
    }
    void add(SquareSum const& other) { if (other.scale_ != 0.) merge(other.scale_, other.ssq_); }
    /** The sum; +inf when it is beyond the largest double. */
    double value() const { return scale_ == 0. ? 0. : scale_ * scale_ * ssq_; }

  private:
    void merge(double scale, double ssq)
    {
      if (std::isnan(scale_) || std::isinf(scale_)) return;  // already NaN or infinite
      if (!(scale <= scale_))
      {
        double const r = std::isfinite(scale) ? scale_ / scale : 0.;
        ssq_ = ssq + ssq_ * r * r;
        scale_ = scale;
      }
      else
      {
        double const r = scale / scale_;
        ssq_ += ssq * r * r;
      }
    }

    double scale_ = 0.;
    double ssq_ = 0.;
};

std::string lapackMessage(char const* routine, int info)
{
  return Exception::format("TallCompression", routine,
                           "LAPACK returned info = " + std::to_string(info));
}

/** Workspace length for factoring an m × p matrix and rotating one vector,
 *  from the routines' own queries (lwork = −1). */
size_t workLength(int m, int p)
{
  char const side = 'L', trans = 'T';
  int const one = 1, query = -1;
  int info = 0;
  double qr = 0., rotation = 0., dummy = 0.;
  dgeqrf_(&m, &p, &dummy, &m, &dummy, &qr, &query, &info);
  if (info != 0) throw runtime_error(lapackMessage("dgeqrf", info));
  dormqr_(&side, &trans, &m, &one, &p, &dummy, &m, &dummy, &dummy, &m, &rotation, &query, &info, 1, 1);
  if (info != 0) throw runtime_error(lapackMessage("dormqr", info));
  return static_cast<size_t>(std::max({qr, rotation, static_cast<double>(p), 1.}));
}

/** Scratch arrays of one thread, sized once by the calling thread so that
 *  the blocks allocate nothing (and worker threads never call malloc). */
struct Workspace
{
  Workspace(int32_t p, size_t lwork) : tau(static_cast<size_t>(p)), work(lwork) {}
  std::vector<double> tau;
  std::vector<double> work;
};

/** Householder QR of the m × p matrix at a (leading dimension lda, m ≥ p) in
 *  place, and c ← Qᵀc for the m entries at c. */
void factorAndRotate(int m, int p, double* a, int lda, double* c, Workspace& ws)
{
  char const side = 'L', trans = 'T';
  int const one = 1;
  int const lwork = static_cast<int>(ws.work.size());
  int info = 0;
  dgeqrf_(&m, &p, a, &lda, ws.tau.data(), ws.work.data(), &lwork, &info);
  if (info != 0) throw runtime_error(lapackMessage("dgeqrf", info));
  dormqr_(&side, &trans, &m, &one, &p, a, &lda, ws.tau.data(), c, &m, ws.work.data(), &lwork,
          &info, 1, 1);
  if (info != 0) throw runtime_error(lapackMessage("dormqr", info));
}

/** Merges two triangular factors: [A; B] = H_1⋯H_p·[R; 0] for upper
 *  triangular p × p A and B (leading dimensions lda, ldb), in place. A
 *  becomes R; B, whose zeros below the diagonal stay zero, holds the
 *  reflectors: H_j = I − τ_j·u_j·u_jᵀ with u_j = 1 in A's row j and B's
 *  column j in B's rows 1..j (the only rows the reflector touches). The
 *  same reflectors take (ca, cb) to (the merged z, the part rotated out).
 *  Exploiting the two triangles costs 2p³/3 flops, a fifth of a dense QR
 *  of the 2p × p stack. Signs and scaling as LAPACK's dlarfg: β = −sign(α)·
 *  ‖(α, x)‖, so that α − β never cancels. */
void mergeTriangles(int32_t p, double* A, std::ptrdiff_t lda, double* B, std::ptrdiff_t ldb,
                    double* ca, double* cb)
{
  for (int32_t j = 0; j < p; ++j)
  {
    double* const v = B + j * ldb;
    double big = 0.;
    for (int32_t i = 0; i <= j; ++i) big = std::max(big, std::fabs(v[i]));
    if (big == 0.) continue;  // column j of B is already zero: H_j = I
    double s = 0.;
    for (int32_t i = 0; i <= j; ++i) { double const t = v[i] / big; s += t * t; }
    double const alpha = A[j + j * lda];
    double const beta = -std::copysign(std::hypot(alpha, big * std::sqrt(s)), alpha);
    double const tau = (beta - alpha) / beta;
    double const denominator = alpha - beta;
    for (int32_t i = 0; i <= j; ++i) v[i] /= denominator;  // |v_i| ≤ |α − β|: no overflow
    A[j + j * lda] = beta;
    for (int32_t k = j + 1; k < p; ++k)
    {
      double* const bk = B + k * ldb;
      double w = A[j + k * lda];
      for (int32_t i = 0; i <= j; ++i) w += v[i] * bk[i];
      w *= tau;
      A[j + k * lda] -= w;
      for (int32_t i = 0; i <= j; ++i) bk[i] -= w * v[i];
    }
    double w = ca[j];
    for (int32_t i = 0; i <= j; ++i) w += v[i] * cb[i];
    w *= tau;
    ca[j] -= w;
    for (int32_t i = 0; i <= j; ++i) cb[i] -= w * v[i];
  }
}

/** Runs task(i, workspace) for i = 0..nbTask−1 on the members of `pool`,
 *  which share the tasks in order of their numbers. The calling thread
 *  (member 1) runs `check` before each task it takes; the first exception
 *  (of a task or of the check) stops the others at their next task, and the
 *  pool raises it again once all have finished. */
template <class Task>
void runTasks(ThreadPool& pool, int32_t nbTask, std::function<void()> const& check,
              std::vector<Workspace>& workspaces, Task const& task)
{
  std::atomic<int32_t> next(0);
  std::atomic<bool> stop(false);
  pool.run([&](int32_t member) {
    Workspace& ws = workspaces[static_cast<size_t>(member - 1)];
    try
    {
      while (!stop)
      {
        if (member == 1 && check) check();
        int32_t const i = next++;
        if (i >= nbTask) return;
        task(i, ws);
      }
    }
    catch (...)
    {
      stop = true;
      throw;
    }
  });
}

} // namespace

TallCompression::TallCompression(Matrix&& X, Vector const& y, Options const& options)
{
  Matrix owned(std::move(X));
  compress(owned, y, options);
}

TallCompression::TallCompression(Matrix& X, Vector const& y, Options const& options)
{
  compress(X, y, options);
}

void TallCompression::compress(Matrix& X, Vector const& y, Options const& options)
{
  int32_t const n = X.nbRow(), p = X.nbCol();
  if (y.size() != n) throw runtime_error("TallCompression", "", "sizes mismatch");
  if (n < p)
    throw invalid_argument("TallCompression", std::to_string(n) + "," + std::to_string(p),
                           "fewer rows than columns");
  nbRow_ = n;
  R_ = Matrix(p, p);
  z_ = Vector(p);
  if (p == 0)
  {
    SquareSum all;
    all.add(y.data(), n);
    outsideRss_ = all.value();
    nbBlock_ = n > 0 ? 1 : 0;
    return;
  }

  // Column j of X starts at base + (j − 1)·ld; a view keeps its parent's ld.
  double* const base = X.colData(X.cols().first());
  std::ptrdiff_t const ld = p >= 2 ? X.colData(X.cols().first() + 1) - base : n;

  // Rows of block b: [start[b], start[b + 1]), each block at least `rows` ≥ p.
  std::int64_t const rows = std::max<std::int64_t>(
      p, options.blockRows > 0 ? options.blockRows : std::max<std::int64_t>(8 * std::int64_t(p), 4096));
  int32_t const nbBlock = static_cast<int32_t>(std::max<std::int64_t>(1, n / rows));
  std::vector<int32_t> start(nbBlock + 1);
  for (int32_t b = 0; b <= nbBlock; ++b)
    start[b] = static_cast<int32_t>(std::int64_t(n) * b / nbBlock);
  nbBlock_ = nbBlock;

  // The rotated response: block b's p entries of z sit at its first rows.
  std::vector<double> c(y.data(), y.data() + n);
  std::vector<SquareSum> outside(nbBlock);
  std::unique_ptr<ThreadPool> ownPool;
  if (!options.pool) ownPool.reset(new ThreadPool(std::max(1, std::min(options.nbThread, nbBlock))));
  ThreadPool& pool = options.pool ? *options.pool : *ownPool;
  int32_t maxRows = 0;
  for (int32_t b = 0; b < nbBlock; ++b) maxRows = std::max(maxRows, start[b + 1] - start[b]);
  std::vector<Workspace> workspaces(static_cast<size_t>(pool.nbThread()),
                                    Workspace(p, workLength(maxRows, p)));

  // Leaves: each block's R stays in its top p rows of X (on and above the
  // diagonal; below it lie Householder vectors that are no longer needed).
  runTasks(pool, nbBlock, options.interruptCheck, workspaces, [&](int32_t b, Workspace& ws) {
    int const m = start[b + 1] - start[b];
    factorAndRotate(m, p, base + start[b], static_cast<int>(ld), c.data() + start[b], ws);
    outside[b].add(c.data() + start[b] + p, m - p);
  });

  // Pairwise merges up the tree: [R_a; R_b] = Q_ab·[R; 0] with R written
  // over R_a (in X's rows of block a) and z over z_a; the p entries rotated
  // out of the column space, left over z_b, join the outside sum.
  std::vector<int32_t> level(nbBlock);
  for (int32_t b = 0; b < nbBlock; ++b) level[b] = b;
  while (level.size() > 1)
  {
    int32_t const nbPair = static_cast<int32_t>(level.size() / 2);
    runTasks(pool, nbPair, options.interruptCheck, workspaces, [&](int32_t k, Workspace&) {
      int32_t const a = level[2 * k], b = level[2 * k + 1];
      mergeTriangles(p, base + start[a], ld, base + start[b], ld, c.data() + start[a],
                     c.data() + start[b]);
      outside[a].add(outside[b]);
      outside[a].add(c.data() + start[b], p);
    });
    std::vector<int32_t> up;
    for (size_t k = 0; k < level.size(); k += 2) up.push_back(level[k]);
    level.swap(up);
  }

  for (int32_t j = 1; j <= p; ++j)
    for (int32_t i = 1; i <= j; ++i) R_(i, j) = base[(i - 1) + (j - 1) * ld];
  for (int32_t i = 1; i <= p; ++i) z_[i] = c[i - 1];
  outsideRss_ = outside[0].value();
}

} // namespace Tolvar

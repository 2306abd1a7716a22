#include "TallCompression.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Exception.h"
#include "Lapack.h"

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
 *  the blocks and merges allocate nothing (and worker threads never call
 *  malloc). `stack` and `rhs` hold the two stacked factors of a merge. */
struct Workspace
{
  Workspace(int32_t p, size_t lwork, bool merges)
    : tau(static_cast<size_t>(p)), work(lwork),
      stack(merges ? 2 * static_cast<size_t>(p) * static_cast<size_t>(p) : 0),
      rhs(merges ? 2 * static_cast<size_t>(p) : 0) {}
  std::vector<double> tau;
  std::vector<double> work;
  std::vector<double> stack;
  std::vector<double> rhs;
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

/** Runs task(i, workspace) for i = 0..nbTask−1 on up to nbThread threads, the
 *  calling thread included. The calling thread runs `check` before each task
 *  it takes; the first exception (of a task or of the check) stops the
 *  others at their next task and is raised again once all have joined. */
template <class Task>
void runTasks(int32_t nbTask, int32_t nbThread, std::function<void()> const& check,
              std::vector<Workspace>& workspaces, Task const& task)
{
  std::atomic<int32_t> next(0);
  std::atomic<bool> stop(false);
  std::exception_ptr error;
  std::mutex errorMutex;
  auto record = [&]() {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (!error) error = std::current_exception();
    stop = true;
  };
  auto work = [&](Workspace& ws, bool caller) {
    while (!stop)
    {
      try
      {
        if (caller && check) check();
        int32_t const i = next++;
        if (i >= nbTask) return;
        task(i, ws);
      }
      catch (...) { record(); return; }
    }
  };

  int32_t const nbWorker =
      std::max(0, std::min({nbThread, nbTask, static_cast<int32_t>(workspaces.size())}) - 1);
  std::vector<std::thread> threads;
  threads.reserve(nbWorker);
  for (int32_t t = 1; t <= nbWorker; ++t)
  {
    // Fewer threads than asked for is only slower: the loop shares what is left.
    try { threads.emplace_back(work, std::ref(workspaces[t]), false); }
    catch (...) { break; }
  }
  work(workspaces[0], true);
  for (std::thread& t : threads) t.join();
  if (error) std::rethrow_exception(error);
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
  int32_t const nbThread = std::max(1, std::min(options.nbThread, nbBlock));
  int32_t maxRows = 0;
  for (int32_t b = 0; b < nbBlock; ++b) maxRows = std::max(maxRows, start[b + 1] - start[b]);
  size_t const lwork = std::max(workLength(maxRows, p), nbBlock > 1 ? workLength(2 * p, p) : 0);
  std::vector<Workspace> workspaces(nbThread, Workspace(p, lwork, nbBlock > 1));

  // Leaves: each block's R stays in its top p rows of X (on and above the
  // diagonal; below it lie Householder vectors that are no longer needed).
  runTasks(nbBlock, nbThread, options.interruptCheck, workspaces, [&](int32_t b, Workspace& ws) {
    int const m = start[b + 1] - start[b];
    factorAndRotate(m, p, base + start[b], static_cast<int>(ld), c.data() + start[b], ws);
    outside[b].add(c.data() + start[b] + p, m - p);
  });

  // Pairwise merges up the tree: [R_a; R_b] (2p × p) is factored again and
  // its R written back over R_a; the p entries below z_a, z_b rotated out of
  // the column space join the outside sum.
  auto triangle = [&](int32_t b, double* dst, std::ptrdiff_t ldDst, bool toX) {
    double* top = base + start[b];
    for (int32_t j = 0; j < p; ++j)
      for (int32_t i = 0; i <= j; ++i)
        if (toX) top[i + j * ld] = dst[i + j * ldDst];
        else dst[i + j * ldDst] = top[i + j * ld];
  };
  std::vector<int32_t> level(nbBlock);
  for (int32_t b = 0; b < nbBlock; ++b) level[b] = b;
  while (level.size() > 1)
  {
    int32_t const nbPair = static_cast<int32_t>(level.size() / 2);
    runTasks(nbPair, nbThread, options.interruptCheck, workspaces, [&](int32_t k, Workspace& ws) {
      int32_t const a = level[2 * k], b = level[2 * k + 1];
      std::ptrdiff_t const m = 2 * std::ptrdiff_t(p);
      std::fill(ws.stack.begin(), ws.stack.end(), 0.);
      triangle(a, ws.stack.data(), m, false);
      triangle(b, ws.stack.data() + p, m, false);
      std::copy(c.begin() + start[a], c.begin() + start[a] + p, ws.rhs.begin());
      std::copy(c.begin() + start[b], c.begin() + start[b] + p, ws.rhs.begin() + p);
      factorAndRotate(static_cast<int>(m), p, ws.stack.data(), static_cast<int>(m), ws.rhs.data(), ws);
      triangle(a, ws.stack.data(), m, true);
      std::copy(ws.rhs.begin(), ws.rhs.begin() + p, c.begin() + start[a]);
      outside[a].add(outside[b]);
      outside[a].add(ws.rhs.data() + p, p);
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

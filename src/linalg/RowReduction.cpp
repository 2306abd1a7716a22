#include "RowReduction.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "Blas.h"
#include "Exception.h"
#include "StackedQr.h"

namespace Tolvar
{

namespace
{
// Rows of the pilot sample that estimates the means and spreads.
int64_t const kPilotRows = 1024;
// A column is read in place only if its mean is at most √3 times its spread
// (the centring of its sums of products then loses at most 2 bits).
double const kInPlaceMeanRatio = 3.;
// ... and if its entries are far from squaring into under- or overflow.
double const kInPlaceSmallest = 0x1p-400;
double const kInPlaceLargest = 0x1p400;
// Chunks: at most this many, and their (p + 2)² accumulators within this
// fraction of the size of the data.
int32_t const kMaxChunks = 32;
double const kChunkMemory = 0.05;

/** How the rows are cut and read: the same for both routes. */
struct Plan
{
  int64_t n = 0;
  int32_t p = 0;
  std::vector<double const*> column;  // fitted column j (from 0) of the data
  std::vector<int64_t> start;         // block b covers rows [start[b], start[b + 1])
  std::vector<int32_t> chunkStart;    // chunk c covers blocks [chunkStart[c], chunkStart[c + 1])
  int64_t maxRows = 0;
  Vector shift;                       // subtracted from x_1..x_p, y (p + 1 entries)
  bool inPlace = false;               // Gram route: X read in place, unshifted

  int32_t nbBlock() const { return static_cast<int32_t>(start.size()) - 1; }
  int32_t nbChunk() const { return static_cast<int32_t>(chunkStart.size()) - 1; }
};

Plan makePlan(RowData const& rows, RowReductionOptions const& options)
{
  Plan plan;
  plan.n = rows.nbRow;
  plan.p = rows.nbFitted();
  int32_t const p = plan.p;
  int64_t const n = plan.n;
  bool contiguous = true;
  for (int32_t j = 0; j < p; ++j)
  {
    int32_t const k = rows.columns.empty() ? j + 1 : rows.columns[static_cast<size_t>(j)];
    contiguous = contiguous && k == j + 1;
    plan.column.push_back(rows.x + static_cast<std::ptrdiff_t>(k - 1) * rows.ld);
  }

  int64_t const wanted = options.blockRows > 0
                             ? options.blockRows
                             : std::min<int64_t>(8192, std::max<int64_t>(256, 65536 / (p + 2)));
  int64_t const nbBlock = std::max<int64_t>(1, n / std::max<int64_t>(1, wanted));
  if (nbBlock > 2147483647) throw invalid_argument("RowReduction", "", "too many row blocks");
  plan.start.resize(static_cast<size_t>(nbBlock + 1));
  for (int64_t b = 0; b <= nbBlock; ++b)
    plan.start[static_cast<size_t>(b)] =
        static_cast<int64_t>(static_cast<long double>(n) * b / nbBlock);
  for (int64_t b = 0; b < nbBlock; ++b)
    plan.maxRows = std::max(plan.maxRows, plan.start[static_cast<size_t>(b + 1)] - plan.start[static_cast<size_t>(b)]);

  double const budget = kChunkMemory * static_cast<double>(n) * p / ((p + 2.) * (p + 2.));
  int64_t const nbChunk = std::min<int64_t>(nbBlock, std::max<int64_t>(1, std::min<double>(kMaxChunks, budget)));
  plan.chunkStart.resize(static_cast<size_t>(nbChunk + 1));
  for (int64_t c = 0; c <= nbChunk; ++c)
    plan.chunkStart[static_cast<size_t>(c)] = static_cast<int32_t>(nbBlock * c / nbChunk);

  // Pilot: every stride-th row, for the shift and for whether X may be read
  // in place (its columns' means small against their spread).
  plan.shift = Vector(p + 1);
  int64_t const stride = std::max<int64_t>(1, n / kPilotRows);
  bool inPlace = contiguous && rows.weights == nullptr && p > 0;
  for (int32_t j = 0; j <= p; ++j)
  {
    double const* v = j < p ? plan.column[static_cast<size_t>(j)] : rows.y;
    double sum = 0., count = 0., big = 0.;
    for (int64_t i = 0; i < n; i += stride)
    {
      if (rows.weights && !(rows.weights[i] > 0.)) continue;
      sum += v[i];
      count += 1.;
      big = std::max(big, std::fabs(v[i]));
    }
    double const mean = count > 0. ? sum / count : 0.;
    double spread = 0.;
    for (int64_t i = 0; i < n; i += stride)
    {
      if (rows.weights && !(rows.weights[i] > 0.)) continue;
      spread += (v[i] - mean) * (v[i] - mean);
    }
    spread = count > 0. ? spread / count : 0.;
    plan.shift[j + 1] = std::isfinite(mean) ? mean : 0.;
    if (j < p && !(mean * mean <= kInPlaceMeanRatio * spread && big >= kInPlaceSmallest && big <= kInPlaceLargest))
      inPlace = false;
  }
  plan.inPlace = inPlace;
  if (inPlace)
    for (int32_t j = 1; j <= p; ++j) plan.shift[j] = 0.;  // X is read as it is
  return plan;
}

/** Scratch arrays of one thread, sized once before the work starts. */
struct Workspace
{
  Workspace(int64_t rows, int32_t p)
    : buffer(static_cast<size_t>(rows) * static_cast<size_t>(p + 2)), side(static_cast<size_t>(2 * rows))
  {}
  std::vector<double> buffer;   // a block copied: √w·[1, x − shift, y − shift_y]
  std::vector<double> side;     // [1, y − shift_y] beside X read in place
  StackedQr qr;
  int64_t nbPositive = 0;
};

/** The block of rows [r, r + m) copied into ws.buffer (m × (p + 2)); returns
 *  its rows of positive weight. */
int64_t copyBlock(Plan const& plan, RowData const& rows, int64_t r, int m, Workspace& ws)
{
  int32_t const p = plan.p;
  double* const b = ws.buffer.data();
  int64_t positive = m;
  if (rows.weights)
  {
    positive = 0;
    bool valid = true;
    for (int i = 0; i < m; ++i)
    {
      double const w = rows.weights[r + i];
      valid = valid && w >= 0. && std::isfinite(w);
      b[i] = std::sqrt(w);
      positive += w > 0.;
    }
    if (!valid) throw invalid_argument("RowReduction", "", "the weights must be finite and non-negative");
  }
  else
    std::fill(b, b + m, 1.);
  for (int32_t j = 0; j <= p; ++j)
  {
    double const* src = (j < p ? plan.column[static_cast<size_t>(j)] : rows.y) + r;
    double* dst = b + static_cast<std::ptrdiff_t>(j + 1) * m;
    double const s = plan.shift[j + 1];
    if (rows.weights)
      for (int i = 0; i < m; ++i) dst[i] = b[i] * (src[i] - s);
    else
      for (int i = 0; i < m; ++i) dst[i] = src[i] - s;
  }
  return positive;
}

/** Runs task(c, workspace) for the chunks c = 0..nbChunk − 1 on the members
 *  of `pool`; the calling thread (member 1) runs the interrupt check before
 *  each block it reduces (through `blockCheck`), and the first exception
 *  stops the others before their next block. */
template <class Task>
void runChunks(ThreadPool& pool, int32_t nbChunk, std::vector<Workspace>& workspaces, std::atomic<bool>& stop,
               Task const& task)
{
  std::atomic<int32_t> next(0);
  pool.run([&](int32_t member) {
    Workspace& ws = workspaces[static_cast<size_t>(member - 1)];
    try
    {
      while (!stop)
      {
        int32_t const c = next++;
        if (c >= nbChunk) return;
        task(c, member, ws);
      }
    }
    catch (...)
    {
      stop = true;
      throw;
    }
  });
}

class Runner
{
  public:
    Runner(RowData const& rows, RowReductionOptions const& options)
      : rows_(rows), options_(options), plan_(makePlan(rows, options))
    {
      if (!options.pool)
        ownPool_.reset(new ThreadPool(std::max(1, std::min(options.nbThread, plan_.nbChunk()))));
      pool_ = options.pool ? options.pool : ownPool_.get();
      workspaces_.assign(static_cast<size_t>(pool_->nbThread()), Workspace(plan_.maxRows, plan_.p));
    }

    Plan const& plan() const { return plan_; }

    CentredGram gram()
    {
      int32_t const p = plan_.p, q = p + 2;
      size_t const size = static_cast<size_t>(q) * q;
      std::vector<double> acc(size * static_cast<size_t>(plan_.nbChunk()), 0.);
      std::vector<double> side(static_cast<size_t>(2 * std::max(p, 1)) * static_cast<size_t>(plan_.nbChunk()), 0.);
      std::vector<int64_t> positive(static_cast<size_t>(plan_.nbChunk()), 0);
      std::atomic<bool> stop(false);
      runChunks(*pool_, plan_.nbChunk(), workspaces_, stop, [&](int32_t c, int32_t member, Workspace& ws) {
        double* const A = acc.data() + size * static_cast<size_t>(c);
        double* const S = side.data() + static_cast<size_t>(2 * std::max(p, 1)) * static_cast<size_t>(c);
        for (int32_t b = plan_.chunkStart[static_cast<size_t>(c)]; b < plan_.chunkStart[static_cast<size_t>(c) + 1]; ++b)
        {
          if (stop) return;
          if (member == 1 && options_.interruptCheck) options_.interruptCheck();
          int64_t const r = plan_.start[static_cast<size_t>(b)];
          int const m = static_cast<int>(plan_.start[static_cast<size_t>(b) + 1] - r);
          positive[static_cast<size_t>(c)] += gramBlock(r, m, A, S, ws);
        }
      });
      // Chunks in their order; the in-place route's sums and Xᵀy join A.
      std::vector<double> total(size, 0.);
      for (int32_t c = 0; c < plan_.nbChunk(); ++c)
      {
        double* const A = acc.data() + size * static_cast<size_t>(c);
        if (plan_.inPlace)
        {
          double const* S = side.data() + static_cast<size_t>(2 * std::max(p, 1)) * static_cast<size_t>(c);
          for (int32_t j = 1; j <= p; ++j)
          {
            A[0 + static_cast<size_t>(j) * q] = S[j - 1];
            A[j + static_cast<size_t>(p + 1) * q] = S[p + j - 1];
          }
        }
        for (size_t k = 0; k < size; ++k) total[k] += A[k];
      }
      int64_t nbPositive = 0;
      for (int64_t k : positive) nbPositive += k;
      return CentredGram::fromShiftedSums(nbPositive, total.data(), plan_.shift);
    }

    TriangularFactor qr()
    {
      int32_t const p = plan_.p, q = p + 2;
      size_t const size = static_cast<size_t>(q) * q;
      std::vector<double> acc(size * static_cast<size_t>(plan_.nbChunk()), 0.);
      std::vector<int64_t> positive(static_cast<size_t>(plan_.nbChunk()), 0);
      std::atomic<bool> stop(false);
      runChunks(*pool_, plan_.nbChunk(), workspaces_, stop, [&](int32_t c, int32_t member, Workspace& ws) {
        double* const A = acc.data() + size * static_cast<size_t>(c);
        for (int32_t b = plan_.chunkStart[static_cast<size_t>(c)]; b < plan_.chunkStart[static_cast<size_t>(c) + 1]; ++b)
        {
          if (stop) return;
          if (member == 1 && options_.interruptCheck) options_.interruptCheck();
          int64_t const r = plan_.start[static_cast<size_t>(b)];
          int const m = static_cast<int>(plan_.start[static_cast<size_t>(b) + 1] - r);
          positive[static_cast<size_t>(c)] += copyBlock(plan_, rows_, r, m, ws);
          ws.qr.run(q, A, q, m, ws.buffer.data(), m, 0);
        }
      });
      // The chunks' triangles merged into the first, in their order.
      double* const R = acc.data();
      StackedQr merge;
      for (int32_t c = 1; c < plan_.nbChunk(); ++c)
        merge.run(q, R, q, q, acc.data() + size * static_cast<size_t>(c), q, q);
      int64_t nbPositive = 0;
      for (int64_t k : positive) nbPositive += k;

      // Row 1 is √W·(1, means − shift); the rest the centred factor.
      double const r11 = R[0];
      Vector means(p + 1);
      Matrix centred(p + 1, p + 1);
      for (int32_t j = 1; j <= p + 1; ++j)
      {
        means[j] = plan_.shift[j] + (r11 != 0. ? R[static_cast<size_t>(j) * q] / r11 : 0.);
        for (int32_t i = 1; i <= j; ++i) centred(i, j) = R[i + static_cast<size_t>(j) * q];
      }
      for (int32_t j = 1; j <= p + 1; ++j)
        for (int32_t i = 1; i <= j; ++i)
          if (!std::isfinite(centred(i, j)) || !std::isfinite(means[j]))
            throw runtime_error("RowReduction", "", "the rows hold values that are not finite");
      if (nbPositive == 0) return TriangularFactor(p);
      return TriangularFactor(nbPositive, r11 * r11, std::move(means), std::move(centred));
    }

  private:
    /** One block of the Gram route into the chunk's sums; returns its rows
     *  of positive weight. */
    int64_t gramBlock(int64_t r, int m, double* A, double* S, Workspace& ws)
    {
      int32_t const p = plan_.p;
      int const q = p + 2;
      double const one = 1.;
      if (!plan_.inPlace)
      {
        int64_t const positive = copyBlock(plan_, rows_, r, m, ws);
        dsyrk_("U", "T", &q, &m, &one, ws.buffer.data(), &m, &one, A, &q, 1, 1);
        return positive;
      }
      // X in place: XᵀX by one update, the sums and Xᵀy by products with 1 and y − shift_y.
      int const ld = static_cast<int>(rows_.ld);
      double const* X = plan_.column[0] + r;
      dsyrk_("U", "T", &p, &m, &one, X, &ld, &one, A + 1 + q, &q, 1, 1);
      double* const side = ws.side.data();
      double const sy = plan_.shift[p + 1];
      double sum = 0., squares = 0.;
      for (int i = 0; i < m; ++i)
      {
        side[i] = 1.;
        double const v = rows_.y[r + i] - sy;
        side[m + i] = v;
        sum += v;
        squares += v * v;
      }
      // Two matrix-vector products: a product with two columns would pack
      // the block again, as the update just did.
      int const inc = 1;
      dgemv_("T", &m, &p, &one, X, &ld, side, &inc, &one, S, &inc, 1);
      dgemv_("T", &m, &p, &one, X, &ld, side + m, &inc, &one, S + p, &inc, 1);
      A[0] += m;
      A[static_cast<size_t>(p + 1) * q] += sum;
      A[(p + 1) + static_cast<size_t>(p + 1) * q] += squares;
      return m;
    }

    RowData const& rows_;
    RowReductionOptions const& options_;
    Plan plan_;
    std::unique_ptr<ThreadPool> ownPool_;
    ThreadPool* pool_ = nullptr;
    std::vector<Workspace> workspaces_;
};

void checkRows(RowData const& rows)
{
  if (rows.nbRow < 0 || rows.nbFitted() < 0 || (rows.nbRow > 0 && !rows.y) ||
      (rows.nbRow > 0 && rows.nbFitted() > 0 && (!rows.x || rows.ld < rows.nbRow)))
    throw invalid_argument("RowReduction", "", "the rows are not a valid array");
  if (rows.nbRow > 2147483647LL * 64) throw invalid_argument("RowReduction", "", "too many rows");
}
} // namespace

RowReduction::RowReduction(RowData const& rows, Options const& options)
{
  checkRows(rows);
  int32_t const p = rows.nbFitted();
  if (rows.nbRow == 0)
  {
    factor_ = TriangularFactor(p);
    return;
  }
  Runner runner(rows, options);
  nbBlock_ = runner.plan().nbBlock();
  if (options.route != Route::Qr)
  {
    CentredGram const g = runner.gram();
    if (g.factor(factor_, check_, options.route == Route::Auto))
    {
      route_ = Route::Gram;
      return;
    }
    if (options.route == Route::Gram)
      throw runtime_error("RowReduction", "", "the Gram matrix of the columns is not positive definite");
  }
  factor_ = runner.qr();
  route_ = Route::Qr;
}

CentredGram RowReduction::gram(RowData const& rows, Options const& options)
{
  checkRows(rows);
  if (rows.nbRow == 0) return CentredGram(rows.nbFitted());
  Runner runner(rows, options);
  return runner.gram();
}

TriangularFactor RowReduction::qr(RowData const& rows, Options const& options)
{
  checkRows(rows);
  if (rows.nbRow == 0) return TriangularFactor(rows.nbFitted());
  Runner runner(rows, options);
  return runner.qr();
}

} // namespace Tolvar

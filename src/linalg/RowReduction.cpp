#include "RowReduction.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "Blas.h"
#include "BlasThreads.h"
#include "Exception.h"
#include "StackedQr.h"
#include "StreamPrefetch.h"

namespace Tolvar
{

namespace
{
// The pilot sample that estimates the means and spreads: runs of rows next
// to each other, spread evenly over the rows. A run's entries of a column
// share two or three cache lines and one page, so the sample reads a few
// dozen lines and pages of each column: every 10th row instead (a sample of
// 1024 rows out of 10^4) read every line of the data and took as long as a
// fifth of its Gram matrix, most of it in misses of the address translation.
// Its estimates only choose the shift and whether X may be read unshifted;
// the Gram route's acceptance is judged on the sums themselves.
int64_t const kPilotRuns = 16;
int64_t const kPilotRun = 16;
// A column is read unshifted only if its mean is at most √3 times its
// spread (the centring of its sums of products then loses at most 2 bits)...
double const kUnshiftedMeanRatio = 3.;
// ... and if its entries are far from squaring into under- or overflow.
double const kUnshiftedSmallest = 0x1p-400;
double const kUnshiftedLargest = 0x1p400;
// Chunks: at most this many, and their (p + 2)² accumulators within this
// fraction of the size of the data.
int32_t const kMaxChunks = 32;
double const kChunkMemory = 0.05;
// Threads: the BLAS's work space of each within this fraction of the data.
double const kThreadMemory = 0.05;
int64_t const kSmallestBlock = 64;
double const kSparingEntries = 131072.;

/** How the rows are cut and read: the same for both routes. */
struct Plan
{
  int64_t n = 0;
  int32_t p = 0;
  std::vector<double const*> column;  // fitted column j (from 0) of the data
  int32_t const* rowList = nullptr;   // row i of the reduction is data row rowList[i]
  std::vector<int64_t> start;         // block b covers rows [start[b], start[b + 1])
  std::vector<int32_t> chunkStart;    // chunk c covers blocks [chunkStart[c], chunkStart[c + 1])
  int64_t maxRows = 0;
  std::vector<int64_t> pilot;         // rows of the pilot sample, ascending
  Vector shift;                       // subtracted from x_1..x_p, y (p + 1 entries)
  // Gram route: X unshifted (its shift 0), its products by one update and
  // two matrix-vector products; read in place when `inPlace`, else gathered.
  bool unshifted = false;
  bool inPlace = false;
  // Some column's entries (in the pilot) are so small or large that their
  // squares lose precision: the Gram route cannot stand for these rows.
  bool extreme = false;
  bool centre = true;
  int32_t const* groups = nullptr;    // group of each row (null: one group)
  int32_t nbGroup = 1;

  int32_t nbBlock() const { return static_cast<int32_t>(start.size()) - 1; }
  int32_t nbChunk() const { return static_cast<int32_t>(chunkStart.size()) - 1; }
  /** The pilot mean of a column v of unweighted rows (0 when it is not
   *  finite). */
  double pilotMean(double const* v) const
  {
    double sum = 0.;
    for (int64_t i : pilot) sum += v[row(i)];
    double const mean = pilot.empty() ? 0. : sum / static_cast<double>(pilot.size());
    return std::isfinite(mean) ? mean : 0.;
  }
  /** The data row of row i of the reduction. */
  int64_t row(int64_t i) const { return rowList ? rowList[i] : i; }
};

Plan makePlan(RowData const& rows, RowReductionOptions const& options, bool byGroup)
{
  Plan plan;
  plan.n = rows.nbRow;
  plan.p = rows.nbFitted();
  plan.rowList = rows.rowList;
  if (byGroup && rows.groups)
  {
    if (rows.nbGroup < 1) throw invalid_argument("RowReduction", "", "there must be at least one group");
    plan.groups = rows.groups;
    plan.nbGroup = rows.nbGroup;
  }
  int32_t const p = plan.p;
  int64_t const n = plan.n;
  bool contiguous = true;
  for (int32_t j = 0; j < p; ++j)
  {
    int32_t const k = rows.columns.empty() ? j + 1 : rows.columns[static_cast<size_t>(j)];
    contiguous = contiguous && k == j + 1;
    plan.column.push_back(rows.x + static_cast<std::ptrdiff_t>(k - 1) * rows.ld);
  }

  // Few rows of many columns: smaller blocks, so that the BLAS's packed
  // copies of a block (two panels of up to 256 of its rows) on each of four
  // threads stay within kThreadMemory of the data; never below 64 rows,
  // where the updates slow down, and not for data of less than a megabyte,
  // whose work spaces are small anyway. (A function of the shape alone, as
  // the blocks must be.) A block's rows are split among the groups: each
  // group's share should still be a block of the usual size for its rank-k
  // updates, within a buffer of 16 MB per thread (a group may hold the
  // whole block).
  double const entries = static_cast<double>(n) * p;
  double const sparing = kThreadMemory * entries / (4. * 2. * (p + 2.));
  int64_t usual = std::min<int64_t>(8192, std::max<int64_t>(256, 65536 / (p + 2)));
  if (entries >= kSparingEntries && sparing < 256.)
    usual = std::min(usual, std::max<int64_t>(kSmallestBlock, static_cast<int64_t>(sparing)));
  int64_t const grouped = std::min<int64_t>(usual * std::min<int64_t>(plan.nbGroup, 16),
                                            std::max<int64_t>(usual, (int64_t(1) << 21) / (p + 2)));
  int64_t const wanted = options.blockRows > 0 ? options.blockRows : grouped;
  int64_t const nbBlock = std::max<int64_t>(1, n / std::max<int64_t>(1, wanted));
  if (nbBlock > 2147483647) throw invalid_argument("RowReduction", "", "too many row blocks");
  plan.start.resize(static_cast<size_t>(nbBlock + 1));
  for (int64_t b = 0; b <= nbBlock; ++b)
    plan.start[static_cast<size_t>(b)] = static_cast<int64_t>(static_cast<long double>(n) * b / nbBlock);
  for (int64_t b = 0; b < nbBlock; ++b)
    plan.maxRows = std::max(plan.maxRows, plan.start[static_cast<size_t>(b + 1)] - plan.start[static_cast<size_t>(b)]);

  double const budget = kChunkMemory * static_cast<double>(n) * p / ((p + 2.) * (p + 2.) * plan.nbGroup);
  int64_t const nbChunk = std::min<int64_t>(nbBlock, std::max<int64_t>(1, std::min<double>(kMaxChunks, budget)));
  plan.chunkStart.resize(static_cast<size_t>(nbChunk + 1));
  for (int64_t c = 0; c <= nbChunk; ++c)
    plan.chunkStart[static_cast<size_t>(c)] = static_cast<int32_t>(nbBlock * c / nbChunk);

  // Pilot: a sample of the rows (all of them when they are few), for the
  // shift and for whether X may be read unshifted (its columns' means small
  // against their spread).
  if (n <= kPilotRuns * kPilotRun)
    for (int64_t i = 0; i < n; ++i) plan.pilot.push_back(i);
  else
    for (int64_t k = 0; k < kPilotRuns; ++k)
      for (int64_t i = 0, first = (n - kPilotRun) * k / (kPilotRuns - 1); i < kPilotRun; ++i)
        plan.pilot.push_back(first + i);
  plan.shift = Vector(p + 1);
  bool unshifted = rows.weights == nullptr && p > 0;
  // The sample's lines of a column are asked for a few columns ahead: read
  // column by column, each column waited in turn on its few dozen lines and
  // pages from memory (at 10^4 × 100, 3 % of a whole fit in a loop of fits
  // in R), where lines asked for together arrive side by side.
  int32_t const ahead = 4;
  auto valuesOf = [&](int32_t j) { return j < p ? plan.column[static_cast<size_t>(j)] : rows.y; };
  auto ask = [&](int32_t j) {
    if (j > p) return;
    double const* v = valuesOf(j);
    for (int64_t i : plan.pilot) prefetchLines<1>(v + plan.row(i), 0);
  };
  for (int32_t j = 0; j < ahead; ++j) ask(j);
  for (int32_t j = 0; j <= p; ++j)
  {
    ask(j + ahead);
    double const* v = valuesOf(j);
    double sum = 0., count = 0., big = 0.;
    for (int64_t i : plan.pilot)
    {
      int64_t const r = plan.row(i);
      if (rows.weights && !(rows.weights[r] > 0.)) continue;
      sum += v[r];
      count += 1.;
      big = std::max(big, std::fabs(v[r]));
    }
    double const mean = count > 0. ? sum / count : 0.;
    double spread = 0.;
    for (int64_t i : plan.pilot)
    {
      int64_t const r = plan.row(i);
      if (rows.weights && !(rows.weights[r] > 0.)) continue;
      spread += (v[r] - mean) * (v[r] - mean);
    }
    spread = count > 0. ? spread / count : 0.;
    plan.shift[j + 1] = std::isfinite(mean) ? mean : 0.;
    bool const ordinary = big >= kUnshiftedSmallest && big <= kUnshiftedLargest;
    if (big != 0. && !ordinary) plan.extreme = true;
    if (j < p && !(mean * mean <= kUnshiftedMeanRatio * spread && ordinary)) unshifted = false;
  }
  plan.centre = options.centre;
  if (!plan.centre)
  {
    // Rows taken as they are: nothing shifted, nothing centred.
    unshifted = rows.weights == nullptr && p > 0;
    for (int32_t j = 1; j <= p + 1; ++j) plan.shift[j] = 0.;
  }
  plan.unshifted = unshifted;
  plan.inPlace = unshifted && contiguous && !plan.rowList && !plan.groups;
  if (unshifted)
    for (int32_t j = 1; j <= p; ++j) plan.shift[j] = 0.;  // X is read as it is
  return plan;
}

/** Scratch arrays of one thread, sized before the work starts (the copy of
 *  a block only for a route that copies the rows). */
struct Workspace
{
  void size(int64_t rows, int32_t p, int32_t nbGroup, bool grouped, bool copies)
  {
    if (copies) buffer.resize(static_cast<size_t>(rows) * static_cast<size_t>(p + 2));
    side.resize(static_cast<size_t>(2 * rows));
    if (grouped) order.resize(static_cast<size_t>(rows));
    groupStart.resize(static_cast<size_t>(nbGroup) + 1);
  }
  std::vector<double> buffer;   // rows copied: √w·[1, x − shift, y − shift_y], or X unshifted
  std::vector<double> side;     // [1, y − shift_y] beside unshifted X
  std::vector<int> order;       // rows of the block sorted by group
  std::vector<int> groupStart;  // group k's rows at order[groupStart[k] .. groupStart[k + 1])
  StackedQr qr;
};

/** The reduction's rows i = r + index[0..m) (r + 0..m − 1 when index is
 *  null) copied into ws.buffer as m × (p + 2) rows √w·[1, x − shift,
 *  y − shift_y]; the column of ones left 0 when `ones` is false (the QR
 *  route of rows taken as they are: its reflection would centre them).
 *  Returns the rows of positive weight and adds their weights to `total`. */
int64_t copyRows(Plan const& plan, RowData const& rows, int64_t r, int const* index, int m, Workspace& ws,
                 bool ones, double& total)
{
  int32_t const p = plan.p;
  double* const b = ws.buffer.data();
  double* const root = ws.side.data();
  auto rowOf = [&plan, r, index](int i) { return plan.row(r + (index ? index[i] : i)); };
  int64_t positive = m;
  if (rows.weights)
  {
    positive = 0;
    bool valid = true;
    for (int i = 0; i < m; ++i)
    {
      double const w = rows.weights[rowOf(i)];
      valid = valid && w >= 0. && std::isfinite(w);
      root[i] = std::sqrt(w);
      positive += w > 0.;
      total += w;
    }
    if (!valid) throw invalid_argument("RowReduction", "", "the weights must be finite and non-negative");
  }
  else
  {
    std::fill(root, root + m, 1.);
    total += m;
  }
  if (ones) std::copy(root, root + m, b);
  else std::fill(b, b + m, 0.);
  bool const direct = !index && !plan.rowList;
  for (int32_t j = 0; j <= p; ++j)
  {
    double const* src = j < p ? plan.column[static_cast<size_t>(j)] : rows.y;
    double* dst = b + static_cast<std::ptrdiff_t>(j + 1) * m;
    double const s = plan.shift[j + 1];
    if (direct)
      for (int i = 0; i < m; ++i) dst[i] = src[r + i] - s;
    else
      for (int i = 0; i < m; ++i) dst[i] = src[rowOf(i)] - s;
    if (rows.weights)
      for (int i = 0; i < m; ++i) dst[i] *= root[i];
  }
  return positive;
}

/** The rows of block [r, r + m) sorted by group into ws.order (stable);
 *  rows of a negative group are left out. */
void sortByGroup(Plan const& plan, int64_t r, int m, Workspace& ws)
{
  std::vector<int>& start = ws.groupStart;
  std::fill(start.begin(), start.end(), 0);
  for (int i = 0; i < m; ++i)
  {
    int32_t const g = plan.groups[r + i];
    if (g >= plan.nbGroup)
      throw invalid_argument("RowReduction", "", "a row's group lies outside 0.." + std::to_string(plan.nbGroup - 1));
    if (g >= 0) ++start[static_cast<size_t>(g) + 1];
  }
  for (int32_t k = 0; k < plan.nbGroup; ++k) start[static_cast<size_t>(k) + 1] += start[static_cast<size_t>(k)];
  // Counting sort: start[g] runs ahead as group g's rows are placed, then
  // is set back by its count.
  for (int i = 0; i < m; ++i)
  {
    int32_t const g = plan.groups[r + i];
    if (g >= 0) ws.order[static_cast<size_t>(start[static_cast<size_t>(g)]++)] = i;
  }
  for (int32_t k = plan.nbGroup; k > 0; --k) start[static_cast<size_t>(k)] = start[static_cast<size_t>(k) - 1];
  start[0] = 0;
}

class Runner
{
  public:
    Runner(RowData const& rows, RowReductionOptions const& options, bool byGroup)
      : rows_(rows), options_(options), plan_(makePlan(rows, options, byGroup))
    {
      // The blocks' products are BLAS calls: as many threads as the BLAS
      // would use for one of them, if it uses more than asked for here (each
      // call then runs on one thread; the chunks make the results the same).
      // Each thread that calls the BLAS holds its packed copies of a block
      // (OpenBLAS: two panels of up to 256 rows of the p + 2 columns, 0.4 MB
      // at p = 100): threads are added only while these stay within a few
      // per cent of the data (blocks are made smaller for few rows so that
      // three or four fit: at 10^4 × 100, 64 rows, 0.1 MB per thread); on fewer rows
      // still the Gram matrix takes a few milliseconds on one thread.
      int32_t const threads = std::max(options.nbThread, static_cast<int32_t>(SingleThreadedBlas::blasThreads()));
      double const perThread = 2. * static_cast<double>(std::min<int64_t>(plan_.maxRows, 256)) * (plan_.p + 2.);
      double const affordable = kThreadMemory * static_cast<double>(plan_.n) * std::max(plan_.p, 1) / perThread;
      int32_t const cap = static_cast<int32_t>(std::max(1., std::min<double>(plan_.nbChunk(), std::floor(affordable))));
      if (!options.pool) ownPool_.reset(new ThreadPool(std::min(threads, cap)));
      pool_ = options.pool ? options.pool : ownPool_.get();
      workspaces_.resize(static_cast<size_t>(pool_->nbThread()));
    }

    Plan const& plan() const { return plan_; }

    /** The Gram matrix form of each group. */
    std::vector<CentredGram> gram()
    {
      int32_t const p = plan_.p, q = p + 2, K = plan_.nbGroup;
      size_t const size = static_cast<size_t>(q) * q;
      size_t const sideSize = static_cast<size_t>(2 * std::max(p, 1));
      size_t const nbAcc = static_cast<size_t>(plan_.nbChunk()) * static_cast<size_t>(K);
      std::vector<double> acc(size * nbAcc, 0.), side(sideSize * nbAcc, 0.);
      std::vector<int64_t> positive(nbAcc, 0);
      sizeWorkspaces(!plan_.inPlace);
      forEachBlock([&](int32_t c, int64_t r, int m, Workspace& ws) {
        size_t const first = static_cast<size_t>(c) * static_cast<size_t>(K);
        if (!plan_.groups)
        {
          positive[first] += gramRows(r, nullptr, m, acc.data() + size * first, side.data() + sideSize * first, ws);
          return;
        }
        sortByGroup(plan_, r, m, ws);
        for (int32_t k = 0; k < K; ++k)
        {
          int const from = ws.groupStart[static_cast<size_t>(k)], count = ws.groupStart[static_cast<size_t>(k) + 1] - from;
          if (count == 0) continue;
          size_t const at = first + static_cast<size_t>(k);
          positive[at] += gramRows(r, ws.order.data() + from, count, acc.data() + size * at, side.data() + sideSize * at, ws);
        }
      });
      // Chunks in their order; the unshifted route's sums and Xᵀy join A.
      std::vector<CentredGram> out;
      std::vector<double> total(size);
      for (int32_t k = 0; k < K; ++k)
      {
        std::fill(total.begin(), total.end(), 0.);
        int64_t nbPositive = 0;
        for (int32_t c = 0; c < plan_.nbChunk(); ++c)
        {
          size_t const at = static_cast<size_t>(c) * static_cast<size_t>(K) + static_cast<size_t>(k);
          double* const A = acc.data() + size * at;
          if (plan_.unshifted)
          {
            double const* S = side.data() + sideSize * at;
            for (int32_t j = 1; j <= p; ++j)
            {
              A[0 + static_cast<size_t>(j) * q] = S[j - 1];
              A[j + static_cast<size_t>(p + 1) * q] = S[p + j - 1];
            }
          }
          for (size_t e = 0; e < size; ++e) total[e] += A[e];
          nbPositive += positive[at];
        }
        out.push_back(CentredGram::fromShiftedSums(nbPositive, total.data(), plan_.shift, !plan_.extreme, plan_.centre));
      }
      return out;
    }

    /** The factor of each group by the QR route. */
    std::vector<TriangularFactor> qr()
    {
      int32_t const p = plan_.p, q = p + 2, K = plan_.nbGroup;
      size_t const size = static_cast<size_t>(q) * q;
      size_t const nbAcc = static_cast<size_t>(plan_.nbChunk()) * static_cast<size_t>(K);
      std::vector<double> acc(size * nbAcc, 0.), weight(nbAcc, 0.);
      std::vector<int64_t> positive(nbAcc, 0);
      // The QR route always shifts (rows that are centred): its pilot shift,
      // whatever the Gram route would have done.
      if (plan_.unshifted && plan_.centre) restoreShift();
      bool const ones = plan_.centre;
      sizeWorkspaces(true);
      forEachBlock([&](int32_t c, int64_t r, int m, Workspace& ws) {
        size_t const first = static_cast<size_t>(c) * static_cast<size_t>(K);
        if (!plan_.groups)
        {
          positive[first] += copyRows(plan_, rows_, r, nullptr, m, ws, ones, weight[first]);
          ws.qr.run(q, acc.data() + size * first, q, m, ws.buffer.data(), m, 0);
          return;
        }
        sortByGroup(plan_, r, m, ws);
        for (int32_t k = 0; k < K; ++k)
        {
          int const from = ws.groupStart[static_cast<size_t>(k)], count = ws.groupStart[static_cast<size_t>(k) + 1] - from;
          if (count == 0) continue;
          size_t const at = first + static_cast<size_t>(k);
          positive[at] += copyRows(plan_, rows_, r, ws.order.data() + from, count, ws, ones, weight[at]);
          ws.qr.run(q, acc.data() + size * at, q, count, ws.buffer.data(), count, 0);
        }
      });
      std::vector<TriangularFactor> out;
      StackedQr merge;
      for (int32_t k = 0; k < K; ++k)
      {
        // The chunks' triangles merged into the first, in their order.
        double* const R = acc.data() + size * static_cast<size_t>(k);
        int64_t nbPositive = positive[static_cast<size_t>(k)];
        double weightSum = weight[static_cast<size_t>(k)];
        for (int32_t c = 1; c < plan_.nbChunk(); ++c)
        {
          size_t const at = static_cast<size_t>(c) * static_cast<size_t>(K) + static_cast<size_t>(k);
          merge.run(q, R, q, q, acc.data() + size * at, q, q);
          nbPositive += positive[at];
          weightSum += weight[at];
        }
        out.push_back(factorOf(R, nbPositive, weightSum));
      }
      return out;
    }

  private:
    void sizeWorkspaces(bool copies)
    {
      for (Workspace& ws : workspaces_) ws.size(plan_.maxRows, plan_.p, plan_.nbGroup, plan_.groups != nullptr, copies);
    }

    /** The pilot means as the shift of every column (the QR route's). */
    void restoreShift()
    {
      for (int32_t j = 0; j < plan_.p; ++j) plan_.shift[j + 1] = plan_.pilotMean(plan_.column[static_cast<size_t>(j)]);
      plan_.unshifted = plan_.inPlace = false;
    }

    /** Runs block(c, r, m, workspace) for every block [r, r + m) of every
     *  chunk c, chunks shared among the members of the pool, blocks of a
     *  chunk in order; the calling thread runs the interrupt check on entry
     *  and before each of its blocks, and the first exception stops the others before
     *  their next block. */
    template <class Block>
    void forEachBlock(Block const& block)
    {
      std::atomic<int32_t> next(0);
      std::atomic<bool> stop(false);
      // Several threads of ours, each calling the BLAS: the BLAS's own
      // threads would only wait on one another. On one thread, the rows are
      // too few for more (see the constructor): the BLAS's own threads
      // would each add their work space for products of a few milliseconds.
      SingleThreadedBlas const blas(true);
      pool_->run([&](int32_t member) {
        Workspace& ws = workspaces_[static_cast<size_t>(member - 1)];
        try
        {
          // Once on entry too: the other members may take every chunk.
          if (member == 1 && options_.interruptCheck) options_.interruptCheck();
          for (;;)
          {
            int32_t const c = next++;
            if (c >= plan_.nbChunk()) return;
            for (int32_t b = plan_.chunkStart[static_cast<size_t>(c)]; b < plan_.chunkStart[static_cast<size_t>(c) + 1]; ++b)
            {
              if (stop) return;
              if (member == 1 && options_.interruptCheck) options_.interruptCheck();
              int64_t const r = plan_.start[static_cast<size_t>(b)];
              block(c, r, static_cast<int>(plan_.start[static_cast<size_t>(b) + 1] - r), ws);
            }
          }
        }
        catch (...)
        {
          stop = true;
          throw;
        }
      });
    }

    /** The centred factor from the (p + 2) × (p + 2) triangle of the shifted
     *  rows √w·[1, x − shift]: its row 1 is √W·(1, means − shift). */
    TriangularFactor factorOf(double const* R, int64_t nbPositive, double weightSum) const
    {
      int32_t const p = plan_.p, q = p + 2;
      double const r11 = R[0];
      Vector means(p + 1);
      Matrix centred(p + 1, p + 1);
      for (int32_t j = 1; j <= p + 1; ++j)
      {
        // rows taken as they are: their means count as 0 (row 1 is zero)
        means[j] = plan_.shift[j] + (r11 != 0. ? R[static_cast<size_t>(j) * q] / r11 : 0.);
        for (int32_t i = 1; i <= j; ++i) centred(i, j) = R[i + static_cast<size_t>(j) * q];
      }
      for (int32_t j = 1; j <= p + 1; ++j)
        for (int32_t i = 1; i <= j; ++i)
          if (!std::isfinite(centred(i, j)) || !std::isfinite(means[j]))
            throw runtime_error("RowReduction", "", "the rows hold values that are not finite");
      if (nbPositive == 0) return TriangularFactor(p);
      return TriangularFactor(nbPositive, plan_.centre ? r11 * r11 : weightSum, std::move(means), std::move(centred));
    }

    /** Rows r + index[0..m) (r + 0..m − 1 when index is null) of the Gram
     *  route into the sums A of their chunk (and S, the unshifted route's
     *  sums and Xᵀy); returns those of positive weight. */
    int64_t gramRows(int64_t r, int const* index, int m, double* A, double* S, Workspace& ws)
    {
      int32_t const p = plan_.p;
      int const q = p + 2;
      double const one = 1.;
      if (!plan_.unshifted)
      {
        double total = 0.;
        int64_t const positive = copyRows(plan_, rows_, r, index, m, ws, true, total);
        dsyrk_("U", "T", &q, &m, &one, ws.buffer.data(), &m, &one, A, &q, 1, 1);
        return positive;
      }
      // X unshifted: XᵀX by one update, the sums and Xᵀy by products with 1
      // and y − shift_y, on the data in place or on its rows gathered.
      double const* X = nullptr;
      int ld = 0;
      if (plan_.inPlace)
      {
        X = plan_.column[0] + r;
        ld = static_cast<int>(rows_.ld);
      }
      else
      {
        double* const b = ws.buffer.data();
        for (int32_t j = 0; j < p; ++j)
        {
          double const* src = plan_.column[static_cast<size_t>(j)];
          double* dst = b + static_cast<std::ptrdiff_t>(j) * m;
          for (int i = 0; i < m; ++i) dst[i] = src[plan_.row(r + (index ? index[i] : i))];
        }
        X = b;
        ld = m;
      }
      dsyrk_("U", "T", &p, &m, &one, X, &ld, &one, A + 1 + q, &q, 1, 1);
      double* const side = ws.side.data();
      double const sy = plan_.shift[p + 1];
      double sum = 0., squares = 0.;
      for (int i = 0; i < m; ++i)
      {
        side[i] = 1.;
        double const v = rows_.y[plan_.row(r + (index ? index[i] : i))] - sy;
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
      (rows.nbRow > 0 && rows.nbFitted() > 0 && (!rows.x || (!rows.rowList && rows.ld < rows.nbRow))))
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
  Runner runner(rows, options, false);
  nbBlock_ = runner.plan().nbBlock();
  if (options.route != Route::Qr)
  {
    CentredGram const g = std::move(runner.gram().front());
    if (g.factor(factor_, check_, options.route == Route::Auto))
    {
      route_ = Route::Gram;
      return;
    }
    if (options.route == Route::Gram)
      throw runtime_error("RowReduction", "", "the Gram matrix of the columns is not positive definite");
  }
  factor_ = std::move(runner.qr().front());
  route_ = Route::Qr;
}

CentredGram RowReduction::gram(RowData const& rows, Options const& options)
{
  checkRows(rows);
  if (rows.nbRow == 0) return CentredGram(rows.nbFitted());
  return std::move(Runner(rows, options, false).gram().front());
}

TriangularFactor RowReduction::qr(RowData const& rows, Options const& options)
{
  checkRows(rows);
  if (rows.nbRow == 0) return TriangularFactor(rows.nbFitted());
  return std::move(Runner(rows, options, false).qr().front());
}

std::vector<CentredGram> RowReduction::groupGrams(RowData const& rows, Options const& options)
{
  checkRows(rows);
  size_t const K = static_cast<size_t>(rows.groups ? std::max(1, rows.nbGroup) : 1);
  if (rows.nbRow == 0) return std::vector<CentredGram>(K, CentredGram(rows.nbFitted()));
  return Runner(rows, options, true).gram();
}

std::vector<TriangularFactor> RowReduction::groupFactors(RowData const& rows, Options const& options)
{
  checkRows(rows);
  size_t const K = static_cast<size_t>(rows.groups ? std::max(1, rows.nbGroup) : 1);
  if (rows.nbRow == 0) return std::vector<TriangularFactor>(K, TriangularFactor(rows.nbFitted()));
  return Runner(rows, options, true).qr();
}

} // namespace Tolvar

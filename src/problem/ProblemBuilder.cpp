#include "ProblemBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "../linalg/Exception.h"
#include "../linalg/TallCompression.h"
#include "../linalg/ThinQr.h"
#include "../linalg/TriangularFactor.h"
#include "Problem.h"

namespace Tolvar
{

namespace
{
/** The power of two 2^e with v / 2^e in [1, 2); 1 for 0 and non-finite v. */
double unitScale(double v)
{
  if (!(v > 0.) || !std::isfinite(v)) return 1.;
  return std::ldexp(1., std::ilogb(v));
}

/** How the column choice is made: normalized or not, weighted means and
 *  norms (w null: unit weights, read in the original order of operations),
 *  centred or not. */
struct Weighing
{
  bool scale;
  bool intercept;
  Vector const* w;
};

/** Σ w_i·v_i and Σ w_i·v_i² over n entries (w null: unit weights). */
void weightedSums(double const* v, double const* w, int32_t n, double& sum, double& squares)
{
  sum = 0.;
  squares = 0.;
  for (int32_t i = 0; i < n; ++i)
  {
    double const wi = w ? w[i] : 1.;
    sum += wi * v[i];
    squares += wi * v[i] * v[i];
  }
}

/** What the column choice needs of one dense column of n entries: its
 *  mean, and when it is normalized (`sized`) the norms of its centred and
 *  raw values. */
struct DenseColumnStats
{
  double mean = 0., centredNorm = 0., rawNorm = 0.;
};

/** The statistics of column `col` (n entries) for the choice of chooseDense
 *  (`centred`: n entries of work space for a plain normalized choice). */
DenseColumnStats denseColumnStats(double const* col, int32_t n, Weighing const& how, bool sized, double total,
                                  Vector& centred)
{
  Vector const raw = Vector::reference(const_cast<double*>(col), IndexRange(1, n));
  double const* w = how.w ? how.w->data() : nullptr;
  DenseColumnStats s;
  if (how.w == nullptr && how.intercept)
  {
    s.mean = raw.sumOver(n);
    if (sized)
    {
      for (int32_t i = 0; i < n; ++i) centred[i + 1] = col[i] - s.mean;
      s.centredNorm = centred.norm();
      s.rawNorm = raw.norm();
    }
    return s;
  }
  double sum = 0., squares = 0.;
  weightedSums(col, w, n, sum, squares);
  s.mean = how.intercept && total > 0. ? sum / total : 0.;
  double ss = 0.;
  for (int32_t i = 0; i < n; ++i) ss += (w ? w[i] : 1.) * (col[i] - s.mean) * (col[i] - s.mean);
  s.centredNorm = std::sqrt(ss);
  s.rawNorm = std::sqrt(squares);
  return s;
}

/** Column j (from 0) of the choice from its statistics; in the order of the columns. */
void chooseColumn(ColumnChoice& c, int32_t j, DenseColumnStats const& s, Weighing const& how, ColumnChoice const* fixed)
{
  c.means[static_cast<size_t>(j)] = s.mean;
  if (fixed) return;
  if (!how.scale) { c.columnOf.push_back(j + 1); return; }
  ColumnChooser::normalizeColumn(c, j, s.centredNorm, s.rawNorm);
}

/** Whether the choice of normalized columns needs the norms (only the means
 *  are computed when `fixed` gives the rest). */
bool sizedChoice(Weighing const& how, ColumnChoice const* fixed) { return how.scale && !fixed; }

/** The column choice of dense columns X (n rows). */
ColumnChoice chooseDense(Matrix const& X, Weighing const& how, ColumnChoice const* fixed)
{
  int32_t const n = X.nbRow(), p = X.nbCol();
  ColumnChoice c = ColumnChooser::start(p);
  bool const sized = sizedChoice(how, fixed);
  Vector centred(sized && how.w == nullptr && how.intercept ? n : 0);
  double const total = how.w ? how.w->sum() : static_cast<double>(n);
  for (int32_t j = 0; j < p; ++j) chooseColumn(c, j, denseColumnStats(X.colData(j + 1), n, how, sized, total, centred), how, fixed);
  return c;
}

/** Whether one of the n entries of `col` is NaN or infinite. */
bool hasNonFinite(double const* col, int32_t n)
{
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(col[i])) return true;
  return false;
}

/** The plain choice (no weights, an intercept) of rows `rows` of the dense
 *  data `x` (all of them when `all`), copied into X, on `pool`'s threads
 *  (null: the caller's): each column is copied and summed whole on one
 *  thread, with the arithmetic of chooseDense, so the choice is the same
 *  whichever thread does it; each thread's first touch of X's pages is its
 *  own. A value that is not finite makes the mean of its column NaN or
 *  infinite (the sum skips nothing; finite values of any size are summed
 *  scaled), so the columns whose mean is not finite alone are scanned;
 *  throws invalid_argument when one of them holds such a value. */
ColumnChoice copyPlainDense(DataColumns const& x, std::vector<int32_t> const& rows, bool all, Weighing const& how,
                            ColumnChoice const* fixed, ThreadPool* pool, Matrix& X)
{
  int32_t const n = static_cast<int32_t>(rows.size()), p = x.nbCol();
  X = Matrix::uninitialized(n, p);
  std::vector<DenseColumnStats> stats(static_cast<size_t>(p));
  bool const sized = sizedChoice(how, fixed);
  std::atomic<bool> nonFinite{false};
  ThreadPool::forParts(pool, 4. * n * p, p, 64, [&](int32_t first, int32_t last) {
    Vector centred(sized ? n : 0);
    bool bad = false;
    for (int32_t j = first + 1; j <= last; ++j)
    {
      double const* src = x.colData(j);
      double* dst = X.colData(j);
      if (all) std::copy(src, src + n, dst);
      else
        for (int32_t r = 0; r < n; ++r) dst[r] = src[rows[static_cast<size_t>(r)]];
      DenseColumnStats const s = denseColumnStats(dst, n, how, sized, static_cast<double>(n), centred);
      stats[static_cast<size_t>(j - 1)] = s;
      if (!std::isfinite(s.mean)) bad = bad || hasNonFinite(dst, n);
    }
    if (bad) nonFinite.store(true, std::memory_order_relaxed);
  });
  if (nonFinite.load()) throw invalid_argument("ProblemBuilder", "", "the data hold values that are not finite");
  ColumnChoice c = ColumnChooser::start(p);
  for (int32_t j = 0; j < p; ++j) chooseColumn(c, j, stats[static_cast<size_t>(j)], how, fixed);
  return c;
}

ColumnChoice chooseSparse(SparseColumns const& S, Weighing const& how, ColumnChoice const* fixed)
{
  int32_t const n = S.nbRow(), p = S.nbCol();
  ColumnChoice c = ColumnChooser::start(p);
  bool const plain = how.w == nullptr && how.intercept;
  std::vector<int32_t> const& start = S.colStart();
  std::vector<int32_t> const& rows = S.rowIndex();
  std::vector<double> const& values = S.values();
  double const* w = how.w ? how.w->data() : nullptr;
  double const total = how.w ? how.w->sum() : static_cast<double>(n);
  for (int32_t j = 0; j < p; ++j)
  {
    int32_t const b = start[static_cast<size_t>(j)], e = start[static_cast<size_t>(j) + 1];
    double mean = 0., ss = 0., rawNorm = 0.;
    if (plain)
    {
      Vector const nz = Vector::reference(const_cast<double*>(values.data()) + b, IndexRange(1, e - b));
      // Zeros add nothing to the sum: the mean is that of the dense column.
      mean = nz.sumOver(n);
      if (how.scale && !fixed)
      {
        // ‖x − mean‖² from the nonzeros and the n − nnz zeros, each centred.
        for (int32_t k = b; k < e; ++k)
        {
          double const d = values[static_cast<size_t>(k)] - mean;
          ss += d * d;
        }
        ss += static_cast<double>(n - (e - b)) * mean * mean;
        rawNorm = nz.norm();
      }
    }
    else
    {
      // The zeros' weight: the total less the nonzeros'.
      double sum = 0., squares = 0., nzWeight = 0.;
      for (int32_t k = b; k < e; ++k)
      {
        double const wi = w ? w[rows[static_cast<size_t>(k)]] : 1.;
        double const v = values[static_cast<size_t>(k)];
        sum += wi * v;
        squares += wi * v * v;
        nzWeight += wi;
      }
      mean = how.intercept && total > 0. ? sum / total : 0.;
      for (int32_t k = b; k < e; ++k)
      {
        double const d = values[static_cast<size_t>(k)] - mean;
        ss += (w ? w[rows[static_cast<size_t>(k)]] : 1.) * d * d;
      }
      ss += std::max(0., total - nzWeight) * mean * mean;
      rawNorm = std::sqrt(squares);
    }
    c.means[static_cast<size_t>(j)] = mean;
    if (fixed) continue;
    if (!how.scale) { c.columnOf.push_back(j + 1); continue; }
    ColumnChooser::normalizeColumn(c, j, std::sqrt(ss), rawNorm);
  }
  return c;
}

/** The chosen columns of X, in place: the penalized ones in order, each
 *  divided by its divisor, then the unpenalized ones as they are. Penalized
 *  column m comes from a column j ≥ m, so moving them forward in order
 *  never overwrites one still to be read; only the unpenalized columns are
 *  set aside first (n × k). */
void fitDense(Matrix& X, ColumnChoice const& c, ThreadPool* pool = nullptr)
{
  int32_t const n = X.nbRow();
  int32_t const q = static_cast<int32_t>(c.columnOf.size());
  int32_t const k = static_cast<int32_t>(c.unpenalized.size());
  Matrix aside(k > 0 ? n : 0, k);
  for (int32_t u = 1; u <= k; ++u)
  {
    double const* src = X.colData(c.unpenalized[static_cast<size_t>(u - 1)]);
    std::copy(src, src + n, aside.colData(u));
  }
  auto fit = [&](int32_t m) {
    int32_t const j = c.columnOf[static_cast<size_t>(m - 1)];
    double const s = c.divisor(j);
    double const* src = X.colData(j);
    double* dst = X.colData(m);
    if (s == 1.) { if (dst != src) std::copy(src, src + n, dst); }
    else for (int32_t i = 0; i < n; ++i) dst[i] = src[i] / s;
  };
  // Every column kept where it is (none left out before it): each is
  // divided in place, on any thread; otherwise they move down in order.
  bool inPlace = true;
  for (int32_t m = 1; m <= q && inPlace; ++m) inPlace = c.columnOf[static_cast<size_t>(m - 1)] == m;
  if (inPlace)
    ThreadPool::forParts(pool, static_cast<double>(n) * q, q, 64, [&](int32_t first, int32_t last) {
      for (int32_t m = first + 1; m <= last; ++m) fit(m);
    });
  else
    for (int32_t m = 1; m <= q; ++m) fit(m);
  for (int32_t u = 1; u <= k; ++u)
  {
    double const* src = aside.colData(u);
    std::copy(src, src + n, X.colData(q + u));
  }
  if (q + k < X.nbCol()) X.popBackCols(X.nbCol() - q - k);
}

SparseColumns fitSparse(SparseColumns&& S, ColumnChoice const& c)
{
  std::vector<int32_t> const& start = S.colStart();
  std::vector<double> const& values = S.values();
  std::vector<int32_t> fitStart(1, 0), fitRows;
  std::vector<double> fitValues;
  fitRows.reserve(S.rowIndex().size());
  fitValues.reserve(values.size());
  int32_t const q = static_cast<int32_t>(c.columnOf.size());
  int32_t const k = static_cast<int32_t>(c.unpenalized.size());
  for (int32_t m = 1; m <= q + k; ++m)
  {
    int32_t const j1 = m <= q ? c.columnOf[static_cast<size_t>(m - 1)] : c.unpenalized[static_cast<size_t>(m - q - 1)];
    size_t const j = static_cast<size_t>(j1 - 1);
    double const s = m <= q ? c.divisor(j1) : 1.;
    for (int32_t t = start[j]; t < start[j + 1]; ++t)
    {
      fitRows.push_back(S.rowIndex()[static_cast<size_t>(t)]);
      fitValues.push_back(s == 1. ? values[static_cast<size_t>(t)] : values[static_cast<size_t>(t)] / s);
    }
    fitStart.push_back(static_cast<int32_t>(fitValues.size()));
  }
  int32_t const n = S.nbRow();
  S = SparseColumns();
  return SparseColumns(n, q + k, std::move(fitStart), std::move(fitRows), std::move(fitValues));
}

Matrix denseOf(SparseColumns const& A)
{
  Matrix out(A.nbRow(), A.nbCol());
  for (int32_t j = 1; j <= A.nbCol(); ++j)
  {
    double* col = out.colData(j);
    for (int32_t k = A.colStart()[static_cast<size_t>(j - 1)]; k < A.colStart()[static_cast<size_t>(j)]; ++k)
      col[A.rowIndex()[static_cast<size_t>(k)]] = A.values()[static_cast<size_t>(k)];
  }
  return out;
}
} // namespace

ProblemBuilder::ProblemBuilder(std::shared_ptr<DataColumns const> x, std::shared_ptr<Vector const> y)
  : x_(std::move(x)), y_(std::move(y))
{
  // The centring reads y over the rows of x: a response of another length
  // is refused with the error the first product would raise.
  if (y_->size() != x_->nbRow()) throw runtime_error("MatrixByVectorProduct", "", "sizes mismatch");
}

ProblemBuilder ProblemBuilder::restrictRows(std::vector<int32_t> rows) const
{
  ProblemBuilder b(*this);
  b.rows_ = std::move(rows);
  b.allRows_ = false;
  return b;
}

std::vector<int32_t> ProblemBuilder::rows() const
{
  if (!allRows_) return rows_;
  std::vector<int32_t> all(static_cast<size_t>(x_->nbRow()));
  for (int32_t i = 0; i < x_->nbRow(); ++i) all[static_cast<size_t>(i)] = i;
  return all;
}

void ProblemBuilder::reverseCumulativeSums(Matrix& X)
{
  int32_t const n = X.nbRow();
  int32_t const first = X.cols().first();
  for (int32_t i = X.cols().last() - 1; i >= first; --i)
  {
    double* dst = X.colData(i);
    double const* src = X.colData(i + 1);
    for (int32_t j = 0; j < n; ++j) dst[j] = dst[j] + src[j];
  }
}

ProblemBuilder& ProblemBuilder::penaltyFactors(std::vector<double> const& factors)
{
  factors_ = ColumnChooser::rescaledFactors(factors);
  return *this;
}

bool ProblemBuilder::reducesOwnRows() const
{
  return isPlain() ? reducesRows(nbRow()) : reducesWeightedRows(rows());
}

RowData ProblemBuilder::reducedRows(std::vector<double>& scaled) const
{
  RowData rows = rowsInPlace();
  if (!weights_) return rows;
  // The weights rescaled as usedRows() does, read at the rows of the data
  // (those outside this builder's rows are never read).
  std::vector<int32_t> used;
  Vector w;
  usedRows(this->rows(), used, w);
  scaled.assign(static_cast<size_t>(x_->nbRow()), 0.);
  for (size_t t = 0; t < used.size(); ++t) scaled[static_cast<size_t>(used[t])] = w[static_cast<int32_t>(t) + 1];
  rows.weights = scaled.data();
  return rows;
}

ColumnChoice ProblemBuilder::columnChoice() const
{
  if (reducesOwnRows() && !fused_)
  {
    // From one pass over the rows in place, not from a copy of them.
    std::vector<double> scaled;
    RowData const rows = reducedRows(scaled);
    RowReductionOptions options;
    options.centre = intercept_;
    CentredGram const gram = RowReduction::gram(rows, options);
    return gram.isInRange() ? chooser().choose(gram) : chooser().choose(RowReduction::qr(rows, options));
  }
  std::vector<int32_t> used;
  Vector w;
  usedRows(rows(), used, w);
  ColumnChoice c;
  fittedRows(used, nullptr, &c, weights_ ? &w : nullptr);
  return c;
}

void ProblemBuilder::usedRows(std::vector<int32_t> const& rows, std::vector<int32_t>& used, Vector& w) const
{
  if (!weights_)
  {
    used = rows;
    return;
  }
  // Rescaled to sum to the number of rows, as glmnet does; rows of weight 0
  // take no part.
  double const* all = weights_->data();
  double total = 0.;
  for (int32_t r : rows) total += all[r];
  double const factor = total > 0. ? static_cast<double>(rows.size()) / total : 1.;
  used.clear();
  for (int32_t r : rows)
    if (all[r] > 0.) used.push_back(r);
  w.resize(static_cast<int32_t>(used.size()));
  for (size_t t = 0; t < used.size(); ++t) w[static_cast<int32_t>(t) + 1] = all[used[t]] * factor;
}

DataColumns ProblemBuilder::fittedRows(std::vector<int32_t> const& rows, ColumnChoice const& choice) const
{
  return fittedRows(rows, &choice, nullptr);
}

DataColumns ProblemBuilder::fittedRows(std::vector<int32_t> const& rows, ColumnChoice const* given,
                                       ColumnChoice* chosen, Vector const* w, ThreadPool* pool) const
{
  Weighing const how{normalize_ && !fused_, intercept_, w};
  bool const all = static_cast<int32_t>(rows.size()) == x_->nbRow();
  ColumnChoice const* fixed = given;
  ColumnChoice c;
  if (x_->isSparse() && !fused_)
  {
    SparseColumns S = all ? SparseColumns(x_->sparse()) : x_->sparseRows(rows);
    c = chooseSparse(S, how, fixed);
    if (!fixed) ColumnChooser::applyFactors(c, factors_);
    ColumnChooser::takeFixed(c, fixed);
    if (chosen) *chosen = c;
    return DataColumns(fitSparse(std::move(S), c));
  }
  Matrix X;
  if (!x_->isSparse() && w == nullptr && intercept_) c = copyPlainDense(*x_, rows, all, how, fixed, pool, X);
  else
  {
    if (x_->isSparse()) X = denseOf(all ? x_->sparse() : x_->sparseRows(rows));
    else
    {
      X.resize(static_cast<int32_t>(rows.size()), x_->nbCol());
      x_->copyDenseRows(rows, X);
    }
    c = chooseDense(X, how, fixed);
  }
  if (!fixed) ColumnChooser::applyFactors(c, factors_);
  ColumnChooser::takeFixed(c, fixed);
  fitDense(X, c, pool);
  if (fused_) reverseCumulativeSums(X);
  if (chosen) *chosen = c;
  return DataColumns(std::move(X));
}

Problem ProblemBuilder::build(RunControl const& control) const
{
  Problem pb(*this);
  std::vector<int32_t> const rows = this->rows();
  if (!isPlain())
  {
    if (reducesWeightedRows(rows)) return buildReduced(control);
    buildGeneral(pb, rows, control);
    return pb;
  }
  if (reducesRows(nbRow())) return buildReduced(control);
  int32_t const n = static_cast<int32_t>(rows.size());
  pb.nbRow_ = n;
  pb.rankBound_ = n - 1;

  // The design's threads copy the dense data too.
  std::unique_ptr<ThreadPool> pool;
  if (!x_->isSparse() && control.nbThread > 1) pool = std::make_unique<ThreadPool>(control.nbThread);
  DataColumns fitted = fittedRows(rows, nullptr, &pb.choice_, nullptr, pool.get());
  // A fitted column that is its data column as copied (divisor 1, not
  // summed) has the mean the choice read of those values.
  std::vector<double> means;
  if (!fitted.isSparse() && !fused_)
    for (int32_t j : pb.choice_.columnOf)
      means.push_back(pb.choice_.divisor(j) == 1. ? pb.choice_.means[static_cast<size_t>(j - 1)]
                                                  : std::numeric_limits<double>::quiet_NaN());
  Design X = fitted.isSparse() ? Design(fitted.takeSparse())
                               : Design(fitted.takeDense(), std::move(pool), fused_ ? nullptr : &means);
  Vector y(n);
  double const* yData = y_->data();
  for (int32_t r = 0; r < n; ++r) y[r + 1] = yData[rows[static_cast<size_t>(r)]];
  int32_t const p = X.nbCol();

  // The raw norms are those of the columns; scaling by a power of two is exact.
  double maxColNorm = 0.;
  for (int32_t j = 1; j <= p; ++j) maxColNorm = std::max(maxColNorm, X.rawColNorms()[j]);
  pb.scaleX_ = unitScale(maxColNorm);
  // (X is scaled by finish, in the pass that measures its columns)
  pb.scaleY_ = unitScale(y.norm());
  if (pb.scaleY_ != 1.) y.scale(1. / pb.scaleY_);
  // ½‖y − Xb‖² + ½λ₂‖b‖² in the solver's units keeps its minimizer (in
  // those units) when λ₂ is divided by scaleX² (twice by scaleX: its square
  // underflows for columns of norm 1e-300, and 0/0 is no penalty)
  pb.ridge_ = ridge_ > 0. ? ridge_ / pb.scaleX_ / pb.scaleX_ : 0.;
  pb.ridgeFactor_ = 1. + ridge_;
  if (ridge_ > 0.) pb.rankBound_ = std::max(n - 1, p);

  pb.rawNormY_ = y.norm();
  double sum = 0.;
  for (int32_t i = 1; i <= n; ++i) sum += y[i];
  double const mean = sum / static_cast<double>(n);
  for (int32_t i = 1; i <= n; ++i) y[i] += -mean;
  pb.mu_ = mean * pb.scaleY_;
  finish(pb, std::move(X), std::move(y), control, 1. / pb.scaleX_);
  return pb;
}

void ProblemBuilder::finish(Problem& pb, Design&& X, Vector&& y, RunControl const& control, double scaleBy) const
{
  int32_t const n = y.size(), p = X.nbCol();
  X.setNbThread(control.nbThread);
  // A dense design's columns are scaled in the pass that measures them,
  // each while it is at hand.
  bool const scaleColumns = scaleBy != 1. && !X.isSparse();
  if (scaleBy != 1.) X.scale(scaleBy, !scaleColumns);
  pb.meanX_.resize(p);
  pb.rawColNorms_.resize(p);
  pb.centredColNorms_.resize(p);
  // (each column's norm whole on one of the design's threads)
  ThreadPool::forParts(X.threadPool(), 2. * n * p, p, 64, [&](int32_t first, int32_t last) {
    for (int32_t j = first + 1; j <= last; ++j)
    {
      if (scaleColumns) X.dense().col(j).scale(scaleBy);
      pb.meanX_[j] = X.means()[j] * pb.scaleX_;
      pb.rawColNorms_[j] = X.rawColNorms()[j];
      pb.centredColNorms_[j] = X.centredColNorm(j);
    }
  });
  // More rows than the path can use: only XᵀX and Xᵀy matter, which a
  // p-row compression of the centred data keeps (and the RSS, up to the
  // part of y outside the span of the columns).
  if (!X.isSparse() && p > 0 && n > p + 1)
  {
    TallCompression::Options options;
    options.nbThread = control.nbThread;
    options.interruptCheck = control.interruptCheck;
    TallCompression compressed(X.dense(), y, options);
    pb.outsideRss_ = compressed.outsideRss();
    X.replaceRows(compressed.takeR());
    y = compressed.takeZ();
  }
  pb.X_ = std::move(X);
  pb.y_ = std::move(y);
}

void ProblemBuilder::buildGeneral(Problem& pb, std::vector<int32_t> const& rows, RunControl const& control) const
{
  std::vector<int32_t> used;
  Vector w;
  usedRows(rows, used, w);
  int32_t const n = static_cast<int32_t>(used.size());
  pb.nbRow_ = n;
  DataColumns fitted = fittedRows(used, nullptr, &pb.choice_, weights_ ? &w : nullptr);
  ColumnChoice const& c = pb.choice_;
  int32_t const q = static_cast<int32_t>(c.columnOf.size());
  int32_t const k = static_cast<int32_t>(c.unpenalized.size());

  // √w_i times every row; the centring direction c = √w (1 without
  // weights), none without intercept.
  Vector root(n, 1.);
  if (weights_)
    for (int32_t i = 1; i <= n; ++i) root[i] = std::sqrt(w[i]);
  Vector const direction = intercept_ ? root : Vector();
  double const cc = intercept_ ? root.dot(root) : 0.;

  // The unpenalized columns, weighted (data units), then the penalized design.
  Matrix Z(n, k);
  Design X;
  if (fitted.isSparse())
  {
    SparseColumns all = fitted.takeSparse();
    std::vector<int32_t> start(1, 0), rowIdx;
    std::vector<double> values;
    for (int32_t m = 1; m <= q + k; ++m)
      for (int32_t t = all.colStart()[static_cast<size_t>(m - 1)]; t < all.colStart()[static_cast<size_t>(m)]; ++t)
      {
        int32_t const r = all.rowIndex()[static_cast<size_t>(t)];
        double const v = all.values()[static_cast<size_t>(t)] * root[r + 1];
        if (m > q) { Z(r + 1, m - q) = v; continue; }
        rowIdx.push_back(r);
        values.push_back(v);
      }
    // column starts of the penalized part
    for (int32_t m = 1; m <= q; ++m) start.push_back(all.colStart()[static_cast<size_t>(m)]);
    all = SparseColumns();
    X = Design(SparseColumns(n, q, std::move(start), std::move(rowIdx), std::move(values)), direction);
  }
  else
  {
    Matrix F = fitted.takeDense();
    F.shift(1, 1);
    for (int32_t m = 1; m <= q + k; ++m)
    {
      double* col = m <= q ? F.colData(m) : Z.colData(m - q);
      double const* src = F.colData(m);
      for (int32_t i = 0; i < n; ++i) col[i] = src[i] * root[i + 1];
    }
    if (k > 0) F.popBackCols(k);
    X = Design(std::move(F), direction);
  }

  Vector y(n);
  double const* yData = y_->data();
  for (int32_t r = 0; r < n; ++r) y[r + 1] = yData[used[static_cast<size_t>(r)]] * root[r + 1];
  double const rawNormY = y.norm();
  double const mu = intercept_ && cc > 0. ? root.dot(y) / cc : 0.;
  if (intercept_)
    for (int32_t i = 1; i <= n; ++i) y[i] -= mu * root[i];
  pb.mu_ = mu;

  // The unpenalized columns centred like the others, then an orthonormal
  // basis Q of their span (a column in the span of the previous ones adds
  // nothing: its coefficient is 0), projected out of the design and the
  // response. Their coefficients are γ = R⁻¹Qᵀ(y − Xθ) at every point.
  ThinQr basis(n);
  basis.reserve(k);
  pb.zMeans_.assign(static_cast<size_t>(k), 0.);
  for (int32_t u = 1; u <= k; ++u)
  {
    Vector z = Z.col(u);
    double const rawNorm = z.norm();
    double mean = 0.;
    if (intercept_ && cc > 0.)
    {
      mean = root.dot(z) / cc;
      for (int32_t i = 1; i <= n; ++i) z[i] -= mean * root[i];
    }
    basis.pushBackCol(z);
    int32_t const l = basis.nbCol();
    if (!(std::fabs(basis.R()(l, l)) > ColumnChooser::constantColumnFloor() * rawNorm))
    {
      basis.popBackCols(1);
      continue;
    }
    pb.zPos_.push_back(u);
    pb.zMeans_[static_cast<size_t>(u - 1)] = mean;
  }
  int32_t const r = basis.nbCol();
  pb.zR_.resize(r, r);
  for (int32_t l = 1; l <= r; ++l) std::copy(basis.R().colData(l), basis.R().colData(l) + l, pb.zR_.colData(l));
  pb.zy_.resize(r);
  pb.zX_.resize(q, r);
  Vector t;
  for (int32_t l = 1; l <= r; ++l)
  {
    Vector const ql = basis.Q().col(l);
    pb.zy_[l] = ql.dot(y);
    X.transposedProduct(ql, t);
    for (int32_t j = 1; j <= q; ++j) pb.zX_(j, l) = t[j];
  }
  if (r > 0)
  {
    Matrix const& Q = basis.Q();
    X.projectOut(Q);
    for (int32_t l = 1; l <= r; ++l) y.axpy(-pb.zy_[l], Q.col(l));
  }
  pb.rankBound_ = n - (intercept_ ? 1 : 0) - r;

  double maxColNorm = 0.;
  for (int32_t j = 1; j <= q; ++j) maxColNorm = std::max(maxColNorm, X.rawColNorms()[j]);
  pb.scaleX_ = unitScale(maxColNorm);
  if (pb.scaleX_ != 1.) X.scale(1. / pb.scaleX_);
  pb.scaleY_ = unitScale(rawNormY);
  if (pb.scaleY_ != 1.) y.scale(1. / pb.scaleY_);
  pb.rawNormY_ = rawNormY / pb.scaleY_;
  if (ridge_ > 0.)
  {
    // The ridge term is unweighted, ½λ₂ Σ f_j·(s_jβ_j)² on the normalized
    // coefficients, the unpenalized variables left out of it: on the
    // fitted columns x_j / (s_j f_j) it reads ½ Σ (λ₂ / f_j)·θ_j².
    pb.ridge_ = ridge_ / (pb.scaleX_ * pb.scaleX_);
    pb.ridgeFactor_ = 1. + ridge_;
    if (!c.factors.empty())
      for (int32_t j : c.columnOf)
      {
        double const f = c.factors[static_cast<size_t>(j - 1)];
        pb.ridgeWeights_.push_back(1. / f);
        pb.ridgeFactors_.push_back(1. + ridge_ * f);
      }
    pb.rankBound_ = std::max(pb.rankBound_, q);
  }
  finish(pb, std::move(X), std::move(y), control);
}


RowData ProblemBuilder::rowData() const
{
  RowData d;
  d.nbRow = x_->nbRow();
  d.nbCol = x_->nbCol();
  d.x = d.nbCol > 0 ? x_->colData(1) : nullptr;
  d.ld = x_->nbRow();
  d.y = y_->data();
  return d;
}

RowData ProblemBuilder::rowsInPlace() const
{
  RowData d = rowData();
  if (!allRows_)
  {
    d.rowList = rows_.data();
    d.nbRow = static_cast<int64_t>(rows_.size());
  }
  return d;
}

ColumnChooser ProblemBuilder::chooser() const
{
  return ColumnChooser(x_->nbCol(), normalize_ && !fused_, factors_);
}

bool ProblemBuilder::reducesWeightedRows(std::vector<int32_t> const& rows) const
{
  if (fused_ || x_->isSparse() || x_->nbCol() == 0) return false;
  int64_t used = static_cast<int64_t>(rows.size());
  if (weights_)
  {
    used = 0;
    for (int32_t r : rows) used += weights_->data()[r] > 0.;
  }
  return used > x_->nbCol() + 1;
}

namespace
{
/** Fails when a value of the rows is not finite. Their Gram matrix form
 *  holds such a value then (NaN, or ±∞ in a sum of squares), which is the
 *  only case in which they are read again, to tell it from finite values
 *  whose squares leave the range of double precision. Columns the fit
 *  leaves out (constant, excluded) are judged too, as for rows at hand. */
void checkFinite(RowData const& rows, CentredGram const& gram)
{
  bool finite = true;
  for (int32_t j = 1; j <= gram.nbCol() + 1 && finite; ++j)
  {
    finite = std::isfinite(gram.means()[j]);
    for (int32_t i = 1; i <= j && finite; ++i) finite = std::isfinite(gram.C()(i, j));
  }
  if (finite) return;
  int32_t const p = rows.nbFitted();
  for (int32_t j = 1; j <= p; ++j)
  {
    int32_t const c = rows.columns.empty() ? j : rows.columns[static_cast<size_t>(j - 1)];
    double const* col = rows.x + static_cast<std::ptrdiff_t>(c - 1) * rows.ld;
    for (int64_t i = 0; i < rows.nbRow; ++i)
    {
      int64_t const r = rows.rowList ? rows.rowList[i] : i;
      if (rows.weights && !(rows.weights[r] > 0.)) continue;
      if (!std::isfinite(col[r])) throw invalid_argument("ProblemBuilder", "", "the rows hold values that are not finite");
    }
  }
}
} // namespace

Problem ProblemBuilder::buildReduced(RunControl const& control) const
{
  RowReductionOptions options;
  options.nbThread = control.nbThread;
  options.interruptCheck = control.interruptCheck;
  // Without intercept the rows are reduced as they are (means 0).
  options.centre = intercept_;
  // The fused lasso's columns are sums of the data's: they are formed in a
  // copy, which is then reduced as the data would be.
  DataColumns transformed;
  ColumnChoice fusedChoice;
  Vector fusedY;
  if (fused_) transformed = fittedRows(rows(), nullptr, &fusedChoice);
  std::vector<double> scaled;
  RowData rows = reducedRows(scaled);
  if (fused_)
  {
    rows = RowData();
    rows.weights = weights_ ? scaled.data() : nullptr;
    rows.nbRow = transformed.nbRow();
    rows.nbCol = transformed.nbCol();
    rows.x = transformed.colData(1);
    rows.ld = transformed.nbRow();
    std::vector<int32_t> const all = this->rows();
    // y at the rows of the copy: a list into the response would also move x.
    fusedY.resize(static_cast<int32_t>(all.size()));
    for (size_t r = 0; r < all.size(); ++r) fusedY[static_cast<int32_t>(r) + 1] = y_->data()[all[r]];
    rows.y = fusedY.data();
  }

  // The Gram route's pass gives the column choice (constant columns are
  // left out before anything is factored) and, where the conditioning
  // allows it, the factor; otherwise the chosen columns go the QR route.
  // Data whose squares leave the range of double precision go the QR route
  // whole, and the choice is read from its factor.
  ColumnChooser const columns = fused_ ? ColumnChooser(transformed.nbCol(), false) : chooser();
  CentredGram const gram = RowReduction::gram(rows, options);
  checkFinite(rows, gram);
  TriangularFactor factor;
  ColumnChoice choice;
  if (!columns.reduce(gram, factor, choice))
  {
    if (gram.isInRange())
    {
      rows.columns = ColumnChooser::fittedColumns(choice);
      std::vector<int32_t> all(rows.columns.size());
      for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int32_t>(k + 1);
      factor = RowReduction::qr(rows, options).selectColumns(all, ColumnChooser::divisors(choice));
    }
    else
      columns.reduce(RowReduction::qr(rows, options), factor, choice);
  }
  if (fused_) choice = fusedChoice;
  Problem pb = Problem::fromFactor(factor, choice, control, ridge_, intercept_);
  pb.recipe_ = *this;
  pb.knowsRows_ = true;
  return pb;
}

} // namespace Tolvar

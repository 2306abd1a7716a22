/*
 * Estimates the prediction error of a regularization path at every point of a grid by fitting the
 * path once per fold without that fold's rows and testing it on them. Construction fixes the
 * folds, and run() then prepares the shared fold summaries, fits the folds in turn or on a pool,
 * and turns the error matrix into means and standard errors. A fold is fitted by one of two
 * routes: from merged summaries when factors_ is set, or from its rows through a restricted
 * builder. Folds share the builder, options and summaries read-only and each writes its own column
 * of foldErrors_, so they need no lock for results. prepareFactors() has to come before any
 * fitting, since it decides the route.
 */
#include "Cvlars.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <cstdlib>
#include <ctime>

#include "../linalg/Exception.h"
#include "../linalg/ThreadPool.h"
#include "../problem/Problem.h"
#include "../solver/Lars.h"

namespace Tolvar
{

namespace
{
// Works on a copy, so the caller's options keep their own verbosity while every fold is fitted
// without output.
LarsOptions silent(LarsOptions options)
{
  options.verbose = false;
  options.control = options.control.silent();
  return options;
}
} // namespace

Cvlars::Cvlars(ProblemBuilder const& builder, int32_t nbFold, std::vector<double> const& fraction,
               LarsOptions const& options, CvGrid kind)
  : builder_(builder), partition_(static_cast<size_t>(builder.nbRow()), 0),
    foldSize_(static_cast<size_t>(nbFold > 0 ? nbFold : 0), 0), fraction_(fraction),
    foldErrors_(static_cast<int32_t>(fraction.size()), nbFold), cv_(static_cast<int32_t>(fraction.size())),
    cvError_(static_cast<int32_t>(fraction.size())), nbFold_(nbFold), n_(builder.nbRow()),
    options_(silent(options)), kind_(kind), normalized_(builder.isNormalized())
{
  makePartition();
}

Cvlars::Cvlars(ProblemBuilder const& builder, std::vector<int32_t> const& partition, int32_t nbFold,
               std::vector<double> const& fraction, LarsOptions const& options, CvGrid kind)
  : builder_(builder), partition_(partition), foldSize_(static_cast<size_t>(nbFold), 0), fraction_(fraction),
    foldErrors_(static_cast<int32_t>(fraction.size()), nbFold), cv_(static_cast<int32_t>(fraction.size())),
    cvError_(static_cast<int32_t>(fraction.size())), nbFold_(nbFold), n_(builder.nbRow()),
    options_(silent(options)), kind_(kind), normalized_(builder.isNormalized())
{
  // Uses each entry as an index without a check, so a value outside 0..nbFold − 1 would write
  // outside foldSize_.
  for (int32_t f : partition_) ++foldSize_[static_cast<size_t>(f)];
}

// There are no rows behind this object: partition_ stays empty and fitFoldFromFactors() tests the
// builder's row count before it looks a row up. The row total has to come from the fold sizes,
// because the penalty scale of a fold is a ratio of row counts.
Cvlars::Cvlars(std::shared_ptr<FoldFactors const> factors, std::vector<int32_t> const& foldSize,
               std::vector<double> const& fraction, LarsOptions const& options, CvGrid kind, bool normalized)
  : builder_(std::make_shared<DataColumns const>(), std::make_shared<Vector const>()), foldSize_(foldSize),
    fraction_(fraction), foldErrors_(static_cast<int32_t>(fraction.size()), static_cast<int32_t>(foldSize.size())),
    cv_(static_cast<int32_t>(fraction.size())), cvError_(static_cast<int32_t>(fraction.size())),
    nbFold_(static_cast<int32_t>(foldSize.size())), n_(0), options_(silent(options)), factors_(std::move(factors)),
    kind_(kind), normalized_(normalized)
{
  for (int32_t m : foldSize_) n_ += m;
}

void Cvlars::makePartition()
{
  // Also keeps the remainder below from dividing by zero.
  if (nbFold_ < 1) return;
  for (int32_t i = 0; i < n_; ++i)
  {
    // Dealing the folds in turn balances them before anything is random: 10 rows in 3 folds give
    // sizes 4, 3 and 3. The shuffle below only swaps labels, so the sizes counted here stay right.
    partition_[static_cast<size_t>(i)] = i % nbFold_;
    ++foldSize_[static_cast<size_t>(i % nbFold_)];
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int32_t i = 1; i < n_; ++i)
  {
    // Fisher-Yates step: j is drawn from 0..i, so row i may also keep its label.
    int32_t const j = std::rand() % (i + 1);
    std::swap(partition_[static_cast<size_t>(i)], partition_[static_cast<size_t>(j)]);
  }
}

void Cvlars::prepareFactors()
{
  // Does nothing when the summaries exist already, so run() and runFold() can both call it and the
  // rows are reduced once. It runs on the calling thread before any worker starts, after which
  // factors_ is only read.
  if (factors_ || nbFold_ < 2 || !FoldFactors::applies(builder_, partition_, nbFold_)) return;
  factors_ = std::make_shared<FoldFactors const>(builder_, partition_, nbFold_, options_.control);
  for (int32_t k = 0; k < nbFold_; ++k)
  {
    ColumnChoice const& c = factors_->choice(k);
    // A column that varies over all the rows can still be constant over one training set, so each
    // fold's choice is tested. A fold with only unpenalized columns can still be fitted.
    if (!c.columnOf.empty() || !c.unpenalized.empty()) continue;
    if (!c.excluded.empty())
      throw invalid_argument("Cvlars", "",
                             "penalty_factor excludes every column that is not constant: there is nothing to fit");
    throw invalid_argument("Cvlars", "", "x has only constant columns: there is nothing to fit");
  }
}

void Cvlars::run()
{
  int32_t const K = nbFold_;
  if (K < 1) return;
  prepareFactors();
  // More workers than folds would have nothing to do: 8 threads and 5 folds give 5 workers.
  int32_t const nbWorker = std::min(options_.control.nbThread, K);
  if (nbWorker <= 1)
    for (int32_t k = 0; k < K; ++k)
    {
      options_.control.checkInterrupt();
      fitFold(k, options_);
    }
  else
    runConcurrently(nbWorker);

  // Means and standard errors over the folds, summed in fold order.
  int32_t const L = foldErrors_.nbRow();
  for (int32_t v = 1; v <= L; ++v)
  {
    // Adding in fold order, not in the order of completion, keeps the rounding the same for any
    // thread count.
    double sum = 0.;
    for (int32_t k = 1; k <= K; ++k) sum += foldErrors_(v, k);
    double const mean = sum * (1.0 / K);
    double ss = 0.;
    for (int32_t k = 1; k <= K; ++k)
    {
      double const d = foldErrors_(v, k) - mean;
      ss += d * d;
    }
    cv_[v] = mean;
    // Fold errors 1, 2 and 3 give mean 2, ss = 2 and a standard error of √(2 · 1/2 · 1/3) ≈ 0.577.
    cvError_[v] = std::sqrt(ss * (1.0 / (K - 1)) * (1.0 / K));
  }
}

namespace
{
/** Thrown inside a fold solver to end it when the cross-validation is given up. */
struct FoldCancelled {};
} // namespace

void Cvlars::runConcurrently(int32_t nbWorker)
{
  int32_t const K = nbFold_;
  // Each fold is fitted whole by one worker and writes its own column of
  // foldErrors_, so the values do not depend on which worker took it. The
  // interrupt check belongs to the calling thread, member 1 of the pool: it
  // fits no fold but waits for the workers in short slices and checks
  // between them. A fold solver only sees a flag that ends it when the run
  // is given up (interrupt or a failed fold).
  std::atomic<int32_t> nextFold(0);
  // Set by a failed fold or by an interrupt; folds not yet started are then skipped, and running
  // ones end at their solver's next interrupt check.
  std::atomic<bool> cancel(false);
  std::mutex mutex;
  std::condition_variable finished;
  int32_t nbDone = 0;
  // One slot per fold, written only by the worker that took the fold, so storing an exception
  // needs no lock.
  std::vector<std::exception_ptr> errors(static_cast<size_t>(K));
  std::exception_ptr interrupt;

  LarsOptions foldOptions = options_;
  // Threads left over go to the fold solvers: 12 threads with 5 workers give each fold 2, while 8
  // threads give it 1.
  foldOptions.control.nbThread = std::max(1, options_.control.nbThread / nbWorker);
  foldOptions.control.interruptCheck = [&cancel] {
    if (cancel.load(std::memory_order_relaxed)) throw FoldCancelled();
  };

  auto work = [&] {
    for (;;)
    {
      // The atomic increment hands out each fold exactly once; a worker leaves when the number it
      // gets is past the last fold.
      int32_t const k = nextFold.fetch_add(1);
      if (k >= K) break;
      if (!cancel.load())
      {
        try { fitFold(k, foldOptions); }
        catch (FoldCancelled const&) {}
        catch (...)
        {
          errors[static_cast<size_t>(k)] = std::current_exception();
          cancel = true;
        }
      }
      // Skipped, cancelled and failed folds are counted too. The supervisor waits for nbDone to
      // reach K, so a fold left out here would make it wait forever.
      std::lock_guard<std::mutex> lock(mutex);
      ++nbDone;
      finished.notify_one();
    }
  };
  auto supervise = [&] {
    for (;;)
    {
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return nbDone == K; })) break;
      }
      // After an interrupt the check is not called again, but the loop goes on until every fold is
      // counted, because the workers still use this function's local variables.
      if (interrupt) continue;
      try { options_.control.checkInterrupt(); }
      catch (...)
      {
        interrupt = std::current_exception();
        cancel = true;
      }
    }
  };

  // One member more than the workers, for the supervisor.
  ThreadPool pool(nbWorker + 1);
  pool.run([&](int32_t member) {
    if (member == 1) supervise();
    else work();
  });
  // An interrupt takes precedence over fold errors; among those, the lowest fold number wins,
  // whichever failed first in time.
  if (interrupt) std::rethrow_exception(interrupt);
  for (std::exception_ptr const& e : errors)
    if (e) std::rethrow_exception(e);
}

void Cvlars::keepPredictions()
{
  // Allocated before any fitting, so concurrent folds only fill rows of a matrix that no longer
  // changes size.
  predictions_.resize(n_, static_cast<int32_t>(fraction_.size()));
  keepPredictions_ = true;
}

void Cvlars::runFold(int32_t k)
{
  prepareFactors();
  fitFold(k, options_);
}

void Cvlars::fitFoldFromFactors(int32_t k, LarsOptions const& options)
{
  int32_t const m = foldSize_[static_cast<size_t>(k)];
  // Penalty levels on the whole data's scale, read on the fold's (as fitFold).
  bool const penalties = kind_ == CvGrid::Penalty;
  double levelScale = 1.;
  LarsOptions foldOptions = options;
  if (penalties || options.penaltyStop > 0.)
  {
    // With 100 rows and a fold of 20 the share is 0.8, so level 5 is read at 4 on the fold's path,
    // or at about 4.47 with normalized columns.
    double const share = static_cast<double>(n_ - m) / static_cast<double>(n_);
    levelScale = normalized_ ? std::sqrt(share) : share;
    // The path may stop at the smallest level the grid asks for, unless the caller's own stop is
    // higher. The result is brought to the fold's scale like the levels themselves.
    double lowest = options.penaltyStop;
    if (penalties && !fraction_.empty()) lowest = std::max(lowest, *std::min_element(fraction_.begin(), fraction_.end()));
    foldOptions.penaltyStop = lowest * levelScale;
  }
  Problem const train = Problem::fromFactor(factors_->training(k), factors_->choice(k), options.control,
                                            builder_.ridge(), factors_->hasIntercept());
  Lars lars(train, foldOptions);
  lars.run();
  // Held-out predictions need the fold's rows (in the fitted columns' units,
  // read from the data once): its errors stay the quadratic forms.
  std::vector<int32_t> testRows, testAt;
  DataColumns test;
  Vector pred;
  if (keepPredictions_ && builder_.nbRow() > 0)
  {
    std::vector<int32_t> const rows = builder_.rows();
    for (int32_t i = 0; i < n_; ++i)
      if (partition_[static_cast<size_t>(i)] == k)
      {
        testRows.push_back(rows[static_cast<size_t>(i)]);
        // Positions are 1-based because they index the rows of predictions_.
        testAt.push_back(i + 1);
      }
    test = builder_.fittedRows(testRows, factors_->choice(k));
    pred.resize(m);
  }
  CoefficientList coefs;
  // The test fold's summary holds the unpenalized columns first, then the
  // penalized ones (ColumnChooser::fittedColumns).
  int32_t const k0 = static_cast<int32_t>(factors_->choice(k).unpenalized.size());
  Vector beta(k0 + train.nbVar());
  for (int32_t v = 1; v <= static_cast<int32_t>(fraction_.size()); ++v)
  {
    double const at = fraction_[static_cast<size_t>(v - 1)];
    if (penalties) lars.coefficientsAtPenalty(at * levelScale, coefs);
    else lars.coefficientsAt(at, coefs);
    // The list holds entries by variable index, so values left from the previous grid point must
    // be cleared first.
    beta.fill(0.);
    // With 2 unpenalized columns, the coefficient of variable 3 goes to beta[5].
    for (int32_t q = 1; q <= coefs.size(); ++q) beta[k0 + coefs[q].index] = coefs[q].coefficient;
    if (k0 > 0)
    {
      std::vector<double> const gamma = train.unpenalizedCoefficients(coefs);
      for (int32_t u = 1; u <= k0; ++u) beta[u] = gamma[static_cast<size_t>(u - 1)];
    }
    // Folds count from 0 and matrix columns from 1, hence k + 1. Dividing by the fold's weight
    // turns the sum of squares into a mean.
    foldErrors_(v, k + 1) = factors_->testResidualSquares(k, train.intercept(coefs), beta) / factors_->testWeight(k);
    if (testAt.empty()) continue;
    // each fold writes only its own rows
    train.predict(test, coefs, pred);
    for (int32_t t = 1; t <= m; ++t) predictions_(testAt[static_cast<size_t>(t - 1)], v) = pred[t];
  }
}

void Cvlars::fitFold(int32_t k, LarsOptions const& options)
{
  if (factors_) { fitFoldFromFactors(k, options); return; }
  int32_t const m = foldSize_[static_cast<size_t>(k)];
  std::vector<int32_t> trainRows, testRows, testAt;
  trainRows.reserve(static_cast<size_t>(n_ - m));
  testRows.reserve(static_cast<size_t>(m));
  testAt.reserve(static_cast<size_t>(m));
  Vector testY(m), pred(m);
  double const* y = builder_.response().data();
  std::vector<int32_t> const rows = builder_.rows();
  for (int32_t i = 0; i < n_; ++i)
  {
    // partition_ is indexed by position i in the builder, while the response and the weights are
    // indexed by the data's own row number.
    int32_t const row = rows[static_cast<size_t>(i)];
    if (partition_[static_cast<size_t>(i)] != k) { trainRows.push_back(row); continue; }
    testRows.push_back(row);
    testAt.push_back(i + 1);
    // The size after the push is the 1-based place of this row in testY.
    testY[static_cast<int32_t>(testRows.size())] = y[row];
  }
  // Penalty levels on the whole data's scale, read on the fold's.
  bool const penalties = kind_ == CvGrid::Penalty;
  double levelScale = 1.;
  LarsOptions foldOptions = options;
  if (penalties || options.penaltyStop > 0.)
  {
    // Has to be computed before trainRows is moved into the restricted builder below.
    double const share = static_cast<double>(trainRows.size()) / static_cast<double>(n_);
    levelScale = builder_.isNormalized() ? std::sqrt(share) : share;
    double lowest = options.penaltyStop;
    if (penalties && !fraction_.empty()) lowest = std::max(lowest, *std::min_element(fraction_.begin(), fraction_.end()));
    foldOptions.penaltyStop = lowest * levelScale;
  }
  Problem const train = builder_.restrictRows(std::move(trainRows)).build(options.control);
  // Asking the training problem for the test rows puts them in the columns and units it was fitted
  // in, as predict() needs.
  DataColumns const test = train.fittedRows(testRows);
  Lars lars(train, foldOptions);
  lars.run();
  // The test rows' weights (the ratio of any two is what counts).
  Vector const* w = builder_.weightsOfRows();
  double testWeight = 0.;
  if (w)
    for (int32_t row : testRows) testWeight += w->data()[row];
  CoefficientList coefs;
  for (int32_t v = 1; v <= static_cast<int32_t>(fraction_.size()); ++v)
  {
    double const at = fraction_[static_cast<size_t>(v - 1)];
    if (penalties)
    {
      lars.coefficientsAtPenalty(at * levelScale, coefs);
      train.predict(test, coefs, pred);
    }
    else lars.predict(test, at, pred);
    double e = 0.;
    for (int32_t t = 1; t <= m; ++t)
    {
      double const r = pred[t] - testY[t];
      e += w ? w->data()[testRows[static_cast<size_t>(t - 1)]] * r * r : r * r;
    }
    // Without weights this is the plain mean over the m rows; with them, a common factor in the
    // weights cancels out.
    foldErrors_(v, k + 1) = e / (w ? testWeight : static_cast<double>(m));
    // each fold writes only its own rows
    if (keepPredictions_)
      for (int32_t t = 1; t <= m; ++t) predictions_(testAt[static_cast<size_t>(t - 1)], v) = pred[t];
  }
}

} // namespace Tolvar

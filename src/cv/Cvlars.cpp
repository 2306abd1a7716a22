#include "Cvlars.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <ctime>

#include "../linalg/Products.h"
#include "../linalg/Design.h"
#include "../solver/Lars.h"

namespace Tolvar
{

Cvlars::Cvlars(Matrix const& X, Vector const& y, int32_t nbFold, std::vector<double> const& fraction,
               int32_t maxSteps, double eps, RunControl const& control)
  : X_(&X), y_(&y), partition_(static_cast<size_t>(X.nbRow()), 0),
    foldSize_(static_cast<size_t>(nbFold > 0 ? nbFold : 0), 0), fraction_(fraction),
    foldErrors_(static_cast<int32_t>(fraction.size()), nbFold), cv_(static_cast<int32_t>(fraction.size())),
    cvError_(static_cast<int32_t>(fraction.size())), nbFold_(nbFold), n_(X.nbRow()), p_(X.nbCol()),
    maxSteps_(maxSteps), eps_(eps), control_(control.silent())
{
  makePartition();
}

Cvlars::Cvlars(Matrix const& X, Vector const& y, int32_t nbFold, int32_t maxSteps, double eps,
               RunControl const& control)
  : Cvlars(X, y, nbFold, defaultGrid(), maxSteps, eps, control)
{}

Cvlars::Cvlars(Matrix const& X, Vector const& y, std::vector<int32_t> const& partition, int32_t nbFold,
               std::vector<double> const& fraction, int32_t maxSteps, double eps, RunControl const& control)
  : X_(&X), y_(&y), partition_(partition), foldSize_(static_cast<size_t>(nbFold), 0), fraction_(fraction),
    foldErrors_(static_cast<int32_t>(fraction.size()), nbFold), cv_(static_cast<int32_t>(fraction.size())),
    cvError_(static_cast<int32_t>(fraction.size())), nbFold_(nbFold), n_(X.nbRow()), p_(X.nbCol()),
    maxSteps_(maxSteps), eps_(eps), control_(control.silent())
{
  for (int32_t f : partition_) ++foldSize_[static_cast<size_t>(f)];
}

Cvlars::Cvlars(SparseColumns const& X, Vector const& y, std::vector<int32_t> const& partition, int32_t nbFold,
               std::vector<double> const& fraction, int32_t maxSteps, double eps, RunControl const& control)
  : X_(nullptr), sparse_(&X), y_(&y), partition_(partition), foldSize_(static_cast<size_t>(nbFold), 0),
    fraction_(fraction), foldErrors_(static_cast<int32_t>(fraction.size()), nbFold),
    cv_(static_cast<int32_t>(fraction.size())), cvError_(static_cast<int32_t>(fraction.size())), nbFold_(nbFold),
    n_(X.nbRow()), p_(X.nbCol()), maxSteps_(maxSteps), eps_(eps), control_(control.silent())
{
  for (int32_t f : partition_) ++foldSize_[static_cast<size_t>(f)];
}

std::vector<double> Cvlars::defaultGrid()
{
  std::vector<double> grid(101);
  for (int k = 0; k <= 100; ++k) grid[static_cast<size_t>(k)] = k / 100.0;
  return grid;
}

void Cvlars::makePartition()
{
  if (nbFold_ < 1) return;
  for (int32_t i = 0; i < n_; ++i)
  {
    partition_[static_cast<size_t>(i)] = i % nbFold_;
    ++foldSize_[static_cast<size_t>(i % nbFold_)];
  }
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int32_t i = 1; i < n_; ++i)
  {
    int32_t const j = std::rand() % (i + 1);
    std::swap(partition_[static_cast<size_t>(i)], partition_[static_cast<size_t>(j)]);
  }
}

void Cvlars::run()
{
  int32_t const K = nbFold_;
  if (K < 1) return;
  int32_t const nbWorker = std::min(control_.nbThread, K);
  if (nbWorker <= 1)
    for (int32_t k = 0; k < K; ++k)
    {
      control_.checkInterrupt();
      fitFold(k, control_);
    }
  else
    runConcurrently(nbWorker);

  // Means and standard errors over the folds, summed in fold order.
  int32_t const L = foldErrors_.nbRow();
  for (int32_t v = 1; v <= L; ++v)
  {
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
  // interrupt check belongs to the calling thread: it waits for the workers
  // in short slices and checks between them. A fold solver only sees a flag
  // that ends it when the run is given up (interrupt or a failed fold).
  std::atomic<int32_t> nextFold(0);
  std::atomic<bool> cancel(false);
  std::mutex mutex;
  std::condition_variable finished;
  int32_t nbDone = 0;
  std::vector<std::exception_ptr> errors(static_cast<size_t>(K));

  RunControl foldControl = control_.silent();
  foldControl.nbThread = std::max(1, control_.nbThread / nbWorker);
  foldControl.interruptCheck = [&cancel] { if (cancel.load(std::memory_order_relaxed)) throw FoldCancelled(); };

  auto work = [&] {
    for (;;)
    {
      int32_t const k = nextFold.fetch_add(1);
      if (k >= K) break;
      if (!cancel.load())
      {
        try { fitFold(k, foldControl); }
        catch (FoldCancelled const&) {}
        catch (...)
        {
          errors[static_cast<size_t>(k)] = std::current_exception();
          cancel = true;
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      ++nbDone;
      finished.notify_one();
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(nbWorker));
  std::exception_ptr interrupt;
  try
  {
    for (int32_t t = 0; t < nbWorker; ++t) workers.emplace_back(work);
  }
  catch (...)
  {
    interrupt = std::current_exception();  // no thread could be started: give up the rest
    cancel = true;
  }
  for (;;)
  {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return nbDone == K; })) break;
      if (workers.empty()) break;
    }
    if (interrupt) continue;
    try { control_.checkInterrupt(); }
    catch (...)
    {
      interrupt = std::current_exception();
      cancel = true;
    }
  }
  for (std::thread& w : workers) w.join();
  if (interrupt) std::rethrow_exception(interrupt);
  for (std::exception_ptr const& e : errors)
    if (e) std::rethrow_exception(e);
}

void Cvlars::runFold(int32_t k)
{
  fitFold(k, control_);
}

void Cvlars::fitFold(int32_t k, RunControl const& control)
{
  if (sparse_) { fitSparseFold(k, control); return; }
  int32_t const m = foldSize_[static_cast<size_t>(k)];
  Matrix trainX(n_ - m, p_), testX(m, p_);
  Vector trainY(n_ - m), testY(m), pred(m);
  // The rows of each part, in order; then the copy runs down each column,
  // reading and writing contiguous memory.
  std::vector<int32_t> trainRows, testRows;
  trainRows.reserve(static_cast<size_t>(n_ - m));
  testRows.reserve(static_cast<size_t>(m));
  for (int32_t i = 1; i <= n_; ++i)
  {
    bool const isTest = partition_[static_cast<size_t>(i - 1)] == k;
    (isTest ? testRows : trainRows).push_back(i - 1);
    (isTest ? testY[static_cast<int32_t>(testRows.size())] : trainY[static_cast<int32_t>(trainRows.size())]) = (*y_)[i];
  }
  for (int32_t j = 1; j <= p_; ++j)
  {
    double const* src = X_->colData(j);
    double* train = trainX.colData(j);
    double* test = testX.colData(j);
    for (size_t r = 0; r < trainRows.size(); ++r) train[r] = src[trainRows[r]];
    for (size_t r = 0; r < testRows.size(); ++r) test[r] = src[testRows[r]];
  }
  Lars lars(std::move(trainX), trainY, maxSteps_, eps_, false, control);
  lars.run();
  for (int32_t v = 1; v <= static_cast<int32_t>(fraction_.size()); ++v)
  {
    lars.predict(testX, fraction_[static_cast<size_t>(v - 1)], pred);
    double e = 0.;
    for (int32_t t = 1; t <= m; ++t)
    {
      double const r = pred[t] - testY[t];
      e += r * r;
    }
    foldErrors_(v, k + 1) = e / static_cast<double>(m);
  }
}

void Cvlars::fitSparseFold(int32_t k, RunControl const& control)
{
  // Both parts stay compressed; a test prediction is
  // mu − Σ b_j·mean_j + Σ b_j·x_tj over the nonzeros of the test rows.
  int32_t const m = foldSize_[static_cast<size_t>(k)];
  std::vector<int32_t> trainRow(static_cast<size_t>(n_)), testRow(static_cast<size_t>(n_));
  Vector trainY(n_ - m), testY(m), pred(m);
  int32_t nTrain = 0, nTest = 0;
  for (int32_t i = 1; i <= n_; ++i)
  {
    bool const isTest = partition_[static_cast<size_t>(i - 1)] == k;
    trainRow[static_cast<size_t>(i - 1)] = isTest ? -1 : nTrain;
    testRow[static_cast<size_t>(i - 1)] = isTest ? nTest : -1;
    (isTest ? testY[++nTest] : trainY[++nTrain]) = (*y_)[i];
  }
  SparseColumns const test = sparse_->selectRows(testRow, m);
  Lars lars(Design(sparse_->selectRows(trainRow, n_ - m)), trainY, maxSteps_, eps_, false, control);
  lars.run();
  CoefficientList coefs;
  for (int32_t v = 1; v <= static_cast<int32_t>(fraction_.size()); ++v)
  {
    lars.coefficientsAt(fraction_[static_cast<size_t>(v - 1)], coefs);
    double offset = lars.mu();
    for (int32_t q = 1; q <= coefs.size(); ++q) offset -= coefs[q].coefficient * lars.meanX()[coefs[q].index];
    pred.fill(offset);
    for (int32_t q = 1; q <= coefs.size(); ++q)
    {
      int32_t const j = coefs[q].index;
      double const b = coefs[q].coefficient;
      for (int32_t t = test.colStart()[static_cast<size_t>(j - 1)]; t < test.colStart()[static_cast<size_t>(j)]; ++t)
        pred[test.rowIndex()[static_cast<size_t>(t)] + 1] += b * test.values()[static_cast<size_t>(t)];
    }
    double e = 0.;
    for (int32_t t = 1; t <= m; ++t)
    {
      double const r = pred[t] - testY[t];
      e += r * r;
    }
    foldErrors_(v, k + 1) = e / static_cast<double>(m);
  }
}

} // namespace Tolvar

/*
 * Checks k-fold cross-validation of the path solver through its public results. Small random
 * problems with fixed seeds go through Cvlars, and what it returns is compared with fits made by
 * hand on each fold's training rows, with a second run, or with runs on other thread counts. Fold
 * labels count from 0, while rows, columns and result entries count from 1, so the loops shift
 * between the two.
 */
#include <cmath>
#include <thread>
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "cv/Cvlars.h"
#include "solver/Lars.h"

using namespace Tolvar;

namespace
{
double const eps52 = Testing::eps52;

std::vector<double> percentGrid()
{
  // Dividing k by 100 afresh for each entry, rather than adding up a step of 0.01, makes the ends
  // exactly 0 and 1.
  std::vector<double> grid(101);
  for (int k = 0; k <= 100; ++k) grid[static_cast<size_t>(k)] = k / 100.0;
  return grid;
}
} // namespace

TEST(Cvlars, DrawnFoldsAreBalancedAndCoverEveryone)
{
  std::mt19937 gen(1);
  Matrix X = Testing::randomMatrix(10, 3, gen);
  Vector y = Testing::randomVector(10, gen);
  Cvlars cv(Testing::builderOf(X, y), 3, percentGrid(), Testing::larsOptions(9));
  // 10 = 3·3 + 1: the one row left over goes to the first fold.
  EXPECT_EQ(cv.foldSize(), (std::vector<int32_t>{4, 3, 3}));
  std::vector<int32_t> count(3, 0);
  for (int32_t f : cv.partition())
  {
    // These two are ASSERTs because the label indexes count just below; a label out of range must
    // end the test first.
    ASSERT_GE(f, 0);
    ASSERT_LT(f, 3);
    ++count[static_cast<size_t>(f)];
  }
  EXPECT_EQ(count, cv.foldSize());
  cv.run();
  EXPECT_EQ(cv.cv().size(), 101);
  // made within the same second: same folds
  Cvlars again(Testing::builderOf(X, y), 3, percentGrid(), Testing::larsOptions(9));
  // The draw follows the clock, so two different partitions are no failure. With equal partitions
  // the results must agree exactly.
  if (again.partition() != cv.partition()) GTEST_SKIP() << "the clock ticked between the two draws";
  again.run();
  for (int32_t v = 1; v <= 101; ++v) EXPECT_EQ(again.cv()[v], cv.cv()[v]);
}

TEST(Cvlars, GivenFoldsAgainstADirectComputation)
{
  std::mt19937 gen(2);
  int32_t const n = 17, p = 5, K = 4;
  Matrix X = Testing::randomMatrix(n, p, gen);
  Vector y = Testing::randomVector(n, gen);
  std::vector<int32_t> partition(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) partition[static_cast<size_t>(i)] = (i * 7) % K;  // sizes 5, 4, 4, 4
  // The fractions are out of order on purpose of the test: results must come back in the order
  // given. Fraction 0 sits at index 1, which the errors[1][0] check below relies on.
  std::vector<double> const grid = {0.7, 0., 1., 0.25};
  Cvlars cv(Testing::builderOf(X, y), partition, K, grid, Testing::larsOptions(15));
  cv.run();

  // Indexed by fraction, then by fold.
  std::vector<std::vector<double>> errors(grid.size(), std::vector<double>(K, 0.));
  for (int32_t k = 0; k < K; ++k)
  {
    int32_t m = 0;
    for (int32_t f : partition) m += f == k;
    Matrix trainX(n - m, p), testX(m, p);
    Vector trainY(n - m), testY(m), pred(m);
    int32_t a = 0, b = 0;
    for (int32_t i = 1; i <= n; ++i)
    {
      bool const test = partition[static_cast<size_t>(i - 1)] == k;
      // Each side has its own running row number, so rows keep their order within it. With k = 0,
      // row 1 (label 0) becomes test row 1 and row 2 (label 3) training row 1.
      int32_t const r = test ? ++b : ++a;
      for (int32_t j = 1; j <= p; ++j) (test ? testX : trainX)(r, j) = X(i, j);
      (test ? testY : trainY)[r] = y[i];
    }
    // The reference fit sees the training rows only, so its centring cannot draw on the held-out
    // ones.
    Testing::Fit fit(trainX, trainY, Testing::larsOptions(15));
    fit.lars.run();
    DataColumns const testRows = Testing::rowsOf(testX);
    for (size_t v = 0; v < grid.size(); ++v)
    {
      fit.lars.predict(testRows, grid[v], pred);
      double e = 0.;
      for (int32_t t = 1; t <= m; ++t) e += (pred[t] - testY[t]) * (pred[t] - testY[t]);
      // Divided by the fold's own size: folds of 5 and 4 rows then weigh the same in the mean over
      // folds.
      errors[v][static_cast<size_t>(k)] = e / m;
    }
    if (k == 0)
    {
      // fraction 0: the mean squared deviation from the training mean
      double const mean = trainY.sum() / trainY.size();
      double dev = 0.;
      for (int32_t t = 1; t <= m; ++t) dev += (testY[t] - mean) * (testY[t] - mean);
      EXPECT_NEAR(errors[1][0], dev / m, 1e-12);
    }
  }
  for (size_t v = 0; v < grid.size(); ++v)
  {
    double mean = 0.;
    for (double e : errors[v]) mean += e / K;
    // The expected error is the standard error of the K fold errors: their sample variance, ss /
    // (K - 1), divided by K, under a root. With K = 4 that is sqrt(ss / 12).
    double ss = 0.;
    for (double e : errors[v]) ss += (e - mean) * (e - mean);
    EXPECT_NEAR(cv.cv()[static_cast<int32_t>(v) + 1], mean, 1e-12 * (1. + mean));
    EXPECT_NEAR(cv.cvError()[static_cast<int32_t>(v) + 1], std::sqrt(ss / (K - 1) / K), 1e-12 * (1. + mean));
  }
}

TEST(Cvlars, KeptPredictionsAreThoseOfThePathFittedWithoutTheRowsFold)
{
  std::mt19937 gen(4);
  int32_t const n = 19, p = 6, K = 4;
  Matrix X = Testing::randomMatrix(n, p, gen);
  Vector y = Testing::randomVector(n, gen);
  std::vector<int32_t> partition(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) partition[static_cast<size_t>(i)] = (i * 5) % K;
  std::vector<double> const grid = {0., 0.3, 1., 0.6};
  RunControl control;
  control.nbThread = 3;
  Cvlars cv(Testing::builderOf(X, y), partition, K, grid, Testing::larsOptions(20, eps52, false, control));
  EXPECT_EQ(cv.predictions().nbRow(), 0);
  // Keeping predictions has to be asked for before run(); until then the matrix has no rows.
  cv.keepPredictions();
  cv.run();
  ASSERT_EQ(cv.predictions().nbRow(), n);
  ASSERT_EQ(cv.predictions().nbCol(), 4);
  for (int32_t k = 0; k < K; ++k)
  {
    std::vector<int32_t> trainAt, testAt;
    // Holds the 1-based data rows of each side, so that test row t can be traced back to its row
    // in the full data.
    for (int32_t i = 1; i <= n; ++i) (partition[static_cast<size_t>(i - 1)] == k ? testAt : trainAt).push_back(i);
    int32_t const m = static_cast<int32_t>(testAt.size());
    Matrix trainX(n - m, p), testX(m, p);
    Vector trainY(n - m), pred(m);
    for (int32_t r = 1; r <= n - m; ++r)
    {
      for (int32_t j = 1; j <= p; ++j) trainX(r, j) = X(trainAt[static_cast<size_t>(r - 1)], j);
      trainY[r] = y[trainAt[static_cast<size_t>(r - 1)]];
    }
    for (int32_t r = 1; r <= m; ++r)
      for (int32_t j = 1; j <= p; ++j) testX(r, j) = X(testAt[static_cast<size_t>(r - 1)], j);
    Testing::Fit fit(trainX, trainY, Testing::larsOptions(20));
    fit.lars.run();
    DataColumns const testRows = Testing::rowsOf(testX);
    for (int32_t v = 1; v <= 4; ++v)
    {
      fit.lars.predict(testRows, grid[static_cast<size_t>(v - 1)], pred);
      double e = 0.;
      for (int32_t t = 1; t <= m; ++t)
      {
        // Kept predictions are stored by data row, not fold by fold, hence the way back through
        // testAt.
        int32_t const i = testAt[static_cast<size_t>(t - 1)];
        EXPECT_NEAR(cv.predictions()(i, v), pred[t], 1e-12 * (1. + std::abs(pred[t]))) << "row " << i;
        e += (cv.predictions()(i, v) - y[i]) * (cv.predictions()(i, v) - y[i]);
      }
      // the fold's error is the mean squared error of its kept predictions
      EXPECT_NEAR(cv.foldErrors()(v, k + 1), e / m, 1e-12 * (1. + e / m));
    }
  }
}

TEST(Cvlars, EmptyGridStillTrains)
{
  std::mt19937 gen(3);
  Matrix X = Testing::randomMatrix(12, 3, gen);
  Vector y = Testing::randomVector(12, gen);
  // With no fractions to evaluate, run() must still complete and give results of length 0.
  Cvlars cv(Testing::builderOf(X, y), 3, std::vector<double>(), Testing::larsOptions(9));
  cv.run();
  EXPECT_EQ(cv.cv().size(), 0);
  EXPECT_EQ(cv.cvError().size(), 0);
}

namespace
{
/** Given folds 0..K−1 dealt in turn (fold sizes differ when K does not divide n). */
std::vector<int32_t> dealtFolds(int32_t n, int32_t K)
{
  std::vector<int32_t> folds(static_cast<size_t>(n));
  // Every label gets used only if K is not a multiple of 7. For K = 6 the labels run 0, 1, 2, ...;
  // for K = 8 they run 0, 7, 6, ...
  for (int32_t i = 0; i < n; ++i) folds[static_cast<size_t>(i)] = (i * 7) % K;
  return folds;
}

} // namespace

TEST(Cvlars, ResultsAreBitIdenticalForEveryThreadCount)
{
  std::mt19937 gen(21);
  Matrix X = Testing::randomMatrix(47, 60, gen);
  Vector y = Testing::randomVector(47, gen);
  for (int32_t i = 1; i <= 47; ++i) y[i] += 3. * X(i, 1) - 2. * X(i, 5);
  int32_t const K = 6;
  std::vector<int32_t> const folds = dealtFolds(47, K);
  std::vector<double> const grid = {0., 0.1, 0.25, 0.5, 0.8, 1.};
  Cvlars ref(Testing::builderOf(X, y), folds, K, grid, Testing::larsOptions(200));
  ref.run();
  // Covers counts that do not divide the 6 folds evenly (4) and one above the number of folds
  // (16).
  for (int32_t T : {2, 3, 4, 6, 16})
  {
    RunControl control;
    control.nbThread = T;
    Cvlars cv(Testing::builderOf(X, y), folds, K, grid, Testing::larsOptions(200, eps52, false, control));
    cv.run();
    for (int32_t v = 1; v <= 6; ++v)
    {
      // Exact equality, without a tolerance: a sum taken in another order under threads could
      // already fail here.
      EXPECT_EQ(cv.cv()[v], ref.cv()[v]) << T << " threads, fraction " << v;
      EXPECT_EQ(cv.cvError()[v], ref.cvError()[v]) << T << " threads, fraction " << v;
      for (int32_t k = 1; k <= K; ++k) EXPECT_EQ(cv.foldErrors()(v, k), ref.foldErrors()(v, k));
    }
  }
  // The fold errors are kept as they are: cv is their mean.
  for (int32_t v = 1; v <= 6; ++v)
  {
    double sum = 0.;
    for (int32_t k = 1; k <= K; ++k) sum += ref.foldErrors()(v, k);
    EXPECT_NEAR(ref.cv()[v], sum / K, 1e-14 * sum);
  }
}

TEST(Cvlars, InterruptIsCheckedOnTheCallingThreadAndEndsTheRun)
{
  std::mt19937 gen(4);
  Matrix X = Testing::randomMatrix(160, 3000, gen);
  Vector y = Testing::randomVector(160, gen);
  std::vector<int32_t> const folds = dealtFolds(160, 8);
  for (int32_t T : {1, 4})
  {
    std::thread::id const caller = std::this_thread::get_id();
    int nbCall = 0;
    bool otherThread = false;
    RunControl control;
    control.nbThread = T;
    control.out = nullptr;
    control.interruptCheck = [&] {
      // Once set, the flag stays set, so a single call from another thread is enough to fail the
      // test.
      otherThread = otherThread || std::this_thread::get_id() != caller;
      // The count goes up before the throw, so a further call after the third would leave it at 4
      // and fail the last check. A run with fewer than three checks would never throw and fail the
      // first.
      if (++nbCall == 3) throw Interrupted();
    };
    Cvlars cv(Testing::builderOf(X, y), folds, 8, {0., 0.5, 1.}, Testing::larsOptions(1000, eps52, false, control));
    bool interrupted = false;
    // The exception has to come out of run() itself, with worker threads as well as without.
    try { cv.run(); }
    catch (Interrupted const&) { interrupted = true; }
    EXPECT_TRUE(interrupted) << T << " threads";
    EXPECT_FALSE(otherThread) << T << " threads";
    EXPECT_EQ(nbCall, 3) << T << " threads: no check after the interrupt";
  }
}

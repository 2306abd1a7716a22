#include <cmath>
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "cv/Cvlars.h"
#include "solver/Lars.h"

using namespace Tolvar;

namespace
{
double const eps52 = 2.220446049250313e-16;
}

TEST(Cvlars, DrawnFoldsAreBalancedAndCoverEveryone)
{
  std::mt19937 gen(1);
  Matrix X = Testing::randomMatrix(10, 3, gen);
  Vector y = Testing::randomVector(10, gen);
  Cvlars cv(X, y, 3, 9, eps52);
  EXPECT_EQ(cv.foldSize(), (std::vector<int32_t>{4, 3, 3}));
  std::vector<int32_t> count(3, 0);
  for (int32_t f : cv.partition())
  {
    ASSERT_GE(f, 0);
    ASSERT_LT(f, 3);
    ++count[static_cast<size_t>(f)];
  }
  EXPECT_EQ(count, cv.foldSize());
  // the default grid
  cv.run();
  EXPECT_EQ(cv.cv().size(), 101);
  // made within the same second: same folds
  Cvlars again(X, y, 3, 9, eps52);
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
  std::vector<double> const grid = {0.7, 0., 1., 0.25};
  Cvlars cv(X, y, partition, K, grid, 15, eps52);
  cv.run();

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
      int32_t const r = test ? ++b : ++a;
      for (int32_t j = 1; j <= p; ++j) (test ? testX : trainX)(r, j) = X(i, j);
      (test ? testY : trainY)[r] = y[i];
    }
    Lars lars(trainX, trainY, 15, eps52, false);
    lars.run();
    for (size_t v = 0; v < grid.size(); ++v)
    {
      lars.predict(testX, grid[v], pred);
      double e = 0.;
      for (int32_t t = 1; t <= m; ++t) e += (pred[t] - testY[t]) * (pred[t] - testY[t]);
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
    double ss = 0.;
    for (double e : errors[v]) ss += (e - mean) * (e - mean);
    EXPECT_NEAR(cv.cv()[static_cast<int32_t>(v) + 1], mean, 1e-12 * (1. + mean));
    EXPECT_NEAR(cv.cvError()[static_cast<int32_t>(v) + 1], std::sqrt(ss / (K - 1) / K), 1e-12 * (1. + mean));
  }
}

TEST(Cvlars, EmptyGridStillTrains)
{
  std::mt19937 gen(3);
  Matrix X = Testing::randomMatrix(12, 3, gen);
  Vector y = Testing::randomVector(12, gen);
  Cvlars cv(X, y, 3, std::vector<double>(), 9, eps52);
  cv.run();
  EXPECT_EQ(cv.cv().size(), 0);
  EXPECT_EQ(cv.cvError().size(), 0);
}

// Whole paths on every kernel route: bit-identical for every thread count
// within a route, and within 1e-12 of the baseline route's (relative to the
// largest coefficient) on well-conditioned designs, whose paths rounding
// cannot reorder. The designs are large enough for the products, the
// Gram-Schmidt passes and the rotations to be shared among threads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/Kernels.h"
#include "solver/Lars.h"

using namespace Tolvar;

namespace
{
struct RouteGuard
{
  KernelRoute saved = Kernels::activeRoute();
  ~RouteGuard() { Kernels::select(saved); }
};

struct Family
{
  std::string name;
  std::function<void(std::mt19937&, Matrix&, Vector&)> make;
  bool sparse;
  bool wellConditioned;
  int32_t maxSteps = 0;  // 0: 8·min(n − 1, p)
};

std::vector<Family> families()
{
  std::vector<Family> f;
  f.push_back({"wide 260x400", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = Testing::randomMatrix(260, 400, g);
    y = Testing::randomVector(260, g);
    for (int32_t i = 1; i <= 260; ++i) y[i] += 3. * X(i, 1) - 2. * X(i, 7);
  }, false, true});
  // Wide enough for the step-length scan to be cut into parts for threads
  // (runs of 2048 variables): exact copies of columns, up to sign, in other
  // parts give equal roots, which the first variable must win whatever the
  // part that finds it.
  f.push_back({"wide 50x5000", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = Testing::randomMatrix(50, 5000, g);
    y = Testing::randomVector(50, g);
    for (int32_t i = 1; i <= 50; ++i) y[i] += 2. * X(i, 4000) - X(i, 3);
  }, false, true});
  f.push_back({"wide 40x6200, copies 2048 and 4096 columns apart", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = Testing::randomMatrix(40, 6200, g);
    for (int32_t j = 1; j <= 30; ++j)
      for (int32_t i = 1; i <= 40; ++i)
      {
        X(i, j + 2048) = X(i, j);
        X(i, j + 4096) = -X(i, j);
        X(i, 6200 - j) = X(i, j + 100);
      }
    y = Testing::randomVector(40, g);
    for (int32_t i = 1; i <= 40; ++i) y[i] += X(i, 1) - 2. * X(i, 2) + X(i, 120);
  }, false, false});
  f.push_back({"tall 700x60", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = Testing::randomMatrix(700, 60, g);
    y = Testing::randomVector(700, g);
  }, false, true});
  f.push_back({"sparse 200x500", [](std::mt19937& g, Matrix& X, Vector& y) {
    std::uniform_real_distribution<double> unif;
    Matrix const N = Testing::randomMatrix(200, 500, g);
    X = Matrix(200, 500);
    for (int32_t j = 1; j <= 500; ++j)
      for (int32_t i = 1; i <= 200; ++i)
        if (unif(g) < 0.05) X(i, j) = 1. + N(i, j);
    y = Testing::randomVector(200, g);
  }, true, true, 250});  // its last steps (nearly 200 sparse columns of 200 rows) amplify rounding beyond 1e-12
  f.push_back({"near copies 120x150, delta 1e-9", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = Testing::randomMatrix(120, 150, g);
    Vector const e = Testing::randomVector(120, g);
    for (int32_t j = 2; j <= 150; j += 10)
      for (int32_t i = 1; i <= 120; ++i) X(i, j) = X(i, j - 1) + 1e-9 * e[i];
    y = Testing::randomVector(120, g);
  }, false, false});
  return f;
}

std::unique_ptr<Testing::Fit> fit(Matrix const& X, Vector const& y, bool sparse, int32_t nbThread, int32_t bound)
{
  RunControl control;
  control.out = nullptr;
  control.nbThread = nbThread;
  LarsOptions const options =
      Testing::larsOptions(bound > 0 ? bound : 8 * std::min(X.nbRow() - 1, X.nbCol()), Testing::eps52, false, control);
  auto f = sparse ? std::make_unique<Testing::Fit>(Testing::builderOf(Testing::compress(X), y), options)
                  : std::make_unique<Testing::Fit>(X, y, options);
  f->lars.run();
  return f;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/** Same steps and variables; coefficients, RSS and penalties bit for bit
 *  (tol 0) or within tol of the largest of each. */
void expectSamePath(Lars const& a, Lars const& b, double tol, std::string const& what)
{
  ASSERT_EQ(a.nbStep(), b.nbStep()) << what;
  EXPECT_EQ(a.stopReason(), b.stopReason()) << what;
  std::vector<PathStep> const& sa = a.path().steps();
  std::vector<PathStep> const& sb = b.path().steps();
  double scale = 0.;
  for (PathStep const& s : sb)
    for (int32_t q = 1; q <= s.coefficients().size(); ++q) scale = std::max(scale, std::fabs(s.coefficients()[q].coefficient));
  for (size_t k = 0; k < sa.size(); ++k)
  {
    CoefficientList const& ca = sa[k].coefficients();
    CoefficientList const& cb = sb[k].coefficients();
    ASSERT_EQ(ca.size(), cb.size()) << what << ", step " << k;
    for (int32_t q = 1; q <= ca.size(); ++q)
    {
      ASSERT_EQ(ca[q].index, cb[q].index) << what << ", step " << k;
      if (tol == 0.) ASSERT_TRUE(sameBits(ca[q].coefficient, cb[q].coefficient)) << what << ", step " << k;
      else ASSERT_NEAR(ca[q].coefficient, cb[q].coefficient, tol * scale) << what << ", step " << k;
    }
  }
  for (size_t k = 0; k < a.rss().size(); ++k)
  {
    if (tol == 0.)
    {
      ASSERT_TRUE(sameBits(a.rss()[k], b.rss()[k])) << what << ", step " << k;
      ASSERT_TRUE(sameBits(a.penalty()[k], b.penalty()[k])) << what << ", step " << k;
    }
    else
    {
      ASSERT_NEAR(a.rss()[k], b.rss()[k], tol * b.rss()[0]) << what << ", step " << k;
      ASSERT_NEAR(a.penalty()[k], b.penalty()[k], tol * b.penalty()[0]) << what << ", step " << k;
    }
  }
}
} // namespace

TEST(KernelPaths, BitIdenticalForEveryThreadCountAndWithinRoundingOfTheBaseline)
{
  RouteGuard guard;
  std::mt19937 gen(20261226);
  for (Family const& family : families())
  {
    Matrix X;
    Vector y;
    family.make(gen, X, y);
    Kernels::select(KernelRoute::Baseline);
    auto const reference = fit(X, y, family.sparse, 1, family.maxSteps);
    EXPECT_GT(reference->lars.nbStep(), 20) << family.name;
    for (KernelRoute route : {KernelRoute::Baseline, KernelRoute::Avx2, KernelRoute::Avx512})
    {
      if (Kernels::table(route) == nullptr) continue;
      Kernels::select(route);
      std::string const what = family.name + ", " + Kernels::routeName(route);
      auto const one = fit(X, y, family.sparse, 1, family.maxSteps);
      for (int32_t T : {2, 4})
        expectSamePath(fit(X, y, family.sparse, T, family.maxSteps)->lars, one->lars, 0., what + ", " + std::to_string(T) + " threads");
      if (family.wellConditioned) expectSamePath(one->lars, reference->lars, 1e-12, what + " against the baseline");
    }
  }
}

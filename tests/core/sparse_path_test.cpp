/*
 * Checks that the solver and its cross-validation give the same answers on compressed sparse
 * columns as on the dense matrix they came from. Random designs with many zeros are built once,
 * fed to both forms with the same response and options, and the results compared within tolerances
 * scaled to the dense ones. Sparse runs are also compared with each other exactly, across thread
 * counts. The last test checks row selection on a matrix small enough to work by hand.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "cv/Cvlars.h"
#include "linalg/Design.h"
#include "linalg/SparseColumns.h"
#include "solver/Lars.h"

using namespace Tolvar;
using Testing::compress;

namespace
{
double const eps52 = Testing::eps52;

/** About `density` nonzeros, column 2 zero, column 4 constant, values of
 *  order 1e3 (so that the solver's power-of-two scaling is exercised). */
Matrix sparseLooking(int32_t n, int32_t p, double density, std::mt19937& gen)
{
  std::uniform_real_distribution<double> unif;
  std::normal_distribution<double> normal(1., 1.);
  Matrix A(n, p);
  // A normal value is drawn only for a kept entry, so density also shifts every later draw from
  // gen. Skipped entries rely on the matrix starting at zero.
  for (int32_t j = 1; j <= p; ++j)
    for (int32_t i = 1; i <= n; ++i)
      if (unif(gen) < density) A(i, j) = 1e3 * normal(gen);
  // Overwriting after the draws leaves the random stream unaffected by these two columns; p must
  // be at least 4.
  for (int32_t i = 1; i <= n; ++i) { A(i, 2) = 0.; A(i, 4) = -700.; }
  return A;
}

Vector responseOf(Matrix const& A, std::mt19937& gen)
{
  std::normal_distribution<double> normal;
  Vector y(A.nbRow());
  // With entries of order 1e3, the three terms come to about 2, -1 and 3 where present, comparable
  // to the unit noise. Needs p of at least 5.
  for (int32_t i = 1; i <= A.nbRow(); ++i) y[i] = 2e-3 * A(i, 1) - 1e-3 * A(i, 3) + 3e-3 * A(i, 5) + normal(gen);
  return y;
}
} // namespace

TEST(SparsePath, EqualsTheDensePathStepByStep)
{
  // One generator feeds the cases in turn, so changing a case changes the data of those after it.
  std::mt19937 gen(8);
  struct Case { int32_t n, p; double density; int32_t nbThread; };
  for (Case const& c : {Case{30, 20, 0.3, 1}, Case{25, 300, 0.1, 3}, Case{120, 15, 0.2, 2}})
  {
    Matrix const A = sparseLooking(c.n, c.p, c.density, gen);
    Vector const y = responseOf(A, gen);
    RunControl control;
    control.out = nullptr;
    control.nbThread = c.nbThread;
    // Centring leaves at most n - 1 independent columns; the factor 8 leaves room for drops and
    // re-entries. For 25 x 300 this gives 8 * 24 = 192.
    int32_t const maxSteps = 8 * std::min(c.n - 1, c.p);
    LarsOptions const options = Testing::larsOptions(maxSteps, eps52, false, control);
    Testing::Fit denseFit(A, y, options);
    Testing::Fit sparseFit(Testing::builderOf(compress(A), y), options);
    Lars& dense = denseFit.lars;
    Lars& sparse = sparseFit.lars;
    dense.run();
    sparse.run();
    ASSERT_EQ(sparse.nbStep(), dense.nbStep());
    EXPECT_EQ(sparse.stopReason(), dense.stopReason());
    EXPECT_NEAR(sparse.mu(), dense.mu(), 1e-12 * std::fabs(dense.mu()));
    std::vector<PathStep> const& ds = dense.path().steps();
    std::vector<PathStep> const& ss = sparse.path().steps();
    double scale = 0.;
    // The largest coefficient of the whole dense path sets the tolerance, so one close to zero is
    // not held to its own relative precision.
    for (PathStep const& s : ds)
      for (int32_t q = 1; q <= s.coefficients().size(); ++q)
        scale = std::max(scale, std::fabs(s.coefficients()[q].coefficient));
    for (size_t k = 0; k < ds.size(); ++k)
    {
      ASSERT_EQ(ss[k].coefficients().size(), ds[k].coefficients().size()) << "step " << k;
      for (int32_t q = 1; q <= ds[k].coefficients().size(); ++q)
      {
        // Compared position by position, so the active variables must also be listed in the same
        // order.
        EXPECT_EQ(ss[k].coefficients()[q].index, ds[k].coefficients()[q].index);
        EXPECT_NEAR(ss[k].coefficients()[q].coefficient, ds[k].coefficients()[q].coefficient, 1e-10 * scale);
      }
    }
    for (size_t k = 0; k < ds.size(); ++k)
    {
      EXPECT_NEAR(sparse.penalty()[k], dense.penalty()[k], 1e-10 * dense.penalty()[0]);
      EXPECT_NEAR(sparse.rss()[k], dense.rss()[k], 1e-10 * dense.rss()[0]);
    }
    // neither the zero nor the constant column ever enters
    for (PathStep const& s : ss)
      for (int32_t q = 1; q <= s.coefficients().size(); ++q)
      {
        EXPECT_NE(s.coefficients()[q].index, 2);
        EXPECT_NE(s.coefficients()[q].index, 4);
      }
  }
}

TEST(SparsePath, CrossValidationEqualsTheDenseOneForEveryThreadCount)
{
  std::mt19937 gen(9);
  Matrix const A = sparseLooking(53, 40, 0.25, gen);
  Vector const y = responseOf(A, gen);
  SparseColumns const S = compress(A);
  int32_t const K = 5;
  std::vector<int32_t> folds(53);
  // Folds run 0, 3, 1, 4, 2 and repeat; with 53 rows, folds 0, 1 and 3 get 11 rows and the others
  // 10.
  for (int32_t i = 0; i < 53; ++i) folds[static_cast<size_t>(i)] = (3 * i) % K;
  std::vector<double> const grid = {0., 0.2, 0.5, 0.9, 1.};
  Cvlars dense(Testing::builderOf(A, y), folds, K, grid, Testing::larsOptions(300));
  dense.run();
  Cvlars first(Testing::builderOf(S, y), folds, K, grid, Testing::larsOptions(300));
  first.run();
  for (int32_t T : {1, 2, 5})
  {
    RunControl control;
    control.nbThread = T;
    Cvlars sparse(Testing::builderOf(S, y), folds, K, grid, Testing::larsOptions(300, eps52, false, control));
    sparse.run();
    for (int32_t v = 1; v <= 5; ++v)
    {
      EXPECT_NEAR(sparse.cv()[v], dense.cv()[v], 1e-10 * dense.cv()[1]);
      // Exact equality: the thread count may not change even the last bit, whereas the dense run
      // is matched only to rounding.
      EXPECT_EQ(sparse.cv()[v], first.cv()[v]) << T << " threads";
      EXPECT_EQ(sparse.cvError()[v], first.cvError()[v]) << T << " threads";
      for (int32_t k = 1; k <= K; ++k)
        EXPECT_NEAR(sparse.foldErrors()(v, k), dense.foldErrors()(v, k), 1e-10 * dense.foldErrors()(1, k));
    }
  }
  // One fold alone gives its column of the whole run.
  Cvlars one(Testing::builderOf(S, y), folds, K, grid, Testing::larsOptions(300));
  // runFold counts folds from 0 and the columns of foldErrors from 1, so fold 2 is column 3.
  one.runFold(2);
  for (int32_t v = 1; v <= 5; ++v) EXPECT_EQ(one.foldErrors()(v, 3), first.foldErrors()(v, 3));
}

TEST(SparseColumns, SelectRowsKeepsAndRenumbersTheChosenRows)
{
  // 4 x 2: column 1 rows 1, 3, 4; column 2 row 2.
  SparseColumns const A(4, 2, {0, 3, 4}, {0, 2, 3, 1}, {1., 3., 4., 2.});
  // The map gives each old row its new 0-based row, or -1 to drop it. Column 1 keeps only the
  // value 3, moved from row index 2 to 1; column 2 keeps 2, moved from 1 to 0.
  SparseColumns const B = A.selectRows({-1, 0, 1, -1}, 2);   // rows 2 and 3
  EXPECT_EQ(B.nbRow(), 2);
  EXPECT_EQ(B.colStart(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(B.rowIndex(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(B.values(), (std::vector<double>{3., 2.}));
}

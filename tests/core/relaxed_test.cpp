#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/Design.h"
#include "solver/ActiveFactor.h"
#include "solver/ActiveLeastSquares.h"

using namespace Tolvar;

namespace
{
/** Largest |x_jᵀ(y − X_A b)| over j in A, of the centred data, relative to
 *  |x_j|·|y|: zero for the least-squares fit on the columns A. */
double normalEquationsResidual(Matrix const& X, Vector const& y, std::vector<int32_t> const& A,
                               std::vector<double> const& b)
{
  int32_t const n = X.nbRow();
  std::vector<double> mean(static_cast<size_t>(X.nbCol() + 1), 0.);
  for (int32_t j = 1; j <= X.nbCol(); ++j) mean[static_cast<size_t>(j)] = X.col(j).sum() / n;
  double const my = y.sum() / n;
  std::vector<double> r(static_cast<size_t>(n));
  double ny = 0.;
  for (int32_t i = 1; i <= n; ++i)
  {
    double f = 0.;
    for (size_t q = 0; q < A.size(); ++q) f += (X(i, A[q]) - mean[static_cast<size_t>(A[q])]) * b[q];
    r[static_cast<size_t>(i - 1)] = y[i] - my - f;
    ny += (y[i] - my) * (y[i] - my);
  }
  double worst = 0.;
  for (int32_t j : A)
  {
    double g = 0., nx = 0.;
    for (int32_t i = 1; i <= n; ++i)
    {
      double const xc = X(i, j) - mean[static_cast<size_t>(j)];
      g += xc * r[static_cast<size_t>(i - 1)];
      nx += xc * xc;
    }
    worst = std::max(worst, std::fabs(g) / std::sqrt(nx * ny));
  }
  return worst;
}

/** Checks every step's least-squares values against the normal equations on
 *  the step's list, and those of the steps that end with a drop on the
 *  earlier list and the entrant; returns the number of drops. */
int checkRelaxedPath(Lars const& lars, Matrix const& X, Vector const& y)
{
  std::vector<PathStep> const& steps = lars.path().steps();
  std::vector<double> const& ls = lars.leastSquares().values();
  std::vector<double> const& dropLs = lars.leastSquares().dropValues();
  size_t at = 0, dropAt = 0;
  int drops = 0;
  for (size_t k = 1; k < steps.size(); ++k)
  {
    CoefficientList const& c = steps[k].coefficients();
    std::vector<int32_t> A;
    std::vector<double> b;
    for (int32_t q = 1; q <= c.size(); ++q)
    {
      A.push_back(c[q].index);
      b.push_back(ls.at(at++));
    }
    EXPECT_LT(normalEquationsResidual(X, y, A, b), 1e-10) << "step " << k;
    Transition const& t = lars.path().evolution()[k - 1];
    if (t.dropped == 0) continue;
    ++drops;
    CoefficientList const& before = steps[k - 1].coefficients();
    A.clear();
    b.clear();
    for (int32_t q = 1; q <= before.size(); ++q) A.push_back(before[q].index);
    if (t.added != 0) A.push_back(t.added);
    for (size_t q = 0; q < A.size(); ++q) b.push_back(dropLs.at(dropAt++));
    EXPECT_LT(normalEquationsResidual(X, y, A, b), 1e-10) << "step " << k << " before its drop";
  }
  EXPECT_EQ(at, ls.size());
  EXPECT_EQ(dropAt, dropLs.size());
  return drops;
}

LarsOptions relaxedOptions(Matrix const& X)
{
  LarsOptions o = Testing::defaultOptions(X);
  o.leastSquares = true;
  return o;
}

/** Equicorrelated columns (drops are frequent), in units far from 1. */
void correlatedDesign(int32_t n, int32_t p, std::mt19937& gen, Matrix& X, Vector& y)
{
  X = Testing::randomMatrix(n, p, gen);
  Vector const z = Testing::randomVector(n, gen);
  for (int32_t j = 1; j <= p; ++j)
    for (int32_t i = 1; i <= n; ++i) X(i, j) = 1e-5 * (0.5 * X(i, j) + z[i]);
  y = Testing::randomVector(n, gen);
  for (int32_t i = 1; i <= n; ++i) y[i] = 1e7 * (y[i] + 1e5 * (X(i, 1) - X(i, 2)));
}
} // namespace

TEST(ActiveLeastSquares, LeadingColumnsOfTheFactor)
{
  // On the thin QR and on the Gram route (the columns those of an
  // uncentred sparse design), with y tracked by the factor or projected
  // when asked.
  std::mt19937 gen(5);
  Matrix const X = Testing::randomMatrix(12, 5, gen);
  Vector const y = Testing::randomVector(12, gen);
  Design const design(Testing::compress(X), Vector());
  for (bool gram : {false, true})
    for (bool track : {false, true})
    {
      ActiveFactor qr(design, 12, gram);
      if (track) qr.trackProjection(y);
      Vector column(12);
      for (int32_t j = 1; j <= 5; ++j)
      {
        design.copyColumn(j, column);
        qr.pushBackCol(column, j);
      }
      ASSERT_EQ(qr.onGram(), gram);
      ActiveLeastSquares ls;
      ls.reserve(0, 5);
      for (int32_t m = 1; m <= 5; ++m) ls.record(qr, m, y);
      qr.eraseCol(2);
      ls.recordBeforeDrop(qr, y);
      // the uncentred normal equations of the first m columns, then of
      // columns 1, 3, 4, 5 after the erasure
      auto expectNormal = [&](std::vector<double> const& values, size_t at, std::vector<int32_t> const& cols) {
        for (int32_t j : cols)
        {
          double g = 0.;
          for (int32_t i = 1; i <= 12; ++i)
          {
            double f = 0.;
            for (size_t l = 0; l < cols.size(); ++l) f += X(i, cols[l]) * values[at + l];
            g += X(i, j) * (y[i] - f);
          }
          EXPECT_NEAR(g, 0., 1e-12) << "gram " << gram << ", tracked " << track << ", column " << j;
        }
      };
      size_t at = 0;
      for (int32_t m = 1; m <= 5; ++m)
      {
        std::vector<int32_t> cols;
        for (int32_t j = 1; j <= m; ++j) cols.push_back(j);
        expectNormal(ls.values(), at, cols);
        at += static_cast<size_t>(m);
      }
      ASSERT_EQ(ls.dropValues().size(), 4u);
      expectNormal(ls.dropValues(), 0, {1, 3, 4, 5});
      ls.scale(4.);
      EXPECT_NEAR(ls.values()[0], 4. * X.col(1).dot(y) / X.col(1).dot(X.col(1)), 1e-14 * std::fabs(ls.values()[0]));
    }
}

TEST(ActiveLeastSquares, EveryStepOfWideTallAndSparsePaths)
{
  std::mt19937 gen(11);
  int drops = 0;
  for (int rep = 0; rep < 6; ++rep)
  {
    for (auto shape : {std::pair<int32_t, int32_t>{20, 40}, {60, 8}})
    {
      Matrix X;
      Vector y;
      correlatedDesign(shape.first, shape.second, gen, X, y);
      // a tall dense design is fitted on its compression
      Testing::Fit dense(X, y, relaxedOptions(X));
      dense.lars.run();
      drops += checkRelaxedPath(dense.lars, X, y);
      Testing::Fit sparse(Testing::builderOf(Testing::compress(X), y), relaxedOptions(X));
      sparse.lars.run();
      checkRelaxedPath(sparse.lars, X, y);
    }
  }
  EXPECT_GT(drops, 5);
}

TEST(ActiveLeastSquares, OffUnlessAsked)
{
  std::mt19937 gen(3);
  Matrix const X = Testing::randomMatrix(10, 6, gen);
  Vector const y = Testing::randomVector(10, gen);
  Testing::Fit fit(X, y);
  fit.lars.run();
  EXPECT_TRUE(fit.lars.leastSquares().values().empty());
}

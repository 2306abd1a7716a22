/*
 * Checks the factorization behind the ridge penalty, then whole elastic net paths against their
 * optimality conditions. The first test grows a thin QR by a row and a column at a time and
 * multiplies it out again. The path tests run a fit, undo the (1 + λ₂) rescaling of the reported
 * coefficients at each step, and recompute residuals and correlations from the raw data. The
 * residual of the unscaled coefficients enters the conditions, that of the rescaled estimate the
 * reported RSS, and the two must not be mixed.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/ThinQr.h"

using namespace Tolvar;

TEST(ThinQr, AppendedZeroRowsKeepTheFactorizationAcrossGrowth)
{
  // [A; √λ·I] built column by column, each column on a row of its own,
  // through several growths of the storage
  std::mt19937 gen(8);
  int32_t const n = 5, k = 40;
  double const root = 0.7;
  Matrix const A = Testing::randomMatrix(n, k, gen);
  ThinQr qr(n);
  // Far fewer than the 40 columns to come, so the storage has to grow while it holds a
  // factorization.
  qr.reserve(3);
  for (int32_t j = 1; j <= k; ++j)
  {
    // The row comes before the column, since t takes its length from nbRow(). Columns already
    // present get a zero there; for j = 1 the new row is 6.
    qr.appendRow();
    Vector t(qr.nbRow());
    for (int32_t i = 1; i <= n; ++i) t[i] = A(i, j);
    t[qr.nbRow()] = root;
    qr.pushBackCol(t);
  }
  if (qr.nbCol() > 3) qr.eraseCol(3);
  // Erasing a column removes no row: 5 + 40 = 45 remain.
  ASSERT_EQ(qr.nbRow(), n + k);
  // Q orthonormal, Q·R the augmented columns (the erased one left out)
  for (int32_t a = 1; a <= qr.nbCol(); ++a)
    for (int32_t b = a; b <= qr.nbCol(); ++b)
    {
      double d = 0.;
      // colData is indexed from 0, R() and A from 1.
      for (int32_t i = 0; i < qr.nbRow(); ++i) d += qr.Q().colData(a)[i] * qr.Q().colData(b)[i];
      EXPECT_NEAR(d, a == b ? 1. : 0., 1e-13);
    }
  for (int32_t c = 1; c <= qr.nbCol(); ++c)
  {
    // Maps a column of the factor to its column in A past the erased one: 2 stays 2, 3 becomes 4,
    // 39 becomes 40.
    int32_t const j = c < 3 ? c : c + 1;
    for (int32_t i = 1; i <= qr.nbRow(); ++i)
    {
      double v = 0.;
      // R is upper triangular, so the terms beyond l = c are zero and left out.
      for (int32_t l = 1; l <= c; ++l) v += qr.Q().colData(l)[i - 1] * qr.R()(l, c);
      // Below the data rows only row n + j holds root. Column 4 has it in row 9, and row 8, which
      // belonged to the erased column, is zero throughout.
      double const want = i <= n ? A(i, j) : (i == n + j ? root : 0.);
      EXPECT_NEAR(v, want, 1e-12) << "row " << i << " column " << c;
    }
  }
}

TEST(ElasticNet, WidePathMeetsItsConditionsBeyondNVariables)
{
  std::mt19937 gen(21);
  // Eight centred rows have rank 7 at most; the ridge term is what lets the 20 variables be active
  // together.
  int32_t const n = 8, p = 20;
  Matrix X = Testing::randomMatrix(n, p, gen);
  Vector const y = Testing::randomVector(n, gen);
  double const lambda2 = 0.5;
  LarsOptions o = Testing::larsOptions(200);
  o.leastSquares = true;
  Testing::Fit fit(Testing::builderOf(X, y).ridge(lambda2), o);
  fit.lars.run();
  EXPECT_EQ(fit.problem.rankBound(), p);
  EXPECT_EQ(fit.lars.nbActive(), p);
  // centred data
  std::vector<double> mean(static_cast<size_t>(p + 1), 0.);
  // Centring is redone here by hand, so the conditions do not lean on the fit's own means.
  double my = y.sum() / n;
  for (int32_t j = 1; j <= p; ++j) mean[static_cast<size_t>(j)] = X.col(j).sum() / n;
  std::vector<PathStep> const& steps = fit.lars.path().steps();
  std::vector<double> const& penalty = fit.lars.penalty();
  for (size_t k = 0; k < steps.size(); ++k)
  {
    // Indexed from 1 like the columns, with slot 0 unused; variables absent from the step keep 0.
    std::vector<double> b(static_cast<size_t>(p + 1), 0.);
    CoefficientList const& c = steps[k].coefficients();
    // Undoes the rescaling: with λ₂ = 0.5 a reported 3 becomes 2.
    for (int32_t q = 1; q <= c.size(); ++q) b[static_cast<size_t>(c[q].index)] = c[q].coefficient / (1. + lambda2);
    std::vector<double> r(static_cast<size_t>(n));
    double rss = 0.;
    for (int32_t i = 1; i <= n; ++i)
    {
      double f = 0., g = 0.;
      for (int32_t j = 1; j <= p; ++j) f += (X(i, j) - mean[static_cast<size_t>(j)]) * b[static_cast<size_t>(j)];
      // r belongs to b and serves the conditions below; g belongs to (1 + λ₂)·b and serves only
      // the RSS.
      r[static_cast<size_t>(i - 1)] = y[i] - my - f;
      g = y[i] - my - (1. + lambda2) * f;
      rss += g * g;
    }
    // the reported RSS is that of the estimate (1 + λ₂)·b
    EXPECT_NEAR(fit.lars.rss()[k], rss, 1e-10 * fit.lars.rss()[0]);
    for (int32_t j = 1; j <= p; ++j)
    {
      double cj = 0.;
      for (int32_t i = 1; i <= n; ++i) cj += (X(i, j) - mean[static_cast<size_t>(j)]) * r[static_cast<size_t>(i - 1)];
      // The ridge term's share of the gradient; without it the active correlations would not be
      // level.
      cj -= lambda2 * b[static_cast<size_t>(j)];
      double const bj = b[static_cast<size_t>(j)];
      // An active variable sits at the penalty with the sign of its coefficient, an inactive one
      // at or below it. The tolerance is relative to the first penalty because the last is about
      // 0.
      if (bj != 0.) EXPECT_NEAR(cj, bj > 0. ? penalty[k] : -penalty[k], 1e-10 * penalty[0]) << "step " << k;
      else EXPECT_LE(std::fabs(cj), penalty[k] + 1e-10 * penalty[0]) << "step " << k;
    }
  }
  // one hat trace per step, none of the least-squares values
  EXPECT_EQ(fit.lars.leastSquares().hatTraces().size(), steps.size() - 1);
  EXPECT_TRUE(fit.lars.leastSquares().values().empty());
  EXPECT_NEAR(penalty.back(), 0., 1e-12 * penalty[0]);
}

TEST(ElasticNet, WeightsAndPenaltyFactorsWithoutInterceptMeetTheirConditions)
{
  // ½Σ w_i r_i² + ½λ₂Σ f_j b_j² + λΣ f_j|b_j| on raw columns: weights and
  // factors that sum to n and p, so that their rescaling leaves them as
  // they are; the estimate is (1 + λ₂f_j)·b_j.
  std::mt19937 gen(5);
  int32_t const n = 8, p = 12;
  Matrix const X = Testing::randomMatrix(n, p, gen);
  Vector const y = Testing::randomVector(n, gen);
  auto w = std::make_shared<Vector>(n);
  // Four weights of 0.5 and four of 1.5 sum to 8. The alternation gives this only for an even n,
  // and likewise for p below.
  for (int32_t i = 1; i <= n; ++i) (*w)[i] = i % 2 ? 0.5 : 1.5;
  std::vector<double> f(static_cast<size_t>(p));
  for (int32_t j = 1; j <= p; ++j) f[static_cast<size_t>(j - 1)] = j % 2 ? 0.5 : 1.5;
  double const lambda2 = 0.8;
  LarsOptions o = Testing::larsOptions(200);
  o.leastSquares = true;
  ProblemBuilder builder = Testing::builderOf(X, y);
  builder.intercept(false).weights(w).penaltyFactors(f).ridge(lambda2);
  Testing::Fit fit(builder, o);
  fit.lars.run();
  EXPECT_EQ(fit.lars.nbActive(), p);
  std::vector<PathStep> const& steps = fit.lars.path().steps();
  std::vector<double> const& penalty = fit.lars.penalty();
  for (size_t k = 0; k < steps.size(); ++k)
  {
    std::vector<int32_t> cols;
    std::vector<double> vals;
    double a0 = 0.;
    // The values come back on the scale of the data columns, already as the estimate; the column
    // numbers count from 1.
    fit.problem.dataCoefficients(steps[k].coefficients(), cols, vals, a0);
    EXPECT_EQ(a0, 0.);
    std::vector<double> beta(static_cast<size_t>(p), 0.), b(static_cast<size_t>(p), 0.);
    for (size_t t = 0; t < cols.size(); ++t)
    {
      size_t const j = static_cast<size_t>(cols[t] - 1);
      beta[j] = vals[t];
      // The divisor depends on the variable: 1.4 for a factor of 0.5 and 2.2 for 1.5.
      b[j] = vals[t] / (1. + lambda2 * f[j]);
    }
    std::vector<double> r(static_cast<size_t>(n));
    double rss = 0.;
    for (int32_t i = 1; i <= n; ++i)
    {
      // No means are subtracted, as the model has no intercept.
      double naive = 0., estimate = 0.;
      for (int32_t j = 1; j <= p; ++j)
      {
        naive += X(i, j) * b[static_cast<size_t>(j - 1)];
        estimate += X(i, j) * beta[static_cast<size_t>(j - 1)];
      }
      r[static_cast<size_t>(i - 1)] = y[i] - naive;
      rss += (*w)[i] * (y[i] - estimate) * (y[i] - estimate);
    }
    EXPECT_NEAR(fit.lars.rss()[k], rss, 1e-10 * fit.lars.rss()[0]) << "step " << k;
    for (int32_t j = 1; j <= p; ++j)
    {
      double const fj = f[static_cast<size_t>(j - 1)], bj = b[static_cast<size_t>(j - 1)];
      // The weights enter the correlation, and the factor f_j scales both the ridge term here and
      // the penalty it is held against.
      double cj = -lambda2 * fj * bj;
      for (int32_t i = 1; i <= n; ++i) cj += (*w)[i] * X(i, j) * r[static_cast<size_t>(i - 1)];
      if (bj != 0.) EXPECT_NEAR(cj, (bj > 0. ? 1. : -1.) * penalty[k] * fj, 1e-10 * penalty[0]) << "step " << k;
      else EXPECT_LE(std::fabs(cj), penalty[k] * fj + 1e-10 * penalty[0]) << "step " << k;
    }
  }
  // one hat trace per step, each within (0, Σ_active (1 + λ₂f_j)]
  std::vector<double> const& traces = fit.lars.leastSquares().hatTraces();
  ASSERT_EQ(traces.size(), steps.size() - 1);
  for (double t : traces) EXPECT_GT(t, 0.);
  // A loose bound that takes each factor as 1.5: 12·2.2 = 26.4, where the exact sum would be 21.6.
  EXPECT_LE(traces.back(), p * (1. + lambda2 * 1.5));
}

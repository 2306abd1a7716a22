// The lasso optimality conditions along computed paths, on a table of
// designs: ordinary, wide, tall, strongly correlated, exactly tied (balanced
// ±1 columns with duplicates), near-collinear, fused with columns of very
// different scales. At every recorded step, with beta its coefficients and
// c = Xᵀ(y − X beta) on the centred data (to within the rounding of its
// terms, |x_j|·(|y| + sum_i |b_i|·|x_i|)): every active variable's |c_j|
// equals the penalty level lambda and agrees in sign with a nonzero beta_j,
// no kept inactive variable exceeds lambda, the RSS never rises, and the
// solver's own RSS and penalty records agree with the recomputed ones.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "fusion/Fusion.h"
#include "solver/Lars.h"

using namespace Tolvar;

namespace
{
struct Centred
{
  Matrix X;
  Vector y;
  std::vector<double> scale;  // |x_j|·|y| of the centred data
};

Centred centre(Matrix const& X, Vector const& y)
{
  Centred c{X, y, {}};
  int32_t const n = X.nbRow(), p = X.nbCol();
  double my = 0.;
  for (int32_t i = 1; i <= n; ++i) my += y[i];
  my /= n;
  for (int32_t i = 1; i <= n; ++i) c.y[i] -= my;
  for (int32_t j = 1; j <= p; ++j)
  {
    double m = 0.;
    for (int32_t i = 1; i <= n; ++i) m += X(i, j);
    m /= n;
    for (int32_t i = 1; i <= n; ++i) c.X(i, j) -= m;
    c.scale.push_back(c.X.col(j).norm() * c.y.norm());
  }
  return c;
}

struct Conditions
{
  double worst = 0.;      // largest violation, on each column's own scale
  double worstC0 = 0.;    // largest violation relative to the first correlation, at steps whose lambda exceeds 1e-10 of it
  double rssRise = 0.;    // largest rise of the RSS, relative to the null RSS
  double recordGap = 0.;  // largest gap between recomputed and recorded RSS, relative to the null RSS
};

/** Checks every step of `lars` (already run on X, y). A column is judged at a
 *  step only where lambda lies above its rounding level, 1e-10·|x_j|·|y|. */
Conditions check(Lars const& lars, Matrix const& X, Vector const& y)
{
  Centred const d = centre(X, y);
  int32_t const n = X.nbRow(), p = X.nbCol();
  std::vector<bool> const& ignored = lars.setAside();
  Conditions out;
  double const rss0 = d.y.dot(d.y);
  double previous = rss0;
  std::vector<PathStep> const& steps = lars.path().steps();
  // Coefficients below 1e-10 of the path's largest are rounding noise (tied
  // entrants on their zero-length steps): their sign is not judged.
  double maxB = 0.;
  for (PathStep const& step : steps)
    for (int32_t q = 1; q <= step.coefficients().size(); ++q) maxB = std::max(maxB, std::fabs(step.coefficients()[q].coefficient));
  for (size_t k = 0; k < steps.size(); ++k)
  {
    std::vector<double> b(static_cast<size_t>(p), 0.);
    std::vector<bool> active(static_cast<size_t>(p), false);
    CoefficientList const& coefs = steps[k].coefficients();
    for (int32_t q = 1; q <= coefs.size(); ++q)
    {
      b[static_cast<size_t>(coefs[q].index - 1)] = coefs[q].coefficient;
      active[static_cast<size_t>(coefs[q].index - 1)] = true;
    }
    Vector r(d.y);
    for (int32_t j = 1; j <= p; ++j)
      if (b[static_cast<size_t>(j - 1)] != 0.) r.axpy(-b[static_cast<size_t>(j - 1)], d.X.col(j));
    double const rss = r.dot(r);
    out.rssRise = std::max(out.rssRise, (rss - previous) / rss0);
    out.recordGap = std::max(out.recordGap, std::fabs(rss - lars.rss()[k]) / rss0);
    previous = rss;
    std::vector<double> c(static_cast<size_t>(p));
    for (int32_t j = 1; j <= p; ++j) c[static_cast<size_t>(j - 1)] = d.X.col(j).dot(r);
    // lambda from the active column of smallest scale (the most accurate)
    double lambda = 0.;
    int32_t best = 0;
    for (int32_t j = 1; j <= p; ++j)
      if (active[static_cast<size_t>(j - 1)] && (best == 0 || d.scale[static_cast<size_t>(j - 1)] < d.scale[static_cast<size_t>(best - 1)]))
        best = j;
    if (best == 0)
    {
      for (int32_t j = 1; j <= p; ++j)
        if (!ignored[static_cast<size_t>(j - 1)]) lambda = std::max(lambda, std::fabs(c[static_cast<size_t>(j - 1)]));
    }
    else lambda = std::fabs(c[static_cast<size_t>(best - 1)]);
    double C0 = 0.;
    for (int32_t j = 1; j <= p; ++j) C0 = std::max(C0, std::fabs(d.X.col(j).dot(d.y)));
    // Large coefficients (near copies kept in the path) make the residual a
    // difference of large terms: c_j is then computed to within rounding of
    // |x_j|·sum_i |b_i|·|x_i|, whoever computes it, and is judged so.
    double spread = 0.;
    for (int32_t j = 1; j <= p; ++j) spread += std::fabs(b[static_cast<size_t>(j - 1)]) * d.X.col(j).norm();
    for (int32_t j = 1; j <= p; ++j)
    {
      size_t const i = static_cast<size_t>(j - 1);
      if (ignored[i] || !(lambda > 1e-10 * C0)) continue;
      double const ref = C0 + d.X.col(j).norm() * spread;
      double v = (std::fabs(c[i]) - lambda) / ref;
      if (std::fabs(b[i]) > 1e-10 * maxB) v = std::max(v, std::fabs(c[i] - std::copysign(lambda, b[i])) / ref);
      out.worstC0 = std::max(out.worstC0, v);
    }
    // lambda itself is read to within the rounding of its column's terms
    double const lambdaRounding = best == 0 ? 0. : d.scale[static_cast<size_t>(best - 1)] + d.X.col(best).norm() * spread;
    for (int32_t j = 1; j <= p; ++j)
    {
      size_t const i = static_cast<size_t>(j - 1);
      if (ignored[i] || !(lambda > 1e-10 * d.scale[i])) continue;
      double const ref = d.scale[i] + d.X.col(j).norm() * spread + lambdaRounding;
      double v = (std::fabs(c[i]) - lambda) / ref;
      if (b[i] != 0.) v = std::max(v, std::fabs(c[i] - std::copysign(lambda, b[i])) / ref);
      out.worst = std::max(out.worst, v);
    }
  }
  (void)n;
  return out;
}

std::string describe(Lars const& lars, Matrix const& X, Vector const& y)
{
  if (std::getenv("TOLVAR_DESCRIBE") == nullptr) return "";
  std::ostringstream o;
  o << "\nX:";
  for (int32_t i = 1; i <= X.nbRow(); ++i) { o << "\n"; for (int32_t j = 1; j <= X.nbCol(); ++j) o << X(i, j) << " "; }
  o << "\ny:"; for (int32_t i = 1; i <= y.size(); ++i) o << " " << y[i];
  o << "\nadd:"; for (Transition const& t : lars.path().evolution()) o << " " << t.added;
  o << "\ndrop:"; for (Transition const& t : lars.path().evolution()) o << " " << t.dropped;
  o << "\nset aside:"; for (size_t j = 0; j < lars.setAside().size(); ++j) if (lars.setAside()[j]) o << " " << j + 1;
  return o.str();
}

/** Steps that record nothing: no variable enters or leaves, and every
 *  coefficient is that of the step before. */
int emptySteps(Lars const& lars)
{
  std::vector<PathStep> const& steps = lars.path().steps();
  int count = 0;
  for (size_t k = 1; k < steps.size(); ++k)
  {
    Transition const& t = lars.path().evolution()[k - 1];
    CoefficientList const& a = steps[k - 1].coefficients();
    CoefficientList const& b = steps[k].coefficients();
    bool same = t.added == 0 && t.dropped == 0 && a.size() == b.size();
    for (int32_t q = 1; same && q <= a.size(); ++q)
      same = a[q].index == b[q].index && a[q].coefficient == b[q].coefficient;
    if (same) ++count;
  }
  return count;
}

Matrix gaussian(int32_t n, int32_t p, std::mt19937& gen) { return Testing::randomMatrix(n, p, gen); }

Matrix plusMinusOne(int32_t n, int32_t p, std::mt19937& gen)
{
  std::bernoulli_distribution coin;
  Matrix X(n, p);
  for (int32_t j = 1; j <= p; ++j)
    for (int32_t i = 1; i <= n; ++i) X(i, j) = coin(gen) ? 1. : -1.;
  return X;
}

/** How strictly a family is judged: on every column's own scale, relative
 *  to the first correlation only, or for the invariants alone (finite
 *  coefficients, RSS never rising). */
enum class Oracle { PerColumn, Global, Invariants };

struct Case
{
  std::string name;
  std::function<void(std::mt19937&, Matrix&, Vector&)> make;
  bool fused;
  Oracle oracle = Oracle::PerColumn;
};

std::vector<Case> designs()
{
  std::vector<Case> d;
  d.push_back({"wide 20x60", [](std::mt19937& g, Matrix& X, Vector& y) { X = gaussian(20, 60, g); y = Testing::randomVector(20, g); }, false});
  d.push_back({"tall 80x8", [](std::mt19937& g, Matrix& X, Vector& y) { X = gaussian(80, 8, g); y = Testing::randomVector(80, g); }, false});
  d.push_back({"square 15x15", [](std::mt19937& g, Matrix& X, Vector& y) { X = gaussian(15, 15, g); y = Testing::randomVector(15, g); }, false});
  d.push_back({"AR(0.95) 50x30", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = gaussian(50, 30, g);
    for (int32_t j = 2; j <= 30; ++j)
      for (int32_t i = 1; i <= 50; ++i) X(i, j) = 0.95 * X(i, j - 1) + std::sqrt(1 - 0.95 * 0.95) * X(i, j);
    y = Testing::randomVector(50, g);
  }, false});
  d.push_back({"balanced +-1 8x18: orthogonal columns, signed copies, random columns", [](std::mt19937& g, Matrix& X, Vector& y) {
    // columns k = 1..7 of a saturated two-level design, 4 signed copies, 7 random +-1 columns
    X = Matrix(8, 18);
    for (int32_t k = 0; k < 7; ++k)
      for (int32_t i = 0; i < 8; ++i)
      {
        double v = ((i >> (k % 3)) & 1) ? -1. : 1.;
        if (k >= 3) v *= i < 4 ? 1. : -1.;
        X(i + 1, k + 1) = v;
      }
    std::uniform_int_distribution<int> col(1, 7), any(1, 18), weight(1, 2), shift(0, 2);
    std::bernoulli_distribution coin;
    for (int32_t c = 8; c <= 11; ++c)
    {
      int32_t const src = col(g);
      double const sg = coin(g) ? 1. : -1.;
      for (int32_t i = 1; i <= 8; ++i) X(i, c) = sg * X(i, src);
    }
    Matrix R = plusMinusOne(8, 7, g);
    for (int32_t c = 12; c <= 18; ++c)
      for (int32_t i = 1; i <= 8; ++i) X(i, c) = R(i, c - 11);
    y = Vector(8);
    for (int t = 0; t < 3; ++t)
    {
      int32_t const c = any(g);
      double const w = weight(g);
      for (int32_t i = 1; i <= 8; ++i) y[i] += w * X(i, c);
    }
    for (int32_t i = 1; i <= 8; ++i) y[i] += shift(g);
  }, false});
  // Random +-1 columns with a duplicate tie in every way at once: the tie
  // handling under the conditions (and under the sanitizers).
  d.push_back({"ties +-1 8x16 with a duplicate", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = plusMinusOne(8, 16, g);
    for (int32_t i = 1; i <= 8; ++i) X(i, 5) = X(i, 3);
    y = Testing::randomVector(8, g);
  }, false});
  d.push_back({"ties +-1 12x6, y on the columns", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = plusMinusOne(12, 6, g);
    y = Vector(12);
    for (int32_t i = 1; i <= 12; ++i) y[i] = X(i, 1) + X(i, 2) - X(i, 3);
  }, false});
  for (double delta : {1e-12, 1e-9, 1e-6})
    d.push_back({"near copy, delta " + std::to_string(delta), [delta](std::mt19937& g, Matrix& X, Vector& y) {
      X = gaussian(30, 10, g);
      Vector e = Testing::randomVector(30, g);
      for (int32_t i = 1; i <= 30; ++i) X(i, 7) = X(i, 2) + delta * e[i];
      y = Testing::randomVector(30, g);
      for (int32_t i = 1; i <= 30; ++i) y[i] += X(i, 1) - 2 * X(i, 2);
    }, false});
  // Columns whose scales span 60 orders of magnitude: late in the path the
  // large columns' correlations are noise at the level the small ones have
  // reached (and a large column may leave on a rounding of its coefficient).
  d.push_back({"mixed scales 20x19, columns scaled 1e+-30", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = gaussian(20, 19, g);
    Vector const beta = Testing::randomVector(19, g);
    y = Testing::randomVector(20, g);
    for (int32_t j = 1; j <= 19; ++j)
      for (int32_t i = 1; i <= 20; ++i) y[i] += X(i, j) * beta[j];
    std::uniform_int_distribution<int> power(-30, 30);
    for (int32_t j = 1; j <= 19; ++j) X.col(j).scale(std::pow(10., power(g)));
  }, false});
  d.push_back({"fused, columns scaled 1e+-8", [](std::mt19937& g, Matrix& X, Vector& y) {
    X = gaussian(30, 10, g);
    std::uniform_int_distribution<int> pick(0, 2);
    double const s[3] = {1e-8, 1., 1e8};
    for (int32_t j = 1; j <= 10; ++j) X.col(j).scale(s[pick(g)]);
    y = Testing::randomVector(30, g);
  }, true, Oracle::Global});
  d.push_back({"fused 40x12", [](std::mt19937& g, Matrix& X, Vector& y) { X = gaussian(40, 12, g); y = Testing::randomVector(40, g); }, true});
  return d;
}
} // namespace

TEST(LassoConditions, HoldAtEveryStepOnATableOfDesigns)
{
  std::mt19937 gen(20261222);
  for (Case const& design : designs())
  {
    int const trials = 25;
    for (int t = 0; t < trials; ++t)
    {
      Matrix X;
      Vector y;
      design.make(gen, X, y);
      if (design.fused) ProblemBuilder::reverseCumulativeSums(X);
      Testing::Fit fit(X, y, Testing::larsOptions(1000, Testing::eps52, false, RunControl().silent()));
      Lars& lars = fit.lars;
      lars.run();
      Conditions const c = check(lars, X, y);
      EXPECT_LT(c.rssRise, 1e-8) << design.name << ", trial " << t;
      EXPECT_LT(c.recordGap, 1e-8) << design.name << ", trial " << t;
      double const worst = design.oracle == Oracle::PerColumn ? c.worst
                           : design.oracle == Oracle::Global ? c.worstC0 : 0.;
      EXPECT_LT(worst, 1e-8) << design.name << ", trial " << t << describe(lars, X, y);
      for (PathStep const& step : lars.path().steps())
        for (int32_t q = 1; q <= step.coefficients().size(); ++q)
          ASSERT_TRUE(std::isfinite(step.coefficients()[q].coefficient)) << design.name;
      EXPECT_EQ(emptySteps(lars), 0) << design.name << ", trial " << t << describe(lars, X, y);
    }
  }
}

TEST(LassoConditions, ColumnsOfVeryDifferentScalesEndAtTheLeastSquaresFit)
{
  // y = 0.5·x1 + 2·x2 + noise with x1 multiplied by 10^k: the path must let
  // x2 in after x1 and end at the least-squares fit, solved here by the
  // normal equations of the two centred columns scaled back to unit size.
  std::mt19937 gen(5);
  int32_t const n = 50;
  Matrix Z = Testing::randomMatrix(n, 2, gen);
  Vector e = Testing::randomVector(n, gen);
  for (double s : {1e4, 1e8, 1e12, 1e16})
  {
    Matrix X(Z);
    X.col(1).scale(s);
    Vector y(n);
    for (int32_t i = 1; i <= n; ++i) y[i] = 0.5 * Z(i, 1) + 2. * Z(i, 2) + 0.01 * e[i];
    Testing::Fit fit(X, y, Testing::larsOptions(100, Testing::eps52, false, RunControl().silent()));
    Lars& lars = fit.lars;
    lars.run();
    ASSERT_EQ(lars.nbStep(), 2) << s;
    EXPECT_EQ(lars.stopReason(), StopReason::LeastSquares);
    Centred const d = centre(Z, y);
    double const a = d.X.col(1).dot(d.X.col(1)), b = d.X.col(1).dot(d.X.col(2)), c = d.X.col(2).dot(d.X.col(2));
    double const u = d.X.col(1).dot(d.y), v = d.X.col(2).dot(d.y), det = a * c - b * b;
    double const b1 = (c * u - b * v) / det, b2 = (a * v - b * u) / det;
    CoefficientList const& last = lars.path().lastStep().coefficients();
    for (int32_t q = 1; q <= last.size(); ++q)
    {
      double const expected = last[q].index == 1 ? b1 / s : b2;
      EXPECT_NEAR(last[q].coefficient / expected, 1., 1e-12) << "scale " << s;
    }
  }
}

TEST(LassoConditions, UnitsOfXAndYOnlyScaleThePath)
{
  std::mt19937 gen(9);
  Matrix X = Testing::randomMatrix(30, 8, gen);
  Vector y = Testing::randomVector(30, gen);
  Testing::Fit baseFit(X, y);
  Lars& base = baseFit.lars;
  base.run();
  for (double sx : {1e-300, 1e-150, 1e150, 1e300})
    for (double sy : {1e-150, 1e150})
    {
      if (std::fabs(std::log10(sy / sx)) > 300) continue;  // coefficients beyond double precision
      Matrix Xs(X);
      for (int32_t j = 1; j <= 8; ++j) Xs.col(j).scale(sx);
      Vector ys(y);
      ys.scale(sy);
      Testing::Fit fit(Xs, ys);
      Lars& lars = fit.lars;
      lars.run();
      ASSERT_EQ(lars.nbStep(), base.nbStep()) << sx << " " << sy;
      for (int32_t k = 1; k <= base.nbStep(); ++k)
      {
        CoefficientList const& a = base.path().steps()[static_cast<size_t>(k)].coefficients();
        CoefficientList const& b = lars.path().steps()[static_cast<size_t>(k)].coefficients();
        ASSERT_EQ(a.size(), b.size());
        for (int32_t q = 1; q <= a.size(); ++q)
        {
          EXPECT_EQ(a[q].index, b[q].index);
          EXPECT_NEAR(b[q].coefficient * sx / sy, a[q].coefficient, 1e-12 * std::fabs(a[q].coefficient) + 1e-300);
        }
      }
      EXPECT_NEAR(lars.mu() / sy, base.mu(), 1e-12 * std::fabs(base.mu()));
    }
  // coefficients of order 1e600 cannot be represented: a clear error
  Matrix tiny(X);
  for (int32_t j = 1; j <= 8; ++j) tiny.col(j).scale(1e-300);
  Vector huge(y);
  huge.scale(1e300);
  Testing::Fit fit(tiny, huge);
  EXPECT_NE(Testing::messageOf([&] { fit.lars.run(); }).find("cannot be represented"), std::string::npos);
}

#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "solver/Lars.h"

using namespace Tolvar;
using Testing::compress;

namespace
{
Vector responseOf(Matrix const& A, std::mt19937& gen)
{
  std::normal_distribution<double> normal;
  Vector y(A.nbRow());
  for (int32_t i = 1; i <= A.nbRow(); ++i) y[i] = 0.3 * normal(gen);
  for (int32_t j = 1; j <= 15; ++j)
  {
    double const b = normal(gen);
    for (int32_t i = 1; i <= A.nbRow(); ++i) y[i] += b * A(i, j);
  }
  return y;
}
} // namespace

TEST(ScreenedPath, EqualsTheUnscreenedPathToTheBit)
{
  // A sparse or wide dense design's columns that cannot reach the level
  // within a step are left unread: the path must be the one that reads every column at every
  // step, to the bit (the same decisions and the same sums), whatever the
  // rule, the sign constraint, the stop, the weights, the centring, the
  // unpenalized columns projected out or the thread count, with near and exact copies and mixed scales.
  struct Case
  {
    int32_t n, p;
    double density, scales;
    int32_t copies;
    double delta;
    LarsRule rule;
    bool positive, normalize, weights, intercept;
    double stopShare;  // penalty stop as a share of the first level (0: none)
    int32_t threads;
    int32_t unpenalized;  // the first columns, in the model throughout
    bool dense;           // the same matrix as a dense design (more columns than rows)
  };
  std::mt19937 gen(19);
  for (Case const& c : {Case{120, 2000, 0.02, 0., 0, 0., LarsRule::Lasso, false, false, false, true, 0., 1, 0, false},
                        Case{80, 1500, 0.03, 2., 3, 1e-4, LarsRule::Lasso, false, true, false, true, 0., 3, 0, false},
                        Case{100, 1200, 0.03, 1., 2, 0., LarsRule::Lasso, false, false, false, true, 0., 1, 0, false},
                        Case{100, 1500, 0.02, 0., 0, 0., LarsRule::Lar, false, false, false, true, 0., 1, 0, false},
                        Case{100, 1500, 0.02, 1., 0, 0., LarsRule::Lasso, true, false, false, true, 0., 3, 0, false},
                        Case{150, 3000, 0.01, 0., 0, 0., LarsRule::Lasso, false, false, true, true, 0.05, 1, 0, false},
                        Case{90, 1000, 0.04, 0., 1, 1e-8, LarsRule::Lasso, false, false, false, false, 0., 1, 0, false},
                        Case{100, 1500, 0.03, 0., 0, 0., LarsRule::Lasso, false, false, true, true, 0., 3, 2, false},
                        // dense: gaussian (wide enough for the screen's selection to be
                        // cut among threads), then with mixed scales and near copies, mostly
                        // zeros, then the sign constraint, weights, no intercept, a stop
                        // and unpenalized columns
                        Case{60, 1500, 1., 0., 0, 0., LarsRule::Lasso, false, false, false, true, 0., 1, 0, true},
                        Case{50, 5000, 1., 0., 2, 0., LarsRule::Lasso, false, false, false, true, 0., 3, 0, true},
                        Case{80, 1200, 1., 2., 3, 1e-4, LarsRule::Lasso, false, true, false, true, 0., 3, 0, true},
                        Case{70, 900, 0.3, 1., 2, 0., LarsRule::Lar, false, false, false, true, 0., 1, 0, true},
                        Case{90, 1000, 1., 1., 0, 0., LarsRule::Lasso, true, false, true, false, 0.05, 3, 0, true},
                        Case{80, 1100, 1., 0., 1, 1e-8, LarsRule::Lasso, false, true, true, true, 0., 1, 2, true}})
  {
    Matrix const A = Testing::sparseDesign(c.n, c.p, c.density, c.scales, c.copies, c.delta, gen);
    Vector const y = responseOf(A, gen);
    auto w = std::make_shared<Vector>(c.n);
    std::uniform_real_distribution<double> unif(0.5, 2.);
    for (int32_t i = 1; i <= c.n; ++i) (*w)[i] = unif(gen);
    auto builder = [&]() {
      ProblemBuilder b = c.dense ? Testing::builderOf(A, y) : Testing::builderOf(compress(A), y);
      b.normalize(c.normalize).intercept(c.intercept);
      if (c.weights) b.weights(w);
      if (c.unpenalized > 0)
      {
        std::vector<double> factors(static_cast<size_t>(c.p), 1.);
        for (int32_t j = 0; j < c.unpenalized; ++j) factors[static_cast<size_t>(j)] = 0.;
        b.penaltyFactors(factors);
      }
      return b;
    };
    LarsOptions options = Testing::larsOptions(3 * c.n);
    options.rule = c.rule;
    options.positive = c.positive;
    options.control.nbThread = c.threads;
    if (c.stopShare > 0.)
    {
      Testing::Fit probe(builder(), Testing::larsOptions(1));
      options.penaltyStop = c.stopShare * probe.lars.penalty()[0];
    }
    LarsOptions plain = options;
    plain.screen = false;
    plain.control.nbThread = 1;
    Testing::Fit screenedFit(builder(), options);
    Testing::Fit plainFit(builder(), plain);
    Lars& screened = screenedFit.lars;
    Lars& full = plainFit.lars;
    screened.run();
    full.run();
    std::string const what = std::to_string(c.n) + " x " + std::to_string(c.p);
    EXPECT_GT(screened.nbLeftOut(), 0) << what;
    EXPECT_EQ(full.nbLeftOut(), 0) << what;
    ASSERT_EQ(screened.nbStep(), full.nbStep()) << what;
    EXPECT_GT(full.nbStep(), 20) << what;
    EXPECT_EQ(screened.stopReason(), full.stopReason()) << what;
    EXPECT_EQ(screened.setAside(), full.setAside()) << what;
    EXPECT_EQ(screened.penalty(), full.penalty()) << what;
    EXPECT_EQ(screened.rss(), full.rss()) << what;
    std::vector<PathStep> const& a = screened.path().steps();
    std::vector<PathStep> const& b = full.path().steps();
    for (size_t k = 0; k < b.size(); ++k)
    {
      CoefficientList const& s = a[k].coefficients();
      CoefficientList const& t = b[k].coefficients();
      ASSERT_EQ(s.size(), t.size()) << what << ", step " << k;
      for (int32_t q = 1; q <= t.size(); ++q)
      {
        ASSERT_EQ(s[q].index, t[q].index) << what << ", step " << k;
        ASSERT_EQ(s[q].coefficient, t[q].coefficient) << what << ", step " << k;
      }
    }
  }
}

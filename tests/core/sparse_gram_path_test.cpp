#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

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
  Vector col(A.nbRow());
  for (int32_t i = 1; i <= A.nbRow(); ++i) y[i] = normal(gen);
  for (int32_t j = 1; j <= std::min(A.nbCol(), 12); ++j)
  {
    double norm = 0.;
    for (int32_t i = 1; i <= A.nbRow(); ++i) norm += A(i, j) * A(i, j);
    double const b = 3. * normal(gen) / std::sqrt(norm + 1e-300);
    for (int32_t i = 1; i <= A.nbRow(); ++i) y[i] += b * A(i, j) * std::sqrt(static_cast<double>(A.nbRow()));
  }
  return y;
}
} // namespace

TEST(SparseGramPath, EqualsTheDensePathAtEveryBreakpoint)
{
  // The sparse design's path, factored through the Gram matrix of its
  // active columns (and on the thin QR once an entrant is too close to
  // their span), against the dense design's on the thin QR throughout:
  // every breakpoint's variables, coefficients, penalty and residual sum of
  // squares, within 1e-10 of their scale.
  // route: 1, the Gram route to the end (exact duplicates are set aside on
  // it); 0, the thin QR at the end (a near copy entered); −1, either (the
  // last entrants of a path to full rank may come close to the span).
  struct Case { int32_t n, p; double density; int32_t copies; double delta; int32_t maxSteps; int route; };
  std::mt19937 gen(2024);
  for (Case const& c : {Case{200, 500, 0.03, 0, 0., 120, 1}, Case{300, 120, 0.05, 0, 0., 400, 1},
                        Case{60, 40, 0.2, 0, 0., 400, -1}, Case{40, 60, 0.2, 0, 0., 400, -1},
                        Case{150, 200, 0.05, 3, 1e-3, 300, 0}, Case{150, 200, 0.05, 2, 0., 300, 1},
                        Case{100, 80, 0.1, 2, 0.05, 300, -1}})
  {
    Matrix const A = Testing::sparseDesign(c.n, c.p, c.density, 2., c.copies, c.delta, gen, 7);
    Vector const y = responseOf(A, gen);
    LarsOptions const options = Testing::larsOptions(c.maxSteps);
    Testing::Fit denseFit(A, y, options);
    Testing::Fit sparseFit(Testing::builderOf(compress(A), y), options);
    Lars& dense = denseFit.lars;
    Lars& sparse = sparseFit.lars;
    dense.run();
    sparse.run();
    EXPECT_FALSE(dense.onGramRoute());
    if (c.route >= 0) { EXPECT_EQ(sparse.onGramRoute(), c.route == 1) << c.n << " x " << c.p; }
    ASSERT_EQ(sparse.nbStep(), dense.nbStep()) << c.n << " x " << c.p;
    EXPECT_EQ(sparse.stopReason(), dense.stopReason());
    EXPECT_EQ(sparse.setAside(), dense.setAside());
    std::vector<PathStep> const& ds = dense.path().steps();
    std::vector<PathStep> const& ss = sparse.path().steps();
    for (size_t k = 0; k < ds.size(); ++k)
    {
      CoefficientList const& a = ss[k].coefficients();
      CoefficientList const& b = ds[k].coefficients();
      ASSERT_EQ(a.size(), b.size()) << "step " << k;
      double scale = 0.;
      for (int32_t q = 1; q <= b.size(); ++q) scale = std::max(scale, std::fabs(b[q].coefficient));
      for (int32_t q = 1; q <= b.size(); ++q)
      {
        ASSERT_EQ(a[q].index, b[q].index) << "step " << k;
        EXPECT_NEAR(a[q].coefficient, b[q].coefficient, 1e-10 * scale) << "step " << k;
      }
      EXPECT_NEAR(sparse.penalty()[k], dense.penalty()[k], 1e-10 * dense.penalty()[k] + 1e-13 * dense.penalty()[0])
          << "step " << k;
      EXPECT_NEAR(sparse.rss()[k], dense.rss()[k], 1e-10 * dense.rss()[k] + 1e-13 * dense.rss()[0]) << "step " << k;
    }
  }
}

/*
 * Checks that a fused fit is an ordinary path on transformed columns, column j being replaced by
 * the sum of columns j to p. Small numbers show the transformation, then paths are compared
 * exactly with those of a design summed beforehand.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "fusion/Fusion.h"
#include "solver/Lars.h"

using namespace Tolvar;

TEST(Fusion, FitsTheReverseCumulativeSums)
{
  Matrix X(2, 3);
  X(1, 1) = 1.; X(1, 2) = 10.; X(1, 3) = 100.;
  X(2, 1) = 2.; X(2, 2) = 20.; X(2, 3) = 200.;
  Vector y(2);
  y[1] = 1.; y[2] = 2.;
  Problem const problem = Testing::builderOf(X, y).fused(true).build();
  // Rows are asked for from 0. In the first, column 1 becomes 1 + 10 + 100 = 111 and column 2
  // becomes 110.
  DataColumns const fitted = problem.fittedRows({0, 1});
  EXPECT_EQ(fitted.colData(1)[0], 111.);
  EXPECT_EQ(fitted.colData(2)[0], 110.);
  EXPECT_EQ(fitted.colData(3)[0], 100.);
  EXPECT_EQ(fitted.colData(1)[1], 222.);
  Fusion fusion(Testing::builderOf(X, y), Testing::larsOptions(9));
  // Before run() the path already holds its starting step.
  EXPECT_EQ(fusion.path().steps().size(), 1u);
  EXPECT_TRUE(fusion.setAside().empty());
}

TEST(Fusion, OneVariableEqualsLarsAndPathsMatchTheTransformedDesign)
{
  std::mt19937 gen(4);
  // A single column is its own sum.
  Matrix X1 = Testing::randomMatrix(9, 1, gen);
  Vector y = Testing::randomVector(9, gen);
  Fusion f1(Testing::builderOf(X1, y), Testing::defaultOptions(X1));
  f1.run();
  Testing::Fit l1(X1, y);
  l1.lars.run();
  ASSERT_EQ(f1.nbStep(), l1.lars.nbStep());
  EXPECT_EQ(f1.mu(), l1.lars.mu());
  EXPECT_EQ(f1.path().lastStep().coefficients()[1].coefficient,
            l1.lars.path().lastStep().coefficients()[1].coefficient);

  Matrix X = Testing::randomMatrix(9, 6, gen);
  Fusion f(Testing::builderOf(X, y), Testing::defaultOptions(X));
  f.run();
  // A copy, since the sums are formed in place.
  Matrix sums = X;
  ProblemBuilder::reverseCumulativeSums(sums);
  Testing::Fit l(sums, y);
  l.lars.run();
  ASSERT_EQ(f.nbStep(), l.lars.nbStep());
  for (size_t k = 0; k < f.path().steps().size(); ++k)
  {
    CoefficientList const& a = f.path().steps()[k].coefficients();
    CoefficientList const& b = l.lars.path().steps()[k].coefficients();
    ASSERT_EQ(a.size(), b.size());
    for (int32_t q = 1; q <= a.size(); ++q)
    {
      // Indices and values are those of the summed columns.
      EXPECT_EQ(a[q].index, b[q].index);
      EXPECT_EQ(a[q].coefficient, b[q].coefficient);
    }
  }
}

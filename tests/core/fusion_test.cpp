#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "fusion/Fusion.h"
#include "solver/Lars.h"

using namespace Tolvar;

TEST(Fusion, ReverseCumulativeSumsOnItsOwnCopy)
{
  Matrix X(2, 3);
  X(1, 1) = 1.; X(1, 2) = 10.; X(1, 3) = 100.;
  X(2, 1) = 2.; X(2, 2) = 20.; X(2, 3) = 200.;
  Matrix const before = X;
  Vector y(2);
  y[1] = 1.; y[2] = 2.;
  Fusion fusion(X, y);
  EXPECT_EQ(fusion.design()(1, 1), 111.);
  EXPECT_EQ(fusion.design()(1, 2), 110.);
  EXPECT_EQ(fusion.design()(1, 3), 100.);
  EXPECT_EQ(fusion.design()(2, 1), 222.);
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t i = 1; i <= 2; ++i) EXPECT_EQ(X(i, j), before(i, j));
  EXPECT_EQ(fusion.path().steps().size(), 1u);
  EXPECT_TRUE(fusion.toIgnore().empty());
}

TEST(Fusion, OneVariableEqualsLarsAndPathsMatchTheTransformedDesign)
{
  std::mt19937 gen(4);
  Matrix X1 = Testing::randomMatrix(9, 1, gen);
  Vector y = Testing::randomVector(9, gen);
  Fusion f1(X1, y);
  f1.run();
  Lars l1(X1, y);
  l1.run();
  ASSERT_EQ(f1.nbStep(), l1.nbStep());
  EXPECT_EQ(f1.mu(), l1.mu());
  EXPECT_EQ(f1.path().lastStep().coefficients()[1].coefficient, l1.path().lastStep().coefficients()[1].coefficient);

  Matrix X = Testing::randomMatrix(9, 6, gen);
  Fusion f(X, y);
  f.run();
  Lars l(f.design(), y);
  l.run();
  ASSERT_EQ(f.nbStep(), l.nbStep());
  for (size_t k = 0; k < f.path().steps().size(); ++k)
  {
    CoefficientList const& a = f.path().steps()[k].coefficients();
    CoefficientList const& b = l.path().steps()[k].coefficients();
    ASSERT_EQ(a.size(), b.size());
    for (int32_t q = 1; q <= a.size(); ++q)
    {
      EXPECT_EQ(a[q].index, b[q].index);
      EXPECT_EQ(a[q].coefficient, b[q].coefficient);
    }
  }
}

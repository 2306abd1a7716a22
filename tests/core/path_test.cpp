/*
 * Checks how a path of coefficient lists grows and how it is read between two steps. A PathStep
 * changes in place: each update adds step length times direction to the coefficients, lets a
 * variable enter or leave, and recomputes the L1 norm. Path appends such steps and keeps a
 * Transition for each move, which interpolate() needs to match the lists on either side. The
 * expected numbers are small enough to follow by hand.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "path/Path.h"

using namespace Tolvar;

namespace
{
Vector vec(std::vector<double> const& values)
{
  Vector v(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) v[static_cast<int32_t>(i) + 1] = values[i];
  return v;
}

// The order is kept as stored, which is the order of entry and not sorted by variable number.
std::vector<int32_t> indices(PathStep const& s)
{
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= s.coefficients().size(); ++i) out.push_back(s.coefficients()[i].index);
  return out;
}
} // namespace

TEST(PathStep, UpdatesMoveCoefficientsAndRecomputeTheNorm)
{
  PathStep s;
  s.update(Vector(), 2.);
  EXPECT_EQ(s.coefficients().size(), 0);
  EXPECT_EQ(s.l1norm(), 0.);
  // The last direction entry belongs to the entering variable, which starts from 0: 2 * -1.5 = -3.
  s.updateAdd(vec({-1.5}), 2., 4);
  ASSERT_EQ(s.coefficients().size(), 1);
  EXPECT_EQ(s.coefficients()[1].index, 4);
  EXPECT_EQ(s.coefficients()[1].coefficient, -3.);
  EXPECT_EQ(s.l1norm(), 3.);
  s.updateAdd(vec({1., 0.5}), 1., 2);  // (4: -2), (2: 0.5)
  s.updateAdd(vec({0., 0., 1.}), 1., 9);
  EXPECT_EQ(indices(s), (std::vector<int32_t>{4, 2, 9}));
  EXPECT_DOUBLE_EQ(s.l1norm(), 3.5);
  // The leaving coefficient is discarded as it was, without counting it.
  s.updateAddDrop(vec({1., 1., 1., 4.}), 0.5, 7, 3);
  EXPECT_EQ(indices(s), (std::vector<int32_t>{4, 2, 7}));
  EXPECT_DOUBLE_EQ(s.coefficients()[1].coefficient, -1.5);
  EXPECT_DOUBLE_EQ(s.coefficients()[3].coefficient, 2.);
  EXPECT_DOUBLE_EQ(s.l1norm(), 1.5 + 1. + 2.);
  s.updateDrop(vec({0., 0., 0.}), 1., 1);
  EXPECT_EQ(indices(s), (std::vector<int32_t>{2, 7}));
  EXPECT_DOUBLE_EQ(s.l1norm(), 3.);
}

TEST(Path, FourUpdateSequence)
{
  Path path(4);
  ASSERT_EQ(path.steps().size(), 1u);
  EXPECT_EQ(path.evolution().size(), 0u);
  EXPECT_EQ(path.lastStep().coefficients().size(), 0);
  path.updateAdd(1., vec({2.}), 3);
  path.updateAdd(1., vec({1., 1.}), 1);
  // Here the leaver is given twice, as variable 3 and as list position 1. Its coefficient is 3 - 3
  // = 0, and variable 1 moves to 1 + 1 = 2.
  path.updateDrop(1., vec({-3., 1.}), 3, 1);
  path.updateAddDrop(1., vec({-2., 5.}), 7, 1, 1);

  std::vector<std::vector<int32_t>> const lists = {{}, {3}, {3, 1}, {1}, {7}};
  // Pairs of added and dropped variable; 0 stands for none, which works because variables count
  // from 1.
  std::vector<std::pair<int32_t, int32_t>> const records = {{3, 0}, {1, 0}, {0, 3}, {7, 1}};
  ASSERT_EQ(path.steps().size(), 5u);
  ASSERT_EQ(path.evolution().size(), 4u);
  for (size_t k = 0; k < lists.size(); ++k) EXPECT_EQ(indices(path.steps()[k]), lists[k]) << "step " << k;
  for (size_t k = 0; k < records.size(); ++k)
  {
    EXPECT_EQ(path.evolution()[k].added, records[k].first);
    EXPECT_EQ(path.evolution()[k].dropped, records[k].second);
  }
  EXPECT_DOUBLE_EQ(path.steps()[1].l1norm(), 2.);
  EXPECT_DOUBLE_EQ(path.steps()[2].coefficients()[2].coefficient, 1.);
  EXPECT_DOUBLE_EQ(path.steps()[4].coefficients()[1].coefficient, 5.);
}

TEST(Path, CopiesAreDeep)
{
  Path path(2);
  path.updateAdd(1., vec({2.}), 3);
  Path copy = path;
  copy.updateAdd(1., vec({1., 1.}), 5);
  EXPECT_EQ(path.steps().size(), 2u);
  EXPECT_EQ(copy.steps().size(), 3u);
  Path assigned(0);
  assigned = copy;
  // Changing the source after the assignment shows the two share no steps: variable 3 moves on
  // from 3 here but stays 3 in assigned.
  copy.update(1., vec({1., 1.}));
  EXPECT_EQ(assigned.steps().size(), 3u);
  EXPECT_DOUBLE_EQ(assigned.lastStep().coefficients()[1].coefficient, 3.);
}

TEST(PathStep, InterpolateAcrossAnEnteringAndALeavingVariable)
{
  // A = (1: 2, 2: -1, 3: 4), norm 7; B = (1: 3, 3: 1, 5: -6), norm 10: variable 2
  // leaves and 5 enters.
  Path path(3);
  path.updateAdd(1., vec({2.}), 1);
  path.updateAdd(1., vec({0., -1.}), 2);
  path.updateAdd(1., vec({0., 0., 4.}), 3);
  // Variable 2 sits at position 2, so the 99 is its direction entry; it must affect neither the
  // list nor the norm of 10.
  path.updateAddDrop(1., vec({1., 99., -3., -6.}), 5, 2, 2);
  PathStep const& A = path.steps()[3];
  PathStep const& B = path.steps()[4];
  ASSERT_DOUBLE_EQ(A.l1norm(), 7.);
  ASSERT_DOUBLE_EQ(B.l1norm(), 10.);
  Transition const t = path.evolution()[3];

  CoefficientList out;
  A.interpolate(B, t, 7., out);
  // The result covers both ends: A's three variables in their order, the leaver included, then the
  // entering one.
  ASSERT_EQ(out.size(), 4);
  std::vector<std::pair<int32_t, double>> const atA = {{1, 2.}, {2, -1.}, {3, 4.}, {5, 0.}};
  for (int32_t i = 1; i <= 4; ++i)
  {
    EXPECT_EQ(out[i].index, atA[i - 1].first);
    EXPECT_EQ(out[i].coefficient, atA[i - 1].second);
  }
  A.interpolate(B, t, 10., out);
  std::vector<std::pair<int32_t, double>> const atB = {{1, 3.}, {2, 0.}, {3, 1.}, {5, -6.}};
  for (int32_t i = 1; i <= 4; ++i)
  {
    EXPECT_EQ(out[i].index, atB[i - 1].first);
    EXPECT_NEAR(out[i].coefficient, atB[i - 1].second, 1e-15);
  }
  EXPECT_EQ(out[2].coefficient, 0.);  // the leaver reaches exactly 0
  // 8.5 is halfway from 7 to 10, so each coefficient is the midpoint of its end values: the leaver
  // goes from -1 towards 0 and gives -0.5, the entering one from 0 towards -6 and gives -3.
  A.interpolate(B, t, 8.5, out);
  EXPECT_DOUBLE_EQ(out[1].coefficient, 2.5);
  EXPECT_DOUBLE_EQ(out[2].coefficient, -0.5);
  EXPECT_DOUBLE_EQ(out[3].coefficient, 2.5);
  EXPECT_DOUBLE_EQ(out[4].coefficient, -3.);
}

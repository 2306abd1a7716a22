#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/TriangularColumns.h"

using namespace Tolvar;

namespace
{
/** The columns as plain vectors: the reference. An erased column's
 *  successors keep their leading rows (the last row of each is dropped). */
struct Reference
{
  std::vector<std::vector<double>> cols;
};

void expectSame(TriangularColumns const& R, Reference const& ref, int step)
{
  ASSERT_EQ(R.nbCol(), static_cast<int32_t>(ref.cols.size())) << "step " << step;
  for (int32_t j = 1; j <= R.nbCol(); ++j)
  {
    ASSERT_EQ(R.colSize(j), j);
    for (int32_t i = 1; i <= j; ++i)
      ASSERT_EQ(R(i, j), ref.cols[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)])
        << "step " << step << " entry " << i << "," << j;
  }
}

/** Appends a column of distinct values (every entry tells where it came from). */
void push(TriangularColumns& R, Reference& ref, double& next)
{
  R.pushBackCol();
  int32_t const j = R.nbCol();
  for (int32_t i = 1; i <= j; ++i) ASSERT_EQ(R(i, j), 0.) << "a new column starts at 0";
  ref.cols.emplace_back();
  for (int32_t i = 1; i <= j; ++i)
  {
    R(i, j) = next;
    ref.cols.back().push_back(next);
    next += 1.;
  }
}

void erase(TriangularColumns& R, Reference& ref, int32_t pos)
{
  R.eraseCol(pos);
  ref.cols.erase(ref.cols.begin() + (pos - 1));
  for (size_t j = static_cast<size_t>(pos - 1); j < ref.cols.size(); ++j) ref.cols[j].resize(j + 1);
}
} // namespace

// Long random sequences of appends, erasures (first, last, middle, random)
// and removals from the end, with a small reservation so that the slab
// fills, is packed again and grows many times, against plain vectors; an
// erased column's successors keep their values where they were written.
TEST(TriangularColumns, UpdateSequencesKeepEveryEntryThroughPackingAndGrowth)
{
  for (int32_t reserve : {0, 3, 40})
  {
    std::mt19937 gen(static_cast<unsigned>(7 + reserve));
    TriangularColumns R;
    R.reserveCols(reserve);
    Reference ref;
    double next = 1.;
    for (int step = 0; step < 3000; ++step)
    {
      int32_t const k = R.nbCol();
      int const what = static_cast<int>(gen() % 10);
      if (k < 2 || what < 5 || (k < 60 && what < 6)) push(R, ref, next);
      else if (what == 6) erase(R, ref, 1);
      else if (what == 7) erase(R, ref, k);
      else if (what == 8) erase(R, ref, 1 + static_cast<int32_t>(gen() % static_cast<unsigned>(k)));
      else
      {
        int32_t const count = std::min(k, 1 + static_cast<int32_t>(gen() % 3));
        R.popBackCols(count);
        ref.cols.resize(ref.cols.size() - static_cast<size_t>(count));
      }
      expectSame(R, ref, step);
      // values written after a change land in the matrix the reference sees
      if (R.nbCol() > 0)
      {
        int32_t const j = 1 + static_cast<int32_t>(gen() % static_cast<unsigned>(R.nbCol()));
        R(j, j) = -next;
        ref.cols[static_cast<size_t>(j - 1)][static_cast<size_t>(j - 1)] = -next;
        next += 1.;
      }
    }
  }
}

TEST(TriangularColumns, RefusesPositionsOutsideTheMatrix)
{
  TriangularColumns R;
  R.pushBackCol();
  R.pushBackCol();
  EXPECT_NE(Testing::messageOf([&] { R.eraseCol(0); }), "");
  EXPECT_NE(Testing::messageOf([&] { R.eraseCol(3); }), "");
  EXPECT_NE(Testing::messageOf([&] { R.popBackCols(3); }), "");
  EXPECT_EQ(R.nbCol(), 2);
  R.popBackCols(2);
  EXPECT_EQ(R.nbCol(), 0);
}

/*
 * Pins down the indexing, ownership and error rules of the linear algebra containers, whose
 * elements are numbered from 1 unless a range says otherwise. Matrices come from counting(), whose
 * entries encode their own row and column, so a value read after an edit shows which row or column
 * moved there. Views share their parent's storage and copies own theirs, and the tests tell the
 * two apart by writing through one and reading the other. Failures are checked by exception type
 * or, through messageOf(), by exact text.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/List1D.h"
#include "linalg/Products.h"

using namespace Tolvar;
using Testing::messageOf;

namespace
{
Matrix counting(int32_t m, int32_t n)
{
  // Entry (i, j) = 10 i + j, so that every entry tells where it came from.
  Matrix A(m, n);
  // Entry (2, 3) is 23. Values stay distinct up to 10 columns; with 11, entry (1, 11) would be 21,
  // the same as (2, 1).
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= m; ++i) A(i, j) = 10. * i + j;
  return A;
}
} // namespace

TEST(IndexRange, LastIsFirstPlusSizeMinusOne)
{
  // An empty range ends one before it starts, so a loop from first to last does nothing.
  EXPECT_EQ(IndexRange(1, 0).last(), 0);
  EXPECT_EQ(IndexRange(3, 4).last(), 6);
  EXPECT_EQ(IndexRange(3, 4).toString(), "3:6");
  // fromTo() takes both ends while the constructor takes first and size: 2 to 5 holds four
  // elements.
  EXPECT_EQ(IndexRange::fromTo(2, 5), IndexRange(2, 4));
}

TEST(Exception, MessageFormatAndHierarchy)
{
  EXPECT_EQ(Exception().error(), "Exception error.");
  std::string const msg = messageOf([] { throw out_of_range("Op", "1,2", "cond"); });
  // The second argument goes between the parentheses; when it is empty they stay as "()".
  EXPECT_EQ(msg, "Error in Op(1,2)\nWhat: cond");
  EXPECT_THROW(throw out_of_range("a", "", "b"), logic_error);
  EXPECT_THROW(throw overflow_error("a", "", "b"), runtime_error);
  EXPECT_THROW(throw invalid_argument("a", "", "b"), Exception);
}

TEST(Products, MatrixByVector)
{
  Matrix A = counting(3, 2);  // rows (11,12), (21,22), (31,32)
  Vector x(2);
  x[1] = 1.; x[2] = -1.;
  Vector y;
  // y starts empty and takes its range from the rows of A. Each row gives -1, for example 31 - 32.
  multiply(A, x, y);
  ASSERT_EQ(y.range(), IndexRange(1, 3));
  EXPECT_DOUBLE_EQ(y[1], -1.);
  EXPECT_DOUBLE_EQ(y[3], -1.);
}

TEST(Products, SizeMismatchIsReported)
{
  Matrix A = counting(3, 2);
  std::string const expected = "Error in MatrixByVectorProduct()\nWhat: sizes mismatch";
  Vector y;
  EXPECT_EQ(messageOf([&] { multiply(A, Vector(3), y); }), expected);
  EXPECT_THROW(multiply(A, Vector(3), y), runtime_error);
}

struct ColumnEdit
{
  char const* name;
  int32_t pos;
  bool insert;
  std::vector<double> expectedFirstRow;  // row 1 after the edit; 0 marks an inserted column
};

class MatrixColumns : public ::testing::TestWithParam<ColumnEdit> {};

TEST_P(MatrixColumns, InsertAndEraseMoveTheRightColumns)
{
  ColumnEdit const& c = GetParam();
  Matrix A = counting(2, 3);
  if (c.insert) A.insertCols(c.pos); else A.eraseCols(c.pos);
  // This has to be fatal, because the loop below indexes expectedFirstRow by the matrix's column
  // count.
  ASSERT_EQ(A.nbCol(), static_cast<int32_t>(c.expectedFirstRow.size()));
  for (int32_t j = 1; j <= A.nbCol(); ++j)
  {
    double const e = c.expectedFirstRow[j - 1];
    EXPECT_EQ(A(1, j), e) << "column " << j;
    // Row 2 of counting() is row 1 plus 10, except in an inserted column, which is 0 throughout.
    EXPECT_EQ(A(2, j), e == 0. ? 0. : e + 10.) << "column " << j;
  }
}

// Inserting at 4 in a three-column matrix is valid and appends, whereas erasing stops at 3. The
// names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
  Edits, MatrixColumns,
  ::testing::Values(ColumnEdit{"InsertFirst", 1, true, {0., 11., 12., 13.}},
                    ColumnEdit{"InsertMiddle", 2, true, {11., 0., 12., 13.}},
                    ColumnEdit{"InsertEnd", 4, true, {11., 12., 13., 0.}},
                    ColumnEdit{"EraseFirst", 1, false, {12., 13.}},
                    ColumnEdit{"EraseMiddle", 2, false, {11., 13.}},
                    ColumnEdit{"EraseLast", 3, false, {11., 12.}}),
  [](::testing::TestParamInfo<ColumnEdit> const& info) { return std::string(info.param.name); });

TEST(Matrix, OutOfRangeEditsRaiseAndLeaveTheMatrixAlone)
{
  Matrix A = counting(2, 3);
  EXPECT_THROW(A.insertCols(5), out_of_range);
  EXPECT_THROW(A.insertCols(0), out_of_range);
  EXPECT_THROW(A.eraseCols(4), out_of_range);
  // Column 3 exists, but two columns from there would reach column 4, so the whole span is checked
  // and not just its start.
  EXPECT_THROW(A.eraseCols(3, 2), out_of_range);
  EXPECT_THROW(A.popBackCols(4), out_of_range);
  EXPECT_THROW(A.eraseRows(3), out_of_range);
  EXPECT_EQ(A.nbCol(), 3);
  EXPECT_EQ(A(2, 3), 23.);
}

TEST(Matrix, RowEditsAndAppends)
{
  Matrix A = counting(3, 2);
  A.eraseRows(2);
  ASSERT_EQ(A.nbRow(), 2);
  EXPECT_EQ(A(1, 2), 12.);
  EXPECT_EQ(A(2, 2), 32.);
  A.insertRows(1);
  EXPECT_EQ(A(1, 1), 0.);
  EXPECT_EQ(A(2, 1), 11.);
  // The rows are now zeros, old row 1, old row 3 and a new zero row; popping two later leaves old
  // row 1 as row 2.
  A.pushBackRows(1);
  A.pushBackCols(2);
  EXPECT_EQ(A.nbRow(), 4);
  EXPECT_EQ(A.nbCol(), 4);
  EXPECT_EQ(A(3, 2), 32.);
  EXPECT_EQ(A(4, 4), 0.);
  A.popBackRows(2);
  EXPECT_EQ(A(2, 1), 11.);
}

TEST(Matrix, ViewsWriteThroughAndCannotChangeShape)
{
  Matrix A = counting(3, 3);
  Vector c = A.col(2);
  EXPECT_TRUE(c.isRef());
  c[3] = -1.;
  EXPECT_EQ(A(3, 2), -1.);
  // IndexRange(2, 2) means two elements from 2, and the view keeps its parent's numbering: part[2]
  // is A(2, 3).
  Vector part = A.col(3, IndexRange(2, 2));
  EXPECT_EQ(part[2], 23.);
  part[3] = 0.5;
  EXPECT_EQ(A(3, 3), 0.5);
  Matrix S = A.sub(IndexRange(2, 2), IndexRange(1, 2));
  S(3, 1) = 7.;
  EXPECT_EQ(A(3, 1), 7.);
  EXPECT_EQ(S(2, 2), 22.);

  std::string const refMsg = "Error in Vector::resize()\nWhat: cannot operate on reference";
  EXPECT_EQ(messageOf([&] { c.resize(5); }), refMsg);
  EXPECT_THROW(c.pushBack(), runtime_error);
  EXPECT_THROW(S.pushBackCols(), runtime_error);

  Vector copy = c;  // copies of views own their data
  EXPECT_FALSE(copy.isRef());
  copy[1] = 100.;
  EXPECT_EQ(A(1, 2), 12.);
  // Assigning into a view copies the values in place.
  c = copy;
  EXPECT_EQ(A(1, 2), 100.);
}

TEST(Matrix, CopiesAreDeep)
{
  Matrix A = counting(2, 2);
  Matrix B = A;
  B(1, 1) = 0.;
  EXPECT_EQ(A(1, 1), 11.);
  Matrix C;
  // The target owns its data, so it takes over the shape and also the row number: its single row
  // is still row 2.
  C = A.sub(IndexRange(2, 1), IndexRange(1, 2));
  EXPECT_EQ(C.nbRow(), 1);
  EXPECT_EQ(C(2, 2), 22.);
}

TEST(Vector, ElementEditsAndArithmetic)
{
  Vector v(3);
  for (int32_t i = 1; i <= 3; ++i) v[i] = i;
  v.insertElt(2);
  EXPECT_EQ(v.size(), 4);
  EXPECT_EQ(v[2], 0.);
  EXPECT_EQ(v[3], 2.);
  // Two elements go, starting at 1: (1, 0, 2, 3) becomes (2, 3).
  v.eraseElt(1, 2);
  EXPECT_EQ(v[1], 2.);
  v.pushBack(1);
  v[3] = 4.;
  Vector w(IndexRange(2, 2), 1.);  // elements 2..3
  // Only the shared indices 2 and 3 count, so v[1] is left out; ranges without overlap, as further
  // down, give 0.
  EXPECT_DOUBLE_EQ(v.dot(w), 3. + 4.);
  v.axpy(2., w);
  EXPECT_DOUBLE_EQ(v[2], 5.);
  v.scale(0.5);
  EXPECT_DOUBLE_EQ(v[1], 1.);
  EXPECT_DOUBLE_EQ(v.dot(Vector(IndexRange(10, 2))), 0.);
  EXPECT_THROW(v.eraseElt(4), out_of_range);
  EXPECT_THROW(v.popBack(4), out_of_range);
  Vector big(2);
  big[1] = 3e200; big[2] = 4e200;
  // Squaring 3e200 directly would overflow a double, so the norm has to be computed with scaling.
  EXPECT_DOUBLE_EQ(big.norm(), 5e200);
}

TEST(List1D, InsertEraseAndBounds)
{
  List1D<int> l;
  l.pushBack(1);
  l.pushBack(3);
  l.insert(2, 2);
  l.insert(4, 4);
  ASSERT_EQ(l.size(), 4);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(l[i], i);
  l.erase(1);
  EXPECT_EQ(l[1], 2);
  EXPECT_THROW(l.erase(4), out_of_range);
  // Three elements remain, so 4 would still be a valid place to insert and 5 is the first that is
  // not.
  EXPECT_THROW(l.insert(5, 0), out_of_range);
  EXPECT_THROW(l.popBack(4), out_of_range);
}

/*
 * Checks a QR factorization class against hand-computed values and against the matrix it is meant
 * to factor. A fresh factorization keeps Householder reflectors in Q() until computeQ() or a
 * column append replaces them with an explicit orthogonal matrix, so tests that read Q() depend on
 * which form is current. The update tests apply the same column edits to a plain matrix and to the
 * factorization, then measure how far Q·R is from that matrix and QᵀQ from the identity. Matrix
 * and vector indices start at 1, while the std::vector tables start at 0.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/Qr.h"

using namespace Tolvar;
using Testing::messageOf;

namespace
{
Matrix column(std::vector<double> const& values)
{
  Matrix A(static_cast<int32_t>(values.size()), 1);
  for (size_t i = 0; i < values.size(); ++i) A(static_cast<int32_t>(i) + 1, 1) = values[i];
  return A;
}

/** Largest |Q·R − A| and |QᵀQ − I| entries, on an explicit copy of the factorization. */
struct Residuals { double reconstruction; double orthogonality; };

// A must have the rows and columns that qr currently represents, since its entries are read over
// qr's own dimensions. With no columns, the reconstruction error stays 0.
Residuals residuals(Qr const& qr, Matrix const& A)
{
  // computeQ() changes the stored form. Working on a copy lets a caller go on updating qr from the
  // form it was in.
  Qr copy = qr;
  copy.computeQ();
  Matrix const& Q = copy.Q();
  UpperTriangularMatrix const& R = copy.R();
  int32_t const m = copy.nbRow(), n = copy.nbColR();
  Residuals res{0., 0.};
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= m; ++i)
    {
      double qr_ij = 0.;
      // R is upper triangular, so column j ends at row j, and a wide matrix has only m rows in R.
      // With m = 3 and j = 5 the sum stops at k = 3.
      for (int32_t k = 1; k <= std::min(j, m); ++k) qr_ij += Q(i, k) * R(k, j);
      res.reconstruction = std::max(res.reconstruction, std::fabs(qr_ij - A(i, j)));
    }
  // Q is checked as a full m × m matrix, including the columns beyond those that R uses.
  for (int32_t j = 1; j <= m; ++j)
    for (int32_t i = 1; i <= m; ++i)
    {
      double dot = 0.;
      for (int32_t r = 1; r <= m; ++r) dot += Q(r, i) * Q(r, j);
      res.orthogonality = std::max(res.orthogonality, std::fabs(dot - (i == j ? 1. : 0.)));
    }
  return res;
}
} // namespace

TEST(Qr, EmptyMatrixGivesTheEmptyState)
{
  // The last two have three columns or three rows, yet the factorization must report 0 for both
  // dimensions.
  for (Matrix const& A : {Matrix(), Matrix(0, 3), Matrix(3, 0)})
  {
    Qr qr(A);
    EXPECT_EQ(qr.nbColR(), 0);
    EXPECT_EQ(qr.nbColQ(), 0);
    EXPECT_EQ(qr.nbRow(), 0);
    EXPECT_TRUE(qr.isQExplicit());
  }
}

TEST(Qr, WorkedOneColumnFactorizations)
{
  struct Case { std::vector<double> a; double r11; double beta; std::vector<double> q; };
  // q lists Q column by column after computeQ.
  std::vector<Case> const cases = {
    {{3., 4.}, 5., -0.4, {0.6, 0.8, 0.8, -0.6}},
    {{-3., 4.}, -5., -0.4, {0.6, -0.8, -0.8, -0.6}},
    {{7.}, 7., 0., {1.}},
    {{0., 0., 0.}, 0., 0., {1., 0., 0., 0., 1., 0., 0., 0., 1.}},
    {{3., 0.}, 3., 0., {1., 0., 0., 1.}},
    // A tail of 1e-9 is reflected like any other, so that Q·R keeps it
    // (β = (a − ν)/ν = −σ/(2ν²) computed without cancellation).
    {{1., 1e-9}, 1., -5e-19, {1., 1e-9, 1e-9, -1.}},
  };
  for (Case const& c : cases)
  {
    // For {3, 4}, ν = 5 and β = (3 − 5)/5 = −0.4. With v = (1, −2), I + β·v·vᵀ gives 1 − 0.4 =
    // 0.6, 0.8 off the diagonal and 1 − 1.6 = −0.6.
    Qr qr(column(c.a));
    EXPECT_DOUBLE_EQ(qr.R()(1, 1), c.r11);
    // Until computeQ() runs, the diagonal of Q() holds β, so this must be read before the call
    // below overwrites it.
    EXPECT_DOUBLE_EQ(qr.Q()(1, 1), c.beta);
    EXPECT_FALSE(qr.isQExplicit());
    qr.computeQ();
    int32_t const m = static_cast<int32_t>(c.a.size());
    for (int32_t j = 1; j <= m; ++j)
      for (int32_t i = 1; i <= m; ++i)
        EXPECT_NEAR(qr.Q()(i, j), c.q[(j - 1) * m + (i - 1)], 1e-15) << "a[0]=" << c.a[0];
  }
  // Below the diagonal sits the reflector's tail, with its leading 1 implied: 4/(3 − 5) = −2, and
  // 4/(−3 + 5) = 2 when ν takes the sign of −3.
  EXPECT_DOUBLE_EQ(Qr(column({3., 4.})).Q()(2, 1), -2.);
  EXPECT_DOUBLE_EQ(Qr(column({-3., 4.})).Q()(2, 1), 2.);
}

TEST(Qr, GivensTable)
{
  struct Case { double x, y, c, s, r; };
  double const h = 1. / std::sqrt(2.);
  // With y = 0 the rotation is the identity and r keeps the sign of x, so (−3, 0) gives −3.
  // Otherwise r is the positive length, and the signs go to c = x/r and s = y/r.
  std::vector<Case> const cases = {
    {3, 0, 1, 0, 3},     {-3, 0, 1, 0, -3},    {3, 4, 0.6, 0.8, 5},  {-3, 4, -0.6, 0.8, 5},
    {3, -4, 0.6, -0.8, 5}, {4, 3, 0.8, 0.6, 5}, {-4, 3, -0.8, 0.6, 5}, {2, 2, h, h, 2 * std::sqrt(2.)},
    {0, -5, 0, -1, 5},
  };
  for (Case const& t : cases)
  {
    double c, s;
    double const r = Qr::givens(t.x, t.y, c, s);
    EXPECT_NEAR(r, t.r, 1e-15) << t.x << "," << t.y;
    EXPECT_NEAR(c, t.c, 1e-15) << t.x << "," << t.y;
    EXPECT_NEAR(s, t.s, 1e-15) << t.x << "," << t.y;
  }
}

TEST(Qr, PushBackOfACopiedColumnHasAZeroDiagonal)
{
  std::mt19937 gen(3);
  Matrix A = Testing::randomMatrix(6, 2, gen);
  Qr qr(A);
  qr.pushBackCol(A.col(1));
  // The copied column lies in the span of the first two, so nothing remains for the third diagonal
  // entry but rounding.
  EXPECT_NEAR(qr.R()(3, 3), 0., 1e-14);
  // With n >= m no rotation is needed and the column stores m entries of Qᵀ·T.
  Matrix W = Testing::randomMatrix(2, 2, gen);
  Qr wide(W);
  Vector t = Testing::randomVector(2, gen);
  wide.pushBackCol(t);
  EXPECT_EQ(wide.R().colSize(3), 2);
}

TEST(Qr, PopBackAfterConstructionKeepsHouseholderForm)
{
  std::mt19937 gen(5);
  Matrix A = Testing::randomMatrix(5, 3, gen);
  Qr qr(A);
  // Removing the last column leaves the reflectors usable, whereas the append below needs an
  // explicit Q.
  qr.popBackCols(1);
  EXPECT_FALSE(qr.isQExplicit());
  Matrix B = A;
  B.popBackCols(1);
  Vector t = Testing::randomVector(5, gen);
  qr.pushBackCol(t);
  EXPECT_TRUE(qr.isQExplicit());
  B.pushBackCols(1);
  for (int32_t i = 1; i <= 5; ++i) B(i, 3) = t[i];
  Residuals const res = residuals(qr, B);
  EXPECT_LT(res.reconstruction, 1e-12);
  EXPECT_LT(res.orthogonality, 1e-12);
}

TEST(Qr, ErrorsCarryTheirMessagesAndChangeNothing)
{
  std::mt19937 gen(7);
  Matrix A = Testing::randomMatrix(4, 3, gen);
  Qr qr(A);
  Qr const before = qr;
  Vector wrong(5);
  EXPECT_EQ(messageOf([&] { qr.pushBackCol(wrong); }),
            "Error in Qr::pushBackCol()\nWhat: T.range() != Q_.rows()");
  EXPECT_EQ(messageOf([&] { qr.eraseCol(0); }), "Error in Qr::eraseCol(0)\nWhat: pos<R_.firstIdxCols()");
  EXPECT_EQ(messageOf([&] { qr.eraseCol(4); }), "Error in Qr::eraseCol(4)\nWhat: pos<R_.lastIdxCols()<pos");
  EXPECT_EQ(messageOf([&] { qr.insertCol(A.col(1), 0); }),
            "Error in Qr::insertCol(0)\nWhat: pos<R_.firstIdxCols()");
  // A.col(1) has the right length, so only the position can fail. Inserting just past the last of
  // three columns is refused; appending goes through pushBackCol.
  EXPECT_EQ(messageOf([&] { qr.insertCol(A.col(1), 4); }),
            "Error in Qr::insertCol(4)\nWhat: pos<R_.lastIdxCols()<pos");
  EXPECT_EQ(messageOf([&] { qr.insertCol(wrong, 2); }),
            "Error in Qr::insertCol(2)\nWhat: T.range() != Q_.rows()");
  EXPECT_THROW(qr.pushBackCol(wrong), runtime_error);
  EXPECT_THROW(qr.eraseCol(0), out_of_range);
  EXPECT_THROW(qr.popBackCols(4), out_of_range);
  Vector shifted(IndexRange(0, 4));
  EXPECT_THROW(qr.pushBackCol(shifted), runtime_error);
  // Still the untouched Householder form of A.
  EXPECT_FALSE(qr.isQExplicit());
  EXPECT_EQ(qr.nbColR(), 3);
  // Exact equality is intended: a rejected call must not even introduce rounding into R.
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t i = 1; i <= j; ++i) EXPECT_EQ(qr.R()(i, j), before.R()(i, j));
}

struct Shape { char const* name; int32_t m; int32_t n; };

class QrUpdates : public ::testing::TestWithParam<Shape> {};

TEST_P(QrUpdates, RandomUpdateSequencesKeepTheFactorizationExact)
{
  Shape const sh = GetParam();
  // The seed depends on the shape, so each shape replays its own fixed sequence: 8 × 3 gives 11 +
  // 248 + 3 = 262.
  std::mt19937 gen(11 + sh.m * 31 + sh.n);
  for (int trial = 0; trial < 20; ++trial)
  {
    Matrix A = Testing::randomMatrix(sh.m, sh.n, gen);
    Qr qr(A);
    double const scale = 1. + A.nbRow();
    for (int op = 0; op < 25; ++op)
    {
      int32_t const n = A.nbCol();
      int const kind = std::uniform_int_distribution<int>(0, 3)(gen);
      // An empty matrix has no column to erase, insert before or pop, and the position range 1..n
      // would be invalid, so an append is forced.
      if (kind == 0 || n == 0)
      {
        Vector t = Testing::randomVector(sh.m, gen);
        qr.pushBackCol(t);
        A.pushBackCols(1);
        A.col(A.nbCol()).copyFrom(t);
      }
      else if (kind == 1)
      {
        int32_t const pos = std::uniform_int_distribution<int32_t>(1, n)(gen);
        qr.eraseCol(pos);
        A.eraseCols(pos);
      }
      else if (kind == 2)
      {
        int32_t const pos = std::uniform_int_distribution<int32_t>(1, n)(gen);
        Vector t = Testing::randomVector(sh.m, gen);
        qr.insertCol(t, pos);
        A.insertCols(pos);
        A.col(pos).copyFrom(t);
      }
      else
      {
        qr.popBackCols(1);
        A.popBackCols(1);
      }
      // This must stop the test on a mismatch, because residuals() indexes A by the column count
      // of qr.
      ASSERT_EQ(qr.nbColR(), A.nbCol());
      Residuals const res = residuals(qr, A);
      ASSERT_LT(res.reconstruction, 1e-12 * scale) << "trial " << trial << " op " << op;
      ASSERT_LT(res.orthogonality, 1e-12 * scale) << "trial " << trial << " op " << op;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, QrUpdates,
                         ::testing::Values(Shape{"Tall", 8, 3}, Shape{"Square", 5, 5}, Shape{"Wide", 3, 6},
                                           Shape{"OneRow", 1, 2}, Shape{"OneColumn", 6, 1}),
                         [](::testing::TestParamInfo<Shape> const& info) { return std::string(info.param.name); });

TEST(Qr, ColumnsWithSmallTailsKeepTheFactorizationExact)
{
  // Upper-triangular columns (as a compressed design has) whose entries
  // below the first are 1e-6 .. 1e-12 of it: the reflector must not lose
  // them, or Q·R drifts from the columns by their size.
  for (double t : {1e-6, 1e-9, 1e-12})
  {
    Matrix A(4, 1);
    A(1, 1) = 6.4;
    A(2, 1) = 0.7 * t;
    A(3, 1) = -5.9 * t;
    Qr qr(A);
    Vector b(4);
    b[1] = -1.2; b[2] = 0.76; b[3] = 1.24; b[4] = 5.08;
    qr.pushBackCol(b);
    qr.computeQ();
    for (int32_t j = 1; j <= 2; ++j)
      for (int32_t i = 1; i <= 4; ++i)
      {
        double s = 0.;
        for (int32_t k = 1; k <= j; ++k) s += qr.Q()(i, k) * qr.R()(k, j);
        double const expected = j == 1 ? A(i, 1) : b[i];
        // The bound of 8e-15 is absolute and well under the smallest tail entry, 0.7 · 1e-12 =
        // 7e-13, so a reflector that dropped the tail would fail here.
        EXPECT_NEAR(s, expected, 1e-15 * 8.) << "tail " << t << ", entry " << i << "," << j;
      }
  }
}

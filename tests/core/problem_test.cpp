// What a Problem holds and how its builder makes it: the column choice of
// a normalization, the solver's units, the compression of a tall design,
// the problem of some rows, the rows in the fitted columns' units, the
// intercept and the fitted values; dense and compressed columns alike.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "problem/Problem.h"
#include "problem/ProblemBuilder.h"

using namespace Tolvar;
using Testing::builderOf;
using Testing::compress;

namespace
{
/** n × p, column 3 constant, column 2 zero, the others of scales 1e-3..1e3. */
Matrix mixedColumns(int32_t n, int32_t p, std::mt19937& gen)
{
  Matrix X = Testing::randomMatrix(n, p, gen);
  for (int32_t j = 1; j <= p; ++j) X.col(j).scale(std::pow(10., (j % 7) - 3));
  for (int32_t i = 1; i <= n; ++i) { X(i, 3) = 4.25; X(i, 2) = 0.; }
  return X;
}

double centredNorm(Matrix const& X, int32_t j, std::vector<int32_t> const& rows)
{
  double mean = 0.;
  for (int32_t r : rows) mean += X(r + 1, j);
  mean /= static_cast<double>(rows.size());
  double ss = 0.;
  for (int32_t r : rows) ss += (X(r + 1, j) - mean) * (X(r + 1, j) - mean);
  return std::sqrt(ss);
}

std::vector<int32_t> allRows(int32_t n)
{
  std::vector<int32_t> rows;
  for (int32_t i = 0; i < n; ++i) rows.push_back(i);
  return rows;
}

/** Xᵀv of the problem's design in the fitted columns' units. */
Vector correlationsOf(Problem const& pb, Vector const& v)
{
  Vector c;
  pb.design().transposedProduct(v, c);
  c.scale(pb.scaleX() * pb.scaleY());
  return c;
}

/** The Gram matrix of the design, in the fitted columns' units. */
Matrix gramOf(Problem const& pb)
{
  int32_t const p = pb.nbVar(), m = pb.design().nbRow();
  Matrix G(p, p);
  Vector col(m), out;
  for (int32_t k = 1; k <= p; ++k)
  {
    pb.design().copyColumn(k, col);
    pb.design().transposedProduct(col, out);
    for (int32_t j = 1; j <= p; ++j) G(j, k) = out[j] * pb.scaleX() * pb.scaleX();
  }
  return G;
}
} // namespace

TEST(ProblemBuilder, NormalizationDividesByCentredNormsAndLeavesConstantColumnsOut)
{
  std::mt19937 gen(1);
  Matrix const X = mixedColumns(20, 8, gen);
  Vector const y = Testing::randomVector(20, gen);
  for (bool sparse : {false, true})
  {
    ProblemBuilder b = sparse ? builderOf(compress(X), y) : builderOf(X, y);
    Problem const pb = b.normalize(true).build();
    ColumnChoice const& c = pb.columnChoice();
    EXPECT_EQ(c.constant, (std::vector<int32_t>{2, 3})) << sparse;
    EXPECT_EQ(c.columnOf, (std::vector<int32_t>{1, 4, 5, 6, 7, 8})) << sparse;
    ASSERT_EQ(pb.nbVar(), 6);
    for (int32_t j = 1; j <= 8; ++j)
    {
      double const expected = j == 2 || j == 3 ? 0. : centredNorm(X, j, allRows(20));
      EXPECT_NEAR(c.scales[static_cast<size_t>(j - 1)], expected, 1e-14 * expected) << sparse << " column " << j;
      EXPECT_NEAR(c.means[static_cast<size_t>(j - 1)], X.col(j).sum() / 20., 1e-13 * std::fabs(X(1, j)) + 1e-300);
    }
    // Every fitted column has unit centred norm.
    for (int32_t k = 1; k <= 6; ++k)
      EXPECT_NEAR(pb.centredColNorms()[k] * pb.scaleX(), 1., 1e-14) << sparse << " fitted column " << k;
    // Without normalization every column is fitted, divisor 1.
    Problem const plain = (sparse ? builderOf(compress(X), y) : builderOf(X, y)).build();
    EXPECT_EQ(plain.nbVar(), 8);
    EXPECT_TRUE(plain.columnChoice().constant.empty());
    for (double s : plain.columnChoice().scales) EXPECT_EQ(s, 1.);
  }
}

TEST(ProblemBuilder, SolverUnitsArePowersOfTwoAndTheResponseIsCentred)
{
  std::mt19937 gen(2);
  Matrix X = Testing::randomMatrix(6, 9, gen);
  for (int32_t j = 1; j <= 9; ++j) X.col(j).scale(1e-100);
  Vector y = Testing::randomVector(6, gen);
  y.scale(1e150);
  Problem const pb = builderOf(X, y).build();
  EXPECT_EQ(pb.scaleX(), std::ldexp(1., std::ilogb(pb.scaleX())));
  EXPECT_EQ(pb.scaleY(), std::ldexp(1., std::ilogb(pb.scaleY())));
  EXPECT_NEAR(pb.scaleY(), y.norm(), y.norm());
  EXPECT_EQ(pb.rankBound(), 5);
  EXPECT_EQ(pb.outsideRss(), 0.);
  double sum = 0., largest = 0.;
  for (int32_t i = 1; i <= 6; ++i) sum += pb.response()[i];
  EXPECT_NEAR(sum, 0., 1e-14);
  for (int32_t j = 1; j <= 9; ++j) largest = std::max(largest, pb.rawColNorms()[j]);
  EXPECT_GE(largest, 1.);
  EXPECT_LT(largest, 2.);
  EXPECT_NEAR(pb.mu(), y.sum() / 6., 1e-14 * std::fabs(y.sum()));
  // The path in the solver's units times scaleY / scaleX: coefficients of
  // order 1e600 cannot be represented, and the path is left as it was.
  Path path(4);
  Vector w(1, 1.);
  path.updateAdd(0.5, w, 1);
  Path scaled = path;
  ASSERT_TRUE(pb.toDataUnits(scaled));
  EXPECT_EQ(scaled.lastStep().coefficients()[1].coefficient, 0.5 * pb.scaleY() / pb.scaleX());
  Matrix tiny(X);
  for (int32_t j = 1; j <= 9; ++j) tiny.col(j).scale(1e-200);
  Vector huge(y);
  huge.scale(1e150);
  Problem const far = builderOf(tiny, huge).build();
  Path unchanged = path;
  EXPECT_FALSE(far.toDataUnits(unchanged));
  EXPECT_EQ(unchanged.lastStep().coefficients()[1].coefficient, 0.5);
}

TEST(ProblemBuilder, ATallDesignIsCompressedWithItsGramMatrixAndResidual)
{
  std::mt19937 gen(3);
  int32_t const n = 200, p = 6;
  Matrix const X = Testing::randomMatrix(n, p, gen);
  Vector const y = Testing::randomVector(n, gen);
  Problem const pb = builderOf(X, y).build();
  ASSERT_EQ(pb.design().nbRow(), p);
  EXPECT_EQ(pb.nbRow(), n);
  EXPECT_EQ(pb.rankBound(), n - 1);
  // The same on the design kept whole: 7 rows, not compressed (n <= p + 1).
  Problem const wide = builderOf(X, y).restrictRows({0, 1, 2, 3, 4, 5, 6}).build();
  EXPECT_EQ(wide.design().nbRow(), 7);
  // Gram matrix, cross products and total sum of squares of the centred data.
  Matrix Xc(X);
  Vector yc(y);
  double my = y.sum() / n;
  for (int32_t i = 1; i <= n; ++i) yc[i] -= my;
  for (int32_t j = 1; j <= p; ++j)
  {
    double const m = Xc.col(j).sum() / n;
    for (int32_t i = 1; i <= n; ++i) Xc(i, j) -= m;
  }
  Matrix const G = gramOf(pb);
  Vector const c = correlationsOf(pb, pb.response());
  for (int32_t j = 1; j <= p; ++j)
  {
    EXPECT_NEAR(c[j], Xc.col(j).dot(yc), 1e-11 * n);
    for (int32_t k = 1; k <= p; ++k) EXPECT_NEAR(G(j, k), Xc.col(j).dot(Xc.col(k)), 1e-11 * n);
  }
  double const rss = (pb.response().dot(pb.response()) + pb.outsideRss()) * pb.scaleY() * pb.scaleY();
  EXPECT_NEAR(rss, yc.dot(yc), 1e-11 * yc.dot(yc));
}

TEST(ProblemBuilder, RestrictedRowsBuildTheProblemOfThoseRows)
{
  std::mt19937 gen(4);
  Matrix const X = mixedColumns(30, 7, gen);
  Vector const y = Testing::randomVector(30, gen);
  std::vector<int32_t> const rows = {1, 2, 5, 8, 9, 13, 17, 21, 22, 29};
  Matrix sub(10, 7);
  Vector ySub(10);
  for (int32_t r = 1; r <= 10; ++r)
  {
    for (int32_t j = 1; j <= 7; ++j) sub(r, j) = X(rows[static_cast<size_t>(r - 1)] + 1, j);
    ySub[r] = y[rows[static_cast<size_t>(r - 1)] + 1];
  }
  for (bool sparse : {false, true})
  {
    ProblemBuilder const all = (sparse ? builderOf(compress(X), y) : builderOf(X, y)).normalize(true);
    ProblemBuilder const direct = (sparse ? builderOf(compress(sub), ySub) : builderOf(sub, ySub)).normalize(true);
    Problem const a = all.restrictRows(rows).build();
    Problem const b = direct.build();
    // The same problem to the bit: its own column choice, design and response.
    EXPECT_EQ(a.columnChoice().scales, b.columnChoice().scales);
    EXPECT_EQ(a.columnChoice().columnOf, b.columnChoice().columnOf);
    EXPECT_EQ(a.mu(), b.mu());
    ASSERT_EQ(a.nbVar(), b.nbVar());
    Vector ca = correlationsOf(a, a.response()), cb = correlationsOf(b, b.response());
    for (int32_t k = 1; k <= a.nbVar(); ++k)
    {
      EXPECT_EQ(ca[k], cb[k]);
      EXPECT_EQ(a.meanX()[k], b.meanX()[k]);
      EXPECT_EQ(a.centredColNorms()[k], b.centredColNorms()[k]);
    }
    // A fixed normalization keeps the divisors of all the rows.
    Problem const fixed = all.withFixedNormalization().restrictRows(rows).build();
    EXPECT_EQ(fixed.columnChoice().scales, all.build().columnChoice().scales);
    EXPECT_NE(fixed.columnChoice().scales, a.columnChoice().scales);
  }
}

TEST(Problem, FittedRowsInterceptAndPredictionsInTheFittedColumnsUnits)
{
  std::mt19937 gen(5);
  Matrix const X = mixedColumns(25, 6, gen);
  Vector const y = Testing::randomVector(25, gen);
  CoefficientList coefs;
  coefs.pushBack(Coefficient{3, 0.7});   // fitted column 3 is column 5 of the data
  coefs.pushBack(Coefficient{1, -2.});
  std::vector<int32_t> const rows = {0, 4, 7, 24};
  std::vector<double> expected;
  for (bool sparse : {false, true})
  {
    Problem const pb = (sparse ? builderOf(compress(X), y) : builderOf(X, y)).normalize(true).build();
    ColumnChoice const& c = pb.columnChoice();
    ASSERT_EQ(c.columnOf[2], 5);
    DataColumns const fitted = pb.fittedRows(rows);
    EXPECT_EQ(fitted.isSparse(), sparse);
    double const intercept = pb.intercept(coefs);
    EXPECT_NEAR(intercept, y.sum() / 25. - 0.7 * pb.meanX()[3] + 2. * pb.meanX()[1], 1e-12);
    Vector pred(4);
    pb.predict(fitted, coefs, pred);
    for (int32_t r = 1; r <= 4; ++r)
    {
      int32_t const i = rows[static_cast<size_t>(r - 1)] + 1;
      double const x5 = X(i, 5) / c.scales[4], x1 = X(i, 1) / c.scales[0];
      EXPECT_NEAR(pred[r], intercept + 0.7 * x5 - 2. * x1, 1e-12 * (1. + std::fabs(pred[r])));
      if (!sparse) expected.push_back(pred[r]);
      else EXPECT_NEAR(pred[r], expected[static_cast<size_t>(r - 1)], 1e-12 * (1. + std::fabs(pred[r])));
    }
  }
}

TEST(ProblemBuilder, TheFusedTransformIsNeverNormalizedAndMakesCompressedColumnsDense)
{
  std::mt19937 gen(6);
  Matrix const X = mixedColumns(12, 5, gen);
  Vector const y = Testing::randomVector(12, gen);
  Matrix sums(X);
  ProblemBuilder::reverseCumulativeSums(sums);
  for (bool sparse : {false, true})
  {
    Problem const pb = (sparse ? builderOf(compress(X), y) : builderOf(X, y)).normalize(true).fused(true).build();
    EXPECT_EQ(pb.nbVar(), 5);
    EXPECT_FALSE(pb.design().isSparse());
    for (double s : pb.columnChoice().scales) EXPECT_EQ(s, 1.);
    DataColumns const fitted = pb.fittedRows(allRows(12));
    for (int32_t j = 1; j <= 5; ++j)
      for (int32_t i = 1; i <= 12; ++i) EXPECT_EQ(fitted.colData(j)[i - 1], sums(i, j));
  }
}

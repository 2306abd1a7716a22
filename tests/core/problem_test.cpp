// What a Problem holds and how its builder makes it: the column choice of
// a normalization, the solver's units, the compression of a tall design,
// the problem of some rows, the rows in the fitted columns' units, the
// intercept and the fitted values; dense and compressed columns alike.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/Exception.h"
#include "problem/Problem.h"
#include "problem/ProblemBuilder.h"

using namespace Tolvar;
using Testing::builderOf;
using Testing::compress;

namespace
{
double Inf() { return std::numeric_limits<double>::infinity(); }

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
    // The rows' own normalization, not the whole data's.
    EXPECT_NE(all.build().columnChoice().scales, a.columnChoice().scales);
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

namespace
{
/** Coefficients of the data's columns at every breakpoint of a fit, with
 *  the intercepts: the data's units, by the problem's own mapping. */
struct DataPath
{
  std::vector<std::vector<double>> beta;
  std::vector<double> a0;
  std::vector<double> penalty;
};

DataPath dataPath(Testing::Fit& fit, int32_t p)
{
  fit.lars.run();
  DataPath d;
  std::vector<int32_t> cols;
  std::vector<double> vals;
  for (PathStep const& step : fit.lars.path().steps())
  {
    double a0 = 0.;
    fit.problem.dataCoefficients(step.coefficients(), cols, vals, a0);
    std::vector<double> b(static_cast<size_t>(p), 0.);
    for (size_t t = 0; t < cols.size(); ++t) b[static_cast<size_t>(cols[t] - 1)] = vals[t];
    d.beta.push_back(b);
    d.a0.push_back(a0);
  }
  d.penalty = fit.lars.penalty();
  return d;
}

/** Breakpoints whose penalty lies above rounding level (1e-10 of the first). */
size_t resolvedSteps(DataPath const& d)
{
  size_t k = 0;
  while (k < d.penalty.size() && d.penalty[k] > 1e-10 * d.penalty[0]) ++k;
  return k + (k < d.penalty.size() ? 1 : 0);
}

/** The two paths have the same breakpoints (coefficients to `tol` of the
 *  largest), their penalties in the ratio `ratio`; steps at the rounding
 *  level of the penalty, where a path may take one more, are not judged. */
void expectSamePath(DataPath const& a, DataPath const& b, double ratio, double tol, std::string const& what)
{
  ASSERT_EQ(resolvedSteps(a), resolvedSteps(b)) << what;
  double big = 0.;
  for (auto const& s : a.beta)
    for (double v : s) big = std::max(big, std::fabs(v));
  for (size_t k = 0; k < resolvedSteps(a); ++k)
  {
    for (size_t j = 0; j < a.beta[k].size(); ++j)
      EXPECT_NEAR(a.beta[k][j], b.beta[k][j], tol * big) << what << ", step " << k << ", column " << j + 1;
    EXPECT_NEAR(a.a0[k], b.a0[k], tol * (big + std::fabs(a.a0[k]))) << what << ", step " << k;
    EXPECT_NEAR(a.penalty[k] * ratio, b.penalty[k], tol * a.penalty[0] * ratio) << what << ", step " << k;
  }
}
} // namespace

TEST(ProblemBuilder, WholeWeightsFitTheRowsRepeated)
{
  // Weights 0, 1, 2, 3 are the rows left out, kept, doubled, tripled; the
  // weights are rescaled to sum to the rows, so the penalty scales by
  // total weight / rows (its square root on normalized columns, whose
  // divisors scale by the root of the weights).
  std::mt19937 gen(7);
  int32_t const n = 14, p = 9;
  Matrix const X = mixedColumns(n, p, gen);
  Vector const y = Testing::randomVector(n, gen);
  Vector w(n);
  int32_t total = 0;
  for (int32_t i = 1; i <= n; ++i) { w[i] = (i * 5) % 4; total += static_cast<int32_t>(w[i]); }
  Matrix R(total, p);
  Vector yr(total);
  int32_t r = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t c = 0; c < static_cast<int32_t>(w[i]); ++c)
    {
      ++r;
      for (int32_t j = 1; j <= p; ++j) R(r, j) = X(i, j);
      yr[r] = y[i];
    }
  for (bool sparse : {false, true})
    for (bool normalize : {false, true})
      for (bool intercept : {true, false})
      {
        auto weighted = (sparse ? builderOf(compress(X), y) : builderOf(X, y)).normalize(normalize).intercept(intercept);
        weighted.weights(std::make_shared<Vector const>(w));
        auto repeated = (sparse ? builderOf(compress(R), yr) : builderOf(R, yr)).normalize(normalize).intercept(intercept);
        Testing::Fit a(weighted, Testing::larsOptions(200)), b(repeated, Testing::larsOptions(200));
        EXPECT_EQ(a.problem.nbRow(), 11);   // rows of weight 0 take no part
        EXPECT_EQ(a.problem.rankBound(), intercept ? 10 : 11);
        std::string const what = std::string(sparse ? "sparse" : "dense") + (normalize ? ", normalized" : "")
                                 + (intercept ? "" : ", no intercept");
        double const ratio = static_cast<double>(total) / n;
        expectSamePath(dataPath(a, p), dataPath(b, p), normalize ? std::sqrt(ratio) : ratio, 1e-9, what);
      }
}

TEST(ProblemBuilder, PenaltyFactorsDivideTheColumnsAndZeroLeavesAVariableUnpenalized)
{
  std::mt19937 gen(8);
  int32_t const n = 30, p = 7;
  Matrix X = Testing::randomMatrix(n, p, gen);
  Vector y = Testing::randomVector(n, gen);
  for (int32_t i = 1; i <= n; ++i) y[i] += 2. * X(i, 1) - X(i, 4) + 0.5 * X(i, 6);
  // Factors that sum to p are kept as they are: the lasso with factors f is
  // the lasso of the columns x_j / f_j, coefficients divided by f_j.
  std::vector<double> const f = {0.5, 2., 1., 1.5, 1., 0.25, 0.75};
  Matrix Xf(X);
  for (int32_t j = 1; j <= p; ++j) Xf.col(j).scale(1. / f[static_cast<size_t>(j - 1)]);
  for (bool sparse : {false, true})
  {
    auto withFactors = (sparse ? builderOf(compress(X), y) : builderOf(X, y)).penaltyFactors(f);
    Testing::Fit a(withFactors, Testing::larsOptions(200)), b(Xf, y, Testing::larsOptions(200));
    DataPath da = dataPath(a, p), db = dataPath(b, p);
    for (auto& s : db.beta)
      for (int32_t j = 0; j < p; ++j) s[static_cast<size_t>(j)] /= f[static_cast<size_t>(j)];
    expectSamePath(da, db, 1., 1e-10, sparse ? "sparse factors" : "factors");
  }
  // Factors are rescaled to sum to p; ∞ excludes a column (it counts 1).
  std::vector<double> const g = {2., 4., Inf(), 2., 2., 2., 2.};
  ColumnChoice const c = builderOf(X, y).penaltyFactors(g).columnChoice();
  EXPECT_EQ(c.excluded, (std::vector<int32_t>{3}));
  EXPECT_DOUBLE_EQ(c.factors[1], 4. * 7. / 15.);
  // Factor 0: column 1 in the model throughout, least squares given the
  // others, uncorrelated with the residual at every breakpoint; the
  // others' path is the lasso of their parts outside its span.
  std::vector<double> const h = {0., 1., 1., 1., 1., 1., 1.};
  Matrix rest(n, p - 1);
  for (int32_t j = 2; j <= p; ++j) rest.col(j - 1).copyFrom(X.col(j));
  Matrix Xc(X);
  Vector yc(y);
  for (int32_t j = 1; j <= p; ++j) { double const m = Xc.col(j).sum() / n; for (int32_t i = 1; i <= n; ++i) Xc(i, j) -= m; }
  double const my = yc.sum() / n;
  for (int32_t i = 1; i <= n; ++i) yc[i] -= my;
  Vector z = Xc.col(1);
  double const zz = z.dot(z);
  Matrix projected(n, p - 1);
  for (int32_t j = 2; j <= p; ++j)
  {
    Vector col = Xc.col(j);
    double const t = z.dot(col) / zz;
    for (int32_t i = 1; i <= n; ++i) projected(i, j - 1) = col[i] - t * z[i];
  }
  Vector yp(yc);
  double const ty = z.dot(yc) / zz;
  for (int32_t i = 1; i <= n; ++i) yp[i] -= ty * z[i];
  for (bool sparse : {false, true})
  {
    auto unpenalized = (sparse ? builderOf(compress(X), y) : builderOf(X, y)).penaltyFactors(h);
    Testing::Fit a(unpenalized, Testing::larsOptions(200));
    EXPECT_EQ(a.problem.rankBound(), n - 2);
    DataPath const da = dataPath(a, p);
    Testing::Fit b(projected, yp, Testing::larsOptions(200));
    DataPath const db = dataPath(b, p - 1);
    ASSERT_EQ(da.beta.size(), db.beta.size());
    for (size_t k = 0; k < da.beta.size(); ++k)
    {
      std::vector<double> const& bk = da.beta[k];
      for (int32_t j = 2; j <= p; ++j)
        EXPECT_NEAR(bk[static_cast<size_t>(j - 1)], db.beta[k][static_cast<size_t>(j - 2)], 1e-10);
      // residual of the whole model, and its correlation with column 1
      Vector r(y);
      for (int32_t i = 1; i <= n; ++i)
      {
        r[i] -= da.a0[k];
        for (int32_t j = 1; j <= p; ++j) r[i] -= X(i, j) * bk[static_cast<size_t>(j - 1)];
      }
      EXPECT_NEAR(r.sum(), 0., 1e-10 * n);
      EXPECT_NEAR(X.col(1).dot(r), 0., 1e-10 * n) << "step " << k;
      EXPECT_NE(bk[0], 0.);
    }
  }
}

TEST(ProblemBuilder, WithoutInterceptOnCentredDataThePathIsTheCentredOne)
{
  std::mt19937 gen(9);
  int32_t const n = 12, p = 20;
  Matrix X = Testing::randomMatrix(n, p, gen);
  Vector y = Testing::randomVector(n, gen);
  for (int32_t j = 1; j <= p; ++j) { double const m = X.col(j).sum() / n; for (int32_t i = 1; i <= n; ++i) X(i, j) -= m; }
  double const my = y.sum() / n;
  for (int32_t i = 1; i <= n; ++i) y[i] -= my;
  Testing::Fit with(X, y, Testing::larsOptions(200));
  Testing::Fit without(builderOf(X, y).intercept(false), Testing::larsOptions(200));
  EXPECT_EQ(without.problem.rankBound(), n);
  EXPECT_EQ(without.problem.mu(), 0.);
  with.lars.run();
  without.lars.run();
  // The centred data lie in the complement of the ones: n − 1 variables at most either way.
  Path const& a = with.lars.path();
  Path const& b = without.lars.path();
  size_t const S = std::min(a.steps().size(), b.steps().size());
  ASSERT_GT(S, 5u);
  for (size_t k = 0; k < S; ++k) EXPECT_NEAR(a.steps()[k].l1norm(), b.steps()[k].l1norm(), 1e-9 * (1. + a.steps()[k].l1norm()));
  // Without intercept on raw data the fit can use every row: n variables.
  Matrix Xr = Testing::randomMatrix(n, p, gen);
  Testing::Fit raw(builderOf(Xr, y).intercept(false), Testing::larsOptions(400));
  raw.lars.run();
  EXPECT_EQ(raw.lars.nbActive(), n);
}

TEST(ProblemBuilder, TallRowsWithAValueThatIsNotFiniteAreAnError)
{
  // The reduction of tall rows is the only pass over their values: a NaN or
  // an infinity anywhere, even in a column the fit leaves out, is an error.
  std::mt19937 gen(12);
  int32_t const n = 80, p = 4;
  for (double bad : {std::nan(""), Inf(), -Inf()})
    for (std::vector<double> const& f : {std::vector<double>{}, std::vector<double>{1., 1., Inf(), 1.},
                                         std::vector<double>{1., 1., 0., 1.}})
    {
      Matrix X = Testing::randomMatrix(n, p, gen);
      Vector y = Testing::randomVector(n, gen);
      X(31, 3) = bad;
      ProblemBuilder b = builderOf(X, y).normalize(true);
      if (!f.empty()) b.penaltyFactors(f);
      EXPECT_THROW(b.build(), Exception);
    }
  // Finite values whose squares overflow are no error.
  Matrix X = Testing::randomMatrix(n, p, gen);
  Vector y = Testing::randomVector(n, gen);
  for (int32_t i = 1; i <= n; ++i) X(i, 2) *= 1e200;
  EXPECT_NO_THROW(builderOf(X, y).build());
}

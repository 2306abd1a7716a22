#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TestHelpers.h"
#include "linalg/TallCompression.h"
#include "solver/Lars.h"

using namespace Tolvar;
using Testing::messageOf;

namespace
{
/** Rounding allowance of the identities: a few hundred ulp of the scale of
 *  the entries compared (products of column norms). */
double const kIdentityTol = 1e-12;

void centre(Matrix& X)
{
  for (int32_t j = 1; j <= X.nbCol(); ++j)
  {
    double mean = 0.;
    for (int32_t i = 1; i <= X.nbRow(); ++i) mean += X(i, j);
    mean /= X.nbRow();
    for (int32_t i = 1; i <= X.nbRow(); ++i) X(i, j) -= mean;
  }
}

void centre(Vector& y)
{
  double const mean = y.sum() / y.size();
  for (int32_t i = 1; i <= y.size(); ++i) y[i] -= mean;
}

struct Data { Matrix X; Vector y; };

Data centredData(int32_t n, int32_t p, unsigned seed)
{
  std::mt19937 gen(seed);
  Data d{Testing::randomMatrix(n, p, gen), Testing::randomVector(n, gen)};
  // A response with signal in the first columns, so that z carries weight.
  for (int32_t j = 1; j <= std::min(p, 3); ++j) d.y.axpy(1.5 / j, d.X.col(j));
  centre(d.X);
  centre(d.y);
  return d;
}

double colDot(Matrix const& A, int32_t i, Matrix const& B, int32_t j)
{
  double s = 0.;
  for (int32_t r = 1; r <= A.nbRow(); ++r) s += A(r, i) * B(r, j);
  return s;
}

/** Largest |RᵀR − XᵀX|_ij / (‖x_i‖‖x_j‖) and |Rᵀz − Xᵀy|_j / (‖x_j‖‖y‖), with
 *  columns of zero norm compared absolutely. */
struct Identities { double gram; double cross; };

Identities identities(TallCompression const& c, Matrix const& X, Vector const& y)
{
  Identities e{0., 0.};
  int32_t const p = X.nbCol();
  Matrix const& R = c.R();
  std::vector<double> norms(p + 1);
  for (int32_t j = 1; j <= p; ++j) norms[j] = std::sqrt(colDot(X, j, X, j));
  double const yNorm = y.norm();
  for (int32_t j = 1; j <= p; ++j)
  {
    for (int32_t i = 1; i <= p; ++i)
    {
      double const scale = std::max(norms[i] * norms[j], 1e-300);
      e.gram = std::max(e.gram, std::fabs(colDot(R, i, R, j) - colDot(X, i, X, j)) / scale);
    }
    double rz = 0., xy = 0.;
    for (int32_t r = 1; r <= p; ++r) rz += R(r, j) * c.z()[r];
    for (int32_t r = 1; r <= X.nbRow(); ++r) xy += X(r, j) * y[r];
    e.cross = std::max(e.cross, std::fabs(rz - xy) / std::max(norms[j] * yNorm, 1e-300));
  }
  return e;
}

/** ‖y − Xβ‖² summed over the rows of X. */
double rss(Matrix const& X, Vector const& y, Vector const& beta)
{
  double s = 0.;
  for (int32_t i = 1; i <= X.nbRow(); ++i)
  {
    double r = y[i];
    for (int32_t j = 1; j <= X.nbCol(); ++j) r -= X(i, j) * beta[j];
    s += r * r;
  }
  return s;
}

/** Least-squares RSS by the normal equations, XᵀXβ = Xᵀy by Cholesky: an
 *  independent route for a well-conditioned X of full column rank. */
double leastSquaresRss(Matrix const& X, Vector const& y)
{
  int32_t const p = X.nbCol();
  Matrix L(p, p);
  Vector b(p);
  for (int32_t j = 1; j <= p; ++j)
  {
    for (int32_t r = 1; r <= X.nbRow(); ++r) b[j] += X(r, j) * y[r];
    for (int32_t i = j; i <= p; ++i)
    {
      double s = colDot(X, i, X, j);
      for (int32_t k = 1; k < j; ++k) s -= L(i, k) * L(j, k);
      L(i, j) = i == j ? std::sqrt(s) : s / L(j, j);
    }
  }
  Vector beta(p);
  for (int32_t i = 1; i <= p; ++i)
  {
    double s = b[i];
    for (int32_t k = 1; k < i; ++k) s -= L(i, k) * beta[k];
    beta[i] = s / L(i, i);
  }
  for (int32_t i = p; i >= 1; --i)
  {
    double s = beta[i];
    for (int32_t k = i + 1; k <= p; ++k) s -= L(k, i) * beta[k];
    beta[i] = s / L(i, i);
  }
  return rss(X, y, beta);
}

Matrix dropColumns(Matrix const& X, std::vector<int32_t> const& drop)
{
  Matrix kept(X);
  for (auto it = drop.rbegin(); it != drop.rend(); ++it) kept.eraseCols(*it);
  return kept;
}

TallCompression::Options options(int32_t nbThread, int32_t blockRows = 0)
{
  TallCompression::Options o;
  o.nbThread = nbThread;
  o.blockRows = blockRows;
  return o;
}
} // namespace

/** One shape of the random designs, and how the rows are cut. */
struct TallShape
{
  std::string name;
  int32_t n, p, blockRows, nbThread;
};

class TallCompressionShapes : public testing::TestWithParam<TallShape> {};

TEST_P(TallCompressionShapes, KeepsTheGramMatrixTheCrossProductsAndEveryRss)
{
  TallShape const s = GetParam();
  Data d = centredData(s.n, s.p, 7u + static_cast<unsigned>(s.n * 31 + s.p));
  TallCompression c(Matrix(d.X), d.y, options(s.nbThread, s.blockRows));
  ASSERT_EQ(c.R().nbRow(), s.p);
  ASSERT_EQ(c.R().nbCol(), s.p);
  ASSERT_EQ(c.z().size(), s.p);
  EXPECT_EQ(c.nbRow(), s.n);
  for (int32_t j = 1; j <= s.p; ++j)
    for (int32_t i = j + 1; i <= s.p; ++i) EXPECT_EQ(c.R()(i, j), 0.) << i << "," << j;

  Identities const e = identities(c, d.X, d.y);
  EXPECT_LE(e.gram, kIdentityTol);
  EXPECT_LE(e.cross, kIdentityTol);

  // Any coefficient vector: its RSS on the data is its RSS on (R, z) plus
  // the part of y outside the column space.
  std::mt19937 gen(3);
  for (int trial = 0; trial < 3; ++trial)
  {
    Vector beta = Testing::randomVector(s.p, gen);
    if (trial == 0) beta.fill(0.);
    double const full = rss(d.X, d.y, beta);
    double const compressed = rss(c.R(), c.z(), beta) + c.outsideRss();
    EXPECT_NEAR(compressed, full, kIdentityTol * full) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, TallCompressionShapes,
    testing::Values(TallShape{"Small", 30, 4, 0, 1}, TallShape{"Square", 6, 6, 0, 1},
                    TallShape{"OneRowMore", 9, 8, 0, 1}, TallShape{"TwoRowsMore", 10, 8, 0, 1},
                    TallShape{"OneColumn", 50, 1, 0, 1},
                    TallShape{"SevenBlocksOddTree", 103, 5, 14, 1},
                    TallShape{"BlocksOfExactlyP", 40, 5, 5, 1},
                    TallShape{"BlocksOnThreads", 1000, 12, 40, 4},
                    TallShape{"ManyColumns", 600, 60, 0, 1},
                    TallShape{"Huge200000x5", 200000, 5, 0, 1},
                    TallShape{"Huge200000x5OnThreads", 200000, 5, 0, 6}),
    [](testing::TestParamInfo<TallShape> const& info) { return info.param.name; });

TEST(TallCompression, OutsideRssIsTheLeastSquaresRss)
{
  for (int32_t blockRows : {0, 23})
  {
    Data d = centredData(500, 8, 11u);
    double const expected = leastSquaresRss(d.X, d.y);
    TallCompression c(Matrix(d.X), d.y, options(1, blockRows));
    EXPECT_NEAR(c.outsideRss(), expected, 1e-10 * expected) << "blockRows " << blockRows;
    // The least-squares fit on (R, z) is exact: all of its RSS is outside.
    EXPECT_GT(c.outsideRss(), 0.);
  }
}

TEST(TallCompression, OneRowMoreThanColumnsLeavesNothingOutsideAfterCentring)
{
  // Centred, n = p + 1 rows span the whole centred space, where y lies.
  Data d = centredData(13, 12, 5u);
  TallCompression c(Matrix(d.X), d.y);
  EXPECT_LE(c.outsideRss(), 1e-24 * d.y.dot(d.y));
}

TEST(TallCompression, DuplicateAndConstantColumns)
{
  // Columns 3 = 1 and 6 = 2·4 exactly, 5 constant (zero once centred).
  Data d = centredData(60, 7, 19u);
  for (int32_t i = 1; i <= 60; ++i)
  {
    d.X(i, 3) = d.X(i, 1);
    d.X(i, 6) = 2. * d.X(i, 4);
    d.X(i, 5) = 0.;
  }
  for (int32_t blockRows : {0, 9})
  {
    TallCompression c(Matrix(d.X), d.y, options(2, blockRows));
    Identities const e = identities(c, d.X, d.y);
    EXPECT_LE(e.gram, kIdentityTol) << "blockRows " << blockRows;
    EXPECT_LE(e.cross, kIdentityTol) << "blockRows " << blockRows;
    // Dependent columns leave (near) zero diagonal entries, not NaN.
    double const scale = std::sqrt(colDot(d.X, 1, d.X, 1));
    EXPECT_LE(std::fabs(c.R()(3, 3)), 1e-13 * scale);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(c.R()(i, 5), 0.);
    for (int32_t i = 1; i <= 7; ++i)
      for (int32_t j = 1; j <= 7; ++j) EXPECT_TRUE(std::isfinite(c.R()(i, j)));
    // The column space is that of the independent columns 1, 2, 4, 7. Without
    // pivoting the reflectors of the dependent columns turn arbitrary
    // directions orthogonal to it into rows 3, 5, 6, so part of the
    // least-squares RSS lies in z: the least-squares RSS on (R, z) plus the
    // outside part is the least-squares RSS on (X, y).
    std::vector<int32_t> const dependent = {3, 5, 6};
    double const expected = leastSquaresRss(dropColumns(d.X, dependent), d.y);
    double const compressed = leastSquaresRss(dropColumns(c.R(), dependent), c.z());
    EXPECT_NEAR(compressed + c.outsideRss(), expected, 1e-10 * expected) << "blockRows " << blockRows;
    EXPECT_LE(c.outsideRss(), expected * (1. + 1e-12));
  }
}

TEST(TallCompression, AllColumnsConstantLeaveAllOfYOutside)
{
  Data d = centredData(40, 3, 2u);
  d.X.fill(0.);
  TallCompression c(Matrix(d.X), d.y, options(1, 10));
  for (int32_t j = 1; j <= 3; ++j)
  {
    EXPECT_EQ(c.z()[j], c.z()[j]) << "NaN in z";
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(c.R()(i, j), 0.);
  }
  EXPECT_NEAR(c.outsideRss() + c.z().dot(c.z()), d.y.dot(d.y), 1e-13 * d.y.dot(d.y));
}

TEST(TallCompression, NoColumnsPutsAllOfYOutside)
{
  Data d = centredData(25, 0, 4u);
  TallCompression c(Matrix(25, 0), d.y);
  EXPECT_EQ(c.R().nbRow(), 0);
  EXPECT_EQ(c.z().size(), 0);
  EXPECT_NEAR(c.outsideRss(), d.y.dot(d.y), 1e-14 * d.y.dot(d.y));
}

TEST(TallCompression, ResultsDoNotDependOnTheNumberOfThreads)
{
  Data d = centredData(5000, 10, 23u);
  TallCompression one(Matrix(d.X), d.y, options(1, 300));
  ThreadPool pool(3);
  TallCompression::Options shared = options(1, 300);
  shared.pool = &pool;
  for (TallCompression::Options const& o : {options(7, 300), shared})
  {
    TallCompression many(Matrix(d.X), d.y, o);
    EXPECT_EQ(one.nbBlock(), 16);
    EXPECT_EQ(many.nbBlock(), 16);
    for (int32_t j = 1; j <= 10; ++j)
    {
      EXPECT_EQ(one.z()[j], many.z()[j]);
      for (int32_t i = 1; i <= j; ++i) EXPECT_EQ(one.R()(i, j), many.R()(i, j));
    }
    EXPECT_EQ(one.outsideRss(), many.outsideRss());
  }
}

TEST(TallCompression, WorksInPlaceOnAView)
{
  // A view into a larger matrix: its columns are a leading dimension apart
  // that is not its own row count.
  Data d = centredData(80, 6, 29u);
  Matrix big(100, 9, 7.);
  Matrix view = big.sub(IndexRange(11, 80), IndexRange(3, 6));
  for (int32_t j = 1; j <= 6; ++j)
    for (int32_t i = 1; i <= 80; ++i) view(10 + i, 2 + j) = d.X(i, j);
  TallCompression inPlace(view, d.y, options(1, 20));
  TallCompression copy(Matrix(d.X), d.y, options(1, 20));
  for (int32_t j = 1; j <= 6; ++j)
  {
    EXPECT_EQ(inPlace.z()[j], copy.z()[j]);
    for (int32_t i = 1; i <= j; ++i) EXPECT_EQ(inPlace.R()(i, j), copy.R()(i, j));
  }
  EXPECT_EQ(inPlace.outsideRss(), copy.outsideRss());
  // Rows and columns outside the view are untouched.
  for (int32_t i = 1; i <= 100; ++i) EXPECT_EQ(big(i, 1), 7.);
  for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(big(i, 4), 7.);
  for (int32_t i = 91; i <= 100; ++i) EXPECT_EQ(big(i, 9), 7.);
}

TEST(TallCompression, TakesOverAndFreesAnRvalueDesign)
{
  Data d = centredData(50, 4, 31u);
  Matrix X(d.X);
  TallCompression c(std::move(X), d.y);
  EXPECT_EQ(X.nbRow() * X.nbCol(), 0);
  Matrix R = c.takeR();
  Vector z = c.takeZ();
  EXPECT_EQ(R.nbCol(), 4);
  EXPECT_EQ(z.size(), 4);
}

TEST(TallCompression, InterruptCheckRunsBetweenBlocksAndEndsTheWork)
{
  // On a pool of one (whatever threads the BLAS has) the check runs before
  // every block; on several, the calling thread may take none of the blocks
  // and checks once on entry.
  Data d = centredData(400, 3, 37u);
  int nbCall = 0;
  ThreadPool one(1);
  TallCompression::Options o = options(1, 20);
  o.pool = &one;
  o.interruptCheck = [&nbCall]() { ++nbCall; };
  TallCompression c(Matrix(d.X), d.y, o);
  EXPECT_GE(nbCall, c.nbBlock());

  for (int32_t nbThread : {1, 4})
  {
    TallCompression::Options stop = options(nbThread, 20);
    int calls = 0;
    stop.interruptCheck = [&calls]() {
      if (++calls == 1) throw runtime_error("interrupted");
    };
    EXPECT_EQ(messageOf([&]() { TallCompression(Matrix(d.X), d.y, stop); }), "interrupted")
        << nbThread << " threads";
  }
}

TEST(TallCompression, RejectsShapesItCannotCompress)
{
  Data d = centredData(5, 3, 41u);
  EXPECT_EQ(messageOf([&]() { TallCompression(Matrix(3, 5), Vector(3)); }),
            "Error in TallCompression(3,5)\nWhat: fewer rows than columns");
  EXPECT_EQ(messageOf([&]() { TallCompression(Matrix(d.X), Vector(4)); }),
            "Error in TallCompression()\nWhat: sizes mismatch");
}

TEST(TallCompression, ColumnsOfVeryDifferentScales)
{
  // Householder QR is backward stable column by column, so the identities
  // hold relative to each pair of columns' own norms, whatever their ratio.
  Data d = centredData(300, 5, 43u);
  double const scales[] = {1e-150, 1e-8, 1., 1e8, 1e150};
  for (int32_t j = 1; j <= 5; ++j) d.X.col(j).scale(scales[j - 1]);
  d.y.scale(1e-100);
  for (int32_t blockRows : {0, 25})
  {
    TallCompression c(Matrix(d.X), d.y, options(3, blockRows));
    Identities const e = identities(c, d.X, d.y);
    EXPECT_LE(e.gram, kIdentityTol) << "blockRows " << blockRows;
    EXPECT_LE(e.cross, kIdentityTol) << "blockRows " << blockRows;
    EXPECT_GT(c.outsideRss(), 0.);
    EXPECT_LT(c.outsideRss(), d.y.dot(d.y));
  }
}

namespace
{
/** M = H·R and v = H·z with H the (p + 1) × p Helmert basis (orthonormal
 *  columns orthogonal to the ones vector): M is centred, MᵀM = RᵀR and
 *  Mᵀv = Rᵀz, so the solver, which centres its data, sees in (M, v) the
 *  same second moments as in (X, y), on p + 1 rows. */
Data helmertRows(Matrix const& R, Vector const& z)
{
  int32_t const p = R.nbCol();
  Matrix H(p + 1, p);
  for (int32_t k = 1; k <= p; ++k)
  {
    double const h = 1. / std::sqrt(double(k) * double(k + 1));
    for (int32_t i = 1; i <= k; ++i) H(i, k) = h;
    H(k + 1, k) = -double(k) * h;
  }
  Data d{Matrix(p + 1, p), Vector(p + 1)};
  for (int32_t i = 1; i <= p + 1; ++i)
  {
    for (int32_t j = 1; j <= p; ++j)
      for (int32_t k = 1; k <= j; ++k) d.X(i, j) += H(i, k) * R(k, j);
    for (int32_t k = 1; k <= p; ++k) d.y[i] += H(i, k) * z[k];
  }
  return d;
}

std::vector<double> denseStep(Path const& path, size_t k, int32_t p)
{
  std::vector<double> b(static_cast<size_t>(p), 0.);
  CoefficientList const& c = path.steps()[k].coefficients();
  for (int32_t q = 1; q <= c.size(); ++q) b[static_cast<size_t>(c[q].index - 1)] = c[q].coefficient;
  return b;
}
} // namespace

TEST(TallCompression, TheLassoPathOfTheCompressedDataIsThePathOfTheData)
{
  struct Case { int32_t n, p, blockRows; };
  for (Case const& k : {Case{400, 12, 0}, Case{2000, 30, 90}, Case{150, 40, 0}})
  {
    Data d = centredData(k.n, k.p, 47u + static_cast<unsigned>(k.p));
    TallCompression c(Matrix(d.X), d.y, options(2, k.blockRows));
    Data m = helmertRows(c.R(), c.z());
    Testing::Fit fullFit(d.X, d.y), compressedFit(m.X, m.y);
    Lars& full = fullFit.lars;
    Lars& compressed = compressedFit.lars;
    full.run();
    compressed.run();
    ASSERT_EQ(full.nbStep(), compressed.nbStep()) << "n = " << k.n;
    for (int32_t t = 0; t < full.path().nbTransition(); ++t)
    {
      EXPECT_EQ(full.path().evolution()[t].added, compressed.path().evolution()[t].added);
      EXPECT_EQ(full.path().evolution()[t].dropped, compressed.path().evolution()[t].dropped);
    }
    double big = 0.;
    for (size_t s = 0; s < full.path().steps().size(); ++s)
      for (double b : denseStep(full.path(), s, k.p)) big = std::max(big, std::fabs(b));
    for (size_t s = 0; s < full.path().steps().size(); ++s)
    {
      std::vector<double> const a = denseStep(full.path(), s, k.p);
      std::vector<double> const b = denseStep(compressed.path(), s, k.p);
      for (int32_t j = 0; j < k.p; ++j)
        EXPECT_NEAR(a[static_cast<size_t>(j)], b[static_cast<size_t>(j)], 1e-10 * big)
            << "n = " << k.n << ", step " << s << ", variable " << j + 1;
      // The RSS on the data is the compressed one plus the part outside.
      if (s < full.rss().size() && s < compressed.rss().size())
      {
        EXPECT_NEAR(full.rss()[s], compressed.rss()[s] + c.outsideRss(), 1e-10 * full.rss()[0])
            << "n = " << k.n << ", step " << s;
      }
    }
  }
}

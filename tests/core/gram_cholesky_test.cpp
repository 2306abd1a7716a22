#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/Design.h"
#include "linalg/GramCholesky.h"
#include "linalg/ThinQr.h"
#include "solver/ActiveFactor.h"

using namespace Tolvar;

namespace
{
/** The Cholesky factor of the Gram matrix of `cols`, by the textbook
 *  row-oriented algorithm on the explicit matrix (positive diagonal). */
std::vector<std::vector<double>> freshFactor(std::vector<Vector> const& cols)
{
  size_t const k = cols.size();
  std::vector<std::vector<double>> G(k, std::vector<double>(k)), R(k, std::vector<double>(k, 0.));
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b) G[a][b] = cols[a].dot(cols[b]);
  for (size_t i = 0; i < k; ++i)
  {
    double d = G[i][i];
    for (size_t l = 0; l < i; ++l) d -= R[l][i] * R[l][i];
    R[i][i] = std::sqrt(d);
    for (size_t j = i + 1; j < k; ++j)
    {
      double s = G[i][j];
      for (size_t l = 0; l < i; ++l) s -= R[l][i] * R[l][j];
      R[i][j] = s / R[i][i];
    }
  }
  return R;
}

/** Appends column t of its factor to `chol` from its inner products. */
double push(GramCholesky& chol, std::vector<Vector> const& cols, Vector const& t)
{
  std::vector<double> g(cols.size());
  for (size_t a = 0; a < cols.size(); ++a) g[a] = cols[a].dot(t);
  return chol.pushBackCol(g.data(), t.dot(t));
}

/** R equals the fresh factor up to the signs of its rows (rotations may
 *  leave a diagonal entry negative), relative to the largest column norm. */
void expectFactorOf(GramCholesky const& chol, std::vector<Vector> const& cols, double tol, char const* what)
{
  int32_t const k = static_cast<int32_t>(cols.size());
  ASSERT_EQ(chol.nbCol(), k) << what;
  std::vector<std::vector<double>> const F = freshFactor(cols);
  double scale = 0.;
  for (Vector const& c : cols) scale = std::max(scale, c.norm());
  for (int32_t i = 1; i <= k; ++i)
  {
    double const sign = chol.R()(i, i) < 0. ? -1. : 1.;
    for (int32_t j = i; j <= k; ++j)
      EXPECT_NEAR(sign * chol.R()(i, j), F[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)], tol * scale)
          << what << " entry (" << i << ", " << j << ")";
  }
}

Vector scaledColumn(int32_t n, std::mt19937& gen)
{
  std::uniform_int_distribution<int32_t> power(-3, 3);
  Vector v = Testing::randomVector(n, gen);
  v.scale(std::pow(10., power(gen)));
  return v;
}
} // namespace

TEST(GramCholesky, UpdatesAndDowndatesEqualAFreshFactorization)
{
  // Random appends (columns of scales 1e-3..1e3), erasures anywhere and
  // removals from the end; after each the factor of the columns present.
  std::mt19937 gen(31);
  int32_t const n = 80;
  GramCholesky chol;
  chol.reserve(4);  // fewer than it will hold: appends must grow the storage
  std::vector<Vector> cols;
  for (int32_t op = 0; op < 300; ++op)
  {
    std::uniform_int_distribution<int32_t> kind(0, 9);
    int32_t const what = cols.empty() ? 0 : cols.size() >= 40 ? 7 : kind(gen);
    if (what < 6)
    {
      Vector const t = scaledColumn(n, gen);
      push(chol, cols, t);
      cols.push_back(t);
    }
    else if (what < 9)
    {
      std::uniform_int_distribution<int32_t> at(1, static_cast<int32_t>(cols.size()));
      int32_t const pos = at(gen);
      chol.eraseCol(pos);
      cols.erase(cols.begin() + (pos - 1));
    }
    else
    {
      chol.popBackCols(1);
      cols.pop_back();
    }
    expectFactorOf(chol, cols, 1e-11, "after a random operation");
    if (HasFailure()) return;
  }
}

TEST(GramCholesky, ErasesEveryPositionOfTheFactor)
{
  std::mt19937 gen(5);
  int32_t const n = 30, k = 7;
  for (int32_t pos = 1; pos <= k; ++pos)
  {
    GramCholesky chol;
    std::vector<Vector> cols;
    for (int32_t j = 0; j < k; ++j)
    {
      Vector const t = scaledColumn(n, gen);
      push(chol, cols, t);
      cols.push_back(t);
    }
    chol.eraseCol(pos);
    cols.erase(cols.begin() + (pos - 1));
    expectFactorOf(chol, cols, 1e-13, "one erasure");
  }
  GramCholesky one;
  std::vector<Vector> cols;
  Vector const t = Testing::randomVector(n, gen);
  push(one, cols, t);
  one.eraseCol(1);
  EXPECT_EQ(one.nbCol(), 0);
  EXPECT_FALSE(Testing::messageOf([&]() { one.eraseCol(1); }).empty());
}

TEST(GramCholesky, AppendGivesTheSquaredDistanceToTheSpan)
{
  // t = (combination of the columns) + d·e with e orthogonal to them: the
  // returned s − |r|² is d²|e|², up to rounding of order ulp·|t|².
  std::mt19937 gen(12);
  int32_t const n = 40, k = 6;
  std::vector<Vector> cols;
  GramCholesky chol;
  for (int32_t j = 0; j < k; ++j)
  {
    Vector const t = Testing::randomVector(n, gen);
    push(chol, cols, t);
    cols.push_back(t);
  }
  ThinQr qr(n);
  for (Vector const& c : cols) qr.pushBackCol(c);
  Vector e = Testing::randomVector(n, gen);
  qr.pushBackCol(e);
  for (int32_t i = 1; i <= n; ++i) e[i] = qr.Q()(i, k + 1);  // unit, orthogonal to the columns
  for (double d : {1., 1e-2, 1e-4, 0.})
  {
    Vector t(n);
    t.fill(0.);
    for (int32_t j = 0; j < k; ++j) t.axpy(j - 2.5, cols[static_cast<size_t>(j)]);
    t.axpy(d, e);
    double const s = t.dot(t);
    double const rho2 = push(chol, cols, t);
    EXPECT_NEAR(rho2, d * d, 64. * Testing::eps52 * s) << "distance " << d;
    EXPECT_GE(chol.R()(k + 1, k + 1), 0.);
    chol.popBackCols(1);
  }
}

TEST(GramCholesky, SolvesAreThoseOfTheTriangularFactorAfterUpdates)
{
  // The forward solve reuses the leading entries of the previous one: after
  // an append, an erasure and a changed right-hand side it must still equal
  // a plain substitution with the current R.
  std::mt19937 gen(77);
  int32_t const n = 50;
  GramCholesky chol;
  std::vector<Vector> cols;
  auto check = [&](std::vector<double> const& b, char const* what) {
    int32_t const k = chol.nbCol();
    std::vector<double> z(static_cast<size_t>(k)), ref(static_cast<size_t>(k));
    chol.solveTransposed(b.data(), z.data());
    for (int32_t t = 1; t <= k; ++t)
    {
      double s = b[static_cast<size_t>(t - 1)];
      for (int32_t l = 1; l < t; ++l) s -= chol.R()(l, t) * ref[static_cast<size_t>(l - 1)];
      ref[static_cast<size_t>(t - 1)] = s / chol.R()(t, t);
    }
    for (int32_t t = 0; t < k; ++t) EXPECT_NEAR(z[static_cast<size_t>(t)], ref[static_cast<size_t>(t)], 1e-12 * (1. + std::fabs(ref[static_cast<size_t>(t)]))) << what;
    // back substitution: R x = z gives x
    std::vector<double> x = z;
    chol.solve(x.data());
    for (int32_t t = 1; t <= k; ++t)
    {
      double s = 0.;
      for (int32_t l = t; l <= k; ++l) s += chol.R()(t, l) * x[static_cast<size_t>(l - 1)];
      EXPECT_NEAR(s, z[static_cast<size_t>(t - 1)], 1e-10 * (1. + std::fabs(z[static_cast<size_t>(t - 1)]))) << what;
    }
  };
  std::vector<double> b;
  for (int32_t j = 0; j < 70; ++j)  // more than one block of the back substitution
  {
    Vector const t = Testing::randomVector(n + 40, gen);
    push(chol, cols, t);
    cols.push_back(t);
    b.push_back(j % 3 == 0 ? -1. : 1.);
    check(b, "after an append");
  }
  chol.eraseCol(20);
  cols.erase(cols.begin() + 19);
  b.erase(b.begin() + 19);
  check(b, "after an erasure");
  b[40] = -b[40];
  check(b, "after a changed sign");
  chol.popBackCols(3);
  b.resize(b.size() - 3);
  check(b, "after removals from the end");
}

namespace
{
/** A sparse n × p matrix of about `density` nonzeros, scales 1e-2..1e2. */
Matrix sparseMatrix(int32_t n, int32_t p, double density, std::mt19937& gen)
{
  std::uniform_real_distribution<double> unif;
  std::normal_distribution<double> normal;
  Matrix A(n, p);
  for (int32_t j = 1; j <= p; ++j)
  {
    double const scale = std::pow(10., 4. * unif(gen) - 2.);
    for (int32_t i = 1; i <= n; ++i)
      if (unif(gen) < density) A(i, j) = scale * normal(gen);
    A(1 + (j % n), j) = scale;  // no zero column
  }
  return A;
}
} // namespace

TEST(DesignProducts, ColumnProductsAreTheEntriesOfTheFullProduct)
{
  // For every centring of a sparse design, with and without a projection,
  // and for a dense design: the same value to the bit.
  std::mt19937 gen(3);
  int32_t const n = 40, p = 25;
  Matrix const A = sparseMatrix(n, p, 0.2, gen);
  Vector const v = Testing::randomVector(n, gen);
  Vector c(n);
  for (int32_t i = 1; i <= n; ++i) c[i] = 0.5 + 0.01 * i;
  Matrix basis(n, 1);
  for (int32_t i = 1; i <= n; ++i) basis(i, 1) = (i % 2 ? 1. : -1.) / std::sqrt(static_cast<double>(n));
  std::vector<Design> designs;
  designs.emplace_back(Testing::compress(A));
  designs.emplace_back(Testing::compress(A), c);
  designs.emplace_back(Testing::compress(A), Vector());
  designs.emplace_back(Testing::compress(A));
  designs.back().projectOut(basis);
  designs.emplace_back(Matrix(A));
  List1D<int32_t> columns;
  for (int32_t j : {7, 1, 25, 13, 7}) columns.pushBack(j);
  for (Design const& d : designs)
  {
    Vector all(p);
    d.transposedProduct(v, all);
    std::vector<double> some(static_cast<size_t>(columns.size()));
    d.columnProducts(columns, v, some.data());
    for (int32_t q = 1; q <= columns.size(); ++q) EXPECT_EQ(some[static_cast<size_t>(q - 1)], all[columns[q]]);
  }
}

TEST(ActiveFactor, GramRouteGivesTheThinQrFactorOfASparseDesign)
{
  std::mt19937 gen(21);
  int32_t const n = 60, p = 30;
  Matrix const A = sparseMatrix(n, p, 0.15, gen);
  Design const design(Testing::compress(A));
  ActiveFactor gram(design, n, true), qr(design, n, false);
  gram.reserve(p);
  qr.reserve(p);
  Vector column(n);
  double scale = 0.;
  auto compare = [&](char const* what) {
    ASSERT_TRUE(gram.onGram()) << what;
    ASSERT_EQ(gram.nbCol(), qr.nbCol()) << what;
    for (int32_t i = 1; i <= qr.nbCol(); ++i)
    {
      double const sign = (gram.entryOfR(i, i) < 0.) == (qr.entryOfR(i, i) < 0.) ? 1. : -1.;
      for (int32_t j = i; j <= qr.nbCol(); ++j)
        EXPECT_NEAR(sign * gram.entryOfR(i, j), qr.entryOfR(i, j), 1e-12 * scale) << what << " (" << i << ", " << j << ")";
    }
  };
  for (int32_t j : {4, 9, 1, 30, 17, 22, 8, 12})
  {
    design.copyColumn(j, column);
    scale = std::max(scale, column.norm());
    gram.pushBackCol(column, j);
    qr.pushBackCol(column, j);
    compare("append");
  }
  for (int32_t pos : {3, 1, 6})
  {
    gram.eraseCol(pos);
    qr.eraseCol(pos);
    compare("erasure");
  }
  gram.popBackCols(2);
  qr.popBackCols(2);
  compare("removal from the end");
}

TEST(ActiveFactor, ANearCopyMovesTheFactorToTheThinQrOfTheSameColumns)
{
  // Column 6 is column 2 plus δ times noise: a squared distance of about
  // δ²·|noise|²/|x₂|² of its squared norm. Above the guard the Gram route
  // takes it. Below, its distance comes from its residual, as accurate as
  // the thin QR's; set aside (popBackCols) it leaves the Gram route as it
  // was; kept, the factor becomes the thin QR built from the active columns
  // in order: the QR of those columns to the bit.
  std::mt19937 gen(8);
  int32_t const n = 50, p = 6;
  struct Case { double delta; bool staysOnGram; };
  for (Case const& c : {Case{0.3, true}, Case{1e-3, false}, Case{1e-9, false}, Case{0., false}})
  {
    Matrix A = sparseMatrix(n, p, 0.3, gen);
    std::normal_distribution<double> normal;
    for (int32_t i = 1; i <= n; ++i) A(i, 6) = A(i, 2) + (A(i, 2) != 0. ? c.delta * A(i, 2) * normal(gen) : 0.);
    Design const design(Testing::compress(A));
    ActiveFactor factor(design, n, true);
    ThinQr reference(n);
    Vector column(n);
    for (int32_t j : {1, 2, 3, 4, 5, 6})
    {
      design.copyColumn(j, column);
      factor.pushBackCol(column, j);
      reference.pushBackCol(column);
    }
    ASSERT_EQ(factor.nbCol(), p);
    EXPECT_TRUE(factor.onGram()) << "delta " << c.delta << ": judged before it is kept";
    EXPECT_NEAR(std::fabs(factor.entryOfR(p, p)), std::fabs(reference.R()(p, p)), 1e-14 * column.norm()) << "delta " << c.delta;
    if (c.staysOnGram) continue;
    // set aside: the factor of the first five columns, still the Gram route's
    std::vector<double> before;
    for (int32_t j = 1; j < p; ++j)
      for (int32_t i = 1; i <= j; ++i) before.push_back(factor.entryOfR(i, j));
    factor.popBackCols(1);
    EXPECT_TRUE(factor.onGram());
    size_t e = 0;
    for (int32_t j = 1; j < p; ++j)
      for (int32_t i = 1; i <= j; ++i) EXPECT_EQ(factor.entryOfR(i, j), before[e++]);
    // kept: the thin QR of the six columns
    factor.pushBackCol(column, 6);
    factor.keepLastCol();
    EXPECT_FALSE(factor.onGram()) << "delta " << c.delta;
    for (int32_t j = 1; j <= p; ++j)
      for (int32_t i = 1; i <= j; ++i) EXPECT_EQ(factor.entryOfR(i, j), reference.R()(i, j)) << "delta " << c.delta;
    // and it goes on as a thin QR
    factor.eraseCol(2);
    reference.eraseCol(2);
    for (int32_t j = 1; j < p; ++j)
      for (int32_t i = 1; i <= j; ++i) EXPECT_EQ(factor.entryOfR(i, j), reference.R()(i, j));
  }
}

namespace
{
/** The smallest singular value of the columns scaled to unit norm (from the
 *  eigenvalues of their Gram matrix, by Jacobi rotations). */
double smallestScaledSingularValue(std::vector<Vector> const& cols)
{
  size_t const k = cols.size();
  std::vector<std::vector<double>> G(k, std::vector<double>(k));
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b) G[a][b] = cols[a].dot(cols[b]) / (cols[a].norm() * cols[b].norm());
  for (int sweep = 0; sweep < 50; ++sweep)
    for (size_t p = 0; p < k; ++p)
      for (size_t q = p + 1; q < k; ++q)
      {
        if (std::fabs(G[p][q]) < 1e-300) continue;
        double const theta = 0.5 * std::atan2(2. * G[p][q], G[q][q] - G[p][p]);
        double const c = std::cos(theta), s = std::sin(theta);
        for (size_t i = 0; i < k; ++i)
        {
          double const gp = G[i][p], gq = G[i][q];
          G[i][p] = c * gp - s * gq;
          G[i][q] = s * gp + c * gq;
        }
        for (size_t i = 0; i < k; ++i)
        {
          double const gp = G[p][i], gq = G[q][i];
          G[p][i] = c * gp - s * gq;
          G[q][i] = s * gp + c * gq;
        }
      }
  double m = G[0][0];
  for (size_t i = 1; i < k; ++i) m = std::min(m, G[i][i]);
  return std::sqrt(std::max(m, 0.));
}
} // namespace

TEST(ActiveFactor, ConditionEstimateBoundsTheSmallestSingularValue)
{
  // The estimate is |xᵀR̃| for a unit x: never below the smallest singular
  // value of the unit-norm columns, and close to it (within 1.6 times on
  // this fixture); after appends, erasures and removals from the end alike.
  std::mt19937 gen(41);
  int32_t const n = 40;
  Matrix A = sparseMatrix(n, 15, 0.3, gen);
  // column 12 near the span of columns 2 and 5: a smallest singular value
  // of about 0.2, far below the others'
  Vector const e = Testing::randomVector(n, gen);
  double s2 = 0., s5 = 0.;
  for (int32_t i = 1; i <= n; ++i) { s2 += A(i, 2) * A(i, 2); s5 += A(i, 5) * A(i, 5); }
  for (int32_t i = 1; i <= n; ++i)
    A(i, 12) = A(i, 2) / std::sqrt(s2) + A(i, 5) / std::sqrt(s5) + 0.35 * e[i] / std::sqrt(static_cast<double>(n));
  Design const design(Testing::compress(A), Vector());
  ActiveFactor factor(design, n, true);
  std::vector<Vector> cols;
  Vector column(n);
  auto check = [&](char const* what) {
    double const truth = smallestScaledSingularValue(cols);
    EXPECT_GE(factor.conditionEstimate(), truth * (1. - 1e-10)) << what;
    EXPECT_LE(factor.conditionEstimate(), 2. * truth) << what;
  };
  for (int32_t j = 1; j <= 15; ++j)
  {
    design.copyColumn(j, column);
    factor.pushBackCol(column, j);
    cols.push_back(column);
    ASSERT_TRUE(factor.onGram());
    check("append");
  }
  for (int32_t pos : {4, 1, 9})
  {
    factor.eraseCol(pos);
    cols.erase(cols.begin() + (pos - 1));
    check("erasure");
  }
  factor.popBackCols(2);
  cols.resize(cols.size() - 2);
  check("removal from the end");
}

TEST(ActiveFactor, ACombinationOfActiveColumnsEndsTheGramRoute)
{
  // x = x₁ + x₂ − x₃ + δ·e: at δ = 3% of its norm it passes the entrant's
  // own guard (ρ² ≈ 1e-3 of its squared norm) but the columns together are
  // too ill-conditioned for the Gram route; at 60% it stays.
  std::mt19937 gen(19);
  int32_t const n = 60;
  for (double delta : {0.03, 0.6})
  {
    Matrix A = Testing::randomMatrix(n, 4, gen);
    Vector const e = Testing::randomVector(n, gen);
    double norm = 0.;
    for (int32_t i = 1; i <= n; ++i) norm += std::pow(A(i, 1) + A(i, 2) - A(i, 3), 2);
    for (int32_t i = 1; i <= n; ++i)
      A(i, 4) = A(i, 1) + A(i, 2) - A(i, 3) + delta * std::sqrt(norm / n) * e[i];
    Design const design(Testing::compress(A), Vector());
    ActiveFactor factor(design, n, true);
    Vector column(n);
    for (int32_t j = 1; j <= 4; ++j)
    {
      design.copyColumn(j, column);
      factor.pushBackCol(column, j);
    }
    double const distance = std::fabs(factor.entryOfR(4, 4)) / column.norm();
    EXPECT_EQ(factor.onGram(), delta > 0.1) << "delta " << delta;
    if (delta < 0.1) { EXPECT_GT(distance * distance, ActiveFactor::kGramGuard) << "the entrant's guard alone lets it in"; }
  }
}

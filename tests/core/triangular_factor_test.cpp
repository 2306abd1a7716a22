/*
 * Checks that a triangular factor R, with column means and a weight sum, can stand in for the rows
 * it was reduced from. Random rows are turned into factors by the Gram and QR routes, in blocks,
 * by groups and on several threads, then judged against long double sums or against another route
 * to the same factor. Later tests hand such factors to the lasso solver and to cross-validation,
 * and compare whole paths, products and fold errors with those fitted on the rows themselves. The
 * helpers share one convention: the response is the last column, after the p predictors. Plain
 * arrays count from 0 here, while the library's vectors and matrices count from 1, hence the many
 * shifts by one.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "TestHelpers.h"
#include "linalg/CentredGram.h"
#include "linalg/Kernels.h"
#include "linalg/RowReduction.h"
#include "linalg/StackedQr.h"
#include "linalg/TallCompression.h"
#include "linalg/TriangularFactor.h"
#include "cv/Cvlars.h"
#include "cv/FoldFactors.h"
#include "solver/Lars.h"

using namespace Tolvar;
using Testing::messageOf;
using Route = RowReductionOptions::Route;

namespace
{

/** Data [X, y] with optional weights, stored as R would hold them. */
struct Rows
{
  // Both must be set before at() is used, since n is the column stride. A test that fills x by
  // push_back has to append whole columns in order to match it.
  int32_t n = 0, p = 0;
  std::vector<double> x;  // column-major, n × p
  std::vector<double> y;
  std::vector<double> w;  // empty: no weights

  // The column index is widened to size_t before it is multiplied by n, so the offset is not
  // computed in 32 bits. With n = 100, entry (3, 2) is x[203].
  double& at(int32_t i, int32_t j) { return x[static_cast<size_t>(i) + static_cast<size_t>(j) * n]; }
  double at(int32_t i, int32_t j) const { return x[static_cast<size_t>(i) + static_cast<size_t>(j) * n]; }
  /** Column j (0-based; j = p: the response) of row i. */
  double value(int32_t i, int32_t j) const { return j < p ? at(i, j) : y[static_cast<size_t>(i)]; }
  // Unweighted rows count as weight 1, so scatterOf() needs no separate case for them.
  double weight(int32_t i) const { return w.empty() ? 1. : w[static_cast<size_t>(i)]; }

  // The view only borrows the arrays. It must be taken again after x, y or w is resized, and after
  // weights are added or cleared, because the null pointer that stands for no weights is chosen
  // here.
  RowData view() const
  {
    RowData d;
    d.x = x.data();
    d.ld = n;
    d.nbRow = n;
    d.nbCol = p;
    d.y = y.data();
    d.weights = w.empty() ? nullptr : w.data();
    return d;
  }
  /** Rows [first, last) as a view into the same arrays. */
  RowData view(int32_t first, int32_t last) const
  {
    RowData d = view();
    // Only the start pointers and the row count change. The stride ld stays n, because
    // neighbouring entries of a row are still n apart in the shared array.
    d.x = x.data() + first;
    d.nbRow = last - first;
    d.y = y.data() + first;
    d.weights = w.empty() ? nullptr : w.data() + first;
    return d;
  }
};

/** Random rows: columns of mean `mean` and scales 1..`spread`, a response
 *  with signal in the first columns plus noise of size `noise`. */
Rows randomRows(int32_t n, int32_t p, unsigned seed, double mean = 0., double noise = 1.)
{
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal;
  Rows r;
  r.n = n;
  r.p = p;
  r.x.resize(static_cast<size_t>(n) * p);
  r.y.resize(static_cast<size_t>(n));
  // The standard deviations cycle through 1, 2, 3 by column number. All of x is drawn before the
  // noise of y, so one seed and shape give the same rows on every call.
  for (int32_t j = 0; j < p; ++j)
    for (int32_t i = 0; i < n; ++i) r.at(i, j) = mean + (1. + j % 3) * normal(gen);
  for (int32_t i = 0; i < n; ++i)
  {
    // The response has intercept 3 and coefficients 1, 2, 3, 4 on the first four columns, or on as
    // many as exist. With p = 0 it is just 3 plus noise. Tests that later overwrite or shift
    // columns of x leave y as it was built from the old values.
    double v = noise * normal(gen) + 3.;
    for (int32_t j = 0; j < std::min(p, 4); ++j) v += (j + 1.) * r.at(i, j);
    r.y[static_cast<size_t>(i)] = v;
  }
  return r;
}

/** The weighted centred scatter of [X, y] and the means, summed in long
 *  double: the reference the factors are judged against. */
struct Scatter
{
  std::vector<long double> mean;
  // Kept as a full symmetric square, so (i, j) may be asked for in either order. Index q - 1 is
  // the response.
  std::vector<long double> M;  // (p + 1)², column-major
  long double W = 0.;
  int32_t q = 0;
  long double operator()(int32_t i, int32_t j) const { return M[static_cast<size_t>(i) + static_cast<size_t>(j) * q]; }
};

// Two passes: the first gives the weighted means, the second sums products of deviations from
// them. Centring first avoids the cancellation of subtracting W·mean² from raw sums when the means
// are large. The total weight must be positive, since the means are divided by it.
Scatter scatterOf(Rows const& r)
{
  Scatter s;
  s.q = r.p + 1;
  s.mean.assign(static_cast<size_t>(s.q), 0.L);
  s.M.assign(static_cast<size_t>(s.q) * s.q, 0.L);
  for (int32_t i = 0; i < r.n; ++i)
  {
    s.W += r.weight(i);
    for (int32_t j = 0; j < s.q; ++j) s.mean[static_cast<size_t>(j)] += r.weight(i) * static_cast<long double>(r.value(i, j));
  }
  for (long double& m : s.mean) m /= s.W;
  for (int32_t i = 0; i < r.n; ++i)
    for (int32_t b = 0; b < s.q; ++b)
      for (int32_t a = 0; a <= b; ++a)
        s.M[static_cast<size_t>(a) + static_cast<size_t>(b) * s.q] +=
            r.weight(i) * (r.value(i, a) - s.mean[static_cast<size_t>(a)]) * (r.value(i, b) - s.mean[static_cast<size_t>(b)]);
  // The summation filled only a ≤ b; the lower half is copied from it.
  for (int32_t b = 0; b < s.q; ++b)
    for (int32_t a = 0; a < b; ++a)
      s.M[static_cast<size_t>(b) + static_cast<size_t>(a) * s.q] = s.M[static_cast<size_t>(a) + static_cast<size_t>(b) * s.q];
  return s;
}

/** Largest |RᵀR − M|_ab / √(M_aa·M_bb), and of the means relative to the
 *  columns' spread or size, over the columns and the response. */
double scatterError(TriangularFactor const& f, Scatter const& s)
{
  double e = 0.;
  int32_t const q = s.q;
  for (int32_t b = 1; b <= q; ++b)
  {
    for (int32_t a = 1; a <= b; ++a)
    {
      // Entry (a, b) of RᵀR needs only rows 1..a, since column a of the upper triangle ends at its
      // diagonal and a ≤ b.
      long double rr = 0.L;
      for (int32_t k = 1; k <= a; ++k) rr += static_cast<long double>(f.R()(k, a)) * f.R()(k, b);
      long double const scale = std::sqrt(s(a - 1, a - 1) * s(b - 1, b - 1));
      // A constant column has M_aa = 0. The floor keeps 0/0 out of the maximum and turns any
      // non-negligible error in such a column into a huge one.
      e = std::max(e, static_cast<double>(std::fabs(rr - s(a - 1, b - 1)) / std::max(scale, 1e-300L)));
    }
    // A mean is known to its own rounding at best.
    long double const m = s.mean[static_cast<size_t>(b - 1)];
    // The unit is the larger of the column's standard deviation and its mean. For mean 1e6 and
    // spread 1 an error of 1e-6 in the mean counts as 1e-12; for mean 0 it counts as 1e-6.
    long double const scale = std::max(std::sqrt(s(b - 1, b - 1) / s.W), std::fabs(m));
    e = std::max(e, static_cast<double>(std::fabs(f.means()[b] - m) / std::max(scale, 1e-300L)));
  }
  return e;
}

/** Largest entrywise difference of two factors relative to their columns' norms. */
double factorDifference(TriangularFactor const& a, TriangularFactor const& b)
{
  // The scales come from a alone, so the reference belongs in the first argument. Entries are
  // compared with their signs, which works because both factors have a non-negative diagonal:
  // flipping the sign of a row of R would keep RᵀR but show up here as a large difference.
  double e = 0.;
  int32_t const q = a.nbCol() + 1;
  for (int32_t j = 1; j <= q; ++j)
  {
    double const scale = std::max(std::sqrt(a.centredSquares(j)), 1e-300);
    for (int32_t i = 1; i <= j; ++i) e = std::max(e, std::fabs(a.R()(i, j) - b.R()(i, j)) / scale);
    // The column norm divided by the root of the weight sum is the standard deviation, the natural
    // unit for a shift of the mean.
    e = std::max(e, std::fabs(a.means()[j] - b.means()[j]) / std::max(scale / std::sqrt(a.weightSum()), 1e-300));
  }
  return e;
}

// Tests that need a particular cut of the rows pass blockRows, and those that compare thread
// counts keep it equal between the runs.
RowReductionOptions routeOptions(Route route, int32_t nbThread = 1, int32_t blockRows = 0)
{
  RowReductionOptions o;
  o.route = route;
  o.nbThread = nbThread;
  o.blockRows = blockRows;
  return o;
}

/** Factors of the rows cut at `cuts` (increasing, within 0..n). */
std::vector<TriangularFactor> blockFactors(Rows const& r, std::vector<int32_t> const& cuts)
{
  std::vector<TriangularFactor> out;
  int32_t first = 0;
  // The loop runs one step past the cuts, so the last block ends at n and there is one factor more
  // than there are cuts. Cuts {1, 2} on 10 rows give the blocks [0, 1), [1, 2) and [2, 10).
  for (size_t k = 0; k <= cuts.size(); ++k)
  {
    int32_t const last = k < cuts.size() ? cuts[k] : r.n;
    out.push_back(RowReduction::qr(r.view(first, last), routeOptions(Route::Qr, 1, 7)));
    first = last;
  }
  return out;
}

} // namespace

// ---------------------------------------------------------------------------
// StackedQr

/** One stack [A; B]: A n × n upper triangular, B m × n with its last l rows
 *  upper trapezoidal. */
struct StackShape { std::string name; int n, m, l; };

// The fixture holds no state. It exists so that each shape in the list below runs as a test of its
// own.
class StackedQrShapes : public testing::TestWithParam<StackShape> {};

// An orthogonal reduction of [A; B] to [R; 0] keeps the Gram matrix, so RᵀR must equal AᵀA + BᵀB
// from before the run. That checks the result without a second QR to compare with.
TEST_P(StackedQrShapes, TriangularizesTheStackKeepingItsGramMatrix)
{
  StackShape const s = GetParam();
  std::mt19937 gen(static_cast<unsigned>(s.n * 131 + s.m * 7 + s.l));
  std::normal_distribution<double> normal;
  // The strides exceed the row counts, which leaves three spare rows under A and two under B. They
  // start at zero, and the end of the test checks that they still are.
  int const lda = s.n + 3, ldb = s.m + 2;
  std::vector<double> A(static_cast<size_t>(lda) * s.n, 0.), B(static_cast<size_t>(ldb) * s.n, 0.);
  for (int j = 0; j < s.n; ++j)
  {
    for (int i = 0; i <= j; ++i) A[i + j * lda] = normal(gen);
    for (int i = 0; i < s.m; ++i)
    {
      // For m = 80 and l = 30, rows 0 to 49 give a negative number and are filled in every column.
      // Row 50 gives 0 and is also full; row 55 gives 5 and is zero in columns 0 to 4.
      int const trapezoidRow = i - (s.m - s.l);  // ≥ 0 inside the trapezoid
      B[i + j * ldb] = trapezoidRow <= j ? normal(gen) : 0.;
    }
  }
  // G = AᵀA + BᵀB before.
  std::vector<double> G(static_cast<size_t>(s.n) * s.n, 0.);
  // Must be summed before the run, which works in place on A and B.
  for (int a = 0; a < s.n; ++a)
    for (int b = 0; b < s.n; ++b)
    {
      double g = 0.;
      for (int k = 0; k < s.n; ++k) g += A[k + a * lda] * A[k + b * lda];
      for (int k = 0; k < s.m; ++k) g += B[k + a * ldb] * B[k + b * ldb];
      G[a + b * s.n] = g;
    }
  // Shows afterwards which entries of B were zero on input.
  std::vector<double> const Bbefore = B;
  StackedQr qr;
  qr.run(s.n, A.data(), lda, s.m, B.data(), ldb, s.l);
  double worst = 0.;
  for (int a = 0; a < s.n; ++a)
    for (int b = 0; b < s.n; ++b)
    {
      double r = 0.;
      // Only the triangle of A is read, so the sum stops at the shorter of the two columns.
      // Whether anything was written below it is checked separately.
      for (int k = 0; k <= std::min(a, b); ++k) r += A[k + a * lda] * A[k + b * lda];
      worst = std::max(worst, std::fabs(r - G[a + b * s.n]) / std::sqrt(G[a + a * s.n] * G[b + b * s.n]));
    }
  EXPECT_LE(worst, 1e-13);
  // Below A's diagonal nothing was written, and B's structural zeros stay zero.
  for (int j = 0; j < s.n; ++j)
  {
    // Runs to lda rather than n, so it covers the part below the diagonal and the spare rows
    // together.
    for (int i = j + 1; i < lda; ++i) EXPECT_EQ(A[i + j * lda], 0.) << i << "," << j;
    for (int i = 0; i < s.m; ++i)
    {
      if (Bbefore[i + j * ldb] == 0. && i - (s.m - s.l) > j) { EXPECT_EQ(B[i + j * ldb], 0.) << i << "," << j; }
    }
    for (int i = s.m; i < ldb; ++i) EXPECT_EQ(B[i + j * ldb], 0.);
  }
}

// With l = 0 the lower block is full; with l = m = n it is a second triangle, as when two factors
// are merged. The last argument names the tests, and googletest requires such names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stacks, StackedQrShapes,
    testing::Values(StackShape{"BlockUnderTriangle", 10, 25, 0}, StackShape{"FewRowsUnderWideTriangle", 70, 9, 0},
                    StackShape{"TallBlockManyPanels", 75, 300, 0}, StackShape{"TwoTriangles", 40, 40, 40},
                    StackShape{"TwoTrianglesManyPanels", 97, 97, 97},
                    StackShape{"ShiftRowOverTriangle", 66, 67, 66}, StackShape{"OneByOne", 1, 1, 1},
                    StackShape{"OneColumnManyRows", 1, 50, 0}, StackShape{"Pentagonal", 50, 80, 30}),
    [](testing::TestParamInfo<StackShape> const& info) { return info.param.name; });

TEST(StackedQr, ZeroRowsBelowLeaveTheTriangleAsItIs)
{
  // Column by column, A is [2 1; 0 3]. The comparison is exact, so the run may neither round these
  // entries nor flip the sign of a row when there is nothing below to eliminate.
  std::vector<double> A = {2., 0., 1., 3.}, B(4, 0.);
  StackedQr qr;
  qr.run(2, A.data(), 2, 2, B.data(), 2, 2);
  EXPECT_EQ(A[0], 2.);
  EXPECT_EQ(A[2], 1.);
  EXPECT_EQ(A[3], 3.);
}

// ---------------------------------------------------------------------------
// TriangularFactor

TEST(TriangularFactor, BothRoutesGiveTheScatterOfTheRows)
{
  struct Case { std::string name; int32_t n, p; double mean; bool weights; };
  for (Case const& c : {Case{"centred", 3000, 12, 0., false}, Case{"large means", 3000, 12, 1e6, false},
                        Case{"weighted", 2000, 9, 5., true}, Case{"one column", 500, 1, 0., false},
                        Case{"no columns", 300, 0, 0., false}, Case{"as many rows as columns", 8, 7, 1., false}})
  {
    Rows r = randomRows(c.n, c.p, 11u + static_cast<unsigned>(c.p));
    // The shift comes after y was built, so the predictors get large means while the response
    // keeps its moderate size.
    for (double& v : r.x) v += c.mean;
    if (c.weights)
    {
      std::mt19937 gen(5);
      std::uniform_real_distribution<double> u(0., 3.);
      // Rows 0, 7, 14 and so on get weight 0. They must add nothing to the sums and must also be
      // left out of nbRow(), which is compared with the count of positive weights below.
      for (int32_t i = 0; i < r.n; ++i) r.w.push_back(i % 7 == 0 ? 0. : u(gen));
    }
    Scatter const s = scatterOf(r);
    for (Route route : {Route::Gram, Route::Qr})
    {
      // For n = 8 and p = 7 the centred rows have rank at most 7, while X and y together have 8
      // columns, so the Gram matrix has no positive definite factor. The QR route still has to
      // handle this case.
      if (route == Route::Gram && c.n <= c.p + 1) continue;  // singular once centred
      RowReduction red(r.view(), routeOptions(route, 1, 100));
      TriangularFactor const& f = red.factor();
      EXPECT_LE(scatterError(f, s), 1e-11) << c.name << (route == Route::Gram ? " Gram" : " QR");
      EXPECT_NEAR(f.weightSum(), static_cast<double>(s.W), 1e-12 * static_cast<double>(s.W)) << c.name;
      int64_t positive = 0;
      for (int32_t i = 0; i < r.n; ++i) positive += r.weight(i) > 0.;
      EXPECT_EQ(f.nbRow(), positive) << c.name;
      // A non-negative diagonal is what makes R unique for rows of full rank. The entry by entry
      // comparisons in the other tests rest on it.
      for (int32_t i = 1; i <= c.p + 1; ++i) EXPECT_GE(f.R()(i, i), 0.) << c.name;
    }
  }
}

// The factor gives the weighted residual sum of squares for any intercept and coefficients without
// going back to the rows. The reference sums the rows directly in long double.
TEST(TriangularFactor, ResidualSquaresIsTheWeightedSumOverTheRows)
{
  Rows r = randomRows(400, 5, 3u, 2.);
  for (int32_t i = 0; i < r.n; ++i) r.w.push_back(0.5 + (i % 4));
  TriangularFactor const f = RowReduction::qr(r.view(), routeOptions(Route::Qr, 1, 64));
  std::mt19937 gen(9);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 4; ++trial)
  {
    Vector beta(5);
    // The first trial has intercept and coefficients zero, so the expected value is the plain
    // weighted sum of y², in which the mean of y counts in full. The later trials draw arbitrary
    // values, not a least squares fit, so the terms from the means matter there too.
    for (int32_t j = 1; j <= 5; ++j) beta[j] = trial == 0 ? 0. : normal(gen);
    double const a = trial == 0 ? 0. : normal(gen);
    long double direct = 0.L;
    for (int32_t i = 0; i < r.n; ++i)
    {
      long double e = r.y[static_cast<size_t>(i)] - a;
      for (int32_t j = 0; j < 5; ++j) e -= r.at(i, j) * beta[j + 1];
      direct += r.weight(i) * e * e;
    }
    EXPECT_NEAR(f.residualSquares(a, beta), static_cast<double>(direct), 1e-12 * static_cast<double>(direct));
  }
}

// The factor of all the rows, made in one reduction, is compared with four ways of merging the
// same parts: in order, reversed, shuffled and as a balanced tree. Agreement holds to rounding,
// not to the bit, because each order rounds differently.
TEST(TriangularFactor, MergingInAnyOrderAndTreeShapeGivesTheFactorOfAllRows)
{
  for (bool weighted : {false, true})
  {
    Rows r = randomRows(1200, 8, weighted ? 21u : 22u, 40.);
    if (weighted)
      for (int32_t i = 0; i < r.n; ++i) r.w.push_back(i % 5 == 0 ? 0. : 1. + (i % 3));
    TriangularFactor const whole = RowReduction::qr(r.view(), routeOptions(Route::Qr));
    // Uneven blocks, one of a single row and one of a single zero-weight row.
    std::vector<int32_t> const cuts = {1, 2, 150, 151, 700, 701, 1000};
    // Seven cuts make eight parts. In the weighted run rows 0, 150 and 700 have weight 0 and each
    // is a part by itself, so factors without any weight turn up at the start and in the middle of
    // the merges. Row 1, also alone, has weight 2.
    std::vector<TriangularFactor> const parts = blockFactors(r, cuts);
    int32_t const k = static_cast<int32_t>(parts.size());

    auto leftFold = [&](std::vector<int32_t> const& order) {
      // Starts from a factor of no rows, so the first merge also tests taking over a part whole.
      TriangularFactor f(r.p);
      for (int32_t i : order) f.merge(parts[static_cast<size_t>(i)]);
      return f;
    };
    std::vector<int32_t> order(static_cast<size_t>(k));
    std::iota(order.begin(), order.end(), 0);
    std::vector<TriangularFactor> merged = {leftFold(order)};
    std::reverse(order.begin(), order.end());
    merged.push_back(leftFold(order));
    std::mt19937 gen(4);
    std::shuffle(order.begin(), order.end(), gen);
    merged.push_back(leftFold(order));
    // A balanced tree: pairs, then pairs of pairs.
    std::vector<TriangularFactor> level = parts;
    // The eight parts become four, two and one. Were their number odd, the last of a level would
    // move up unmerged.
    while (level.size() > 1)
    {
      std::vector<TriangularFactor> up;
      for (size_t i = 0; i < level.size(); i += 2)
      {
        up.push_back(level[i]);
        if (i + 1 < level.size()) up.back().merge(level[i + 1]);
      }
      level.swap(up);
    }
    merged.push_back(level[0]);

    for (size_t m = 0; m < merged.size(); ++m)
    {
      EXPECT_LE(factorDifference(whole, merged[m]), 1e-12) << "merge " << m << (weighted ? " weighted" : "");
      EXPECT_EQ(merged[m].nbRow(), whole.nbRow());
      EXPECT_NEAR(merged[m].weightSum(), whole.weightSum(), 1e-13 * whole.weightSum());
    }
  }
}

TEST(TriangularFactor, MergingFactorsOfNoRowsChangesNothing)
{
  Rows r = randomRows(50, 3, 8u);
  TriangularFactor f = RowReduction::qr(r.view(), routeOptions(Route::Qr));
  // A copy, because merge() changes f in place.
  TriangularFactor const before = f;
  f.merge(TriangularFactor(3));
  EXPECT_EQ(factorDifference(before, f), 0.);
  TriangularFactor empty(3);
  // The other direction: a factor without rows that takes in a filled one must become equal to it,
  // with no rounding at all.
  empty.merge(before);
  EXPECT_EQ(factorDifference(before, empty), 0.);
  // The column counts must agree. Merging a factor of four columns into one of three throws rather
  // than mixing up columns and response.
  EXPECT_EQ(messageOf([&]() { f.merge(TriangularFactor(4)); }),
            "Error in TriangularFactor::merge()\nWhat: sizes mismatch");
}

// A row of weight 2 must act like the same row given twice, and a row of weight 0 like no row. The
// weights run through 0, 1, 2, so the 60 rows become 20 + 40 = 60 repeated ones, which is also the
// weight sum. The row counts are not compared, because nbRow() counts rows and not weights.
TEST(TriangularFactor, IntegerWeightsAreRepeatedRows)
{
  Rows r = randomRows(60, 4, 13u, 1.);
  Rows repeated;
  repeated.n = 0;
  repeated.p = 4;
  for (int32_t i = 0; i < r.n; ++i) r.w.push_back(static_cast<double>(i % 3));
  for (int32_t i = 0; i < r.n; ++i)
    for (int k = 0; k < i % 3; ++k) ++repeated.n;
  // x needs its final size before at() can write by row and column, so the copies are counted
  // first. y has a single column and can simply grow.
  repeated.x.resize(static_cast<size_t>(repeated.n) * 4);
  int32_t row = 0;
  for (int32_t i = 0; i < r.n; ++i)
    for (int k = 0; k < i % 3; ++k, ++row)
    {
      for (int32_t j = 0; j < 4; ++j) repeated.at(row, j) = r.at(i, j);
      repeated.y.push_back(r.y[static_cast<size_t>(i)]);
    }
  for (Route route : {Route::Gram, Route::Qr})
  {
    TriangularFactor const a = RowReduction(r.view(), routeOptions(route, 1, 16)).factor();
    TriangularFactor const b = RowReduction(repeated.view(), routeOptions(route, 1, 16)).factor();
    EXPECT_LE(factorDifference(a, b), 1e-12);
    EXPECT_NEAR(a.weightSum(), static_cast<double>(repeated.n), 1e-12);
  }
}

// ---------------------------------------------------------------------------
// CentredGram and the choice of route

TEST(CentredGram, MergedBlocksEqualTheGramOfAllRows)
{
  Rows r = randomRows(900, 6, 17u, 3.);
  CentredGram const whole = RowReduction::gram(r.view(), routeOptions(Route::Gram));
  CentredGram merged(6);
  // Gives blocks of 250, 250, 250 and 150 rows. Their means differ, so the merge has to account
  // for the distance between block means as well as add up the centred products.
  for (int32_t first = 0; first < r.n; first += 250)
    merged.merge(RowReduction::gram(r.view(first, std::min(r.n, first + 250)), routeOptions(Route::Gram)));
  for (int32_t j = 1; j <= 7; ++j)
  {
    EXPECT_NEAR(merged.means()[j], whole.means()[j], 1e-13 * (1. + std::fabs(whole.means()[j])));
    // Runs over the full square, so both triangles of C() are checked. Each entry is measured
    // against the norms of its two columns, since an entry between nearly uncorrelated columns can
    // be close to zero.
    for (int32_t i = 1; i <= 7; ++i)
      EXPECT_NEAR(merged.C()(i, j), whole.C()(i, j), 1e-12 * std::sqrt(whole.C()(i, i) * whole.C()(j, j)));
  }
  EXPECT_EQ(merged.nbRow(), 900);
}

TEST(RowReduction, WellConditionedRowsTakeTheGramRouteAndAgreeWithTheQrRoute)
{
  // A mean of 1e8 squares to 1e16, beyond the integers a double can hold exactly, so uncentred
  // products would lose a spread of about 1. The Gram route can be accepted here only if the
  // centring comes before the products.
  for (double mean : {0., 1e8})
  {
    Rows r = randomRows(5000, 20, 31u, mean);
    RowReduction automatic(r.view(), routeOptions(Route::Auto, 2));
    EXPECT_TRUE(automatic.route() == Route::Gram) << "mean " << mean;
    EXPECT_TRUE(automatic.gramCheck().accepted);
    EXPECT_LT(automatic.gramCheck().condition, 20.);
    TriangularFactor const qr = RowReduction::qr(r.view(), routeOptions(Route::Qr, 3));
    EXPECT_LE(factorDifference(automatic.factor(), qr), 1e-12) << "mean " << mean;
  }
}

TEST(RowReduction, NearCollinearExactFitsAndConstantColumnsTakeTheQrRoute)
{
  // A negative delta means no copied column, while zero is a real case: the exact copy.
  struct Case { std::string name; double delta; bool exactFit; bool constant; };
  for (Case const& c : {Case{"near copy 1e-6", 1e-6, false, false}, Case{"near copy 1e-4", 1e-4, false, false},
                        Case{"exact copy", 0., false, false}, Case{"exact fit", -1., true, false},
                        Case{"constant column", -1., false, true}})
  {
    Rows r = randomRows(3000, 6, 41u);
    std::mt19937 gen(2);
    std::normal_distribution<double> normal;
    if (c.delta >= 0.)
      for (int32_t i = 0; i < r.n; ++i) r.at(i, 4) = r.at(i, 1) + c.delta * normal(gen);
    // With y an exact combination of the columns, the residual part of the response is zero up to
    // rounding. This makes the Gram matrix of X and y singular even though the predictors alone
    // are well conditioned.
    if (c.exactFit)
      for (int32_t i = 0; i < r.n; ++i) r.y[static_cast<size_t>(i)] = 2. * r.at(i, 0) - r.at(i, 3) + 1.;
    // Once centred this column is zero, so its diagonal entry in the Gram matrix vanishes.
    if (c.constant)
      for (int32_t i = 0; i < r.n; ++i) r.at(i, 2) = 4.;
    RowReduction red(r.view(), routeOptions(Route::Auto));
    EXPECT_TRUE(red.route() == Route::Qr) << c.name << ": relative error " << red.gramCheck().relativeError;
    EXPECT_FALSE(red.gramCheck().accepted) << c.name;
    // Turning down the Gram matrix is only half of the test; the factor from the QR route must
    // still reproduce the scatter of these rows.
    EXPECT_LE(scatterError(red.factor(), scatterOf(r)), 1e-11) << c.name;
  }
  // Moderate correlation is the Gram route's.
  Rows r = randomRows(3000, 6, 43u);
  std::mt19937 gen(3);
  std::normal_distribution<double> normal;
  // Column 1 has standard deviation 2, so the copy departs from it by about 5 percent. That is
  // still far from the near copies above, and guards against a check that gives up the Gram route
  // too easily.
  for (int32_t i = 0; i < r.n; ++i) r.at(i, 4) = r.at(i, 1) + 0.1 * normal(gen);
  EXPECT_TRUE(RowReduction(r.view(), routeOptions(Route::Auto)).route() == Route::Gram);
}

// Threads may change who reduces a block but not how the results are combined. All runs use the
// same blocks of 300 rows, because another cut would round differently.
TEST(RowReduction, TheFactorIsTheSameToTheBitForAnyNumberOfThreads)
{
  Rows r = randomRows(20000, 15, 51u, 2.);
  for (Route route : {Route::Gram, Route::Qr})
  {
    TriangularFactor const one = RowReduction(r.view(), routeOptions(route, 1, 300)).factor();
    ThreadPool pool(3);
    RowReductionOptions shared = routeOptions(route, 1, 300);
    // Here the threads come from a pool owned by the test, while nbThread stays 1.
    shared.pool = &pool;
    for (RowReductionOptions const& o : {routeOptions(route, 7, 300), routeOptions(route, 2, 300), shared})
    {
      RowReduction many(r.view(), o);
      EXPECT_EQ(factorDifference(one, many.factor()), 0.);
      EXPECT_EQ(one.weightSum(), many.factor().weightSum());
    }
  }
}

TEST(RowReduction, AChoiceOfColumnsIsTheFactorOfThoseColumns)
{
  Rows r = randomRows(700, 6, 61u, 1.);
  Rows chosen;
  chosen.n = r.n;
  chosen.p = 3;
  chosen.y = r.y;
  // Column numbers count from 1 and are deliberately out of order: the factor must follow the
  // order of the list. Column 5 becomes the first column of R, and the response still comes last.
  std::vector<int32_t> const columns = {5, 2, 3};
  for (int32_t k : columns)
    for (int32_t i = 0; i < r.n; ++i) chosen.x.push_back(r.at(i, k - 1));
  RowData d = r.view();
  d.columns = columns;
  for (Route route : {Route::Gram, Route::Qr})
  {
    TriangularFactor const a = RowReduction(d, routeOptions(route, 1, 50)).factor();
    TriangularFactor const b = RowReduction(chosen.view(), routeOptions(route, 1, 50)).factor();
    EXPECT_LE(factorDifference(a, b), 1e-13);
  }
}

TEST(RowReduction, ExtremeScalesTakeTheQrRouteAndKeepEachColumnsAccuracy)
{
  Rows r = randomRows(800, 5, 71u);
  // Squares of the outer columns reach about 1e-300 and 1e300, close to the ends of the range of a
  // double. Errors are measured against each column's own norm, so the smallest column cannot hide
  // behind the largest.
  double const scales[] = {1e-150, 1e-8, 1., 1e8, 1e150};
  for (int32_t j = 0; j < 5; ++j)
    for (int32_t i = 0; i < r.n; ++i) r.at(i, j) *= scales[j];
  for (double& v : r.y) v *= 1e-100;
  RowReduction red(r.view(), routeOptions(Route::Auto, 2, 64));
  EXPECT_TRUE(red.route() == Route::Qr);
  EXPECT_LE(scatterError(red.factor(), scatterOf(r)), 1e-12);
}

TEST(RowReduction, InvalidWeightsAndNonFiniteValuesAreErrors)
{
  Rows r = randomRows(100, 3, 81u);
  r.w.assign(100, 1.);
  // One negative weight among valid ones is enough for the whole reduction to be refused.
  r.w[40] = -1.;
  EXPECT_EQ(messageOf([&]() { RowReduction(r.view(), routeOptions(Route::Auto)); }),
            "Error in RowReduction()\nWhat: the weights must be finite and non-negative");
  // The weights are removed so that the second error can come only from the value. Each call takes
  // a fresh view, which matters here because the weight pointer has to become null.
  r.w.clear();
  r.at(17, 1) = std::nan("");
  EXPECT_EQ(messageOf([&]() { RowReduction(r.view(), routeOptions(Route::Auto)); }),
            "Error in RowReduction()\nWhat: the rows hold values that are not finite");
}

TEST(RowReduction, TheInterruptCheckRunsBeforeEveryBlockAndEndsTheWork)
{
  // The calling thread checks on entry and before each of its own blocks: on
  // one thread (a pool of one, whatever threads the BLAS has) that is every
  // block; on several, the blocks it happens to take, perhaps none.
  Rows r = randomRows(4000, 4, 91u);
  for (Route route : {Route::Gram, Route::Qr})
  {
    ThreadPool one(1);
    RowReductionOptions o = routeOptions(route, 1, 100);
    o.pool = &one;
    int calls = 0;
    o.interruptCheck = [&calls]() { ++calls; };
    RowReduction const red(r.view(), o);
    // There is also the check on entry, so the count may exceed the number of blocks.
    EXPECT_GE(calls, red.nbBlock());
    // The 4000 rows make blocks of 100, so the fifth check falls in the middle of the work. The
    // exception must reach the caller with its own message.
    o.interruptCheck = [&calls]() { if (++calls == 5) throw Interrupted("stop"); };
    calls = 0;
    EXPECT_EQ(messageOf([&]() { RowReduction(r.view(), o); }), "stop");
    // A larger count would mean that the work went on after the exception.
    EXPECT_EQ(calls, 5);
    for (int32_t nbThread : {1, 3})
    {
      RowReductionOptions t = routeOptions(route, nbThread, 100);
      calls = 0;
      // Throws on the first call, which is the check on entry by the calling thread. The outcome
      // therefore does not depend on how blocks are shared out, and can be tested with three
      // threads as well.
      t.interruptCheck = [&calls]() { if (++calls == 1) throw Interrupted("stop"); };
      EXPECT_EQ(messageOf([&]() { RowReduction(r.view(), t); }), "stop");
      EXPECT_EQ(calls, 1);
    }
  }
}

// ---------------------------------------------------------------------------
// The lasso path on the factor of near-collinear tall data

namespace
{
/** The coefficients of every step of a path, dense. */
std::vector<std::vector<double>> denseSteps(Lars const& lars, int32_t p)
{
  std::vector<std::vector<double>> out;
  for (PathStep const& s : lars.path().steps())
  {
    // A step lists only the coefficients it holds, with indices from 1. Columns it does not list
    // stay 0 here, so steps with different active columns can be compared position by position.
    std::vector<double> b(static_cast<size_t>(p), 0.);
    for (int32_t k = 1; k <= s.coefficients().size(); ++k)
      b[static_cast<size_t>(s.coefficients()[k].index - 1)] = s.coefficients()[k].coefficient;
    out.push_back(b);
  }
  return out;
}
} // namespace

TEST(RowReduction, NearCollinearTallFamiliesChooseTheQrRouteAndKeepThePath)
{
  // Column 2 = column 1 + δ·noise on mixed column scales: the path from the
  // solver's compression (whichever route it chooses) equals the path from
  // the QR route's factor, step by step.
  int nbGram = 0, nbQr = 0;
  for (int seed = 0; seed < 24; ++seed)
  {
    // The 24 seeds run through the eight values three times: seed 0 gives 1e-2, seed 7 gives 1e-9
    // and seed 8 gives 1e-2 again.
    double const delta = std::pow(10., -2. - (seed % 8));  // 1e-2 .. 1e-9
    std::mt19937 gen(static_cast<unsigned>(1000 + seed));
    std::normal_distribution<double> normal;
    int32_t const n = 600, p = 6;
    Matrix X(n, p);
    Vector y(n);
    for (int32_t j = 1; j <= p; ++j)
    {
      double const scale = std::exp(normal(gen));
      for (int32_t i = 1; i <= n; ++i) X(i, j) = scale * normal(gen);
    }
    // Replaces the column drawn above, so columns 1 and 2 share one scale and delta is an absolute
    // distance, not one relative to that scale.
    for (int32_t i = 1; i <= n; ++i) X(i, 2) = X(i, 1) + delta * normal(gen);
    for (int32_t i = 1; i <= n; ++i) y[i] = 2. * X(i, 1) - X(i, 3) + 0.5 * X(i, 5) + normal(gen);

    Rows r;
    r.n = n;
    r.p = p;
    for (int32_t j = 1; j <= p; ++j)
      for (int32_t i = 1; i <= n; ++i) r.x.push_back(X(i, j));
    for (int32_t i = 1; i <= n; ++i) r.y.push_back(y[i]);
    RowReduction automatic(r.view(), routeOptions(Route::Auto));
    (automatic.route() == Route::Gram ? nbGram : nbQr) += 1;
    // The route is prescribed only for the closest copies. For 1e-2 to 1e-4 either choice is
    // accepted, as long as the path agrees.
    if (delta <= 1e-5) { EXPECT_TRUE(automatic.route() == Route::Qr) << "delta " << delta; }
    TriangularFactor const qr = RowReduction::qr(r.view(), routeOptions(Route::Qr));

    // Both factors as p + 1 centred rows with the same second moments.
    auto pathOf = [&](TriangularFactor const& f) {
      Matrix rows(p + 1, p);
      Vector z(p + 1);
      for (int32_t j = 1; j <= p; ++j)
        for (int32_t i = 1; i <= j; ++i) rows(i, j) = f.R()(i, j);
      // Leaves out R(p + 1, p + 1), the part of the response that no column explains. Every
      // predictor is zero in that row, so it enters no product with a column: it would change the
      // residual sum but not the coefficients.
      for (int32_t i = 1; i <= p; ++i) z[i] = f.R()(i, p + 1);
      // The rows of R and a zero row, centred by the Helmert rotation that
      // keeps the second moments (the solver centres its input).
      Matrix H(p + 1, p + 1);
      Vector hz(p + 1);
      // Row k is spread over rows 1 to k + 1 with the weights h, ..., h, -k·h. They sum to zero,
      // so the solver's centring finds nothing to remove, and their squares sum to k(k + 1)h² = 1,
      // so the products between columns are kept. For k = 2 the weights are (1, 1, -2)/√6. The
      // sums build on H and hz starting at zero.
      for (int32_t k = 1; k <= p; ++k)
      {
        double const h = 1. / std::sqrt(double(k) * double(k + 1));
        for (int32_t j = 1; j <= p; ++j)
        {
          for (int32_t i = 1; i <= k; ++i) H(i, j) += h * rows(k, j);
          H(k + 1, j) += -double(k) * h * rows(k, j);
        }
        for (int32_t i = 1; i <= k; ++i) hz[i] += h * z[k];
        hz[k + 1] += -double(k) * h * z[k];
      }
      Testing::Fit fit(H, hz, Testing::larsOptions(3 * p, Testing::eps52, false, RunControl().silent()));
      fit.lars.run();
      return denseSteps(fit.lars, p);
    };
    auto const a = pathOf(automatic.factor());
    auto const b = pathOf(qr);
    // Ends the test when the numbers of steps differ, since the loops below index both paths by
    // the same step.
    ASSERT_EQ(a.size(), b.size()) << "delta " << delta;
    // The largest coefficient on the path sets the tolerance, so coefficients that are zero or
    // just entering are not held to a relative error of their own.
    double big = 0.;
    for (auto const& s : b)
      for (double v : s) big = std::max(big, std::fabs(v));
    for (size_t s = 0; s < a.size(); ++s)
      for (int32_t j = 0; j < p; ++j)
        EXPECT_NEAR(a[s][static_cast<size_t>(j)], b[s][static_cast<size_t>(j)], 1e-7 * big)
            << "delta " << delta << " step " << s;
  }
  // Without at least one family on each route the comparison would say nothing about the choice
  // between them.
  EXPECT_GT(nbGram, 0);
  EXPECT_GT(nbQr, 0);
}

TEST(RowReduction, GroupsAreReducedEachOnItsOwnInOnePass)
{
  Rows r = randomRows(3001, 7, 101u, 3.);
  // Every eleventh row has weight 0, and the other weights are 1 or 2. Groups are drawn
  // independently of them.
  for (int32_t i = 0; i < r.n; ++i) r.w.push_back(i % 11 == 0 ? 0. : 1. + (i % 2));
  int32_t const K = 5;
  std::vector<int32_t> groups(static_cast<size_t>(r.n));
  std::mt19937 gen(6);
  for (int32_t& g : groups) g = static_cast<int32_t>(gen() % K);
  RowData d = r.view();
  // The view points into the vector, so the change to a single group number at the end of the test
  // is seen through the same d.
  d.groups = groups.data();
  d.nbGroup = K;
  for (int32_t nbThread : {1, 4})
  {
    std::vector<CentredGram> const grams = RowReduction::groupGrams(d, routeOptions(Route::Gram, nbThread, 128));
    std::vector<TriangularFactor> const qrs = RowReduction::groupFactors(d, routeOptions(Route::Qr, nbThread, 128));
    ASSERT_EQ(grams.size(), 5u);
    ASSERT_EQ(qrs.size(), 5u);
    TriangularFactor all(7);
    for (int32_t k = 0; k < K; ++k)
    {
      // The reference for a group: its rows are copied out in their original order and reduced
      // alone, as if the other groups did not exist.
      Rows part;
      part.n = 0;
      part.p = 7;
      for (int32_t i = 0; i < r.n; ++i)
        if (groups[static_cast<size_t>(i)] == k) ++part.n;
      part.x.resize(static_cast<size_t>(part.n) * 7);
      int32_t row = 0;
      for (int32_t i = 0; i < r.n; ++i)
        if (groups[static_cast<size_t>(i)] == k)
        {
          for (int32_t j = 0; j < 7; ++j) part.at(row, j) = r.at(i, j);
          part.y.push_back(r.y[static_cast<size_t>(i)]);
          part.w.push_back(r.w[static_cast<size_t>(i)]);
          ++row;
        }
      TriangularFactor const expected = RowReduction::qr(part.view(), routeOptions(Route::Qr));
      EXPECT_LE(factorDifference(expected, qrs[static_cast<size_t>(k)]), 1e-12) << "group " << k;
      TriangularFactor fromGram;
      GramCheck check;
      // factor() reports whether the Gram matrix could be factored accurately. The comparison
      // makes sense only if it did.
      ASSERT_TRUE(grams[static_cast<size_t>(k)].factor(fromGram, check));
      EXPECT_LE(factorDifference(expected, fromGram), 1e-11) << "group " << k;
      EXPECT_EQ(qrs[static_cast<size_t>(k)].nbRow(), expected.nbRow());
      // The groups split the rows without overlap, so merging their factors must give back the
      // factor of all rows, although each group's rows lie scattered over the data.
      all.merge(qrs[static_cast<size_t>(k)]);
    }
    EXPECT_LE(factorDifference(RowReduction::qr(r.view(), routeOptions(Route::Qr)), all), 1e-12);
  }
  // The groups are numbered 0 to 4, so 5 is the first invalid number. It sits near the end, so the
  // check has to look beyond the first rows.
  groups[2999] = K;
  EXPECT_EQ(messageOf([&]() { RowReduction::groupGrams(d, routeOptions(Route::Gram)); }),
            "Error in RowReduction()\nWhat: a row's group lies outside 0..4");
}

// ---------------------------------------------------------------------------
// Problems built from factors

namespace
{
/** The largest difference between the coefficients of two paths, relative
 *  to the largest coefficient; -1 when their steps differ in number. */
double pathDifference(Lars const& a, Lars const& b, int32_t p)
{
  auto const sa = denseSteps(a, p), sb = denseSteps(b, p);
  // The -1 would pass an upper bound unnoticed, so callers also test that the result is at least
  // 0.
  if (sa.size() != sb.size()) return -1.;
  double big = 0., worst = 0.;
  for (auto const& s : sa)
    for (double v : s) big = std::max(big, std::fabs(v));
  for (size_t k = 0; k < sa.size(); ++k)
    for (int32_t j = 0; j < p; ++j)
      worst = std::max(worst, std::fabs(sa[k][static_cast<size_t>(j)] - sb[k][static_cast<size_t>(j)]));
  return worst / std::max(big, 1e-300);
}

// Keeps every column in its place with scale 1, so coefficients from the factor's problem are
// directly comparable with those fitted on the raw columns.
ColumnChoice plainChoice(TriangularFactor const& f)
{
  ColumnChoice c;
  for (int32_t j = 1; j <= f.nbCol(); ++j)
  {
    c.means.push_back(f.means()[j]);
    c.scales.push_back(1.);
    c.columnOf.push_back(j);
  }
  return c;
}
} // namespace

TEST(Problem, FromTheMergedFactorsOfBlocksIsThePathOfAllRows)
{
  Rows r = randomRows(4000, 12, 111u, 2.);
  Matrix X(r.n, r.p);
  Vector y(r.n);
  for (int32_t j = 1; j <= r.p; ++j)
    for (int32_t i = 1; i <= r.n; ++i) X(i, j) = r.at(i - 1, j - 1);
  for (int32_t i = 1; i <= r.n; ++i) y[i] = r.y[static_cast<size_t>(i - 1)];
  LarsOptions const options = Testing::larsOptions(100, Testing::eps52, false, RunControl().silent());
  // The reference path, fitted once on the full matrix and used for both routes.
  Testing::Fit memory(X, y, options);
  memory.lars.run();
  for (Route route : {Route::Gram, Route::Qr})
  {
    // Blocks of uneven sizes, merged in reverse order.
    TriangularFactor merged(r.p);
    for (int32_t first : {3100, 1700, 900, 0})
    {
      // Each block ends where the block merged just before it began: [3100, 4000), [1700, 3100),
      // [900, 1700), [0, 900).
      int32_t const last = first == 3100 ? r.n : first == 1700 ? 3100 : first == 900 ? 1700 : 900;
      merged.merge(RowReduction(r.view(first, last), routeOptions(route)).factor());
    }
    Problem const problem = Problem::fromFactor(merged, plainChoice(merged));
    Lars lars(problem, options);
    lars.run();
    EXPECT_EQ(lars.nbStep(), memory.lars.nbStep());
    double const d = pathDifference(lars, memory.lars, r.p);
    EXPECT_GE(d, 0.);
    EXPECT_LE(d, 1e-10);
    // The residual sums are compared on the scale of the first step, because they can become small
    // towards the end of the path.
    for (size_t s = 0; s < lars.rss().size(); ++s)
      EXPECT_NEAR(lars.rss()[s], memory.lars.rss()[s], 1e-10 * memory.lars.rss()[0]);
    EXPECT_NEAR(lars.mu(), memory.lars.mu(), 1e-12 * (1. + std::fabs(memory.lars.mu())));
    // A factor has summed its rows away, so there are none left to pick from and the request must
    // fail with this message.
    EXPECT_EQ(messageOf([&]() { problem.restrictRows({1, 2, 3}); }),
              "Error in Problem::restrictRows()\nWhat: the problem was built from a factor");
  }
}

TEST(Problem, FromAWeightedFactorIsThePathOfTheRepeatedRows)
{
  Rows r = randomRows(300, 6, 121u, -1.);
  for (int32_t i = 0; i < r.n; ++i) r.w.push_back(static_cast<double>(1 + i % 3));
  Rows repeated;
  repeated.p = r.p;
  for (int32_t i = 0; i < r.n; ++i) repeated.n += 1 + i % 3;
  Matrix Xr(repeated.n, r.p);
  Vector yr(repeated.n);
  int32_t row = 1;
  // Gives row i one more copy than i % 3, which equals its weight: 1, 2 or 3. The 300 rows become
  // 600, filled from row 1 on.
  for (int32_t i = 0; i < r.n; ++i)
    for (int k = 0; k <= i % 3; ++k, ++row)
    {
      for (int32_t j = 1; j <= r.p; ++j) Xr(row, j) = r.at(i, j - 1);
      yr[row] = r.y[static_cast<size_t>(i)];
    }
  LarsOptions const options = Testing::larsOptions(50, Testing::eps52, false, RunControl().silent());
  Testing::Fit plain(Xr, yr, options);
  plain.lars.run();
  TriangularFactor const f = RowReduction(r.view(), routeOptions(Route::Auto)).factor();
  Problem const problem = Problem::fromFactor(f, plainChoice(f));
  Lars lars(problem, options);
  lars.run();
  double const d = pathDifference(lars, plain.lars, r.p);
  EXPECT_GE(d, 0.);
  EXPECT_LE(d, 1e-10);
  EXPECT_EQ(problem.nbRow(), 300);  // rows, not their weights
}

TEST(Problem, FromAFactorItsProductsSkipTheTrianglesZerosAndKeepTheFullProductsBits)
{
  // The problem's design is the factor's upper triangle: its products read
  // each column only to the first multiple of 64 at or after the diagonal.
  // They must have the bits of the products over whole columns, on every
  // kernel route and thread count, for factors of random, weighted and
  // near-collinear rows and widths on both sides of the multiples of 64.
  struct Case { char const* name; int32_t n, p; bool weighted; double delta; };
  std::vector<Case> const cases = {{"random", 400, 5, false, 0.},     {"random", 900, 63, false, 0.},
                                   {"random", 900, 64, false, 0.},    {"weighted", 900, 65, true, 0.},
                                   {"near-collinear", 1500, 130, false, 1e-7},
                                   {"weighted near-collinear", 1500, 300, true, 1e-9},
                                   {"random", 1200, 513, false, 0.}};
  // Selecting a kernel route changes which one is active beyond this test, so the current one is
  // remembered and put back.
  KernelRoute const saved = Kernels::activeRoute();
  std::vector<KernelRoute> routes;
  // Routes that have no kernel table here are left out, so the list depends on where the test
  // runs.
  for (KernelRoute route : {KernelRoute::Baseline, KernelRoute::Avx2, KernelRoute::Avx512})
    if (Kernels::table(route)) routes.push_back(route);
  // Compares bytes rather than values, so 0 and -0 count as different.
  auto const same = [](double x, double y) { return std::memcmp(&x, &y, sizeof(double)) == 0; };
  auto const bitEqual = [&](Vector const& a, Vector const& b) {
    if (a.size() != b.size()) return false;
    for (int32_t j = 1; j <= a.size(); ++j)
      if (!same(a[j], b[j])) return false;
    return true;
  };
  for (Case const& c : cases)
  {
    Rows r = randomRows(c.n, c.p, static_cast<unsigned>(500 + c.p), 1.5);
    if (c.weighted)
      for (int32_t i = 0; i < r.n; ++i) r.w.push_back(0.25 + (i % 7));
    if (c.delta > 0.)
    {
      // every fifth column a near copy of the one before
      std::mt19937 gen(static_cast<unsigned>(c.p));
      std::normal_distribution<double> normal;
      // Columns 1, 6, 11 and so on (from 0) become near copies of columns 0, 5, 10.
      for (int32_t j = 1; j < r.p; j += 5)
        for (int32_t i = 0; i < r.n; ++i) r.at(i, j) = r.at(i, j - 1) + c.delta * normal(gen);
    }
    TriangularFactor const f = RowReduction(r.view(), routeOptions(Route::Auto)).factor();
    Problem problem = Problem::fromFactor(f, plainChoice(f));
    Design const& D = problem.design();
    ASSERT_TRUE(D.isUpperTriangular()) << c.name;
    ASSERT_EQ(D.nbRow(), c.p);
    for (int32_t j = 1; j <= c.p; ++j)
      for (int32_t i = j + 1; i <= c.p; ++i) ASSERT_EQ(D.dense()(i, j), 0.) << c.name;
    // Holds the same numbers but is not marked as upper triangular, so its products read whole
    // columns, zeros included. That makes it the reference for the shortened ones.
    Design full = Design::compressed(Matrix(D.dense()), D.means(), D.rawColNorms());
    ASSERT_FALSE(full.isUpperTriangular());
    std::mt19937 gen(static_cast<unsigned>(7 + c.p));
    Vector const u = Testing::randomVector(c.p, gen), v = Testing::randomVector(c.p, gen);
    List1D<int32_t> listed;
    // Every third column from the last one down, so the list is neither complete nor ascending.
    // For p = 5 it is 5, 2, and column p - 1 is not in it for any p.
    for (int32_t j = c.p; j >= 1; j -= 3) listed.pushBack(j);
    for (KernelRoute route : routes)
    {
      Kernels::select(route);
      // Computed anew for each route, because bits are compared within a route and not between
      // routes, whose sums may round differently.
      Vector a0, b0, e0;
      full.transposedProducts(u, v, a0, b0);
      full.transposedProduct(u, e0);
      std::vector<double> col0(static_cast<size_t>(listed.size()));
      full.columnProducts(listed, v, col0.data());
      for (int32_t T : {1, 4})
      {
        // D is const, so the thread count is set on a copy.
        Design triangle(D);
        triangle.setNbThread(T);
        Vector a, b, e;
        triangle.transposedProducts(u, v, a, b);
        triangle.transposedProduct(u, e);
        EXPECT_TRUE(bitEqual(a, a0) && bitEqual(b, b0) && bitEqual(e, e0))
            << c.name << " p " << c.p << " route " << Kernels::routeName(route) << " threads " << T;
        // The fill of -1 shows which entries are written: only those of listed columns may change.
        Vector la(c.p, -1.), lb(c.p, -1.);
        triangle.transposedProductsOf(listed, u, &v, la, &lb);
        std::vector<double> col(static_cast<size_t>(listed.size()));
        triangle.columnProducts(listed, v, col.data());
        for (int32_t q = 1; q <= listed.size(); ++q)
        {
          // The two calls store their results differently: la and lb are indexed by column number,
          // col by position in the list.
          int32_t const j = listed[q];
          EXPECT_TRUE(same(la[j], a0[j]) && same(lb[j], b0[j])) << c.name << " column " << j;
          EXPECT_TRUE(same(col[static_cast<size_t>(q - 1)], col0[static_cast<size_t>(q - 1)])) << c.name << " column " << j;
        }
        EXPECT_EQ(la[c.p - 1], -1.);  // not listed: left as it was
      }
    }
    // Done at the end of each case, because a failing ASSERT in the next one leaves the test at
    // once and must not leave another route selected.
    Kernels::select(saved);
  }
}

TEST(FoldFactors, CrossValidationFromFoldFactorsEqualsFoldByFold)
{
  struct Case { std::string name; double delta; double mean; bool normalize; };
  for (Case const& c : {Case{"plain", -1., 0., false}, Case{"normalized, large means", -1., 1e4, true},
                        Case{"near copy: QR route", 1e-7, 1., true}})
  {
    int32_t const n = 1500, p = 8, K = 5;
    Rows r = randomRows(n, p, 131u, c.mean);
    std::mt19937 gen(7);
    std::normal_distribution<double> normal;
    // Column 5 is not among the four that build the response, so y stays as it was drawn.
    if (c.delta > 0.)
      for (int32_t i = 0; i < n; ++i) r.at(i, 5) = r.at(i, 2) + c.delta * normal(gen);
    Matrix X(n, p);
    Vector y(n);
    for (int32_t j = 1; j <= p; ++j)
      for (int32_t i = 1; i <= n; ++i) X(i, j) = r.at(i - 1, j - 1);
    for (int32_t i = 1; i <= n; ++i) y[i] = r.y[static_cast<size_t>(i - 1)];
    std::vector<int32_t> partition(static_cast<size_t>(n));
    for (int32_t& f : partition) f = static_cast<int32_t>(gen() % K);
    std::vector<int32_t> sizes(K, 0);
    for (int32_t f : partition) ++sizes[static_cast<size_t>(f)];
    std::vector<double> const grid = {0., 0.1, 0.5, 0.9, 1.};
    LarsOptions const options = Testing::larsOptions(200, Testing::eps52, false, RunControl().silent());
    ProblemBuilder const builder = Testing::builderOf(X, y).normalize(c.normalize);

    FoldFactors const factors(builder, partition, K, RunControl());
    // With the near copy the fold factors have to come from the QR route; the other two cases must
    // stay on the Gram route.
    EXPECT_EQ(factors.usedGram(), c.delta < 0.) << c.name;
    // Every fold merged: the factor of all the rows, in the builder's columns.
    TriangularFactor whole, direct;
    ColumnChoice wholeChoice, directChoice;
    // The whole factor comes from merging the folds, the direct one from a single QR of all the
    // rows. Both pass through the same chooser, so they should keep the same columns with the same
    // scales.
    ASSERT_TRUE(factors.wholeFactor(builder.chooser(), whole, wholeChoice)) << c.name;
    builder.chooser().reduce(RowReduction::qr(builder.rowsInPlace()), direct, directChoice);
    // Entries can only be compared if both factors kept the same columns in the same order.
    ASSERT_EQ(wholeChoice.columnOf, directChoice.columnOf) << c.name;
    EXPECT_EQ(whole.nbRow(), n) << c.name;
    // One common scale for all entries, so small ones are judged against the largest entry of the
    // factor.
    double largest = 0.;
    for (int32_t j = 1; j <= direct.R().nbCol(); ++j)
      for (int32_t i = 1; i <= j; ++i) largest = std::max(largest, std::fabs(direct.R()(i, j)));
    for (int32_t j = 1; j <= direct.R().nbCol(); ++j)
    {
      EXPECT_NEAR(whole.means()[j], direct.means()[j], 1e-12 * (1. + std::fabs(direct.means()[j]))) << c.name;
      for (int32_t i = 1; i <= j; ++i) EXPECT_NEAR(whole.R()(i, j), direct.R()(i, j), 1e-10 * largest) << c.name;
    }
    Cvlars cv(builder, partition, K, grid, options);
    cv.run();
    for (int32_t k = 0; k < K; ++k)
    {
      // The fold the way it was fitted before: its rows copied, built and
      // fitted alone, its test rows predicted one by one.
      int32_t const m = sizes[static_cast<size_t>(k)];
      // Sized from the counted fold, so the loop below fills both parts exactly.
      Matrix trainX(n - m, p), testX(m, p);
      Vector trainY(n - m), testY(m), pred(m);
      int32_t a = 0, b = 0;
      for (int32_t i = 1; i <= n; ++i)
      {
        bool const test = partition[static_cast<size_t>(i - 1)] == k;
        // Two separate counters, raised before use because rows start at 1. Training and test rows
        // both keep their original order.
        int32_t const row = test ? ++b : ++a;
        for (int32_t j = 1; j <= p; ++j) (test ? testX : trainX)(row, j) = X(i, j);
        (test ? testY : trainY)[row] = y[i];
      }
      Testing::Fit fit(Testing::builderOf(trainX, trainY).normalize(c.normalize), options);
      fit.lars.run();
      Matrix fittedTest = testX;
      // The problem may hold fewer columns than the data. Position q in the problem belongs to
      // data column j, so the test columns are moved to the fitted order and divided by the fitted
      // scale before predicting. The values come from testX, not from fittedTest, whose columns
      // are being overwritten.
      for (int32_t q = 1; q <= fit.problem.nbVar(); ++q)
      {
        int32_t const j = fit.problem.columnChoice().columnOf[static_cast<size_t>(q - 1)];
        // The scales are indexed by data column, unlike columnOf, which is indexed by position in
        // the problem.
        double const s = fit.problem.columnChoice().scales[static_cast<size_t>(j - 1)];
        for (int32_t t = 1; t <= m; ++t) fittedTest(t, q) = testX(t, j) / s;
      }
      for (size_t v = 0; v < grid.size(); ++v)
      {
        // The grid runs from 0 to 1 with both ends included, so the two extremes of the path are
        // predicted as well.
        fit.lars.predict(Testing::rowsOf(fittedTest), grid[v], pred);
        double e = 0.;
        for (int32_t t = 1; t <= m; ++t) e += (pred[t] - testY[t]) * (pred[t] - testY[t]);
        // The fold error is the mean squared error over the fold's own m test rows, not over all
        // n.
        e /= m;
        // The near copy (1e-7 of its norm) is kept in the path: the two
        // routes then agree to rounding times the condition of the active
        // columns, about 1e7.
        double const tolerance = c.delta > 0. ? 1e-8 : 1e-10;
        EXPECT_NEAR(cv.foldErrors()(static_cast<int32_t>(v) + 1, k + 1), e, tolerance * e) << c.name << " fold " << k;
      }
    }
  }
}

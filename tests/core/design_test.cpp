/*
 * Checks that a column-centred design gives matching products whether its matrix is dense or
 * sparse, and whether they are computed singly, in pairs, for listed columns or on several
 * threads. The pool itself is tested first: members are numbered from 1, while chunked sections
 * hand out half-open index ranges from 0. Reference values come from long double sums over the raw
 * matrix, or from products taken before a thread count is set. Comparisons are exact where two
 * routes must round alike, and relative to column and vector norms where they may not. Malformed
 * sparse structures and centred norms close the set.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/Design.h"
#include "linalg/SparseColumns.h"
#include "linalg/ThreadPool.h"

using namespace Tolvar;
using Testing::compress;
using Testing::messageOf;
using Testing::randomMatrix;
using Testing::randomVector;

namespace
{

/** A sparse-looking matrix: about `density` of the entries nonzero, then
 *  column 2 all zero and column 3 constant (every row stored). */
Matrix sparseLooking(int32_t n, int32_t p, double density, std::mt19937& gen)
{
  std::uniform_real_distribution<double> unif;
  std::normal_distribution<double> normal(3., 2.);
  Matrix A(n, p);
  // Only the drawn entries are written, so the rest rely on a new Matrix holding zeros. The normal
  // is sampled only after a hit, so changing the density also shifts everything drawn later from
  // the same generator.
  for (int32_t j = 1; j <= p; ++j)
    for (int32_t i = 1; i <= n; ++i)
      if (unif(gen) < density) A(i, j) = normal(gen);
  // Runs after the random fill so that it overrides it; p must be at least 3.
  for (int32_t i = 1; i <= n; ++i) { A(i, 2) = 0.; A(i, 3) = 2.5; }
  return A;
}

/** x_jᵀv of the centred column j, summed in long double from the raw data. */
long double centredDot(Matrix const& raw, int32_t j, Vector const& v)
{
  // The mean needs a complete pass of its own before the centred sum can start. With a single row
  // the mean is the entry itself and the result is exactly 0.
  long double mean = 0., s = 0.;
  for (int32_t i = 1; i <= raw.nbRow(); ++i) mean += raw(i, j);
  mean /= raw.nbRow();
  for (int32_t i = 1; i <= raw.nbRow(); ++i) s += (raw(i, j) - mean) * v[i];
  return s;
}

// Compares with ==, under which 0 and -0 are equal and a NaN never matches. A failed ASSERT leaves
// this helper only, and the calling test carries on.
void expectBitEqual(Vector const& a, Vector const& b)
{
  ASSERT_EQ(a.size(), b.size());
  for (int32_t j = 1; j <= a.size(); ++j) ASSERT_EQ(a[j], b[j]) << "entry " << j;
}

} // namespace

TEST(ThreadPool, EveryMemberRunsOncePerSectionAndThePoolIsReused)
{
  ThreadPool pool(4);
  EXPECT_EQ(pool.nbThread(), 4);
  // Five slots for four members: they are numbered from 1, so slot 0 must stay at 0.
  std::vector<std::atomic<int>> count(5);
  for (int section = 0; section < 200; ++section)
    pool.run([&](int32_t t) { ++count[static_cast<size_t>(t)]; });
  EXPECT_EQ(count[0], 0);
  for (size_t t = 1; t <= 4; ++t) EXPECT_EQ(count[t], 200) << "member " << t;
}

TEST(ThreadPool, ExceptionOfAWorkerReachesTheCallerAndThePoolGoesOn)
{
  ThreadPool pool(3);
  // Members 2 and 3 both throw, and which of them does so first varies from run to run; the
  // message must not.
  std::string const msg = messageOf([&] {
    pool.run([](int32_t t) { if (t >= 2) throw runtime_error("member " + std::to_string(t)); });
  });
  EXPECT_EQ(msg, "member 2");  // the lowest-numbered member that threw
  std::atomic<int> done(0);
  pool.run([&](int32_t) { ++done; });
  EXPECT_EQ(done, 3);
}

TEST(ThreadPool, ChunkedSectionsCoverEveryIndexOnceAndInterleaveWithMemberSections)
{
  // Chunks are taken by whichever member is free, sections follow each
  // other at once (workers still spinning, or late for a section that
  // others finished): every index must be done exactly once per section.
  for (int32_t T : {2, 3, 8})
  {
    ThreadPool pool(T);
    // As many slots as the largest count below can reach.
    std::vector<std::atomic<int>> hits(1000);
    int sections = 0;
    for (int round = 0; round < 300; ++round)
    {
      // Varies both the length and the grain: round 0 gives 1 index with grain 1, round 27 gives 1
      // + 999 = 1000 indices with grain 7.
      int32_t const count = 1 + (round * 37) % 1000, grain = 1 + round % 7;
      ThreadPool::forParts(&pool, ThreadPool::minParallelWork, count, grain, [&](int32_t first, int32_t last) {
        // An ASSERT here ends only this chunk's call; its indices then stay uncounted and the
        // check after the section fails too.
        ASSERT_LT(first, last);
        ASSERT_EQ(first % grain, 0);
        for (int32_t i = first; i < last; ++i) ++hits[static_cast<size_t>(i)];
      });
      ++sections;
      // The exchange reads a counter and resets it for the next round. Going through all 1000
      // slots, not just the first count, also catches an index done beyond the end.
      for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(hits[static_cast<size_t>(i)].exchange(0), i < count ? 1 : 0) << T << " threads, round " << round;
      // A member section between chunked ones: each member must still run it exactly once, with
      // none left over from the chunks before.
      if (round % 10 == 0)
      {
        std::atomic<int> members(0);
        pool.run([&](int32_t) { ++members; });
        ASSERT_EQ(members, T);
      }
    }
  }
}

TEST(ThreadPool, TheFirstFailingChunkReachesTheCallerAfterAllAreDone)
{
  ThreadPool pool(4);
  std::atomic<int> done(0);
  std::string const msg = messageOf([&] {
    ThreadPool::forParts(&pool, ThreadPool::minParallelWork, 64, 1, [&](int32_t first, int32_t last) {
      // Counted before the throw, so a failing chunk adds its indices too; a total of 64 then
      // means that the chunks after the first failure were also run.
      done += last - first;
      if (first >= 20) throw runtime_error("from " + std::to_string(first));
    });
  });
  EXPECT_EQ(done, 64);
  // 16 chunks of 4: the first to fail is the one at 20.
  EXPECT_EQ(msg, "from 20");
  // The failed section must leave nothing behind: the next one covers its 64 indices without
  // throwing.
  std::atomic<int> again(0);
  ThreadPool::forParts(&pool, ThreadPool::minParallelWork, 64, 1, [&](int32_t first, int32_t last) { again += last - first; });
  EXPECT_EQ(again, 64);
}

TEST(Design, ProductsMatchALongDoubleReferenceAndEachOther)
{
  std::mt19937 gen(11);
  // The shape {1, 3} is the degenerate one: a single row is its own mean, so each centred product
  // is 0.
  for (auto const& shape : std::vector<std::pair<int32_t, int32_t>>{{7, 5}, {1, 3}, {40, 700}, {301, 9}})
  {
    Matrix const raw = randomMatrix(shape.first, shape.second, gen);
    // The design gets a copy, because raw is still needed for the reference sums.
    Design D{Matrix(raw)};
    Vector const v1 = randomVector(shape.first, gen), v2 = randomVector(shape.first, gen);
    Vector one, a, b;
    D.transposedProduct(v1, one);
    D.transposedProducts(v1, v2, a, b);
    expectBitEqual(a, one);   // the pair kernel sums each product exactly as the single one
    for (int32_t j = 1; j <= shape.second; ++j)
    {
      // The tolerance follows |x_j|·|v| and not the product itself, which can cancel to nearly 0
      // while its rounding error does not.
      double const scale = D.rawColNorms()[j] * v1.norm();
      EXPECT_NEAR(a[j], static_cast<double>(centredDot(raw, j, v1)), 1e-14 * scale);
      EXPECT_NEAR(b[j], static_cast<double>(centredDot(raw, j, v2)), 1e-14 * D.rawColNorms()[j] * v2.norm());
    }
  }
}

TEST(Design, ResultsAreBitIdenticalForEveryThreadCount)
{
  std::mt19937 gen(5);
  Matrix const raw = randomMatrix(64, 3001, gen);   // large enough to go to the pool
  Matrix const sraw = sparseLooking(400, 2999, 0.1, gen);
  Vector const v1 = randomVector(64, gen), v2 = randomVector(64, gen);
  Vector const w1 = randomVector(400, gen), w2 = randomVector(400, gen);
  Design dense{Matrix(raw)};
  Design sparse{compress(sraw)};
  // The reference values, taken before setNbThread is called on either design.
  Vector a1, b1, c1, d1;
  dense.transposedProducts(v1, v2, a1, b1);
  sparse.transposedProducts(w1, w2, c1, d1);
  // None of these counts divides 3001 or 2999, so the columns cannot be split evenly: for 7
  // threads, 3001 = 7·428 + 5.
  for (int32_t T : {2, 3, 4, 7, 16})
  {
    dense.setNbThread(T);
    sparse.setNbThread(T);
    EXPECT_EQ(dense.nbThread(), T);
    Vector a, b, c, d, e;
    dense.transposedProducts(v1, v2, a, b);
    sparse.transposedProducts(w1, w2, c, d);
    dense.transposedProduct(v1, e);
    expectBitEqual(a, a1);
    expectBitEqual(b, b1);
    expectBitEqual(c, c1);
    expectBitEqual(d, d1);
    // The single product is held against the first result of the pair, so the two kernels must
    // agree under threads as well.
    expectBitEqual(e, a1);
  }
  // A copy keeps its own pool and gives the same values.
  Design copy(dense);
  Vector a, b;
  copy.transposedProducts(v1, v2, a, b);
  expectBitEqual(a, a1);
}

TEST(Design, ProductsOfListedColumnsHaveTheBitsOfTheWholeProductAndLeaveTheOthers)
{
  // The solver's pass over the columns that are not active: each listed
  // entry as the whole product computes it, on any number of threads, and
  // the other entries untouched (the solver sets those itself).
  std::mt19937 gen(9);
  Matrix const raw = randomMatrix(64, 3001, gen);
  Matrix const sraw = sparseLooking(400, 2999, 0.1, gen);
  Vector const v1 = randomVector(64, gen), v2 = randomVector(64, gen);
  Vector const w1 = randomVector(400, gen), w2 = randomVector(400, gen);
  for (bool isSparse : {false, true})
  {
    Design X = isSparse ? Design{compress(sraw)} : Design{Matrix(raw)};
    Vector const& a = isSparse ? w1 : v1;
    Vector const& b = isSparse ? w2 : v2;
    Vector whole1, whole2;
    X.transposedProducts(a, b, whole1, whole2);
    List1D<int32_t> columns;
    // Keeps about a third of the columns, in increasing order and without repeats; the walk over
    // the results below depends on both.
    for (int32_t j = 1; j <= X.nbCol(); ++j)
      if (std::uniform_int_distribution<int>(0, 2)(gen) == 0) columns.pushBack(j);
    for (int32_t T : {1, 4})
    {
      X.setNbThread(T);
      // -7 marks the entries that must not be written; an unlisted column has to come back with
      // exactly this value.
      Vector out1(X.nbCol(), -7.), out2(X.nbCol(), -7.), one(X.nbCol(), -7.);
      X.transposedProductsOf(columns, a, &b, out1, &out2);
      // Without a second vector there is no second output either, and the first must not change
      // for it.
      X.transposedProductsOf(columns, a, nullptr, one, nullptr);
      // q points at the next listed column and moves on only when j reaches it. For the list {2,
      // 5}, j = 1 expects -7, j = 2 expects the product and moves q to 5.
      int32_t q = 1;
      for (int32_t j = 1; j <= X.nbCol(); ++j)
      {
        bool const listed = q <= columns.size() && columns[q] == j;
        if (listed) ++q;
        double const expected1 = listed ? whole1[j] : -7., expected2 = listed ? whole2[j] : -7.;
        // Compares the bytes, so unlike == it also tells 0 from -0.
        ASSERT_EQ(std::memcmp(&out1[j], &expected1, sizeof(double)), 0) << j;
        ASSERT_EQ(std::memcmp(&out2[j], &expected2, sizeof(double)), 0) << j;
        ASSERT_EQ(std::memcmp(&one[j], &expected1, sizeof(double)), 0) << j;
      }
    }
    // One entry too short for the design: the call must refuse it even though only listed entries
    // would be written.
    Vector shortOut(X.nbCol() - 1);
    EXPECT_NE(messageOf([&] { X.transposedProductsOf(columns, a, nullptr, shortOut, nullptr); }).find("sizes mismatch"),
              std::string::npos);
  }
}

TEST(Design, SparseEqualsDenseWithZeroAndConstantColumns)
{
  std::mt19937 gen(3);
  struct Case { int32_t n, p; double density; int32_t nbThread; };
  // At density 0.01, 200 rows leave about 2 drawn entries per column, and roughly one column in
  // eight has none at all.
  for (Case const& c : {Case{30, 12, 0.2, 1}, Case{200, 5000, 0.01, 4}, Case{9, 4, 0.5, 2}})
  {
    Matrix const raw = sparseLooking(c.n, c.p, c.density, gen);
    Design dense{Matrix(raw)};
    Design sparse{compress(raw)};
    sparse.setNbThread(c.nbThread);
    ASSERT_TRUE(sparse.isSparse());
    ASSERT_FALSE(dense.isSparse());
    ASSERT_EQ(sparse.nbRow(), c.n);
    ASSERT_EQ(sparse.nbCol(), c.p);
    // Zeros change neither the sums nor the norms: equal to the bit.
    expectBitEqual(sparse.means(), dense.means());
    expectBitEqual(sparse.rawColNorms(), dense.rawColNorms());
    // Both means are exact: for 30 rows the constant column sums to 75, and 75 / 30 is 2.5 without
    // rounding.
    EXPECT_EQ(sparse.means()[2], 0.);
    EXPECT_EQ(sparse.means()[3], 2.5);

    Vector const v1 = randomVector(c.n, gen), v2 = randomVector(c.n, gen);
    Vector ds1, ds2, sp1, sp2, sp;
    dense.transposedProducts(v1, v2, ds1, ds2);
    sparse.transposedProducts(v1, v2, sp1, sp2);
    sparse.transposedProduct(v2, sp);
    for (int32_t j = 1; j <= c.p; ++j)
    {
      // Dense and sparse need agree only up to rounding, whereas sp and sp2 come from the same
      // storage and must be equal.
      double const s1 = dense.rawColNorms()[j] * v1.norm(), s2 = dense.rawColNorms()[j] * v2.norm();
      EXPECT_NEAR(sp1[j], ds1[j], 1e-12 * s1) << "column " << j;
      EXPECT_NEAR(sp2[j], ds2[j], 1e-12 * s2) << "column " << j;
      EXPECT_EQ(sp[j], sp2[j]);
    }
    EXPECT_EQ(sp1[2], 0.);   // a zero column: no entries, mean 0
    EXPECT_NEAR(sp1[3], 0., 1e-13 * dense.rawColNorms()[3] * v1.norm());   // constant: centred away

    Vector colDense(c.n), colSparse(c.n);
    for (int32_t j = 1; j <= c.p; ++j)
    {
      dense.copyColumn(j, colDense);
      sparse.copyColumn(j, colSparse);
      expectBitEqual(colSparse, colDense);
    }
  }
}

TEST(Design, EmptyDesignsGiveEmptyProducts)
{
  Design dense{Matrix(5, 0)};
  // The column starts have p + 1 entries, so even a design without columns has the single start 0.
  Design sparse{SparseColumns(5, 0, {0}, {}, {})};
  sparse.setNbThread(3);
  Vector const v(5, 1.);
  for (Design const* D : {&dense, &sparse})
  {
    // Deliberately of the wrong sizes, so that size 0 afterwards shows the outputs were resized.
    Vector a(2), b(4);
    D->transposedProducts(v, v, a, b);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(D->means().size(), 0);
    EXPECT_EQ(D->nbCol(), 0);
    EXPECT_EQ(D->nbRow(), 5);
  }
  // All columns empty: every product is exactly zero.
  Design zeros{SparseColumns(4, 3, {0, 0, 0, 0}, {}, {})};
  Vector out;
  zeros.transposedProduct(Vector(4, 2.), out);
  for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(out[j], 0.);
}

TEST(Design, ProductSizesAreChecked)
{
  std::mt19937 gen(1);
  Design dense{randomMatrix(4, 3, gen)};
  Design sparse{SparseColumns(4, 1, {0, 1}, {2}, {1.})};
  Vector out;
  for (Design const* D : {&dense, &sparse})
    EXPECT_NE(messageOf([&] { D->transposedProduct(Vector(5), out); }).find("sizes mismatch"), std::string::npos);
}

TEST(SparseColumns, MalformedStructuresAreRefused)
{
  struct Case { int32_t n, p; std::vector<int32_t> start, rows; std::vector<double> x; char const* what; };
  // Row indices count from 0, so with 3 rows both 3 and -1 are out of range. The starts must
  // number p + 1 and begin at 0: {0, 1} is too short for two columns, and {1, 1} begins at 1.
  std::vector<Case> const cases = {
    {3, 2, {0, 1}, {0}, {1.}, "column starts"},
    {3, 1, {1, 1}, {0}, {1.}, "column starts"},
    {3, 2, {0, 2, 1}, {0}, {1.}, "must not decrease"},
    {3, 1, {0, 2}, {0}, {1., 2.}, "as many entries"},
    {3, 1, {0, 1}, {3}, {1.}, "row index out of range"},
    {3, 1, {0, 1}, {-1}, {1.}, "row index out of range"},
    {3, 1, {0, 2}, {1, 1}, {1., 2.}, "repeats"},
    {-1, 0, {0}, {}, {}, "negative"},
  };
  for (Case const& c : cases)
    EXPECT_NE(messageOf([&] { SparseColumns(c.n, c.p, c.start, c.rows, c.x); }).find(c.what), std::string::npos)
      << c.what;
  SparseColumns const ok(3, 2, {0, 2, 3}, {2, 0, 1}, {1., 2., 3.});   // unsorted rows are fine
  EXPECT_EQ(ok.nbNonZero(), 3);
  // Powers of ten show which row each value met: column 1 gives 1·100 + 2·1 = 102, column 2 gives
  // 3·10 = 30. No centring takes place at this level.
  double const v[] = {1., 10., 100.};
  EXPECT_EQ(ok.colDot(1, v), 102.);
  EXPECT_EQ(ok.colDot(2, v), 30.);
}

TEST(Design, CentredColumnNormsAgreeForSparseAndDense)
{
  std::mt19937 gen(17);
  Matrix const raw = sparseLooking(60, 30, 0.2, gen);
  Design dense{Matrix(raw)};
  Design sparse{compress(raw)};
  for (int32_t j = 1; j <= 30; ++j)
  {
    Vector col(60);
    dense.copyColumn(j, col);
    // Exact for the dense design, which must match the norm of its own centred copy; the sparse
    // one is allowed rounding relative to the raw norm.
    EXPECT_EQ(dense.centredColNorm(j), col.norm());
    EXPECT_NEAR(sparse.centredColNorm(j), col.norm(), 1e-13 * dense.rawColNorms()[j]) << "column " << j;
  }
  EXPECT_EQ(sparse.centredColNorm(2), 0.);   // the zero column
}

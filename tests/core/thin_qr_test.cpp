#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/Kernels.h"
#include "linalg/OrthogonalComplement.h"
#include "linalg/ThinQr.h"
#include "linalg/ThreadPool.h"

using namespace Tolvar;

namespace
{
/** Largest |QᵀQ − I| and |QR − A| (relative to the largest |A|). */
void expectExact(ThinQr const& qr, std::vector<Vector> const& A, char const* what)
{
  int32_t const m = qr.nbRow(), k = qr.nbCol();
  ASSERT_EQ(k, static_cast<int32_t>(A.size())) << what;
  double scale = 1e-300;
  for (Vector const& a : A) for (int32_t i = 1; i <= m; ++i) scale = std::max(scale, std::fabs(a[i]));
  for (int32_t j = 1; j <= k; ++j)
  {
    for (int32_t l = 1; l <= k; ++l)
    {
      double s = 0.;
      for (int32_t i = 1; i <= m; ++i) s += qr.Q()(i, j) * qr.Q()(i, l);
      EXPECT_NEAR(s, j == l ? 1. : 0., 1e-12) << what;
    }
    for (int32_t i = 1; i <= m; ++i)
    {
      double s = 0.;
      for (int32_t l = 1; l <= j; ++l) s += qr.Q()(i, l) * qr.R()(l, j);
      EXPECT_NEAR(s / scale, A[static_cast<size_t>(j - 1)][i] / scale, 1e-12) << what << " column " << j;
    }
  }
}
} // namespace

TEST(ThinQr, RandomUpdateSequencesKeepTheFactorizationExact)
{
  std::mt19937 gen(11);
  for (int32_t m : {3, 8, 30})
    for (int trial = 0; trial < 10; ++trial)
    {
      ThinQr qr(m);
      std::vector<Vector> A;
      std::uniform_int_distribution<int> op(0, 3);
      for (int u = 0; u < 25; ++u)
      {
        int const o = op(gen);
        if ((o <= 1 || A.empty()) && static_cast<int32_t>(A.size()) < m)
        {
          A.push_back(Testing::randomVector(m, gen));
          qr.pushBackCol(A.back());
        }
        else if (o == 2 && !A.empty())
        {
          qr.popBackCols(1);
          A.pop_back();
        }
        else if (!A.empty())
        {
          int32_t const pos = std::uniform_int_distribution<int32_t>(1, static_cast<int32_t>(A.size()))(gen);
          qr.eraseCol(pos);
          A.erase(A.begin() + (pos - 1));
        }
        expectExact(qr, A, "update sequence");
      }
    }
}

TEST(ThinQr, NearAndExactlyDependentColumns)
{
  // The new diagonal entry is the distance to the span of the others,
  // accurate for near copies down to rounding of the column's size.
  std::mt19937 gen(3);
  int32_t const m = 40;
  Vector a = Testing::randomVector(m, gen), b = Testing::randomVector(m, gen), e = Testing::randomVector(m, gen);
  for (double delta : {1e-3, 1e-6, 1e-9})
  {
    ThinQr qr(m);
    qr.pushBackCol(a);
    qr.pushBackCol(b);
    Vector c(a);
    c.axpy(0.5, b);
    c.axpy(delta, e);
    qr.pushBackCol(c);
    // distance of delta·e to span(a, b), computed by projecting e directly
    ThinQr ref(m);
    ref.pushBackCol(a);
    ref.pushBackCol(b);
    ref.pushBackCol(e);
    EXPECT_NEAR(std::fabs(qr.R()(3, 3)), delta * std::fabs(ref.R()(3, 3)), 1e-14 * a.norm() + 1e-6 * delta);
    expectExact(qr, {a, b, c}, "near copy");
  }
  ThinQr qr(m);
  qr.pushBackCol(a);
  Vector twice(a);
  twice.scale(2.);
  qr.pushBackCol(twice);
  EXPECT_LT(std::fabs(qr.R()(2, 2)), 1e-14 * twice.norm());
  qr.popBackCols(1);
  EXPECT_EQ(qr.nbCol(), 1);
  EXPECT_NE(Testing::messageOf([&] { qr.eraseCol(2); }).find("ThinQr::eraseCol"), std::string::npos);
  ThinQr full(2);
  full.pushBackCol(Testing::randomVector(2, gen));
  full.pushBackCol(Testing::randomVector(2, gen));
  EXPECT_NE(Testing::messageOf([&] { full.pushBackCol(Testing::randomVector(2, gen)); }).find("more columns than rows"),
            std::string::npos);
}

TEST(ThinQr, LongUpdateSequencesOnThreadsEqualTheSerialOnesAndSolvesAndProjectionsStayCurrent)
{
  // Large enough for every kernel to be shared among threads, the second
  // Gram-Schmidt pass to start from the fused partial sums and the back
  // substitution to run in blocks; columns close to the span of the others
  // make the second pass necessary.
  std::mt19937 gen(12);
  std::normal_distribution<double> normal;
  int32_t const m = 300;
  ThreadPool pool(3);
  ThinQr serial(m), shared(m);
  shared.setThreadPool(&pool);
  Vector const y = Testing::randomVector(m, gen);
  serial.trackProjection(y);
  std::vector<Vector> A;
  std::vector<double> b;  // one sign per column, moving with it as signs do in the solver
  std::uniform_int_distribution<int> op(0, 5);
  auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  // Mostly appends up to about 250 columns (from 219 on, m·k passes the
  // pool's threshold), then as many erasures as appends.
  for (int u = 0; u < 700; ++u)
  {
    int32_t const k = serial.nbCol();
    int const o = op(gen);
    if ((o <= (k < 250 ? 4 : 2) || k == 0) && k < m - 10)
    {
      Vector t = Testing::randomVector(m, gen);
      if (k > 2 && o == 2)
      {
        // Nearly in the span: a combination of three columns and 1e-7 of noise.
        t.scale(1e-7);
        for (int c = 0; c < 3; ++c) t.axpy(normal(gen), A[std::uniform_int_distribution<size_t>(0, A.size() - 1)(gen)]);
      }
      A.push_back(t);
      b.push_back(normal(gen) < 0. ? -1. : 1.);
      serial.pushBackCol(t);
      shared.pushBackCol(t);
    }
    else
    {
      int32_t const pos = std::uniform_int_distribution<int32_t>(1, k)(gen);
      serial.eraseCol(pos);
      shared.eraseCol(pos);
      A.erase(A.begin() + (pos - 1));
      b.erase(b.begin() + (pos - 1));
    }
    int32_t const n = serial.nbCol();
    for (int32_t j = 1; j <= n; ++j)
    {
      for (int32_t i = 1; i <= m; ++i) ASSERT_TRUE(sameBits(serial.Q()(i, j), shared.Q()(i, j))) << "update " << u;
      for (int32_t i = 1; i <= j; ++i) ASSERT_TRUE(sameBits(serial.R()(i, j), shared.R()(i, j))) << "update " << u;
    }
    // The tracked Qᵀy, rotated along with Q at every erasure, stays the
    // product of the current Q with y.
    for (int32_t j = 1; j <= n; ++j)
    {
      double qy = 0.;
      for (int32_t i = 1; i <= m; ++i) qy += serial.Q()(i, j) * y[i];
      ASSERT_NEAR(serial.projection()[j - 1], qy, 1e-12 * y.norm()) << "update " << u;
    }
    // The forward solve reuses its leading entries after an append and
    // rotates its previous solution at an erasure: the same bits on
    // threads, and (below) a solution to rounding.
    std::vector<double> z(static_cast<size_t>(n)), zShared(static_cast<size_t>(n));
    serial.solveTransposed(b.data(), z.data());
    shared.solveTransposed(b.data(), zShared.data());
    for (int32_t t = 0; t < n; ++t) ASSERT_TRUE(sameBits(z[static_cast<size_t>(t)], zShared[static_cast<size_t>(t)])) << "update " << u;
    // Rᵀz = b, then R x = z, each to its backward error: every residual
    // within n·ulp of the sum of the absolute terms; and R₁₁x₁ = z₁ with the
    // leading block of half the columns.
    std::vector<double> x(z), x1(z.begin(), z.begin() + n / 2);
    serial.solve(x.data());
    serial.solve(x1.data(), n / 2);
    for (int32_t t = 1; t <= n / 2; ++t)
    {
      double rx = 0., rxMass = 0.;
      for (int32_t q = t; q <= n / 2; ++q)
      {
        rx += serial.R()(t, q) * x1[static_cast<size_t>(q - 1)];
        rxMass += std::fabs(serial.R()(t, q) * x1[static_cast<size_t>(q - 1)]);
      }
      ASSERT_NEAR(rx, z[static_cast<size_t>(t - 1)], 4. * n * 2.2e-16 * rxMass) << "update " << u;
    }
    // A solution rotated at erasures has entries of z's own rounding, not
    // of their terms': its backward error is normwise, |R(:, t)|·|z|.
    double zNorm = 0.;
    for (double v : z) zNorm += v * v;
    zNorm = std::sqrt(zNorm);
    for (int32_t t = 1; t <= n; ++t)
    {
      double rtz = 0., rtzMass = 0., rx = 0., rxMass = 0., colNorm = 0.;
      for (int32_t q = 1; q <= t; ++q)
      {
        rtz += serial.R()(q, t) * z[static_cast<size_t>(q - 1)];
        rtzMass += std::fabs(serial.R()(q, t) * z[static_cast<size_t>(q - 1)]);
        colNorm += serial.R()(q, t) * serial.R()(q, t);
      }
      rtzMass += std::sqrt(colNorm) * zNorm;
      for (int32_t q = t; q <= n; ++q)
      {
        rx += serial.R()(t, q) * x[static_cast<size_t>(q - 1)];
        rxMass += std::fabs(serial.R()(t, q) * x[static_cast<size_t>(q - 1)]);
      }
      ASSERT_NEAR(rtz, b[static_cast<size_t>(t - 1)], 4. * n * 2.2e-16 * rtzMass) << "update " << u;
      ASSERT_NEAR(rx, z[static_cast<size_t>(t - 1)], 4. * n * 2.2e-16 * rxMass) << "update " << u;
    }
  }
  EXPECT_GT(serial.nbCol(), 220);
  expectExact(serial, A, "long sequence");
}

TEST(ThinQr, CombineAndSolveReuseTheirPreviousWorkToTheBit)
{
  // combine() goes on from its previous sum after appends, and a solve with
  // every column also solves the tracked Qᵀy, whose later solve is taken
  // from it. Both must give the bits of the computation from scratch (the
  // kernel's sum in column order; the solve of a factor that tracks
  // nothing), on one thread and on several, along appends; an erasure
  // rotates the forward substitution and the previous Q·z along, which
  // then equals the sum from scratch to rounding (and gives the same bits
  // on threads).
  std::mt19937 gen(31);
  std::normal_distribution<double> normal;
  int32_t const m = 400;
  ThreadPool pool(3);
  ThinQr serial(m), shared(m), plain(m);
  shared.setThreadPool(&pool);
  Vector const y = Testing::randomVector(m, gen);
  serial.trackProjection(y);
  shared.trackProjection(y);
  std::vector<double> b;
  std::uniform_int_distribution<int> op(0, 5);
  auto sameBits = [](std::vector<double> const& u, std::vector<double> const& v) {
    return u.size() == v.size() && (u.empty() || std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0);
  };
  KernelTable const& K = Kernels::active();
  int erasures = 0;
  for (int u = 0; u < 600; ++u)
  {
    int32_t const k = serial.nbCol();
    int const o = op(gen);
    if ((o <= (k < 300 ? 4 : 2) || k == 0) && k < m - 10)
    {
      Vector const t = Testing::randomVector(m, gen);
      b.push_back(normal(gen) < 0. ? -1. : 1.);
      for (ThinQr* qr : {&serial, &shared, &plain}) qr->pushBackCol(t);
    }
    else
    {
      int32_t const pos = std::uniform_int_distribution<int32_t>(1, k)(gen);
      for (ThinQr* qr : {&serial, &shared, &plain}) qr->eraseCol(pos);
      b.erase(b.begin() + (pos - 1));
      ++erasures;
    }
    int32_t const n = serial.nbCol();
    // the solver's coefficients: R⁻ᵀb, whose leading entries stay after an append
    std::vector<double> f(static_cast<size_t>(n));
    serial.solveTransposed(b.data(), f.data());
    std::vector<double> ref(static_cast<size_t>(m), 0.), out(ref), outShared(ref);
    std::vector<double const*> cols;
    for (int32_t j = 1; j <= n; ++j) cols.push_back(serial.Q().colData(j));
    K.addColumns(cols.data(), f.data(), n, 0, m, ref.data());
    std::vector<double> fShared(f.size());
    shared.solveTransposed(b.data(), fShared.data());
    ASSERT_TRUE(sameBits(f, fShared)) << "update " << u;
    serial.combine(f.data(), out.data());
    shared.combine(f.data(), outShared.data());
    ASSERT_TRUE(sameBits(outShared, out)) << "update " << u;
    if (erasures == 0) { ASSERT_TRUE(sameBits(out, ref)) << "update " << u; }
    for (int32_t i = 0; i < m; ++i)
    {
      double mass = 0.;
      for (int32_t j = 0; j < n; ++j) mass += std::fabs(f[static_cast<size_t>(j)] * cols[static_cast<size_t>(j)][i]);
      ASSERT_NEAR(out[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], 1e-13 * mass) << "update " << u;
    }
    // The direction's solve and the least-squares solve, in either order.
    std::vector<double> proj(serial.projection(), serial.projection() + n);
    std::vector<double> x(f), xPlain(f), xShared(f), p(proj), pPlain(proj), pShared(proj);
    plain.solve(xPlain.data());
    plain.solve(pPlain.data());
    if (u % 3 == 2)
    {
      serial.solve(p.data());
      serial.solve(x.data());
    }
    else
    {
      serial.solve(x.data());
      serial.solve(p.data());
    }
    shared.solve(xShared.data());
    shared.solve(pShared.data());
    ASSERT_TRUE(sameBits(x, xPlain) && sameBits(xShared, xPlain)) << "update " << u;
    ASSERT_TRUE(sameBits(p, pPlain) && sameBits(pShared, pPlain)) << "update " << u;
  }
  EXPECT_GT(serial.nbCol(), 280);
}

namespace
{
/** [Q P] orthogonal: P has the m − k columns left, PᵀP = I and QᵀP = 0. */
void expectComplement(ThinQr const& qr, char const* what)
{
  Matrix const& P = qr.complement().basis();
  Matrix const& Q = qr.Q();
  int32_t const m = qr.nbRow(), c = P.nbCol();
  ASSERT_EQ(c, m - qr.nbCol()) << what;
  for (int32_t j = 1; j <= c; ++j)
  {
    for (int32_t l = 1; l <= c; ++l)
    {
      double s = 0.;
      for (int32_t i = 1; i <= m; ++i) s += P(i, j) * P(i, l);
      EXPECT_NEAR(s, j == l ? 1. : 0., 1e-12) << what;
    }
    for (int32_t l = 1; l <= qr.nbCol(); ++l)
    {
      double s = 0.;
      for (int32_t i = 1; i <= m; ++i) s += P(i, j) * Q(i, l);
      EXPECT_NEAR(s, 0., 1e-12) << what;
    }
  }
}
} // namespace

TEST(ThinQr, TheComplementOfAnAlmostFullFactorStaysOrthogonalThroughUpdates)
{
  // From three quarters of the rows the factor keeps the complement of its
  // span and takes an entrant's distance to the span from it; down to half
  // it keeps it. Columns come and go across both limits, some of them near
  // combinations of others and some exact copies (then set aside).
  std::mt19937 gen(5);
  std::normal_distribution<double> normal;
  int32_t const m = 40;
  ThinQr qr(m);
  std::vector<Vector> A;
  bool kept = false, left = false;
  for (int u = 0; u < 400; ++u)
  {
    int32_t const k = qr.nbCol();
    // up to the rows, down to a third of them, up again...
    bool const up = (u / 100) % 2 == 0;
    int const o = std::uniform_int_distribution<int>(0, 9)(gen);
    if (k == 0 || (k < m && (up ? o < 8 : o < 2)))
    {
      Vector t = Testing::randomVector(m, gen);
      if (k > 3 && o == 1)
      {
        t.scale(1e-8);
        for (int c = 0; c < 3; ++c) t.axpy(normal(gen), A[std::uniform_int_distribution<size_t>(0, A.size() - 1)(gen)]);
      }
      bool const copy = k > 0 && o == 0;
      if (copy) t = A[std::uniform_int_distribution<size_t>(0, A.size() - 1)(gen)];
      qr.pushBackCol(t);
      if (copy)
      {
        EXPECT_LT(std::fabs(qr.R()(k + 1, k + 1)), 1e-13 * t.norm());
        qr.popBackCols(1);
      }
      else A.push_back(t);
    }
    else if (o == 9)
    {
      qr.popBackCols(1);
      A.pop_back();
    }
    else
    {
      int32_t const pos = std::uniform_int_distribution<int32_t>(1, k)(gen);
      qr.eraseCol(pos);
      A.erase(A.begin() + (pos - 1));
    }
    expectExact(qr, A, "update");
    EXPECT_EQ(qr.keepsComplement(), kept ? 2 * qr.nbCol() >= m : 4 * qr.nbCol() > 3 * m) << "update " << u;
    if (qr.keepsComplement()) expectComplement(qr, "update");
    left = left || (kept && !qr.keepsComplement());
    kept = qr.keepsComplement();
  }
  EXPECT_TRUE(left);

  // A near copy's distance to the span, against the factor of the same
  // columns by Gram–Schmidt (a factor that has had a row appended keeps no
  // complement).
  ThinQr full(m), plain(m - 1);
  plain.appendRow();
  for (int32_t j = 1; j <= m - 2; ++j)
  {
    Vector const t = Testing::randomVector(m, gen);
    full.pushBackCol(t);
    plain.pushBackCol(t);
  }
  ASSERT_TRUE(full.keepsComplement());
  ASSERT_FALSE(plain.keepsComplement());
  Vector e = Testing::randomVector(m, gen);
  full.pushBackCol(e);
  plain.pushBackCol(e);
  double const distance = plain.R()(m - 1, m - 1);
  EXPECT_NEAR(full.R()(m - 1, m - 1), distance, 1e-13 * e.norm());
  full.popBackCols(1);
  plain.popBackCols(1);
  for (double delta : {1e-4, 1e-8, 1e-11})
  {
    Vector c(e);
    c.scale(delta);
    for (int32_t j = 1; j <= 3; ++j) c.axpy(normal(gen), full.Q().col(j));
    full.pushBackCol(c);
    plain.pushBackCol(c);
    EXPECT_NEAR(full.R()(m - 1, m - 1), plain.R()(m - 1, m - 1), 1e-14 * c.norm() + 1e-6 * delta * distance);
    EXPECT_NEAR(full.R()(m - 1, m - 1), delta * distance, 1e-14 * c.norm() + 1e-6 * delta * distance);
    full.popBackCols(1);
    plain.popBackCols(1);
  }
}

TEST(ThinQr, TheComplementGivesTheSameBitsOnThreads)
{
  // Large enough for the complement's own loops to be shared (m·c above the
  // pool's threshold).
  std::mt19937 gen(8);
  int32_t const m = 600;
  ThreadPool pool(3);
  ThinQr serial(m), shared(m);
  shared.setThreadPool(&pool);
  auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (int u = 0; u < 520; ++u)
  {
    int32_t const k = serial.nbCol();
    if (u < 480 || u % 3 != 0)
    {
      Vector const t = Testing::randomVector(m, gen);
      serial.pushBackCol(t);
      shared.pushBackCol(t);
    }
    else
    {
      int32_t const pos = std::uniform_int_distribution<int32_t>(1, k)(gen);
      serial.eraseCol(pos);
      shared.eraseCol(pos);
    }
    if (u < 470) continue;
    ASSERT_TRUE(serial.keepsComplement());
    for (int32_t j = 1; j <= serial.nbCol(); ++j)
    {
      for (int32_t i = 1; i <= m; ++i) ASSERT_TRUE(sameBits(serial.Q()(i, j), shared.Q()(i, j))) << "update " << u;
      for (int32_t i = 1; i <= j; ++i) ASSERT_TRUE(sameBits(serial.R()(i, j), shared.R()(i, j))) << "update " << u;
    }
  }
  expectComplement(serial, "threads");
}

TEST(OrthogonalComplement, ALargeBuildCompletesTheBasisTheSameOnThreads)
{
  // Enough rows for the build's row blocks to be summed in groups: Q, the
  // first k columns of a reflection I − 2vvᵀ (orthonormal and dense).
  std::mt19937 gen(21);
  int32_t const m = 2000, k = 1900;
  Vector v = Testing::randomVector(m, gen);
  v.scale(1. / v.norm());
  Matrix Q(m, k);
  for (int32_t j = 1; j <= k; ++j)
    for (int32_t i = 1; i <= m; ++i) Q(i, j) = (i == j ? 1. : 0.) - 2. * v[i] * v[j];
  std::vector<double const*> cols;
  for (int32_t j = 1; j <= k; ++j) cols.push_back(Q.colData(j));
  ThreadPool pool(3);
  OrthogonalComplement serial, shared;
  shared.setThreadPool(&pool);
  ASSERT_TRUE(serial.build(cols.data(), k, m, m - k));
  ASSERT_TRUE(shared.build(cols.data(), k, m, m - k));
  Matrix const& P = serial.basis();
  ASSERT_EQ(P.nbCol(), m - k);
  EXPECT_EQ(std::memcmp(P.colData(1), shared.basis().colData(1), sizeof(double) * m * (m - k)), 0);
  for (int32_t j = 1; j <= m - k; j += 7)
  {
    for (int32_t l = 1; l <= m - k; ++l)
    {
      double s = 0.;
      for (int32_t i = 1; i <= m; ++i) s += P(i, j) * P(i, l);
      EXPECT_NEAR(s, j == l ? 1. : 0., 1e-13);
    }
    for (int32_t l = 1; l <= k; l += 13)
    {
      double s = 0.;
      for (int32_t i = 1; i <= m; ++i) s += P(i, j) * Q(i, l);
      EXPECT_NEAR(s, 0., 1e-13);
    }
  }
}

// An erasure rotates the forward substitution z = R⁻ᵀb and the previous
// Q·z into those of the new factor, O(k) and O(m), unless the erased
// column carried most of z: with near copies active with opposite signs z
// is of order 1/distance and the remaining one much shorter, so the
// rotated entries would be differences of large ones; then both are
// computed afresh, to the bits of a factor that never rotated them.
TEST(ThinQr, AnErasureRotatesTheForwardSolveAndCombineUnlessTheErasedColumnCarriedThem)
{
  std::mt19937 gen(77);
  int32_t const m = 60;
  struct Case
  {
    char const* name;
    double delta;     // distance of column 3 from column 2 (0: no near copy)
    int32_t pos;      // the column erased
    bool rotated;     // whether z and Q·z follow the erasure by rotation
  };
  Case const cases[] = {{"first", 0., 1, true}, {"middle", 0., 3, true}, {"last", 0., 6, true},
                        {"near copy erased", 1e-9, 3, false}, {"near copy kept, other erased", 1e-9, 5, true}};
  KernelTable const& K = Kernels::active();
  for (Case const& c : cases)
  {
    std::vector<Vector> A;
    for (int32_t j = 0; j < 6; ++j) A.push_back(Testing::randomVector(m, gen));
    if (c.delta > 0.)
    {
      A[2] = A[1];
      Vector const noise = Testing::randomVector(m, gen);
      A[2].axpy(c.delta, noise);
    }
    std::vector<double> b = {1., -1., 1., 1., -1., 1.};
    ThinQr qr(m);
    for (Vector const& a : A) qr.pushBackCol(a);
    std::vector<double> z(6), out(static_cast<size_t>(m));
    qr.solveTransposed(b.data(), z.data());
    qr.combine(z.data(), out.data());
    qr.eraseCol(c.pos);
    b.erase(b.begin() + (c.pos - 1));
    // a copy whose substitution starts afresh (another right-hand side first)
    ThinQr fresh = qr;
    std::vector<double> other(b);
    other[0] = -other[0];
    std::vector<double> z1(5), zFresh(5), out1(static_cast<size_t>(m)), outFresh(static_cast<size_t>(m));
    fresh.solveTransposed(other.data(), zFresh.data());
    fresh.solveTransposed(b.data(), zFresh.data());
    qr.solveTransposed(b.data(), z1.data());
    qr.combine(z1.data(), out1.data());
    std::vector<double const*> cols;
    for (int32_t j = 1; j <= 5; ++j) cols.push_back(qr.Q().colData(j));
    std::fill(outFresh.begin(), outFresh.end(), 0.);
    K.addColumns(cols.data(), z1.data(), 5, 0, m, outFresh.data());
    bool const sameZ = std::memcmp(z1.data(), zFresh.data(), 5 * sizeof(double)) == 0;
    bool const sameOut = std::memcmp(out1.data(), outFresh.data(), static_cast<size_t>(m) * sizeof(double)) == 0;
    double zNorm = 0.;
    for (double v : zFresh) zNorm = std::max(zNorm, std::fabs(v));
    for (int32_t t = 0; t < 5; ++t) EXPECT_NEAR(z1[static_cast<size_t>(t)], zFresh[static_cast<size_t>(t)], 1e-13 * zNorm) << c.name;
    double outNorm = 0.;
    for (double v : outFresh) outNorm = std::max(outNorm, std::fabs(v));
    for (int32_t i = 0; i < m; ++i) EXPECT_NEAR(out1[static_cast<size_t>(i)], outFresh[static_cast<size_t>(i)], 1e-13 * outNorm) << c.name;
    if (!c.rotated)
    {
      // afresh: the bits of the substitution and of the sum from scratch
      EXPECT_TRUE(sameZ) << c.name;
      EXPECT_TRUE(sameOut) << c.name;
    }
    else if (c.pos < 6)
    {
      EXPECT_FALSE(sameZ && sameOut) << c.name << ": rotated, not recomputed";
    }
  }
}

TEST(ThinQr, ErasuresAtTheEndsAndMiddleOnEveryRouteAndThreadCount)
{
  // Three blocks of R's columns and a partial one (the erasure's rotations
  // reach later blocks through the column kernel), erased at the first,
  // a middle and the last column, on every kernel route: the factor stays
  // exact, and the same bits with three worker threads as with none.
  KernelRoute const saved = Kernels::activeRoute();
  int32_t const m = 400, k = 110;
  ThreadPool pool(3);
  auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (KernelRoute route : {KernelRoute::Baseline, KernelRoute::Avx2, KernelRoute::Avx512})
  {
    if (!Kernels::table(route)) continue;
    Kernels::select(route);
    std::mt19937 gen(7);
    ThinQr serial(m), shared(m);
    shared.setThreadPool(&pool);
    std::vector<Vector> A;
    for (int32_t j = 0; j < k; ++j)
    {
      A.push_back(Testing::randomVector(m, gen));
      serial.pushBackCol(A.back());
      shared.pushBackCol(A.back());
    }
    for (int32_t pos : {1, 55, k - 2, 31, 33})
    {
      serial.eraseCol(pos);
      shared.eraseCol(pos);
      A.erase(A.begin() + (pos - 1));
      int32_t const n = serial.nbCol();
      for (int32_t j = 1; j <= n; ++j)
      {
        for (int32_t i = 1; i <= m; ++i) ASSERT_TRUE(sameBits(serial.Q()(i, j), shared.Q()(i, j))) << Kernels::active().name << ", pos " << pos;
        for (int32_t i = 1; i <= j; ++i) ASSERT_TRUE(sameBits(serial.R()(i, j), shared.R()(i, j))) << Kernels::active().name << ", pos " << pos;
      }
      expectExact(serial, A, Kernels::active().name);
    }
    serial.eraseCol(serial.nbCol());
    A.pop_back();
    expectExact(serial, A, "last column");
  }
  Kernels::select(saved);
}

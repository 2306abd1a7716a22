#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "linalg/ThinQr.h"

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

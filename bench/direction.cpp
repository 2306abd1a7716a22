// Cost of the equiangular direction s = (D RᵀR D)⁻¹ 1 on an m-by-m triangular
// factor: one forward and one back substitution with the sign vector (what
// the solver does, O(m²)) against m solves with the unit vectors (O(m³)).
// Build: g++ -O2 -std=c++17 -Isrc bench/direction.cpp src/linalg/*.cpp -o build/direction
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "linalg/UpperTriangularMatrix.h"

using namespace Tolvar;

// With z = D s the system becomes RᵀR z = sg, so one forward solve with Rᵀ, one back solve with R
// and a final sign flip give s. For m = 1, R = 5, sg = -1: z goes -0.2, then -0.04, and s = 0.04 =
// 1/25.
static void twoSolves(UpperTriangularMatrix const& R, std::vector<int> const& sg, std::vector<double>& s)
{
  int const m = R.nbCol();
  std::vector<double> z(m + 1);
  for (int t = 1; t <= m; ++t)
  {
    double acc = sg[t];
    for (int q = 1; q < t; ++q) acc -= R(q, t) * z[q];
    z[t] = acc / R(t, t);
  }
  // Column-oriented: once z[t] is final, its share is taken out of the entries above, so both
  // solves read R down its columns. Descending t is required.
  for (int t = m; t >= 1; --t)
  {
    double const v = z[t] / R(t, t);
    z[t] = v;
    for (int q = 1; q < t; ++q) z[q] -= R(q, t) * v;
  }
  for (int t = 1; t <= m; ++t) s[t] = sg[t] * z[t];
}

// Sums the solutions for the unit vectors e_i, which by linearity is the solution for the vector
// of ones.
static void mSolves(UpperTriangularMatrix const& R, std::vector<int> const& sg, std::vector<double>& s)
{
  int const m = R.nbCol();
  std::vector<double> z(m + 1);
  // s accumulates over i, so it must restart at zero for repeated timed calls.
  for (int t = 1; t <= m; ++t) s[t] = 0.;
  for (int i = 1; i <= m; ++i)
  {
    for (int t = 1; t <= m; ++t) z[t] = 0.;
    z[i] = sg[i];
    for (int t = 1; t <= m; ++t)
    {
      double acc = z[t];
      for (int q = 1; q < t; ++q) acc -= R(q, t) * z[q];
      z[t] = acc / R(t, t);
    }
    // Multiplying by sg[m] equals dividing by it only because signs are ±1.
    z[m] = sg[m] / R(m, m) * z[m];
    for (int t = m - 1; t >= 1; --t)
    {
      double acc = z[t];
      for (int q = t + 1; q <= m; ++q) acc -= sg[q] * R(t, q) * z[q];
      z[t] = acc / (sg[t] * R(t, t));
    }
    for (int t = 1; t <= m; ++t) s[t] += z[t];
  }
}

int main()
{
  std::mt19937 gen(1);
  std::normal_distribution<double> normal;
  for (int m : {50, 200, 800})
  {
    UpperTriangularMatrix R(m, m);
    // A diagonal of at least 5 against off-diagonals scaled by 1/√m keeps the divisions well away
    // from zero at each size.
    for (int j = 1; j <= m; ++j)
      for (int i = 1; i <= j; ++i) R(i, j) = i == j ? 5. + std::fabs(normal(gen)) : normal(gen) / std::sqrt(m);
    std::vector<int> sg(m + 1);
    for (int i = 1; i <= m; ++i) sg[i] = normal(gen) > 0 ? 1 : -1;
    std::vector<double> a(m + 1), b(m + 1);
    auto time = [&](auto f, std::vector<double>& out) {
      auto const t0 = std::chrono::steady_clock::now();
      int reps = 0;
      // Runs f at least once, even when a single call exceeds 300 ms.
      do { f(R, sg, out); ++reps; } while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(300));
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
    };
    double const fast = time(twoSolves, a), slow = time(mSolves, b);
    double diff = 0., scale = 0.;
    for (int i = 1; i <= m; ++i) { diff = std::max(diff, std::fabs(a[i] - b[i])); scale = std::max(scale, std::fabs(b[i])); }
    std::printf("m = %4d: two solves %.3g s, m solves %.3g s (%.0fx), max relative difference %.1e\n", m, fast, slow,
                slow / fast, diff / scale);
  }
}

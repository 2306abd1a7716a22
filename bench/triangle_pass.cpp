// The design pass of a path on a triangular factor (the problem of tall rows
// built from their factor) against the same pass over whole columns: the
// factor's design reads each column only down to the first multiple of 64
// at or after its diagonal. Both give the same bits; median and fastest
// microseconds of one pass with two vectors (xᵀr and xᵀu, as a step makes
// it), at 1, 2 and 4 threads, for factors of p = 300, 500 and 1000 columns.
//
//   g++ -O2 -std=c++17 -Isrc bench/triangle_pass.cpp src/linalg/*.cpp src/problem/*.cpp src/solver/*.cpp \
//       src/path/*.cpp -llapack -lblas -pthread -o build/triangle_pass
//   build/triangle_pass [--reps=2000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linalg/RowReduction.h"
#include "linalg/TriangularFactor.h"
#include "problem/Problem.h"

using namespace Tolvar;

int main(int argc, char** argv)
{
  int reps = 2000;
  for (int a = 1; a < argc; ++a)
    if (std::strncmp(argv[a], "--reps=", 7) == 0) reps = std::atoi(argv[a] + 7);
  std::printf("| p | threads | whole columns (us) | triangle (us) | ratio of medians |\n|---|---|---|---|---|\n");
  for (int p : {300, 500, 1000})
  {
    int const n = 3 * p;
    std::mt19937 gen(1);
    std::normal_distribution<double> normal;
    std::vector<double> x(static_cast<size_t>(n) * p), y(static_cast<size_t>(n));
    for (double& v : x) v = normal(gen);
    for (double& v : y) v = normal(gen);
    RowData d;
    d.x = x.data();
    d.ld = n;
    d.nbRow = n;
    d.nbCol = p;
    d.y = y.data();
    TriangularFactor const f = RowReduction(d, RowReductionOptions()).factor();
    ColumnChoice c;
    for (int j = 1; j <= p; ++j)
    {
      c.means.push_back(f.means()[j]);
      c.scales.push_back(1.);
      c.columnOf.push_back(j);
    }
    Problem const problem = Problem::fromFactor(f, c);
    Design triangle(problem.design());
    Design whole = Design::compressed(Matrix(triangle.dense()), triangle.means(), triangle.rawColNorms());
    Vector u(p), v(p), a, b;
    for (int i = 1; i <= p; ++i)
    {
      u[i] = normal(gen);
      v[i] = normal(gen);
    }
    for (int T : {1, 2, 4})
    {
      triangle.setNbThread(T);
      whole.setNbThread(T);
      std::vector<double> t[2];
      for (int r = 0; r < reps; ++r)
        for (int k = 0; k < 2; ++k)
        {
          Design& D = k == 0 ? whole : triangle;
          auto const t0 = std::chrono::steady_clock::now();
          D.transposedProducts(u, v, a, b);
          t[k].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
      double med[2], best[2];
      for (int k = 0; k < 2; ++k)
      {
        std::sort(t[k].begin(), t[k].end());
        med[k] = t[k][t[k].size() / 2];
        best[k] = t[k].front();
      }
      std::printf("| %d | %d | %.1f (fastest %.1f) | %.1f (fastest %.1f) | %.2f |\n", p, T, 1e6 * med[0], 1e6 * best[0],
                  1e6 * med[1], 1e6 * best[1], med[1] / med[0]);
    }
  }
}

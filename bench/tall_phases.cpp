// Where the reduction of tall rows spends its time beyond one dsyrk of X,
// phase by phase, with the BLAS the program is linked with: interleaved
// rounds of 10 calls of each phase, the median over the rounds of each
// phase's time against the dsyrk of the same round.
//
//   g++ -O2 -std=c++17 -Isrc bench/tall_phases.cpp src/linalg/*.cpp src/problem/*.cpp src/solver/*.cpp
//     src/path/*.cpp -llapack -lblas -pthread -o build/tall_phases
//   OPENBLAS_NUM_THREADS=1 LD_LIBRARY_PATH=<openblas dir> build/tall_phases [n] [p] [rounds]
//
// Phases, each including the ones before it where it says so:
//   dsyrk        XᵀX of all rows in one call (what crossprod(x) costs)
//   blocks       the same dsyrk in the reduction's row blocks (its block
//                length for the shape, read from RowReduction)
//   blocks+sums  and each block's Xᵀ1 and Xᵀy by two dgemv while it is in
//                the cache, as the reduction reads data with small means
//   gram         RowReduction::gram: the pilot sample, the blocks, the sums,
//                the chunks' accumulators and the rank-one centring
//   reduction    and the Gram route's check and Cholesky factor
//   problem      ProblemBuilder::build: the column choice and the problem
//                on the factor (what a fit does before its first step)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "linalg/Blas.h"
#include "linalg/RowReduction.h"
#include "problem/Problem.h"
#include "problem/ProblemBuilder.h"

using namespace Tolvar;

static double now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char** argv)
{
  int const n = argc > 1 ? std::atoi(argv[1]) : 10000;
  int const p = argc > 2 ? std::atoi(argv[2]) : 100;
  int const rounds = argc > 3 ? std::atoi(argv[3]) : 30;
  std::mt19937 gen(1);
  std::normal_distribution<double> normal;
  std::vector<double> x(static_cast<size_t>(n) * p), y(static_cast<size_t>(n));
  for (double& v : x) v = normal(gen);
  for (int i = 0; i < n; ++i) y[static_cast<size_t>(i)] = x[static_cast<size_t>(i)] + normal(gen);
  auto data = std::make_shared<DataColumns const>(x.data(), n, p);
  auto response = std::make_shared<Vector>(n);
  for (int i = 0; i < n; ++i) (*response)[i + 1] = y[static_cast<size_t>(i)];

  RowData rows;
  rows.x = x.data();
  rows.ld = n;
  rows.nbRow = n;
  rows.nbCol = p;
  rows.y = y.data();
  int const nbBlock = RowReduction(rows).nbBlock();
  int const q = p + 2;
  std::vector<double> C(static_cast<size_t>(q) * q), S(2 * static_cast<size_t>(p)), ones(static_cast<size_t>(n), 1.);
  double const one = 1., zero = 0.;
  int const inc = 1;
  auto blocks = [&](bool sums) {
    std::fill(C.begin(), C.end(), 0.);
    for (int b = 0; b < nbBlock; ++b)
    {
      int const r = static_cast<int>(static_cast<long double>(n) * b / nbBlock);
      int const m = static_cast<int>(static_cast<long double>(n) * (b + 1) / nbBlock) - r;
      double const* X = x.data() + r;
      dsyrk_("U", "T", &p, &m, &one, X, &n, &one, C.data() + 1 + q, &q, 1, 1);
      if (!sums) continue;
      dgemv_("T", &m, &p, &one, X, &n, ones.data(), &inc, &one, S.data(), &inc, 1);
      dgemv_("T", &m, &p, &one, X, &n, y.data() + r, &inc, &one, S.data() + p, &inc, 1);
    }
  };
  char const* names[] = {"dsyrk", "blocks", "blocks+sums", "gram", "reduction", "problem"};
  int const nbPhase = 6;
  std::vector<std::vector<double>> t(nbPhase);
  for (int r = -3; r < rounds; ++r)
    for (int k = 0; k < nbPhase; ++k)
    {
      double const t0 = now();
      for (int c = 0; c < 10; ++c)
      {
        if (k == 0) dsyrk_("U", "T", &p, &n, &one, x.data(), &n, &zero, C.data(), &p, 1, 1);
        if (k == 1) blocks(false);
        if (k == 2) blocks(true);
        if (k == 3) CentredGram const g = RowReduction::gram(rows);
        if (k == 4) RowReduction const red(rows);
        if (k == 5)
        {
          ProblemBuilder b(data, response);
          b.normalize(true);
          Problem const pb = b.build();
        }
      }
      if (r >= 0) t[static_cast<size_t>(k)].push_back((now() - t0) / 10 * 1e3);
    }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("%d x %d, %d blocks of about %d rows, %d rounds of 10 calls\n", n, p, nbBlock, n / nbBlock, rounds);
  std::printf("%-12s %10s %10s\n", "phase", "ms", "/ dsyrk");
  for (int k = 0; k < nbPhase; ++k)
  {
    std::vector<double> ratio;
    for (int r = 0; r < rounds; ++r) ratio.push_back(t[static_cast<size_t>(k)][static_cast<size_t>(r)] / t[0][static_cast<size_t>(r)]);
    std::printf("%-12s %10.3f %10.3f\n", names[k], median(t[static_cast<size_t>(k)]), median(ratio));
  }
  return 0;
}

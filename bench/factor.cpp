// Cost of reducing tall rows [X, y] to their triangular factor (RowReduction)
// against the floor of any Gram-based method, one dsyrk of X plus dpotrf
// (what crossprod(x) followed by chol() costs in R), with the BLAS the
// program is linked with.
//
//   g++ -O2 -std=c++17 -Isrc bench/factor.cpp src/linalg/*.cpp -llapack -lblas -pthread -o build/factor
//   build/factor [--large] [--reps=5]
//
// Routes: "gram" is the automatic choice on data with small means (the
// Gram route reading X in place), "gram copy" the same on data with large
// means (each block copied shifted into a cache-sized buffer), "qr" the QR
// route alone (blocks stacked under the running triangle); each at 1 and 4
// threads. Median seconds of the repetitions, and the ratio to the floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linalg/Blas.h"
#include "linalg/RowReduction.h"

using namespace Tolvar;
using Route = RowReductionOptions::Route;

template <class F>
static double median(int reps, F&& f)
{
  std::vector<double> t;
  for (int r = 0; r < reps; ++r)
  {
    auto const t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

int main(int argc, char** argv)
{
  bool large = false;
  int reps = 5;
  for (int a = 1; a < argc; ++a)
  {
    if (!std::strcmp(argv[a], "--large")) large = true;
    if (!std::strncmp(argv[a], "--reps=", 7)) reps = std::atoi(argv[a] + 7);
  }
  if (char const* e = std::getenv("TOLVAR_BENCH_LARGE")) large = large || std::string(e) == "1";
  std::vector<std::pair<long, int>> shapes = {{10000, 100}, {100000, 100}};
  if (large)
  {
    shapes.push_back({1000000, 100});
    shapes.push_back({100000, 1000});
  }
  std::printf("%-14s %10s %10s %7s %10s %7s %10s %7s %10s %7s %10s %7s\n", "shape", "syrk+potrf", "gram 1", "ratio",
              "gram 4", "ratio", "copy 1", "ratio", "qr 1", "ratio", "qr 4", "ratio");
  for (auto const& s : shapes)
  {
    long const n = s.first;
    int const p = s.second;
    std::mt19937 gen(1);
    std::normal_distribution<double> normal;
    std::vector<double> x(static_cast<size_t>(n) * p), y(static_cast<size_t>(n)), shifted;
    for (double& v : x) v = normal(gen);
    for (long i = 0; i < n; ++i) y[static_cast<size_t>(i)] = x[static_cast<size_t>(i)] + normal(gen);
    shifted = x;
    for (double& v : shifted) v += 1e3;

    std::vector<double> C(static_cast<size_t>(p) * p);
    int const ni = static_cast<int>(n);
    double const one = 1., zero = 0.;
    double const floor = median(reps, [&] {
      dsyrk_("U", "T", &p, &ni, &one, x.data(), &ni, &zero, C.data(), &p, 1, 1);
      int info = 0;
      dpotrf_("U", &p, C.data(), &p, &info, 1);
    });
    auto reduce = [&](std::vector<double> const& data, Route route, int threads) {
      RowData rows;
      rows.x = data.data();
      rows.ld = n;
      rows.nbRow = n;
      rows.nbCol = p;
      rows.y = y.data();
      RowReductionOptions o;
      o.route = route;
      o.nbThread = threads;
      return median(reps, [&] { RowReduction r(rows, o); });
    };
    double const g1 = reduce(x, Route::Auto, 1), g4 = reduce(x, Route::Auto, 4);
    double const c1 = reduce(shifted, Route::Auto, 1);
    double const q1 = reduce(x, Route::Qr, 1), q4 = reduce(x, Route::Qr, 4);
    char shape[32];
    std::snprintf(shape, sizeof shape, "%ld x %d", n, p);
    std::printf("%-14s %9.4fs %9.4fs %7.2f %9.4fs %7.2f %9.4fs %7.2f %9.4fs %7.2f %9.4fs %7.2f\n", shape, floor, g1,
                g1 / floor, g4, g4 / floor, c1, c1 / floor, q1, q1 / floor, q4, q4 / floor);
    std::fflush(stdout);
  }
  return 0;
}

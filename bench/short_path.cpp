// The path alone on small problems, where a step's fixed costs are the time:
// the 101 x 100 triangular factor of a tall 10^4 x 100 design (the problem
// lasso_path builds from its factor, 99 steps), the diabetes data (442 x 10,
// normalized), and a wide 100 x 400 design; with --only=w200, the wide
// 200 x 10^4 data of bench/one.R (not normalized, as there). Times `Lars` construction and
// run on a problem built once, with the options of lasso_path (the
// least-squares fit of every step kept), at 1 and 4 threads: median and
// fastest microseconds per path of `--reps` paths, in rounds alternating
// the shapes.
//
//   g++ -O2 -std=c++17 -Isrc bench/short_path.cpp src/linalg/*.cpp src/problem/*.cpp
//       src/solver/*.cpp src/path/*.cpp -llapack -lblas -pthread -o build/short_path   (one line)
//   build/short_path [--reps=2000] [--data=build/bench-data] [--only=factor|diabetes|wide] [--threads=1,4]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "problem/DataColumns.h"
#include "problem/ProblemBuilder.h"
#include "solver/Lars.h"

using namespace Tolvar;

namespace
{
struct Shape
{
  std::string name;
  int threads;
  std::unique_ptr<Problem> problem;
  int steps;
  std::vector<double> times;
  uint64_t hash = 0;
  int64_t leftOut = 0;
};

std::unique_ptr<Problem> build(std::vector<double> const& x, std::vector<double> const& y, int n, int p,
                               bool normalize, int threads)
{
  auto data = std::make_shared<DataColumns const>(x.data(), n, p);
  auto response = std::make_shared<Vector const>(Vector::reference(const_cast<double*>(y.data()), IndexRange(1, n)));
  RunControl control;
  control.nbThread = threads;
  return std::make_unique<Problem>(ProblemBuilder(data, response).normalize(normalize).build(control));
}

/** FNV-1a of the bits of every step's coefficients, penalty and RSS: the
 *  same number for the same path to the bit. */
uint64_t pathHash(Lars const& lars)
{
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    for (int k = 0; k < 8; ++k) h = (h ^ ((b >> (8 * k)) & 0xff)) * 1099511628211ull;
  };
  for (PathStep const& step : lars.path().steps())
    for (int32_t k = 1; k <= step.coefficients().size(); ++k)
    {
      mix(step.coefficients()[k].index);
      mix(step.coefficients()[k].coefficient);
    }
  for (double v : lars.penalty()) mix(v);
  for (double v : lars.rss()) mix(v);
  return h;
}

/** The dense data `name` of bench/common.R's write_data in `dir`. */
bool readData(std::string const& dir, std::string const& name, std::vector<double>& x, std::vector<double>& y, int& n,
              int& p)
{
  std::ifstream dim(dir + "/" + name + ".dim", std::ios::binary), xs(dir + "/" + name + ".x", std::ios::binary),
      ys(dir + "/" + name + ".y", std::ios::binary);
  int32_t d[2];
  if (!dim.read(reinterpret_cast<char*>(d), sizeof d)) return false;
  n = d[0];
  p = d[1];
  x.resize(static_cast<size_t>(n) * p);
  y.resize(static_cast<size_t>(n));
  return bool(xs.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size() * 8)))
         && bool(ys.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size() * 8)));
}
} // namespace

int main(int argc, char** argv)
{
  int reps = 2000;
  std::string dir = "build/bench-data", only, threads = "1,4";
  for (int a = 1; a < argc; ++a)
  {
    if (std::strncmp(argv[a], "--reps=", 7) == 0) reps = std::atoi(argv[a] + 7);
    if (std::strncmp(argv[a], "--data=", 7) == 0) dir = argv[a] + 7;
    if (std::strncmp(argv[a], "--only=", 7) == 0) only = argv[a] + 7;
    if (std::strncmp(argv[a], "--threads=", 10) == 0) threads = argv[a] + 10;
  }
  auto wanted = [&](char const* name) { return only.empty() || only == name; };
  std::mt19937 gen(1);
  std::normal_distribution<double> normal;
  auto random = [&](int n, int p, std::vector<double>& x, std::vector<double>& y) {
    x.resize(static_cast<size_t>(n) * p);
    y.assign(static_cast<size_t>(n), 0.);
    for (double& v : x) v = normal(gen);
    for (int j = 0; j < p; ++j)
    {
      double const b = normal(gen);
      for (int i = 0; i < n; ++i) y[static_cast<size_t>(i)] += b * x[static_cast<size_t>(j) * n + i];
    }
    for (double& v : y) v += normal(gen);
  };
  // (the data must outlive the problems: the builder reads them in place)
  std::vector<double> tx, ty, wx, wy, dx, dy;
  int dn = 0, dp = 0;
  random(10000, 100, tx, ty);
  random(100, 400, wx, wy);
  bool const diabetes = readData(dir, "diabetes", dx, dy, dn, dp);
  std::vector<double> bx, by;
  int bn = 0, bp = 0;
  bool const w200 = only == "w200" && readData(dir, "200_x_1e4", bx, by, bn, bp);
  std::vector<Shape> shapes;
  for (int T : {1, 4})
  {
    if (threads.find(std::to_string(T)) == std::string::npos) continue;
    if (wanted("factor")) shapes.push_back({"1e4 x 100 (factor)", T, build(tx, ty, 10000, 100, true, T), 0, {}});
    if (diabetes && wanted("diabetes")) shapes.push_back({"diabetes", T, build(dx, dy, dn, dp, true, T), 0, {}});
    if (wanted("wide")) shapes.push_back({"100 x 400", T, build(wx, wy, 100, 400, true, T), 0, {}});
    if (w200) shapes.push_back({"200 x 1e4", T, build(bx, by, bn, bp, false, T), 0, {}});
  }
  LarsOptions options;
  options.leastSquares = true;
  for (int r = 0; r < reps; ++r)
    for (Shape& s : shapes)
    {
      options.maxSteps = 8 * std::min(s.problem->nbRow() - 1, s.problem->nbVar());
      auto const t0 = std::chrono::steady_clock::now();
      Lars lars(*s.problem, options);
      lars.run();
      s.times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      s.steps = lars.nbStep();
      if (r == 0) s.hash = pathHash(lars);
      s.leftOut = lars.nbLeftOut();
    }
  std::printf("| shape | threads | steps | path (us) | fastest (us) | per step (us) | path hash | columns left out |\n|---|---|---|---|---|---|---|---|\n");
  for (Shape& s : shapes)
  {
    std::sort(s.times.begin(), s.times.end());
    double const med = s.times[s.times.size() / 2];
    std::printf("| %s | %d | %d | %.1f | %.1f | %.2f | %016llx | %lld |\n", s.name.c_str(), s.threads, s.steps, 1e6 * med,
                1e6 * s.times.front(), 1e6 * med / std::max(s.steps, 1), static_cast<unsigned long long>(s.hash),
                static_cast<long long>(s.leftOut));
  }
}

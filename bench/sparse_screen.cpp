// The sparse 1e4 x 1e5 design of bench/sparse_gram.R in the core alone, with
// the screen of the columns (LarsOptions::screen) and without: time of the
// run and the share of the column-steps left unread.
//
//   Rscript -e 'd <- readRDS("build/bench-data/sparse_gram.rds"); x <- d$x;
//     for (s in c("p", "i", "x")) writeBin(slot(x, s), paste0("build/bench-data/sg.", s));
//     writeBin(d$y, "build/bench-data/sg.y")'
//   cmake --build build/core --target tolvar_core
//   g++ -O2 -std=c++17 -Isrc bench/sparse_screen.cpp build/core/libtolvar_core.a -llapack -lblas -pthread -o build/sparse_screen
//   build/sparse_screen build/bench-data/sg $(cat build/bench-data/sparse_gram.stop)
//
// (sparse_gram.stop: n times glmnet's smallest lambda, as sparse_gram.R computes it.)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "problem/ProblemBuilder.h"
#include "solver/Lars.h"

using namespace Tolvar;

template <class T>
std::vector<T> readAll(std::string const& file, size_t n)
{
  std::vector<T> v(n);
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(T)));
  return v;
}

int main(int argc, char** argv)
{
  if (argc < 3) { std::fprintf(stderr, "usage: sparse_screen <prefix> <lambda_stop>\n"); return 1; }
  std::string const prefix = argv[1];
  int32_t const n = 10000, p = 100000, nz = 1000000;
  try
  {
    SparseColumns X(n, p, readAll<int32_t>(prefix + ".p", p + 1), readAll<int32_t>(prefix + ".i", nz),
                    readAll<double>(prefix + ".x", nz));
    std::vector<double> const yv = readAll<double>(prefix + ".y", n);
    auto y = std::make_shared<Vector>(n);
    for (int32_t i = 1; i <= n; ++i) (*y)[i] = yv[static_cast<size_t>(i - 1)];
    for (int screen = 1; screen >= 0; --screen)
    {
      ProblemBuilder builder(std::make_shared<DataColumns const>(SparseColumns(X)), y);
      LarsOptions options;
      options.maxSteps = 100000;
      options.penaltyStop = std::atof(argv[2]);
      options.screen = screen == 1;
      Problem problem = builder.build(options.control);
      Lars lars(problem, options);
      auto const start = std::chrono::steady_clock::now();
      lars.run();
      double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("screen %s: %d steps, %.2f s, %.1f%% of the column-steps left unread\n", screen ? "on " : "off",
                  lars.nbStep(), seconds, 100. * static_cast<double>(lars.nbLeftOut()) / (double(lars.nbStep()) * p));
    }
  }
  catch (std::exception const& e)
  {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

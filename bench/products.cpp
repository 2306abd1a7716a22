// Cost of the per-step products of the path, Xᵀr and Xᵀu, on the centred
// design: the design's one-pass kernel at 1, 2 and 4 threads against one
// and two BLAS dgemv calls (y ← Xᵀv, column by column in BLAS's own loop).
// Build: g++ -O2 -std=c++17 -Isrc bench/products.cpp src/linalg/{Design,SparseColumns,ThreadPool,Matrix,Vector}.cpp \
//          -lblas -pthread -o build/products   (make bench builds and runs it)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "linalg/Design.h"

using namespace Tolvar;

extern "C" void dgemv_(char const* trans, int const* m, int const* n, double const* alpha, double const* a,
                       int const* lda, double const* x, int const* incx, double const* beta, double* y,
                       int const* incy);

template <class F>
static double seconds(F&& f)
{
  f();
  auto const t0 = std::chrono::steady_clock::now();
  int reps = 0;
  do { f(); ++reps; } while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(400));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

int main()
{
  std::mt19937 gen(1);
  std::normal_distribution<double> normal;
  std::printf("%-12s %12s %12s %12s %12s %12s %12s %8s\n", "shape", "dgemv", "2 dgemv", "pair 1 thr",
              "pair 2 thr", "pair 4 thr", "single 1 thr", "max dif");
  int const shapes[][2] = {{200, 10000}, {200, 50000}, {1000, 1000}, {100000, 100}};
  for (auto const& s : shapes)
  {
    int const n = s[0], p = s[1];
    Matrix X(n, p);
    for (int j = 1; j <= p; ++j)
      for (int i = 1; i <= n; ++i) X(i, j) = normal(gen);
    Design D{Matrix(X)};
    Vector r(n), u(n), c(p), a(p), c2(p), a2(p), ref(p);
    for (int i = 1; i <= n; ++i) { r[i] = normal(gen); u[i] = normal(gen); }
    int const one = 1;
    double const alpha = 1., beta = 0.;
    Matrix const& Xc = D.dense();
    double const tBlas = seconds([&] { dgemv_("T", &n, &p, &alpha, Xc.colData(1), &n, u.data(), &one, &beta, ref.data(), &one); });
    double const tBlas2 = seconds([&] {
      dgemv_("T", &n, &p, &alpha, Xc.colData(1), &n, r.data(), &one, &beta, ref.data(), &one);
      dgemv_("T", &n, &p, &alpha, Xc.colData(1), &n, u.data(), &one, &beta, ref.data(), &one);
    });
    double t[3];
    int const threads[] = {1, 2, 4};
    for (int k = 0; k < 3; ++k)
    {
      D.setNbThread(threads[k]);
      t[k] = seconds([&] { D.transposedProducts(r, u, c, a); });
    }
    D.setNbThread(1);
    double const tSingle = seconds([&] { D.transposedProduct(u, a2); });
    double dif = 0.;
    for (int j = 1; j <= p; ++j) dif = std::max(dif, std::fabs(a[j] - ref[j]) / (1. + std::fabs(ref[j])));
    char name[32];
    std::snprintf(name, sizeof name, "%d x %d", n, p);
    std::printf("%-12s %10.3f ms %10.3f ms %10.3f ms %10.3f ms %10.3f ms %10.3f ms %8.1e\n", name, 1e3 * tBlas,
                1e3 * tBlas2, 1e3 * t[0], 1e3 * t[1], 1e3 * t[2], 1e3 * tSingle, dif);
  }
  return 0;
}

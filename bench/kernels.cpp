// The hot kernels of a path alone, on every instruction-set route of the
// core this processor has and on the BLAS the program is loaded with (run it
// once per BLAS: LD_LIBRARY_PATH=<folder with libblas.so.3> build/kernels).
// Time per call in ms, the fastest of 7 repeats of at least 40 ms each.
// Prints "ROUTE <route in use>" then one line per kernel:
//   KERNEL <name> <shape> <baseline> <avx2> <avx512> <blas> <blas routine>
// ("NA" for a route this processor lacks).
// Build: g++ -O2 -std=c++17 -Isrc bench/kernels.cpp src/linalg/*.cpp -llapack -lblas -pthread -o build/kernels
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "linalg/Design.h"
#include "linalg/Kernels.h"
#include "linalg/ThinQr.h"

using namespace Tolvar;

extern "C"
{
void dgemv_(char const* trans, int const* m, int const* n, double const* alpha, double const* a, int const* lda,
            double const* x, int const* incx, double const* beta, double* y, int const* incy);
void dtpsv_(char const* uplo, char const* trans, char const* diag, int const* n, double const* ap, double* x,
            int const* incx);
void drot_(int const* n, double* x, int const* incx, double* y, int const* incy, double const* c, double const* s);
void dger_(int const* m, int const* n, double const* alpha, double const* x, int const* incx, double const* y,
           int const* incy, double* a, int const* lda);
}

namespace
{
template <class F>
double ms(F&& f)
{
  f();
  double best = 1e300;
  for (int rep = 0; rep < 7; ++rep)
  {
    auto const t0 = std::chrono::steady_clock::now();
    int n = 0;
    do { f(); ++n; } while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(40));
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n);
  }
  return 1e3 * best;
}

KernelRoute const routes[] = {KernelRoute::Baseline, KernelRoute::Avx2, KernelRoute::Avx512};

/** The kernel on every route (NA where missing), less the time of `less`
 *  on the same route, then on BLAS. */
template <class Own, class Blas>
void row(char const* name, std::string const& shape, Own&& own, Blas&& blas, char const* routine,
         std::function<void()> const& less = nullptr)
{
  KernelRoute const saved = Kernels::activeRoute();
  std::printf("KERNEL %s %s", name, shape.c_str());
  for (KernelRoute r : routes)
  {
    if (Kernels::table(r) == nullptr) { std::printf(" NA"); continue; }
    Kernels::select(r);
    std::printf(" %.4f", ms(own) - (less ? ms(less) : 0.));
  }
  Kernels::select(saved);
  std::printf(" %.4f %s\n", ms(blas), routine);
}

std::string shapeOf(int n, int k) { return std::to_string(n) + "x" + std::to_string(k); }
} // namespace

int main()
{
  std::printf("ROUTE %s\n", Kernels::active().name);
  std::mt19937 gen(1);
  std::normal_distribution<double> normal;
  int const one = 1;
  double const alpha = 1., zero = 0., minusOne = -1.;

  // The pass over the design: Xᵀr and Xᵀu together, against two dgemv.
  for (auto const& s : {std::pair<int, int>{200, 10000}, std::pair<int, int>{1000, 1000}})
  {
    int const n = s.first, p = s.second;
    Matrix X(n, p);
    for (int j = 1; j <= p; ++j)
      for (int i = 1; i <= n; ++i) X(i, j) = normal(gen);
    Design D{Matrix(X)};
    Vector r(n), u(n), c(p), a(p);
    for (int i = 1; i <= n; ++i) { r[i] = normal(gen); u[i] = normal(gen); }
    double const* Xc = D.dense().colData(1);
    row("design_pass", shapeOf(n, p), [&] { D.transposedProducts(r, u, c, a); },
        [&] {
          dgemv_("T", &n, &p, &alpha, Xc, &n, r.data(), &one, &zero, c.data(), &one);
          dgemv_("T", &n, &p, &alpha, Xc, &n, u.data(), &one, &zero, a.data(), &one);
        }, "2xdgemv");
    // X_A·w on 700 (or 199) scattered active columns, against dgemv on a
    // copy of those columns (the solver keeps no copy).
    int const k = std::min(n - 1, 700);
    List1D<int32_t> active;
    for (int q = 0; q < k; ++q) active.pushBack(1 + static_cast<int32_t>(static_cast<int64_t>(q) * p / k));
    Vector w(k), out(n);
    for (int q = 1; q <= k; ++q) w[q] = normal(gen);
    std::vector<double> copy(static_cast<size_t>(n) * static_cast<size_t>(k));
    for (int q = 1; q <= k; ++q) std::copy(D.dense().colData(active[q]), D.dense().colData(active[q]) + n, copy.data() + static_cast<size_t>(q - 1) * n);
    row("active_product", shapeOf(n, k), [&] { D.combineColumns(active, w, out); },
        [&] { dgemv_("N", &n, &k, &alpha, copy.data(), &n, w.data(), &one, &zero, out.data(), &one); }, "dgemv");
  }

  // Gram-Schmidt, triangular solves and rotations on a thin QR of 1000 rows
  // and 700 columns (the middle of a long 1000 x 1000 path).
  int const m = 1000, k = 700;
  ThinQr qr(m);
  qr.reserve(k + 1);
  Vector t(m);
  for (int j = 0; j < k; ++j)
  {
    for (int i = 1; i <= m; ++i) t[i] = normal(gen);
    qr.pushBackCol(t);
  }
  for (int i = 1; i <= m; ++i) t[i] = normal(gen);
  double const* Q = qr.Q().colData(1);
  std::vector<double> s(k), v(m);
  row("gram_schmidt_entry", shapeOf(m, k), [&] { qr.pushBackCol(t); qr.popBackCols(1); },
      [&] {
        // Two classical Gram-Schmidt passes, each Qᵀv and v − Q(Qᵀv).
        std::copy(t.data(), t.data() + m, v.data());
        for (int pass = 0; pass < 2; ++pass)
        {
          dgemv_("T", &m, &k, &alpha, Q, &m, v.data(), &one, &zero, s.data(), &one);
          dgemv_("N", &m, &k, &minusOne, Q, &m, s.data(), &one, &alpha, v.data(), &one);
        }
      }, "4xdgemv");
  std::vector<double> packed;
  for (int j = 1; j <= k; ++j) packed.insert(packed.end(), qr.R().colData(j), qr.R().colData(j) + j);
  std::vector<double> b(k), z(k);
  for (int j = 0; j < k; ++j) b[static_cast<size_t>(j)] = normal(gen) < 0. ? -1. : 1.;
  row("triangular_solves", shapeOf(k, k), [&] {
        b[0] = -b[0];  // a new right-hand side: the forward solve starts afresh
        qr.solveTransposed(b.data(), z.data());
        qr.solve(z.data());
      },
      [&] {
        z = b;
        dtpsv_("U", "T", "N", &k, packed.data(), z.data(), &one);
        dtpsv_("U", "N", "N", &k, packed.data(), z.data(), &one);
      }, "2xdtpsv");
  // Erasing the middle column: 350 rotations of columns of Q alone (the
  // kernel against drot), then with those of R (the time of erasing and
  // appending again, less that of appending alone).
  Matrix Qc(qr.Q());
  std::vector<double> cs(k), sn(k);
  for (int j = 0; j < k; ++j) { double const a = normal(gen); cs[static_cast<size_t>(j)] = std::cos(a); sn[static_cast<size_t>(j)] = std::sin(a); }
  std::vector<double*> cols;
  for (int l = k / 2; l <= k; ++l) cols.push_back(Qc.colData(l));
  row("q_rotations", shapeOf(m, k / 2),
      [&] { Kernels::active().rotateChain(cols.data(), cs.data() + k / 2, sn.data() + k / 2, k / 2 + 1, 0, m); },
      [&] {
        for (int l = k / 2 + 1; l <= k; ++l)
          drot_(&m, Qc.colData(l - 1), &one, Qc.colData(l), &one, &cs[static_cast<size_t>(l - 1)], &sn[static_cast<size_t>(l - 1)]);
      }, "drot");
  row("column_erasure", shapeOf(m, k / 2), [&] { qr.eraseCol(k / 2); qr.pushBackCol(t); },
      [&] {
        for (int l = k / 2 + 1; l <= k; ++l)
          drot_(&m, Qc.colData(l - 1), &one, Qc.colData(l), &one, &cs[static_cast<size_t>(l - 1)], &sn[static_cast<size_t>(l - 1)]);
      }, "drot", [&] { qr.pushBackCol(t); qr.popBackCols(1); });
  // An entry once Q spans most of the rows (950 of 1000, late in a long
  // 1000 x 1000 path): Qᵀt and the complement's reflection, against the
  // same with BLAS (dgemv for Qᵀt, Pᵀt and P·h, dger for the reflection).
  int const kc = 950, c = m - kc;
  ThinQr full(m);
  full.reserve(kc + 1);
  for (int j = 0; j < kc; ++j)
  {
    for (int i = 1; i <= m; ++i) t[i] = normal(gen);
    full.pushBackCol(t);
  }
  for (int i = 1; i <= m; ++i) t[i] = normal(gen);
  Matrix P(m, c);
  for (int j = 1; j <= c; ++j)
    for (int i = 1; i <= m; ++i) P(i, j) = normal(gen);
  std::vector<double> w(kc), g(c), y(m);
  double const beta = -1e-3;
  row("complement_entry", shapeOf(m, kc), [&] { full.pushBackCol(t); full.popBackCols(1); },
      [&] {
        dgemv_("T", &m, &kc, &alpha, full.Q().colData(1), &m, t.data(), &one, &zero, w.data(), &one);
        dgemv_("T", &m, &c, &alpha, P.colData(1), &m, t.data(), &one, &zero, g.data(), &one);
        dgemv_("N", &m, &c, &alpha, P.colData(1), &m, g.data(), &one, &zero, y.data(), &one);
        dger_(&m, &c, &beta, y.data(), &one, g.data(), &one, P.colData(1), &m);
      }, "3xdgemv+dger");
  return 0;
}
